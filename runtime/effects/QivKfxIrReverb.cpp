#include "runtime/effects/QivKfxIrReverb.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivEvent.h"
#include "runtime/base/QivSjRbf.h"
#include "runtime/base/QivThread.h"
#include "runtime/base/QivWorkArea.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace QivKfxIrReverbImpl {

using namespace QivKfx;

constexpr std::uint32_t kMaxChannels = QIVKFX_IR_REVERB_MAX_CHANNELS;
constexpr std::uint32_t kParameters = QIVKFX_IR_REVERB_PARAMETERS;
constexpr std::int32_t kRingBytes = 8192;
constexpr std::uint32_t kTailExtra = 2048;
constexpr std::int64_t kIdleWaitMicroseconds = 20000;
constexpr char kRingName[] = "QIVKFX_IRREVERB";

struct Instance {
    QivKfxIrConvolver convolver;
    float params[kParameters];
    QivKfxIrLevels levels; // the applied copy
    QivSjRbf* inputs[kMaxChannels];
    QivSjRbf* outputs[kMaxChannels];
    QivCs* inputLock;
    QivCs* outputLock;
    QivCs* parameterLock;
    Instance* next;
    Instance* previous;
    std::uint32_t channels;
    std::uint32_t size;
    std::uint32_t partitions;
    std::uint32_t tail;
    // Kept per instance, so that one reverb's silence or signal never ends
    // or prolongs another's tail.
    std::uint32_t silentSamples;
};

// The process-wide worker and its instance list (the list lock is the
// convolution's, which also guards the IR list).
struct Worker {
    std::mutex lifetime; // start and stop
    std::atomic<std::int32_t> stop{0};
    std::atomic<bool> running{false};
    bool pumped = false;
    QivThread* thread = nullptr;
    std::atomic<QivEvent*> event{nullptr};
    alignas(16) std::uint8_t threadWork[QIV_THREAD_WORK_SIZE];
    alignas(16) std::uint8_t eventWork[QIV_EVENT_WORK_SIZE];
    Instance* head = nullptr;
    Instance* tail = nullptr;
    std::uint32_t count = 0;
    QivKfxIrReverbPerformance figures{};
    std::chrono::steady_clock::time_point lastBlock{};
};

Worker& TheWorker()
{
    static Worker worker;
    return worker;
}

struct ListGuard {
    ListGuard() { qivKfxIrReverb_LockList(); }
    ~ListGuard() { qivKfxIrReverb_UnlockList(); }
    ListGuard(const ListGuard&) = delete;
    ListGuard& operator=(const ListGuard&) = delete;
};

// The worker's hold on the list for one pass.
struct PassGuard {
    PassGuard() { qivKfxIrReverb_LockListForPass(); }
    ~PassGuard() { qivKfxIrReverb_UnlockList(); }
    PassGuard(const PassGuard&) = delete;
    PassGuard& operator=(const PassGuard&) = delete;
};

struct CsGuard {
    explicit CsGuard(QivCs* cs) : cs_(cs) { qivCs_Enter(cs_); }
    ~CsGuard() { qivCs_Leave(cs_); }
    CsGuard(const CsGuard&) = delete;
    CsGuard& operator=(const CsGuard&) = delete;

private:
    QivCs* cs_;
};

// ---- layout

struct Shape {
    std::uint32_t channels;
    std::uint32_t size;
    std::int64_t partitions;
};

bool ShapeOf(const KfxConfig* c, Shape& shape)
{
    if (c == nullptr || c->num_input_channels != c->num_output_channels || c->num_input_channels < 1 ||
        c->num_input_channels > kMaxChannels || c->sampling_rate != 48000 || c->max_samples_per_process == 0 ||
        c->num_config_values < 2 || c->config_values == nullptr)
        return false;
    const float n = c->config_values[0];
    if (n != 512.0F && n != 1024.0F)
        return false;
    shape = {c->num_input_channels, std::uint32_t(n), static_cast<std::int64_t>(c->config_values[1])};
    return true;
}

QivSjRbfConfig RingConfig(std::uint32_t size)
{
    return {0, kRingBytes, std::int32_t(size * 4), 16, kRingName};
}

// The one walk over the work area: with a sizer it adds every block to the
// work size (which reports a partition count of 0), with a cursor it hands
// the blocks out.
class Walk {
public:
    explicit Walk(QivWorkSize* sizer) : sizer_(sizer) {}
    explicit Walk(QivWorkArea* area) : area_(area) {}

