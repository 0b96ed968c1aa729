#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QThread>

#include "build/encode/SourceDigestMemo.h"
#include "build/orchestration/CueSheetBuildWorker.h"
#include "model/KfObjectTreeSearch.h"
#include "platform/file/FileStamp.h"
#include "platform/file/ReplacingFile.h"
#include "project/KfModelIncludes.h"
#include "tests/build/orchestration/SampleBuildTestSupport.h"

// Named, so that its helpers never meet another test file's in a unity batch.
namespace QivCueSheetBuildMemoTest {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfMakeBinary::SourceDigestMemo;
using KfView::CueSheetBuildWorker;

class CueSheetBuildMemoTest : public QivBuildTest::SampleBuildTest {
protected:
    // Every file counts as settled, so that no record is read again when a
    // slow run's files settle between the builds.
    void SetUp() override
    {
        QivBuildTest::SampleBuildTest::SetUp();
        SourceDigestMemo::SetClockForTests(Qivx::Platform::FileClockNowNs() + std::int64_t{3600} * 1'000'000'000);
    }
    void TearDown() override
    {
        SourceDigestMemo::SetClockForTests(0);
        QivBuildTest::SampleBuildTest::TearDown();
    }
    // The run's result and what the encode cache's memo did in it.
    // On a thread of its own, so that a step's line can ask it to stop.
    SourceDigestMemo::Activity Build(const std::vector<KfOoCueSheet*>& sheets, int expected = 1,
                                     const std::string& stopAt = {})
    {
        CueSheetBuildWorker worker(&context_.Core(), root_, QList<KfOoCueSheet*>(sheets.begin(), sheets.end()), {pc_},
                                   {}, FindChildObject<KfOoUserSettings>(root_, false, false));
        int result = -1;
        QObject::connect(&worker, &CueSheetBuildWorker::NotifyResult, [&result](int value) { result = value; });
        QObject::connect(&worker, &CueSheetBuildWorker::NotifyProgressMainLog, [stopAt](const QString& text) {
            if (!stopAt.empty() && text.toStdString().rfind(stopAt, 0) == 0)
                QThread::currentThread()->requestInterruption();
        });
        SourceDigestMemo::RecordActivityForTests(true);
        QThread* thread = QThread::create([&worker] { worker.BuildAll(); });
        thread->start();
        EXPECT_TRUE(thread->wait(120000));
        delete thread;
        SourceDigestMemo::Activity activity = SourceDigestMemo::TakeActivityForTests();
        SourceDigestMemo::RecordActivityForTests(false);
        EXPECT_EQ(result, expected) << context_.Problems();
        return activity;
    }
};

// However many cue sheets a build makes, it writes the memo once and looks
// at each cache file only when it writes it; a build with nothing changed
// writes no memo and looks at each source and cache file once.
TEST_F(CueSheetBuildMemoTest, ABuildWritesTheMemoOnceAndLooksAtEachFileOnce)
{
    std::vector<KfOoCueSheet*> thrice;
    for (int round = 0; round < 3; ++round)
        thrice.insert(thrice.end(), sheets_.begin(), sheets_.end());
    const SourceDigestMemo::Activity first = Build(thrice);
    EXPECT_EQ(first.MemoWrites, 1);
    EXPECT_FALSE(first.StampReads.empty());
    // Each cache file once when it is written; a source can be read by
    // several encodes at once the first time.
    for (const auto& [path, reads] : first.StampReads) {
        if (path.find("/SampleGame_Cache/") != std::string::npos) {
            EXPECT_LE(reads, 2) << path;
        }
    }

    const SourceDigestMemo::Activity again = Build(thrice);
    EXPECT_EQ(again.MemoWrites, 0);
    EXPECT_EQ(again.MostStampReads(), 1);
    // The cue sheets are current: their cache files need no look.
    EXPECT_LE(again.StampReads.size(), first.StampReads.size());
}

// A build stopped between two cue sheets keeps what the first one encoded:
// the memo is written as the build ends.
TEST_F(CueSheetBuildMemoTest, AStoppedBuildWritesTheMemoOfWhatItMade)
{
    const SourceDigestMemo::Activity stopped = Build(sheets_, 0, "[2 / 3] Building");
    EXPECT_EQ(stopped.MemoWrites, 1);
    std::ifstream file(folder_.path().toStdString() + "/SampleGame/SampleGame_Cache/SourceDigests.txt");
    const std::string memo{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_NE(memo.find("\nwritten\t"), std::string::npos) << memo;
}

// A bank's information file reaches the disk with its bank, in one flush:
// one whose write the disk refuses fails the build, naming it and why, and
// neither it nor its bank is put in place; the next build writes them.
TEST_F(CueSheetBuildMemoTest, ASideFileWhoseSyncFailsAtTheStepsEndFailsTheBuild)
{
    const std::string cache = folder_.path().toStdString() + "/SampleGame/SampleGame_Cache/PC";
    const auto infoFiles = [&] {
        std::vector<std::string> names;
        if (std::filesystem::is_directory(cache))
            for (const auto& entry : std::filesystem::directory_iterator(cache))
                if (entry.path().filename().string().find("kwbInfo") != std::string::npos)
                    names.push_back(entry.path().filename().string());
        return names;
    };
    {
        const std::string suffix = "_kwbInfo.txt";
        CueSheetBuildWorker worker(&context_.Core(), root_, QList<KfOoCueSheet*>(sheets_.begin(), sheets_.end()),
                                   {pc_}, {}, FindChildObject<KfOoUserSettings>(root_, false, false));
        int result = -1;
        std::vector<std::string> errors;
        QObject::connect(&worker, &CueSheetBuildWorker::NotifyResult, [&result](int value) { result = value; });
        QObject::connect(&worker, &CueSheetBuildWorker::NotifyError,
                         [&errors](const QString& text) { errors.push_back(text.toStdString()); });
        Qivx::Platform::SetWriteFaultForTests({suffix, EIO, 0, true});
        worker.BuildAll();
        Qivx::Platform::ClearWriteFaultForTests();
        EXPECT_EQ(result, 2);
        const bool named = std::any_of(errors.begin(), errors.end(), [&](const std::string& error) {
            return error.rfind("Failed to write KWB information file. \"", 0) == 0 &&
                   error.find(suffix) != std::string::npos &&
                   error.find(Qivx::Platform::SystemErrorText(EIO)) != std::string::npos;
        });
        EXPECT_TRUE(named) << ::testing::PrintToString(errors);
        EXPECT_EQ(infoFiles(), std::vector<std::string>{});
        if (std::filesystem::is_directory(cache)) {
            for (const auto& entry : std::filesystem::directory_iterator(cache)) {
                EXPECT_NE(entry.path().extension(), ".kwbTmp") << entry.path();
            }
        }
    }
    Build(sheets_);
    EXPECT_FALSE(infoFiles().empty());
}

} // namespace QivCueSheetBuildMemoTest
