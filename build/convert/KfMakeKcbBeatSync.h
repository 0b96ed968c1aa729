#pragma once

#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBeatSyncParam;
class KfOoCueSynth;
class KfOoCueSynthWaveform;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomBeatSyncInfo;
}

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// The beat-synchronisation settings of a cue or sub-sequence become the cue
// sheet's beat-sync records, one per parameter, each with the span it
// applies to.
class KfMakeKcbBeatSyncInfo : public KfMakeKcbItemBase {
public:
    explicit KfMakeKcbBeatSyncInfo(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    void Convert(const KfCore::KfOoCueSynth* object);
    // The record whose only value is the end of the region's waveform (its
    // loop end when it loops), in milliseconds.
    KfTomObjects::KfTomBeatSyncInfo* MakeRegionBeatSyncInfo(const KfCore::KfOoCueSynthWaveform* region);
    // The one region at the start of the track; null (after an error when
    // the track has regions) otherwise.
    const KfCore::KfOoCueSynthWaveform* FindTrackBeatSyncRegion(const KfCore::KfOoCueSynth* track);

private:
    void ConvertBlockCue(const KfCore::KfOoCueSynth* object);
    const KfCore::KfOoCueSynthWaveform* FindBeatSyncRegion(const KfCore::KfOoCueSynth* object);
    KfTomObjects::KfTomBeatSyncInfo* MakeBeatSyncInfo(const KfCore::KfOoBeatSyncParam* parameter);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
