#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrSendRouter.h"

#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Mixer {
    Mixer(std::int32_t buses, std::int32_t layout = 2)
        : work(std::size_t(qivKsrBusMixer_CalculateWorkSize(layout, 48000, buses)) + 16)
    {
        m = qivKsrBusMixer_Create(layout, 48000, buses, work.data(), std::int32_t(work.size()));
    }
    ~Mixer() { qivKsrBusMixer_Destroy(m); }
    std::vector<std::uint8_t> work;
    QivKsrBusMixer* m;
};

// Routes a block of ones through bus `from`'s router and gives what bus 0
// received on channel 0.
std::vector<float> RouteOnes(QivKsrBusMixer* m, std::int32_t from, std::int32_t samples)
{
    QivKsrBus* master = qivKsrBusMixer_GetBus(m, 0);
    for (std::int32_t c = 0; c < master->numChannels; ++c)
        std::fill(master->channels[c], master->channels[c] + QIVKSR_BLOCK_SAMPLES, 0.0F);
    std::vector<float> ones(std::size_t(samples), 1.0F);
    const float* sources[2] = {ones.data(), ones.data()};
    qivKsrSendRouter_Mix(qivKsrBusMixer_GetBus(m, from)->router, m, 2, samples, sources);
    return {master->channels[0], master->channels[0] + samples};
}

} // namespace

TEST(QivKsrBusMixer, BusesRunDeepestFirstAndTheMasterLast)
{
    Mixer mixer(4);
    qivKsrBusMixer_SetBusSend(mixer.m, 1, 2, QIVKSR_SEND_POST_PAN, 1.0F);
    qivKsrBusMixer_SetBusSend(mixer.m, 2, 0, QIVKSR_SEND_POST_PAN, 1.0F);
    qivKsrBusMixer_RebuildOrder(mixer.m);
    QivKsrBus** order = mixer.m->order;
    EXPECT_EQ(order[0], qivKsrBusMixer_GetBus(mixer.m, 1));
    EXPECT_EQ(order[1], qivKsrBusMixer_GetBus(mixer.m, 2));
    EXPECT_EQ(order[2], qivKsrBusMixer_GetBus(mixer.m, 3));
    EXPECT_EQ(order[3], qivKsrBusMixer_GetBus(mixer.m, 0));
    EXPECT_EQ(order[4], nullptr);
    EXPECT_EQ(qivKsrBusMixer_GetBus(mixer.m, 3)->depth, 0);
}

TEST(QivKsrBusMixer, VolumeChangesRampOverOneBlockAndNewSendsStartAtTheirLevel)
{
    Mixer mixer(2);
    qivKsrBusMixer_SetBusSend(mixer.m, 1, 0, QIVKSR_SEND_POST_PAN, 0.5F);
    std::vector<float> block = RouteOnes(mixer.m, 1, 64);
    EXPECT_EQ(block.front(), 0.5F);
    EXPECT_EQ(block.back(), 0.5F);

    qivKsrBusMixer_SetBusVolume(mixer.m, 1, 0.5F);
    block = RouteOnes(mixer.m, 1, 64);
    EXPECT_GT(block.front(), 0.25F);
    EXPECT_LT(block[32], block.front());
    EXPECT_FLOAT_EQ(block.back(), 0.25F);
    block = RouteOnes(mixer.m, 1, 64);
    EXPECT_EQ(block.front(), 0.25F);
    // The same volume again starts no ramp.
    qivKsrBusMixer_SetBusVolume(mixer.m, 1, 0.5F);
    EXPECT_EQ(qivKsrSendRouter_IsChanged(qivKsrBusMixer_GetBus(mixer.m, 1)->router), 0);

    qivKsrBusMixer_SetBusSendLevel(mixer.m, 1, 0, 1.0F);
    block = RouteOnes(mixer.m, 1, 64);
    EXPECT_LT(block.front(), 0.5F);
    EXPECT_FLOAT_EQ(block.back(), 0.5F);
    EXPECT_EQ(qivKsrBusMixer_GetBusSendLevel(mixer.m, 1, 0), 1.0F);
}

