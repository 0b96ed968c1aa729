#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"
#include "runtime/utf/QivUtf.h"
#include "tests/runtime/UtfTestTables.h"
#include "tests/runtime/SampleKcf.h"

// Cue sheets written column by column for the playback tests, loaded into
// memory that lives as long as the object.
namespace QivTest {

inline Column IntColumn(const char* name, int type, std::vector<std::uint64_t> values)
{
    return Column{name, type, false, std::move(values), {}};
}

inline Column FloatColumn(const char* name, std::vector<float> values)
{
    Column column{name, QIVUTF_TYPE_FLOAT, false, {}, {}};
    for (float value : values) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        column.bits.push_back(bits);
    }
    return column;
}

inline Column TextColumn(const char* name, std::vector<std::string> texts)
{
    return Column{name, QIVUTF_TYPE_STRING, false, {}, std::move(texts)};
}

inline Column DataColumn(const char* name, std::vector<std::string> blobs)
{
    return Column{name, QIVUTF_TYPE_DATA, false, {}, std::move(blobs)};
}

inline std::string Big16(std::initializer_list<std::uint16_t> values)
{
    std::string bytes;
    for (std::uint16_t value : values) {
        bytes.push_back(static_cast<char>(value >> 8));
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

inline std::string BigFloats(std::initializer_list<float> values)
{
    std::string bytes;
    for (float value : values) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(bits >> shift));
    }
    return bytes;
}

// The waveform table of one 16-bit PCM waveform held in the memory bank as
// entry `kwbId`: `channels` channels at `rate`, `frames` long, not looping.
inline std::vector<std::uint8_t> MemoryPcmWaveformTable(std::uint64_t kwbId, std::uint64_t channels,
                                                        std::uint64_t rate, std::uint64_t frames,
                                                        std::vector<Column> more = {})
{
    constexpr std::uint64_t kEncodeWave = 20;
    std::vector<Column> columns = {IntColumn("MemoryKwbId", QIVUTF_TYPE_U16, {kwbId}),
                                   IntColumn("EncodeType", QIVUTF_TYPE_U8, {kEncodeWave}),
                                   IntColumn("Streaming", QIVUTF_TYPE_U8, {0}),
                                   IntColumn("NumChannels", QIVUTF_TYPE_U8, {channels}),
                                   IntColumn("LoopFlag", QIVUTF_TYPE_U8, {0}),
                                   IntColumn("SamplingRate", QIVUTF_TYPE_U32, {rate}),
                                   IntColumn("NumSamples", QIVUTF_TYPE_U32, {frames})};
    columns.insert(columns.end(), more.begin(), more.end());
    return WriteTable("Waveform", columns, 1);
}

// The Sequence, Track and TrackEvent tables of one polyphonic sequence with
// one track, whose events start waveform 0 at time 0 and then end the track;
// `sequencePallet` is the sequence's parameter pallet row (0xFFFF none).
inline std::vector<std::pair<const char*, std::vector<std::uint8_t>>> OneTrackSequenceTables(
    std::uint64_t sequencePallet = 0xFFFF)
{
    const std::string events = std::string("\x07\xD0\x04\x00\x01\x00\x00", 7) + std::string("\x00\x00\x00", 3);
    return {{"SequenceTable",
             WriteTable("Sequence", {IntColumn("Type", QIVUTF_TYPE_U8, {QIVKESTO_SELECT_POLYPHONIC}),
                                     IntColumn("NumTracks", QIVUTF_TYPE_U16, {1}),
                                     DataColumn("TrackIndex", {std::string("\x00\x00", 2)}),
                                     IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                     IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {sequencePallet})},
                        1)},
            {"TrackTable", WriteTable("Track", {IntColumn("EventIndex", QIVUTF_TYPE_U16, {0}),
                                                IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                                IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0xFFFF})},
                                      1)},
            {"TrackEventTable", WriteTable("TrackEvent", {DataColumn("Command", {events})}, 1)}};
}

// A table of `rows` rows whose cells all hold what the readers take for a
// missing column: the rows a test's references name when only their being
// there matters (a cue sheet naming rows its tables lack is refused).
inline std::vector<std::uint8_t> PlaceholderRows(const char* table, std::uint32_t rows)
{
    return WriteTable(table, {}, rows);
}

class SyntheticCueSheet {
public:
    // A cue sheet named `name` whose header holds the given tables and
    // further columns.
    SyntheticCueSheet(const char* name, const std::vector<std::pair<const char*, std::vector<std::uint8_t>>>& tables,
                      const std::vector<Column>& columns = {})
    {
        std::vector<Column> header = {TextColumn("Name", {name}), IntColumn("Version", QIVUTF_TYPE_U32, {0x01420000})};
        header.insert(header.end(), columns.begin(), columns.end());
        for (const auto& [column, bytes] : tables)
            header.push_back(DataColumn(column, {AsBlob(bytes)}));
        bytes_ = WriteCueSheetHeader(header);
        const auto size = static_cast<std::int64_t>(bytes_.size());
        work_.assign(static_cast<std::size_t>(std::max(qivKestoExKcb_CalculateWorkSize(bytes_.data(), size), 0)), 0);
        kcb_ = qivKestoExKcb_LoadKcbData(bytes_.data(), size, nullptr, nullptr, work_.data(),
                                         static_cast<std::int32_t>(work_.size()));
    }
    ~SyntheticCueSheet()
    {
        if (kcb_ != nullptr && qivKestoExKcb_IsRegistryInitialized() != 0)
            qivKestoExKcb_Release(kcb_);
    }
    SyntheticCueSheet(const SyntheticCueSheet&) = delete;
    SyntheticCueSheet& operator=(const SyntheticCueSheet&) = delete;

    QivKestoExKcbHn Get() const { return kcb_; }
    // The runtime released the cue sheet already: nothing is left to release.
    void Forget() { kcb_ = nullptr; }

    // A cue sheet with cues of these ids and names, in that order.
    static std::unique_ptr<SyntheticCueSheet> WithCues(const char* name, std::vector<std::uint64_t> ids,
                                                       std::vector<std::string> names)
    {
        std::vector<std::uint64_t> indexes;
        for (std::size_t i = 0; i < ids.size(); ++i)
            indexes.push_back(i);
        const auto rows = static_cast<std::uint32_t>(ids.size());
        return std::make_unique<SyntheticCueSheet>(
            name, std::vector<std::pair<const char*, std::vector<std::uint8_t>>>{
                      {"CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, ids),
                                                      IntColumn("ReferenceType", QIVUTF_TYPE_U8,
                                                                std::vector<std::uint64_t>(ids.size(), 1)),
                                                      IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, indexes)},
                                              rows)},
                      {"CueNameTable", WriteTable("CueName", {TextColumn("CueName", names),
                                                              IntColumn("CueIndex", QIVUTF_TYPE_U16, indexes)},
                                                  rows)},
                      {"WaveformTable", PlaceholderRows("Waveform", rows)}});
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<unsigned char> work_;
    QivKestoExKcbHn kcb_ = nullptr;
};

} // namespace QivTest
