#include "runtime/output/QivLorvSasapiVoice.h"

#include "runtime/output/QivLorvWasapiOutput.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoStreamBuffer.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/output/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using QivTest::Eventually;
constexpr std::uint32_t kFrames = 480;

// An object whose buffer holds one update of float samples; what the
// output set on it is kept.
class FakeObject : public QivLorvSasapiObject {
public:
    std::int32_t GetBuffer(std::uint8_t** buffer, std::uint32_t* bytes) override
    {
        *buffer = reinterpret_cast<std::uint8_t*>(samples.data());
        *bytes = kFrames * 4;
        return 0;
    }
    std::int32_t SetPosition(float x, float y, float z) override
    {
        const std::lock_guard<std::mutex> guard(lock);
        position[0] = x;
        position[1] = y;
        position[2] = z;
        ++positions;
        return 0;
    }
    std::int32_t SetVolume(float) override { return 0; }
    std::vector<float> samples = std::vector<float>(kFrames, 0.0F);
    std::mutex lock;
    float position[3] = {};
    int positions = 0;
};

// A stream that asks for an update every millisecond, can stall once, and
// keeps the loudest sample each object was given.
class FakeStream : public QivLorvSasapiStream {
public:
    std::int32_t GetSamplingRate() override { return 48000; }
    std::int32_t GetSampleType() override { return 3; }
    std::uint32_t GetMaxDynamicObjects() override { return 20; }
    std::int32_t Activate(const QivLorvSasapiActivation& a) override
    {
        activation = a;
        return 0;
    }
    std::int32_t Start() override { return 0; }
    std::int32_t Stop() override { return 0; }
    std::int32_t Reset() override
    {
        ++resets;
        return 0;
    }
    bool WaitForEvent(std::int32_t) override
    {
        if (stall.exchange(false))
            return false; // as after 100 ms without an event
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    std::int32_t BeginUpdating(std::uint32_t* available) override
    {
        *available = 20;
        return 0;
    }
    std::int32_t EndUpdating() override
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (std::size_t i = 0; i < objects.size(); ++i)
            for (float s : objects[i]->samples)
                loudest[i] = std::max(loudest[i], s);
        ++updates;
        return 0;
    }
    QivLorvSasapiObject* ActivateObject(std::uint32_t type, std::int32_t* result) override
    {
        const std::lock_guard<std::mutex> guard(lock);
        *result = 0;
        types.push_back(type);
        objects.push_back(std::make_unique<FakeObject>());
        loudest.push_back(0.0F);
        return objects.back().get();
    }
    void ReleaseObject(QivLorvSasapiObject*) override {}
    bool EndpointExists() override { return true; }

    std::vector<float> Loudest()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return loudest;
    }
    int Updates()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return updates;
    }

    std::atomic<bool> stall{false};
    std::atomic<int> resets{0};
    QivLorvSasapiActivation activation{};
    std::mutex lock;
    std::vector<std::uint32_t> types;
    std::vector<std::unique_ptr<FakeObject>> objects;
    std::vector<float> loudest;
    int updates = 0;
};

class FakeService : public QivLorvSasapiBackend {
public:
    bool IsAvailable() override { return true; }
    QivLorvSasapiStream* OpenStream(std::int32_t) override
    {
        if (refuse)
            return nullptr;
        streams.push_back(std::make_unique<FakeStream>());
        return streams.back().get();
    }
    void CloseStream(QivLorvSasapiStream*) override {}
    bool refuse = false;
    std::vector<std::unique_ptr<FakeStream>> streams;
};

class SasapiVoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivKestoCoreConfig core;
        core.threadModel = 2;
        ASSERT_TRUE(qivKesto_Initialize(&core));
        qivKestoOutput_ResetForTest();
        qivLorvSasapi_SetBackend(&service);
        ASSERT_EQ(qivLorvSasapi_Initialize(), 1);
    }
    void TearDown() override
    {
        for (QivLorvSasapiVoice* v : voices_)
            qivLorvSasapi_DestroyVoice(v);
        qivLorvSasapi_Finalize();
        qivLorvSasapi_SetBackend(nullptr);
        qivKestoOutput_ResetForTest();
        qivKesto_Finalize();
    }
    static QivKestoVoiceConfig Config(std::int32_t channels)
    {
        QivKestoVoiceConfig c{};
        c.serverFrequency = 60.0F;
        c.channels = channels;
        c.samplingRate = 48000;
        return c;
    }
    QivLorvSasapiVoice* Create(std::int32_t channels)
    {
        const QivKestoVoiceConfig c = Config(channels);
        const std::int32_t size = qivLorvSasapi_CalculateWorkSize(&c);
        if (size < 0)
            return nullptr;
        works_.emplace_back(std::size_t(size));
        QivLorvSasapiVoice* v = qivLorvSasapi_CreateVoice(&c, works_.back().data(), size);
        if (v != nullptr)
            voices_.push_back(v);
        return v;
    }
    // Hands the voice `frames` frames of one value on each of `channels`.
    static void Feed(QivLorvSasapiVoice* v, std::int32_t channels, float value, std::int32_t frames)
    {
        std::vector<std::vector<float>> data(std::size_t(channels), std::vector<float>(std::size_t(frames), value));
        QivKestoStreamBufferN<16> packet;
        qivKestoStreamBuffer_Initialize(packet.get(), channels);
        for (std::int32_t c = 0; c < channels; ++c)
            qivKestoStreamBuffer_SetChannel(packet.get(), c, data[std::size_t(c)].data());
        qivKestoStreamBuffer_SetSize(packet.get(), frames * 4);
        EXPECT_EQ(qivLorvSasapi_AddPacket(v, packet.get()), nullptr);
    }

    FakeService service;
    std::vector<std::vector<std::uint8_t>> works_;
    std::vector<QivLorvSasapiVoice*> voices_;
};

TEST_F(SasapiVoice, ADynamicObjectIsPlacedFromAzimuthElevationAndDistance)
{
    QivLorvSasapiVoice* v = Create(1);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(service.streams.size(), 1u);
    FakeStream& stream = *service.streams[0];
    EXPECT_EQ(stream.activation.maxDynamicObjects, 20u);
    qivLorvSasapi_SetupVoice(v, 1);
    qivLorvSasapi_SetFrequency(v, 48000);
    qivLorvSasapi_SetParameter(v, 29, 20, 90.0F);
    qivLorvSasapi_SetParameter(v, 29, 25, 2.0F);
    qivLorvSasapi_ExecuteVoice(v);
    float x = 0, y = 0, z = 0;
    qivLorvSasapi_GetPosition(v, &x, &y, &z);
    EXPECT_NEAR(x, 2.0F, 1e-5F);
    EXPECT_NEAR(y, 0.0F, 1e-5F);
    EXPECT_NEAR(z, 0.0F, 1e-5F);
    Feed(v, 1, 0.5F, 960);
    qivLorvSasapi_StartVoice(v);
    FakeObject& object = *stream.objects.at(0);
    EXPECT_TRUE(Eventually([&] {
        const std::lock_guard<std::mutex> guard(object.lock);
        return object.positions > 0;
    }));
    const std::lock_guard<std::mutex> guard(object.lock);
    EXPECT_NEAR(object.position[0], 2.0F, 1e-5F);
    EXPECT_NEAR(object.position[1], 0.0F, 1e-5F);
    EXPECT_NEAR(object.position[2], 0.0F, 1e-5F) << "(x, y, -z)";
    EXPECT_EQ(stream.types, std::vector<std::uint32_t>{1u});
    EXPECT_EQ(qivLorvSasapi_GetAvailableObjects(v), 20);
}

TEST_F(SasapiVoice, MonoDataOnAStereoBedPlaysOnBothFrontChannelsAtHalfPower)
{
    QivLorvSasapiVoice* v = Create(2);
    ASSERT_NE(v, nullptr);
    FakeStream& stream = *service.streams.at(0);
    ASSERT_EQ(stream.types.size(), 16u) << "a bed has sixteen static objects";
    EXPECT_EQ(stream.types[0], 2u);
    EXPECT_EQ(stream.types[15], 65536u);
    EXPECT_EQ(stream.activation.maxDynamicObjects, 0u);
    qivLorvSasapi_SetupVoice(v, 1);
    qivLorvSasapi_SetFrequency(v, 48000);
    Feed(v, 1, 1.0F, 960);
    qivLorvSasapi_StartVoice(v);
    EXPECT_TRUE(Eventually([&] { return stream.Loudest()[0] > 0.0F; }));
    const std::vector<float> loudest = stream.Loudest();
    EXPECT_FLOAT_EQ(loudest[0], 0.70710677F);
    EXPECT_FLOAT_EQ(loudest[1], 0.70710677F);
    for (std::size_t i = 2; i < loudest.size(); ++i)
        EXPECT_EQ(loudest[i], 0.0F) << "object " << i;
    EXPECT_EQ(qivLorvSasapi_GetSpeakerLayout(v), 0);
}

