#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

namespace QivTest {

// The runtime started on the offline device with the built KCF, every built
// cue sheet loaded with its stream bank attached, and the device's frames
// collected server frame by server frame.
class SampleSession {
public:
    // `device`, when given, is what the platform output plays into instead
    // of the offline device (whose frames then stay empty).
    // `replaced` holds built files (by name, as "BGM.kcb") whose bytes the
    // session takes instead of the build's.
    explicit SampleSession(const SampleProjectBuild& build, std::int32_t voices = 8,
                           Qivx::Platform::AudioOutputDevice* device = nullptr,
                           const std::map<std::string, std::vector<std::uint8_t>>& replaced = {});
    ~SampleSession();
    SampleSession(const SampleSession&) = delete;
    SampleSession& operator=(const SampleSession&) = delete;

    bool Started() const { return started_; }
    QivKestoExKcbHn CueSheet(const std::string& name) const;
    // Releases the cue sheet and loads it again, as a game does between
    // scenes or a new peer does; false when it does not load.
    bool ReloadCueSheet(const std::string& name);
    // A player whose sounds reach bus 0, the master bus (or, with
    // `ownSends`, a plain player: its cues reach only the buses their bus
    // maps name, or the rack's output where the rack has none of them).
    QivKestoExPlayerHn NewPlayer(bool ownSends = false);
    void DestroyPlayer(QivKestoExPlayerHn player);
    // Server frames; the device's frames are appended to Frames().
    void Execute(std::int32_t frames);
    // The frame index (in Frames()) where the next server frame begins.
    std::int64_t Now() const { return static_cast<std::int64_t>(frames_.size()) / channels_; }
    std::int32_t Channels() const { return channels_; }
    const std::vector<float>& Frames() const { return frames_; }
    std::vector<float> Channel(std::int32_t channel, std::int64_t from = 0) const;
    std::vector<std::string> ErrorIds() const { return harness_.ErrorIds(); }
    void ClearErrors() { harness_.ClearErrors(); }
    OfflineHarness& Harness() { return harness_; }

private:
    OfflineHarness harness_;
    std::vector<std::uint8_t> kcf_;
    struct Sheet {
        std::vector<std::uint8_t> bytes;
        std::vector<unsigned char> work;
        QivKestoExKcbHn kcb = nullptr;
        std::filesystem::path kwb;
    };

    std::map<std::string, Sheet> sheets_;
    std::vector<QivKestoExPlayerHn> players_;
    std::vector<float> frames_;
    std::int32_t channels_ = 1;
    bool started_ = false;
};

} // namespace QivTest
