#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/playback/cue/QivKestoExCueLink.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/playback/SequenceRenderFixture.h"

namespace {

using QivTest::CommandBytes;
using QivTest::DataColumn;
using QivTest::EventBlob;
using QivTest::IntColumn;
using QivTest::RecordedWaves;
using QivTest::SequenceRenderFixture;
using QivTest::TextColumn;
using QivTest::ThreeWaveforms;
using QivTest::WriteTable;

using CueLinkTestTables = std::vector<std::pair<const char*, std::vector<std::uint8_t>>>;

std::string CueLinkTestEvent(std::uint8_t type, std::uint8_t index)
{
    CommandBytes commands;
    commands.Add(2000, {0, type, 0, index}).Add(0);
    return EventBlob(commands);
}

// Cues of sequences whose one track starts one item each: the tables of
// cues, sequences, tracks and events.
CueLinkTestTables CueLinkTestSequences(const std::vector<std::uint64_t>& ids, const std::vector<std::string>& names,
                            const std::vector<std::string>& events)
{
    const auto n = static_cast<std::uint32_t>(ids.size());
    std::vector<std::uint64_t> rows;
    std::vector<std::string> tracks;
    for (std::uint32_t i = 0; i < n; ++i) {
        rows.push_back(i);
        tracks.push_back(std::string{'\0', static_cast<char>(i)});
    }
    const std::vector<std::uint64_t> none(n, 0xFFFF);
    CueLinkTestTables tables = {
        {"CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, ids),
                                        IntColumn("ReferenceType", QIVUTF_TYPE_U8,
                                                  std::vector<std::uint64_t>(n, QIVKESTO_ITEM_SEQUENCE)),
                                        IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, rows)},
                                n)},
        ThreeWaveforms(),
        {"SequenceTable", WriteTable("Sequence", {IntColumn("Type", QIVUTF_TYPE_U8, std::vector<std::uint64_t>(n, 0)),
                                                  IntColumn("NumTracks", QIVUTF_TYPE_U16, std::vector<std::uint64_t>(n, 1)),
                                                  DataColumn("TrackIndex", tracks),
                                                  IntColumn("CommandIndex", QIVUTF_TYPE_U16, none),
                                                  IntColumn("ParameterPallet", QIVUTF_TYPE_U16, none)},
                                      n)},
        {"TrackTable", WriteTable("Track", {IntColumn("EventIndex", QIVUTF_TYPE_U16, rows),
                                            IntColumn("CommandIndex", QIVUTF_TYPE_U16, none),
                                            IntColumn("ParameterPallet", QIVUTF_TYPE_U16, none)},
                                  n)},
        {"TrackEventTable", WriteTable("TrackEvent", {DataColumn("Command", events)}, n)},
    };
    if (!names.empty())
        tables.push_back({"CueNameTable", WriteTable("CueName", {TextColumn("CueName", names),
                                                                 IntColumn("CueIndex", QIVUTF_TYPE_U16, rows)},
                                                     n)});
    return tables;
}

// Cue 10 links to its own sequence; cue 11 links to cue "Remote" of the
// cue sheet "Elsewhere"; cue 12 to cue "Remote" of any loaded cue sheet.
CueLinkTestTables CueLinkTestSheet(bool named)
{
    CueLinkTestTables tables = CueLinkTestSequences(
        {10, 11, 12}, named ? std::vector<std::string>{"Chain", "Outside", "Anywhere"} : std::vector<std::string>{},
        {CueLinkTestEvent(QIVKESTO_ITEM_SEQUENCE_LINK, 0), CueLinkTestEvent(QIVKESTO_ITEM_EXTERNAL_LINK, 0),
         CueLinkTestEvent(QIVKESTO_ITEM_EXTERNAL_LINK, 1)});
    tables.push_back({"OutsideLinkTable", WriteTable("OutsideLink", {IntColumn("Id", QIVUTF_TYPE_U32, {0xFFFFFFFF, 0xFFFFFFFF}),
                                                                     IntColumn("StringIndex", QIVUTF_TYPE_U16, {0, 0}),
                                                                     IntColumn("KcbNameStringIndex", QIVUTF_TYPE_U16, {1, 0xFFFF})},
                                                     2)});
    tables.push_back({"StringValueTable",
                      WriteTable("StringValue", {TextColumn("StringValue", {"Remote", "Elsewhere"})}, 2)});
    return tables;
}

