#include "runtime/mixer/QivKestoBounce.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/base/QivWorkArea.h"
#include "runtime/codec/QivKestoRing.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/wave/QivWaveStream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr std::int32_t kChunkFrames = 256;
constexpr std::int32_t kMaxChannels = 16;
constexpr std::int32_t kMaxGaps = 64;
constexpr float kHalf = 0.70710677F;

// Frames of silence the writer puts in place of dropped chunks, at the
// position in the stream of ring bytes where they were dropped.
struct Gap {
    std::uint64_t position;
    std::uint32_t frames;
};

} // namespace

struct QivKestoBounce {
    void* allocated;
    WstmHn writer;
    std::uint32_t sampleCount;
    std::int32_t fileChannels;
    std::int32_t samplingRate;
    float mix[kMaxChannels][kChunkFrames];
    QivKestoRing* ring;
    QivCs* lock;
    std::int32_t active;
    std::int32_t layoutCode;
    QivKestoBounce* previous;
    QivKestoBounce* next;
    std::int32_t targetKind;
    std::uint64_t bytesWritten; // into the ring since the file was opened
    std::uint64_t bytesRead;
    Gap gaps[kMaxGaps];
    std::int32_t numGaps;
    alignas(8) std::uint8_t lockWork[QIV_CS_WORK_SIZE];
    alignas(8) std::uint8_t ringWork[QIVKESTO_RING_HEADER_SIZE + QIVKESTO_BOUNCE_RING_BYTES];
};

