#pragma once

#include "model/KfOoTrack.h"
#include "registry/KfClassRegistration.h"
#include "registry/metadata/MetaKfOoCueSynthRows.h"

// The inherited rows that the instrument and MIDI tracks hide under display
// orders of their own, from 10000 up, with empty texts.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

template <class C>
void AddOrdered(KfClassRegistration<C>& meta, KfFieldFlags flags, int order, const auto& row)
{
    AddKey(meta, row, flags, Display(order, 10, 0, KfText(), KfText()));
}

// The cue ID up to the track type: only the user data, the switch range, the
// transition tempo and the values after it are saved. 10030 and 10031 belong
// to no row.
template <class C>
void AddOrderedSynthRows(KfClassRegistration<C>& meta)
{
    using namespace SynthKeys;
    AddOrdered(meta, NotSaved, 10001, kCueID);
    AddKey(meta, kUserData, SavedOmitDefault);
    AddOrdered(meta, OmitDefault, 10002, kPlaybackLimitEnableFlag);
    AddOrdered(meta, OmitDefault, 10003, kPlaybackLimits);
    AddOrdered(meta, OmitDefault, 10004, kCuePriorityType);
    AddOrdered(meta, OmitDefault, 10005, kCuePriority);
    AddOrdered(meta, OmitDefault, 10006, kCategoryPriorityType);
    AddOrdered(meta, OmitDefault, 10007, kSilentMode);
    AddOrdered(meta, OmitDefault, 10008, kPlaybackRatio);
    AddOrdered(meta, OmitDefault, 10009, kCategoryObjects);
    AddOrdered(meta, OmitDefault, 10010, kDelayTimeMS);
    AddOrdered(meta, OmitDefault, 10011, kPreDelayTime);
    AddOrdered(meta, OmitDefault, 10012, kPreDelayTimeRnd);
    AddKey(meta, kEnableTrackFilterSetting, OmitDefault);
    AddOrdered(meta, OmitDefault, 10013, kVoicePriority);
    AddOrdered(meta, OmitDefault, 10014, kVoicePriorityType);
    AddOrdered(meta, OmitDefault, 10015, kVoiceLimitGroup);
    AddOrdered(meta, OmitDefault, 10016, kFixedAngleZeroWithinMinDistance);
    AddOrdered(meta, OmitDefault, 10017, kAutoRepeatInterval);
    AddOrdered(meta, OmitDefault, 10018, kAutoRepeatNum);
    AddOrdered(meta, OmitDefault, 10019, kPlaybackTimingRnd);
    AddOrdered(meta, OmitDefault, 10020, kSwitchVariable);
    AddOrdered(meta, OmitDefault, 10021, kDefaultSelectorLabel);
    AddKey(meta, kComboInterval, OmitDefault);
    AddKey(meta, kComboLoopBack, OmitDefault);
    AddOrdered(meta, OmitDefault, 10022, kPlaybackMode);
    AddOrdered(meta, OmitDefault, 10023, kIgnoreKestoExPlayer);
    AddKey(meta, kScopeType, OmitDefault);
    AddOrdered(meta, OmitDefault, 10024, kMultiplePlaybackProhibitionTime);
    AddOrdered(meta, SavedOmitDefault, 10025, kSwitchRange);
    meta.Field("TrackTransitionBpm", &KfCore::KfOoCueSynthTrack::GetTrackTransitionBpm,
               &KfCore::KfOoCueSynthTrack::SetTrackTransitionBpm, SavedOmitDefault,
               Display(10026, 10, 0, KfText(), KfText()));
    AddOrdered(meta, SavedOmitDefault, 10027, kTrackMonoFlag);
    AddOrdered(meta, SavedOmitDefault, 10028, kRandomWeight);
    AddOrdered(meta, SavedOmitDefault, 10029, kPlaybackProbability);
    // Written also while it equals the prototype's label.
    AddOrdered(meta, Saved, 10032, kSelectorLabel);
    AddOrdered(meta, SavedOmitDefault, 10033, kLanguageName);
    AddOrdered(meta, SavedOmitDefault, 10034, kTrackType);
}

// The 3D values from `firstOrder` on: the volume is saved, the rest are not.
template <class C>
void AddOrderedPos3dRows(KfClassRegistration<C>& meta, int firstOrder)
{
    using namespace SynthKeys;
    int order = firstOrder;
    AddOrdered(meta, SavedOmitDefault, order++, kPos3dVolume);
    AddOrdered(meta, OmitDefault, order++, kPos3dInsideAngle);
    AddOrdered(meta, OmitDefault, order++, kPos3dOutsideAngle);
    AddOrdered(meta, OmitDefault, order++, kPos3dDistanceMin);
    AddOrdered(meta, OmitDefault, order++, kPos3dDistanceMax);
    AddOrdered(meta, OmitDefault, order++, kPos3dDopplerCoefficient);
    AddOrdered(meta, OmitDefault, order++, kPos3dTavenControl);
    AddOrdered(meta, OmitDefault, order++, kPos3dTavenControlAngle);
    AddOrdered(meta, OmitDefault, order, kPos3dSoundSourceBasedAngleTavenControl);
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
