#include "registry/metadata/MetaKfOoBeatSyncLabel.h"

#include "model/KfOoActionTrack.h"
#include "model/KfOoBeatSync.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfTranslationContext.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoBeatSyncLabel_Register()
{
    KfClassRegistration<KfOoBeatSyncLabel> meta(kGenericTranslationContext);
    meta.Bases<KfOoBase>();
    // The beat-sync entry names no field, so no beat-sync item is ever
    // reported as referring to a label; a zero first number makes deletions
    // pass over it.
    meta.ClassAttributes(LocalizeText("BeatSyncLabel"),
                         ObjectDisplay(158, 100, "BeatSyncLabel", ""),
                         new KfDragDropAttribute(64),
                         new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoBeatSync>(), false, {}, 2, 0),
                         new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthActionTrack>(), false,
                                                    {"TargetBeatSyncLabel"}, 3, 0),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(0x1),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(0x1),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(0x1),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(0x1));
    meta.Register();
}

void MetaKfOoBeatSyncLabelFolder_Register()
{
    KfClassRegistration<KfOoBeatSyncLabelFolder> meta(kGenericTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("BeatSyncLabel"),
                         ObjectDisplay(158, 100, "BeatSyncLabel", ""),
                         new KfDragDropAttribute(65),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoBeatSyncLabel>()}),
                         KfCreateAttribute::New(TypeInfoOf<KfOoBeatSyncLabel>(), meta.Tr("Create BeatSyncLabel"), 1,
                                                true, true));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