namespace {

struct Module {
    std::int32_t count = 0;
    QivCs* listLock = nullptr;
    alignas(8) std::uint8_t listLockWork[QIV_CS_WORK_SIZE] = {};
    QivKestoBounce* head = nullptr;
    QivThread* thread = nullptr;
    alignas(8) std::uint8_t threadWork[QIV_THREAD_WORK_SIZE] = {};
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
    QivKestoBounce* defaultContext = nullptr;
};

Module module;

struct Lock {
    explicit Lock(QivCs* cs) : cs(cs) { qivCs_Enter(cs); }
    ~Lock() { qivCs_Leave(cs); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    QivCs* cs;
};

void Sleep10ms() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// Builds `c` file channels from `cin` rack channels of n frames.
void Downmix(QivKestoBounce* b, std::int32_t c, std::int32_t cin, const float* const* in, std::int32_t offset,
             std::int32_t n)
{
    auto I = [&](int ch, int f) { return in[ch][offset + f]; };
    float(*o)[kChunkFrames] = b->mix;
    const bool h5 = b->layoutCode == 5;
    for (std::int32_t f = 0; f < n; ++f) {
        switch (c) {
        case 1: {
            float v = kHalf * I(0, f) + kHalf * I(1, f);
            if (cin > 2) v += I(2, f);
            if (cin > 5) v += 0.5F * I(4, f) + 0.5F * I(5, f);
            if (cin > 7) {
                const float k = h5 ? 0.53033006F : 0.35355338F;
                v += k * I(6, f) + k * I(7, f);
            }
            if (cin >= 12) v += 0.5F * I(8, f) + 0.5F * I(9, f) + 0.25F * I(10, f) + 0.25F * I(11, f);
            o[0][f] = v;
            break;
        }
        case 2: {
            float l = I(0, f), r = I(1, f);
            if (cin > 2) { l += kHalf * I(2, f); r += kHalf * I(2, f); }
            if (cin > 5) { l += kHalf * I(4, f); r += kHalf * I(5, f); }
            if (cin > 7) {
                const float k = h5 ? 0.75F : 0.5F;
                l += k * I(6, f);
                r += k * I(7, f);
            }
            if (cin >= 12) {
                l += kHalf * I(8, f) + 0.35355338F * I(10, f);
                r += kHalf * I(9, f) + 0.35355338F * I(11, f);
            }
            o[0][f] = l;
            o[1][f] = r;
            break;
        }
        case 4: {
            float v[4] = {I(0, f), I(1, f), 0.0F, 0.0F};
            if (cin > 2) { v[0] += kHalf * I(2, f); v[1] += kHalf * I(2, f); }
            if (cin > 5) {
                v[2] = I(4, f);
                v[3] = I(5, f);
                if (cin > 7) {
                    if (h5) {
                        v[0] += 0.5F * I(6, f); v[1] += 0.5F * I(7, f);
                        v[2] += 0.35355338F * I(6, f); v[3] += 0.35355338F * I(7, f);
                    } else {
                        v[2] += kHalf * I(6, f); v[3] += kHalf * I(7, f);
                    }
                    if (cin >= 12) {
                        v[0] += kHalf * I(8, f); v[1] += kHalf * I(9, f);
                        v[2] += 0.5F * I(10, f); v[3] += 0.5F * I(11, f);
                    }
                }
            }
            for (int k = 0; k < 4; ++k)
                o[k][f] = v[k];
            break;
        }
        case 6: {
            float v[6];
            for (int k = 0; k < 6; ++k)
                v[k] = I(k, f);
            if (cin > 7) {
                if (h5) {
                    v[0] += 0.5F * I(6, f); v[1] += 0.5F * I(7, f);
                    v[4] += 0.35355338F * I(6, f); v[5] += 0.35355338F * I(7, f);
                } else {
                    v[4] += kHalf * I(6, f); v[5] += kHalf * I(7, f);
                }
            }
            if (cin >= 12) {
                v[0] += kHalf * I(8, f); v[1] += kHalf * I(9, f);
                v[4] += 0.5F * I(10, f); v[5] += 0.5F * I(11, f);
            }
            for (int k = 0; k < 6; ++k)
                o[k][f] = v[k];
            break;
        }
        case 8: {
            float v[8];
            for (int k = 0; k < 8; ++k)
                v[k] = k < 6 || cin < 12 ? I(k, f) : 0.0F;
            if (cin >= 12) {
                if (h5) {
                    v[4] += kHalf * I(6, f); v[5] += kHalf * I(7, f);
                    v[6] = kHalf * (I(8, f) + I(10, f));
                    v[7] = kHalf * (I(9, f) + I(11, f));
                } else {
                    v[6] = I(6, f) + kHalf * I(10, f);
                    v[7] = I(7, f) + kHalf * I(11, f);
                    v[0] += kHalf * I(8, f);
                    v[1] += kHalf * I(9, f);
                }
            }
            for (int k = 0; k < 8; ++k)
                o[k][f] = v[k];
            break;
        }
        default:
            for (std::int32_t k = 0; k < c; ++k)
                o[k][f] = I(k, f);
            break;
        }
    }
}

std::int32_t BlockCallback(void* data, std::int32_t cin, std::int32_t frames, float* const* in)
{
    auto* b = static_cast<QivKestoBounce*>(data);
    const std::int32_t c = std::min(b->fileChannels, kMaxChannels);
    cin = std::min(cin, kMaxChannels);
    for (std::int32_t offset = 0; offset < frames; offset += kChunkFrames) {
        const std::int32_t n = std::min(kChunkFrames, frames - offset);
        for (auto& channel : b->mix)
            std::fill(channel, channel + n, 0.0F);
        if (c < cin) {
            Downmix(b, c, cin, in, offset, n);
        } else {
            for (std::int32_t k = 0; k < cin; ++k)
                std::copy(in[k] + offset, in[k] + offset + n, b->mix[k]);
        }
        const std::int32_t bytes = c * n * 4;
        Lock lock(b->lock);
        void* pointer = nullptr;
        const std::int32_t space = qivKestoRing_GetWritePointers(b->ring, &pointer, 1);
        if (space < bytes) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2020071477:Stops waveform input due to insufficient buffer.");
            // The writer puts silence in its place, so the file keeps time.
            if (b->numGaps > 0 && b->gaps[b->numGaps - 1].position == b->bytesWritten)
                b->gaps[b->numGaps - 1].frames += std::uint32_t(n);
            else if (b->numGaps < kMaxGaps)
                b->gaps[b->numGaps++] = Gap{b->bytesWritten, std::uint32_t(n)};
            else
                b->gaps[kMaxGaps - 1].frames += std::uint32_t(n);
            continue;
        }
        auto* out = static_cast<std::int32_t*>(pointer);
        for (std::int32_t f = 0; f < n; ++f)
            for (std::int32_t k = 0; k < c; ++k)
                out[f * c + k] = k < cin ? qivKestoBounce_ConvertSample(b->mix[k][f]) : 0;
        qivKestoRing_CommitWrite(b->ring, bytes);
        b->bytesWritten += std::uint64_t(bytes);
    }
    b->sampleCount += std::uint32_t(frames);
    return frames;
}

// One pass over a context: the readable region is taken under the context
// lock, but the file is written after leaving it, so a slow disk never
// holds up the render callback.
void Drain(QivKestoBounce* b)
{
    const std::int32_t frameBytes = b->fileChannels * 4;
    for (;;) {
        void* pointer = nullptr;
        std::int32_t bytes = 0;
        std::uint32_t silence = 0;
        {
            Lock lock(b->lock);
            if (b->numGaps > 0 && b->gaps[0].position == b->bytesRead) {
                silence = b->gaps[0].frames;
                std::copy(b->gaps + 1, b->gaps + b->numGaps, b->gaps);
                --b->numGaps;
            } else {
                bytes = qivKestoRing_GetReadPointers(b->ring, &pointer, 1);
                if (b->numGaps > 0)
                    bytes = std::int32_t(std::min<std::uint64_t>(std::uint64_t(bytes), b->gaps[0].position - b->bytesRead));
                bytes -= bytes % frameBytes;
            }
        }
        if (silence > 0) {
            std::int32_t zeros[kMaxChannels] = {};
            for (std::uint32_t f = 0; f < silence; ++f)
                WSTM_PutSamples(b->writer, zeros, b->fileChannels);
            continue;
        }
        if (bytes < frameBytes)
            return;
        const auto* samples = static_cast<const std::int32_t*>(pointer);
        for (std::int32_t f = 0; f < bytes / frameBytes; ++f)
            WSTM_PutSamples(b->writer, samples + f * b->fileChannels, b->fileChannels);
        Lock lock(b->lock);
        std::memset(pointer, 0, std::size_t(bytes));
        qivKestoRing_CommitRead(b->ring, bytes);
        b->bytesRead += std::uint64_t(bytes);
    }
}

void WriterThread(void*)
{
    while (!module.stop.load()) {
        {
            Lock lock(module.listLock);
            if (!module.paused.load())
                for (QivKestoBounce* b = module.head; b != nullptr; b = b->next)
                    if (b->active && b->writer != nullptr)
                        Drain(b);
        }
        Sleep10ms();
    }
}

bool OpenFile(QivKestoBounce* b, const char* path, std::int32_t channels, std::int32_t rate, std::int32_t layout)
{
    WstmHn writer = WSTM_Create(path, rate, channels, 16, 0);
    if (writer == nullptr)
        return false;
    b->writer = writer;
    b->sampleCount = 0;
    b->fileChannels = channels;
    b->samplingRate = rate;
    b->layoutCode = layout;
    b->bytesWritten = b->bytesRead = 0;
    b->numGaps = 0;
    b->ring = qivKestoRing_Create(1, QIVKESTO_BOUNCE_RING_BYTES, 0, b->ringWork, sizeof(b->ringWork));
    b->lock = qivCs_Create(b->lockWork, sizeof(b->lockWork));
    return true;
}

void CloseFile(QivKestoBounce* b)
{
    if (b == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023011602", -2);
        return;
    }
    if (b->writer == nullptr)
        return;
    if (WSTM_SetNumSamples(b->writer, b->sampleCount) < 0)
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2023010500:Can not change the number of samples.");
    WSTM_Close(b->writer);
    b->writer = nullptr;
    qivCs_Destroy(b->lock);
    b->lock = nullptr;
}

} // namespace

