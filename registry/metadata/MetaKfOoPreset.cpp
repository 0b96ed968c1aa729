#include "registry/metadata/MetaKfOoPreset.h"

#include "model/KfOoPreset.h"
#include "registry/KfClassRegistration.h"
#include "registry/metadata/MetaKfOoFileInfoRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;

void MetaKfOoDefaultValuePreset_Register()
{
    KfClassRegistration<KfOoDefaultValuePreset> meta(MetaKfOoDefaultValuePreset::kTranslationContext);
    AddFileVersionRows(meta);
    AddIsEditedRow(meta);
    meta.Bases<KfOoBasePreset, KfOoBase, IKfOoFileInfo>();
    meta.ClassAttributes(LocalizeText("Default Value Settings"));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
