#include "runtime/mixer/QivLorvSpatial.h"

#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoStreamBuffer.h"
#include "runtime/voice/QivKestoVoiceInterface.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace QivLorvSpatialTests {
namespace {

// A sub-voice table for the renderer types the spatial voice plays on: it
// keeps the frames it is given, and a stopped voice goes on playing until
// its next execute, as a voice that fades out does.
struct FakeVoice {
    std::int32_t type = 0;
    std::int32_t channels = 0;
    std::atomic<std::int32_t> started{0};
    std::atomic<std::int32_t> lingering{0};
    std::int32_t starts = 0;
    std::int32_t stops = 0;
    std::int64_t frames = 0;
    std::vector<float> first; // channel 0 of what it was given
    std::atomic<const QivKestoVoiceRequestCallback*> request{nullptr};
    QivKestoVoiceRequestCallback requestCopy{};
};

std::vector<FakeVoice*>& Created()
{
    static std::vector<FakeVoice*> voices;
    return voices;
}

template <std::int32_t Type>
QivKestoVoiceHn Create(const QivKestoVoiceConfig* config, void* work, std::int32_t)
{
    auto* v = new (work) FakeVoice;
    v->type = Type;
    v->channels = config->channels;
    Created().push_back(v);
    return v;
}
FakeVoice* F(QivKestoVoiceHn h) { return static_cast<FakeVoice*>(h); }
std::int32_t WorkSize(const QivKestoVoiceConfig*) { return std::int32_t(sizeof(FakeVoice) + 8); }
void Destroy(QivKestoVoiceHn h) { F(h)->~FakeVoice(); }
std::int32_t SetUp(QivKestoVoiceHn h, std::int32_t channels, std::int32_t, std::int32_t*)
{
    F(h)->channels = channels;
    return 1;
}
void Start(QivKestoVoiceHn h)
{
    F(h)->started.store(1);
    ++F(h)->starts;
}
void Stop(QivKestoVoiceHn h)
{
    FakeVoice* v = F(h);
    if (v->started.exchange(0) != 0) {
        v->lingering.store(2);
        ++v->stops;
    }
}
std::int32_t Execute(QivKestoVoiceHn h)
{
    if (F(h)->lingering.load() > 0)
        F(h)->lingering.fetch_sub(1);
    return 1;
}
std::int32_t IsPlaying(QivKestoVoiceHn h) { return F(h)->started.load() != 0 || F(h)->lingering.load() != 0 ? 1 : 0; }
// A renderer that holds everything back, as a full device does.
std::atomic<bool> g_refuse{false};

QivKestoBufferRecord* AddPacket(QivKestoVoiceHn h, QivKestoBufferRecord* packet)
{
    if (g_refuse.load())
        return packet;
    FakeVoice* v = F(h);
    const std::int32_t n = packet->remaining / 4;
    const auto* samples = reinterpret_cast<const float*>(packet->channels[0]);
    v->first.insert(v->first.end(), samples, samples + n);
    v->frames += n;
    qivKestoStreamBuffer_Advance(packet, n * 4);
    qivKestoVoice_ReturnBuffer(packet);
    return nullptr;
}
void SetRequestCallback(QivKestoVoiceHn h, const QivKestoVoiceRequestCallback* callback)
{
    F(h)->requestCopy = *callback;
    F(h)->request.store(&F(h)->requestCopy);
}
std::int32_t AvailableObjects(QivKestoVoiceHn) { return 5; }

template <std::int32_t Type>
QivKestoVoiceInterface FakeTable()
{
    QivKestoVoiceInterface ops{};
    ops.calculateWorkSize = WorkSize;
    ops.create = Create<Type>;
    ops.destroy = Destroy;
    ops.setUp = SetUp;
    ops.start = Start;
    ops.stop = Stop;
    ops.execute = Execute;
    ops.addFirstPacket = AddPacket;
    ops.addPacket = AddPacket;
    ops.isPlaying = IsPlaying;
    ops.setRequestCallback = SetRequestCallback;
    ops.getAvailableObjects = AvailableObjects;
    return ops;
}

const QivKestoVoiceInterface kRack = FakeTable<2>();
const QivKestoVoiceInterface kObjects = FakeTable<13>();
const QivKestoVoiceInterface kDevice = FakeTable<14>();

// The fake tables in place of the sub-voices' renderers (type 1 with device
// 0 is played by a rack voice), the spatial library started.
class LorvSpatialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (std::int32_t type : {2, 13, 14})
            before_[type] = qivKestoOutput_GetInterface(type);
        qivKestoOutput_SetInterface(2, &kRack);
        qivKestoOutput_SetInterface(13, &kObjects);
        qivKestoOutput_SetInterface(14, &kDevice);
        qivLorvSpatial_SetBinauralMode(0);
        // Binaural processing on, so the binaural paths carry sound.
        qivKesto_SetBinauralEnabled(1);
        ASSERT_EQ(qivLorvSpatial_Initialize(nullptr, nullptr, 0), 1);
        Created().clear();
    }
    void TearDown() override
    {
        for (Voice& v : voices_)
            if (v.handle != nullptr)
                qivLorvSpatial_DestroyVoice(v.handle);
        voices_.clear();
        qivLorvSpatial_Finalize();
        qivKesto_SetBinauralEnabled(0);
        for (std::int32_t type : {2, 13, 14})
            qivKestoOutput_SetInterface(type, before_[type]);
    }

    struct Voice {
        std::vector<std::uint8_t> work;
        QivKestoVoiceHn handle = nullptr;
    };

    static QivKestoVoiceConfig Config(std::int32_t mode, std::int32_t channels, std::int32_t layout,
                                      std::int32_t rate = 48000)
    {
        QivKestoVoiceConfig c{};
        c.serverFrequency = 60.0F;
        c.channels = channels;
        c.layoutCode = layout;
        c.samplingRate = rate;
        c.rendererCode = 0x20002;
        c.deviceIndex = mode;
        return c;
    }

    QivKestoVoiceHn Make(const QivKestoVoiceConfig& c)
    {
        const std::int32_t size = qivLorvSpatial_CalculateVoiceWorkSize(&c);
        if (size < 0)
            return nullptr;
        voices_.emplace_back();
        Voice& v = voices_.back();
        v.work.resize(std::size_t(size) + 16);
        v.handle = qivLorvSpatial_CreateVoice(&c, v.work.data(), std::int32_t(v.work.size()));
        return v.handle;
    }

    std::vector<QivLorvSpatialSubVoiceInfo> SubVoices(QivKestoVoiceHn voice)
    {
        std::vector<QivLorvSpatialSubVoiceInfo> subs(std::size_t(qivLorvSpatial_GetSubVoiceCount(voice)));
        for (std::size_t i = 0; i < subs.size(); ++i)
            qivLorvSpatial_GetSubVoice(voice, std::int32_t(i), &subs[i]);
        return subs;
    }

    static FakeVoice* Fake(const QivLorvSpatialSubVoiceInfo& info) { return F(info.voice->handle); }

    // One cycle as a rack runs its output voice: execute, then one packet
    // of `frames` of a ramp that goes on from cycle to cycle.
    void Cycle(QivKestoVoiceHn voice, std::int32_t channels, std::int32_t frames = 256)
    {
        qivLorvSpatial_ExecuteVoice(voice);
        std::vector<std::vector<float>> data(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
        for (auto& channel : data)
            for (std::int32_t i = 0; i < frames; ++i)
                channel[std::size_t(i)] = float(next_ + i);
        next_ += frames;
        std::vector<std::uint8_t> recordWork(qivKestoStreamBuffer_CalculateWorkSize(channels));
        QivKestoStreamBuffer* packet =
            qivKestoStreamBuffer_InitializeInWork(recordWork.data(), recordWork.size(), channels);
        for (std::int32_t c = 0; c < channels; ++c)
            qivKestoStreamBuffer_SetChannel(packet, c, data[std::size_t(c)].data());
        qivKestoStreamBuffer_SetSize(packet, frames * 4);
        EXPECT_EQ(qivLorvSpatial_AddPacket(voice, packet), nullptr);
    }

    std::vector<Voice> voices_;
    const QivKestoVoiceInterface* before_[18] = {};
    std::int64_t next_ = 1;
};

