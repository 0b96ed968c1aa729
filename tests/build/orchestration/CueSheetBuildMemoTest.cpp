#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <QCryptographicHash>
#include <QThread>

#include "build/encode/SourceDigestMemo.h"
#include "build/orchestration/CueSheetBuildWorker.h"
#include "build/orchestration/RunCueSheetBuild.h"
#include "build/pack/WaveBankPacker.h"
#include "framework/objects/Selka2Tree.h"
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
    // The sample's cue sheet "BGM" and `copies` copies of it, "BGM1" on.
    std::vector<KfOoCueSheet*> SheetsLikeBgm(int copies)
    {
        const auto bgm =
            std::find_if(sheets_.begin(), sheets_.end(), [](KfOoCueSheet* s) { return s->GetName() == "BGM"; });
        if (bgm == sheets_.end())
            return {};
        std::vector<KfOoCueSheet*> sheets{*bgm};
        for (int i = 1; i <= copies; ++i) {
            auto* copy = static_cast<KfOoCueSheet*>(Qivx::Selka::CloneTree(*bgm, true));
            copy->SetName("BGM" + std::to_string(i));
            if (!Qivx::Selka::AppendChild((*bgm)->GetParent(), copy))
                return {};
            const auto cues = FindChildObjects<KfOoCueSynthCue>(copy, true, false);
            for (KfOoCueSynthActionTrack* track : FindChildObjects<KfOoCueSynthActionTrack>(copy, true, true))
                track->SetTargetObject(cues.empty() ? nullptr : cues.front());
            sheets.push_back(copy);
        }
        return sheets;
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

// A build that records the whole project lists the cache at its end, and the
// memo written after it takes what that listing found: a cue sheet found
// current costs its cache files no second look, however many they are.
TEST_F(CueSheetBuildMemoTest, TheMemoTakesTheStampsOfTheWholeProjectsListing)
{
    KfOoUserSettings* settings = FindChildObject<KfOoUserSettings>(root_, false, false);
    const auto run = [&] {
        SourceDigestMemo::RecordActivityForTests(true);
        EXPECT_TRUE(Utils::RunCueSheetBuild(&context_.Core(), root_, sheets_, {pc_}, {}, settings, false, nullptr,
                                            true))
            << context_.Problems();
        SourceDigestMemo::Activity activity = SourceDigestMemo::TakeActivityForTests();
        SourceDigestMemo::RecordActivityForTests(false);
        return activity;
    };
    run();
    // A new file in the project's folder is an input of the whole project's
    // record, none of a cue sheet's: every step is found current, and the
    // memo, which now records that file, is written.
    std::ofstream(folder_.path().toStdString() + "/SampleGame/Csv/Notes.csv") << "Type,Path\n";
    const SourceDigestMemo::Activity current = run();
    ASSERT_EQ(current.MemoWrites, 1);
    for (const auto& [path, reads] : current.StampReads) {
        EXPECT_EQ(path.find("/SampleGame_Cache/"), std::string::npos) << path << " looked at " << reads << " times";
    }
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

// Cue sheets whose banks hold the same bytes: the first packs them, the
// banks of every later one are copies of those while they wait for their
// names (within a build's first steps), and each sheet's KCB holds the
// digest of the stream bank it plays.
TEST_F(CueSheetBuildMemoTest, SheetsOfTheSameBanksCopyTheBanksPackedForTheFirst)
{
    const std::vector<KfOoCueSheet*> sheets = SheetsLikeBgm(3);
    ASSERT_EQ(sheets.size(), 4u);
    std::set<std::string> packedFrom;
    qiv::pack::SetPackPieceHookForTests([&packedFrom](const std::string& content) {
        packedFrom.insert(std::filesystem::path(content).parent_path().filename().string());
    });
    Build(sheets);
    qiv::pack::SetPackPieceHookForTests({});
    EXPECT_EQ(packedFrom, std::set<std::string>{"Music_BGM"});

    const auto read = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    };
    const std::string cache = folder_.path().toStdString() + "/SampleGame/SampleGame_Cache/PC/";
    const std::string banked = read(out_ + "/PC/BGM.kwb");
    ASSERT_FALSE(banked.empty());
    for (KfOoCueSheet* sheet : sheets) {
        SCOPED_TRACE(sheet->GetName());
        for (const char* extension : {".kwb", ".kwbTmp"})
            EXPECT_EQ(read(cache + sheet->GetName() + extension), read(cache + "BGM" + extension)) << extension;
        const std::string bank = read(out_ + "/PC/" + sheet->GetName() + ".kwb");
        EXPECT_EQ(bank, banked);
        const QByteArray digest =
            QCryptographicHash::hash(QByteArray::fromStdString(bank), QCryptographicHash::Md5);
        EXPECT_NE(read(out_ + "/PC/" + sheet->GetName() + ".kcb").find(digest.toStdString()), std::string::npos);
    }
}

// A copy of a bank that the disk refuses fails its sheet, saying why, as a
// pack the disk refuses does; the next build makes it.
TEST_F(CueSheetBuildMemoTest, ACopyOfABankThatTheDiskRefusesFailsItsSheet)
{
    const std::vector<KfOoCueSheet*> sheets = SheetsLikeBgm(1);
    ASSERT_EQ(sheets.size(), 2u);
    const std::string bank = folder_.path().toStdString() + "/SampleGame/SampleGame_Cache/PC/BGM1.kwbTmp";
    std::vector<std::string> errors;
    {
        CueSheetBuildWorker worker(&context_.Core(), root_, QList<KfOoCueSheet*>(sheets.begin(), sheets.end()), {pc_},
                                   {}, FindChildObject<KfOoUserSettings>(root_, false, false));
        int result = -1;
        QObject::connect(&worker, &CueSheetBuildWorker::NotifyResult, [&result](int value) { result = value; });
        QObject::connect(&worker, &CueSheetBuildWorker::NotifyError,
                         [&errors](const QString& text) { errors.push_back(text.toStdString()); });
        std::set<std::string> packedFrom;
        qiv::pack::SetPackPieceHookForTests([&packedFrom](const std::string& content) {
            packedFrom.insert(std::filesystem::path(content).parent_path().filename().string());
        });
        Qivx::Platform::SetWriteFaultForTests({"/BGM1.kwbTmp", EIO, 0, false});
        worker.BuildAll();
        Qivx::Platform::ClearWriteFaultForTests();
        qiv::pack::SetPackPieceHookForTests({});
        EXPECT_EQ(result, 2);
        EXPECT_EQ(packedFrom, std::set<std::string>{"Music_BGM"}) << "copied, not packed";
    }
    EXPECT_NE(std::find(errors.begin(), errors.end(), "cannot write " + bank + ": Input/output error"), errors.end())
        << ::testing::PrintToString(errors);
    EXPECT_FALSE(std::filesystem::exists(bank));
    Build(sheets);
    EXPECT_TRUE(std::filesystem::is_regular_file(bank));
}

} // namespace QivCueSheetBuildMemoTest
