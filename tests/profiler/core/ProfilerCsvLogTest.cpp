// The CSV export of Notify 5, read back by Python's csv module and pandas.
#include "profiler/core/ProfilerCsvLog.h"
#include "profiler/core/ProfilerImpl.h"
#include "profiler/core/LogFolder.h"
#include "tests/profiler/core/LogTestSupport.h"
#include "platform/file/ReplacingFile.h"
#include "tests/support/DamagedFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace Qivx::Zel2::Profiler;
using QivProfilerTest::CsvReading;
using QivProfilerTest::ReadCsv;

const std::vector<std::string> kColumns = {"LogID", "Time", "Type", "Action", "Command", "Name", "Value", "Thread ID"};
// The session's 21 records, with 5 more rows of the performance sample, 2
// of the loudness sample and 1 of the streaming sample.
constexpr std::size_t kSessionRows = 21 + 5 + 2 + 1;

// The 13 parameters of an export request; lists given as codes.
struct Request {
    explicit Request(std::string from) : folder(std::move(from)) {}
    std::string folder;
    std::string name;
    std::string output;
    std::int32_t first = -1;
    std::int32_t last = -1;
    std::vector<std::uint8_t> lists[4];
    std::uint64_t counts[4] = {};
    std::vector<void*> Parameters()
    {
        std::vector<void*> parameters = {folder.data(), name.data(), output.data(), &first, &last};
        for (int i = 0; i < 4; ++i) {
            counts[i] = lists[i].size();
            parameters.push_back(&counts[i]);
            parameters.push_back(lists[i].empty() ? nullptr : lists[i].data());
        }
        return parameters;
    }
};

class ProfilerCsvLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = QivProfilerTest::RecordLog(root_.Path(), "session", QivProfilerTest::SessionRecords());
        ASSERT_FALSE(folder_.empty());
    }
    CsvReading Export(Request request)
    {
        std::vector<void*> parameters = request.Parameters();
        EXPECT_TRUE(profiler_.Notify(5, parameters));
        const std::string name = request.name.empty() ? "log.csv" : request.name;
        const std::string folder = request.output.empty() ? request.folder : request.output;
        const CsvReading reading = ReadCsv(folder + "/" + name);
        EXPECT_TRUE(reading.read) << reading.error;
        return reading;
    }

    QivProfilerTest::QuietReports quiet_;
    QivProfilerTest::TempFolder root_;
    std::string folder_;
    ProfilerImpl_v1_2 profiler_;
};

TEST_F(ProfilerCsvLogTest, EachExportWritesANewFileThatCsvReadersReadWithOneRowPerRecordAndItsExpansions)
{
    for (const char* name : {"log.csv", "log 1.csv", "log 2.csv"}) {
        EXPECT_TRUE(profiler_.Notify(5, {folder_.data()}));
        const CsvReading reading = ReadCsv(folder_ + "/" + name);
        ASSERT_TRUE(reading.read) << name << ": " << reading.error;
        EXPECT_EQ(reading.columns, kColumns);
        EXPECT_EQ(reading.pandasColumns, kColumns);
        EXPECT_EQ(reading.rows, kSessionRows);
        EXPECT_EQ(reading.pandasRows, kSessionRows);
        EXPECT_EQ(reading.widths, std::vector<std::size_t>{8});
        EXPECT_EQ(reading.types.at("CPU Load"), 1U);
        EXPECT_EQ(reading.types.at("Loudness (Momentary)"), 1U);
        EXPECT_EQ(reading.types.at("Error"), 1U);
        EXPECT_EQ(reading.types.at("Warning"), 1U);
    }
    EXPECT_EQ(ProfilerCsvLog::FreeFileName(folder_, "log.csv"), "log 3.csv");
    EXPECT_EQ(ProfilerCsvLog::FreeFileName(folder_, "other.csv"), "other.csv");
}

// Another export takes the free name while this one writes: each keeps a
// file of its own, and this one says the name it took.
TEST_F(ProfilerCsvLogTest, ANameTakenWhileTheExportWritesKeepsItsFileAndTheExportTakesTheNextNumber)
{
    std::filesystem::create_symlink("nowhere", folder_ + "/log 1.csv");
    Qivx::Platform::SetRenameFaultForTests(
        {"/log.csv", 0, [this] { QivProfilerTest::WriteText(folder_ + "/log.csv", "the other export\n"); }});
    Request request{folder_};
    std::vector<void*> parameters = request.Parameters();
    EXPECT_TRUE(profiler_.Notify(5, parameters));
    Qivx::Platform::ClearRenameFaultForTests();
    EXPECT_EQ(QivProfilerTest::ReadText(folder_ + "/log.csv"), "the other export\n");
    // A link to nothing holds its name too.
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ + "/log 1.csv"));
    EXPECT_EQ(ReadCsv(folder_ + "/log 2.csv").rows, kSessionRows);
    const std::vector<std::string> messages = profiler_.GetCore().GetMessages();
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ProfilerCsvLogTest, CellsOfARecordFollowItsRowAndKeepTheColumns)
{
    Request request{folder_};
    request.name = "cells.csv";
    Export(request);
    const std::string text = QivProfilerTest::ReadText(folder_ + "/cells.csv");
    // The performance sample's first row, 10 ms after the start of logging,
    // and the cells whose texts held commas and line breaks.
    EXPECT_NE(text.find("\n10,00:00:00.010,CPU Load,Update Performance,MakePerformanceInfoPacket,,12.5,77\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Error Log,E2010030101:Invalid cue name  \"Nothing\".,"), std::string::npos);
    EXPECT_NE(text.find("User Log,checkpoint reached,"), std::string::npos);
    EXPECT_NE(text.find("\n5,00:00:00.005,Cue,Play,ExPlaybackId,TitleLoop,Playback ID: 0x7,77\n"), std::string::npos);
    EXPECT_NE(text.find("\n19,00:00:00.019,Cue,Stop,ExPlaybackInfo_FreeInfo,TitleLoop,Playback ID: 0x7,77\n"), std::string::npos);
}