std::int32_t qivKestoBounce_CalculateWorkSize() { return std::int32_t(sizeof(QivKestoBounce) + 8); }

std::int32_t qivKestoBounce_ConvertSample(float sample)
{
    const double v = double(sample) * 2147483647.0;
    if (v >= 2147483648.0)
        return INT32_MAX;
    if (v < -2147483648.0)
        return INT32_MIN;
    return std::int32_t(v);
}

QivKestoBounce* qivKestoBounce_Start(void* work, std::int32_t workSize)
{
    if (qivKesto_IsUserAllocatorRegistered() == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023112000", -3);
        return nullptr;
    }
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        workSize = qivKestoBounce_CalculateWorkSize();
        work = allocated = qivKesto_Allocate(std::uint64_t(workSize));
    }
    QivWorkArea area;
    qivWorkArea_Initialize(work, std::size_t(std::max(workSize, 0)), &area);
    auto* b = work != nullptr ? static_cast<QivKestoBounce*>(qivWorkArea_Allocate(&area, sizeof(QivKestoBounce), 8))
                              : nullptr;
    if (b == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023011600", -3);
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    std::memset(static_cast<void*>(b), 0, offsetof(QivKestoBounce, ringWork));
    b->allocated = allocated;
    if (module.count++ == 0) {
        module.listLock = qivCs_Create(module.listLockWork, sizeof(module.listLockWork));
        module.head = nullptr;
        module.stop = false;
        module.thread = qivThread_Create(module.threadWork, sizeof(module.threadWork), WriterThread, nullptr,
                                         "KestoBounceWaveFileWriteThread");
    }
    Lock lock(module.listLock);
    b->next = module.head;
    if (module.head != nullptr)
        module.head->previous = b;
    module.head = b;
    return b;
}

