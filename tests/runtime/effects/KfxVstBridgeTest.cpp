#include "tests/runtime/effects/EffectDriver.h"

#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/plugin/PluginBridgeRecords.h"
#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace KfxVstBridgeTests {
namespace {

namespace Vst3 = Qivx::Vst3;
using Qivx::Vst2::AEffect;

constexpr std::uint32_t kBlock = EffectDriver::kBlock;
constexpr std::uint32_t kFlushToZero = 0x8000;

std::uint32_t ControlWord()
{
#if defined(__SSE2__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

void SetControlWord(std::uint32_t word)
{
#if defined(__SSE2__)
    _mm_setcsr(word);
#else
    (void)word;
#endif
}

// ---- a VST 2.4 plug-in that doubles its input

struct FakeVst2 {
    AEffect effect{};
    std::vector<std::int32_t> opcodes;
    std::vector<std::pair<std::int32_t, float>> set;
    std::int32_t processed = -1;
    std::uint32_t controlWordInside = 0;
    float values[4] = {0.1F, 0.2F, 0.3F, 0.4F};

    static FakeVst2& Of(AEffect* e) { return *reinterpret_cast<FakeVst2*>(e); }

    FakeVst2()
    {
        effect.dispatcher = [](AEffect* e, std::int32_t opcode, std::int32_t, std::intptr_t, void*,
                               float) -> std::intptr_t {
            Of(e).opcodes.push_back(opcode);
            return 0;
        };
        effect.setParameter = [](AEffect* e, std::int32_t index, float value) { Of(e).set.emplace_back(index, value); };
        effect.getParameter = [](AEffect* e, std::int32_t index) { return Of(e).values[index]; };
        effect.processReplacing = [](AEffect* e, float** in, float** out, std::int32_t frames) {
            FakeVst2& f = Of(e);
            f.processed = frames;
            f.controlWordInside = ControlWord();
            for (std::int32_t c = 0; c < 2; ++c)
                for (std::int32_t i = 0; i < frames; ++i)
                    out[c][i] = 2.0F * in[c][i];
        };
        effect.numParams = 4;
        effect.numInputs = 2;
        effect.numOutputs = 2;
    }
};
static_assert(offsetof(FakeVst2, effect) == 0);

// A record of the host, registered while it lives.
struct Vst2Record {
    explicit Vst2Record(FakeVst2& fake, std::uint32_t parameters = 4)
    {
        record.effect = &fake.effect;
        record.parameterValues = values.data();
        record.parameterCount = std::int32_t(parameters);
        std::strcpy(record.previewName, "fake");
        qivKfxBridge_RegisterRecord(&record);
    }
    ~Vst2Record() { qivKfxBridge_UnregisterRecord(&record); }
    QivKfxVst2BridgeRecord record{};
    std::array<float, 4> values{};
};

const KfxInterface* Vst2() { return qivkfx_GetVst2BridgeInterface(); }
const KfxInterface* Vst3Bridge() { return qivkfx_GetVst3BridgeInterface(); }

// ---- a VST 3 plug-in: component, processor and controller in one

class FakeVst3 final : public Vst3::IComponent, public Vst3::IAudioProcessor, public Vst3::IEditController {
public:
    std::int32_t inputBuses = 1;
    Vst3::tresult sideChainAnswer = Vst3::kResultOk;
    std::int32_t sideChainChannels = 2;
    std::vector<bool> sideChainStates;
    std::vector<float> heard;     // per plug-in channel of input bus 0: the first sample
    std::vector<float> sideChain; // per channel of input bus 1: the first sample
    std::vector<std::pair<Vst3::ParamID, double>> changes;
    std::int32_t processCalls = 0;
    std::int32_t processing = 0;
    std::uint32_t controlWordInside = 0;
    std::uint32_t state = 0;

    // FUnknown
    Vst3::tresult queryInterface(const Vst3::TUID, void**) override { return Vst3::kNoInterface; }
    Vst3::uint32 addRef() override { return 1; }
    Vst3::uint32 release() override { return 1; }
    // IPluginBase
    Vst3::tresult initialize(Vst3::FUnknown*) override { return Vst3::kResultOk; }
    Vst3::tresult terminate() override { return Vst3::kResultOk; }
    // IComponent
    Vst3::tresult getControllerClassId(Vst3::TUID) override { return Vst3::kNotImplemented; }
    Vst3::tresult setIoMode(Vst3::IoMode) override { return Vst3::kResultOk; }
    Vst3::int32 getBusCount(Vst3::MediaType type, Vst3::BusDirection direction) override
    {
        return type == Vst3::kAudio ? (direction == Vst3::kInput ? inputBuses : 1) : 0;
    }
    Vst3::tresult getBusInfo(Vst3::MediaType, Vst3::BusDirection, Vst3::int32 index, Vst3::BusInfo& bus) override
    {
        bus = Vst3::BusInfo{};
        bus.channelCount = index == 1 ? sideChainChannels : 12;
        return Vst3::kResultOk;
    }
    Vst3::tresult activateBus(Vst3::MediaType, Vst3::BusDirection, Vst3::int32, Vst3::TBool on) override
    {
        sideChainStates.push_back(on != 0);
        return sideChainAnswer;
    }
    Vst3::tresult setActive(Vst3::TBool) override { return Vst3::kResultOk; }
    Vst3::tresult setState(Vst3::IBStream*) override { return Vst3::kResultOk; }
    Vst3::tresult getState(Vst3::IBStream*) override { return Vst3::kResultOk; }
    // IAudioProcessor
    Vst3::tresult setBusArrangements(Vst3::SpeakerArrangement*, Vst3::int32, Vst3::SpeakerArrangement*,
                                     Vst3::int32) override
    {
        return Vst3::kResultOk;
    }
    Vst3::tresult getBusArrangement(Vst3::BusDirection, Vst3::int32, Vst3::SpeakerArrangement&) override
    {
        return Vst3::kResultOk;
    }
    Vst3::tresult canProcessSampleSize(Vst3::int32) override { return Vst3::kResultOk; }
    Vst3::uint32 getLatencySamples() override { return 0; }
    Vst3::tresult setupProcessing(Vst3::ProcessSetup&) override { return Vst3::kResultOk; }
    Vst3::tresult setProcessing(Vst3::TBool on) override
    {
        processing += on != 0 ? 1 : 0;
        return Vst3::kResultOk;
    }
    Vst3::tresult process(Vst3::ProcessData& data) override
    {
        ++processCalls;
        controlWordInside = ControlWord();
        state = data.processContext != nullptr ? data.processContext->state : 0;
        heard.clear();
        sideChain.clear();
        const Vst3::AudioBusBuffers& in = data.inputs[0];
        for (Vst3::int32 c = 0; c < in.numChannels; ++c)
            heard.push_back(in.channelBuffers32[c][0]);
        if (data.numInputs > 1)
            for (Vst3::int32 c = 0; c < data.inputs[1].numChannels; ++c)
                sideChain.push_back(data.inputs[1].channelBuffers32[c][0]);
        // Every plug-in channel out as it came in.
        for (Vst3::int32 c = 0; c < data.outputs[0].numChannels && c < in.numChannels; ++c)
            std::memcpy(data.outputs[0].channelBuffers32[c], in.channelBuffers32[c], sizeof(float) * data.numSamples);
        changes.clear();
        for (Vst3::int32 q = 0; data.inputParameterChanges != nullptr &&
                                q < data.inputParameterChanges->getParameterCount();
             ++q) {
            Vst3::IParamValueQueue* queue = data.inputParameterChanges->getParameterData(q);
            Vst3::int32 offset = 0;
            Vst3::ParamValue value = 0;
            queue->getPoint(0, offset, value);
            changes.emplace_back(queue->getParameterId(), value);
        }
        return Vst3::kResultOk;
    }
    Vst3::uint32 getTailSamples() override { return 0; }
    // IEditController
    Vst3::tresult setComponentState(Vst3::IBStream*) override { return Vst3::kResultOk; }
    Vst3::int32 getParameterCount() override { return 2; }
    Vst3::tresult getParameterInfo(Vst3::int32 index, Vst3::ParameterInfo& info) override
    {
        info = Vst3::ParameterInfo{};
        info.id = Vst3::ParamID(100 + index);
        return Vst3::kResultOk;
    }
    Vst3::tresult getParamStringByValue(Vst3::ParamID, Vst3::ParamValue, Vst3::String128) override
    {
        return Vst3::kNotImplemented;
    }
    Vst3::ParamValue plainParamToNormalized(Vst3::ParamID, Vst3::ParamValue plain) override { return plain; }
    Vst3::ParamValue getParamNormalized(Vst3::ParamID id) override { return id >= 100 ? 0.25 * (id - 99) : 0.5; }
    Vst3::tresult setParamNormalized(Vst3::ParamID, Vst3::ParamValue) override { return Vst3::kResultOk; }
    Vst3::tresult setComponentHandler(Vst3::IComponentHandler*) override { return Vst3::kResultOk; }
    Vst3::IPlugView* createView(Vst3::FIDString) override { return nullptr; }
};

// The host's side of a VST 3 plug-in on a 12-channel bus: bus buffers and
// the record, registered while it lives.
struct Vst3Host {
    explicit Vst3Host(FakeVst3& fake, std::uint32_t layout = 212031, std::int32_t sideChainSlot = 0)
    {
        for (std::uint32_t b = 0; b < 2; ++b)
            for (std::uint32_t c = 0; c < 12; ++c)
                inputPointers[b][c] = inputs[b][c].data();
        for (std::uint32_t c = 0; c < 12; ++c)
            outputPointers[c] = outputs[c].data();
        inputBuses[0] = {12, 0, inputPointers[0]};
        inputBuses[1] = {2, 0, inputPointers[1]};
        outputBus = {12, 0, outputPointers};
        record.component = &fake;
        record.audioProcessor = &fake;
        record.editController = &fake;
        record.inputParameterChanges = &pending;
        record.inputEvents = &events;
        record.audioInputBuses = inputBuses;
        record.audioInputBusCount = fake.inputBuses;
        record.audioOutputBuses = &outputBus;
        record.audioOutputBusCount = 1;
        record.second = sideChainSlot;
        record.inputChannels = 12;
        record.outputChannels = 12;
        record.first = std::int32_t(layout);
        qivKfxBridge_RegisterRecord(&record);
    }
    ~Vst3Host() { qivKfxBridge_UnregisterRecord(&record); }
    std::array<std::array<std::array<float, kBlock>, 12>, 2> inputs{};
    std::array<std::array<float, kBlock>, 12> outputs{};
    float* inputPointers[2][12];
    float* outputPointers[12];
    Vst3::AudioBusBuffers inputBuses[2];
    Vst3::AudioBusBuffers outputBus{};
    Vst3::ParameterChanges pending{4};
    Vst3::EventList events{8};
    QivKfxVst3BridgeRecord record{};
};

// Calls an interface on a record, with 12 caller channels of `in` and
// outputs filled with a sentinel.
struct Call {
    std::array<std::array<float, kBlock>, 12> in{};
    std::array<std::array<float, kBlock>, 12> out{};
    const float* inputs[12];
    float* outputs[12];
    Call()
    {
        for (std::uint32_t c = 0; c < 12; ++c) {
            in[c].fill(float(c + 1));
            out[c].fill(-9.0F);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
    }
    std::int32_t Process(const KfxInterface* ops, void* record, std::uint32_t n = kBlock, std::int32_t silent = 0)
    {
        std::int32_t result = -7;
        ops->Process(record, inputs, outputs, n, silent, &result);
        return result;
    }
};

} // namespace

TEST(KfxVstBridge, AnUnreplacedHandleProcessesNothingAndKeepsThePresetChannelCounts)
{
    for (const KfxInterface* ops : {Vst2(), Vst3Bridge()}) {
        EXPECT_EQ(ops->CalculateWorkSize(nullptr), ops == Vst2() ? 168 : 240);
        KfxConfig config = EffectDriver::Record(2, 2);
        std::string longName(200, 'n');
        config.name = longName.c_str();
        std::vector<std::uint8_t> work(std::size_t(ops->CalculateWorkSize(&config)));
        EXPECT_EQ(ops->Create(&config, work.data(), std::int32_t(work.size()) - 1), nullptr);
        KfxHn own = ops->Create(&config, work.data(), std::int32_t(work.size()));
        ASSERT_NE(own, nullptr);
        // The name is cut to fit with its terminator.
        const char* name = ops == Vst2() ? static_cast<QivKfxVst2BridgeRecord*>(own)->previewName
                                         : static_cast<QivKfxVst3BridgeRecord*>(own)->effectName;
        EXPECT_EQ(std::string(name), std::string(127, 'n'));
        ops->Reset(own);
        Call call;
        // Both leave the result word alone: the bus goes on with its input.
        EXPECT_EQ(call.Process(ops, own), -7);
        EXPECT_EQ(call.out[0][0], -9.0F);
        std::int32_t in = 3, out = 5;
        ops->GetChannels(own, &in, &out);
        EXPECT_EQ(in, 3);
        EXPECT_EQ(out, 5);
        ops->SetParameter(own, 0, 1.0F);
        EXPECT_EQ(ops->GetParameter(own, 0), 0.0F);
    }
}

TEST(KfxVstBridge, OnlyARegisteredRecordGoesIntoABridgesSlot)
{
    ErrorCapture errors;
    qivKsrDsp_InitializeRegistry();
    std::vector<std::uint8_t> work(168);
    const KfxConfig config = EffectDriver::Record(2, 2);
    QivKsrDspChain chain{};
    chain.slots[0] = {Vst2(), Vst2()->Create(&config, work.data(), 168), "fake"};
    FakeVst2 fake;
    QivKfxVst2BridgeRecord stray{};
    stray.effect = &fake.effect;
    EXPECT_EQ(qivKsrDsp_SetInstance(&chain, 0, "fake", &stray), 0);
    EXPECT_EQ(errors.Count("E2017072404"), 1);
    {
        Vst2Record host(fake);
        EXPECT_EQ(qivKsrDsp_SetInstance(&chain, 0, "fake", &host.record), 1);
        Call call;
        EXPECT_EQ(call.Process(Vst2(), chain.slots[0].instance), 0);
        EXPECT_EQ(call.out[1][7], 4.0F);
    }
    // Once the host has unregistered it, the bridge leaves the record alone.
    Call after;
    EXPECT_EQ(after.Process(Vst2(), chain.slots[0].instance), -7);
    EXPECT_EQ(after.out[1][7], -9.0F);
}

TEST(KfxVstBridge, Vst2ProcessesUnderFlushToZeroAndRestoresTheControlWord)
{
    FakeVst2 fake;
    Vst2Record host(fake);
    // Zero samples of silence need no call; of signal they do.
    Call call;
    EXPECT_EQ(call.Process(Vst2(), &host.record, 0, 1), 1);
    EXPECT_EQ(fake.processed, -1);
    EXPECT_EQ(call.Process(Vst2(), &host.record, 0, 0), 0);
    EXPECT_EQ(fake.processed, 0);

    const std::uint32_t before = ControlWord();
    SetControlWord(before & ~kFlushToZero);
    const std::uint32_t caller = ControlWord();
    EXPECT_EQ(call.Process(Vst2(), &host.record), 0);
    EXPECT_EQ(fake.processed, std::int32_t(kBlock));
    EXPECT_EQ(call.out[0][100], 2.0F);
#if defined(__SSE2__)
    EXPECT_NE(fake.controlWordInside & kFlushToZero, 0u);
#endif
    EXPECT_EQ(ControlWord(), caller);
    SetControlWord(before);

    Vst2()->Reset(&host.record);
    ASSERT_EQ(fake.opcodes.size(), 1u);
    EXPECT_EQ(fake.opcodes[0], Qivx::Vst2::kEffectMainsChanged);
    std::int32_t in = 0, out = 0;
    Vst2()->GetChannels(&host.record, &in, &out);
    EXPECT_EQ(in, 2);
    EXPECT_EQ(out, 2);
}

TEST(KfxVstBridge, Vst2ParametersGoThroughTheHostsArray)
{
    FakeVst2 fake;
    // The host's array has three entries, the plug-in four parameters.
    Vst2Record host(fake, 3);
    Vst2()->SetParameter(&host.record, 1, 0.75F);
    Vst2()->SetParameter(&host.record, 3, 0.5F); // beyond the array
    EXPECT_EQ(host.values[1], 0.75F);
    EXPECT_EQ(host.values[3], 0.0F);
    EXPECT_EQ(Vst2()->GetParameter(&host.record, 2), 0.3F);
    EXPECT_EQ(Vst2()->GetParameter(&host.record, 4), 0.0F);
    Vst2()->ApplyParameters(&host.record);
    ASSERT_EQ(fake.set.size(), 3u);
    EXPECT_EQ(fake.set[1], std::make_pair(1, 0.75F));
}

TEST(KfxVstBridge, Vst3OnASevenOneFourBusRemapsTheChannelsBothWays)
{
    FakeVst3 fake;
    Vst3Host host(fake);
    Call call;
    EXPECT_EQ(call.Process(Vst3Bridge(), &host.record), 0);
    ASSERT_EQ(fake.heard.size(), 12u);
    // The plug-in hears the heights after the side pair.
    const std::array<float, 12> heard = {1, 2, 3, 4, 11, 12, 5, 6, 7, 8, 9, 10};
    for (std::size_t p = 0; p < 12; ++p)
        EXPECT_EQ(fake.heard[p], heard[p]) << p;
    // What it gives back returns to the bus's order: a round trip.
    for (std::uint32_t c = 0; c < 12; ++c)
        EXPECT_EQ(call.out[c][17], float(c + 1)) << c;
    EXPECT_EQ(fake.state, Vst3::ProcessContext::kPlaying);

    // Another layout keeps the order.
    Vst3Host plain(fake, 0);
    Call again;
    again.Process(Vst3Bridge(), &plain.record);
    for (std::size_t p = 0; p < 12; ++p)
        EXPECT_EQ(fake.heard[p], float(p + 1)) << p;
}

TEST(KfxVstBridge, Vst3SideChainComesFromAPublishedPoolSlotOrIsSilent)
{
    FakeVst3 fake;
    fake.inputBuses = 2;
    Vst3Host host(fake, 0, 9);
    host.inputs[1][0].fill(7.0F);
    host.inputs[1][1].fill(7.0F);
    // The slot does not hold a published pool: zeros.
    QivKfxSharedBuffer slot{};
    slot.state = 1;
    qivkfx_shared_buffer_set(9, &slot);
    Call call;
    call.Process(Vst3Bridge(), &host.record);
    ASSERT_EQ(fake.sideChainStates.back(), true);
    ASSERT_EQ(fake.sideChain.size(), 2u);
    EXPECT_EQ(fake.sideChain[0], 0.0F);
    EXPECT_EQ(fake.sideChain[1], 0.0F);
    // A published pool: its buffers, marked as consumed.
    std::array<std::array<float, kBlock>, 2> pool{};
    pool[0].fill(0.5F);
    pool[1].fill(-0.5F);
    slot.state = QivKfx::QIVKFX_POOL_PUBLISHED;
    QivKfx::SetPoolChannel(slot, 0, {pool[0].data(), kBlock, 0});
    QivKfx::SetPoolChannel(slot, 1, {pool[1].data(), kBlock, 0});
    qivkfx_shared_buffer_set(9, &slot);
    call.Process(Vst3Bridge(), &host.record);
    EXPECT_EQ(fake.sideChain[0], 0.5F);
    EXPECT_EQ(fake.sideChain[1], -0.5F);
    qivkfx_shared_buffer_get(&slot, 9);
    EXPECT_EQ(QivKfx::PoolChannel(slot, 0).consumed, kBlock);
    // A refused activation leaves the side chain out of the call.
    fake.sideChainAnswer = Vst3::kResultFalse;
    call.Process(Vst3Bridge(), &host.record);
    EXPECT_TRUE(fake.sideChain.empty());
    const QivKfxSharedBuffer empty{};
    qivkfx_shared_buffer_set(9, &empty);
}

TEST(KfxVstBridge, Vst3ParametersTravelAsChangesIntoTheNextProcessCall)
{
    FakeVst3 fake;
    Vst3Host host(fake, 0);
    Vst3Bridge()->SetParameter(&host.record, 1, 123.0F); // the value is the controller's
    Vst3Bridge()->SetParameter(&host.record, 2, 1.0F);   // beyond the count
    EXPECT_EQ(host.pending.getParameterCount(), 1);
    EXPECT_FLOAT_EQ(Vst3Bridge()->GetParameter(&host.record, 1), 0.5F);
    EXPECT_EQ(Vst3Bridge()->GetParameter(&host.record, 2), 0.0F);

    const std::uint32_t before = ControlWord();
    SetControlWord(before & ~kFlushToZero);
    const std::uint32_t caller = ControlWord();
    Call call;
    call.Process(Vst3Bridge(), &host.record);
    EXPECT_EQ(ControlWord(), caller);
#if defined(__SSE2__)
    EXPECT_NE(fake.controlWordInside & kFlushToZero, 0u);
#endif
    SetControlWord(before);
    ASSERT_EQ(fake.changes.size(), 1u);
    EXPECT_EQ(fake.changes[0].first, 101u);
    EXPECT_DOUBLE_EQ(fake.changes[0].second, 0.5);
    EXPECT_EQ(host.pending.getParameterCount(), 0);
    call.Process(Vst3Bridge(), &host.record);
    EXPECT_TRUE(fake.changes.empty());

    // Zero samples of silence: no call.
    const std::int32_t calls = fake.processCalls;
    EXPECT_EQ(call.Process(Vst3Bridge(), &host.record, 0, 1), 1);
    EXPECT_EQ(fake.processCalls, calls);
    Vst3Bridge()->Reset(&host.record);
    EXPECT_EQ(fake.processing, 1);
    std::int32_t in = 0, out = 0;
    Vst3Bridge()->GetChannels(&host.record, &in, &out);
    EXPECT_EQ(in, 12);
    EXPECT_EQ(out, 12);
}

TEST(KfxVstBridge, ABusWhoseBridgeHostsNothingPassesItsSignal)
{
    std::vector<std::uint8_t> work(std::size_t(qivKsrBusMixer_CalculateWorkSize(2, 48000, 1)) + 16);
    QivKsrBusMixer* m = qivKsrBusMixer_Create(2, 48000, 1, work.data(), std::int32_t(work.size()));
    ASSERT_NE(m, nullptr);
    std::vector<std::uint8_t> bridgeWork(168);
    const KfxConfig config = EffectDriver::Record(2, 2);
    QivKsrBus* master = qivKsrBusMixer_GetBus(m, 0);
    qivKsrBusMixer_Lock(m);
    master->chain.slots[0] = {Vst2(), Vst2()->Create(&config, bridgeWork.data(), 168), "fake"};
    master->chain.numSlots = 1;
    qivKsrBusMixer_Unlock(m);
    // Whatever the scratch buffers held must not come out.
    for (std::int32_t c = 0; c < 2; ++c)
        std::fill(m->scratch[c], m->scratch[c] + kBlock, 0.75F);
    qivKsrBusMixer_Process(m, 256, 0);
    EXPECT_EQ(master->channels[0][10], 0.0F);
    qivKsrBusMixer_Lock(m);
    master->chain = QivKsrDspChain{};
    qivKsrBusMixer_Unlock(m);
    qivKsrBusMixer_Destroy(m);
}

} // namespace KfxVstBridgeTests
