// Stored log folders as input: damaged ones open as far as they are sound
// and say which file is wrong; a repair rebuilds their side files.
#include "profiler/core/LogFolder.h"
#include "profiler/core/ProfilerImpl.h"
#include "profiler/objects/CommandRecord.h"
#include "profiler/objects/ParameterValue.h"
#include "tests/profiler/core/LogTestSupport.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/FixturePath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using namespace Qivx::Zel2::Profiler;
using QivProfilerTest::Record;

constexpr std::size_t kBulkRecords = 20;

// The session's records, then bulk records that spill into a second page.
std::vector<Record> TwoPageRecords()
{
    std::vector<Record> records = QivProfilerTest::SessionRecords();
    const std::uint64_t first = records.size();
    for (std::size_t i = 0; i < kBulkRecords; ++i)
        records.push_back(QivProfilerTest::BulkRecord(first + i, 2000000 + 1000 * i, QivProfilerTest::kBulkRecordBytes));
    return records;
}

struct Opened {
    std::vector<std::uint64_t> logIds;
    LogDirectoryInfo info;
    std::vector<std::string> messages;
    std::size_t pages = 0;
    CategoryTable categories;
    VoicePoolTypes voicePools;
};

Opened Open(const std::string& folder)
{
    ProfilerImpl_v1_2 profiler;
    std::string name = folder;
    profiler.Notify(4, {name.data()});
    profiler.Notify(2, {});
    Opened opened;
    for (const Objects::CommandBaseObjectPtr& object : profiler.GetCore().GetAllLogs())
        opened.logIds.push_back(object->GetLogId());
    opened.info = profiler.GetCore().GetLogFolderInfo();
    opened.messages = profiler.GetCore().GetMessages();
    opened.pages = profiler.GetCore().GetLogPages().size();
    opened.categories = profiler.GetCore().GetCategoryTable();
    opened.voicePools = profiler.GetCore().GetVoicePoolTypes();
    return opened;
}

// The log ids 0 to count - 1.
std::vector<std::uint64_t> FirstIds(std::uint64_t count) { return count == 0 ? std::vector<std::uint64_t>{} : QivProfilerTest::Ids(0, count - 1); }

