#include "registry/metadata/MetaKfOoCueLink.h"

#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSheet.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/metadata/MetaKfOoCueSynthRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;
using namespace SynthKeys;

namespace {

constexpr int kExternalCueCategory = 34;
constexpr int kTimingControlCategory = 28;

} // namespace

void MetaKfOoCueSynthLinkBase_Register()
{
    KfClassRegistration<KfOoCueSynthLinkBase> meta(MetaKfOoCueSynthLinkBase::kTranslationContext);
    AddInheritedEnumNames(meta);
    AddBusMap(meta, NotSaved, 3, "");
    AddBusSendUseFlag(meta);
    AddKey(meta, kCueID, NotSaved, EmptyDisplay(101, 120));
    AddUnnamed(meta, kUserData, 111, 121);
    AddUnnamed(meta, kPlaybackRatio, 127, 72);
    AddUnnamed(meta, kMuteFlag, 1000, 40);
    AddUnnamed(meta, kCategoryObjects, 102, 120);
    AddUnnamed(meta, kTrackType, 1120, 120);
    AddUnnamed(meta, kLanguageName, 104, 120);
    AddUnnamedVoiceLimitRows(meta);
    AddUnlistedFilterRows(meta);
    AddUnnamed(meta, kFixedAngleZeroWithinMinDistance, 1230, 150);
    AddUnnamedVoiceRows(meta);
    AddUnnamed(meta, kSelectorLabel, 1105, 70);
    AddKey(meta, kComboInterval, OmitDefault);
    AddKey(meta, kComboLoopBack, OmitDefault);
    AddUnnamed(meta, kPlaybackMode, 109, 121);
    AddUnnamed(meta, kIgnoreKestoExPlayer, 110, 121);
    AddKey(meta, kScopeType, OmitDefault);
    AddUnnamed(meta, kMultiplePlaybackProhibitionTime, 1051, 100);

    AddSynthBases(meta);
    for (int category : {20, 11, 12, 14, 21, 29})
        meta.ClassAttributes(new KfCategoryDisplayAttribute(category));
    meta.Register();
}

void MetaKfOoCueSynthLink_Register()
{
    using C = KfOoCueSynthLink;
    KfClassRegistration<C> meta(MetaKfOoCueSynthLink::kTranslationContext);
    AddSequenceType(meta);
    meta.Field("LinkCueSynth", &C::GetLinkCueSynth, &C::SetLinkCueSynth, Saved, Editor(8, "", true, false));

    AddSynthBases<KfOoCueSynthLinkBase>(meta);
    meta.ClassAttributes(LocalizeText("Cue Link"),
                         ObjectDisplay(108, 100, "Cue Link", ""),
                         new KfDragDropAttribute(23),
                         new KfCategoryDisplayAttribute(kTimingControlCategory));
    meta.Register();
}

void MetaKfOoCueSynthExternalSynthLink_Register()
{
    using C = KfOoCueSynthExternalSynthLink;
    KfClassRegistration<C> meta(MetaKfOoCueSynthExternalSynthLink::kTranslationContext);
    AddSequenceType(meta, Category(kExternalCueCategory));
    // The name is the link's own name, which the element already carries.
    meta.Field("ExternalLinkCueName", &C::GetExternalLinkCueName, &C::SetExternalLinkCueName, OmitDefault,
               Category(kExternalCueCategory),
               Display(801, 60, FieldType::String_C, "External Cue Name", "The Name of an external Cue"));
    meta.Field("ExternalLinkCueId", &C::GetExternalLinkCueId, &C::SetExternalLinkCueId, SavedOmitDefault,
               Category(kExternalCueCategory),
               Display(802, 60, FieldType::CueId, "External Cue ID", "The ID of an external Cue (0 - 2147483646)"));
    meta.Field("LinkCueSheet", &C::GetLinkCueSheet, &C::SetLinkCueSheet, SavedOmitDefault,
               Category(kExternalCueCategory),
               Display(803, 120, FieldType::KfOoBaseObject, "Link CueSheet", "Cue Sheet of external reference Cue"));
    meta.Getter("IsLinkCueSheetRestored", &C::GetIsLinkCueSheetRestored);
    meta.Field("ExternalLinkCueLengthMS", &C::GetExternalLinkCueLengthMS, &C::SetExternalLinkCueLengthMS,
               SavedOmitDefault, Category(kExternalCueCategory),
               Display(804, 60, FieldType::TimeMicroMs3600000, "External Cue Length (for display)",
                       "The length of the object as it appears on the timeline (0 - 3600000 [msec])"));

    AddSynthBases<KfOoCueSynthLinkBase>(meta);
    meta.ClassAttributes(LocalizeText("External Cue Link"),
                         ObjectDisplay(107, 100, "External Cue Link", ""),
                         new KfDragDropAttribute(24),
                         new KfCategoryDisplayAttribute(kExternalCueCategory),
                         new KfCategoryDisplayAttribute(kTimingControlCategory));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