TEST_F(ProfilerCsvLogTest, FilterAndAllowListsWorkRowByRow)
{
    Request cpu{folder_};
    cpu.name = "no-cpu.csv";
    cpu.lists[0] = {13};
    const CsvReading withoutCpu = Export(cpu);
    EXPECT_EQ(withoutCpu.rows, kSessionRows - 1);
    EXPECT_EQ(withoutCpu.types.count("CPU Load"), 0U);
    EXPECT_EQ(withoutCpu.types.at("Voice Count"), 1U);

    Request errors{folder_};
    errors.name = "errors.csv";
    errors.lists[2] = {5};
    // The allow list wins over a filter on the same side.
    errors.lists[0] = {5};
    const CsvReading onlyErrors = Export(errors);
    EXPECT_EQ(onlyErrors.rows, 1U);
    EXPECT_EQ(onlyErrors.types.at("Error"), 1U);

    Request actions{folder_};
    actions.name = "stops.csv";
    actions.lists[3] = {2};
    const CsvReading stops = Export(actions);
    EXPECT_EQ(stops.rows, 4U) << "two voices and two playbacks freed";
}

TEST_F(ProfilerCsvLogTest, PagesCountFromOneAndBothBoundsAreIncluded)
{
    std::vector<QivProfilerTest::Record> records;
    for (std::uint64_t i = 0; i < 40; ++i)
        records.push_back(QivProfilerTest::BulkRecord(i, 1000000 + 1000 * i, 262144));
    const std::string bulk = QivProfilerTest::RecordLog(root_.Path(), "bulk", records);
    struct Case {
        std::int32_t first;
        std::int32_t last;
        std::uint64_t firstId;
        std::size_t rows;
    };
    const std::vector<Case> cases = {{2, 2, 16, 16}, {0, 0, 0, 40}, {-1, -1, 0, 40}, {3, 0, 32, 8}, {0, 1, 0, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " to " + std::to_string(c.last));
        Request request{bulk};
        request.first = c.first;
        request.last = c.last;
        request.name = "pages " + std::to_string(c.first) + " " + std::to_string(c.last) + ".csv";
        const CsvReading reading = Export(request);
        ASSERT_EQ(reading.rows, c.rows);
        EXPECT_EQ(reading.logIds.front(), c.firstId);
        EXPECT_EQ(reading.logIds.back(), c.firstId + c.rows - 1);
    }
}

TEST_F(ProfilerCsvLogTest, TheOutputFolderAndTheCurrentLogAreTheDefaultsAndNoLogWritesNothing)
{
    QivProfilerTest::TempFolder other;
    Request request{folder_};
    request.output = other.Path();
    Export(request);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/log.csv"));

    // Without a folder: the current log, here the one just opened.
    std::string name = folder_;
    profiler_.Notify(4, {name.data()});
    profiler_.Notify(2, {});
    EXPECT_TRUE(profiler_.Notify(5, {}));
    EXPECT_EQ(ReadCsv(folder_ + "/log.csv").rows, kSessionRows);

    ProfilerImpl_v1_2 empty;
    EXPECT_FALSE(empty.Notify(5, {}));
    std::string missing = root_ / "missing";
    EXPECT_FALSE(empty.Notify(5, {missing.data()}));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(empty.GetCore().GetMessages().size(), 2U);
}

} // namespace

namespace {

// A folder whose header is a FIFO (or any side file that cannot be read):
// the export names the file, says it was skipped, and writes every record.
TEST_F(ProfilerCsvLogTest, ADamagedSideFileIsSkippedAndTheExportSaysItIsComplete)
{
    const std::string header = folder_ + "/" + kHeaderFileName;
    ASSERT_TRUE(QivTest::MakeDamaged(header, QivTest::DamageKind::Fifo, QivProfilerTest::ReadText(header)));
    QivTest::RunWithinPatience(
        [&] {
            ProfilerImpl_v1_2 profiler;
            Request request{folder_};
            std::vector<void*> parameters = request.Parameters();
            ASSERT_TRUE(profiler.Notify(5, parameters));
            EXPECT_EQ(ReadCsv(folder_ + "/log.csv").rows, kSessionRows);
            const std::vector<std::string> messages = profiler.GetCore().GetMessages();
            ASSERT_GE(messages.size(), 2U);
            EXPECT_NE(messages.front().find(kHeaderFileName), std::string::npos) << messages.front();
            EXPECT_EQ(messages.back(), "CSV export: what the lines above name was skipped; " + folder_ +
                                           "/log.csv is complete with every record the log's pages hold");
        },
        "the export of a log whose header is a FIFO");
}

} // namespace
