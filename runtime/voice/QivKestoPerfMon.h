#pragma once

#include <cstdint>

// Measures how long each server execution takes and how far apart
// executions start, through marks in server slots 0 and 8.

struct QivKestoPerformanceInfo {
    std::uint32_t num_measurements;
    std::uint32_t last_server_time;
    std::uint32_t max_server_time;
    std::uint32_t average_server_time;
    std::uint32_t last_server_interval;
    std::uint32_t max_server_interval;
    std::uint32_t average_server_interval;
};

void qivKestoPerfMon_Attach();
void qivKestoPerfMon_Detach();
void qivKestoPerfMon_Reset();
bool qivKestoPerfMon_IsAttached();
void qivKestoPerfMon_GetPerformanceInfo(QivKestoPerformanceInfo* info);

// The measurement record in counter ticks.
struct QivKestoPerfMonRecord {
    std::uint64_t count;
    std::uint64_t startTime;
    std::uint64_t endTime;
    std::uint64_t lastServerTime;
    std::uint64_t maxServerTime;
    std::uint64_t totalServerTime;
    std::uint64_t lastInterval;
    std::uint64_t maxInterval;
    std::uint64_t totalInterval;
};

// The info of a record for a counter of `frequency` ticks per second.
void qivKestoPerfMon_ConvertRecord(const QivKestoPerfMonRecord& record, std::uint64_t frequency,
                                   QivKestoPerformanceInfo* info);
