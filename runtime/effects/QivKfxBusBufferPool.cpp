#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cstring>

// "QIVTONE/BusBufferPool": publishes its bus's recent samples in a shared
// buffer slot (state 2, per channel the buffer, the samples available and
// the samples a reader consumed), for the side-chain inputs of other buses.
// Its audio passes unchanged.

namespace QivKfxBusBufferPoolImpl {

using namespace QivKfx;

constexpr std::uint32_t kMaxChannels = 16;
constexpr std::uint32_t kQueue = 512;

struct Queue {
    std::uint32_t read;
    std::uint32_t count;
    float samples[kQueue];
};

struct PoolHandle {
    Queue* queues; // 16
    float* published[kMaxChannels];
    std::int32_t slot;
    std::uint32_t channels;
    std::uint32_t maxSamples;
};
static_assert(sizeof(PoolHandle) + 15 <= 33192 - kMaxChannels * sizeof(Queue));

const char* Name() { return "QIVTONE/BusBufferPool"; }

std::int32_t WorkSize(const KfxConfig* c)
{
    if (!Usable(c))
        return -1;
    return SizeOrFail(4 * std::uint64_t(c->max_samples_per_process) * std::min(c->num_input_channels, kMaxChannels) +
                      33192);
}

PoolHandle* Of(KfxHn h) { return static_cast<PoolHandle*>(h); }

// The slot with state 2 and every channel's buffer, `available` samples
// ready and none consumed.
void Publish(const PoolHandle& h, QivKfxSharedBuffer& record, std::uint32_t available)
{
    record.state = QIVKFX_POOL_PUBLISHED;
    for (std::uint32_t c = 0; c < h.channels; ++c)
        SetPoolChannel(record, c, {h.published[c], available, 0});
    qivkfx_shared_buffer_set(h.slot, &record);
}

void Apply(KfxHn handle)
{
    const PoolHandle& h = *Of(handle);
    if (h.slot <= 0)
        return;
    QivKfxSharedBuffer record;
    qivkfx_shared_buffer_get(&record, h.slot);
    record.state = QIVKFX_POOL_PUBLISHED;
    qivkfx_shared_buffer_set(h.slot, &record);
}

KfxHn Create(const KfxConfig* config, void* work, std::int32_t size)
{
    Carve carve(work);
    PoolHandle* h = TakeHandle<PoolHandle>(carve, size, WorkSize(config));
    if (h == nullptr)
        return nullptr;
    h->slot = static_cast<std::int32_t>(ConfigValue(*config, 0, 0.0F));
    h->channels = std::min(config->num_input_channels, kMaxChannels);
    h->maxSamples = config->max_samples_per_process;
    h->queues = carve.Take<Queue>(kMaxChannels, 4);
    for (std::uint32_t c = 0; c < h->channels; ++c)
        h->published[c] = carve.Take<float>(h->maxSamples, 4);
    return h;
}

void Nothing(KfxHn) {}

void Reset(KfxHn handle)
{
    PoolHandle& h = *Of(handle);
    QivKfxSharedBuffer record;
    qivkfx_shared_buffer_get(&record, h.slot);
    for (std::uint32_t c = 0; c < h.channels; ++c)
        std::fill(h.published[c], h.published[c] + h.maxSamples, 0.0F);
    for (std::uint32_t c = 0; c < kMaxChannels; ++c) {
        h.queues[c].count = 0;
        h.queues[c].read = kQueue - 1;
    }
    Publish(h, record, 0);
}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    PoolHandle& h = *Of(handle);
    QivKfxSharedBuffer record;
    qivkfx_shared_buffer_get(&record, h.slot);
    const std::uint32_t published = std::min(n, h.maxSamples);
    for (std::uint32_t c = 0; c < h.channels; ++c) {
        Queue& q = h.queues[c];
        // What the readers took since the last block leaves the queue.
        const std::uint32_t consumed = std::min(PoolChannel(record, c).consumed, q.count);
        q.read = (q.read + consumed) % kQueue;
        q.count -= consumed;
        for (std::uint32_t i = 0; i < n && q.count < kQueue; ++i) {
            q.samples[(q.read + q.count) % kQueue] = silent != 0 ? 0.0F : in[c][i];
            ++q.count;
        }
        for (std::uint32_t i = 0; i < published; ++i)
            h.published[c][i] = q.samples[(q.read + i) % kQueue];
    }
    if (silent != 0)
        ClearChannels(out, 0, h.channels, n);
    else
        CopyChannels(in, out, h.channels, n);
    Publish(h, record, h.maxSamples);
    *result = 0;
}

float NoParameter(KfxHn, std::uint32_t) { return 0.0F; }
void IgnoreParameter(KfxHn, std::uint32_t, float) {}

const KfxInterface kInterface = {Name,
                                 WorkSize,
                                 Create,
                                 Nothing,
                                 Reset,
                                 Process,
                                 IgnoreParameter,
                                 NoParameter,
                                 Apply,
                                 EqualChannels<PoolHandle, &PoolHandle::channels>};

} // namespace QivKfxBusBufferPoolImpl

const KfxInterface* qivkfx_GetBusBufferPoolInterface() { return &QivKfxBusBufferPoolImpl::kInterface; }
