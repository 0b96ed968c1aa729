#include "registry/metadata/MetaKfOoListPane.h"

#include "model/KfOoToolConfig.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;

void MetaKfOoListPaneDisplayItemSettings_Register()
{
    using C = KfOoListPaneDisplayItemSettings;
    KfClassRegistration<C> meta(MetaKfOoListPaneDisplayItemSettings::kTranslationContext);
    meta.Field("ListPaneType", &C::GetListPaneType, &C::SetListPaneType, SavedOmitDefault);
    meta.Field("HierarchicalEnableFlag", &C::GetHierarchicalEnableFlag, &C::SetHierarchicalEnableFlag,
               SavedOmitDefault);
    meta.Field("FilterEnableFlag", &C::GetFilterEnableFlag, &C::SetFilterEnableFlag, SavedOmitDefault);
    // A set of object kinds: a single kind is written by its name, a
    // combination as its number.
    meta.Field("Filter", &C::GetFilter, &C::SetFilter, SavedOmitDefault);
    meta.ClassAttributes(ObjectDisplay(198, 100, "ListPaneDisplayItemSettings", ""));
    meta.Register();
}

void MetaKfOoListPaneDisplayItemSettingsFolder_Register()
{
    KfClassRegistration<KfOoListPaneDisplayItemSettingsFolder> meta(
        MetaKfOoListPaneDisplayItemSettingsFolder::kTranslationContext);
    meta.ClassAttributes(ObjectDisplay(197, 100, "ListPaneDisplayItemSettingsFolder", ""));
    meta.Register();
}

void MetaKfOoListPaneSettings_Register()
{
    KfClassRegistration<KfOoListPaneSettings> meta(MetaKfOoListPaneSettings::kTranslationContext);
    meta.ClassAttributes(ObjectDisplay(196, 100, "ListPaneSettings", ""));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
