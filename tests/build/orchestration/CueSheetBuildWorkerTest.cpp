#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QThread>

#include "build/convert/KfMakeKcbStageSet.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/orchestration/BuildManager.h"
#include "build/orchestration/CueSheetBuildWorker.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoToolConfig.h"
#include "platform/file/ReplacingFile.h"
#include "project/KfModelIncludes.h"
#include "registry/KfMessageCatalogue.h"
#include "tests/build/orchestration/WorkerTestSupport.h"
#include "tests/support/XmlRoundTrip.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfView::BuildManager;
using KfView::CueSheetBuildWorker;
using Qivx::SprockQt::FileUtility;
using QivTest::AddChild;
namespace Kcb = KfMakeBinary::KcbItem;

// Every signal of one run, in emission order, as "kind: text".
struct Recording {
    std::vector<std::string> events;
    std::vector<std::string> mainLines;
    std::vector<std::string> errors;
    QStringList sendLog;
    QStringList detailLog;
    std::vector<double> progress;
    int result = -1;
    int results = 0;

    bool HasMain(const std::string& text) const
    {
        return std::find(mainLines.begin(), mainLines.end(), text) != mainLines.end();
    }
    // Whether one error holds every one of the texts.
    bool HasErrorWith(const std::vector<std::string>& texts) const
    {
        return std::any_of(errors.begin(), errors.end(), [&texts](const std::string& e) {
            return std::all_of(texts.begin(), texts.end(),
                               [&e](const std::string& text) { return e.find(text) != std::string::npos; });
        });
    }
};

void RecordEvents(CueSheetBuildWorker& worker, Recording& r)
{
    QObject::connect(&worker, &CueSheetBuildWorker::NotifyProgressMainLog, [&r](const QString& text) {
        r.mainLines.push_back(text.toStdString());
        r.events.push_back("main: " + text.toStdString());
    });
    QObject::connect(&worker, &CueSheetBuildWorker::NotifyError, [&r](const QString& text) {
        r.errors.push_back(text.toStdString());
        r.events.push_back("error: " + text.toStdString());
    });
    QObject::connect(&worker, &CueSheetBuildWorker::NotifyProgressCount, [&r](double value) { r.progress.push_back(value); });
    // The summary line comes alone; the run's send log comes last.
    QObject::connect(&worker, &CueSheetBuildWorker::NotifySendLog, [&r](const QStringList& log) {
        r.sendLog = log;
        r.events.push_back("sendlog");
    });
    QObject::connect(&worker, &CueSheetBuildWorker::NotifyBuildDetailLog, [&r](const QStringList& log) {
        r.detailLog = log;
        r.events.push_back("detaillog");
    });
    QObject::connect(&worker, &CueSheetBuildWorker::NotifyResult, [&r](int result) {
        r.result = result;
        ++r.results;
        r.events.push_back("result: " + std::to_string(result));
    });
}

// The small complete project that passes the build check: cue sheets
// "Voice" and "Deep" with one cue each, one PC target, the KCF switch off.
class CueSheetBuildWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KfLocalize::MakeLocalizedTexts();
        Kcb::InstallKcbStages();
        p_.context.Core().SetToolConfig(&toolConfig_);
        p_.Complete();
        AddChild<KfOoCueSynthCue>(p_.voice, "Hello")->SetCueID(1);
        AddChild<KfOoCueSynthCue>(p_.deep, "Deep")->SetCueID(2);
        p_.settings->SetKcfOutputFlag(false);
        // The project's folder, where the error log goes.
        std::filesystem::create_directories(p_.Path("/proj"));
        p_.context.ClearLines();
    }
    void TearDown() override
    {
        p_.context.Core().SetToolConfig(nullptr);
        Kcb::KfMakeKcbStages::Installed() = {};
    }

    Recording Run(QList<KfOoCueSheet*> sheets, QList<KfOoTargetConfigBase*> targets,
                  QList<KfOoLanguageSetting*> languages = {})
    {
        CueSheetBuildWorker worker(&p_.context.Core(), p_.root, std::move(sheets), std::move(targets),
                                   std::move(languages), p_.settings);
        Recording r;
        RecordEvents(worker, r);
        worker.BuildAll();
        return r;
    }

    std::string ErrorLogPath() const { return p_.Path("/proj/buildErrorLog.txt"); }

    QivBuildTest::WorkerProject p_;
    KfOoToolConfig toolConfig_;
};