TEST_F(SasapiVoice, ChannelCountsOutsideTheBedsAreRefusedAndMoreThanSixteenCountAsSixteen)
{
    ErrorCapture errors;
    EXPECT_EQ(Create(3), nullptr);
    const QivKestoVoiceConfig three = Config(3);
    std::vector<std::uint8_t> work(1 << 20);
    EXPECT_EQ(qivLorvSasapi_CreateVoice(&three, work.data(), std::int32_t(work.size())), nullptr);
    EXPECT_EQ(errors.Count("E2019061970"), 1);
    const QivKestoVoiceConfig twenty = Config(20);
    const QivKestoVoiceConfig sixteen = Config(16);
    EXPECT_EQ(qivLorvSasapi_CalculateWorkSize(&twenty), qivLorvSasapi_CalculateWorkSize(&sixteen));
    EXPECT_NE(Create(20), nullptr);
    QivKestoVoiceConfig device = Config(2);
    device.deviceIndex = 4;
    EXPECT_EQ(qivLorvSasapi_CreateVoice(&device, work.data(), std::int32_t(work.size())), nullptr);
    EXPECT_EQ(errors.Count("E2022102710"), 1);
}

TEST_F(SasapiVoice, AStreamWithoutAnEventFor100MillisecondsWarnsAndIsReset)
{
    ErrorCapture errors;
    QivLorvSasapiVoice* v = Create(1);
    ASSERT_NE(v, nullptr);
    FakeStream& stream = *service.streams.at(0);
    EXPECT_TRUE(Eventually([&] { return stream.Updates() > 0; }));
    stream.stall = true;
    EXPECT_TRUE(Eventually([&] { return stream.resets.load() == 1; }));
    const int updates = stream.Updates();
    EXPECT_TRUE(Eventually([&] { return stream.Updates() > updates; })) << "updates go on after the reset";
    EXPECT_EQ(errors.Count("W2023021701"), 1);
}

TEST_F(SasapiVoice, WithoutAStreamAStartedVoiceConsumesOneServerPeriodPerCycle)
{
    service.refuse = true;
    ErrorCapture errors;
    QivLorvSasapiVoice* v = Create(2);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(errors.Count("W2019061701"), 1);
    EXPECT_EQ(qivLorvSasapi_AreObjectsActive(v), 0);
    qivLorvSasapi_SetupVoice(v, 2);
    qivLorvSasapi_SetFrequency(v, 48000);
    Feed(v, 2, 0.5F, 2400);
    qivLorvSasapi_StartVoice(v);
    for (int cycle = 1; cycle <= 2; ++cycle) {
        qivLorvSasapi_BeginServerCycle();
        qivLorvSasapi_EndServerCycle();
        std::int64_t played = 0;
        std::int32_t rate = 0;
        qivLorvSasapi_GetTime(v, &played, &rate);
        EXPECT_EQ(played, 800 * cycle);
        EXPECT_EQ(rate, 48000);
    }
    EXPECT_EQ(qivLorvSasapi_IsPlaying(v), 1);
    qivLorvSasapi_SetEndOfData(v);
    qivLorvSasapi_BeginServerCycle();
    qivLorvSasapi_EndServerCycle();
    EXPECT_EQ(qivLorvSasapi_IsPlaying(v), 0) << "its data ended and was consumed";
}

TEST(SasapiPlatform, WithoutASpatialServiceTheStartWarnsOnceAndThePlatformOutputServesTypes1And13)
{
    qivKestoOutput_ResetForTest();
    ErrorCapture errors;
    qivLorvSasapi_SetBackend(nullptr);
    EXPECT_FALSE(qivLorvSasapi_RegisterPlatformOutput());
    EXPECT_EQ(errors.Count("W2023100501"), 1);
    for (std::int32_t type : {1, 13, 14, 17})
        EXPECT_EQ(qivKestoOutput_GetInterface(type), qivLorvWasapi_GetInterface()) << type;

    FakeService service;
    qivLorvSasapi_SetBackend(&service);
    EXPECT_TRUE(qivLorvSasapi_RegisterPlatformOutput());
    EXPECT_EQ(errors.Count("W2023100501"), 1);
    EXPECT_EQ(qivKestoOutput_GetInterface(13), qivLorvSasapi_GetInterface());
    EXPECT_EQ(qivKestoOutput_GetInterface(14), qivLorvWasapi_GetInterface());
    qivLorvSasapi_SetBackend(nullptr);
    qivKestoOutput_ResetForTest();
}

}  // namespace
