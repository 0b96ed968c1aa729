#include "tests/runtime/SpatializerTestSupport.h"

#include <algorithm>

namespace SpatializerTestSupport {

Instance::Instance(const QivLorvSpatializerInterface* i, const QivLorvSpatializerConfig* config) : iface(i)
{
    const std::int32_t size = iface->ops->calculateWorkSize(config, iface);
    if (size < 0)
        return;
    work.resize(std::size_t(size));
    handle = iface->ops->create(config, work.data(), size, iface);
}

Instance::~Instance()
{
    if (handle != nullptr)
        iface->ops->destroy(handle);
}

Channels::Channels(std::int32_t channels, std::int32_t frames, float value)
    : data(std::size_t(channels), std::vector<float>(std::size_t(frames), value))
{
    for (auto& channel : data)
        pointers.push_back(channel.data());
}

std::vector<ProcessCall>& RecordedCalls()
{
    static std::vector<ProcessCall> calls;
    return calls;
}

namespace {

struct Recorder {
    std::int32_t inputs;
};

const char* Name() { return "Test/RecordingBinauralizer"; }
std::int32_t WorkSize(const KfxConfig*) { return std::int32_t(sizeof(Recorder) + 8); }
KfxHn Create(const KfxConfig* config, void* work, std::int32_t)
{
    auto* r = static_cast<Recorder*>(work);
    r->inputs = std::int32_t(config->num_input_channels);
    return r;
}
void Destroy(KfxHn) {}
void Reset(KfxHn) {}
void Process(KfxHn, const float* const*, float* const* out, std::uint32_t n, std::int32_t silent, std::int32_t* result)
{
    RecordedCalls().push_back({n, silent});
    std::fill(out[0], out[0] + n, 1.0F);
    std::fill(out[1], out[1] + n, 1.0F);
    *result = silent != 0 ? 1 : 0;
}
void SetParameter(KfxHn, std::uint32_t, float) {}
float GetParameter(KfxHn, std::uint32_t) { return 0.0F; }
void Apply(KfxHn) {}
void GetChannels(KfxHn h, std::int32_t* inputs, std::int32_t* outputs)
{
    *inputs = static_cast<Recorder*>(h)->inputs;
    *outputs = 2;
}

const KfxInterface kRecording = {Name, WorkSize, Create, Destroy, Reset, Process, SetParameter, GetParameter, Apply,
                                 GetChannels};

} // namespace

const KfxInterface* RecordingEffect() { return &kRecording; }

} // namespace SpatializerTestSupport