TEST_F(CueSheetBuildWorkerTest, AnnouncesLanguagesInOrderThenThePassWithoutLanguage)
{
    KfOoLanguageSetting* a = p_.AddLanguage("A", "a", "", "");
    KfOoLanguageSetting* b = p_.AddLanguage("B", "b", "", "");
    const Recording r = Run({p_.voice}, {p_.target}, {a, b});
    std::vector<std::string> steps;
    std::copy_if(r.mainLines.begin(), r.mainLines.end(), std::back_inserter(steps),
                 [](const std::string& line) { return line.rfind("[", 0) == 0; });
    EXPECT_EQ(steps, (std::vector<std::string>{"[1 / 3] Building [PC] Voice (A)", "[2 / 3] Building [PC] Voice (B)",
                                                "[3 / 3] Building [PC] Voice"}));
    // Without language data the language passes are skipped, naming the language.
    EXPECT_TRUE(r.HasMain("This CueSheet does not contain language-data. the build is skipped. language = \"B\""));
    EXPECT_EQ(r.result, 1) << ::testing::PrintToString(r.errors);
    EXPECT_EQ(r.results, 1);
    EXPECT_EQ(r.progress.back(), 1.0);
    EXPECT_EQ(r.sendLog.size(), 1) << r.sendLog.join("\n").toStdString();
    EXPECT_TRUE(r.sendLog.front().startsWith("OK\t\t\"" + QString::fromStdString(p_.Path("/out/PC/Voice.kcb"))));
    EXPECT_EQ(r.detailLog.back(), "All builds are completed.");
    EXPECT_TRUE(FileUtility::Exists(p_.Path("/out/PC/Voice.kcb")));
    EXPECT_FALSE(FileUtility::Exists(ErrorLogPath()));
}

TEST_F(CueSheetBuildWorkerTest, ACueSheetWithLanguageDataIsSkippedWithoutALanguage)
{
    AddChild<KfOoCueSynthTrack>(FindChildObject<KfOoCueSynthCue>(p_.voice, false, false), "Track")
        ->SetLanguageName("A");
    const Recording r = Run({p_.voice}, {p_.target});
    EXPECT_TRUE(r.HasMain("[1 / 1] Building [PC] Voice"));
    EXPECT_TRUE(r.HasMain("This CueSheet contains language-data, but the language is not specified, the build is "
                          "skipped. language = \"None\""));
    // A skipped step is no failure and builds nothing.
    EXPECT_EQ(r.result, 1);
    EXPECT_FALSE(FileUtility::Exists(p_.Path("/out/PC/Voice.kcb")));
}

// Two languages with neither a folder, a prefix nor a suffix of their own
// name one KCB for the sheet: the second is refused, and the first's stays.
TEST_F(CueSheetBuildWorkerTest, TwoLanguagesOfOneOutputPathFailTheSecond)
{
    AddChild<KfOoCueSynthTrack>(FindChildObject<KfOoCueSynthCue>(p_.voice, false, false), "Track")
        ->SetLanguageName("A");
    KfOoLanguageSetting* a = p_.AddLanguage("A", "", "", "");
    KfOoLanguageSetting* b = p_.AddLanguage("B", "", "", "");
    const std::string kcb = p_.Path("/out/PC/Voice.kcb");
    ASSERT_EQ(Run({p_.voice}, {p_.target}, {a}).result, 1);
    const std::vector<unsigned char> ofA = FileUtility::ReadAllBytes(kcb);
    // Again once the first language's step is current.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const Recording r = Run({p_.voice}, {p_.target}, {a, b});
        EXPECT_EQ(r.result, 2);
        EXPECT_TRUE(std::any_of(r.errors.begin(), r.errors.end(),
                                [&](const std::string& e) { return e.find("\"" + kcb + "\"") != std::string::npos; }))
            << ::testing::PrintToString(r.errors);
        EXPECT_EQ(FileUtility::ReadAllBytes(kcb), ofA);
    }
}

