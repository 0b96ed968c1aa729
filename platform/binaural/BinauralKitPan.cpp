#include "platform/binaural/BinauralKit.h"

#include <cmath>
#include <cstdint>
#include <new>

// This kit places each source by a constant-power pan on its azimuth; the
// HRTF type is kept for callers that ask for it but does not colour the
// sound.
namespace Qivx::Platform {
namespace {

struct PanInstance {
    float left;
    float right;
    std::int32_t hrtfType;
};

constexpr float kQuarterPi = 0.78539816f;

// Sideways share of the direction: sin(azimuth) from the position, so a
// source behind pans like its mirror in front.
void SetGains(PanInstance* instance, float x, float z)
{
    const float length = std::sqrt(x * x + z * z);
    const float lateral = length > 0.0f ? x / length : 0.0f;
    const float angle = (lateral + 1.0f) * kQuarterPi;
    instance->left = std::cos(angle);
    instance->right = std::sin(angle);
}

// Our own stand-in: it names itself, not the kit it stands in for.
const char* Name() { return "QIV binaural pan stand-in, v1.0"; }

std::int32_t InstanceSize() { return static_cast<std::int32_t>(sizeof(PanInstance) + alignof(PanInstance)); }

void* CreateInstance(void* memory, std::int32_t size)
{
    if (memory == nullptr || size < InstanceSize())
        return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t aligned = (address + alignof(PanInstance) - 1) & ~(alignof(PanInstance) - 1);
    auto* instance = new (reinterpret_cast<void*>(aligned)) PanInstance{};
    SetGains(instance, 0.0f, 1.0f);
    return instance;
}

void DestroyInstance(void*) {}

void SetPosition(void* instance, float x, float, float z)
{
    if (std::isfinite(x) && std::isfinite(z))
        SetGains(static_cast<PanInstance*>(instance), x, z);
}

void Process(void* handle, std::int32_t frames, const float* input, float* left, float* right)
{
    const auto* instance = static_cast<const PanInstance*>(handle);
    for (std::int32_t i = 0; i < frames; ++i) {
        left[i] = input[i] * instance->left;
        right[i] = input[i] * instance->right;
    }
}

void SetHrtfType(void* instance, std::int32_t type) { static_cast<PanInstance*>(instance)->hrtfType = type; }
std::int32_t GetHrtfType(void* instance) { return static_cast<PanInstance*>(instance)->hrtfType; }

const BinauralKitOps kOps = {Name, InstanceSize, CreateInstance, DestroyInstance,
                             SetPosition, Process, SetHrtfType, GetHrtfType};

} // namespace

const BinauralKitOps* GetBinauralKit() { return &kOps; }

} // namespace Qivx::Platform