// A setter that leaves every target as it was starts no ramp: voices' owners
// set the same levels every frame.
TEST(QivKsrBusMixer, TargetsSetAgainAsTheyAreStartNoRamp)
{
    Mixer mixer(2);
    const QivKsrSendRouter* router = qivKsrBusMixer_GetBus(mixer.m, 1)->router;
    qivKsrBusMixer_SetBusSend(mixer.m, 1, 0, QIVKSR_SEND_POST_PAN, 0.5F);
    const float matrix[4] = {0.5F, 0.25F, 0.0F, 1.0F};
    qivKsrBusMixer_SetBusMatrix(mixer.m, 1, 2, 2, matrix);
    RouteOnes(mixer.m, 1, 64);
    ASSERT_EQ(qivKsrSendRouter_IsChanged(router), 0);
    const struct {
        const char* name;
        void (*set)(QivKsrBusMixer* m, const float* matrix);
        bool ramps;
    } cases[] = {
        {"the same send", [](QivKsrBusMixer* m, const float*) { qivKsrBusMixer_SetBusSend(m, 1, 0, 0, 0.5F); }, false},
        {"the same send level", [](QivKsrBusMixer* m, const float*) { qivKsrBusMixer_SetBusSendLevel(m, 1, 0, 0.5F); },
         false},
        {"the same matrix", [](QivKsrBusMixer* m, const float* t) { qivKsrBusMixer_SetBusMatrix(m, 1, 2, 2, t); }, false},
        {"the same volume", [](QivKsrBusMixer* m, const float*) { qivKsrBusMixer_SetBusVolume(m, 1, 1.0F); }, false},
        {"another send type", [](QivKsrBusMixer* m, const float*) { qivKsrBusMixer_SetBusSend(m, 1, 0, 1, 0.5F); }, true},
        {"another send level", [](QivKsrBusMixer* m, const float*) { qivKsrBusMixer_SetBusSendLevel(m, 1, 0, 0.4F); },
         true},
        {"a matrix cell moved", [](QivKsrBusMixer* m, const float*) {
             const float cells[4] = {0.5F, 0.25F, 0.0F, 0.75F};
             qivKsrBusMixer_SetBusMatrix(m, 1, 2, 2, cells);
         }, true},
        {"a new send", [](QivKsrBusMixer* m, const float*) { qivKsrBusMixer_SetBusSend(m, 1, 1, 0, 0.5F); }, true},
    };
    for (const auto& c : cases) {
        c.set(mixer.m, matrix);
        EXPECT_EQ(qivKsrSendRouter_IsChanged(router) != 0, c.ramps) << c.name;
        RouteOnes(mixer.m, 1, 64);
    }
}

TEST(QivKsrBusMixer, SendTableHoldsEightDestinations)
{
    std::vector<std::uint8_t> work(std::size_t(qivKsrSendRouter_CalculateWorkSize(8, 2, 2)));
    QivKsrSendRouter* router = qivKsrSendRouter_Create(8, 2, 2, work.data(), std::int32_t(work.size()));
    ASSERT_NE(router, nullptr);
    for (std::int32_t d = 0; d < 8; ++d)
        EXPECT_EQ(qivKsrSendRouter_SetSend(router, d, 0, 1.0F), 1);
    EXPECT_EQ(qivKsrSendRouter_SetSend(router, 9, 0, 1.0F), 0);
    EXPECT_EQ(qivKsrSendRouter_SetSend(router, 3, 1, 0.5F), 1);
    EXPECT_EQ(qivKsrSendRouter_GetNumSends(router), 8);
    ErrorCapture errors;
    EXPECT_EQ(qivKsrSendRouter_GetSendLevel(router, 9), 0.0F);
    EXPECT_EQ(errors.Count("W2021012700"), 1);
    EXPECT_EQ(qivKsrSendRouter_CalculateWorkSize(8, 17, 2), -1);
    EXPECT_EQ(errors.Count("E2024082701"), 1);
}

TEST(QivKsrBusMixer, BusNumbersBeyondTheMixerAreReported)
{
    ErrorCapture errors;
    Mixer mixer(72);
    qivKsrBusMixer_SetBusVolume(mixer.m, 72, 0.5F);
    ASSERT_EQ(errors.Count("E09091401KS"), 1);
    EXPECT_NE(errors.Messages()[0].find("Invalid bus number: 72 . It is greater than number of buses (72)"),
              std::string::npos);
    EXPECT_EQ(qivKsrBusMixer_CalculateWorkSize(2, 48000, 73), -1);
    EXPECT_EQ(qivKsrBusMixer_Create(2, 48000, 73, mixer.work.data(), std::int32_t(mixer.work.size())), nullptr);
    EXPECT_EQ(errors.Count("E2023082302"), 1);
    EXPECT_EQ(qivKsrBusMixer_Create(14, 48000, 1, mixer.work.data(), std::int32_t(mixer.work.size())), nullptr);
    EXPECT_EQ(errors.Count("E2022062300"), 1);
}