TEST_F(LorvSpatialTest, ModesCreateTheirSubVoicesInOrder)
{
    struct Expected {
        std::int32_t spatializer;
        std::int32_t renderer;
        std::int32_t channels;
    };
    struct Case {
        QivKestoVoiceConfig config;
        std::vector<Expected> subs;
    };
    std::vector<Expected> objects = {{1, 14, 2}};
    for (int o = 0; o < 16; ++o)
        objects.push_back({3, 13, 1});
    const Case cases[] = {
        {Config(0, 8, 0), {{6, 14, 2}, {0, 1, 8}}},
        {Config(1, 6, 9), {{4, 14, 2}, {5, 1, 6}}},
        {Config(2, 2, 0), {{0, 14, 2}}},
        {Config(3, 16, 0), objects},
        {Config(3, 8, 0), {{1, 14, 2}, {2, 1, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.config.deviceIndex) + ", " + std::to_string(c.config.channels) +
                     " channels");
        QivKestoVoiceHn voice = Make(c.config);
        ASSERT_NE(voice, nullptr);
        const auto subs = SubVoices(voice);
        ASSERT_EQ(subs.size(), c.subs.size());
        for (std::size_t i = 0; i < subs.size(); ++i) {
            EXPECT_EQ(subs[i].spatializerType, c.subs[i].spatializer) << i;
            EXPECT_EQ(subs[i].rendererType, c.subs[i].renderer) << i;
            EXPECT_EQ(subs[i].channels, c.subs[i].channels) << i;
        }
    }
    EXPECT_EQ(qivLorvSpatial_GetVoiceCount(), 5);
}

TEST_F(LorvSpatialTest, RefusesOtherRatesModesAndMissingWork)
{
    ErrorCapture errors;
    QivKestoVoiceConfig c = Config(0, 2, 0, 44100);
    EXPECT_EQ(qivLorvSpatial_CalculateVoiceWorkSize(&c), -1);
    std::vector<std::uint8_t> work(1 << 20);
    EXPECT_EQ(qivLorvSpatial_CreateVoice(&c, work.data(), std::int32_t(work.size())), nullptr);
    c = Config(7, 2, 0);
    EXPECT_EQ(qivLorvSpatial_CalculateVoiceWorkSize(&c), -1);
    EXPECT_EQ(qivLorvSpatial_CreateVoice(&c, work.data(), std::int32_t(work.size())), nullptr);
    c = Config(0, 2, 0);
    const std::int32_t size = qivLorvSpatial_CalculateVoiceWorkSize(&c);
    EXPECT_EQ(qivLorvSpatial_CreateVoice(&c, nullptr, size), nullptr);
    EXPECT_EQ(qivLorvSpatial_CreateVoice(&c, work.data(), size - 1), nullptr);
    qivLorvSpatial_StartVoice(nullptr);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2022120101", "E2022120100", "E2022101701", "E2022101700",
                                                      "E2022101922", "E2022101924", "E2022101925"}));
    EXPECT_TRUE(Created().size() < 3); // the refused creations left no sub-voice behind
    EXPECT_EQ(qivLorvSpatial_GetVoiceCount(), 0);
}

