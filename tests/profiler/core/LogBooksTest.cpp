// The playback and dependency books of a log, filed from its records.
#include "profiler/core/DependentManager.h"
#include "profiler/core/PlaybackManager.h"
#include "profiler/objects/CommandFactory.h"
#include "tests/profiler/core/LogTestSupport.h"
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace Qivx::Zel2::Profiler;

struct Books {
    PlaybackManager playbacks;
    DependentManager dependents;
    Books()
    {
        for (const QivProfilerTest::Record& record : QivProfilerTest::SessionRecords()) {
            const Objects::CommandBaseObjectPtr object = Objects::CommandFactory::Create(record.data(), record.size());
            playbacks.Apply(*object);
            dependents.Apply(*object);
        }
    }
};

// Log ids of the session's records.
constexpr std::uint64_t kPlaybackRecord = 5, kChildPlaybackRecord = 6, kSourceUpdate = 7, kVoiceRecord = 8,
                        kChildVoiceRecord = 9, kVoiceFree = 17, kPlaybackFree = 19;
constexpr std::uint64_t kFirstTime = 1000000, kStep = 1000;

TEST(LogBooksTest, ACueItsChildAndTheirVoicesGetEntriesWithTheirTimes)
{
    const Books books;
    EXPECT_EQ(books.playbacks.GetPlaybackCount(), 2U);
    EXPECT_EQ(books.playbacks.GetVoiceCount(), 2U);

    const PlaybackInfo cue = books.playbacks.GetPlaybackInfoLocked(1007);
    EXPECT_EQ(cue.kind, kPlaybackKindCue);
    EXPECT_EQ(cue.id, 7U);
    EXPECT_EQ(cue.key, 1007U);
    EXPECT_EQ(cue.logIndex, kPlaybackRecord);
    EXPECT_EQ(cue.startTime, kFirstTime + kPlaybackRecord * kStep);
    EXPECT_EQ(cue.endTime, kFirstTime + kPlaybackFree * kStep);
    EXPECT_EQ(cue.ownerHandle, 0x7F00AA00U);
    EXPECT_STREQ(cue.cueName, "TitleLoop");
    EXPECT_STREQ(cue.cueSheetName, "BGM");
    EXPECT_EQ(cue.isChild, 0);
    EXPECT_EQ(cue.parentId, kNoValue);

    const PlaybackInfo child = books.playbacks.GetPlaybackInfoLocked(1008);
    EXPECT_EQ(child.isChild, 1);
    EXPECT_EQ(child.parentId, 1007U);
    EXPECT_STREQ(child.cueName, "TitleLayer");

    const PlaybackInfo voice = books.playbacks.GetPlaybackInfoBySource(5001);
    EXPECT_EQ(voice.kind, kPlaybackKindVoice);
    EXPECT_EQ(voice.key, 5001U);
    EXPECT_EQ(voice.playbackId, 1007U);
    EXPECT_EQ(voice.logIndex, kVoiceRecord);
    EXPECT_EQ(voice.relatedLogId, kPlaybackRecord);
    EXPECT_EQ(voice.startTime, kFirstTime + kVoiceRecord * kStep);
    EXPECT_EQ(voice.endTime, kFirstTime + kVoiceFree * kStep);
    EXPECT_EQ(voice.sourceHandle, 0x7F00BB00U);
    EXPECT_STREQ(voice.cueName, "TitleLoop");
    EXPECT_EQ(books.playbacks.GetVoiceInfo(5002).playbackId, 1008U);
}

TEST(LogBooksTest, LookupsFollowAChildToItsParentAndFindEveryRecordThatRefersToAPlayback)
{
    const Books books;
    // The child's own id: by log id and by playback id it gives the cue
    // that started it; the exact lookup keeps to the key asked.
    EXPECT_EQ(books.playbacks.GetPlaybackInfo(1008).key, 1007U);
    EXPECT_EQ(books.playbacks.GetPlaybackInfoByPlaybackId(1008).key, 1007U);
    EXPECT_EQ(books.playbacks.GetPlaybackInfoLocked(1008).key, 1008U);
    // Records that name a playback by its 32-bit id only.
    EXPECT_EQ(books.playbacks.GetPlaybackInfoById(8).key, 1008U);
    EXPECT_EQ(books.playbacks.GetPlaybackInfoById(7).key, 1007U);
    // A later record of the playback: its voice's free record.
    EXPECT_EQ(books.playbacks.GetPlaybackInfoByLogId(kVoiceFree + 1).key, 1007U);
    EXPECT_EQ(books.playbacks.GetPlaybackInfoByLogId(kPlaybackFree).key, 1007U);
    EXPECT_EQ(books.playbacks.GetPlaybackInfo(kVoiceRecord).key, 1007U);

    // Unknown keys and key 0 give the default, whose ids are all ones.
    for (const PlaybackInfo& none : {books.playbacks.GetPlaybackInfo(0), books.playbacks.GetPlaybackInfoLocked(99),
                                     books.playbacks.GetPlaybackInfoBySource(0), books.playbacks.GetVoiceInfo(99),
                                     books.playbacks.GetPlaybackInfoById(99),
                                     books.playbacks.GetPlaybackInfoById(0xFFFFFFFFU)}) {
        EXPECT_EQ(none.kind, 0);
        EXPECT_EQ(none.id, 0xFFFFFFFFU);
        EXPECT_EQ(none.playbackId, kNoValue);
        EXPECT_EQ(none.logIndex, kNoValue);
    }
    EXPECT_EQ(books.playbacks.FindPlaybackRecord(99)->playbackId, kNoValue);
}

