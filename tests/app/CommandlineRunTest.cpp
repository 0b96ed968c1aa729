#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReader.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreManager.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::CueSheetsAfterLoading;
using QivTest::ProgramRun;

const QString kProject = QStringLiteral("SampleGame/SampleGame.ksfgproject");

// The program started in a temporary folder that holds a copy of the sample
// project; relative paths on its command line are taken from there.
class CommandlineRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
        const fs::path sample = fs::path(fixtures ? fixtures : "tests/fixtures") / "../../examples/SampleGame";
        fs::copy(sample, Work() / "SampleGame", fs::copy_options::recursive);
    }

    fs::path Work() const { return fs::path(work.path().toStdString()); }
    fs::path ProjectFolder() const { return Work() / "SampleGame"; }

    ProgramRun Run(const QStringList& arguments)
    {
        return QivTest::RunProgram((Work() / "home").string(), Work().string(), arguments);
    }

    QTemporaryDir work;
};

TEST_F(CommandlineRunTest, CommandLinesAndTheirOutcomes)
{
    const std::string work = Work().string();
    struct Case {
        QStringList arguments;
        int exitCode;
        std::vector<std::string> printed;
        std::vector<std::string> notPrinted = {};
    };
    const Case cases[] = {
        {{}, 0, {"Usage : QivKestoForgeC input option", "ExitCode = EXIT_SUCCESS (0)"}},
        {{QStringLiteral("Nothing/Nothing.ksfgproject"), QStringLiteral("-nobuild")},
         1,
         {"Not found input project filePath \"" + work + "/Nothing/Nothing.ksfgproject\"",
          "ExitCode = EXIT_FAILURE (1)"},
         {"Option"}},
        {{kProject, QStringLiteral("-nobuild"), QStringLiteral("-bogus")},
         1,
         {"Unkown Option : \"-bogus\"", "Usage : QivKestoForgeC input option"}},
        {{kProject, QStringLiteral("-ignoreoutput")}, 1, {"did you mean '-defaultoutdir'?"}},
        {{kProject, QStringLiteral("-help"), QStringLiteral("-target")}, 0, {"No Target", "Usage :"}},
        {{kProject, QStringLiteral("-workunit"), QStringLiteral("Missing,Music"), QStringLiteral("-nobuild")},
         1,
         {"Not found to include workunit : \"Missing\"", "include workunit : \"/QivKestoForgeV2Root/WorkUnits/Music\""}},
        // A target the project lacks: nothing is built.
        {{kProject, QStringLiteral("-workunitall"), QStringLiteral("-target"), QStringLiteral("Nothing")},
         1,
         {"Not found target name : \"Nothing\"", "ExitCode = EXIT_FAILURE (1)"}},
        {{kProject, QStringLiteral("-nokcf"), QStringLiteral("-nokcb")}, 0, {"ExitCode = EXIT_SUCCESS (0)"}},
        // An -outdir without its folder builds nowhere else instead.
        {{kProject, QStringLiteral("-workunitall"), QStringLiteral("-target"), QStringLiteral("PC"),
          QStringLiteral("-outdir")},
         1,
         {"No Output Directory: -outdir takes the folder to build into.", "ExitCode = EXIT_FAILURE (1)"},
         {"Build Start"}},
        {{kProject, QStringLiteral("-workunitall"), QStringLiteral("-target"), QStringLiteral("PC"),
          QStringLiteral("-outdir"), QString()},
         1,
         {"No Output Directory", "ExitCode = EXIT_FAILURE (1)"},
         {"Build Start"}},
        {{kProject, QStringLiteral("-targetSDKVersion"), QStringLiteral("x.y")}, 1, {"Invalid SDK Version!"}},
        {{kProject, QStringLiteral("-targetSDKVersion"), QStringLiteral("x.y"),
          QStringLiteral("-ignoreErrorForTargetSDKVersion"), QStringLiteral("-target"), QStringLiteral("Nothing")},
         1,
         {"[Warning]", "Export with the latest version.", "KCF Format Version : 1.33.0",
          "KCB Format Version : 1.44.1", "Not found target name"}},
        // No plug-in is configured for a new user.
        {{kProject, QStringLiteral("-script"), QStringLiteral("SampleGame/Csv/Jingles.csv")},
         1,
         {"Script plugin is not selected.", "Failed to load python script plugin.", "ExitCode = EXIT_FAILURE (1)"}},
        {{kProject, QStringLiteral("-runrobotserver"), QStringLiteral("::1")},
         1,
         {"The robot server cannot listen on \"::1\"", "ExitCode = EXIT_FAILURE (1)"}},
        {{kProject, QStringLiteral("-nobuild"), QStringLiteral("-importcuesheetcsv"),
          QStringLiteral("SampleGame/Csv/Jingles.csv")},
         1,
         {"importCuesheetCsv option. ex. -importCuesheetCsv", "ExitCode = EXIT_FAILURE (1)"}},
        {{kProject, QStringLiteral("-workunitall"), QStringLiteral("-nobuild"), QStringLiteral("-importcuesheetcsv"),
          QStringLiteral("SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/,SampleGame/Csv/Jingles.csv")},
         1,
         {"No import destination for the CSV file : \"SampleGame/Csv/Jingles.csv\""}},
        // The material is the project's, and the new work unit has its own.
        {{kProject, QStringLiteral("-workunitall"), QStringLiteral("-nobuild"), QStringLiteral("-importcuesheetcsv"),
          QStringLiteral("SampleGame/Csv/Jingles.csv,Extra/CueSheetFolder/")},
         1,
         {"[ReLink] Not found Refferd material \"MaterialRootFolder/Music/title_theme.wav\"",
          "ExitCode = EXIT_FAILURE (1)"}},
        {{kProject, QStringLiteral("-workunitall"), QStringLiteral("-nobuild"), QStringLiteral("-saveproject"),
          QStringLiteral("-importcuesheetcsv"), QStringLiteral("SampleGame/Csv/Jingles.csv,Extra/CueSheetFolder/")},
         1,
         {"[CueSheet CSV Import] Gave up the import of \"" + work +
              "/SampleGame/Csv/Jingles.csv\" into \"/QivKestoForgeV2Root/WorkUnits/Extra/CueSheetFolder\": the work "
              "unit \"Extra\" could not be relinked ([ReLink] Not found Refferd material \"MaterialRootFolder/Music/",
          ".wav\"). Nothing was saved.", "ExitCode = EXIT_FAILURE (1)"}},
        {{kProject, QStringLiteral("-workunitall"), QStringLiteral("-nobuild"), QStringLiteral("-importmaterialcsv"),
          QStringLiteral("SampleGame/Csv/Ambience_sjis.csv,../../Outside/MaterialRootFolder/")},
         1,
         {"name \"..\" is \".\" or \"..\" and cannot be used as a file name."}},
        {{kProject, QStringLiteral("-workunitall"), QStringLiteral("-nobuild"), QStringLiteral("-importcuesheetcsv"),
          QStringLiteral("SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/a:b")},
         1,
         {"name \"a:b\" holds"}},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Run(c.arguments);
        const std::string printed = run.out + run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString() << "\n" << printed;
        for (const std::string& part : c.printed)
            EXPECT_TRUE(QivTest::OutputContains(printed, part))
                << c.arguments.join(' ').toStdString() << ": " << part << "\n"
                << printed;
        for (const std::string& part : c.notPrinted)
            EXPECT_FALSE(QivTest::OutputContains(printed, part))
                << c.arguments.join(' ').toStdString() << ": " << part << "\n"
                << printed;
    }
    // Nothing of the refused destinations was made, in the project or beside it.
    EXPECT_FALSE(fs::exists(Work() / "Outside"));
    EXPECT_FALSE(fs::exists(ProjectFolder() / "Outside"));
    EXPECT_FALSE(fs::exists(ProjectFolder() / "WorkUnits/Outside"));
}

