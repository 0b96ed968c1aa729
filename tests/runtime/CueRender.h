#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/runtime/OfflineHarness.h"

// Renders a cue of a cue sheet offline: the library runs on the harness's
// offline device, a player starts the cue by name, id or index, and the
// device's frames of the following server executions are collected and,
// when a path is given, written as a WAV file.
namespace QivTest {

struct CueRenderSelection {
    enum class By { Name, Id, Index } by = By::Name;
    std::string name;
    std::int32_t value = 0;
};

struct CueRenderRequest {
    std::vector<std::uint8_t> kcf;   // empty: the library's defaults
    std::vector<std::uint8_t> kcb;
    std::string kwb_path;            // the stream bank's KWB, empty for none
    CueRenderSelection cue;
    std::int32_t server_frames = 60;
    std::int32_t wave_voices = 4;
    std::string wav_path;            // empty: nothing written
};

struct CueRenderResult {
    bool started = false;
    std::int32_t channels = 0;
    std::int32_t sampling_rate = 0;
    std::vector<float> frames;       // interleaved
    std::int64_t start_frame = -1;   // frames rendered before the start
    bool written = false;
    std::vector<std::string> errors; // message ids reported during the run
};

// Starts the platform on `harness`, renders and stops it again.
CueRenderResult RenderCue(OfflineHarness& harness, const CueRenderRequest& request);

// Writes interleaved float frames as a 16-bit WAV file; false when the
// file could not be written whole.
bool WriteFramesAsWav(const std::string& path, const std::vector<float>& frames, std::int32_t channels,
                      std::int32_t samplingRate);

} // namespace QivTest
