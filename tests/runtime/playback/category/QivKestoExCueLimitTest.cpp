#include <gtest/gtest.h>

#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/category/QivKestoExCueLimit.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"

#include <vector>

namespace {

struct CueLimitTestNotice {
    std::int32_t type;
    QivKestoExPlaybackId id;
};
std::vector<CueLimitTestNotice> g_cueLimitNotices;
QivKestoCueLimitWork* g_cueLimitTestWork = nullptr;

class QivKestoExCueLimitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness_.StartLibrary(OfflineHarness::Config()));
        work_.resize(static_cast<std::size_t>(qivKestoCueLimitWork_CalculateSize(2, 3) / 8 + 1));
        g_cueLimitTestWork =
            qivKestoCueLimitWork_Create(2, 3, work_.data(), static_cast<std::int64_t>(work_.size() * 8));
        ASSERT_NE(g_cueLimitTestWork, nullptr);
        qivKestoCueLimit_SetWorkLookup([](QivKestoExKcbObj*) { return g_cueLimitTestWork; });
        qivKestoEx_SetPlaybackCancelCallback(
            [](void*, std::int32_t type, QivKestoExPlayerHn, QivKestoExPlaybackId id) {
                g_cueLimitNotices.push_back({type, id});
            },
            nullptr);
        g_cueLimitNotices.clear();
    }
    void TearDown() override
    {
        for (QivKestoExPlaybackInfo* info : infos_)
            qivKestoExPlaybackInfo_Free(info);
        qivKestoCueLimit_SetWorkLookup(nullptr);
        qivKestoEx_SetPlaybackCancelCallback(nullptr, nullptr);
        harness_.StopLibrary();
    }

    QivKestoExPlaybackInfo* NewPlayback(std::uint32_t pauseFlags = 0)
    {
        QivKestoExPlaybackInfo* info = qivKestoExPlaybackInfo_Allocate(qivKestoExPlaybackInfo_GetPool(0), nullptr, 0);
        EXPECT_NE(info, nullptr);
        info->pause_flags = pauseFlags;
        infos_.push_back(info);
        return info;
    }

    std::int32_t Start(QivKestoExPlaybackInfo* info, std::uint8_t type, std::int32_t slot = 0)
    {
        QivKestoCueEngineContext engine{};
        engine.playback = info;
        const QivKestoCueLimitRequest request{2, 1, type};
        return qivKestoCueLimit_Acquire(&request, &engine, slot);
    }

    std::vector<QivKestoExPlaybackInfo*> Registered() const
    {
        std::vector<QivKestoExPlaybackInfo*> out;
        for (QivKestoCueLimitNode* n = g_cueLimitTestWork->groups[1].registered.head; n != nullptr; n = n->next)
            out.push_back(n->playback);
        return out;
    }

    OfflineHarness harness_;
    std::vector<std::uint64_t> work_;
    std::vector<QivKestoExPlaybackInfo*> infos_;
};

TEST_F(QivKestoExCueLimitTest, TheNewestStartStopsTheOldestInTurn)
{
    QivKestoExPlaybackInfo* p[4] = {NewPlayback(), NewPlayback(), NewPlayback(), NewPlayback()};
    EXPECT_EQ(Start(p[0], 0), 1);
    EXPECT_EQ(Start(p[1], 0), 1);
    // The group took its two nodes from the cue sheet's three.
    EXPECT_EQ(g_cueLimitTestWork->poolCount, 1);
    EXPECT_EQ(Start(p[2], 0), 1);
    EXPECT_EQ(Start(p[3], 0), 1);
    EXPECT_EQ(Registered(), (std::vector<QivKestoExPlaybackInfo*>{p[2], p[3]}));
    ASSERT_EQ(g_cueLimitNotices.size(), 2u);
    EXPECT_EQ(g_cueLimitNotices[0].type, QIVKESTOEX_CANCEL_STOPPED_BY_CUE_LIMIT);
    EXPECT_EQ(g_cueLimitNotices[0].id, qivKestoExPlaybackId_FromInfo(p[0]));
    EXPECT_EQ(g_cueLimitNotices[1].id, qivKestoExPlaybackId_FromInfo(p[1]));
    EXPECT_EQ(p[0]->stopped_by_limit, 1);
    EXPECT_EQ(p[0]->cue_limit_state[0], QIVKESTO_CUE_LIMIT_NONE);
    EXPECT_EQ(p[2]->stopped_by_limit, 0);
}