struct CueLinkSeen {
    QivKestoExPlaybackId parent;
    QivKestoExPlaybackId child;
    std::int32_t external;
    QivKestoExPlayerDataSelection childSelection;
};

class QivKestoExCueLinkTest : public SequenceRenderFixture {
protected:
    void SetUp() override
    {
        SequenceRenderFixture::SetUp();
        qivKestoEx_SetCueLinkCallback(
            [](void* user, const void* record) {
                const auto* info = static_cast<const QivKestoExCueLinkInfo*>(record);
                static_cast<std::vector<CueLinkSeen>*>(user)->push_back(
                    {info->parentPlaybackId, info->childPlaybackId, info->external, info->childSelection});
            },
            &links_);
    }
    void TearDown() override
    {
        qivKestoEx_SetCueLinkCallback(nullptr, nullptr);
        SequenceRenderFixture::TearDown();
    }

    std::vector<CueLinkSeen> links_;
};

TEST_F(QivKestoExCueLinkTest, ChainOfEightLinksPlaysAndTheNinthLevelWarns)
{
    ErrorCapture errors;
    QivKestoExKcbHn kcb = Load("Links", CueLinkTestSheet(true));
    const QivKestoExPlaybackId root = StartCue(kcb, 10);
    ASSERT_NE(root, QIVKESTOEX_INVALID_PLAYBACK_ID);
    // Each level's sequence takes its first step in the next frame.
    Render(12);
    ASSERT_EQ(links_.size(), 8U);
    EXPECT_EQ(errors.Count("W2011052403"), 1);
    QivKestoExPlaybackId parent = root;
    for (const CueLinkSeen& link : links_) {
        EXPECT_EQ(link.parent, parent);
        EXPECT_NE(link.child, parent);
        EXPECT_EQ(link.external, 0);
        // The child plays the cue whose item is the link's target.
        EXPECT_EQ(link.childSelection.kind, QIVKESTOEXPLAYER_DATA_CUE_ID);
        EXPECT_EQ(link.childSelection.value, 10);
        parent = link.child;
    }
}

TEST_F(QivKestoExCueLinkTest, LinkToACueSheetThatIsNotLoadedWarnsTwiceOnlyWhenTheCueHasAName)
{
    ErrorCapture errors;
    StartCue(Load("Links", CueLinkTestSheet(true)), 11);
    Render(2);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"W2021042810", "W2021093010"}));
    const std::vector<std::string> messages = errors.Messages();
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_NE(messages[0].find("KCB(Elsewhere)"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("'Name:Outside' in the KCB 'Name:Links'"), std::string::npos) << messages[1];

    errors.Clear();
    StartCue(Load("Nameless", CueLinkTestSheet(false)), 11);
    Render(2);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"W2021042810"}));
    EXPECT_TRUE(links_.empty());
    EXPECT_TRUE(RecordedWaves().empty());
}

TEST_F(QivKestoExCueLinkTest, ExternalLinkPlaysTheCueOfTheOtherCueSheetAsAChild)
{
    ErrorCapture errors;
    QivKestoExKcbHn links = Load("Links", CueLinkTestSheet(true));
    QivKestoExKcbHn remote =
        Load("Elsewhere", CueLinkTestSequences({5}, {"Remote"}, {CueLinkTestEvent(QIVKESTO_ITEM_WAVEFORM, 2)}));
    // By the cue sheet's name, then from whichever loaded cue sheet holds the cue.
    for (const std::int32_t cue : {11, 12}) {
        links_.clear();
        RecordedWaves().clear();
        const QivKestoExPlaybackId root = StartCue(links, cue);
        Render(2);
        ASSERT_EQ(links_.size(), 1U) << "cue " << cue;
        EXPECT_EQ(links_[0].parent, root);
        EXPECT_NE(links_[0].child, root);
        EXPECT_EQ(links_[0].external, 1);
        EXPECT_EQ(links_[0].childSelection.kind, QIVKESTOEXPLAYER_DATA_CUE_NAME);
        EXPECT_EQ(links_[0].childSelection.handle, remote);
        EXPECT_STREQ(links_[0].childSelection.text, "Remote");
        ASSERT_EQ(RecordedWaves().size(), 1U);
        EXPECT_EQ(RecordedWaves()[0].index, 2);
        EXPECT_EQ(RecordedWaves()[0].cueSheet, remote);
    }
    EXPECT_TRUE(errors.Ids().empty());
}

