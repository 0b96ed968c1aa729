#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/player/QivKestoExPlaybackCancel.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"

namespace {

using QivTest::Big16;
using QivTest::DataColumn;
using QivTest::IntColumn;
using QivTest::WriteTable;

struct CancelTestNotice {
    std::int32_t type;
    QivKestoExPlaybackId id;
    bool operator==(const CancelTestNotice&) const = default;
};

// A synth and a sequence that choose by selector label: without any label
// set neither starts anything.
std::unique_ptr<QivTest::SyntheticCueSheet> CancelTestSheet(std::int32_t sequenceType = QIVKESTO_SELECT_SWITCH_SELECTOR,
                                                            const std::vector<QivTest::Column>& columns = {})
{
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> tables = {
        {"WaveformTable", WriteTable("Waveform", {IntColumn("MemoryKwbId", QIVUTF_TYPE_U16, {0}),
                                                  IntColumn("NumChannels", QIVUTF_TYPE_U8, {1}),
                                                  IntColumn("SamplingRate", QIVUTF_TYPE_U32, {48000})},
                                     1)},
        {"SynthTable", WriteTable("Synth", {IntColumn("Type", QIVUTF_TYPE_U8, {QIVKESTO_SELECT_SWITCH_SELECTOR}),
                                            DataColumn("ReferenceItems", {Big16({1, 0})}),
                                            DataColumn("TrackValues", {Big16({0})}),
                                            IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                            IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0xFFFF})},
                                  1)},
        {"SequenceTable", WriteTable("Sequence", {IntColumn("Type", QIVUTF_TYPE_U8,
                                                            {static_cast<std::uint64_t>(sequenceType)}),
                                                  IntColumn("NumTracks", QIVUTF_TYPE_U16, {1}),
                                                  DataColumn("TrackIndex", {Big16({0})}),
                                                  DataColumn("TrackValues", {Big16({0})}),
                                                  IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                                  IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0xFFFF})},
                                        1)},
        {"TrackTable", WriteTable("Track", {IntColumn("EventIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                            IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                            IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0xFFFF})},
                                  1)},
    };
    return std::make_unique<QivTest::SyntheticCueSheet>("Cancels", tables, columns);
}

std::vector<CancelTestNotice> g_cancelTestNotices;

void CancelTestListen()
{
    g_cancelTestNotices.clear();
    qivKestoEx_SetPlaybackCancelCallback(
        [](void*, std::int32_t type, QivKestoExPlayerHn, QivKestoExPlaybackId id) {
            g_cancelTestNotices.push_back({type, id});
        },
        nullptr);
}

} // namespace

TEST(QivKestoExPlaybackCancelTest, AStartThatSetsUpNothingGivesItsNoticeAndRecord)
{
    OfflineHarness harness;
    ASSERT_TRUE(harness.StartLibrary(OfflineHarness::Config()));
    std::vector<CancelTestNotice> notices;
    qivKestoEx_SetPlaybackCancelCallback(
        [](void* user, std::int32_t type, QivKestoExPlayerHn, QivKestoExPlaybackId id) {
            static_cast<std::vector<CancelTestNotice>*>(user)->push_back({type, id});
        },
        &notices);
    auto sheet = CancelTestSheet();
    ASSERT_NE(sheet->Get(), nullptr);
    struct Case {
        std::int32_t item;
        std::int32_t cancelType;
        std::int32_t record;
    };
    for (const Case& c : {Case{QIVKESTO_ITEM_SYNTH, QIVKESTOEX_CANCEL_BY_PROBABILITY, 121},
                          Case{QIVKESTO_ITEM_SEQUENCE, QIVKESTOEX_CANCEL_NO_TRACK_BY_SWITCH, 206}}) {
        SCOPED_TRACE(c.item);
        notices.clear();
        LogCapture log(1U << 6);
        QivKestoExPlaybackInfo* playback =
            qivKestoExPlaybackInfo_Allocate(qivKestoExPlaybackInfo_GetPool(0), nullptr, 0);
        ASSERT_NE(playback, nullptr);
        QivKestoCueEngineContext context;
        qivKestoCue_InitContext(&context);
        context.cue_sheet = sheet->Get();
        context.playback = playback;
        context.item_index = 0;
        qivKestoCue_StartItem(c.item, &context);
        qivKestoCue_ReleaseParameterBlocks(&context);
        EXPECT_EQ(notices, (std::vector<CancelTestNotice>{{c.cancelType, qivKestoExPlaybackId_FromInfo(playback)}}));
        EXPECT_EQ(log.TakeApiIds(), std::vector<std::int32_t>{c.record});
        qivKestoExPlaybackInfo_Free(playback);
    }
    qivKestoEx_SetPlaybackCancelCallback(nullptr, nullptr);
    sheet.reset();
    harness.StopLibrary();
}

TEST(QivKestoExPlaybackCancelTest, TheCueSheetsOwnLimitActsOnCueLevelSequenceStarts)
{
    OfflineHarness harness;
    ASSERT_TRUE(harness.StartLibrary(OfflineHarness::Config()));
    CancelTestListen();
    for (const std::uint64_t priorityType : {0U, 1U}) {
        SCOPED_TRACE(priorityType);
        g_cancelTestNotices.clear();
        auto sheet = CancelTestSheet(QIVKESTO_SELECT_POLYPHONIC,
                                     {IntColumn("NumCueLimitListWorks", QIVUTF_TYPE_U16, {1}),
                                      IntColumn("NumCueLimitNodeWorks", QIVUTF_TYPE_U16, {2}),
                                      IntColumn("NumCueLimit", QIVUTF_TYPE_U16, {2}),
                                      IntColumn("CuePriorityType", QIVUTF_TYPE_U8, {priorityType})});
        ASSERT_NE(sheet->Get(), nullptr);
        std::vector<QivKestoExPlaybackInfo*> playbacks;
        for (int i = 0; i < 3; ++i) {
            QivKestoExPlaybackInfo* playback =
                qivKestoExPlaybackInfo_Allocate(qivKestoExPlaybackInfo_GetPool(0), nullptr, 0);
            ASSERT_NE(playback, nullptr);
            playbacks.push_back(playback);
            QivKestoCueEngineContext context;
            qivKestoCue_InitContext(&context);
            context.cue_sheet = sheet->Get();
            context.playback = playback;
            context.item_index = 0;
            qivKestoCue_StartItem(QIVKESTO_ITEM_SEQUENCE, &context);
            qivKestoCue_ReleaseParameterBlocks(&context);
        }
        // Type 0: the third stops the first; type 1: the third is refused.
        QivKestoExPlaybackInfo* affected = priorityType == 0 ? playbacks[0] : playbacks[2];
        const std::int32_t type =
            priorityType == 0 ? QIVKESTOEX_CANCEL_STOPPED_BY_CUE_LIMIT : QIVKESTOEX_CANCEL_BY_CUE_LIMIT;
        EXPECT_EQ(g_cancelTestNotices,
                  (std::vector<CancelTestNotice>{{type, qivKestoExPlaybackId_FromInfo(affected)}}));
        EXPECT_EQ(playbacks[1]->stop_requested, 0);
        EXPECT_EQ(playbacks[0]->stop_requested != 0, priorityType == 0);
        for (QivKestoExPlaybackInfo* playback : playbacks)
            qivKestoExPlaybackInfo_Free(playback);
    }
    qivKestoEx_SetPlaybackCancelCallback(nullptr, nullptr);
    harness.StopLibrary();
}
