#include "runtime/mixer/QivKestoPcmBufferSet.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

struct QivKestoPcmBufferCoordinator {
    QivKestoPcmBufferCoordinatorFunc perCycle;
    QivKestoPcmBufferCoordinatorFunc release;
    void* user;
    std::int32_t numSets;
};

static_assert(sizeof(QivKestoPcmBufferCoordinator) <= QIVKESTO_PCM_BUFFER_COORDINATOR_WORK_SIZE);

namespace {

constexpr std::int32_t kWorkWithoutBuffers = 176;
constexpr std::int32_t kBlock = 128;

std::mutex coordinatorMutex;
std::int32_t coordinatorCount = 0;
QivKestoPcmBufferCoordinator* coordinator = nullptr;

bool Register(QivKestoPcmBufferSet* set)
{
    std::lock_guard<std::mutex> lock(coordinatorMutex);
    set->coordinator = coordinator;
    if (coordinator != nullptr)
        ++coordinator->numSets;
    return true;
}

std::int32_t HeaderSize(std::int32_t channels) { return std::int32_t(qivKestoStreamBuffer_RecordSize(channels)); }

} // namespace

bool qivKestoPcmBufferSet_CalculateLayout(const QivKestoPcmBufferSetConfig* config, QivKestoPcmBufferSetLayout* out)
{
    if (config == nullptr || config->buffering <= 0)
        return false;
    const std::int64_t frequency = std::int64_t(config->serverFrequency);
    const std::int64_t channels = config->channels;
    const std::int64_t rate = config->maxSamplingRate;
    const std::int64_t p = config->buffering;
    if (frequency <= 0 || channels <= 0 || channels > 16 || rate <= 0)
        return false;
    // Kept in the 32-bit range the sizing is defined in.
    const std::int64_t product = channels * rate * p * 8;
    if (p * 96000 > INT32_MAX || product > INT32_MAX)
        return false;
    const auto d = std::int32_t(((p * 96000 / frequency) / 4 + kBlock - 1) / kBlock * kBlock);
    const std::int32_t n = (2 * d + 2399) / d;
    const auto b = std::int32_t(((product / frequency) / channels / 16 + 127) / 128);
    std::int64_t samples = std::int64_t(b) * kBlock;
    if ((std::int64_t(n) * kBlock - kBlock) * b * rate < 115200000)
        samples += kBlock;
    if (samples * n * channels * 4 > INT32_MAX / 2)
        return false;
    *out = QivKestoPcmBufferSetLayout{d, n, b, std::int32_t(samples)};
    return true;
}

std::int32_t qivKestoPcmBufferSet_CalculateWorkSize(const QivKestoPcmBufferSetConfig* config)
{
    if (config != nullptr && config->buffering <= 0)
        return kWorkWithoutBuffers;
    QivKestoPcmBufferSetLayout layout{};
    if (!qivKestoPcmBufferSet_CalculateLayout(config, &layout))
        return -1;
    const std::int32_t channels = config->channels;
    return layout.numBuffers * (HeaderSize(channels) + 8) + 4 * layout.numBuffers * layout.samples * channels +
           8 * channels + 192;
}

QivKestoPcmBufferSet* qivKestoPcmBufferSet_Create(const QivKestoPcmBufferSetConfig* config, void* work,
                                                  std::int32_t workSize)
{
    const std::int32_t needed = qivKestoPcmBufferSet_CalculateWorkSize(config);
    if (config == nullptr || work == nullptr || needed < 0 || workSize < needed)
        return nullptr;
    std::memset(work, 0, std::size_t(workSize));
    auto* base = static_cast<std::uint8_t*>(work);
    auto* at = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(base) + 7) & ~std::uintptr_t{7});
    auto* set = new (at) QivKestoPcmBufferSet{};
    set->owner = config->owner;
    set->resetDecoder = config->resetDecoder;
    set->channels = std::uint8_t(config->buffering > 0 ? config->channels : 0);
    set->flag = 1;
    qivKestoBufferQueue_Initialize(&set->queue);
    QivKestoPcmBufferSetLayout layout{};
    if (qivKestoPcmBufferSet_CalculateLayout(config, &layout)) {
        const std::int32_t channels = config->channels;
        at += (sizeof(QivKestoPcmBufferSet) + 7) & ~std::size_t{7};
        set->buffers = reinterpret_cast<QivKestoStreamBuffer**>(at);
        at += sizeof(QivKestoStreamBuffer*) * std::size_t(layout.numBuffers);
        const std::size_t header = (std::size_t(HeaderSize(channels)) + 7) & ~std::size_t{7};
        std::uint8_t* headers = at;
        at += header * std::size_t(layout.numBuffers);
        // Sample memory, 8-byte aligned after a word per channel.
        auto* samples = reinterpret_cast<std::uint8_t*>(
            (reinterpret_cast<std::uintptr_t>(at + 8 * channels) + 7) & ~std::uintptr_t{7});
        const std::size_t channelBytes = std::size_t(layout.samples) * 4;
        for (std::int32_t i = 0; i < layout.numBuffers; ++i) {
            auto* buffer = reinterpret_cast<QivKestoStreamBuffer*>(headers + header * std::size_t(i));
            qivKestoStreamBuffer_Initialize(buffer, channels);
            for (std::int32_t c = 0; c < channels; ++c, samples += channelBytes)
                qivKestoStreamBuffer_SetChannel(buffer, c, samples);
            buffer->homeQueue = &set->queue;
            buffer->homeList = QIVKESTO_PCM_BUFFERSET_FREE;
            set->buffers[i] = buffer;
            qivKestoBufferQueue_Append(&set->queue, QIVKESTO_PCM_BUFFERSET_FREE, buffer);
        }
        set->numBuffers = layout.numBuffers;
        set->capacity = set->blockLength = layout.samples;
        set->state = 1;
    }
    for (std::uint8_t& byte : set->format)
        byte = 4;
    if (!Register(set)) {
        qivKestoPcmBufferSet_Release(set);
        return nullptr;
    }
    return set;
}

