#pragma once

#include <cstddef>
#include <cstdint>

// A bump cursor over a caller work area, and the work-size sum that sizes
// such an area beforehand.

struct QivWorkArea {
    std::uintptr_t cursor = 0;
    std::uintptr_t end = 0;
};

void qivWorkArea_Initialize(void* work, std::size_t workSize, QivWorkArea* area);
// The cursor rounded up to the alignment (a power of two), then advanced by
// the size. Null with "E2024010302" (code -3) when the rest of the area is
// too small: handing out memory past the end would overwrite the caller's.
void* qivWorkArea_Allocate(QivWorkArea* area, std::size_t size, std::size_t alignment);
// The same without a report: null when the area is not given or the rest is
// too small, for a caller that then takes the memory from elsewhere.
void* qivWorkArea_TryAllocate(QivWorkArea* area, std::size_t size, std::size_t alignment);

struct QivWorkSize {
    std::int64_t total = 0;
    std::int64_t alignment = 1; // the largest alignment added
    std::int32_t failed = 0;
};

void qivWorkSize_Initialize(QivWorkSize* calculator);
// Aligns the running total, then adds count × size; 1, or 0 after reporting
// the failure (code -2) and marking the calculator failed.
int qivWorkSize_Add(QivWorkSize* calculator, std::int64_t size, std::int64_t count,
                    std::int64_t alignment);
// The bytes an area needs, with room to align its start to the largest
// alignment added; -1 with "E2020072200" above 2147483647 or after a
// failure.
std::int32_t qivWorkSize_GetTotal(const QivWorkSize* calculator);
std::int32_t qivWorkSize_Total(const QivWorkSize* calculator);
