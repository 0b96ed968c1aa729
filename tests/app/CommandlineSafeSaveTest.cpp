#include "app/CommandlineBuildManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "build/encode/KfEncodeCacheUtility.h"
#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "build/pack/WaveBankPacker.h"
#include "framework/utilities/FileUtility.h"
#include "platform/file/FileLock.h"
#include "platform/file/ReplacingFile.h"
#include "platform/signal/Interrupts.h"
#include "project/KfProjectManagementComponent.h"
#include "project/KfProjectPaths.h"
#include "project/core/KfCoreManager.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/EndedProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::SprockQt::FileUtility;
using QivTest::CueSheetsAfterLoading;
using QivTest::ProgramRun;

std::string Bytes(const fs::path& path) { return QivTest::ReadTextFile(path.string()); }

// Two and a half minutes of 22,050 Hz mono, 16 bits.
void WriteNewAmbience(const fs::path& material)
{
    constexpr std::uint32_t kFrames = 22050 * 150;
    std::string wave = "RIFF....WAVEfmt ";
    const auto put = [&wave](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wave.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
    wave += "data";
    put(kFrames * 2, 4);
    for (std::uint32_t f = 0; f < kFrames; ++f)
        put((f * 37) & 0x3FFF, 2);
    wave.replace(4, 4, std::string{static_cast<char>((wave.size() - 8) & 0xFF),
                                   static_cast<char>(((wave.size() - 8) >> 8) & 0xFF),
                                   static_cast<char>(((wave.size() - 8) >> 16) & 0xFF), 0});
    std::ofstream(material, std::ios::binary) << wave;
}

// Every regular file below the folder, hidden ones included, with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = Bytes(entry.path());
    return files;
}

// Runs on copies of the sample project, each in a folder of its own: the
// program itself, or its request in this process where a test reaches into
// it (a full disk, an interrupt, a lock held here).
class CommandlineSafeSaveTest : public ::testing::Test {
protected:
    void SetUp() override { QivTest::InitializeMetaOnce(); }
    void TearDown() override
    {
        Qivx::Platform::ClearWriteFaultForTests();
        FileUtility::SetReplaceStepHookForTests({});
    }

    fs::path Work() const { return fs::path(work.path().toStdString()); }
    // A fresh copy of the sample project in Work()/name/SampleGame.
    fs::path CopySample(const std::string& name)
    {
        const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
        const fs::path sample = fs::path(fixtures ? fixtures : "tests/fixtures") / "../../examples/SampleGame";
        const fs::path folder = Work() / name / "SampleGame";
        fs::create_directories(folder.parent_path());
        fs::copy(sample, folder, fs::copy_options::recursive);
        return folder;
    }
    QStringList Arguments(const std::string& name, QStringList options) const
    {
        options.prepend(QString::fromStdString(name + "/SampleGame/SampleGame.ksfgproject"));
        return options;
    }
    ProgramRun RunProgram(const QStringList& arguments)
    {
        return QivTest::RunProgram((Work() / "home").string(), Work().string(), arguments);
    }

    // The request in this process; the lines it logged, by level.
    struct InProcessRun {
        int exitCode = -1;
        std::vector<std::pair<int, std::string>> lines;
        bool Has(int level, const std::string& part) const
        {
            for (const auto& line : lines)
                if (line.first == level && QivTest::OutputContains(line.second, part))
                    return true;
            return false;
        }
        std::string All() const
        {
            std::string text;
            for (const auto& line : lines)
                text += std::to_string(line.first) + ": " + line.second + "\n";
            return text;
        }
    };
    InProcessRun RunHere(const QStringList& arguments, int lockWaitMilliseconds = 5000)
    {
        InProcessRun run;
        KfCoreManager core;
        KfProjectManageComponent projectManagement;
        core.Initialize();
        core.RegisterComponent(&projectManagement);
        core.SetLogSink([&](int level, const std::string& text) { run.lines.emplace_back(level, text); });
        {
            CommandlineBuildManager request(&core, Work().string());
            request.SetProjectLockWait(lockWaitMilliseconds);
            std::vector<std::string> options;
            for (const QString& argument : arguments)
                options.push_back(argument.toStdString());
            request.Run(options);
            run.exitCode = request.GetExitCode();
        }
        core.SetLogSink({});
        core.ClearAndDeleteRoot();
        core.UnregisterComponent(&projectManagement);
        core.Shutdown();
        return run;
    }

    QTemporaryDir work;
};

const QStringList kImportJingles = {QStringLiteral("-workunitall"), QStringLiteral("-nobuild"),
                                    QStringLiteral("-saveproject"), QStringLiteral("-importcuesheetcsv"),
                                    QStringLiteral("SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/")};