TEST_F(QivKestoExCueLinkTest, WhileLoggingALinkNamesItsChildPlaybackAfterItsParent)
{
    QivKestoExKcbHn links = Load("Links", CueLinkTestSheet(true));
    Load("Elsewhere", CueLinkTestSequences({5}, {"Remote"}, {CueLinkTestEvent(QIVKESTO_ITEM_WAVEFORM, 2)}));
    LogCapture log(0xFFFFFFFFU);
    const QivKestoExPlaybackId root = StartCue(links, 11);
    Render(2);
    ASSERT_EQ(links_.size(), 1U);
    const std::vector<LogCapture::PlaybackIdRecord> records = log.TakePlaybackIds();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].playbackId, root);
    EXPECT_EQ(records[0].parentPlaybackId, QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(records[1].playbackId, links_[0].child);
    EXPECT_EQ(records[1].parentPlaybackId, root);
    EXPECT_EQ(records[1].kcbName, "Elsewhere");
    EXPECT_EQ(records[1].cueName, "Remote");
}

} // namespace

namespace {

// Cue 20 plays `caller`; cue 21 (sequence 1) waits `ms` and ends.
CueLinkTestTables CueLinkTestCaller(CommandBytes caller, std::uint8_t ms)
{
    CommandBytes linked;
    linked.Add(2001, {0, 0, 0, ms}).Add(0);
    return CueLinkTestSequences({20, 21}, {}, {EventBlob(caller), EventBlob(linked)});
}

TEST_F(QivKestoExCueLinkTest, ALinkedSequenceKeepsItsChildPlaybackUntilItEnds)
{
    // 200 ms of the linked sequence, while the caller waits 5 s.
    CommandBytes caller;
    caller.Add(2000, {0, QIVKESTO_ITEM_SEQUENCE_LINK, 0, 1}).Add(2001, {0, 0, 0x13, 0x88}).Add(0);
    const QivKestoExPlaybackId root = StartCue(Load("Once", CueLinkTestCaller(caller, 200)), 20);
    ASSERT_NE(root, QIVKESTOEX_INVALID_PLAYBACK_ID);
    Render(3);
    ASSERT_EQ(links_.size(), 1U);
    QivKestoExPlaybackInfo* child = qivKestoExPlaybackId_GetInfo(links_[0].child);
    ASSERT_NE(child, nullptr) << "the child lives while its sequence plays";
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(root)->children.head, child);
    EXPECT_NE(child->sequence, nullptr);
    Render(15);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(links_[0].child), nullptr) << "retired when its sequence ended";
    EXPECT_NE(qivKestoExPlaybackId_GetInfo(root), nullptr);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(root)->children.count, 0);

    // Stopping the caller stops what the link plays.
    const QivKestoExPlaybackId again = StartCue(sheets_.back()->Get(), 20);
    Render(3);
    ASSERT_EQ(links_.size(), 2U);
    qivKestoExPlayback_Stop(again);
    Render(3);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(links_[1].child), nullptr);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(again), nullptr);
}

TEST_F(QivKestoExCueLinkTest, ALoopingLinkDoesNotExhaustThePlaybackPool)
{
    // A link every 100 ms for ever, each playing 10 ms.
    CommandBytes caller;
    caller.Add(1201, {0, 1, 0xFF, 0xFF}).Add(2000, {0, QIVKESTO_ITEM_SEQUENCE_LINK, 0, 1}).Add(2001, {0, 0, 0, 100});
    caller.Add(1200, {0, 1, 0, 0, 0, 100}).Add(0);
    const std::int32_t infos = qivKestoExPlaybackInfo_GetNumInfos(nullptr);
    ErrorCapture errors;
    const QivKestoExPlaybackId root = StartCue(Load("Loop", CueLinkTestCaller(caller, 10)), 20);
    ASSERT_NE(root, QIVKESTOEX_INVALID_PLAYBACK_ID);
    Render(6 * 3 * infos);
    EXPECT_GT(links_.size(), static_cast<std::size_t>(2 * infos));
    EXPECT_EQ(errors.Count("W2010030305"), 0);
    ASSERT_NE(qivKestoExPlaybackId_GetInfo(root), nullptr);
    EXPECT_LE(qivKestoExPlaybackId_GetInfo(root)->children.count, 1);
}

} // namespace
