#include "model/KfObjectTreeSearch.h"

#include "model/KfOoBusMap.h"
#include "model/KfOoProject.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoBusMapTavenGraph* FindBusMapTavenGraphFromRoot(const Selka::Selka2Object* object, bool recursive, bool derived)
{
    auto* globals = FindChildObject<KfOoGlobalFolder>(TopOfTree(object), false, false);
    auto* busMaps = FindChildObject<KfOoBusMapRootFolder>(globals, false, false);
    return FindChildObject<KfOoBusMapTavenGraph>(busMaps, recursive, derived);
}

KfOoProjectV2* FindProjectFromRoot(const Selka::Selka2Object* object, bool recursive, bool derived)
{
    return FindChildObject<KfOoProjectV2>(TopOfTree(object), recursive, derived);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
