#pragma once

#include <cstdint>

// What a logging peer's meters read: on a 100 ms grid of time stamps (at
// the first server step at or after each point), the level of each bus of
// rack 0 (one bus-analysis record per bus of the attached DSP bus setting,
// by name; the master bus alone without one) and rack 0's loudness. Written
// by the monitor's server step while a peer on the socket logs.
void qivKestoMonitor_WriteMeterRecords(std::uint64_t now);
// The next call writes at once.
void qivKestoMonitor_ResetMeterRecords();
