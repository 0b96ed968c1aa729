#pragma once

#include <cstdint>

#include "runtime/data/QivKestoExKcf.h"

// The library's record of the sound configuration it sizes its work from:
// read once, before the library starts, from the KCF's summary and the
// first row of its registration-option table.

inline constexpr std::int32_t QIVKESTOEX_KCF_CONFIG_ROW_MARK = 0x7F000002;

struct QivKestoExKcfConfig {
    std::int32_t valid;
    QivKestoExKcfSummary summary;
    // Its last field is always the mark above.
    QivKestoExKcfConfigurationRow row;
};

// Clears the record, then fills it from the KCF bytes; 1 when they are a
// readable KCF (the record stays cleared otherwise). No reader is current
// afterwards.
std::int32_t qivKestoExKcfConfig_Read(const void* data, std::int64_t size, QivKestoExKcfConfig* record);
