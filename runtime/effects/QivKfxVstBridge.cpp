#include "runtime/effects/QivKfxInterface.h"

#include "runtime/base/QivTimer.h"
#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"
#include "runtime/plugin/PluginBridgeRecords.h"

#include <atomic>
#include <cstring>

// "QIVTONE/VST2_4BridgeForPreviewer" and "QIVTONE/VST3BridgeForPreviewer":
// effects of the preview runtime inside the tool that forward to a plug-in
// the tool hosts. A bridge's own handle holds only the instance name (and
// for VST 3 the bus layout); the tool puts a record of its live plug-in in
// its place, and the bridge calls the plug-in only through a record the
// tool registered in this process. Plug-ins run with flush-to-zero and
// denormals-are-zero, and the caller's floating-point control word is
// restored after every call.

namespace QivKfxVstBridgeImpl {

using namespace QivKfx;
namespace Vst3 = Qivx::Vst3;

constexpr std::int32_t kVst2Bytes = 168;
constexpr std::int32_t kVst3Bytes = 240;
constexpr std::uint32_t kLayout714 = 212031;
constexpr std::uint32_t kChannels714 = 12;

constexpr char kVst2Banner[] = "\nQIV KFX VST2.4 Bridge/PCx64 Ver.1.00.04 Build:" __DATE__ " " __TIME__ "\n";
constexpr char kVst3Banner[] = "\nQIV KFX VST3 Bridge/PCx64 Ver.1.01.01 Build:" __DATE__ " " __TIME__ "\n";
std::atomic<const char*> g_vst2Banner{nullptr};
std::atomic<const char*> g_vst3Banner{nullptr};

// The name, cut to fit with its terminator.
void CopyName(char (&to)[Qivx::PluginPreview::kPreviewNameSize], const char* from)
{
    std::memset(to, 0, sizeof to);
    if (from != nullptr)
        std::strncpy(to, from, sizeof to - 1);
}

struct FpuScope {
    FpuScope() { qivFpu_EnterGuard(&guard); }
    ~FpuScope() { qivFpu_LeaveGuard(&guard); }
    FpuScope(const FpuScope&) = delete;
    FpuScope& operator=(const FpuScope&) = delete;
    QivFpuGuard guard;
};

// A record of nothing but the creation record's name.
template <class Record>
Record* Create(const KfxConfig* config, void* work, std::int32_t size, std::int32_t needed,
               char (Record::*name)[Qivx::PluginPreview::kPreviewNameSize])
{
    if (work == nullptr || size < needed)
        return nullptr;
    Carve carve(work);
    Record* r = carve.Take<Record>();
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    CopyName(r->*name, config != nullptr ? config->name : nullptr);
    return r;
}

void Nothing(KfxHn) {}

// ---- VST 2.4

using Qivx::Vst2::AEffect;

// The record's effect, while the record is a live one of this process.
struct Vst2Call {
    explicit Vst2Call(KfxHn handle) : use(handle), record(static_cast<QivKfxVst2BridgeRecord*>(handle)) {}
    AEffect* Effect() const { return use.Live() ? record->effect : nullptr; }
    // Parameters the record and the plug-in both have.
    std::uint32_t Parameters() const
    {
        AEffect* e = Effect();
        if (e == nullptr || e->numParams <= 0 || record->parameterValues == nullptr)
            return 0;
        return std::min(std::uint32_t(e->numParams), std::uint32_t(std::max(record->parameterCount, 0)));
    }
    QivKfxBridgeUse use;
    QivKfxVst2BridgeRecord* record;
};

const char* Vst2Name() { return "QIVTONE/VST2_4BridgeForPreviewer"; }

std::int32_t Vst2WorkSize(const KfxConfig*) { return kVst2Bytes; }

KfxHn Vst2Create(const KfxConfig* config, void* work, std::int32_t size)
{
    return Create(config, work, size, kVst2Bytes, &QivKfxVst2BridgeRecord::previewName);
}

void Vst2Reset(KfxHn handle)
{
    const Vst2Call call(handle);
    if (AEffect* e = call.Effect()) {
        const FpuScope fpu;
        e->dispatcher(e, Qivx::Vst2::kEffectMainsChanged, 0, 1, nullptr, 0.0F);
    }
}

void Vst2Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
                 std::int32_t* result)
{
    const Vst2Call call(handle);
    AEffect* e = call.Effect();
    if (e == nullptr || in == nullptr || out == nullptr)
        return;
    if (n == 0 && silent != 0) {
        *result = 1;
        return;
    }
    *result = 0;
    const FpuScope fpu;
    e->processReplacing(e, const_cast<float**>(in), const_cast<float**>(out), std::int32_t(n));
}

