#pragma once
// Loudness and bus-analysis records as the monitor sends them, for the meter
// pane's tests.
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QivProfilerTest {

inline std::vector<std::uint8_t> LoudnessRecord(std::uint64_t logId, std::uint64_t time, float momentary,
                                                float shortTerm, float integrated)
{
    return RecordBuilder(2155)
        .TimeStamp(time)
        .LogId(logId)
        .Float(189, momentary)
        .Float(190, shortTerm)
        .Float(191, integrated)
        .Bytes();
}

// One (peak, RMS) pair per channel.
inline std::vector<std::uint8_t> BusRecord(std::uint64_t logId, std::uint64_t time, std::uint8_t busNo,
                                           const std::string& name, const std::vector<float>& peaks,
                                           const std::vector<float>& rms)
{
    RecordBuilder record(2163);
    record.TimeStamp(time).LogId(logId).U8(Id::kBusNo, busNo).Text(Id::kBusName, name);
    record.U8(Id::kNumCh, std::uint8_t(peaks.size()));
    for (std::size_t channel = 0; channel < peaks.size(); ++channel) {
        record.Float(Id::kPeakLevel, peaks[channel]);
        record.Float(Id::kRmsLevel, channel < rms.size() ? rms[channel] : 0.0F);
        record.Float(Id::kPeakHoldLevel, peaks[channel]);
    }
    return record.Bytes();
}

} // namespace QivProfilerTest