// Two languages with prefixes of their own but no folder have KCBs of their
// own, while the information XML takes the sheet's name alone: the second
// language is refused, naming the XML and both, while the first is built and
// once it is current.
TEST_F(CueSheetBuildWorkerTest, TwoLanguagesOfOneInformationXmlFailTheSecond)
{
    AddChild<KfOoCueSynthTrack>(FindChildObject<KfOoCueSynthCue>(p_.voice, false, false), "Track")
        ->SetLanguageName("A");
    p_.settings->SetKcbInfoFileOutputFlag(true);
    KfOoLanguageSetting* a = p_.AddLanguage("A", "", "a_", "");
    KfOoLanguageSetting* b = p_.AddLanguage("B", "", "b_", "");
    const std::string xml = p_.Path("/out/PC/Voice_kcb_info.xml");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const Recording r = Run({p_.voice}, {p_.target}, {a, b});
        EXPECT_EQ(r.HasMain("[1 / 3] [PC] Voice (A) is current: nothing it reads changed since its last build."),
                  run == 2);
        EXPECT_EQ(r.result, 2);
        EXPECT_TRUE(r.HasErrorWith({"\"" + xml + "\"", p_.voice->GetToolObjectPath() + "\" (A)",
                                    p_.voice->GetToolObjectPath() + "\" (B)"}))
            << ::testing::PrintToString(r.errors);
        EXPECT_TRUE(FileUtility::Exists(xml));
        EXPECT_TRUE(FileUtility::Exists(p_.Path("/out/PC/b_Voice.kcb")));
    }
}

// Without the hierarchy's folders, a sheet of the same name in a sub-folder
// writes the same KCB: the later one fails, before and once the first is current.
TEST_F(CueSheetBuildWorkerTest, TwoCueSheetsOfOneNameFailTheSecond)
{
    p_.settings->SetCueSheetHierarchyOutputFlag(false);
    p_.deep->SetName("Voice");
    AddChild<KfOoCueSynthCue>(p_.deep, "Other");
    const std::string kcb = p_.Path("/out/PC/Voice.kcb");
    ASSERT_EQ(Run({p_.voice}, {p_.target}).result, 1);
    const std::vector<unsigned char> first = FileUtility::ReadAllBytes(kcb);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const Recording r = Run({p_.voice, p_.deep}, {p_.target});
        EXPECT_EQ(r.result, 2);
        EXPECT_TRUE(r.HasErrorWith({"\"" + kcb + "\"", p_.deep->GetToolObjectPath()}))
            << ::testing::PrintToString(r.errors);
        EXPECT_TRUE(FileUtility::ReadAllBytes(kcb) == first);
    }
}

// With the hierarchy's folders two sheets of one name have KCBs of their own,
// but the game folder takes its copies by file name alone: the later sheet is
// refused, naming the copy and both sheets, before and once the first is
// current, and the first's copy stays.
TEST_F(CueSheetBuildWorkerTest, TwoCueSheetsOfOneNameCopyNotOverEachOtherIntoTheGameFolder)
{
    p_.settings->SetCueSheetHierarchyOutputFlag(true);
    p_.settings->SetUnityInfoOutputFlag(true);
    p_.deep->SetName("Voice");
    AddChild<KfOoCueSynthCue>(p_.deep, "Other");
    const std::string copy = p_.Path("/out/PC/Assets/StreamingAssets/Voice.kcb");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const Recording r = Run({p_.voice, p_.deep}, {p_.target});
        EXPECT_EQ(r.result, 2);
        EXPECT_TRUE(
            r.HasErrorWith({"\"" + copy + "\"", p_.voice->GetToolObjectPath(), p_.deep->GetToolObjectPath()}))
            << ::testing::PrintToString(r.errors);
        EXPECT_TRUE(FileUtility::ReadAllBytes(copy) == FileUtility::ReadAllBytes(p_.Path("/out/PC/Voice.kcb")));
    }
    // The sheet alone copies as before.
    EXPECT_EQ(Run({p_.deep}, {p_.target}).result, 1);
    EXPECT_TRUE(FileUtility::ReadAllBytes(copy) == FileUtility::ReadAllBytes(p_.Path("/out/PC/S/A/Voice.kcb")));
}

