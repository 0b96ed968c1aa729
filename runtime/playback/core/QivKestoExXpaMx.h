#pragma once

#include "runtime/voice/QivKestoXpaMx.h"

#include <cstdint>

// The application's XPA-MX calls: set-up after the library, with an API log
// record and a saved copy for the log's state dump.

struct QivKestoExXpaMxSaved {
    std::uint64_t timeStamp;
    std::uint64_t threadId;
    const void* config;
    const void* work;
    std::int32_t workSize;
    QivKestoExXpaMxConfig used;
};

void qivKestoExXpaMx_Initialize(const QivKestoExXpaMxConfig* config, void* work, std::int32_t workSize);
void qivKestoExXpaMx_Finalize();
// Sized for the registered KCF's output rate when its configuration row
// asks for XPA-MX.
std::int32_t qivKestoExXpaMx_CalculateWorkSize(const QivKestoExXpaMxConfig* config);
std::int32_t qivKestoExXpaMx_GetMixerRackId(std::int32_t index);
void qivKestoExXpaMxConfig_Copy(const QivKestoExXpaMxConfig* source, QivKestoExXpaMxConfig* destination);
// The last initialisation, null before the first.
const QivKestoExXpaMxSaved* qivKestoExXpaMx_GetSaved();
