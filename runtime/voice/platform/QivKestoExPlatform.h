#pragma once

#include <cstdint>

#include "runtime/fs/QivFs.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/voice/QivKestoXpaMx.h"

// The platform entry into the runtime: one call starts the library and the
// sound renderer on the delegate thread in one work area, one call stops
// them again. The names are kept from the platform the interface was first
// made for; on this system the platform device of platform/audio plays.

struct QivKestoExConfig_WASAPI {
    QivKestoExConfig kesto_ex = [] {
        QivKestoExConfig c;
        c.thread_model = 4;
        return c;
    }();
    QivKestoExKsrConfig ksr;
    QivKestoExXpaMxConfig xpa_mx;
};

struct QivKestoPcConfig {
    QivKestoExConfig kesto_ex;
    std::int32_t ksr_enabled = 1;
    QivKestoExKsrConfig ksr;
    std::int32_t xpa_mx_enabled = 1;
    QivKestoExXpaMxConfig xpa_mx;
};

inline constexpr std::int32_t QIVKESTO_INITIALIZATION_METHOD_PLATFORM = 18;

void qivKestoEx_InitializeWASAPI(const QivKestoExConfig_WASAPI* config, void* work, std::int32_t workSize);
void qivKestoEx_FinalizeWASAPI();
std::int32_t qivKestoPc_CalculateWorkSize(const QivKestoPcConfig* config);
void qivKestoPc_Initialize(const QivKestoPcConfig* config, void* work, std::int32_t workSize);
void qivKestoPc_Finalize();

// The arguments of the last platform start, for the log's state dump.
struct QivKestoExPlatformRecord {
    std::uint64_t threadId;
    std::uint64_t timeStamp;
    const void* work;
    std::int32_t workSize;
    QivKestoExConfig_WASAPI config;
    // The file system's defaults when the start gave no configuration.
    QivFsConfig fsConfig;
    QivKestoExKcfLocation kcfLocation;
};
const QivKestoExPlatformRecord* qivKestoEx_GetPlatformRecord();