// A cue sheet named "<KCF name>_kcf" beside the KCF names its C header and
// C# file as the KCF's: the KCF's stay, and the sheet's step fails naming both.
TEST_F(CueSheetBuildWorkerTest, ACueSheetNamedAsTheKcfsDescriptionsWritesNotOverThem)
{
    p_.settings->SetKcfOutputFlag(true);
    p_.settings->SetHeaderOutputFlag(true);
    p_.settings->SetCsHeaderOutputFlag(true);
    p_.voice->SetName("Game_kcf");
    const Recording r = Run({p_.voice}, {p_.target});
    EXPECT_EQ(r.result, 2);
    const std::string header = p_.Path("/out/PC/Game_kcf.h");
    const std::string cSharp = p_.Path("/out/PC/Game_kcf.cs");
    for (const std::string& path : {header, cSharp})
        EXPECT_TRUE(r.HasErrorWith({"\"" + path + "\"", p_.voice->GetToolObjectPath(), p_.Path("/out/PC/Game.kcf")}))
            << path << ::testing::PrintToString(r.errors);
    const auto text = [](const std::string& path) {
        const std::vector<unsigned char> bytes = FileUtility::ReadAllBytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_NE(text(header).find("#define QIV_GAME_KCF_CATEGORYNUM"), std::string::npos);
    EXPECT_NE(text(cSharp).find("namespace Game_kcf {"), std::string::npos);
    EXPECT_TRUE(FileUtility::Exists(p_.Path("/out/PC/Game_kcf.kcb")));
}

TEST_F(CueSheetBuildWorkerTest, AFailedStepIsCountedAndItsErrorsAppendedToTheErrorLog)
{
    // A name that would lead out of the output folder makes no KCB.
    p_.voice->SetName("..");
    p_.settings->SetKcfOutputFlag(true);
    for (int run = 1; run <= 2; ++run) {
        const Recording r = Run({p_.voice, p_.deep}, {p_.target});
        EXPECT_EQ(r.result, 2);
        EXPECT_TRUE(r.HasMain("Building KCF"));
        EXPECT_FALSE(r.errors.empty());
        ASSERT_GE(r.sendLog.size(), 2);
        EXPECT_EQ(r.sendLog.back(), "KCB ERROR COUNT = 1") << r.sendLog.join("\n").toStdString();
        EXPECT_FALSE(r.sendLog.contains("KCF ERROR COUNT = 1"));
        EXPECT_TRUE(r.detailLog.contains("A build error occurred."));
        EXPECT_EQ(r.events.back(), "result: 2");

        const std::string log = FileUtility::ReadTextFile(ErrorLogPath(), "UTF-8");
        std::vector<std::string> headers;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("======================== ", 0) == 0)
                headers.push_back(line);
        }
        ASSERT_EQ(headers.size(), static_cast<std::size_t>(run)) << log;
        // "yyyy-MM-dd_hhmmss" between the rules.
        EXPECT_EQ(headers.back().size(), std::string("======================== ").size() * 2 + 17) << headers.back();
        for (const std::string& error : r.errors)
            EXPECT_NE(log.find(error + "\n"), std::string::npos) << error;
    }
}