    template <class T>
    T* Take(std::int64_t count)
    {
        if (sizer_ != nullptr) {
            qivWorkSize_Add(sizer_, sizeof(T), count, 16);
            return nullptr;
        }
        return static_cast<T*>(qivWorkArea_Allocate(area_, sizeof(T) * std::size_t(count), 16));
    }
    void* TakeBytes(std::int64_t bytes) { return Take<std::uint8_t>(bytes); }

private:
    QivWorkSize* sizer_ = nullptr;
    QivWorkArea* area_ = nullptr;
};

// Lays the instance out (or sizes it): the record, the locks, the rings, the
// block buffers, the stereo buffers, the spectra and the slot arrays.
Instance* Layout(Walk& walk, const Shape& s)
{
    Instance* h = walk.Take<Instance>(1);
    const std::int64_t n = s.size;
    const std::int64_t p = s.partitions;
    void* locks[3];
    for (void*& lock : locks)
        lock = walk.TakeBytes(QIV_CS_WORK_SIZE);
    const QivSjRbfConfig ring = RingConfig(s.size);
    const std::int32_t ringBytes = qivSjRbf_CalculateWorkSize(&ring);
    void* rings[2 * kMaxChannels] = {};
    for (std::uint32_t c = 0; c < 2 * s.channels; ++c)
        rings[c] = walk.TakeBytes(ringBytes);
    float* blocks[kMaxChannels] = {};
    for (std::uint32_t c = 0; c < s.channels; ++c)
        blocks[c] = walk.Take<float>(n);
    float* stereo[6];
    for (float*& buffer : stereo)
        buffer = walk.Take<float>(n);
    float* spectra[4];
    for (float*& buffer : spectra)
        buffer = walk.Take<float>(p * 2 * n);
    float* transforms[2];
    for (float*& buffer : transforms)
        buffer = walk.Take<float>(4 * n);
    auto* index = walk.Take<std::int32_t>(p);
    auto* listOf = walk.Take<std::uint32_t>(p);
    auto* gain = walk.Take<float>(p);
    auto* changed = walk.Take<std::int32_t>(p);
    auto* active = walk.Take<std::uint8_t>(p);
    if (h == nullptr || active == nullptr)
        return nullptr;

    std::memset(static_cast<void*>(h), 0, sizeof *h);
    h->channels = s.channels;
    h->size = s.size;
    h->partitions = std::uint32_t(p);
    h->inputLock = qivCs_Create(locks[0], QIV_CS_WORK_SIZE);
    h->outputLock = qivCs_Create(locks[1], QIV_CS_WORK_SIZE);
    h->parameterLock = qivCs_Create(locks[2], QIV_CS_WORK_SIZE);
    for (std::uint32_t c = 0; c < s.channels; ++c) {
        h->inputs[c] = qivSjRbf_Create(&ring, rings[2 * c], std::size_t(ringBytes));
        h->outputs[c] = qivSjRbf_Create(&ring, rings[2 * c + 1], std::size_t(ringBytes));
    }
    QivKfxIrConvolver& v = h->convolver;
    v.channels = s.channels;
    v.size = s.size;
    v.partitions = std::uint32_t(p);
    std::copy(blocks, blocks + kMaxChannels, v.block);
    v.mixed[0] = stereo[0];
    v.mixed[1] = stereo[1];
    v.wet[0] = stereo[2];
    v.wet[1] = stereo[3];
    v.overlap[0] = stereo[4];
    v.overlap[1] = stereo[5];
    v.inputSpectra[0] = spectra[0];
    v.inputSpectra[1] = spectra[1];
    v.irSpectra[0] = spectra[2];
    v.irSpectra[1] = spectra[3];
    std::memset(spectra[2], 0, sizeof(float) * std::size_t(p * 2 * n));
    std::memset(spectra[3], 0, sizeof(float) * std::size_t(p * 2 * n));
    v.transform[0] = transforms[0];
    v.transform[1] = transforms[1];
    v.slotIndex = index;
    v.slotList = listOf;
    v.slotGain = gain;
    v.slotChanged = changed;
    v.slotActive = active;
    return h;
}

Instance* Of(KfxHn h) { return static_cast<Instance*>(h); }

// ---- the worker

std::uint64_t Microseconds(std::chrono::steady_clock::duration d)
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