TEST_F(LorvSpatialTest, EveryOperationNeedsTheLibrary)
{
    QivKestoVoiceHn voice = Make(Config(2, 2, 0));
    ASSERT_NE(voice, nullptr);
    // Every start of the library (another test's renderer may hold one).
    std::int32_t starts = 0;
    for (; qivLorvSpatial_IsInitialized(); ++starts)
        qivLorvSpatial_Finalize();
    ErrorCapture errors;
    qivLorvSpatial_StartVoice(voice);
    EXPECT_EQ(qivLorvSpatial_IsPlaying(voice), 0);
    EXPECT_EQ(qivLorvSpatial_ExecuteVoice(voice), 0);
    EXPECT_EQ(errors.Messages(),
              (std::vector<std::string>{"E2022101928:Initialize the library before calling this function.",
                                        "E2022101811:Initialize the library before calling this function.",
                                        "E2022101817:Initialize the library before calling this function."}));
    for (std::int32_t i = 0; i < starts; ++i)
        ASSERT_EQ(qivLorvSpatial_Initialize(nullptr, nullptr, 0), 1);
}

TEST_F(LorvSpatialTest, SwitchingTheBinauralModeKeepsPlayingWithoutAGap)
{
    QivKestoVoiceHn voice = Make(Config(0, 2, 0));
    ASSERT_NE(voice, nullptr);
    const auto subs = SubVoices(voice);
    FakeVoice* binaural = Fake(subs[0]);
    FakeVoice* base = Fake(subs[1]);
    ASSERT_EQ(qivLorvSpatial_SetupVoice(voice, 2, 48000, nullptr), 1);
    qivLorvSpatial_StartVoice(voice);
    EXPECT_EQ(qivLorvSpatial_IsPlaying(voice), 1);
    EXPECT_EQ(base->starts, 1);
    EXPECT_EQ(binaural->starts, 0);
    for (int i = 0; i < 3; ++i)
        Cycle(voice, 2);

    qivLorvSpatial_SetBinauralMode(1);
    std::vector<std::pair<std::int32_t, std::int32_t>> states;
    for (int i = 0; i < 4; ++i) {
        Cycle(voice, 2);
        std::int32_t step = -1;
        const std::int32_t state = qivLorvSpatial_GetState(voice, &step);
        states.emplace_back(state, step);
        EXPECT_EQ(qivLorvSpatial_IsPlaying(voice), 1) << i;
    }
    using S = std::pair<std::int32_t, std::int32_t>;
    EXPECT_EQ(states, (std::vector<S>{S{4, 1}, S{4, 2}, S{1, 0}, S{1, 0}}));
    EXPECT_EQ(base->stops, 1);
    EXPECT_EQ(binaural->starts, 1);

    // Every source frame went to one of the two paths, in order: the old
    // one while it played out, the new one from then on.
    EXPECT_EQ(base->frames + binaural->frames, 7 * 256);
    EXPECT_EQ(base->first.back() + 1.0F, float(4 * 256 + 1));
    // The binaural path renders through the headphone virtualizer's delay,
    // so its first block is quiet; what follows is the source, not silence.
    double late = 0.0;
    for (std::size_t i = 256; i < binaural->first.size(); ++i)
        late += std::fabs(binaural->first[i]);
    EXPECT_GT(late, 0.0);
}

