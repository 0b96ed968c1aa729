#pragma once

#include <cstdint>
#include <functional>

#include "build/convert/KfMakeKcbItemBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSynthWaveform;
class KfOoWaveform;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomWaveform;
}

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// How a waveform is encoded for a target.
struct KfWaveformTargetSettings {
    // The project's codec id.
    std::int32_t CodecId = 0;
    // 1 memory, 2 stream, 3 memory and stream.
    std::int32_t StreamingType = 1;
    std::int32_t Channels = 0;
    std::uint32_t SamplingRate = 0;
};

// The encoding side answers for the target's settings; until one is
// installed, a waveform's own settings stand.
using WaveformTargetSettingsProvider = std::function<KfWaveformTargetSettings(
    const KfCore::KfOoWaveform&, const KfCore::KfOoCueSynthWaveform*, const KfCore::KfOoTargetConfigBase*)>;
WaveformTargetSettingsProvider& InstalledWaveformTargetSettings();

// The table's codec code of a project codec id; 0 for one it lacks.
std::int32_t KcbEncodeType(std::int32_t codecId);
// A sample count at another rate, rounded half up; the count itself when the
// rates agree or either is 0.
std::int64_t ConvertSamples(std::int64_t count, std::uint32_t from, std::uint32_t to);

// Waveform regions and sound-program waveforms become waveform build
// objects, one per distinct encoded data.
class KfMakeKcbWaveform : public KfMakeKcbItemBase {
public:
    explicit KfMakeKcbWaveform(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    // Null after an error and for a region without waveform.
    KfTomObjects::KfTomWaveform* ConvertRegion(KfCore::KfOoCueSynthWaveform* region);
    KfTomObjects::KfTomWaveform* ConvertProgramWaveform(KfCore::KfOoWaveform* waveform);
    KfTomObjects::KfTomWaveform* NewTomWaveform() const;

private:
    // False after reporting why the region cannot play on its track.
    bool CheckOutputPort(const KfCore::KfOoCueSynthWaveform& region, const KfCore::KfOoWaveform* waveform,
                         std::int32_t layout, const KfWaveformTargetSettings& settings) const;
    bool CheckVoicePools(const KfCore::KfOoCueSynthWaveform& region, std::int32_t layout,
                         const KfWaveformTargetSettings& settings) const;
    void SetLoopPoints(const KfCore::KfOoWaveform& waveform, std::int64_t intro, std::int64_t outro,
                       std::int32_t codecId, KfTomObjects::KfTomWaveform& tom) const;
    void FindStreamKwb(const KfCore::KfOoWaveform& waveform, KfTomObjects::KfTomWaveform& tom) const;
    KfWaveformTargetSettings SettingsOf(const KfCore::KfOoWaveform& waveform,
                                        const KfCore::KfOoCueSynthWaveform* region) const;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
