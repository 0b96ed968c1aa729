#include "runtime/mixer/QivKestoPcmBufferSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

QivKestoPcmBufferSetConfig Config(std::int32_t buffering, std::int32_t channels = 2, std::int32_t rate = 48000,
                                  float frequency = 60.0F)
{
    QivKestoPcmBufferSetConfig config;
    config.buffering = buffering;
    config.channels = channels;
    config.maxSamplingRate = rate;
    config.serverFrequency = frequency;
    return config;
}

} // namespace

TEST(QivKestoPcmBufferSet, SizingFollowsTheServerPeriodAndTheRate)
{
    struct Case {
        QivKestoPcmBufferSetConfig config;
        QivKestoPcmBufferSetLayout layout;
    };
    for (const Case& c : {Case{Config(1), {512, 6, 4, 512}},
                          // A short buffer set gets one more block.
                          Case{Config(1, 1, 24000), {512, 6, 2, 384}},
                          Case{Config(1, 2, 48000, 30.9F), {896, 4, 7, 896}}}) {
        QivKestoPcmBufferSetLayout layout{};
        ASSERT_TRUE(qivKestoPcmBufferSet_CalculateLayout(&c.config, &layout));
        EXPECT_EQ(layout.d, c.layout.d);
        EXPECT_EQ(layout.numBuffers, c.layout.numBuffers);
        EXPECT_EQ(layout.blocks, c.layout.blocks);
        EXPECT_EQ(layout.samples, c.layout.samples);
    }
    const QivKestoPcmBufferSetConfig stereo = Config(1);
    EXPECT_EQ(qivKestoPcmBufferSet_CalculateWorkSize(&stereo), 6 * (56 + 8) + 4 * 6 * 512 * 2 + 8 * 2 + 192);
    const QivKestoPcmBufferSetConfig none = Config(0);
    EXPECT_EQ(qivKestoPcmBufferSet_CalculateWorkSize(&none), 176);
    const QivKestoPcmBufferSetConfig huge = Config(1 << 20);
    EXPECT_EQ(qivKestoPcmBufferSet_CalculateWorkSize(&huge), -1);
}

TEST(QivKestoPcmBufferSet, BuffersCirculateAndAFlushBringsThemHome)
{
    struct Owner {
        int resets = 0;
    } owner;
    QivKestoPcmBufferSetConfig config = Config(1);
    config.owner = &owner;
    config.resetDecoder = [](void* o) { ++static_cast<Owner*>(o)->resets; };
    std::vector<std::uint8_t> work(std::size_t(qivKestoPcmBufferSet_CalculateWorkSize(&config)));
    QivKestoPcmBufferSet* set = qivKestoPcmBufferSet_Create(&config, work.data(), std::int32_t(work.size()));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->numBuffers, 6);
    EXPECT_EQ(set->capacity, 512);
    // Every channel of every buffer lies inside the work.
    const std::uint8_t* end = work.data() + work.size();
    for (std::int32_t i = 0; i < set->numBuffers; ++i)
        for (std::int32_t c = 0; c < 2; ++c)
            ASSERT_LE(set->buffers[i]->channels[c] + 512 * 4, end);

    int notified = 0;
    qivKestoPcmBufferSet_SetCallback(set, [](void* n, int list) { *static_cast<int*>(n) += list == 1 ? 1 : 0; },
                                     &notified);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(qivKestoPcmBufferSet_IsFreeListEmpty(set));
        EXPECT_EQ(qivKestoPcmBufferSet_IsEnoughQueued(set), i > 3);
        QivKestoStreamBuffer* buffer = qivKestoBufferQueue_Take(&set->queue, QIVKESTO_PCM_BUFFERSET_FREE);
        qivKestoStreamBuffer_SetSize(buffer, 512 * 4);
        qivKestoBufferQueue_Append(&set->queue, i % 2 == 0 ? 1 : 2, buffer);
    }
    EXPECT_TRUE(qivKestoPcmBufferSet_IsFreeListEmpty(set));
    EXPECT_EQ(qivKestoPcmBufferSet_GetQueuedSamples(set), 6 * 512);
    EXPECT_EQ(notified, 3);

    qivKestoPcmBufferSet_Flush(set);
    EXPECT_EQ(owner.resets, 1);
    EXPECT_EQ(qivKestoPcmBufferSet_GetQueuedSamples(set), 0);
    EXPECT_EQ(qivKestoBufferQueue_Count(&set->queue, QIVKESTO_PCM_BUFFERSET_FREE), 6);
    qivKestoPcmBufferSet_Release(set);
    EXPECT_EQ(qivKestoPcmBufferSet_GetQueuedSamples(set), 0);

    // A set without buffers answers every query with 0 or false.
    const QivKestoPcmBufferSetConfig none = Config(0);
    std::vector<std::uint8_t> small(176);
    QivKestoPcmBufferSet* empty = qivKestoPcmBufferSet_Create(&none, small.data(), 176);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(qivKestoPcmBufferSet_GetQueuedSamples(empty), 0);
    EXPECT_FALSE(qivKestoPcmBufferSet_IsFreeListEmpty(empty));
    EXPECT_FALSE(qivKestoPcmBufferSet_IsEnoughQueued(empty));
    EXPECT_EQ(qivKestoPcmBufferSet_Create(&config, work.data(), std::int32_t(work.size()) - 1), nullptr);
}

TEST(QivKestoPcmBufferSet, CoordinatorIsCountedAndSetsRegisterWithIt)
{
    EXPECT_EQ(qivKestoPcmBufferCoordinator_GetNumSets(), -1);
    EXPECT_FALSE(qivKestoPcmBufferCoordinator_Create(nullptr, 32, nullptr, nullptr, nullptr));
    EXPECT_EQ(qivKestoPcmBufferCoordinator_GetNumSets(), -1);

    struct Calls {
        int cycles = 0, releases = 0;
    } calls;
    alignas(8) unsigned char area[QIVKESTO_PCM_BUFFER_COORDINATOR_WORK_SIZE];
    auto cycle = [](void* c) { ++static_cast<Calls*>(c)->cycles; };
    auto release = [](void* c) { ++static_cast<Calls*>(c)->releases; };
    ASSERT_TRUE(qivKestoPcmBufferCoordinator_Create(area, sizeof area, cycle, release, &calls));
    ASSERT_TRUE(qivKestoPcmBufferCoordinator_Create(area, sizeof area, cycle, release, &calls));
    const QivKestoPcmBufferSetConfig config = Config(1);
    std::vector<std::uint8_t> work(std::size_t(qivKestoPcmBufferSet_CalculateWorkSize(&config)));
    QivKestoPcmBufferSet* set = qivKestoPcmBufferSet_Create(&config, work.data(), std::int32_t(work.size()));
    EXPECT_EQ(qivKestoPcmBufferCoordinator_GetNumSets(), 1);
    qivKestoPcmBufferCoordinator_Notify();
    EXPECT_EQ(calls.cycles, 1);
    qivKestoPcmBufferSet_Release(set);
    EXPECT_EQ(qivKestoPcmBufferCoordinator_GetNumSets(), 0);
    qivKestoPcmBufferCoordinator_Destroy();
    EXPECT_EQ(calls.releases, 0);
    qivKestoPcmBufferCoordinator_Destroy();
    EXPECT_EQ(calls.releases, 1);
    qivKestoPcmBufferCoordinator_Notify();
    EXPECT_EQ(calls.cycles, 1);
}
