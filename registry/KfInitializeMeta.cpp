#include "registry/KfInitializeMeta.h"

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "registry/KfEnumDisplayTables.h"
#include "registry/KfPropertyCategories.h"
#include "registry/KfPrototypes.h"
#include "registry/KfRegisterAllClasses.h"
#include "registry/KfValueTypes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

void InitializeMeta()
{
    Selka::RegisterObjectCreator(Selka::Selka2Object::kTypeName, &Selka::CreateSelka2Object);
    Selka::RegisterSelka2ObjectClass();
    KfAttributes::RegisterAttributeFieldTypes();
    // Field registrations read category texts.
    KfAttributes::InitializeCategoryTable();
    KfAttributes::RegisterEnumMemberLists();
    RegisterAllClasses();
    // Built here rather than at first request, so that lookups from the
    // build's worker threads only ever read.
    BuildClassTypeInfoCache();
}

void ShutdownMeta()
{
    ClearClassTypeInfos();
    ClearEnumTypeInfos();
    Selka::ClearObjectCreators();
    KfAttributes::ClearCategoryTable();
    // Last: the prototype registry no longer refers to them.
    ClearPrototypeObjects();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