void Vst2SetParameter(KfxHn handle, std::uint32_t index, float value)
{
    const Vst2Call call(handle);
    if (index < call.Parameters())
        call.record->parameterValues[index] = value;
}

float Vst2GetParameter(KfxHn handle, std::uint32_t index)
{
    const Vst2Call call(handle);
    AEffect* e = call.Effect();
    if (e == nullptr || e->numParams <= 0 || index >= std::uint32_t(e->numParams))
        return 0.0F;
    const FpuScope fpu;
    return e->getParameter(e, std::int32_t(index));
}

void Vst2Apply(KfxHn handle)
{
    const Vst2Call call(handle);
    AEffect* e = call.Effect();
    const std::uint32_t count = call.Parameters();
    if (count == 0)
        return;
    const FpuScope fpu;
    for (std::uint32_t i = 0; i < count; ++i)
        e->setParameter(e, std::int32_t(i), call.record->parameterValues[i]);
}

void Vst2Channels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    const Vst2Call call(handle);
    if (AEffect* e = call.Effect()) {
        *inputs = e->numInputs;
        *outputs = e->numOutputs;
    }
}

// ---- VST 3

struct Vst3Call {
    explicit Vst3Call(KfxHn handle) : use(handle), record(static_cast<QivKfxVst3BridgeRecord*>(handle)) {}
    QivKfxVst3BridgeRecord* Live() const { return use.Live() ? record : nullptr; }
    QivKfxBridgeUse use;
    QivKfxVst3BridgeRecord* record;
};

const char* Vst3Name() { return "QIVTONE/VST3BridgeForPreviewer"; }

std::int32_t Vst3WorkSize(const KfxConfig*) { return kVst3Bytes; }

KfxHn Vst3Create(const KfxConfig* config, void* work, std::int32_t size)
{
    auto* r = Create(config, work, size, kVst3Bytes, &QivKfxVst3BridgeRecord::effectName);
    if (r != nullptr && config != nullptr)
        r->first = std::int32_t(config->channel_layout);
    return r;
}

void Vst3Reset(KfxHn handle)
{
    const Vst3Call call(handle);
    const QivKfxVst3BridgeRecord* r = call.Live();
    if (r != nullptr && r->audioProcessor != nullptr) {
        const FpuScope fpu;
        r->audioProcessor->setProcessing(true);
    }
}

// A 7.1.4 bus orders its channels L R C LFE Ls Rs Lb Rb and then the
// heights; the plug-in takes the heights after the side pair: caller
// channels 4 .. 9 go to 6 .. 11 and 10, 11 to 4, 5.
std::uint32_t PluginChannel(std::uint32_t caller, bool remapped)
{
    if (!remapped || caller < 4 || caller >= kChannels714)
        return caller;
    return caller >= 10 ? caller - 6 : caller + 2;
}

std::uint32_t CallerChannel(std::uint32_t plugin, bool remapped)
{
    if (!remapped || plugin < 4 || plugin >= kChannels714)
        return plugin;
    return plugin < 6 ? plugin + 6 : plugin - 2;
}

// Caller channels into a bus's channels (as many as both have).
void Into(Vst3::AudioBusBuffers& bus, const float* const* from, std::uint32_t channels, std::uint32_t n,
          bool remapped)
{
    for (std::uint32_t c = 0; c < channels; ++c) {
        const std::uint32_t p = PluginChannel(c, remapped);
        if (p < std::uint32_t(std::max(bus.numChannels, 0)) && bus.channelBuffers32 != nullptr &&
            bus.channelBuffers32[p] != nullptr)
            std::memcpy(bus.channelBuffers32[p], from[c], sizeof(float) * n);
    }
}