TEST_F(LorvSpatialTest, ASubVoiceThatHoldsItsPacketsBackHoldsTheSourceBack)
{
    QivKestoVoiceHn voice = Make(Config(2, 2, 0));
    ASSERT_NE(voice, nullptr);
    qivLorvSpatial_StartVoice(voice);
    g_refuse = true;
    std::vector<float> left(256, 0.5F), right(256, 0.5F);
    std::vector<std::uint8_t> recordWork(qivKestoStreamBuffer_CalculateWorkSize(2));
    QivKestoStreamBuffer* packet = qivKestoStreamBuffer_InitializeInWork(recordWork.data(), recordWork.size(), 2);
    qivKestoStreamBuffer_SetChannel(packet, 0, left.data());
    qivKestoStreamBuffer_SetChannel(packet, 1, right.data());
    // Four cycles of packets fill the sub-voice; then the source waits.
    std::int32_t taken = 0;
    for (; taken < 100; ++taken) {
        qivKestoStreamBuffer_SetSize(packet, 256 * 4);
        if (qivLorvSpatial_AddPacket(voice, packet) != nullptr)
            break;
    }
    EXPECT_EQ(taken, 16);
    EXPECT_EQ(packet->remaining, 256 * 4);
    g_refuse = false;
    EXPECT_EQ(qivLorvSpatial_AddPacket(voice, packet), nullptr);
    EXPECT_EQ(Fake(SubVoices(voice)[0])->frames, 17 * 256);
}

TEST_F(LorvSpatialTest, StoppedVoiceEndsOnceEverySubVoiceHasEnded)
{
    QivKestoVoiceHn voice = Make(Config(0, 2, 0));
    ASSERT_NE(voice, nullptr);
    qivLorvSpatial_StartVoice(voice);
    Cycle(voice, 2);
    qivLorvSpatial_StopVoice(voice);
    EXPECT_EQ(qivLorvSpatial_GetState(voice, nullptr), QIVLORV_SPATIAL_STOPPING);
    EXPECT_EQ(qivLorvSpatial_IsPlaying(voice), 0);
    qivLorvSpatial_ExecuteVoice(voice); // the base sub-voice still plays out
    EXPECT_EQ(qivLorvSpatial_GetState(voice, nullptr), QIVLORV_SPATIAL_STOPPING);
    qivLorvSpatial_ExecuteVoice(voice);
    EXPECT_EQ(qivLorvSpatial_GetState(voice, nullptr), QIVLORV_SPATIAL_STOPPED);
}