// A disk that fills up during the save: the run fails naming the file and the
// system's reason, and the project loads again as it was.
TEST_F(CommandlineSafeSaveTest, AFullDiskFailsTheRunAndTheProjectStaysAsItWas)
{
    for (const bool atSync : {false, true}) {
        SCOPED_TRACE(atSync);
        const std::string name = atSync ? "sync" : "write";
        const fs::path project = CopySample(name);
        const fs::path music = project / "WorkUnits/Music/Music.ksfgunit";
        const std::string before = Bytes(music);
        Qivx::Platform::SetWriteFaultForTests({"Music.ksfgunit_tmp", ENOSPC, 100, atSync});
        QStringList options = kImportJingles;
        options.last() = QString::fromStdString(name + "/SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/");
        const InProcessRun run = RunHere(Arguments(name, options));
        Qivx::Platform::ClearWriteFaultForTests();

        EXPECT_EQ(run.exitCode, 1) << run.All();
        EXPECT_TRUE(run.Has(4, "[Writer] Failed to write \"" + music.string() + "\": No space left on device"))
            << run.All();
        EXPECT_TRUE(run.Has(4, "Failed to save project"));
        EXPECT_FALSE(run.Has(0, "Saved project"));
        EXPECT_EQ(Bytes(music), before);
        EXPECT_EQ(CueSheetsAfterLoading((project / "SampleGame.ksfgproject").string(),
                                        "WorkUnits/Music/CueSheetFolder"),
                  std::vector<std::string>{"BGM"});
    }
}

