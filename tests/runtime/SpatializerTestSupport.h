#pragma once

#include "runtime/effects/QivKfxInterface.h"
#include "runtime/dsp/QivLorvSpatializerInterface.h"

#include <cstdint>
#include <vector>

// Helpers for driving spatializers through their interface records: an
// instance in its own work area, and a binaural effect that records what it
// is asked to process instead of rendering.
namespace SpatializerTestSupport {

struct Instance {
    Instance(const QivLorvSpatializerInterface* iface, const QivLorvSpatializerConfig* config);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const QivLorvSpatializerInterface* iface;
    std::vector<std::uint8_t> work;
    void* handle = nullptr;
};

// Block buffers of `channels` channels, `frames` long, all `value`.
struct Channels {
    Channels(std::int32_t channels, std::int32_t frames, float value = 0.0F);
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
    const float* const* In() const { return pointers.data(); }
    float* const* Out() { return pointers.data(); }
};

// Every call of the recording effect's Process: frames and silence flag.
struct ProcessCall {
    std::uint32_t frames;
    std::int32_t silent;
};
std::vector<ProcessCall>& RecordedCalls();
// Writes 1.0 on both ears and reports a silent result when its input is
// flagged silent.
const KfxInterface* RecordingEffect();

} // namespace SpatializerTestSupport