TEST_F(QivKestoExCueLimitTest, WithPriorityTypeOneTheThirdIsRefusedUntilANodeIsFreed)
{
    QivKestoExPlaybackInfo* a = NewPlayback();
    QivKestoExPlaybackInfo* b = NewPlayback();
    QivKestoExPlaybackInfo* c = NewPlayback();
    EXPECT_EQ(Start(a, 1), 1);
    EXPECT_EQ(Start(b, 1), 1);
    EXPECT_EQ(Start(c, 1), 0);
    ASSERT_EQ(g_cueLimitNotices.size(), 1u);
    EXPECT_EQ(g_cueLimitNotices[0].type, QIVKESTOEX_CANCEL_BY_CUE_LIMIT);
    EXPECT_EQ(g_cueLimitNotices[0].id, qivKestoExPlaybackId_FromInfo(c));
    EXPECT_EQ(Registered(), (std::vector<QivKestoExPlaybackInfo*>{a, b}));
    EXPECT_EQ(a->stopped_by_limit, 0);

    // Freeing a playback gives its node back to the group.
    qivKestoExPlaybackInfo_Free(a);
    infos_.erase(infos_.begin());
    EXPECT_EQ(Start(c, 1), 1);
    EXPECT_EQ(Registered(), (std::vector<QivKestoExPlaybackInfo*>{b, c}));
}

TEST_F(QivKestoExCueLimitTest, APreparedPlaybackTakesNoNodeUntilItPlaysAndIsRefusedWhenTheGroupIsFull)
{
    QivKestoExPlaybackInfo* prepared = NewPlayback(QIVKESTOEX_PAUSE_PREPARED);
    EXPECT_EQ(Start(prepared, 1), 1);
    EXPECT_EQ(prepared->cue_limit_state[0], QIVKESTO_CUE_LIMIT_PENDING);
    EXPECT_TRUE(Registered().empty());
    QivKestoExPlaybackInfo* a = NewPlayback();
    QivKestoExPlaybackInfo* b = NewPlayback();
    EXPECT_EQ(Start(a, 1), 1);
    EXPECT_EQ(Start(b, 1), 1);
    // Resumed: the full group refuses it, and it is stopped.
    qivKestoExPlaybackInfo_SetPauseFlags(prepared, QIVKESTOEX_PAUSE_PREPARED, false);
    EXPECT_EQ(prepared->stop_requested, 1);
    ASSERT_EQ(g_cueLimitNotices.size(), 1u);
    EXPECT_EQ(g_cueLimitNotices[0].type, QIVKESTOEX_CANCEL_BY_CUE_LIMIT);
    EXPECT_EQ(prepared->cue_limit_state[0], QIVKESTO_CUE_LIMIT_NONE);
    EXPECT_EQ(prepared->cue_limit_links[0], nullptr);
    EXPECT_EQ(Registered(), (std::vector<QivKestoExPlaybackInfo*>{a, b}));

    // With room it registers.
    QivKestoExPlaybackInfo* later = NewPlayback(QIVKESTOEX_PAUSE_PREPARED);
    EXPECT_EQ(Start(later, 0, QIVKESTO_CUE_LIMIT_SLOT_SHEET), 1);
    qivKestoExPlaybackInfo_Stop(a, 0);
    qivKestoExPlaybackInfo_SetPauseFlags(later, QIVKESTOEX_PAUSE_PREPARED, false);
    EXPECT_EQ(later->stop_requested, 0);
    EXPECT_EQ(later->cue_limit_state[1], QIVKESTO_CUE_LIMIT_REGISTERED);
    EXPECT_EQ(Registered(), (std::vector<QivKestoExPlaybackInfo*>{b, later}));
}

TEST_F(QivKestoExCueLimitTest, APlaybackPausedAsPreparedGivesItsPlaceUpAndIsStoppedWhenItCannotHaveItBack)
{
    QivKestoExPlaybackInfo* a = NewPlayback();
    QivKestoExPlaybackInfo* b = NewPlayback();
    EXPECT_EQ(Start(a, 1), 1);
    EXPECT_EQ(Start(b, 1), 1);
    qivKestoExPlaybackInfo_SetPauseFlags(a, QIVKESTOEX_PAUSE_PREPARED, true);
    EXPECT_EQ(a->cue_limit_state[0], QIVKESTO_CUE_LIMIT_PENDING);
    QivKestoExPlaybackInfo* c = NewPlayback();
    EXPECT_EQ(Start(c, 1), 1);
    EXPECT_EQ(Registered(), (std::vector<QivKestoExPlaybackInfo*>{b, c}));
    qivKestoExPlaybackInfo_SetPauseFlags(a, QIVKESTOEX_PAUSE_PREPARED, false);
    EXPECT_EQ(a->stop_requested, 1);
    EXPECT_EQ(a->cue_limit_state[0], QIVKESTO_CUE_LIMIT_NONE);
    EXPECT_EQ(Registered(), (std::vector<QivKestoExPlaybackInfo*>{b, c}));
}