// A work unit that exists on disk but is not loaded (left out by a later
// -workunit, or unreadable) is never replaced by an import's new one: the
// import is refused naming it, the run fails and its files stay as they
// were. With -workunitall the other work units are still imported and
// saved.
TEST_F(CommandlineSafeSaveTest, AWorkUnitThatIsNotLoadedIsNeverWrittenOver)
{
    struct Case {
        const char* name;
        QStringList options;
        bool truncateVoices;
        std::vector<std::string> printed;
        bool musicImported;
    };
    const QString csv = QStringLiteral("SampleGame/Csv/Jingles.csv,Voices/CueSheetFolder/");
    const QString materials = QStringLiteral("SampleGame/Csv/Ambience_sjis.csv,Voices/MaterialRootFolder/");
    const Case cases[] = {
        {"later-workunit",
         {QStringLiteral("-importcuesheetcsv"), csv, QStringLiteral("-workunit"), QStringLiteral("Music"),
          QStringLiteral("-nobuild"), QStringLiteral("-saveproject")},
         false,
         {"[CueSheet CSV Import] The work unit \"Voices\" is not loaded: an import into it would replace its files"},
         false},
        {"later-workunit-materials",
         {QStringLiteral("-importmaterialcsv"), materials, QStringLiteral("-workunit"), QStringLiteral("Music"),
          QStringLiteral("-nobuild"), QStringLiteral("-saveproject")},
         false,
         {"[Import Material CSV] The work unit \"Voices\" is not loaded"},
         false},
        {"truncated",
         {QStringLiteral("-workunitall"), QStringLiteral("-importcuesheetcsv"), csv, QStringLiteral("-nobuild"),
          QStringLiteral("-saveproject")},
         true,
         {"Voices.ksfgunit", "[CueSheet CSV Import] The work unit \"Voices\" failed to load"},
         false},
        {"truncated-other-import",
         {QStringLiteral("-workunit"), QStringLiteral("Voices,Music"), QStringLiteral("-importcuesheetcsv"),
          QStringLiteral("SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/"), QStringLiteral("-nobuild"),
          QStringLiteral("-saveproject")},
         true,
         {"Failed to include WorkUnit. : Voices", "Saved project",
          "Not every work unit could be loaded; nothing was saved over these: \"Voices\""},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = CopySample(c.name);
        const fs::path voices = project / "WorkUnits/Voices";
        if (c.truncateVoices) {
            const std::string whole = Bytes(voices / "Voices.ksfgunit");
            std::ofstream(voices / "Voices.ksfgunit", std::ios::binary) << whole.substr(0, whole.size() / 3);
        }
        const std::string unit = Bytes(voices / "Voices.ksfgunit");
        const std::string materialInfo = Bytes(voices / "Voices.materialinfo");
        QStringList options;
        for (QString option : c.options)
            options << option.replace(QStringLiteral("SampleGame/Csv"), QString::fromLatin1(c.name) + "/SampleGame/Csv");
        const ProgramRun run = RunProgram(Arguments(c.name, options));
        const std::string printed = run.out + run.err;
        EXPECT_EQ(run.exitCode, 1) << printed;
        for (const std::string& part : c.printed)
            EXPECT_TRUE(QivTest::OutputContains(printed, part)) << part << "\n" << printed;
        EXPECT_EQ(Bytes(voices / "Voices.ksfgunit"), unit);
        EXPECT_EQ(Bytes(voices / "Voices.materialinfo"), materialInfo);
        EXPECT_EQ(QivTest::OutputContains(Bytes(project / "WorkUnits/Music/Music.ksfgunit"), "SelkaName=\"Jingles\""),
                  c.musicImported);
    }
}

// A project file that is there but cannot be read (a work unit's material
// information, the bookmarks, the current preset, the user settings) never
// gets written over: the run imports and saves the rest, then fails naming
// the file.
TEST_F(CommandlineSafeSaveTest, AProjectFileThatFailedToLoadIsKeptAndFailsTheRun)
{
    const char* files[] = {"WorkUnits/Voices/Voices.materialinfo", "SampleGame.bookmarks", "Preset/Default.ksfgpreset",
                           "<user settings>"};
    int index = 0;
    for (const std::string file : files) {
        SCOPED_TRACE(file);
        const std::string name = "broken" + std::to_string(index++);
        const fs::path project = CopySample(name);
        const fs::path broken = file == "<user settings>"
                                    ? fs::path(GetUserSettingsFilePath((project / "SampleGame.ksfgproject").string()))
                                    : project / file;
        if (!fs::exists(broken))
            fs::copy_file(project / "SampleGame_sample.user_settings", broken);
        const std::string whole = Bytes(broken);
        std::ofstream(broken, std::ios::binary) << whole.substr(0, whole.size() / 3);
        const std::string before = Bytes(broken);
        QStringList options = kImportJingles;
        options.last() = QString::fromStdString(name + "/SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/");
        const InProcessRun run = RunHere(Arguments(name, options));

        EXPECT_EQ(run.exitCode, 1) << run.All();
        EXPECT_TRUE(run.Has(4, "Not every project file could be loaded; nothing was saved over these: \"" +
                                   broken.string() + "\""))
            << run.All();
        EXPECT_EQ(Bytes(broken), before);
        EXPECT_EQ(CueSheetsAfterLoading((project / "SampleGame.ksfgproject").string(),
                                        "WorkUnits/Music/CueSheetFolder"),
                  (std::vector<std::string>{"BGM", "Jingles"}));
    }
}

// A value of a work unit that the load could not read is held as a default:
// an import into that work unit does not write the default over the file
// and fails the run naming it; an import into another one saves as usual.
TEST_F(CommandlineSafeSaveTest, AWorkUnitWithAValueThatCannotBeReadIsNotWrittenOver)
{
    struct Case {
        const char* name;
        const char* unit;
        const char* from;
        const char* to;
        int exitCode;
    };
    const Case cases[] = {
        {"unread-edited", "WorkUnits/Music/Music.ksfgunit", "SynthType=\"SynthPolyphonic\"",
         "SynthType=\"SynthPolyphonic9\"", 1},
        {"unread-untouched", "WorkUnits/Voices/Voices.ksfgunit", "SelkaName=\"Hello\" CueID=\"1\"",
         "SelkaName=\"Hello\" CueID=\"1\" SynthType=\"SynthPolyphonic9\"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = CopySample(c.name);
        const fs::path unit = project / c.unit;
        std::string text = Bytes(unit);
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(c.from), c.to);
        std::ofstream(unit, std::ios::binary) << text;
        QStringList options = kImportJingles;
        options.last() = QString::fromStdString(std::string(c.name) + "/SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/");
        const InProcessRun run = RunHere(Arguments(c.name, options));

        EXPECT_EQ(run.exitCode, c.exitCode) << run.All();
        EXPECT_TRUE(run.Has(3, "[Reader] \"" + unit.string() + "\": The value \"SynthPolyphonic9\" of \"SynthType\""))
            << run.All();
        EXPECT_EQ(Bytes(unit), text);
        if (c.exitCode != 0) {
            EXPECT_TRUE(run.Has(4, "[Writer] Cannot save \"" + unit.string() +
                                       "\": some of its values could not be read, and it is kept as it is."))
                << run.All();
        } else {
            EXPECT_EQ(CueSheetsAfterLoading((project / "SampleGame.ksfgproject").string(),
                                            "WorkUnits/Music/CueSheetFolder"),
                      (std::vector<std::string>{"BGM", "Jingles"}));
        }
    }
}

// A control character in an imported name would make the saved work unit
// unreadable: the row is refused, nothing is saved, and the project loads
// with every work unit afterwards.
TEST_F(CommandlineSafeSaveTest, AControlCharacterInACsvRowIsRefusedAndTheProjectLoadsClean)
{
    const fs::path project = CopySample("control");
    std::ofstream(project / "Csv/Bad.csv", std::ios::binary)
        << "KestoCueSheetCSV,1.0.1.0\nType,Path,SelkaName,Comment,,,\n"
           "CueSheet,/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder,Ba\x01" "d,bell\x07here,,,\n";
    const std::string before = Bytes(project / "WorkUnits/Music/Music.ksfgunit");
    QStringList options = kImportJingles;
    options.last() = QStringLiteral("control/SampleGame/Csv/Bad.csv,Music/CueSheetFolder/");
    const InProcessRun run = RunHere(Arguments("control", options));

    EXPECT_EQ(run.exitCode, 1) << run.All();
    EXPECT_TRUE(run.Has(4, "Failed to Import Read CSV. The name \"Ba?d\" in line 3 cannot be used.")) << run.All();
    EXPECT_FALSE(run.Has(0, "Saved project"));
    EXPECT_EQ(Bytes(project / "WorkUnits/Music/Music.ksfgunit"), before);
    EXPECT_EQ(QivTest::WorkUnitsAfterLoading((project / "SampleGame.ksfgproject").string()),
              (std::vector<std::string>{"Music", "Voices", "Forest"}));
}

// The sample's Jingles.csv with a column name deleted, as a spreadsheet
// leaves it, imports and saves every other value where it was, naming the
// column it ignored; without its "SelkaName" column it is refused and the
// work unit's file keeps its bytes.
TEST_F(CommandlineSafeSaveTest, AJinglesFileWithAColumnNameDeletedImportsTheRestOrIsRefusedWhole)
{
    const fs::path project = CopySample("names");
    const std::string jingles = Bytes(project / "Csv/Jingles.csv");
    const auto without = [&](const std::string& name) {
        std::string text = jingles;
        text.erase(text.find("," + name + ","), name.size() + 1);
        return text;
    };
    std::string emptied = jingles;
    emptied.replace(emptied.find(",BusSendExUseFlag1,"), 19, ",,");
    std::ofstream(project / "Csv/Emptied.csv", std::ios::binary) << emptied;
    std::ofstream(project / "Csv/Nameless.csv", std::ios::binary) << without("SelkaName");
    const std::string ambience = Bytes(project / "Csv/Ambience_sjis.csv");
    std::string tabs = ambience;
    std::replace(tabs.begin(), tabs.end(), ',', '\t');
    std::ofstream(project / "Csv/Tabs.csv", std::ios::binary) << tabs;
    std::string nul = ambience;
    nul.insert(nul.rfind('\n', nul.size() - 2) + 3, 1, '\0');
    std::ofstream(project / "Csv/Nul.csv", std::ios::binary) << nul;
    const fs::path unit = project / "WorkUnits/Music/Music.ksfgunit";
    const std::map<std::string, std::string> before = FilesBelow(project);

    // Refused, the project's files keep their bytes.
    struct Refusal {
        const char* option;
        const char* pair;
        const char* said;
    };
    for (const Refusal& r :
         {Refusal{"-importcuesheetcsv", "Nameless.csv,Music/CueSheetFolder/",
                  "line 2: the column names have no \"SelkaName\" column"},
          Refusal{"-importmaterialcsv", "Tabs.csv,Music/MaterialRootFolder/",
                  "line 1: the line is separated by tabs"},
          Refusal{"-importmaterialcsv", "Nul.csv,Music/MaterialRootFolder/", "the text holds a NUL byte"}}) {
        SCOPED_TRACE(r.pair);
        const QStringList options = {QStringLiteral("-workunitall"), QStringLiteral("-nobuild"),
                                     QStringLiteral("-saveproject"), QString::fromUtf8(r.option),
                                     QStringLiteral("names/SampleGame/Csv/") + QString::fromUtf8(r.pair)};
        const InProcessRun refused = RunHere(Arguments("names", options));
        EXPECT_EQ(refused.exitCode, 1) << refused.All();
        EXPECT_TRUE(refused.Has(4, r.said)) << refused.All();
        EXPECT_TRUE(FilesBelow(project) == before);
    }

    QStringList options = kImportJingles;

    options.last() = QStringLiteral("names/SampleGame/Csv/Emptied.csv,Music/CueSheetFolder/");
    const InProcessRun run = RunHere(Arguments("names", options));
    EXPECT_EQ(run.exitCode, 0) << run.All();
    EXPECT_TRUE(run.Has(3, "Emptied.csv\", line 2, column 12: the column has no name: the column is ignored."))
        << run.All();
    const std::string saved = Bytes(unit);
    EXPECT_NE(saved.find("BusSendEx1=\"0.4\""), std::string::npos);
    EXPECT_NE(saved.find("Played when a stage is cleared"), std::string::npos);
    EXPECT_EQ(CueSheetsAfterLoading((project / "SampleGame.ksfgproject").string(), "WorkUnits/Music/CueSheetFolder"),
              (std::vector<std::string>{"BGM", "Jingles"}));
}

// Two runs that import into one work unit and save at the same moment: the
// second waits for the first one's lock and then loads what it saved, or
// gives up naming the lock; never do both succeed with an import lost.
TEST_F(CommandlineSafeSaveTest, TwoRunsOnOneProjectNeverLoseAnImport)
{
    CopySample("shared");
    const std::string home = (Work() / "home").string();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const char* folder : {"First", "Second"}) {
        QStringList options = kImportJingles;
        options.last() = QStringLiteral("shared/SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/") + folder;
        processes.push_back(QivTest::StartProgram(home, Work().string(), Arguments("shared", options)));
    }
    std::vector<ProgramRun> runs;
    for (auto& process : processes)
        runs.push_back(QivTest::FinishProgram(*process, home));
    const std::string project = (Work() / "shared/SampleGame/SampleGame.ksfgproject").string();
    int succeeded = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string folder = i == 0 ? "First" : "Second";
        const std::string printed = runs[i].out + runs[i].err;
        if (runs[i].exitCode == 0) {
            ++succeeded;
            EXPECT_EQ(CueSheetsAfterLoading(project, "WorkUnits/Music/CueSheetFolder/" + folder),
                      std::vector<std::string>{"Jingles"})
                << folder << "\n" << printed;
        } else {
            EXPECT_EQ(runs[i].exitCode, 1) << printed;
            EXPECT_TRUE(QivTest::OutputContains(printed, "is in use by another run (process ")) << printed;
        }
    }
    EXPECT_GE(succeeded, 1);
    EXPECT_FALSE(fs::exists(project + ".lock"));
}