// The outputs' folder is synced once, at the build's end, however many steps
// put files into it; a folder that cannot be synced fails the build, naming
// it.
TEST_F(CueSheetBuildWorkerTest, TheOutputFolderIsSyncedOnceAtTheEnd)
{
    std::vector<std::string> synced;
    Qivx::Platform::SetFolderSyncFaultForTests(
        {"/out/PC", 0, [&](const std::string& folder) { synced.push_back(folder); }});
    const Recording r = Run({p_.voice, p_.deep}, {p_.target});
    EXPECT_EQ(r.result, 1) << ::testing::PrintToString(r.errors);
    EXPECT_EQ(synced, std::vector<std::string>{p_.Path("/out/PC")});

    Qivx::Platform::SetFolderSyncFaultForTests({"/out/PC", EIO, {}});
    AddChild<KfOoCueSynthCue>(p_.voice, "Other")->SetCueID(3);
    const Recording failed = Run({p_.voice}, {p_.target});
    Qivx::Platform::ClearFolderSyncFaultForTests();
    EXPECT_EQ(failed.result, 2);
    EXPECT_EQ(failed.errors.back(), "The outputs are not on the disk for good: \"" + p_.Path("/out/PC") +
                                        "\" cannot be synced: Input/output error");
}

// However many cue sheets a build makes, each step's KCB reaches the disk
// with its stream banks, and every other file the steps write waits to take
// its name with those of later steps, after one flush for all of them: a
// flush a step and one more, not a sync a file; the records at the end add
// one each, and each folder is synced once. Each file takes its name once: a first build takes every
// name at once, without a temporary one; a build after every sheet changed
// renames each changed file over the old one, once.
TEST_F(CueSheetBuildWorkerTest, AStepsFilesReachTheDiskTogetherAndTakeTheirNamesOnce)
{
    p_.settings->SetJsonOutputFlag(true);
    p_.settings->SetHeaderOutputFlag(true);
    p_.settings->SetCsHeaderOutputFlag(true);
    p_.settings->SetKcbInfoFileOutputFlag(true);
    QList<KfOoCueSheet*> sheets;
    for (int i = 0; i < 8; ++i) {
        auto* sheet = AddChild<KfOoCueSheet>(p_.cueSheets, "Sheet" + std::to_string(i));
        AddChild<KfOoCueSynthCue>(sheet, "Cue")->SetCueID(1);
        sheets.push_back(sheet);
    }
    // The outputs and the build's two records.
    const auto written = [this] {
        std::size_t files = 0;
        for (const char* folder : {"/out", "/proj/Game_Cache"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(p_.Path(folder)))
                files += entry.is_regular_file() && entry.path().filename().string()[0] != '.' ? 1 : 0;
        return files;
    };
    using Counts = Qivx::Platform::WriteCounts;
    const auto build = [&](Counts& made) {
        const Counts before = Qivx::Platform::WriteCountsForTests();
        const Recording r = Run(sheets, {p_.target});
        const Counts after = Qivx::Platform::WriteCountsForTests();
        EXPECT_EQ(r.result, 1) << ::testing::PrintToString(r.errors);
        made = {after.fileSyncs - before.fileSyncs, after.fileSystemFlushes - before.fileSystemFlushes,
                after.folderSyncs - before.folderSyncs, after.filesPlaced - before.filesPlaced,
                after.placedByRename - before.placedByRename};
    };
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "every sheet changed" : "first build");
        if (changed)
            for (KfOoCueSheet* sheet : sheets)
                AddChild<KfOoCueSynthCue>(sheet, "More")->SetCueID(2);
        Counts made;
        build(made);
        const std::size_t files = written();
        EXPECT_GE(files, 5u * sheets.size());
        EXPECT_LE(made.fileSyncs + made.fileSystemFlushes, sheets.size() + 3u);
        EXPECT_LE(made.folderSyncs, 3u);
        EXPECT_EQ(made.filesPlaced, files);
        EXPECT_EQ(made.placedByRename, changed ? files : 0u);
    }
}