bool Mentions(const std::vector<std::string>& messages, const std::string& text)
{
    for (const std::string& line : messages)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// A recorded folder and the damage a test does to it.
struct FolderView {
    std::string folder;
    std::string File(const char* name) const { return folder + "/" + name; }
    // The offset of the record with the given log id in the page file.
    std::uint64_t OffsetOf(std::uint64_t logId) const
    {
        LogFolderState state;
        const std::unique_ptr<LogFolder> log = LogFolder::Open(folder, state);
        std::uint64_t id = 0;
        for (std::size_t page = 0; log != nullptr && page < log->PageFile().Pages().size(); ++page)
            for (const LogPageFile::Record& record : log->PageRecords(page))
                if (id++ == logId)
                    return record.offset;
        ADD_FAILURE() << "no record " << logId;
        return 0;
    }
    void Patch(std::uint64_t offset, const std::string& bytes) const
    {
        std::string text = QivProfilerTest::ReadText(File(kPageFileName));
        text.replace(offset, bytes.size(), bytes);
        QivProfilerTest::WriteText(File(kPageFileName), text);
    }
};

class LogFolderTest : public testing::Test, protected FolderView {
protected:
    void SetUp() override
    {
        folder = QivProfilerTest::RecordLog(root_.Path(), "run", TwoPageRecords());
        ASSERT_FALSE(folder.empty());
    }
    QivProfilerTest::QuietReports quiet_;
    QivProfilerTest::TempFolder root_;
};

// A decrypter's key that the game sends is never kept in the log: only
// whether one was given, in the page file as in the record read back.
TEST_F(LogFolderTest, TheKeyAGameSendsIsNotStoredInTheLog)
{
    constexpr std::uint64_t kKey = 0x1122334455667788ULL;
    std::vector<Record> records = QivProfilerTest::SessionRecords();
    const std::uint64_t keyed = records.size();
    records.push_back(QivProfilerTest::RecordBuilder(107)
                          .U64(Objects::kSecretKeyParameter, kKey)
                          .TimeStamp(3000000)
                          .ThreadId(77)
                          .LogId(keyed)
                          .Bytes());
    const std::string keyFolder = QivProfilerTest::RecordLog(root_.Path(), "keyed", records);
    ASSERT_FALSE(keyFolder.empty());
    const std::string pages = QivProfilerTest::ReadText(keyFolder + "/" + kPageFileName);
    const std::string keyBytes("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    EXPECT_EQ(pages.find(keyBytes), std::string::npos) << "the key is in the page file";

    ProfilerImpl_v1_2 profiler;
    std::string name = keyFolder;
    profiler.Notify(4, {name.data()});
    profiler.Notify(2, {});
    bool found = false;
    for (const Objects::CommandBaseObjectPtr& object : profiler.GetCore().GetAllLogs()) {
        if (object->GetLogId() != keyed)
            continue;
        found = true;
        for (const Objects::ParameterEntry& entry : object->GetParameters())
            if (entry.id == Objects::kSecretKeyParameter) {
                std::uint64_t value = 0;
                Objects::GetParameterValue(entry, value);
                EXPECT_EQ(value, ~std::uint64_t(0)) << "given, and nothing more";
            }
    }
    EXPECT_TRUE(found);
}

TEST_F(LogFolderTest, ASoundFolderNeedsNoRepairAndReadsBackWhole)
{
    ProfilerImpl_v1_2 profiler;
    const auto [repair, size] = profiler.GetCore().CheckLogRepair(folder);
    EXPECT_FALSE(repair);
    std::uint64_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.file_size();
    EXPECT_EQ(size, files);
    EXPECT_EQ(profiler.GetCore().CheckLogRepair(""), std::make_pair(false, std::uint64_t(0)));

    const Opened opened = Open(folder);
    EXPECT_EQ(opened.logIds, FirstIds(21 + kBulkRecords));
    EXPECT_EQ(opened.pages, 2U);
    EXPECT_TRUE(opened.messages.empty());
    EXPECT_EQ(opened.categories, (CategoryTable{{3, 0, "BGM"}}));
    EXPECT_EQ(opened.voicePools, (VoicePoolTypes{{0x7F00CC00, 32}}));
}

struct Damage {
    const char* name;
    const char* file;
    std::function<void(const FolderView&)> apply;
    // Records readable before the damage, and the pages they are on.
    std::uint64_t readable;
};

TEST_F(LogFolderTest, DamagedFoldersOpenAsFarAsTheyAreSoundAndNameTheFile)
{
    const std::uint64_t all = 21 + kBulkRecords;
    const auto header = [](const std::string& text) {
        return [text](const FolderView& t) { QivProfilerTest::WriteText(t.File(kHeaderFileName), text); };
    };
    const std::vector<Damage> cases = {
        {"header removed", kHeaderFileName, [](const FolderView& t) { std::filesystem::remove(t.File(kHeaderFileName)); }, all},
        {"header cut", kHeaderFileName,
         [](const FolderView& t) {
             const std::string text = QivProfilerTest::ReadText(t.File(kHeaderFileName));
             QivProfilerTest::WriteText(t.File(kHeaderFileName), text.substr(0, text.size() / 2));
         },
         all},
        {"header not JSON", kHeaderFileName, header("logs: many\n"), all},
        {"header empty", kHeaderFileName, header(""), all},
        {"header of another version", kHeaderFileName, header("{\"version\":3}"), all},
        {"header of a log that was not closed", kHeaderFileName,
         [](const FolderView& t) {
             std::string text = QivProfilerTest::ReadText(t.File(kHeaderFileName));
             text.replace(text.find("\"complete\":true"), 15, "\"complete\":false");
             QivProfilerTest::WriteText(t.File(kHeaderFileName), text);
         },
         all},
        {"playback file empty", kPlaybackFileName,
         [](const FolderView& t) { QivProfilerTest::WriteText(t.File(kPlaybackFileName), ""); }, all},
        {"dependency file not JSON", kDependentFileName,
         [](const FolderView& t) { QivProfilerTest::WriteText(t.File(kDependentFileName), "{]"); }, all},
        {"page list disagrees", kHeaderFileName,
         [](const FolderView& t) {
             std::string text = QivProfilerTest::ReadText(t.File(kHeaderFileName));
             const std::size_t at = text.find("\"count\":");
             text.replace(at, 9, "\"count\":9");
             QivProfilerTest::WriteText(t.File(kHeaderFileName), text);
         },
         all},
        {"page file cut in its second page", kPageFileName,
         [](const FolderView& t) {
             std::filesystem::resize_file(t.File(kPageFileName), t.OffsetOf(21 + 17) + 100);
         },
         21 + 17},
        {"page file empty", kPageFileName,
         [](const FolderView& t) { std::filesystem::resize_file(t.File(kPageFileName), 0); }, 0},
        {"second page of garbage", kPageFileName,
         [](const FolderView& t) { t.Patch(LogPageFile::kPageBytes, std::string(4096, '\xEE')); }, 21 + 15},
        {"a length past its page", kPageFileName,
         [](const FolderView& t) { t.Patch(t.OffsetOf(12), std::string("\x00\x50\x00\x00", 4)); }, 12},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.name);
        const std::string folder = QivProfilerTest::RecordLog(root_.Path(), "damaged", TwoPageRecords());
        damage.apply(FolderView{folder});

        ProfilerImpl_v1_2 profiler;
        EXPECT_TRUE(profiler.GetCore().CheckLogRepair(folder).first);
        const Opened opened = Open(folder);
        EXPECT_TRUE(Mentions(opened.messages, damage.file)) << (opened.messages.empty() ? "" : opened.messages[0]);
        ASSERT_GE(opened.logIds.size(), damage.readable);
        EXPECT_EQ(std::vector<std::uint64_t>(opened.logIds.begin(), opened.logIds.begin() + std::ptrdiff_t(damage.readable)),
                  FirstIds(damage.readable));
        EXPECT_EQ(opened.info.recordCount, opened.logIds.size());
        std::filesystem::remove_all(folder);
    }
}

// The page list's log ids and times decide which pages a look-up reads: a
// header whose ranges disagree with the records of their page (a digit
// flipped) is said, and every record is still found by its id and its time.
TEST_F(LogFolderTest, APageListWhoseIdsOrTimesDisagreeWithItsPagesIsSaidAndEveryRecordIsFound)
{
    std::vector<LogPageInfo> sound;
    {
        LogFolderState state;
        const std::unique_ptr<LogFolder> log = LogFolder::Open(folder, state);
        ASSERT_NE(log, nullptr);
        sound = log->PageFile().Pages();
    }
    ASSERT_EQ(sound.size(), 2U);
    struct Shift {
        const char* name;
        int page; // -1: the log's own field
        const char* field;
        std::uint64_t value;
    };
    const std::vector<Shift> cases = {
        {"second page's first id past its own", 1, "firstLogId", sound[1].lastLogId},
        {"first page's last id short", 0, "lastLogId", sound[0].firstLogId},
        {"first page's last time early", 0, "lastTime", sound[0].firstTime},
        {"second page's first time late", 1, "firstTime", sound[1].lastTime},
        {"log's first time late", -1, "firstTime", sound[1].firstTime},
        {"log's end time early", -1, "endTime", sound[1].firstTime},
    };
    for (const Shift& shift : cases) {
        SCOPED_TRACE(shift.name);
        const std::string damaged = QivProfilerTest::RecordLog(root_.Path(), "ranges", TwoPageRecords());
        const std::string headerPath = damaged + "/" + kHeaderFileName;
        std::string text = QivProfilerTest::ReadText(headerPath);
        std::size_t at = shift.page < 0 ? 0 : text.find("\"pages\":");
        for (int page = 0; page <= shift.page; ++page)
            at = text.find("{", at + 1);
        const std::string key = std::string("\"") + shift.field + "\":";
        at = text.find(key, at) + key.size();
        text.replace(at, text.find_first_of(",}", at) - at, std::to_string(shift.value));
        QivProfilerTest::WriteText(headerPath, text);

        ProfilerImpl_v1_2 profiler;
        EXPECT_TRUE(profiler.GetCore().CheckLogRepair(damaged).first);
        std::string name = damaged;
        profiler.Notify(4, {name.data()});
        profiler.Notify(2, {});
        const std::vector<std::string> messages = profiler.GetCore().GetMessages();
        EXPECT_TRUE(Mentions(messages, kHeaderFileName)) << (messages.empty() ? "" : messages[0]);
        for (const LogPageInfo& page : sound) {
            for (const std::uint64_t id : {page.firstLogId, page.lastLogId}) {
                const Objects::CommandBaseObjectPtr found = profiler.GetCore().FindLogById(id);
                EXPECT_NE(found, nullptr) << "log id " << id;
                if (found != nullptr) {
                    EXPECT_EQ(found->GetLogId(), id);
                }
            }
            for (const std::uint64_t time : {page.firstTime, page.lastTime})
                EXPECT_NE(profiler.GetCore().FindLogAtTime(time), nullptr) << "time " << time;
        }
        EXPECT_EQ(profiler.GetCore().GetLogsByIdRange(0, ~std::uint64_t(0)).size(), 21 + kBulkRecords);
        const LogDirectoryInfo info = profiler.GetCore().GetLogFolderInfo();
        EXPECT_EQ(info.firstTime, sound[0].firstTime);
        EXPECT_EQ(info.endTime, sound[1].lastTime);
        std::filesystem::remove_all(damaged);
    }
}

// Each file of a log folder as a folder, a link to nothing or to a device, a
// FIFO, empty, cut or of random bytes: the folder opens or is refused at
// once, never blocking, reading without end or aborting, and a message
// names the file.
TEST_F(LogFolderTest, EachFileOfTheFolderOfEachKindIsNamedAndNeverHangsTheOpen)
{
    for (const char* name : {kHeaderFileName, kPlaybackFileName, kDependentFileName, kPageFileName}) {
        for (const QivTest::DamageKind kind : QivTest::AllDamageKinds()) {
            const std::string what = std::string(name) + " as " + QivTest::DamageName(kind);
            SCOPED_TRACE(what);
            const std::string damaged = QivProfilerTest::RecordLog(root_.Path(), "damaged", TwoPageRecords());
            const std::string path = damaged + "/" + name;
            if (!QivTest::MakeDamaged(path, kind, QivProfilerTest::ReadText(path)))
                continue; // no permission means nothing to root
            Opened opened;
            QivTest::RunWithinPatience(
                [&] {
                    SCOPED_TRACE(what);
                    // Whether a folder without a page file to read is a log
                    // to repair is the page file's own question.
                    ProfilerImpl_v1_2 profiler;
                    const bool repair = profiler.GetCore().CheckLogRepair(damaged).first;
                    if (name != kPageFileName) {
                        EXPECT_TRUE(repair);
                    }
                    opened = Open(damaged);
                },
                what);
            EXPECT_TRUE(Mentions(opened.messages, name)) << (opened.messages.empty() ? "" : opened.messages[0]);
            std::filesystem::remove_all(damaged);
        }
    }
}

TEST_F(LogFolderTest, ARepairRebuildsTheSideFilesWithProgressAfterEveryPage)
{
    const std::string original = QivProfilerTest::ReadText(File(kPlaybackFileName));
    std::filesystem::remove(File(kHeaderFileName));
    std::filesystem::remove(File(kPlaybackFileName));
    ProfilerImpl_v1_2 profiler;
    EXPECT_TRUE(profiler.GetCore().CheckLogRepair(folder).first);

    // Stopped after the first page: nothing is written.
    std::vector<std::uint64_t> seen;
    RepairProgress stop = [&](std::uint64_t current, std::uint64_t, std::string) {
        seen.push_back(current);
        return false;
    };
    std::string name = folder;
    EXPECT_TRUE(profiler.Notify(12, {name.data(), &stop}));
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1}));
    EXPECT_FALSE(std::filesystem::exists(File(kHeaderFileName)));

    std::vector<std::pair<std::uint64_t, std::uint64_t>> steps;
    RepairProgress all = [&](std::uint64_t current, std::uint64_t maximum, std::string text) {
        steps.emplace_back(current, maximum);
        EXPECT_FALSE(text.empty());
        return true;
    };
    EXPECT_TRUE(profiler.Notify(12, {name.data(), &all}));
    EXPECT_EQ(steps, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2}, {2, 2}}));
    EXPECT_FALSE(profiler.GetCore().CheckLogRepair(folder).first);
    EXPECT_EQ(QivProfilerTest::ReadText(File(kPlaybackFileName)), original);
    const Opened opened = Open(folder);
    EXPECT_EQ(opened.logIds, FirstIds(21 + kBulkRecords));
    EXPECT_TRUE(opened.messages.empty());
    EXPECT_EQ(opened.categories, (CategoryTable{{3, 0, "BGM"}}));
    EXPECT_EQ(opened.voicePools, (VoicePoolTypes{{0x7F00CC00, 32}}));
}