// The lock: a run that will save waits for it and then fails naming the
// project and the holder's process; one that only reads needs none; a lock
// file left by a run that ended without removing it blocks nothing.
TEST_F(CommandlineSafeSaveTest, TheProjectLockNamesItsHolderAndALeftoverBlocksNothing)
{
    CopySample("locked");
    const std::string project = (Work() / "locked/SampleGame/SampleGame.ksfgproject").string();
    const std::string lockPath = CommandlineBuildManager::GetProjectLockPath(project);
    {
        Qivx::Platform::FileLock elsewhere;
        long long holder = 0;
        std::string error;
        ASSERT_EQ(elsewhere.Acquire(lockPath, 0, holder, error), Qivx::Platform::FileLock::Result::Taken);
        const InProcessRun blocked = RunHere(
            Arguments("locked", {QStringLiteral("-workunitall"), QStringLiteral("-nobuild"), QStringLiteral("-saveproject")}),
            100);
        EXPECT_EQ(blocked.exitCode, 1);
        EXPECT_TRUE(blocked.Has(4, "The project \"" + project + "\" is in use by another run (process " +
                                       std::to_string(::getpid()) + ", lock \"" + lockPath + "\")"))
            << blocked.All();
        // The run the file names has ended, and something else holds the
        // lock: the line names the process the system sees holding it.
        const std::string ended = std::to_string(QivTest::EndedProcessId());
        std::ofstream(lockPath) << ended << "\n";
        const InProcessRun copied = RunHere(
            Arguments("locked", {QStringLiteral("-workunitall"), QStringLiteral("-nobuild"), QStringLiteral("-saveproject")}),
            100);
        EXPECT_EQ(copied.exitCode, 1);
        EXPECT_TRUE(copied.Has(4, "The project \"" + project + "\" is locked by process " + std::to_string(::getpid()) +
                                      " \""))
            << copied.All();
        EXPECT_TRUE(copied.Has(4, "which holds the lock \"" + lockPath + "\" though the run that took it (process " +
                                      ended + ") no longer does."))
            << copied.All();
        const InProcessRun reading =
            RunHere(Arguments("locked", {QStringLiteral("-workunitall"), QStringLiteral("-nobuild")}), 100);
        EXPECT_EQ(reading.exitCode, 0) << reading.All();
    }
    std::ofstream(lockPath) << "99999\n";
    const ProgramRun run = RunProgram(
        Arguments("locked", {QStringLiteral("-workunitall"), QStringLiteral("-nobuild"), QStringLiteral("-saveproject")}));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(fs::exists(lockPath));
}

