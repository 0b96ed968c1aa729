#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/components/UpdateObjectData.h"
#include "runtime/wave/QivWaveStream.h"

namespace Qivx::Core {
class ComponentManager;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoWaveMarkerTagSetting;
class KfOoWaveform;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// The waveform file analysis: reads the source file of each material and
// brings its format and loop fields up to date. Every change becomes an
// update message and an undoable field update; the updates of one run are
// applied together, as one undo group "AnalyzeAudio", on the calling thread.
// Its lists (errors, messages, result codes) are process-wide and belong to
// the current run; one run happens at a time, a second caller waits.
namespace Qivx::Zel2::QivKestoForge::KfAudioFileUtility {

enum AudioFileAnalyzeResult : std::int32_t {
    Analyzed = 0,
    LoopCorrected = 1001, // the loop end lay beyond the sample end
    FileNotFound = -1,
    HeaderUnreadable = -2,
    UnsupportedChannels = -3, // the fields were still updated
    Interrupted = -4,         // Ctrl+C or SIGTERM came first: nothing was changed
};

// (code, waveform, its field updates): what one analysis found.
struct AnalyzeResult {
    std::int32_t Code = Analyzed;
    KfCore::KfOoWaveform* Waveform = nullptr;
    std::vector<Core::UpdateObjectData> Updates;
};
AnalyzeResult MakeAnalyzeResult(std::vector<Core::UpdateObjectData>&& updates, KfCore::KfOoWaveform* waveform,
                                std::int32_t code);

// (analysed so far, total, cancel): setting cancel stops the run. Called on
// the calling thread only.
using ProgressCallback = std::function<void(std::uint64_t, std::uint32_t, bool&)>;

// More waveforms than this run as parallel tasks.
inline constexpr std::size_t kSerialAnalysisLimit = 300;

// (failed, analysed): the waveforms with a negative code, and the others.
// Absent entries are dropped; a cancelled run applies what it gathered.
std::pair<std::vector<KfCore::KfOoWaveform*>, std::vector<KfCore::KfOoWaveform*>> AnalyzeAudio_RunAll(
    std::vector<KfCore::KfOoWaveform*> waveforms, Core::ComponentManager* coreManager,
    const ProgressCallback& progress);
// True when the waveform's code is not negative.
bool AnalyzeAudio_Run(KfCore::KfOoWaveform* waveform, Core::ComponentManager* coreManager);
// Reads the waveform's file and answers what would change; reads the
// waveform only, so it may run on any thread while the tree is not changed.
AnalyzeResult AnalyzeAudio_AnalyzeFile(KfCore::KfOoWaveform* waveform, Core::ComponentManager* coreManager);

std::vector<std::string> AnalyzeAudio_TakeErrors();
std::vector<std::string> AnalyzeAudio_TakeMessages();
// (code, source path) of the current run's waveforms with a positive code.
std::vector<std::pair<std::int32_t, std::string>> AnalyzeAudio_GetResultCodes();

struct WaveFileMarker {
    std::int32_t Index = 0;
    std::string Label;
    std::int64_t Milliseconds = 0;
};
// The markers of the waveform's source file; empty when it cannot be read.
std::vector<WaveFileMarker> AnalyzeAudio_ReadMarkers(KfCore::KfOoWaveform* waveform);
// The markers of the wave file (cue points with their labels) in file
// order, positions in milliseconds; none for an absent or unreadable file.
// Reports nothing, so it may serve outside an analysis run.
std::vector<WaveFileMarker> ReadWaveFileMarkers(const std::string& path);

// 0 to 10, 12 and 16.
bool IsSupportedChannelCount(std::int32_t channels);

// The wave reader's error and warning texts during a run.
void AnalyzeAudio_OnRuntimeMessage(const std::string& text);
std::string AnalyzeAudio_FormatUpdateMessage(const std::string& name, const std::string& oldValue,
                                             const std::string& newValue, const std::string& objectPath);

struct LoopReading {
    std::int32_t MarkerType = 0; // 0 sampler loop (or none), 1 two markers
    std::int32_t LoopType = 0;   // 1 loop
    std::int64_t Start = 0;
    std::int64_t End = 0;
    std::int32_t Code = 0; // 1000 no usable loop, 1001 end cut to the sample end
};
// The file's first sampler loop, else its two first WAVE markers (in
// position order), leaving out those labelled with a tag of `tags`.
LoopReading AnalyzeAudio_ReadLoop(WstmHn file, const KfCore::KfOoWaveMarkerTagSetting* tags);

// Applies a run's updates in one undo group (or straight into the fields
// without a core manager) when the run changed something, and marks the
// material files of the changed waveforms (and of `waveform`) as edited.
void AnalyzeAudio_ApplyUpdates(Core::ComponentManager* coreManager, KfCore::KfOoWaveform* waveform,
                               std::vector<Core::UpdateObjectData>& updates);

// Sleeps until the steady clock's now plus the duration; none for 0 or less.
void SleepForMicroseconds(std::int64_t microseconds);

} // namespace Qivx::Zel2::QivKestoForge::KfAudioFileUtility
