#pragma once

#include <cstddef>
#include <cstdint>

// Work records that each sequence step takes and gives back. Released
// records wait until the server recycles them, so a record is never reused
// within the step that released it.
struct QivKestoCuePlayConfig {
    QivKestoCuePlayConfig* next;
    std::uint8_t data[56];
};

// Room for `count` records with their list links, the pool lock and 8
// bytes of alignment.
std::size_t qivKestoCuePlayConfig_CalculateWorkSize(std::int32_t count);
// 0 on success, -1 when the work area cannot hold the pool.
std::int32_t qivKestoCuePlayConfig_InitializePool(std::int32_t count, void* work, std::size_t size);
void qivKestoCuePlayConfig_FinalizePool();
// A zeroed record, or null with "E2018110504" when none is free.
QivKestoCuePlayConfig* qivKestoCuePlayConfig_Allocate();
void qivKestoCuePlayConfig_Release(QivKestoCuePlayConfig* record);
std::int32_t qivKestoCuePlayConfig_GetNumPending();
// Clears up to n waiting records and returns them to the free list.
void qivKestoCuePlayConfig_Recycle(std::int32_t n);
