#include "runtime/playback/player/QivKestoExPlaybackInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/playback/parameter/QivKestoExCueParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "tests/runtime/OfflineHarness.h"

namespace {

using Ids = std::vector<std::string>;

// The library with a pool of `infos` playback infos.
class PlaybackInfoTest : public ::testing::Test {
protected:
    void Start(std::int32_t infos)
    {
        QivKestoExConfig config = OfflineHarness::Config();
        config.max_virtual_voices = infos;
        ASSERT_TRUE(harness_.StartLibrary(config));
        harness_.ClearErrors();
    }

    // A playback whose parameter set a player fills with volume 0.25.
    static QivKestoExPlaybackInfo* StartPlayback()
    {
        static const QivKestoExPlaybackParameterSource source{
            [](KestoSoundParameter* set, const void*) { qivKestoSoundParameter_SetFloat(set, 0, 0.25F); }, nullptr,
            nullptr, nullptr};
        return qivKestoExPlaybackInfo_Allocate(nullptr, &source, 0);
    }

    OfflineHarness harness_;
};

TEST_F(PlaybackInfoTest, IdsCarryIndexAndOddSerialAndFindOnlyLivePlaybacks)
{
    Start(4);
    QivKestoExPlaybackInfo* first = StartPlayback();
    QivKestoExPlaybackInfo* second = StartPlayback();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(qivKestoExPlaybackId_FromInfo(first), 0x00000001U);
    EXPECT_EQ(qivKestoExPlaybackId_FromInfo(second), 0x00010001U);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(0x00010001U), second);
    EXPECT_EQ(first->unique_id, 1U);
    EXPECT_EQ(second->unique_id, 2U);

    for (const QivKestoExPlaybackId forged : {0x00000002U, 0x00040001U, 0x7FFF0001U, 0xFFFFFFFFU, 0x00008001U})
        EXPECT_EQ(qivKestoExPlaybackId_GetInfo(forged), nullptr) << std::hex << forged;
    EXPECT_EQ(qivKestoExPlaybackId_FromInfo(nullptr), QIVKESTOEX_INVALID_PLAYBACK_ID);
    // The lookup-free check agrees with the lookup for every id and record.
    const auto agree = [&] {
        for (const QivKestoExPlaybackId id :
             {0x00000001U, 0x00010001U, 0x00000002U, 0x00040001U, 0x7FFF0001U, 0xFFFFFFFFU, 0x00008001U})
            for (const QivKestoExPlaybackInfo* info : {first, second})
                EXPECT_EQ(qivKestoExPlaybackId_Names(id, info), qivKestoExPlaybackId_GetInfo(id) == info)
                    << std::hex << id;
    };
    agree();
    EXPECT_TRUE(qivKestoExPlaybackId_Names(0x00010001U, second));
    EXPECT_FALSE(qivKestoExPlaybackId_Names(0x00010001U, first));

    qivKestoExPlaybackInfo_Free(first);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(0x00000001U), nullptr);
    EXPECT_FALSE(qivKestoExPlaybackId_Names(0x00000001U, first));
    agree();
    // Freeing twice must not put the record on the free list twice.
    qivKestoExPlaybackInfo_Free(first);
    EXPECT_EQ(qivKestoExPlaybackInfo_GetNumFreeInfos(nullptr), 3);
    qivKestoExPlaybackInfo_Free(second);
    EXPECT_TRUE(harness_.ErrorIds().empty());
}

TEST_F(PlaybackInfoTest, ASingleRecordComesBackWithTheNextOddSerial)
{
    Start(1);
    QivKestoExPlaybackInfo* info = StartPlayback();
    qivKestoExPlaybackInfo_Free(info);
    info = StartPlayback();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(qivKestoExPlaybackId_FromInfo(info), 0x00000003U);
    EXPECT_EQ(info->unique_id, 2U);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(0x00000001U), nullptr);
    qivKestoExPlaybackInfo_Free(info);
}