void Record(Worker& w, std::chrono::steady_clock::time_point begin, std::chrono::steady_clock::time_point end)
{
    QivKfxIrReverbPerformance& f = w.figures;
    if (f.blocks == 0xFFFFFFFFU)
        f = QivKfxIrReverbPerformance{};
    const std::uint64_t interval = f.blocks == 0 ? 0 : Microseconds(begin - w.lastBlock);
    const std::uint64_t processing = Microseconds(end - begin);
    f.lastInterval = interval;
    f.totalInterval += interval;
    f.maxInterval = std::max(f.maxInterval, interval);
    f.lastProcessing = processing;
    f.totalProcessing += processing;
    f.maxProcessing = std::max(f.maxProcessing, processing);
    ++f.blocks;
    w.lastBlock = begin;
}

// n samples of every input channel into the block buffers, when every
// channel has them.
bool TakeBlock(Instance& h)
{
    CsGuard guard(h.inputLock);
    const std::int32_t bytes = std::int32_t(h.size * 4);
    for (std::uint32_t c = 0; c < h.channels; ++c)
        if (qivSjRbf_GetNumData(h.inputs[c], QIVSJ_LINE_DATA) < bytes)
            return false;
    for (std::uint32_t c = 0; c < h.channels; ++c) {
        QivSjChunk chunk;
        qivSjRbf_GetChunk(h.inputs[c], QIVSJ_LINE_DATA, bytes, &chunk);
        std::memcpy(h.convolver.block[c], chunk.data, std::size_t(chunk.size));
        qivSjRbf_PutChunk(h.inputs[c], QIVSJ_LINE_FREE, &chunk);
    }
    return true;
}

void GiveBlock(Instance& h)
{
    CsGuard guard(h.outputLock);
    const std::int32_t bytes = std::int32_t(h.size * 4);
    for (std::uint32_t c = 0; c < h.channels; ++c) {
        QivSjChunk chunk;
        qivSjRbf_GetChunk(h.outputs[c], QIVSJ_LINE_FREE, bytes, &chunk);
        if (chunk.size < bytes) {
            qivSjRbf_UngetChunk(h.outputs[c], QIVSJ_LINE_FREE, &chunk);
            continue;
        }
        std::memcpy(chunk.data, h.convolver.block[c], std::size_t(bytes));
        qivSjRbf_PutChunk(h.outputs[c], QIVSJ_LINE_DATA, &chunk);
    }
}

std::int32_t Pass(Worker& w)
{
    std::int32_t blocks = 0;
    PassGuard list;
    for (Instance* h = w.head; h != nullptr; h = h->next) {
        if (!TakeBlock(*h))
            continue;
        QivKfxIrLevels levels;
        {
            CsGuard guard(h->parameterLock);
            levels = h->levels;
        }
        const auto begin = std::chrono::steady_clock::now();
        qivKfxIrReverb_ProcessBlock(&h->convolver, levels);
        Record(w, begin, std::chrono::steady_clock::now());
        GiveBlock(*h);
        ++blocks;
    }
    return blocks;
}

void WorkerThread(void* argument)
{
    Worker& w = *static_cast<Worker*>(argument);
    while (w.stop.load() == 0) {
        if (Pass(w) == 0)
            qivEvent_Wait(w.event.load(), kIdleWaitMicroseconds);
    }
}

void StartWorker(Worker& w)
{
    w.stop.store(0);
    w.figures = QivKfxIrReverbPerformance{};
    if (w.pumped)
        return;
    w.event.store(qivEvent_Create(w.eventWork, sizeof w.eventWork));
    w.thread = qivThread_Create(w.threadWork, sizeof w.threadWork, WorkerThread, &w, "QIV IR Reverb Worker");
    w.running.store(w.thread != nullptr);
}

void StopWorker(Worker& w)
{
    w.stop.store(1);
    if (w.thread != nullptr) {
        qivEvent_Set(w.event.load());
        qivThread_Destroy(w.thread);
        w.thread = nullptr;
    }
    if (QivEvent* event = w.event.exchange(nullptr))
        qivEvent_Destroy(event);
    w.running.store(false);
    w.figures = QivKfxIrReverbPerformance{};
}

void Link(Worker& w, Instance* h)
{
    ListGuard list;
    h->previous = w.tail;
    h->next = nullptr;
    (w.tail != nullptr ? w.tail->next : w.head) = h;
    w.tail = h;
    ++w.count;
}