// The files that wait for a flush with later steps' files take no name when
// it fails: the build fails naming each, every one of them stays as it was,
// also those of the steps built well, and no step is recorded current, so
// that the next build makes every sheet again.
TEST_F(CueSheetBuildWorkerTest, AFailedFlushOfTheWaitingFilesLeavesEveryStepToBeBuiltAgain)
{
    p_.settings->SetJsonOutputFlag(true);
    const QList<KfOoCueSheet*> sheets{p_.voice, p_.deep};
    const auto built = [](const Recording& r) {
        return std::count_if(r.mainLines.begin(), r.mainLines.end(),
                             [](const std::string& line) { return line.find("] Building [") != std::string::npos; });
    };
    const auto descriptions = [this] {
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(p_.Path("/out")))
            if (entry.path().extension() == ".json")
                found[entry.path().string()] = QivTest::ReadFileBytes(entry.path().string());
        return found;
    };
    const Recording first = Run(sheets, {p_.target});
    ASSERT_EQ(first.result, 1) << ::testing::PrintToString(first.errors);
    const std::map<std::string, std::string> before = descriptions();
    ASSERT_EQ(before.size(), 2u);
    AddChild<KfOoCueSynthCue>(p_.voice, "Again")->SetCueID(3);
    AddChild<KfOoCueSynthCue>(p_.deep, "Again")->SetCueID(4);
    const std::string& failing = before.begin()->first;
    Qivx::Platform::SetFlushFaultForTests({failing, EIO});
    const Recording failed = Run(sheets, {p_.target});
    Qivx::Platform::ClearFlushFaultForTests();
    EXPECT_EQ(failed.result, 2);
    const std::string why = Qivx::Platform::SystemErrorText(EIO);
    for (const auto& description : before) {
        const std::string named = "\"" + description.first + "\" was not written: " + why;
        EXPECT_TRUE(std::any_of(failed.errors.begin(), failed.errors.end(),
                                [&named](const std::string& error) { return error.find(named) != std::string::npos; }))
            << named << ::testing::PrintToString(failed.errors);
    }
    EXPECT_EQ(descriptions(), before);
    const Recording again = Run(sheets, {p_.target});
    EXPECT_EQ(again.result, 1) << ::testing::PrintToString(again.errors);
    EXPECT_EQ(built(again), 2);
    EXPECT_NE(descriptions(), before);
    // Once every file has its name, the steps are current.
    EXPECT_EQ(built(Run(sheets, {p_.target})), 0);
}

TEST_F(CueSheetBuildWorkerTest, NothingToBuildIsAnErrorAndNothingElse)
{
    for (const auto& [sheets, targets] : std::vector<std::pair<QList<KfOoCueSheet*>, QList<KfOoTargetConfigBase*>>>{
             {{p_.voice}, {}}, {{}, {p_.target}}}) {
        const Recording r = Run(sheets, targets);
        EXPECT_EQ(r.events, (std::vector<std::string>{"error: No Items to build.", "result: 2"}));
    }
    EXPECT_EQ(p_.FilesOnDisk(), std::vector<std::string>{"/proj"});
}

TEST_F(CueSheetBuildWorkerTest, AStepWithoutTargetFailsWithALineSayingSo)
{
    // No current target: the list holds a null target.
    for (const bool kcf : {false, true}) {
        p_.settings->SetKcfOutputFlag(kcf);
        const Recording r = Run({p_.voice}, {nullptr});
        EXPECT_EQ(r.result, 2) << "KCF " << kcf;
        ASSERT_FALSE(r.errors.empty());
        EXPECT_NE(r.errors.front().find("no target"), std::string::npos) << r.errors.front();
        EXPECT_TRUE(r.sendLog.contains("KCB ERROR COUNT = 1"));
        EXPECT_EQ(r.sendLog.contains("KCF ERROR COUNT = 1"), kcf);
    }
    EXPECT_TRUE(FileUtility::Exists(ErrorLogPath()));
}

