#include "registry/metadata/MetaKfOoPreset.h"

#include "model/KfOoPreset.h"
#include "registry/KfClassRegistration.h"
#include "registry/metadata/MetaKfOoInterfaceRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;

void MetaKfOoDefaultValuePreset_Register()
{
    KfClassRegistration<KfOoDefaultValuePreset> meta(MetaKfOoDefaultValuePreset::kTranslationContext);
    AddFileInfoFields(meta);
    meta.Bases<KfOoBasePreset, KfOoBase, IKfOoFileInfo>();
    meta.ClassAttributes(LocalizeText("Default Value Settings"));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