void Unlink(Worker& w, Instance* h)
{
    ListGuard list;
    (h->previous != nullptr ? h->previous->next : w.head) = h->next;
    (h->next != nullptr ? h->next->previous : w.tail) = h->previous;
    h->next = h->previous = nullptr;
    --w.count;
}

// ---- ring transfers of Process

void Queue(Instance& h, const float* const* in, std::uint32_t n, bool silent)
{
    CsGuard guard(h.inputLock);
    const std::int32_t bytes = std::int32_t(n * 4);
    for (std::uint32_t c = 0; c < h.channels; ++c) {
        QivSjChunk chunk;
        qivSjRbf_GetChunk(h.inputs[c], QIVSJ_LINE_FREE, bytes, &chunk);
        if (chunk.size < bytes) {
            // No room: this channel's block is dropped.
            qivSjRbf_UngetChunk(h.inputs[c], QIVSJ_LINE_FREE, &chunk);
            continue;
        }
        if (silent)
            std::memset(chunk.data, 0, std::size_t(bytes));
        else
            std::memcpy(chunk.data, in[c], std::size_t(bytes));
        qivSjRbf_PutChunk(h.inputs[c], QIVSJ_LINE_DATA, &chunk);
    }
}

bool Collect(Instance& h, float* const* out, std::uint32_t n)
{
    CsGuard guard(h.outputLock);
    const std::int32_t bytes = std::int32_t(n * 4);
    bool any = false;
    for (std::uint32_t c = 0; c < h.channels; ++c) {
        QivSjChunk chunk{nullptr, 0};
        if (qivSjRbf_GetNumData(h.outputs[c], QIVSJ_LINE_DATA) >= bytes)
            qivSjRbf_GetChunk(h.outputs[c], QIVSJ_LINE_DATA, bytes, &chunk);
        if (chunk.size < bytes) {
            if (chunk.size > 0)
                qivSjRbf_UngetChunk(h.outputs[c], QIVSJ_LINE_DATA, &chunk);
            std::fill(out[c], out[c] + n, 0.0F);
            continue;
        }
        std::memcpy(out[c], chunk.data, std::size_t(bytes));
        qivSjRbf_PutChunk(h.outputs[c], QIVSJ_LINE_FREE, &chunk);
        any = true;
    }
    return any;
}

void ApplyLevels(Instance& h)
{
    float v[12];
    for (std::uint32_t k = 0; k < 12; ++k)
        v[k] = Clamp(h.params[k], 0.0F, 1.0F);
    h.levels = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11],
                static_cast<std::int32_t>(h.params[12])};
}

} // namespace QivKfxIrReverbImpl

namespace Ir = QivKfxIrReverbImpl;

const char* qivKfxIrReverb_GetName() { return "QIVTONE/IRReverb"; }

std::int32_t qivKfxIrReverb_CalculateWorkSize(const KfxConfig* config)
{
    Ir::Shape shape{};
    if (!Ir::ShapeOf(config, shape))
        return -1;
    QivWorkSize sizer;
    qivWorkSize_Initialize(&sizer);
    Ir::Walk walk(&sizer);
    Ir::Layout(walk, shape);
    return qivWorkSize_GetTotal(&sizer);
}

KfxHn qivKfxIrReverb_Initialize(const KfxConfig* config, void* work, std::int32_t workSize)
{
    const std::int32_t needed = qivKfxIrReverb_CalculateWorkSize(config);
    if (work == nullptr || needed < 0 || workSize < needed)
        return nullptr;
    Ir::Shape shape{};
    Ir::ShapeOf(config, shape);
    QivWorkArea area;
    qivWorkArea_Initialize(work, std::size_t(workSize), &area);
    Ir::Walk walk(&area);
    Ir::Instance* h = Ir::Layout(walk, shape);
    if (h == nullptr)
        return nullptr;
    h->tail = h->partitions * h->size + Ir::kTailExtra;
    const float defaults[Ir::kParameters] = {1.0F, 1.0F, 0.1F, 0.0F, 0.7F, 0.0F, 0.7F, 0.7F, 0.7F, 0.0F, 0.0F, 0.0F, 0.0F};
    std::copy(std::begin(defaults), std::end(defaults), h->params);
    Ir::ApplyLevels(*h);
    qivKfxIrReverb_ResetConvolver(&h->convolver);
    Ir::Worker& w = Ir::TheWorker();
    std::lock_guard<std::mutex> lifetime(w.lifetime);
    if (w.count == 0)
        Ir::StartWorker(w);
    Ir::Link(w, h);
    return h;
}