TEST_F(QivKestoExCueLimitTest, NoLimitAndUnknownGroupsAdmitEverything)
{
    QivKestoExPlaybackInfo* info = NewPlayback();
    QivKestoCueEngineContext engine{};
    engine.playback = info;
    const QivKestoCueLimitRequest requests[] = {{0, 1, 1}, {2, 0xFFFF, 1}, {2, 7, 1}};
    for (const QivKestoCueLimitRequest& r : requests) {
        EXPECT_EQ(qivKestoCueLimit_Acquire(&r, &engine, 0), 1);
        EXPECT_EQ(info->cue_limit_state[0], QIVKESTO_CUE_LIMIT_NONE);
    }
}

TEST_F(QivKestoExCueLimitTest, ACueSheetCarvesItsGroupsAtLoadAndItsOwnLimitAppliesToCueLevelStarts)
{
    using QivTest::IntColumn;
    // The sheet's own limit (group 0) and one cue's limit of 1 (group 1).
    QivTest::SyntheticCueSheet limited("Limited", {},
                                       {IntColumn("NumCueLimitListWorks", QIVUTF_TYPE_U16, {2}),
                                        IntColumn("NumCueLimitNodeWorks", QIVUTF_TYPE_U16, {3}),
                                        IntColumn("NumCueLimit", QIVUTF_TYPE_U16, {2}),
                                        IntColumn("CuePriorityType", QIVUTF_TYPE_U8, {0})});
    QivTest::SyntheticCueSheet plain("Plain", {}, {IntColumn("CuePriorityType", QIVUTF_TYPE_U8, {255})});
    ASSERT_NE(limited.Get(), nullptr);
    ASSERT_NE(plain.Get(), nullptr);
    EXPECT_EQ(qivKestoExKcb_GetCueLimitWork(plain.Get()), nullptr);
    QivKestoCueLimitWork* work = qivKestoExKcb_GetCueLimitWork(limited.Get());
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->numGroups, 2);
    EXPECT_EQ(work->poolCount, 3);

    qivKestoCueLimit_SetWorkLookup(nullptr);
    auto start = [](QivKestoExKcbHn kcb, QivKestoExPlaybackInfo* playback) {
        QivKestoCueEngineContext engine{};
        engine.cue_sheet = kcb;
        engine.playback = playback;
        qivKestoCueLimit_RequestCueSheetLimit(&engine);
        return qivKestoCueLimit_RegisterCueSheetLimit(&engine);
    };
    QivKestoExPlaybackInfo* p[4] = {NewPlayback(), NewPlayback(), NewPlayback(), NewPlayback()};
    for (QivKestoExPlaybackInfo* playback : p)
        EXPECT_EQ(start(limited.Get(), playback), 1);
    // Priority type 0: each start past the limit stopped the oldest.
    ASSERT_EQ(g_cueLimitNotices.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(g_cueLimitNotices[i].type, QIVKESTOEX_CANCEL_STOPPED_BY_CUE_LIMIT);
        EXPECT_EQ(g_cueLimitNotices[i].id, qivKestoExPlaybackId_FromInfo(p[i]));
        EXPECT_EQ(p[i]->stop_requested, 1);
    }
    EXPECT_EQ(p[3]->cue_limit_state[QIVKESTO_CUE_LIMIT_SLOT_SHEET], QIVKESTO_CUE_LIMIT_REGISTERED);
    EXPECT_EQ(work->groups[0].registered.count, 2);

    // A sheet without a priority type limits nothing.
    EXPECT_EQ(start(plain.Get(), NewPlayback()), 1);
    EXPECT_EQ(g_cueLimitNotices.size(), 2u);
    // The groups live in the cue sheets' work: the playbacks go first.
    for (QivKestoExPlaybackInfo* info : infos_)
        qivKestoExPlaybackInfo_Free(info);
    infos_.clear();
}

}  // namespace
