#pragma once

#include <cstdint>

// The binaural rendering kit behind the runtime's binaural effects: an
// instance renders one mono input at one position into two ear signals,
// 256 frames per call, in memory its caller provides.
namespace Qivx::Platform {

inline constexpr std::int32_t kBinauralKitBlockFrames = 256;

struct BinauralKitOps {
    const char* (*name)();
    std::int32_t (*instanceSize)();
    // Null when the memory is missing or too small.
    void* (*createInstance)(void* memory, std::int32_t size);
    void (*destroyInstance)(void* instance);
    // x to the right, y up, z ahead; used from the next processing on.
    void (*setPosition)(void* instance, float x, float y, float z);
    // `frames` must be kBinauralKitBlockFrames.
    void (*process)(void* instance, std::int32_t frames, const float* input, float* left, float* right);
    void (*setHrtfType)(void* instance, std::int32_t type);
    std::int32_t (*getHrtfType)(void* instance);
};

const BinauralKitOps* GetBinauralKit();

} // namespace Qivx::Platform