void qivKfxIrReverb_Finalize(KfxHn handle)
{
    Ir::Instance& h = *Ir::Of(handle);
    Ir::Worker& w = Ir::TheWorker();
    {
        std::lock_guard<std::mutex> lifetime(w.lifetime);
        Ir::Unlink(w, &h);
        if (w.count == 0)
            Ir::StopWorker(w);
    }
    qivCs_Destroy(h.inputLock);
    qivCs_Destroy(h.outputLock);
    qivCs_Destroy(h.parameterLock);
    for (std::uint32_t c = 0; c < h.channels; ++c) {
        qivSjRbf_Destroy(h.inputs[c]);
        qivSjRbf_Destroy(h.outputs[c]);
    }
}

void qivKfxIrReverb_Reset(KfxHn handle)
{
    Ir::Instance& h = *Ir::Of(handle);
    // Not while the worker is in one of its blocks.
    Ir::ListGuard list;
    qivKfxIrReverb_ResetConvolver(&h.convolver);
    {
        Ir::CsGuard input(h.inputLock);
        for (std::uint32_t c = 0; c < h.channels; ++c)
            qivSjRbf_Reset(h.inputs[c]);
    }
    {
        Ir::CsGuard output(h.outputLock);
        for (std::uint32_t c = 0; c < h.channels; ++c)
            qivSjRbf_Reset(h.outputs[c]);
    }
    h.silentSamples = 0;
    Ir::TheWorker().figures = QivKfxIrReverbPerformance{};
}

void qivKfxIrReverb_Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n,
                            std::int32_t silent, std::int32_t* result)
{
    Ir::Instance& h = *Ir::Of(handle);
    if (silent == 0)
        h.silentSamples = 0;
    if (h.silentSamples < h.tail) {
        if (silent != 0)
            h.silentSamples = std::min(h.silentSamples + n, h.tail);
        Ir::Queue(h, in, n, silent != 0);
    }
    if (QivEvent* event = Ir::TheWorker().event.load())
        qivEvent_Set(event);
    *result = Ir::Collect(h, out, n) ? 0 : 1;
}

void qivKfxIrReverb_SetParameter(KfxHn handle, std::uint32_t index, float value)
{
    if (index < Ir::kParameters)
        Ir::Of(handle)->params[index] = value;
}

float qivKfxIrReverb_GetParameter(KfxHn handle, std::uint32_t index)
{
    return index < Ir::kParameters ? Ir::Of(handle)->params[index] : 0.0F;
}

void qivKfxIrReverb_ApplyParameters(KfxHn handle)
{
    Ir::Instance& h = *Ir::Of(handle);
    Ir::CsGuard guard(h.parameterLock);
    Ir::ApplyLevels(h);
}

void qivKfxIrReverb_GetChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    *inputs = *outputs = static_cast<std::int32_t>(Ir::Of(handle)->channels);
}

QivKfxIrReverbPerformance qivKfxIrReverb_GetPerformance()
{
    Ir::ListGuard list;
    return Ir::TheWorker().figures;
}

bool qivKfxIrReverb_IsWorkerRunning() { return Ir::TheWorker().running.load(); }

void qivKfxIrReverb_SetWorkerPumped(bool pumped)
{
    Ir::Worker& w = Ir::TheWorker();
    std::lock_guard<std::mutex> lifetime(w.lifetime);
    if (w.count == 0)
        w.pumped = pumped;
}

std::int32_t qivKfxIrReverb_PumpWorker() { return Ir::Pass(Ir::TheWorker()); }

namespace {

const KfxInterface kIrReverb = {qivKfxIrReverb_GetName,       qivKfxIrReverb_CalculateWorkSize,
                                qivKfxIrReverb_Initialize,    qivKfxIrReverb_Finalize,
                                qivKfxIrReverb_Reset,         qivKfxIrReverb_Process,
                                qivKfxIrReverb_SetParameter,  qivKfxIrReverb_GetParameter,
                                qivKfxIrReverb_ApplyParameters, qivKfxIrReverb_GetChannels};

} // namespace

const KfxInterface* qivkfx_GetIrReverbInterface() { return &kIrReverb; }