TEST_F(CommandlineRunTest, CleanRemovesTheCacheFolder)
{
    const fs::path cache = ProjectFolder() / "SampleGame_Cache";
    fs::create_directories(cache / "Encoded");
    std::ofstream(cache / "Encoded/a.bin") << "x";
    const ProgramRun run = Run({kProject, QStringLiteral("-clean"), QStringLiteral("-nobuild")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(QivTest::OutputContains(run.out, "Clean End"));
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_TRUE(fs::exists(ProjectFolder() / "SampleGame.ksfgproject"));
}

struct FileState {
    std::string bytes;
    fs::file_time_type time;
};

TEST_F(CommandlineRunTest, SavingAnUnchangedProjectRewritesNoFile)
{
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1000);
    std::map<fs::path, FileState> before;
    for (const auto& entry : fs::recursive_directory_iterator(ProjectFolder())) {
        if (!entry.is_regular_file())
            continue;
        fs::last_write_time(entry.path(), old);
        before[entry.path()] = {QivTest::ReadTextFile(entry.path().string()), old};
    }
    const ProgramRun run =
        Run({kProject, QStringLiteral("-workunitall"), QStringLiteral("-nobuild"), QStringLiteral("-saveproject")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(QivTest::OutputContains(run.out, "Saved project"));

    for (const auto& entry : fs::recursive_directory_iterator(ProjectFolder())) {
        if (!entry.is_regular_file())
            continue;
        const auto found = before.find(entry.path());
        if (found == before.end()) {
            // A first run's own user settings and the automatic backup.
            const std::string relative = fs::relative(entry.path(), ProjectFolder()).string();
            EXPECT_TRUE(relative.rfind("SampleGame_Backup/", 0) == 0 || entry.path().extension() == ".user_settings")
                << relative;
            continue;
        }
        EXPECT_EQ(QivTest::ReadTextFile(entry.path().string()), found->second.bytes) << entry.path();
        EXPECT_TRUE(fs::last_write_time(entry.path()) == found->second.time) << entry.path();
    }
}

TEST_F(CommandlineRunTest, SaveRefusesAProjectHoldingANewerFormatFile)
{
    const fs::path unit = ProjectFolder() / "WorkUnits/Music/Music.ksfgunit";
    std::string text = QivTest::ReadTextFile(unit.string());
    const std::size_t at = text.find("FormatVersion=\"Ver.1.09.01\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 27, "FormatVersion=\"Ver.9.09.01\"");
    std::ofstream(unit, std::ios::binary) << text;

    const ProgramRun run =
        Run({kProject, QStringLiteral("-workunitall"), QStringLiteral("-nobuild"), QStringLiteral("-saveproject")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(QivTest::OutputContains(run.err, "Music.ksfgunit")) << run.err;
    EXPECT_TRUE(QivTest::OutputContains(run.err, "Failed to save project")) << run.err;
    EXPECT_EQ(QivTest::ReadTextFile(unit.string()), text);
}

TEST_F(CommandlineRunTest, ImportedCueSheetsAreSavedAndLoadAgain)
{
    // A new work unit has materials of its own: its cue sheets link none of
    // the project's.
    std::ofstream(Work() / "Stingers.csv") << "KestoCueSheetCSV,1.0.1.0\n"
                                              "Type,Path,SelkaName,Comment\n"
                                              "CueSheet,/QivKestoForgeV2Root/WorkUnits/Extra/CueSheetFolder,Stingers,\n"
                                              "CueSynthCue,/QivKestoForgeV2Root/WorkUnits/Extra/CueSheetFolder/"
                                              "Stingers,Hit,\n";
    // Relative CSV paths are taken from the directory the program starts in;
    // the second pair makes its folders and the third its work unit.
    const ProgramRun run = Run({kProject, QStringLiteral("-workunitall"), QStringLiteral("-nobuild"),
                                QStringLiteral("-saveproject"), QStringLiteral("-importcuesheetcsv"),
                                QStringLiteral("SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/,"
                                               "SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/Imported/Again,"
                                               "Stingers.csv,Extra/CueSheetFolder/")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(QivTest::OutputContains(run.out, "Create CueSheet Folder. \"Imported\""));
    EXPECT_TRUE(QivTest::OutputContains(run.out, "[CueSheet CSV Import] Import Destination WorkUnit Name : \"Extra\""));
    EXPECT_TRUE(QivTest::OutputContains(
        QivTest::ReadTextFile((ProjectFolder() / "WorkUnits/Music/Music.ksfgunit").string()), "SelkaName=\"Jingles\""));

    const std::string project = (ProjectFolder() / "SampleGame.ksfgproject").string();
    EXPECT_EQ(CueSheetsAfterLoading(project, "WorkUnits/Music/CueSheetFolder"),
              (std::vector<std::string>{"BGM", "Jingles"}));
    EXPECT_EQ(CueSheetsAfterLoading(project, "WorkUnits/Music/CueSheetFolder/Imported/Again"),
              std::vector<std::string>{"Jingles"});
    const std::vector<std::string> extra = CueSheetsAfterLoading(project, "WorkUnits/Extra/CueSheetFolder");
    EXPECT_NE(std::find(extra.begin(), extra.end(), "Stingers"), extra.end());
}

// The sample's cue-sheet file with its column-name row changed: a row the
// import cannot read right is refused before anything is saved; names it
// merely does not read are said, and everything else is imported.
TEST_F(CommandlineRunTest, ColumnNameRowsAreCheckedBeforeAnythingIsSaved)
{
    const std::string sample = QivTest::ReadTextFile((ProjectFolder() / "Csv/Jingles.csv").string());
    const std::string names = "Type,Path,SelkaName,Comment,CueID,IgnoreLoop,LinkWaveform,LinkCueSynth,TargetObject,"
                              "TargetObjectType,BusMap,BusSendExUseFlag1,BusSendEx1";
    ASSERT_NE(sample.find("\n" + names + "\n"), std::string::npos);
    struct Case {
        std::string from; // replaces the first occurrence in `names`
        std::string to;
        bool imported;
        std::string said;
        // Every line end of the file becomes this.
        std::string lineEnd = "\n";
    };
    const Case cases[] = {
        {"Path", "Pa\x07th", false, "line 2, column 2: the column name \"Pa?th\" holds a control character."},
        {",Comment", ",\"Comment", false,
         "line 2, column 4: the quote that opens the column name \"Comment is not closed."},
        {"Path", "Pathx", false, "line 2: the column names have no \"Path\" column"},
        {"Type,", "", false, "line 2: the column names have no \"Type\" column"},
        {"Type", "type", false, "line 2: the column names have no \"Type\" column"},
        {"Comment", "Commentx", true, "line 2: no row's class has a field named \"Commentx\": the column is ignored."},
        {"BusSendEx1", "BusSendEx1,Comment", true, "line 2: more than one column is named \"Comment\""},
        // A column renamed by mistake to one that places the rows.
        {",Comment", ",Path", false,
         "line 2, columns 2 and 4: more than one column is named \"Path\", which a row may have only once."},
        {",Comment", ",SelkaName", false, "line 2, columns 3 and 4: more than one column is named \"SelkaName\""},
        // As older programs save it, and as a spreadsheet does.
        {"Comment", "Comment", true, "", "\r"},
        {"Comment", "Comment", true, "", "\r\n"},
    };
    const fs::path unit = ProjectFolder() / "WorkUnits/Music/Music.ksfgunit";
    const std::string saved = QivTest::ReadTextFile(unit.string());
    for (const Case& c : cases) {
        std::string row = names;
        row.replace(row.find(c.from), c.from.size(), c.to);
        std::string content = sample;
        content.replace(content.find(names), names.size(), row);
        for (std::size_t at = content.find('\n'); at != std::string::npos; at = content.find('\n', at + c.lineEnd.size()))
            content.replace(at, 1, c.lineEnd);
        std::ofstream(Work() / "Changed.csv", std::ios::binary) << content;
        const ProgramRun run = Run({kProject, QStringLiteral("-workunitall"), QStringLiteral("-nobuild"),
                                    QStringLiteral("-saveproject"), QStringLiteral("-importcuesheetcsv"),
                                    QStringLiteral("Changed.csv,Music/CueSheetFolder/")});
        SCOPED_TRACE(row);
        EXPECT_TRUE(QivTest::OutputContains(run.out + run.err, c.said)) << run.out << run.err;
        const std::string after = QivTest::ReadTextFile(unit.string());
        if (c.imported) {
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            for (const char* name : {"Jingles", "Win", "Retry", "title_theme.wav", "WinLink", "StopAmbience"})
                EXPECT_TRUE(QivTest::OutputContains(after, "SelkaName=\"" + std::string(name) + "\"")) << name;
            // The last cell of a line keeps no part of its line end.
            EXPECT_TRUE(QivTest::OutputContains(after, "BusSendEx1=\"0.4\""));
            std::ofstream(unit, std::ios::binary) << saved;
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            EXPECT_EQ(after, saved);
        }
    }
}

} // namespace
