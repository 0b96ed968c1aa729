#pragma once

#include <cstdint>
#include <vector>

#include "tests/runtime/UtfTestTables.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

// A cue sheet of one cue, "pcm" (id 1), that plays a 16-bit PCM waveform of
// the sheet's memory bank, for renders and benchmarks of the whole cue path.
namespace QivTest {

inline std::vector<std::uint8_t> PcmCueSheet(int channels, int rate,
                                             const std::vector<std::vector<std::int16_t>>& samples)
{
    const auto frames = static_cast<std::uint64_t>(samples.empty() ? 0 : samples[0].size());
    const std::vector<std::uint8_t> kwb = MakeKwb({0}, {MakeWav16(channels, rate, samples)});
    std::vector<Column> header = {TextColumn("Name", {"Pcm"}), IntColumn("Version", QIVUTF_TYPE_U32, {0x01420000})};
    const auto add = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        header.push_back(DataColumn(name, {AsBlob(bytes)}));
    };
    add("CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, {1}),
                                       IntColumn("ReferenceType", QIVUTF_TYPE_U8, {1}),
                                       IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, {0})},
                               1));
    add("CueNameTable", WriteTable("CueName", {TextColumn("CueName", {"pcm"}),
                                               IntColumn("CueIndex", QIVUTF_TYPE_U16, {0})},
                                   1));
    add("WaveformTable", MemoryPcmWaveformTable(0, static_cast<std::uint64_t>(channels),
                                                static_cast<std::uint64_t>(rate), frames,
                                                {IntColumn("StreamKwbPortNo", QIVUTF_TYPE_U16, {0}),
                                                 IntColumn("StreamKwbId", QIVUTF_TYPE_U16, {0})}));
    add("KwbFile", kwb);
    return WriteCueSheetHeader(header);
}

} // namespace QivTest