// The side chain from the bus buffer pool slot: zeros unless a pool
// published it; what was taken is marked consumed.
void FeedSideChain(QivKfxVst3BridgeRecord& r, std::uint32_t n, bool remapped)
{
    Vst3::BusInfo info{};
    r.component->getBusInfo(Vst3::kAudio, Vst3::kInput, 1, info);
    Vst3::AudioBusBuffers& bus = r.audioInputBuses[1];
    const std::uint32_t channels = std::uint32_t(
        std::clamp(std::min(info.channelCount, std::max(r.inputChannels, 0)), 0, std::max(bus.numChannels, 0)));
    QivKfxSharedBuffer slot;
    qivkfx_shared_buffer_get(&slot, r.second);
    const bool published = slot.state == QIVKFX_POOL_PUBLISHED;
    for (std::uint32_t c = 0; c < channels; ++c) {
        float* to = bus.channelBuffers32 != nullptr ? bus.channelBuffers32[PluginChannel(c, remapped)] : nullptr;
        if (to == nullptr)
            continue;
        QivKfxPoolSlotChannel entry = PoolChannel(slot, c);
        if (published && entry.samples != nullptr)
            std::memcpy(to, entry.samples, sizeof(float) * std::min(n, entry.available));
        if (!published || entry.samples == nullptr || entry.available < n)
            std::fill(to + (published && entry.samples != nullptr ? std::min(n, entry.available) : 0), to + n, 0.0F);
    }
    if (!published)
        return;
    for (std::uint32_t c = 0; c < 16; ++c) {
        QivKfxPoolSlotChannel entry = PoolChannel(slot, c);
        entry.consumed = n;
        SetPoolChannel(slot, c, entry);
    }
    qivkfx_shared_buffer_set(r.second, &slot);
}

// Every queue and point of the pending changes into the call's list.
void MovePending(QivKfxVst3BridgeRecord& r, Vst3::ParameterChanges& into)
{
    into.clearQueue();
    if (r.inputParameterChanges == nullptr)
        return;
    Vst3::ParameterChanges& pending = *r.inputParameterChanges;
    for (Vst3::int32 q = 0; q < pending.getParameterCount(); ++q) {
        Vst3::IParamValueQueue* from = pending.getParameterData(q);
        if (from == nullptr)
            continue;
        Vst3::int32 index = 0;
        Vst3::IParamValueQueue* to = into.addParameterData(from->getParameterId(), index);
        for (Vst3::int32 p = 0; to != nullptr && p < from->getPointCount(); ++p) {
            Vst3::int32 offset = 0;
            Vst3::ParamValue value = 0.0;
            Vst3::int32 at = 0;
            if (from->getPoint(p, offset, value) == Vst3::kResultOk)
                to->addPoint(offset, value, at);
        }
    }
    pending.clearQueue();
}

void Vst3Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
                 std::int32_t* result)
{
    const Vst3Call call(handle);
    QivKfxVst3BridgeRecord* r = call.Live();
    // Without its plug-in the bridge writes nothing, as the VST 2.4 one does:
    // the bus goes on with its input instead of falling silent.
    if (r == nullptr || r->audioProcessor == nullptr)
        return;
    if (n == 0 && silent != 0) {
        *result = 1;
        return;
    }
    bool sideChain = false;
    if (r->component != nullptr && r->component->getBusCount(Vst3::kAudio, Vst3::kInput) >= 2 &&
        r->audioInputBusCount >= 2) {
        const bool wanted = r->second >= 1;
        const Vst3::tresult activated = r->component->activateBus(Vst3::kAudio, Vst3::kInput, 1, wanted);
        sideChain = wanted && activated == Vst3::kResultOk;
    }
    *result = 0;
    const FpuScope fpu;
    // The call's lists, made once per rendering thread and reused.
    thread_local Vst3::ParameterChanges inputChanges;
    thread_local Vst3::ParameterChanges outputChanges;
    thread_local Vst3::EventList outputEvents(50);
    outputChanges.clearQueue();
    outputEvents.clear();
    MovePending(*r, inputChanges);
    Vst3::ProcessContext context{};
    context.state = Vst3::ProcessContext::kPlaying;

    const bool remapped = std::uint32_t(r->first) == kLayout714;
    const std::uint32_t inputs = std::uint32_t(std::max(r->inputChannels, 0));
    const std::uint32_t outputs = std::uint32_t(std::max(r->outputChannels, 0));
    if (r->audioInputBusCount > 0 && r->audioInputBuses != nullptr && in != nullptr)
        Into(r->audioInputBuses[0], in, inputs, n, remapped);
    if (sideChain)
        FeedSideChain(*r, n, remapped);

    Vst3::ProcessData data{};
    data.processMode = Vst3::kRealtime;
    data.symbolicSampleSize = Vst3::kSample32;
    data.numSamples = Vst3::int32(n);
    data.numInputs = Vst3::int32(sideChain ? r->audioInputBusCount : std::min(r->audioInputBusCount, 1));
    data.numOutputs = Vst3::int32(r->audioOutputBusCount);
    data.inputs = r->audioInputBuses;
    data.outputs = r->audioOutputBuses;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = r->inputEvents;
    data.outputEvents = &outputEvents;
    data.processContext = &context;
    r->audioProcessor->process(data);

    if (r->audioOutputBusCount > 0 && r->audioOutputBuses != nullptr && out != nullptr) {
        const Vst3::AudioBusBuffers& bus = r->audioOutputBuses[0];
        for (std::uint32_t p = 0; p < std::uint32_t(std::max(bus.numChannels, 0)); ++p) {
            const std::uint32_t c = CallerChannel(p, remapped);
            if (c < outputs && bus.channelBuffers32 != nullptr && bus.channelBuffers32[p] != nullptr)
                std::memcpy(out[c], bus.channelBuffers32[p], sizeof(float) * n);
        }
    }
    if (r->inputEvents != nullptr)
        r->inputEvents->clear();
}

