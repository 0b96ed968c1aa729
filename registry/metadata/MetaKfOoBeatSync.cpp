#include "registry/metadata/MetaKfOoBeatSync.h"

#include "model/KfOoActionTrack.h"
#include "model/KfOoBeatSync.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

constexpr const char* kQObjectContext = "QObject";

} // namespace

void MetaKfOoBeatSync_Register()
{
    KfClassRegistration<KfOoBeatSync> meta(kQObjectContext);
    meta.Field("TargetLabel", &KfOoBeatSync::GetTargetLabel, &KfOoBeatSync::SetTargetLabel, Saved,
               Category(25), Display(100, 70, FieldType::KfOoBeatSyncLabel, "BeatSync Label",
                                     "Sets the label to be associated with the beatsync. This value is associated "
                                     "with the beatsync label setting on the action track side."));

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("BeatSyncTrack"),
                         ObjectDisplay(158, 100, "BeatSyncParam", ""),
                         new KfDragDropAttribute(62),
                         new KfCategoryDisplayAttribute(27),
                         new KfCategoryDisplayAttribute(28),
                         KfCreateAttribute::New(TypeInfoOf<KfOoBeatSyncParam>(), meta.Tr("Create BeatSync Parameter"),
                                                1, true, true),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(6),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6),
                         new KfLinkedFieldAttribute(32, TypeInfoOf<KfOoCueSynthActionTrack>(), true,
                                                    {"TargetBeatSyncLabel"}, 5, 0));
    meta.Register();
}

void MetaKfOoBeatSyncParam_Register()
{
    KfClassRegistration<KfOoBeatSyncParam> meta(MetaKfOoBeatSyncParam::kTranslationContext);
    meta.Enum<WaitStartAction>({{-1, "Unlimit", "Unlimit"}, {1, "1 (Default)", "1 (Default)"}});

    meta.Field("DelayTimeMS", &KfOoBeatSyncParam::GetDelayTimeMS, &KfOoBeatSyncParam::SetDelayTimeMS,
               SavedOmitDefault, Category(28), Display(100, 120, FieldType::TimeMicroMs3600000, "Start Time",
                                                       "Start Time (0 - 3600000 [msec])"));
    meta.Field("Bpm", &KfOoBeatSyncParam::GetBpm, &KfOoBeatSyncParam::SetBpm, SavedOmitDefault,
               Category(27), Display(200, 200, FieldType::BeatsPerMinute, "BPM",
                                     "Beat per Minutes (Tempo) (20.00 - 960.00 [BPM])"));
    meta.Field("BeatNumerator", &KfOoBeatSyncParam::GetBeatNumerator, &KfOoBeatSyncParam::SetBeatNumerator,
               SavedOmitDefault, Category(27), Display(210, 200, FieldType::TimeSignature, "Numerator",
                                                       "Numerator (Time Signature) (1 - 32)"));
    meta.Field("BeatDenominator", &KfOoBeatSyncParam::GetBeatDenominator, &KfOoBeatSyncParam::SetBeatDenominator,
               SavedOmitDefault,
               Category(27), Display(212, 200, FieldType::PopOnly, "Denominator", "Denominator (Time Signature)"));
    meta.Field("NumWaitStartAction", &KfOoBeatSyncParam::GetNumWaitStartAction,
               &KfOoBeatSyncParam::SetNumWaitStartAction, SavedOmitDefault,
               Category(27), Display(213, 200, FieldType::Enum, "Num Wait Start Action", ""));
    meta.Field("EnableCallback", &KfOoBeatSyncParam::GetEnableCallback, &KfOoBeatSyncParam::SetEnableCallback,
               SavedOmitDefault,
               Category(27), Display(214, 180, FieldType::OnOff, "Enable Callback", "Enable Beat Sync callbacks."));
    // The list is saved through its text form only.
    meta.Field("BeatList", &KfOoBeatSyncParam::GetBeatList, &KfOoBeatSyncParam::SetBeatList, OmitDefault);
    meta.Field("BeatListStr", &KfOoBeatSyncParam::GetBeatListStr, &KfOoBeatSyncParam::SetBeatListStr, Saved);
    meta.Field("ObjectColor", &IKfOoColor::GetObjectColor, &IKfOoColor::SetObjectColor, SavedOmitDefault);
    meta.Getter("CanEditColor", &IKfOoColor::GetCanEditColor);

    meta.Bases<KfOoSyncParam, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("BeatSyncParam"),
                         ObjectDisplay(158, 100, "BeatSyncParam", ""),
                         new KfDragDropAttribute(63),
                         new KfCategoryDisplayAttribute(27),
                         new KfCategoryDisplayAttribute(28),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(6),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