TEST_F(PlaybackInfoTest, ExhaustedPoolWarnsAndGivesNothing)
{
    Start(4);
    std::vector<QivKestoExPlaybackInfo*> infos;
    for (int i = 0; i < 4; ++i)
        infos.push_back(StartPlayback());
    EXPECT_EQ(StartPlayback(), nullptr);
    EXPECT_EQ(harness_.ErrorIds(), Ids{"W2010030305"});
    for (QivKestoExPlaybackInfo* info : infos)
        qivKestoExPlaybackInfo_Free(info);
}

TEST_F(PlaybackInfoTest, ChildSharesTheParentsSetWhichOnlyTheParentDestroys)
{
    Start(4);
    const std::int32_t setsBefore = qivKestoSoundParameter_GetCount();
    QivKestoExPlaybackInfo* parent = StartPlayback();
    ASSERT_NE(parent, nullptr);
    parent->pause_flags = 1;
    QivKestoExPlaybackInfo* child = qivKestoExPlaybackInfo_AllocateChild(parent, 0);
    QivKestoExPlaybackInfo* grandchild = qivKestoExPlaybackInfo_AllocateChild(child, 0);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(child->parameters, parent->parameters);
    EXPECT_EQ(child->depth, 1);
    EXPECT_EQ(grandchild->depth, 2);
    EXPECT_EQ(child->pause_flags, 1U);
    EXPECT_EQ(qivKestoExPlaybackInfo_CountDescendants(parent), 2);
    EXPECT_EQ(qivKestoSoundParameter_GetCount(), setsBefore + 1);

    qivKestoExPlaybackInfo_Free(child);
    EXPECT_EQ(qivKestoExPlaybackInfo_GetFirstChild(parent), nullptr);
    EXPECT_EQ(qivKestoExPlaybackInfo_GetNumFreeInfos(nullptr), 3);
    EXPECT_EQ(qivKestoSoundParameter_GetCount(), setsBefore + 1);
    float volume = 0.0F;
    EXPECT_NE(qivKestoSoundParameter_GetVolume(parent->parameters, &volume, 0), 0);
    EXPECT_FLOAT_EQ(volume, 0.25F);

    qivKestoExPlaybackInfo_Free(parent);
    EXPECT_EQ(qivKestoSoundParameter_GetCount(), setsBefore);
    EXPECT_TRUE(harness_.ErrorIds().empty());
}

TEST_F(PlaybackInfoTest, FreeingReturnsSoundsAndCueParametersToTheirPools)
{
    Start(2);
    QivKestoExPlaybackInfo* info = StartPlayback();
    for (int i = 0; i < 2; ++i)
        qivKestoExPlaybackInfo_AddSound(info, qivKestoExPlaybackInfo_AllocateSound(nullptr));
    EXPECT_EQ(qivKestoExPlaybackInfo_AllocateSound(nullptr), nullptr);
    EXPECT_EQ(harness_.ErrorIds(), Ids{"W2010030315"});
    const std::int32_t freeCue = qivKestoCueParameterPool_GetNumFreeParameters();
    info->cue_parameters = qivKestoCueParameterPool_Allocate();
    ASSERT_NE(info->cue_parameters, nullptr);

    qivKestoExPlaybackInfo_Free(info);
    EXPECT_EQ(qivKestoExPlaybackInfo_GetNumFreeSounds(nullptr), 2);
    EXPECT_EQ(qivKestoCueParameterPool_GetNumFreeParameters(), freeCue);
}

TEST_F(PlaybackInfoTest, StoppingTheLibraryWithPlaybacksInUseReportsBothPools)
{
    Start(2);
    QivKestoExPlaybackInfo* info = StartPlayback();
    qivKestoExPlaybackInfo_AddSound(info, qivKestoExPlaybackInfo_AllocateSound(nullptr));
    harness_.StopLibrary();
    EXPECT_EQ(harness_.ErrorIds(), (Ids{"E2010031611", "E2010031612"}));
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(0x00000001U), nullptr);
    // Without a pool the record is not read.
    EXPECT_FALSE(qivKestoExPlaybackId_Names(0x00000001U, info));
    EXPECT_EQ(qivKestoExPlaybackInfo_GetPool(0), nullptr);
}

} // namespace