void Vst3SetParameter(KfxHn handle, std::uint32_t index, float)
{
    const Vst3Call call(handle);
    QivKfxVst3BridgeRecord* r = call.Live();
    if (r == nullptr || r->editController == nullptr || r->inputParameterChanges == nullptr ||
        index >= std::uint32_t(std::max(r->editController->getParameterCount(), 0)))
        return;
    // The plug-in's own current value goes to the processor; the host sets
    // it on the controller.
    Vst3::ParameterInfo info{};
    if (r->editController->getParameterInfo(Vst3::int32(index), info) != Vst3::kResultOk)
        return;
    const Vst3::ParamValue value = r->editController->getParamNormalized(info.id);
    Vst3::int32 queueIndex = 0;
    Vst3::int32 pointIndex = 0;
    if (Vst3::IParamValueQueue* queue = r->inputParameterChanges->addParameterData(info.id, queueIndex))
        queue->addPoint(0, value, pointIndex);
}

float Vst3GetParameter(KfxHn handle, std::uint32_t index)
{
    const Vst3Call call(handle);
    const QivKfxVst3BridgeRecord* r = call.Live();
    if (r == nullptr || r->editController == nullptr ||
        index >= std::uint32_t(std::max(r->editController->getParameterCount(), 0)))
        return 0.0F;
    return float(r->editController->getParamNormalized(Vst3::ParamID(index)));
}

void Vst3Channels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    const Vst3Call call(handle);
    const QivKfxVst3BridgeRecord* r = call.Live();
    if (r == nullptr || r->audioProcessor == nullptr)
        return;
    *inputs = r->audioInputBusCount > 0 && r->audioInputBuses != nullptr ? r->audioInputBuses[0].numChannels : 0;
    *outputs = r->audioOutputBusCount > 0 && r->audioOutputBuses != nullptr ? r->audioOutputBuses[0].numChannels : 0;
}

const KfxInterface kVst2 = {Vst2Name,    Vst2WorkSize,     Vst2Create,       Nothing,   Vst2Reset,
                            Vst2Process, Vst2SetParameter, Vst2GetParameter, Vst2Apply, Vst2Channels};
const KfxInterface kVst3 = {Vst3Name,    Vst3WorkSize,     Vst3Create,       Nothing, Vst3Reset,
                            Vst3Process, Vst3SetParameter, Vst3GetParameter, Nothing, Vst3Channels};

} // namespace QivKfxVstBridgeImpl

const KfxInterface* qivkfx_GetVst2BridgeInterface()
{
    QivKfxVstBridgeImpl::g_vst2Banner.store(QivKfxVstBridgeImpl::kVst2Banner);
    return &QivKfxVstBridgeImpl::kVst2;
}

const KfxInterface* qivkfx_GetVst3BridgeInterface()
{
    QivKfxVstBridgeImpl::g_vst3Banner.store(QivKfxVstBridgeImpl::kVst3Banner);
    return &QivKfxVstBridgeImpl::kVst3;
}

const char* qivkfx_GetVst2BridgeBanner() { return QivKfxVstBridgeImpl::g_vst2Banner.load(); }
const char* qivkfx_GetVst3BridgeBanner() { return QivKfxVstBridgeImpl::g_vst3Banner.load(); }