TEST(LogBooksTest, TheFilteredOutFlagIsSetThroughTheManager)
{
    Books books;
    const PlaybackInfo* record = books.playbacks.FindPlaybackRecord(1007);
    EXPECT_EQ(record->filteredOut, 0);
    books.playbacks.SetFilteredOut(1007, true);
    EXPECT_EQ(record->filteredOut, 1);
    books.playbacks.SetFilteredOut(99, true);
    EXPECT_EQ(books.playbacks.FindPlaybackRecord(99)->filteredOut, 0);
}

TEST(LogBooksTest, DependenciesRelateVoicesToTheirPlaybackAndSourceAndAChildPlaybackToItsParent)
{
    const Books books;
    EXPECT_EQ(books.dependents.GetParents(kDependencyVoice, kVoiceRecord),
              (std::vector<std::uint64_t>{kPlaybackRecord, kSourceUpdate}));
    EXPECT_EQ(books.dependents.GetParents(kDependencyVoice, kChildVoiceRecord),
              (std::vector<std::uint64_t>{kChildPlaybackRecord}));
    EXPECT_EQ(books.dependents.GetChildren(kDependencyVoice, kSourceUpdate), (std::vector<std::uint64_t>{kVoiceRecord}));
    EXPECT_EQ(books.dependents.GetChildren(kDependencyPlayback, kPlaybackRecord),
              (std::vector<std::uint64_t>{kChildPlaybackRecord}));
    EXPECT_EQ(books.dependents.GetParents(kDependencyPlayback, kChildPlaybackRecord),
              (std::vector<std::uint64_t>{kPlaybackRecord}));
    EXPECT_TRUE(books.dependents.GetChildren(1, kPlaybackRecord).empty());
}

// A source's handle is its work area: one destroyed and made again in the
// same area has the handle of the first, and none of its updates.
TEST(LogBooksTest, AVoiceOnASourceMadeAgainAtAFreedHandleIsNoChildOfTheFreedSourcesUpdates)
{
    using QivProfilerTest::RecordBuilder;
    namespace Id = QivProfilerTest::Id;
    constexpr std::uint16_t kVoiceUnique = 459;
    constexpr std::uint64_t kSource = 0x7F00DD00;
    struct Case {
        const char* name;
        std::vector<std::uint16_t> between; // the records between the update and the voice
    };
    for (const Case& c : {Case{"destroyed, then made again", {2032, 2084}}, Case{"destroyed", {2032}},
                          Case{"made again, its destruction not logged", {2084}}}) {
        DependentManager dependents;
        std::uint64_t logId = 0;
        const auto apply = [&](RecordBuilder builder) {
            const QivProfilerTest::Record record = builder.TimeStamp(1000 + logId).LogId(logId).Bytes();
            ++logId;
            dependents.Apply(*Objects::CommandFactory::Create(record.data(), record.size()));
        };
        apply(RecordBuilder(2084).Handle(Id::kSourceHn, kSource));
        const std::uint64_t update = logId;
        apply(RecordBuilder(2143).Handle(Id::kSourceHn, kSource).Vector(Id::kPosition, 1.0F, 2.0F, 3.0F));
        for (std::uint16_t code : c.between)
            apply(RecordBuilder(code).Handle(Id::kSourceHn, kSource));
        const std::uint64_t voice = logId;
        apply(RecordBuilder(2131).U64(kVoiceUnique, 5003).Handle(Id::kSourceHn, kSource));
        EXPECT_TRUE(dependents.GetParents(kDependencyVoice, voice).empty()) << c.name;
        EXPECT_TRUE(dependents.GetChildren(kDependencyVoice, update).empty()) << c.name;

        // The new source's own update is the next voice's parent.
        const std::uint64_t ownUpdate = logId;
        apply(RecordBuilder(2143).Handle(Id::kSourceHn, kSource).Vector(Id::kPosition, 4.0F, 5.0F, 6.0F));
        const std::uint64_t next = logId;
        apply(RecordBuilder(2131).U64(kVoiceUnique, 5004).Handle(Id::kSourceHn, kSource));
        EXPECT_EQ(dependents.GetParents(kDependencyVoice, next), (std::vector<std::uint64_t>{ownUpdate})) << c.name;
    }
}

TEST(LogBooksTest, BothBooksReadBackFromTheirFiles)
{
    const Books books;
    std::string reason;
    const std::unique_ptr<PlaybackManager> playbacks = PlaybackManager::FromJson(books.playbacks.ToJson(), reason);
    ASSERT_NE(playbacks, nullptr) << reason;
    EXPECT_EQ(playbacks->ToJson(), books.playbacks.ToJson());
    EXPECT_EQ(playbacks->GetPlaybackInfoByLogId(kVoiceFree).key, 1007U);
    EXPECT_EQ(playbacks->GetPlaybackInfoLocked(1008).cueName, std::string("TitleLayer"));
    const std::unique_ptr<DependentManager> dependents = DependentManager::FromJson(books.dependents.ToJson(), reason);
    ASSERT_NE(dependents, nullptr) << reason;
    EXPECT_EQ(dependents->GetRelations(), books.dependents.GetRelations());

    for (const std::string& broken : {std::string("[]"), std::string("{\"version\":1}"),
                                      std::string("{\"version\":1,\"entries\":[{\"kind\":1}]}"),
                                      std::string("{\"version\":1,\"entries\":[{\"kind\":\"1\"")}) {
        EXPECT_EQ(PlaybackManager::FromJson(broken, reason), nullptr) << broken;
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_EQ(DependentManager::FromJson("{\"version\":1,\"relations\":[{\"kind\":70000,\"parent\":1,\"child\":2}]}", reason),
              nullptr);
}

} // namespace