TEST_F(LorvSpatialTest, ObjectsReachTheirSelectorsAndTheRelayAnswersOnlyWhilePlaying)
{
    QivKestoVoiceHn voice = Make(Config(3, 16, 0));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(qivLorvSpatial_GetInterface()->getAvailableObjects(voice), 5);
    qivLorvSpatial_SetBinauralMode(1);
    EXPECT_EQ(qivLorvSpatial_GetInterface()->getAvailableObjects(voice), 16);
    qivLorvSpatial_SetBinauralMode(0);

    static std::atomic<int> asked{0};
    asked = 0;
    const QivKestoVoiceRequestCallback callback{0, nullptr, [](void*, QivKestoVoiceHn) { ++asked; }, nullptr, nullptr};
    qivLorvSpatial_GetInterface()->setRequestCallback(voice, &callback);
    const auto subs = SubVoices(voice);
    const QivKestoVoiceRequestCallback* relay = Fake(subs[3])->request.load();
    ASSERT_NE(relay, nullptr);
    EXPECT_EQ(relay->word, 6);
    relay->function(relay->data, subs[3].voice->handle);
    EXPECT_EQ(asked.load(), 0);
    qivLorvSpatial_StartVoice(voice);
    relay->function(relay->data, subs[3].voice->handle);
    EXPECT_EQ(asked.load(), 1);

    // Object 2 sounds through the selector of its own sub-voice only.
    Cycle(voice, 16, 64);
    FakeVoice* third = Fake(subs[3]);
    ASSERT_EQ(third->first.size(), 64u);
    EXPECT_EQ(Fake(subs[0])->frames, 0); // the binaural one is not active
    QivLorvSpatialObjectMessage message{2, {}};
    message.value.real = 45.0F;
    EXPECT_EQ(qivLorvSpatial_SetObjectValue(voice, 0x20002, &message), 1);
    EXPECT_EQ(qivLorvSpatial_SetObjectValue(voice, 0x7777, &message), 0);
}

TEST_F(LorvSpatialTest, ConcurrencyOfTheSwitchTheRelayAndTheServer)
{
    qivLorvSpatial_SetBinauralMode(0);
    QivKestoVoiceHn voice = Make(Config(0, 2, 0));
    ASSERT_NE(voice, nullptr);
    static std::atomic<int> asked{0};
    const QivKestoVoiceRequestCallback callback{0, nullptr, [](void*, QivKestoVoiceHn) { ++asked; }, nullptr, nullptr};
    qivLorvSpatial_GetInterface()->setRequestCallback(voice, &callback);
    qivLorvSpatial_StartVoice(voice);
    const auto subs = SubVoices(voice);
    const QivKestoVoiceRequestCallback* relay = Fake(subs[1])->request.load();
    std::atomic<bool> done{false};
    std::atomic<int> notPlaying{0};
    std::thread device([&] {
        while (!done.load())
            relay->function(relay->data, subs[1].voice->handle);
    });
    // The device thread asks at least once before the switching starts; a
    // fast build could otherwise finish every cycle before it first runs.
    const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
    while (asked.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    std::thread application([&] {
        for (int i = 0; i < 200; ++i) {
            qivLorvSpatial_SetBinauralMode(i % 2);
            if (qivLorvSpatial_IsPlaying(voice) == 0)
                ++notPlaying;
            qivLorvSpatial_GetState(voice, nullptr);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 400; ++i)
        Cycle(voice, 2, 32);
    application.join();
    for (int i = 0; i < 4; ++i)
        Cycle(voice, 2, 32);
    done = true;
    device.join();
    EXPECT_EQ(notPlaying.load(), 0);
    EXPECT_EQ(qivLorvSpatial_GetState(voice, nullptr), QIVLORV_SPATIAL_PLAYING);
    EXPECT_GT(asked.load(), 0);
}

} // namespace
} // namespace QivLorvSpatialTests
