#pragma once

#include "runtime/codec/QivKestoCodec.h"

#include <cstdint>
#include <vector>

// Drives a codec plug-in the way a player does: the header first, then the
// stream from the start byte, wrapping from the loop end byte to the loop
// start byte, with the input cut into two pieces at random points.
struct CodecDriveOptions {
    std::int32_t maxChannels = 2;
    std::uint32_t cutSeed = 0; // 0: whole input in the first piece
    std::int32_t maxSamples = 4096;
    std::int64_t startSample = 0;
    std::uint64_t key = 0;
    bool ignoreLoop = false;
    std::int64_t sampleCap = 1 << 22; // stops a looping stream
};

struct CodecDriveResult {
    std::int32_t result = 0; // the first failing decode result
    std::vector<std::vector<float>> samples;
    std::int64_t consumedBytes = 0;
};

CodecDriveResult DriveCodec(const QivKestoCodecInterface* codec, const std::vector<std::uint8_t>& bytes,
                            const CodecDriveOptions& options);
