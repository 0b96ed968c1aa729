#include "registry/metadata/MetaKfOoBase.h"

#include "model/KfOoBase.h"
#include "model/KfOoCueSheet.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;
using Selka::Selka2Object;

namespace {

// The object library registers the name under the same key.
constexpr const char* kSelkaName = "SelkaName";
constexpr const char* kOoUniqId = "OoUniqId";
constexpr const char* kComment = "Comment";
constexpr const char* kDisplayName = "DisplayName";
constexpr const char* kExpand = "Expand";
constexpr const char* kExpandMulti = "ExpandMulti";
constexpr const char* kToolObjectPath = "ToolObjectPath";
constexpr const char* kDisplayToolObjectPath = "DisplayToolObjectPath";

} // namespace

void MetaKfOoBase_Register()
{
    KfClassRegistration<KfOoBase> meta(MetaKfOoBase::kTranslationContext);
    meta.Field(kSelkaName, &Selka2Object::GetName, &Selka2Object::SetName, Saved);
    meta.Field(kOoUniqId, &KfOoBase::GetOoUniqId, &KfOoBase::SetOoUniqId, NotSaved);
    meta.Field(kComment, &KfOoBase::GetComment, &KfOoBase::SetComment, SavedOmitDefault,
               Category(1), Display(2, 600, FieldType::String, "Comments", "Comments"));
    meta.Field(kDisplayName, &KfOoBase::GetDisplayName, &KfOoBase::SetDisplayName, NotSaved,
               Category(0), Display(1, 200, FieldType::String_C, "Name", "Name"), Editor(1, "", false));
    meta.Field(kExpand, &KfOoBase::GetExpand, &KfOoBase::SetExpand, OmitDefault);
    meta.Field(kExpandMulti, &KfOoBase::GetExpandMulti, &KfOoBase::SetExpandMulti, OmitDefault);
    meta.Getter(kToolObjectPath, &KfOoBase::GetToolObjectPath);
    meta.Getter(kDisplayToolObjectPath, &KfOoBase::GetDisplayToolObjectPath,
                Category(98), Display(9800, 600, FieldType::ToolPath, "Path on Tool", "Path on Tool"));
    meta.ClassAttributes(new KfLinkedFieldAttribute(8, TypeInfoOf<KfOoBookMark>(), false, {"BookMarkObject"}, 2, 1),
                         new KfCategoryDisplayAttribute(0),
                         new KfCategoryDisplayAttribute(1),
                         new KfCategoryDisplayAttribute(98));
    meta.Register();
}

void MetaKfOoBaseFolder_Register()
{
    KfClassRegistration<KfOoBaseFolder> meta(MetaKfOoBase::kTranslationContext);
    meta.Bases<KfOoBase>();
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
