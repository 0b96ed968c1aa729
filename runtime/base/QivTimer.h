#pragma once

#include <cstdint>

// The high-resolution counter and the millisecond clock built on it, each
// with a counted use.

void qivTimer_Initialize();
void qivTimer_Finalize();
std::uint64_t qivTimer_GetCount();
// Counts per second.
std::uint64_t qivTimer_GetFrequency();
std::uint64_t qivTimer_GetCountDifference(std::uint64_t first, std::uint64_t second);

void qivTimer_InitializeMilliseconds();
void qivTimer_FinalizeMilliseconds();
// The counter in milliseconds, wrapping at 32 bits.
std::uint32_t qivTimer_GetMilliseconds();
std::uint32_t qivTimer_GetMillisecondsDifference(std::uint32_t first, std::uint32_t second);

// The same clock under the names other callers use.
void qivMsTimer_Initialize();
void qivMsTimer_Finalize();
std::uint32_t qivMsTimer_GetTime();
std::uint32_t qivMsTimer_GetTimeDifference(std::uint32_t first, std::uint32_t second);

// count × 1000 / frequency without overflowing the product.
std::uint64_t qivTimer_CountToMilliseconds(std::uint64_t count, std::uint64_t frequency);

// Saves the floating-point control word and sets flush-to-zero, and
// denormals-are-zero where the processor offers it, for the code between
// EnterGuard and LeaveGuard.
struct QivFpuGuard {
    std::uint32_t savedControl = 0;
};
void qivFpu_EnterGuard(QivFpuGuard* guard);
void qivFpu_LeaveGuard(const QivFpuGuard* guard);
