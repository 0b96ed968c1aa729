#pragma once

#include "runtime/codec/QivKestoCodec.h"

#include <cstdint>

// The analysis shared by the XPA and XPA-MX plug-ins: at least 64 bytes with
// the "XPA" and "fmt" names and a "comp" or "dec" chunk; the check value is
// not verified. 0, or -2 when the bytes are not such a header.
std::int32_t qivKestoXpa_AnalyzeHeader(const void* header, std::int32_t length, std::int32_t codecType,
                                       QivKestoCodecHeaderInfo* info, std::int32_t* headerLength);
