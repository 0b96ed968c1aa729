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

// One record of each family of the mixer-rack, renderer set-up, 3D source,
// transceiver, registration, category, voice-pool, player setter, player
// creation, voice-pool allocation, output port, sound object, global setting
// and library configuration commands, written through the same log writer
// with texts, arrays and vectors among their parameters.
std::vector<std::vector<std::uint8_t>> WriteCommandFamilySamples();

} // namespace QivProfilerTest