TEST_F(CueSheetBuildWorkerTest, ACancelRequestStopsBeforeTheNextStep)
{
    CueSheetBuildWorker worker(&p_.context.Core(), p_.root, {p_.voice, p_.deep}, {p_.target}, {}, p_.settings);
    Recording r;
    RecordEvents(worker, r);
    // The request comes while the first cue sheet is being built.
    QObject::connect(&worker, &CueSheetBuildWorker::NotifyProgressSubLog, [](const QString& text) {
        if (text.startsWith("Packing KCB (Voice)"))
            QThread::currentThread()->requestInterruption();
    });
    QThread* thread = QThread::create([&worker] { worker.BuildAll(); });
    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    delete thread;
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.HasMain("[2 / 2] Building [PC] Deep"));
    EXPECT_FALSE(FileUtility::Exists(p_.Path("/out/PC/Deep.kcb")));
    EXPECT_EQ(r.sendLog.back(), "Build canceled.");
    EXPECT_EQ(r.detailLog.back(), "Build canceled.");
    EXPECT_TRUE(r.detailLog.contains("Build was canceled."));
    EXPECT_EQ(r.progress.back(), 1.0);
}

// --- the build manager -------------------------------------------------------

TEST_F(CueSheetBuildWorkerTest, TheWindowlessRunLogsTheBuildAndItsTime)
{
    std::vector<std::string> applicationLog;
    p_.context.Core().SetApplicationLog([&](const std::string& line) { applicationLog.push_back(line); });
    {
        BuildManager manager(&p_.context.Core(), p_.root, {p_.voice}, {}, {}, p_.settings);
        EXPECT_FALSE(manager.Build());
        EXPECT_EQ(manager.GetCueSheetResult(), 2);
    }
    EXPECT_EQ(applicationLog,
              (std::vector<std::string>{"Notify Common type : (36)", "Notify Common type : (37)"}));
    EXPECT_TRUE(p_.context.HasLine(4, "No Items to build."));
    const std::vector<std::string> info = p_.context.LinesOfLevel(0);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.back().rfind("Build Time : 00:00:", 0), 0u) << info.back();
    EXPECT_EQ(info.back().size(), std::string("Build Time : hh:mm:ss.zzz").size());

    p_.context.ClearLines();
    BuildManager manager(&p_.context.Core(), p_.root, {p_.voice}, {p_.target}, {}, p_.settings);
    EXPECT_TRUE(manager.Build());
    // Progress messages reach the log too; the build-log lines keep theirs.
    EXPECT_TRUE(p_.context.HasLine(0, "[1 / 1] Building [PC] Voice"));
    EXPECT_TRUE(manager.GetLogText().startsWith("===================== All builds are completed. =====================\n"));
    EXPECT_TRUE(manager.GetBuildLogLines().contains("All builds are completed."));
    p_.context.Core().SetApplicationLog({});
}

TEST_F(CueSheetBuildWorkerTest, BuildLogLinesAreLoggedAtTheLevelOfTheirPrefix)
{
    BuildManager manager(&p_.context.Core(), p_.root, {}, {}, {}, p_.settings);
    p_.context.ClearLines();
    manager.buildLogReceived({"WARN#careful", "ERR#broken", "err#quiet", "", "plain"});
    EXPECT_EQ(p_.context.Lines(), (std::vector<std::pair<int, std::string>>{
                                      {3, "WARN#careful"}, {4, "ERR#broken"}, {0, "err#quiet"}, {0, "plain"}}));
    EXPECT_EQ(manager.GetLogText(), "WARN#careful\nERR#broken\nerr#quiet\nplain\n");

    for (const char* text : {"a", "a", "", "b", "a"})
        manager.progressReceivedSubMessage(text);
    manager.progressReceivedMainMessage("");
    EXPECT_EQ(manager.GetBuildLogLines(), (QStringList{"a", "b", "a"}));
}

} // namespace