TEST_F(LogFolderTest, ARepairFindsWhereARecordEndsWhoseLengthIsDamaged)
{
    // A length that claims more than its page holds, one shorter than a
    // header, or none at all: the record's items say where it ends, and a
    // record without a LogId item (as the monitor's own packets are) ends
    // where the next sound record starts. The first record of the log is no
    // different from a later one.
    std::vector<Record> unmeasured = TwoPageRecords();
    unmeasured[0] = QivProfilerTest::RecordBuilder(2141).U64(275, 0x01000100).TimeStamp(1000000).ThreadId(77).Bytes();
    const FolderView plain{folder};
    const FolderView opening{QivProfilerTest::RecordLog(root_.Path(), "opening", unmeasured)};
    // Logs the console profiler recorded from preview_game --play of the
    // sample. Neither the session's first record nor a performance record
    // carries a LogId item, and read past their ends the headers behind
    // them parse as items: in the first two the first record's items run on
    // to a later record's LogId (18,528 and 18,584 bytes on), in the second
    // a performance record's too; the third is one where they do not.
    std::vector<FolderView> played;
    for (const char* name : {"play-1", "play-2", "play-3"}) {
        played.push_back({root_ / name});
        std::filesystem::copy(QivTest::FixturePath(std::string("profiler-logs/") + name), played.back().folder);
    }
    const std::uint64_t twoPages = 21 + kBulkRecords;
    const std::string tooLong("\x00\x50\x00\x00", 4), none(4, '\0'), allOnes("\xFF\xFF\xFF\xF8", 4);
    const struct {
        const FolderView* log;
        std::uint64_t record;
        const std::string* length;
        // Records in the log, every one of them kept.
        std::uint64_t records;
    } cases[] = {
        {&plain, 12, &tooLong, twoPages},   {&plain, 12, &none, twoPages},     {&plain, 0, &none, twoPages},
        {&opening, 0, &tooLong, twoPages},  {&opening, 0, &none, twoPages},    {&played[0], 0, &allOnes, 247},
        {&played[0], 0, &none, 247},        {&played[1], 0, &allOnes, 531},    {&played[1], 62, &allOnes, 531},
        {&played[1], 300, &allOnes, 531},   {&played[2], 0, &allOnes, 244},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log->folder + " record " + std::to_string(c.record));
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : std::filesystem::directory_iterator(c.log->folder))
            files.emplace_back(entry.path().string(), QivProfilerTest::ReadText(entry.path().string()));
        const Opened whole = Open(c.log->folder);
        ASSERT_EQ(whole.info.recordCount, c.records);
        const std::uint64_t offset = c.log->OffsetOf(c.record);
        const std::string length = QivProfilerTest::ReadText(c.log->File(kPageFileName)).substr(offset, 4);
        c.log->Patch(offset, *c.length);
        ProfilerImpl_v1_2 profiler;
        std::string name = c.log->folder;
        EXPECT_TRUE(profiler.Notify(12, {name.data()}));
        EXPECT_FALSE(profiler.GetCore().CheckLogRepair(c.log->folder).first);
        EXPECT_EQ(QivProfilerTest::ReadText(c.log->File(kPageFileName)).substr(offset, 4), length);
        const Opened repaired = Open(c.log->folder);
        EXPECT_EQ(repaired.info.recordCount, c.records);
        EXPECT_EQ(repaired.logIds, whole.logIds);
        for (const auto& [path, text] : files)
            QivProfilerTest::WriteText(path, text);
    }
}

TEST_F(LogFolderTest, AFolderOfTheOlderFormatIsRecognisedAndNotRead)
{
    const std::string old = root_ / "old";
    std::filesystem::create_directory(old);
    QivProfilerTest::WriteText(old + "/logs.profv3", std::string(256, '\x01'));
    ProfilerImpl_v1_2 profiler;
    EXPECT_FALSE(profiler.GetCore().CheckLogRepair(old).first);
    const Opened opened = Open(old);
    EXPECT_TRUE(opened.logIds.empty());
    EXPECT_TRUE(Mentions(opened.messages, ".profv3"));
}

} // namespace