void qivKestoPcmBufferSet_Release(QivKestoPcmBufferSet* set)
{
    if (set == nullptr)
        return;
    std::lock_guard<std::mutex> lock(coordinatorMutex);
    if (set->coordinator != nullptr && set->coordinator == coordinator)
        --coordinator->numSets;
    set->coordinator = nullptr;
    set->state = 0;
}

std::int32_t qivKestoPcmBufferSet_GetQueuedSamples(QivKestoPcmBufferSet* set)
{
    if (set == nullptr || set->state <= 0)
        return 0;
    return (qivKestoBufferQueue_GetBytes(&set->queue, QIVKESTO_PCM_BUFFERSET_FILLED) +
            qivKestoBufferQueue_GetBytes(&set->queue, QIVKESTO_PCM_BUFFERSET_FILLED_2)) /
           4;
}

bool qivKestoPcmBufferSet_IsFreeListEmpty(QivKestoPcmBufferSet* set)
{
    if (set == nullptr || set->numBuffers == 0)
        return false;
    return qivKestoBufferQueue_Count(&set->queue, QIVKESTO_PCM_BUFFERSET_FREE) == 0;
}

bool qivKestoPcmBufferSet_IsEnoughQueued(QivKestoPcmBufferSet* set)
{
    if (set == nullptr || set->numBuffers == 0)
        return false;
    return qivKestoBufferQueue_Count(&set->queue, QIVKESTO_PCM_BUFFERSET_FILLED) +
               qivKestoBufferQueue_Count(&set->queue, QIVKESTO_PCM_BUFFERSET_FILLED_2) >
           3;
}

void qivKestoPcmBufferSet_Flush(QivKestoPcmBufferSet* set)
{
    if (set == nullptr)
        return;
    for (const int list : {QIVKESTO_PCM_BUFFERSET_FILLED, QIVKESTO_PCM_BUFFERSET_FILLED_2}) {
        while (QivKestoStreamBuffer* buffer = qivKestoBufferQueue_Take(&set->queue, list)) {
            qivKestoStreamBuffer_SetSize(buffer, 0);
            qivKestoBufferQueue_Append(buffer->homeQueue, buffer->homeList, buffer);
        }
    }
    if (set->resetDecoder != nullptr)
        set->resetDecoder(set->owner);
}

void qivKestoPcmBufferSet_SetCallback(QivKestoPcmBufferSet* set, QivKestoPcmBufferSetCbFunc callback, void* user)
{
    if (set == nullptr)
        return;
    qivKestoBufferQueue_SetCallback(&set->queue, callback, user);
}

bool qivKestoPcmBufferCoordinator_Create(void* work, std::int32_t workSize, QivKestoPcmBufferCoordinatorFunc perCycle,
                                         QivKestoPcmBufferCoordinatorFunc release, void* user)
{
    std::lock_guard<std::mutex> lock(coordinatorMutex);
    if (coordinatorCount++ > 0)
        return true;
    if (work == nullptr || workSize < QIVKESTO_PCM_BUFFER_COORDINATOR_WORK_SIZE) {
        --coordinatorCount;
        return false;
    }
    coordinator = new (work) QivKestoPcmBufferCoordinator{perCycle, release, user, 0};
    return true;
}

void qivKestoPcmBufferCoordinator_Destroy()
{
    std::lock_guard<std::mutex> lock(coordinatorMutex);
    if (coordinatorCount == 0 || --coordinatorCount > 0)
        return;
    if (coordinator != nullptr && coordinator->release != nullptr)
        coordinator->release(coordinator->user);
    coordinator = nullptr;
}

void qivKestoPcmBufferCoordinator_Notify()
{
    QivKestoPcmBufferCoordinatorFunc perCycle = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(coordinatorMutex);
        if (coordinator == nullptr)
            return;
        perCycle = coordinator->perCycle;
        user = coordinator->user;
    }
    if (perCycle != nullptr)
        perCycle(user);
}

std::int32_t qivKestoPcmBufferCoordinator_GetNumSets()
{
    std::lock_guard<std::mutex> lock(coordinatorMutex);
    return coordinator != nullptr ? coordinator->numSets : -1;
}
