#include "registry/metadata/MetaKfOoAction.h"

#include "model/KfOoAction.h"
#include "model/KfOoBusMap.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/metadata/MetaKfOoActionRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoActionBase_Register()
{
    using C = KfOoActionBase;
    KfClassRegistration<C> meta(MetaKfOoActionBase::kTranslationContext);
    meta.Getter("ActionType", &C::GetActionType,
                Category(24), Display(10, 100, FieldType::EnumReadOnly, "Action Type", "Type of action"));
    meta.Getter("ActionParameters", &C::GetActionParameters);
    meta.Field(kActionDelayTimeMS, &C::GetDelayTimeMS, &C::SetDelayTimeMS, SavedOmitDefault,
               Category(28), Display(10, 100, FieldType::TimeMicroMs3600000, "Start Time",
                                     "Start Time of Action (0 - 3600000 [msec])"));
    meta.Field(kActionObjectColor, &IKfOoColor::GetObjectColor, &IKfOoColor::SetObjectColor, NotSaved);
    meta.Getter("CanEditColor", &IKfOoColor::GetCanEditColor);
    meta.Bases<KfOoBase, IKfOoColor>();
    meta.ClassAttributes(new KfPreviewUpdateObjectCreateProcessingAttribute(1),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(1),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6),
                         new KfCategoryDisplayAttribute(24),
                         new KfCategoryDisplayAttribute(28));
    meta.Register();
}

void MetaKfOoActionApplyDspBusSnapshot_Register()
{
    using C = KfOoActionApplyDspBusSnapshot;
    KfClassRegistration<C> meta(MetaKfOoActionApplyDspBusSnapshot::kTranslationContext);
    AddGetterOnlyObjectColor(meta);
    meta.Field("Snapshot", &C::GetDspBusSnapshot, &C::SetDspBusSnapshot, Saved,
               Category(24), Display(100, 70, FieldType::Snapshot, "Snapshot", "Apply Snapshot by Action."));
    meta.Field("SnapshotTransitionTime", &C::GetSnapshotTransitionTime, &C::SetSnapshotTransitionTime,
               SavedOmitDefault, Category(24),
               Display(122, 120, FieldType::TimeMs3600000, "Transition Time (ms)", "Snapshot Transition Time (ms)"));
    meta.Bases<KfOoActionMixerBase, KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Apply DspBus Snapshot"),
                         ObjectDisplay(136, 100, "Apply DspBus Snapshot", ""),
                         new KfDragDropAttribute(80),
                         new KfCategoryDisplayAttribute(24));
    meta.Register();
}

void MetaKfOoActionAutomationStart_Register()
{
    using C = KfOoActionAutomationStart;
    KfClassRegistration<C> meta(MetaKfOoActionAutomationStart::kTranslationContext);
    AddGetterOnlyObjectColor(meta);
    meta.Bases<KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Automation Start"),
                         ObjectDisplay(138, 100, "Automation Start", ""),
                         new KfDragDropAttribute(17));
    meta.Register();
}

void MetaKfOoActionNextDestinationBlock_Register()
{
    using C = KfOoActionNextDestinationBlock;
    KfClassRegistration<C> meta("QObject");
    meta.Field("TargetBlock", &C::GetTargetBlock, &C::SetTargetBlock, Saved,
               Category(24), Display(140, 120, FieldType::KfOoBlock, "Destination Block", "Destination Block"));
    // Recomputed from TargetBlock on every read, so the file always holds the
    // index that matches the stored block.
    meta.Field("BlockIndex", &C::GetBlockIndex, &C::SetBlockIndex, Saved);
    meta.Bases<KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Next Destination Block Action"),
                         ObjectDisplay(134, 100, "Destination Block", ""),
                         new KfDragDropAttribute(17),
                         new KfCategoryDisplayAttribute(24));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
