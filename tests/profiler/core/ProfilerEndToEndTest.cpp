// A log recorded from the runtime itself: the monitor logs in process while
// the sample cues play, the packets of its send buffer go to the instance as
// a connector hands them on, and the folder is opened again by a fresh
// instance and exported.
#include "profiler/core/JsonFields.h"
#include "profiler/core/LogFolder.h"
#include "profiler/core/ProfilerImpl.h"
#include "profiler/objects/CommandRecord.h"
#include "runtime/base/QivSjRbf.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "tests/profiler/OfflineCueSheet.h"
#include "tests/profiler/RuntimeRecordMix.h"
#include "tests/profiler/core/LogTestSupport.h"
#include "tests/runtime/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace Qivx::Zel2::Profiler;

std::size_t MoveRecords(Profiler& profiler) { return QivProfilerTest::MoveMonitorRecords(profiler); }

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

rapidjson::Document ParseFile(const std::string& path)
{
    rapidjson::Document document;
    std::string reason;
    EXPECT_TRUE(Json::ParseObject(QivProfilerTest::ReadText(path), document, reason)) << path << ": " << reason;
    return document;
}

TEST(ProfilerEndToEndTest, ARuntimeSessionRecordsAFolderThatAFreshInstanceOpensAndExports)
{
    std::size_t started = 0;
    QivProfilerTest::TempFolder root;
    std::string folder;
    std::uint64_t recordCount = 0;
    LogDirectoryInfo recorded;
    std::string sheetName;
    {
        QivProfilerTest::OfflineCueSheet sheet(8);
        OfflineHarness& harness = sheet.Harness();
        QivKestoExKcbHn kcb = sheet.Kcb();
        ASSERT_NE(kcb, nullptr);
        sheetName = qivKestoExKcb_GetName(kcb);
        ProfilerImpl_v1_2 profiler;
        profiler.SetLogCallback([&](ReceivedEventType type, Profiler::EventParameter parameters) {
            if (type == LogStart)
                folder = static_cast<const char*>(parameters[1]);
            return true;
        });
        std::string rootText = root.Path();
        profiler.Notify(8, {rootText.data()});
        ASSERT_TRUE(profiler.Notify(0, {}));

        // The session's opening record and state dump come first.
        LogCapture log(0xFFFFFFFFU, true);
        MoveRecords(profiler);
        std::vector<QivKestoExPlayerHn> players;
        const std::int32_t cues = std::min(qivKestoExKcb_GetNumCues(kcb), 4);
        for (std::int32_t i = 0; i < cues; ++i) {
            QivKestoExKcbCueRow cue{};
            ASSERT_EQ(qivKestoExKcb_GetCueRow(kcb, i, &cue), 1);
            QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
            qivKestoExPlayer_SetCueId(player, kcb, static_cast<std::int32_t>(cue.cueId));
            if (qivKestoExPlayer_Start(player) != QIVKESTOEX_INVALID_PLAYBACK_ID)
                ++started;
            players.push_back(player);
            harness.Execute(2);
            MoveRecords(profiler);
        }
        ASSERT_GT(started, 0U);
        // The records of what the monitor measures and notices, as a
        // runtime writes them.
        QivKestoLogRecord(2).Text("error_string", "E2010030101:Invalid cue name.").Write("Error");
        QivProfilerTest::WritePerformanceSample(1, 3.5, 2);
        QivKestoLogRecord(1)
            .Float("MomentaryValue", -20.0)
            .Float("ShortTermValue", -21.0)
            .Float("IntegratedValue", -23.0)
            .Write("LoudnessInfo");
        MoveRecords(profiler);
        for (QivKestoExPlayerHn player : players)
            qivKestoExPlayer_Stop(player);
        harness.Execute(8);
        for (QivKestoExPlayerHn player : players)
            qivKestoExPlayer_Destroy(player);
        MoveRecords(profiler);
        ASSERT_TRUE(profiler.Notify(1, {}));
        recordCount = profiler.GetCore().GetLogHeader()->recordCount;
        recorded = profiler.GetCore().GetLogFolderInfo();
    }

    // The folder: four files, three of them JSON, records at the front.
    ASSERT_FALSE(folder.empty());
    for (const char* name : {kPageFileName, kHeaderFileName, kPlaybackFileName, kDependentFileName})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + name)) << name;
    const rapidjson::Document header = ParseFile(folder + "/" + kHeaderFileName);
    EXPECT_EQ(header["recordCount"].GetUint64(), recordCount);
    EXPECT_TRUE(header["complete"].GetBool());
    ParseFile(folder + "/" + kDependentFileName);
    const rapidjson::Document playbacks = ParseFile(folder + "/" + kPlaybackFileName);
    // Every cue was started and stopped while logging: each is booked by
    // its start, with its names, and ends after it began.
    std::vector<std::uint64_t> openings;
    for (const auto& entry : playbacks["entries"].GetArray())
        if (entry["kind"].GetUint() == kPlaybackKindCue && !entry["child"].GetBool()) {
            openings.push_back(entry["logIndex"].GetUint64());
            EXPECT_STRNE(entry["cue"].GetString(), "");
            EXPECT_EQ(entry["cueSheet"].GetString(), sheetName);
            EXPECT_NE(entry["end"].GetUint64(), kNoValue);
            EXPECT_GE(entry["end"].GetUint64(), entry["start"].GetUint64());
        }
    EXPECT_EQ(openings.size(), started);
    const std::vector<std::uint8_t> pages = ReadBytes(folder + "/" + kPageFileName);
    ASSERT_GE(pages.size(), 128U);
    EXPECT_NE(std::count(pages.begin(), pages.begin() + 128, 0), 128);

    ProfilerImpl_v1_2 fresh;
    EXPECT_FALSE(fresh.GetCore().CheckLogRepair(folder).first);
    QivProfilerTest::EventLog events;
    fresh.GetCore().AddListener(&events);
    std::string name = folder;
    fresh.Notify(4, {name.data()});
    fresh.Notify(2, {});
    fresh.GetCore().RemoveListener(&events);
    ASSERT_EQ(events.Names(), (std::vector<std::string>{"AllReset", "LoadLogObjects", "PageLogLoaded"}));
    const LogDirectoryInfo loaded = events.Events()[2].info;
    EXPECT_EQ(loaded.recordCount, recordCount);
    EXPECT_EQ(loaded.firstTime, recorded.firstTime);
    EXPECT_EQ(loaded.endTime, recorded.endTime);
    EXPECT_EQ(events.Events()[1].objects, recordCount) << "the session is shorter than 20 s";

    // Each cue's opening record is the playback-id record the books name.
    for (const std::uint64_t logId : openings) {
        const Objects::CommandBaseObjectPtr object = fresh.GetCore().FindLogById(logId);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetCommandId(), 86U);
    }
    // One page: every query answers with all of it.
    const CommandObjects all = fresh.GetCore().GetAllLogs();
    ASSERT_EQ(all.size(), recordCount);
    EXPECT_EQ(fresh.GetCore().GetLogsByIdRange(3, 4).size(), recordCount);
    EXPECT_EQ(fresh.GetCore().GetLogsInTimeRange(all[5]->GetTimeStamp(), all[5]->GetTimeStamp()).size(), recordCount);

    // The export: one row per record, more for the status records.
    std::size_t rows = 0;
    std::size_t performance = 0;
    for (const Objects::CommandBaseObjectPtr& object : all) {
        const std::uint32_t command = object->GetCommandId();
        rows += command == 138 ? 6 : command == 155 || command == 191 ? 3 : command == 156 || command == 144 ? 2 : 1;
        performance += command == 138 ? 1 : 0;
    }
    EXPECT_EQ(performance, 1U);
    EXPECT_TRUE(fresh.Notify(5, {}));
    const QivProfilerTest::CsvReading reading = QivProfilerTest::ReadCsv(folder + "/log.csv");
    ASSERT_TRUE(reading.read) << reading.error;
    EXPECT_EQ(reading.rows, rows);
    EXPECT_EQ(reading.pandasRows, reading.rows);
    EXPECT_EQ(reading.types.at("CPU Load"), performance);
    EXPECT_GE(reading.types.at("Error"), 1U);
    EXPECT_TRUE(std::is_sorted(reading.logIds.begin(), reading.logIds.end()));
}

} // namespace
