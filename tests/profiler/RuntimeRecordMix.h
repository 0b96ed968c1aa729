#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Records as a running game's runtime writes them, through its own log
// writer with the monitor logging in process: player starts, playback ids,
// voice allocations and frees, performance samples, 3D source updates, bus
// volumes of a rack and player volumes in turn, `count` of them laid end to
// end. For the profiler's tests, its
// benchmark and its fuzz target's seeds.
namespace QivProfilerTest {

std::vector<std::uint8_t> WriteRuntimeRecordMix(std::size_t count);

// The same mix as a recorded session holds it: the records that opening the
// session writes (the start of logging among them) first, then the mix, the
// runtime's clock stamping them from `firstTime` on, `microsecondsApart`
// apart.
std::vector<std::uint8_t> WriteTimedRuntimeRecordMix(std::size_t count, std::uint64_t firstTime,
                                                     std::uint64_t microsecondsApart);

// The bytes the monitor's send buffer holds, taken out; the buffer starts
// again at its front (it writes no record across its end).
std::vector<std::uint8_t> TakeMonitorBytes();

// The whole records of a run of record bytes, one by one.
std::vector<std::vector<std::uint8_t>> SplitRecords(const std::vector<std::uint8_t>& bytes);

// One record of each family of the mixer-rack, renderer set-up, 3D source,
// transceiver, registration, category, voice-pool, player setter, player
// creation, voice-pool allocation, output port, sound object, global setting
// and library configuration commands, written through the same log writer
// with texts, arrays and vectors among their parameters.
std::vector<std::vector<std::uint8_t>> WriteCommandFamilySamples();

// One performance sample as the runtime's log writer writes it: the CPU
// load, the voices in use and the server's times (1.5 and 2.5 ms, intervals
// of 16.667 and 17 ms).
void WritePerformanceSample(std::uint8_t category, double cpuLoad, std::int64_t usedVoices);

} // namespace QivProfilerTest