// An interrupt at each step of replacing a file: the replace ends first, the
// file whole with its new content; nothing more is written; the run says it
// was interrupted and fails; the project reloads with every work unit.
TEST_F(CommandlineSafeSaveTest, AnInterruptedSaveLeavesEveryWorkUnitWhole)
{
    for (const auto step :
         {FileUtility::ReplaceStep::TargetMovedAside, FileUtility::ReplaceStep::NewFileInPlace}) {
        const std::string name = step == FileUtility::ReplaceStep::TargetMovedAside ? "aside" : "inplace";
        SCOPED_TRACE(name);
        const fs::path project = CopySample(name);
        FileUtility::SetReplaceStepHookForTests([&](const std::string& target, FileUtility::ReplaceStep reached) {
            if (reached == step && QivTest::OutputContains(target, "Music.ksfgunit"))
                std::raise(Qivx::Platform::TerminateSignal());
        });
        QStringList options = kImportJingles;
        options.last() = QString::fromStdString(name + "/SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/");
        const InProcessRun run = RunHere(Arguments(name, options));
        FileUtility::SetReplaceStepHookForTests({});

        EXPECT_EQ(run.exitCode, 1) << run.All();
        EXPECT_TRUE(run.Has(4, "The run was interrupted (SIGTERM) while saving")) << run.All();
        EXPECT_EQ(Qivx::Platform::PendingInterrupt(), 0);
        for (const char* leftover : {"Music.ksfgunit_tmp", "Music.ksfgunit_bak"})
            EXPECT_FALSE(fs::exists(project / "WorkUnits/Music" / leftover)) << leftover;
        const std::string projectFile = (project / "SampleGame.ksfgproject").string();
        EXPECT_EQ(CueSheetsAfterLoading(projectFile, "WorkUnits/Music/CueSheetFolder"),
                  (std::vector<std::string>{"BGM", "Jingles"}));
        EXPECT_EQ(QivTest::WorkUnitsAfterLoading(projectFile), (std::vector<std::string>{"Music", "Voices", "Forest"}));
    }
}