void qivKestoBounce_Stop(QivKestoBounce* b)
{
    if (b == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023011601", -2);
        return;
    }
    {
        Lock lock(module.listLock);
        b->targetKind = 0;
        if (b->previous != nullptr)
            b->previous->next = b->next;
        else
            module.head = b->next;
        if (b->next != nullptr)
            b->next->previous = b->previous;
    }
    qivKesto_SafeFree(b->allocated);
    if (--module.count == 0) {
        module.stop = true;
        if (module.thread != nullptr)
            qivThread_Destroy(module.thread);
        module.thread = nullptr;
        qivCs_Destroy(module.listLock);
        module.listLock = nullptr;
    }
}

std::int32_t qivKestoBounce_AttachToRack(std::int32_t rackId, QivKestoBounce* b, const char* path,
                                         std::int32_t channels)
{
    if (qivKestoExKsr_IsRackValid(rackId) == 0)
        return 0;
    if (b == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2023112001:There is no bounce in operation.");
        return 0;
    }
    if (qivKestoKsr_GetRackOutputHook(rackId) != nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2023011600:Bounce has already started. This request will be cancelled.");
        return 0;
    }
    if (path == nullptr || channels <= 0 || channels > kMaxChannels)
        return 0;
    const std::int32_t rate = qivKestoKsr_GetRackSamplingRate(rackId);
    const std::int32_t layout = qivKestoKsr_GetRackLayoutCode(rackId);
    // The writer thread reads the file state and `active` under the list
    // lock.
    {
        Lock lock(module.listLock);
        if (!OpenFile(b, path, channels, rate, layout))
            return 0;
    }
    qivKestoKsr_SetRackOutputHook(rackId, BlockCallback, b);
    Lock lock(module.listLock);
    b->active = 1;
    return 1;
}

void qivKestoBounce_Flush(QivKestoBounce* b)
{
    if (b == nullptr || b->lock == nullptr)
        return;
    // Without a writer thread the caller drains the ring itself.
    if (module.thread == nullptr) {
        Drain(b);
        return;
    }
    for (;;) {
        {
            Lock lock(b->lock);
            if (b->ring->fill == 0 && b->numGaps == 0)
                return;
        }
        Sleep10ms();
    }
}

void qivKestoBounce_DetachFromRack(std::int32_t rackId, QivKestoBounce* b)
{
    if (b == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2020071466:There is no bounce in operation.");
        return;
    }
    if (qivKestoKsr_GetRackOutputHook(rackId) == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2023011601:Bounce not started. This request will be cancelled.");
        return;
    }
    // Another bounce's hook on that rack stays where it is.
    if (qivKestoKsr_GetRackOutputHookData(rackId) != b) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2023011601:Bounce not started. This request will be cancelled.");
        return;
    }
    qivKestoKsr_SetRackOutputHook(rackId, nullptr, nullptr);
    qivKestoBounce_Flush(b);
    {
        Lock lock(module.listLock);
        b->active = 0;
    }
    CloseFile(b);
}

void qivKestoBounce_StartRecording(std::int32_t rackId, const char* path, std::int32_t channels)
{
    if (module.defaultContext == nullptr)
        module.defaultContext = qivKestoBounce_Start(nullptr, 0);
    qivKestoBounce_AttachToRack(rackId, module.defaultContext, path, channels);
}

void qivKestoBounce_StopRecording(std::int32_t rackId)
{
    qivKestoBounce_DetachFromRack(rackId, module.defaultContext);
    // A context still recording another rack is kept: freeing it would
    // leave that rack's hook pointing at freed memory.
    if (module.defaultContext == nullptr || module.defaultContext->active != 0)
        return;
    qivKestoBounce_Stop(module.defaultContext);
    module.defaultContext = nullptr;
}

void qivKestoBounce_PauseWriterForTest(bool paused)
{
    module.paused = paused;
    // A pass that began before the pause ends before this returns: the
    // writer checks the flag under the same lock.
    if (paused && module.listLock != nullptr) {
        Lock lock(module.listLock);
    }
}