// Ctrl+C or SIGTERM during a build: the build ends after the binary it is
// at (the KCF, the first), which is whole; nothing more is built; the run
// says it was interrupted, fails and leaves the project unlocked.
TEST_F(CommandlineSafeSaveTest, AnInterruptDuringABuildEndsItAfterTheBinaryItIsAt)
{
    for (const int signal : {Qivx::Platform::InterruptSignal(), Qivx::Platform::TerminateSignal()}) {
        const std::string name = Qivx::Platform::InterruptName(signal);
        SCOPED_TRACE(name);
        const fs::path project = CopySample(name);
        const fs::path out = Work() / name / "out";
        // An earlier build's KCF, which the build replaces first.
        fs::create_directories(out / "PC");
        std::ofstream(out / "PC/SampleGame.kcf") << "earlier";
        std::vector<std::string> written;
        Qivx::Zel2::QivKestoForge::KfMakeBinary::SetOutputPlacedHookForTests([&](const std::string& target) {
            written.push_back(target);
            if (written.size() == 1)
                std::raise(signal);
        });
        const InProcessRun run = RunHere(Arguments(
            name, {QStringLiteral("-workunitall"), QStringLiteral("-target"), QStringLiteral("PC"),
                   QStringLiteral("-outdir"), QString::fromStdString(out.string())}));
        Qivx::Zel2::QivKestoForge::KfMakeBinary::SetOutputPlacedHookForTests({});

        EXPECT_EQ(run.exitCode, 1) << run.All();
        EXPECT_TRUE(run.Has(0, "Interrupted (" + name + ")")) << run.All();
        EXPECT_FALSE(run.Has(0, "ExitCode = EXIT_SUCCESS (0)")) << run.All();
        EXPECT_EQ(Qivx::Platform::PendingInterrupt(), 0);
        const std::string projectFile = (project / "SampleGame.ksfgproject").string();
        EXPECT_FALSE(fs::exists(CommandlineBuildManager::GetProjectLockPath(projectFile)));
        ASSERT_EQ(written.size(), 1u) << run.All();
        EXPECT_EQ(fs::path(written.front()).extension(), ".kcf");
        EXPECT_GT(fs::file_size(written.front()), std::string("earlier").size());
        EXPECT_FALSE(fs::exists(out / "PC/BGM.kwb"));
    }
}

// The program as a user or a CI script stops it: SIGTERM while it loads
// ends the build run with its line, failed and unlocked; SIGTERM once it has
// printed its last line changes nothing.
TEST_F(CommandlineSafeSaveTest, TheProgramEndsOnASignalWithItsLineAndNotAfterIt)
{
    struct Case {
        const char* name;
        const char* sendAfter;
        int exitCode;
    };
    const Case cases[] = {
        {"loading", "Args : ", 1},
        {"ended", "ExitCode = EXIT_SUCCESS (0)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = CopySample(c.name);
        const std::string home = (Work() / "home").string();
        const std::unique_ptr<QProcess> process = QivTest::StartProgram(
            home, Work().string(),
            Arguments(c.name, {QStringLiteral("-workunitall"), QStringLiteral("-target"), QStringLiteral("PC"),
                               QStringLiteral("-outdir"), QString::fromStdString((Work() / c.name / "out").string())}));
        while (!QivTest::OutputContains(process->peek(1 << 20).toStdString(), c.sendAfter) &&
               process->waitForReadyRead(600000)) {
        }
        ASSERT_TRUE(QivTest::OutputContains(process->peek(1 << 20).toStdString(), c.sendAfter));
        process->terminate(); // SIGTERM
        const ProgramRun run = QivTest::FinishProgram(*process, home);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(QivTest::OutputContains(run.out, "Interrupted (SIGTERM)"), c.exitCode != 0) << run.out;
        const std::string projectFile = (project / "SampleGame.ksfgproject").string();
        EXPECT_FALSE(fs::exists(CommandlineBuildManager::GetProjectLockPath(projectFile)));
    }
}

// Project folders made to hurt: an entity that would expand beyond memory,
// links to the folder above and to "/", a file past the size limit and a
// work-unit folder whose name holds a control character. Each ends the run
// with its line and exit code 1.
TEST_F(CommandlineSafeSaveTest, HostileProjectFoldersEndInAClearError)
{
    struct Case {
        const char* name;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"entity", {"document type declarations are not allowed", "Failed to include WorkUnit. : Voices"}},
        {"links", {"WorkUnits/Up\" is a symbolic link", "WorkUnits/Levels/Top\" is a symbolic link"}},
        {"sparse", {"bytes, more than the limit of 1073741824 bytes", "Failed to include WorkUnit. : Voices"}},
        {"control", {"WorkUnits/Mu?sic\" is skipped. The work unit name \"Mu?sic\" holds a control character",
                     "WorkUnits/Mu?sic\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = CopySample(c.name);
        const fs::path voices = project / "WorkUnits/Voices/Voices.ksfgunit";
        const std::string name = c.name;
        if (name == "entity") {
            std::string references;
            for (int i = 0; i < 8000; ++i)
                references += "&e;";
            std::ofstream(voices, std::ios::binary)
                << "<?xml version=\"1.0\"?>\n<!DOCTYPE SelkaTrees [<!ENTITY e \"" << std::string(10000, 'x')
                << "\">]>\n<SelkaTrees><SelkaTree><Selka SelkaName=\"Voices\" Comment=\"" << references
                << "\" SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoWorkUnit\"/></SelkaTree></SelkaTrees>\n";
        } else if (name == "links") {
            ASSERT_TRUE(QFile::link(QString::fromStdString(project.string()),
                                    QString::fromStdString((project / "WorkUnits/Up").string())));
            ASSERT_TRUE(QFile::link(QStringLiteral("/"), QString::fromStdString((project / "WorkUnits/Levels/Top").string())));
        } else if (name == "control") {
            fs::rename(project / "WorkUnits/Music", project / "WorkUnits/Mu\x01sic");
        } else {
            fs::resize_file(voices, (1LL << 30) + 4096);
        }
        const ProgramRun run = RunProgram(Arguments(c.name, {QStringLiteral("-workunitall"), QStringLiteral("-nobuild")}));
        const std::string printed = run.out + run.err;
        EXPECT_EQ(run.exitCode, 1) << printed;
        for (const std::string& part : c.printed)
            EXPECT_TRUE(QivTest::OutputContains(printed, part)) << part << "\n" << printed;
        EXPECT_TRUE(QivTest::OutputContains(printed, "Not every work unit could be loaded")) << printed;
        EXPECT_FALSE(QivTest::OutputContains(printed, "\x01")) << "a control character reached the console";
    }
}

// SIGTERM while the build reads a changed material before encoding it (an
// hour of audio takes seconds to read): the read stops before its next
// block, nothing is encoded, the run ends with its line, failed and
// unlocked, and every output of the last good build is as it was.
TEST_F(CommandlineSafeSaveTest, AnInterruptWhileAMaterialIsReadEndsTheBuildThere)
{
    const fs::path project = CopySample("reading");
    const fs::path out = Work() / "reading" / "out";
    const QStringList build = {QStringLiteral("-workunit"), QStringLiteral("Music"), QStringLiteral("-target"),
                               QStringLiteral("PC"), QStringLiteral("-outdir"), QString::fromStdString(out.string())};
    // The program itself: the KCB makers need its start-up.
    const ProgramRun first = RunProgram(Arguments("reading", build));
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const std::map<std::string, std::string> built = FilesBelow(out);
    ASSERT_FALSE(built.empty());

    // A new take of the ambience: more than one block of every read.
    const fs::path material = project / "Materials/Music/forest_ambience.wav";
    WriteNewAmbience(material);
    int blocks = 0;
    KfEncodeCacheUtility::SetSourceReadHookForTests([&](const std::string& path) {
        if (fs::path(path).filename() == material.filename() && ++blocks == 1)
            std::raise(Qivx::Platform::TerminateSignal());
    });
    const InProcessRun run = RunHere(Arguments("reading", build));
    KfEncodeCacheUtility::SetSourceReadHookForTests({});

    EXPECT_EQ(blocks, 1) << "no block read after the signal";
    EXPECT_EQ(run.exitCode, 1) << run.All();
    EXPECT_TRUE(run.Has(0, "Interrupted (SIGTERM)")) << run.All();
    EXPECT_FALSE(run.Has(0, "Encoded \"")) << run.All();
    EXPECT_FALSE(run.Has(4, "[AnalyzeAudio]")) << run.All();
    EXPECT_EQ(Qivx::Platform::PendingInterrupt(), 0);
    EXPECT_FALSE(fs::exists(CommandlineBuildManager::GetProjectLockPath((project / "SampleGame.ksfgproject").string())));
    for (const auto& [path, bytes] : built)
        EXPECT_TRUE(Bytes(path) == bytes) << path;
}

// SIGTERM while the stream bank of a changed material is packed (a long
// material's bank takes seconds to copy): the pack stops before its next
// piece, the run ends with its line, failed and unlocked, and the output
// folder holds exactly what the last good build left there, with nothing
// staged beside it.
TEST_F(CommandlineSafeSaveTest, AnInterruptWhileABankIsPackedEndsTheBuildThere)
{
    const fs::path project = CopySample("packing");
    const fs::path out = Work() / "packing" / "out";
    const QStringList build = {QStringLiteral("-workunit"), QStringLiteral("Music"), QStringLiteral("-target"),
                               QStringLiteral("PC"), QStringLiteral("-outdir"), QString::fromStdString(out.string())};
    const ProgramRun first = RunProgram(Arguments("packing", build));
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const std::map<std::string, std::string> built = FilesBelow(out);
    ASSERT_TRUE(built.count((out / "PC/BGM.kwb").string()));

    WriteNewAmbience(project / "Materials/Music/forest_ambience.wav");
    // The new take's encoded file is the one content of several pieces.
    int pieces = 0;
    qiv::pack::SetPackPieceHookForTests([&](const std::string& content) {
        if (fs::file_size(content) > (std::uintmax_t{4} << 20) && ++pieces == 1)
            std::raise(Qivx::Platform::TerminateSignal());
    });
    const InProcessRun run = RunHere(Arguments("packing", build));
    qiv::pack::SetPackPieceHookForTests({});

    EXPECT_EQ(pieces, 1) << "no piece copied after the signal";
    EXPECT_EQ(run.exitCode, 1) << run.All();
    EXPECT_TRUE(run.Has(0, "Interrupted (SIGTERM)")) << run.All();
    // Nothing after the banks: the configuration is not converted again for
    // the KCB, which is not made.
    const auto count = [&run](const std::string& part) {
        return std::count_if(run.lines.begin(), run.lines.end(),
                             [&part](const auto& line) { return QivTest::OutputContains(line.second, part); });
    };
    EXPECT_EQ(count("Preprocessing to packing KCF ("), 1) << run.All();
    EXPECT_EQ(count("Preprocessing to packing KCB ("), 0) << run.All();
    EXPECT_EQ(Qivx::Platform::PendingInterrupt(), 0);
    EXPECT_FALSE(fs::exists(CommandlineBuildManager::GetProjectLockPath((project / "SampleGame.ksfgproject").string())));
    EXPECT_TRUE(FilesBelow(out) == built);
}

} // namespace
