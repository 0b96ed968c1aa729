#include "app/CommandlineBuildManager.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

#include "project/core/KfCoreManager.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using Lines = std::vector<std::pair<int, std::string>>;

// A build manager started in a temporary folder that holds an (empty)
// project file "proj.ksfgproject"; parsing only needs it to exist.
class CommandlineOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.Initialize();
        manager.SetLogSink([this](int level, const std::string& text) { lines.emplace_back(level, text); });
        QFile project(start.filePath(QStringLiteral("proj.ksfgproject")));
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        manager.SetLogSink({});
        manager.Shutdown();
    }

    CommandlineBuildManager& Parse(std::vector<std::string> arguments, bool withProject = true)
    {
        if (withProject)
            arguments.insert(arguments.begin(), "proj.ksfgproject");
        builder = std::make_unique<CommandlineBuildManager>(&manager, start.path().toStdString());
        lines.clear();
        parsed = builder->ParseArguments(arguments);
        return *builder;
    }

    bool Logged(int level, const std::string& text) const
    {
        for (const auto& line : lines)
            if (line.first == level && line.second == text)
                return true;
        return false;
    }
    bool Printed(const std::string& part) const
    {
        for (const auto& line : lines)
            if (line.second.find(part) != std::string::npos)
                return true;
        return false;
    }

    Qivx::Zel2::QivKestoForge::KfCore::KfCoreManager manager;
    QTemporaryDir start;
    std::unique_ptr<CommandlineBuildManager> builder;
    Lines lines;
    bool parsed = false;
};

TEST_F(CommandlineOptionsTest, TableHoldsThirtyThreeOptionsUnderThirtyFiveNames)
{
    CommandlineBuildManager& request = Parse({});
    std::size_t options = 0;
    std::size_t names = 0;
    for (const CommandlineOption& option : request.GetOptions()) {
        options += option.names.empty() ? 0 : 1;
        names += option.names.size();
        for (const std::string& name : option.names)
            EXPECT_TRUE(name.size() > 1 && name[0] == '-' && name != "-targetSDKVersion") << name;
    }
    EXPECT_EQ(options, 33u);
    EXPECT_EQ(names, 35u);
}

TEST_F(CommandlineOptionsTest, OptionsIgnoreCaseAndTheLeadingDash)
{
    CommandlineBuildManager& request = Parse({"-Clean", "NOBUILD", "saveproject", "-MARGE"});
    EXPECT_TRUE(parsed);
    EXPECT_TRUE(request.IsClean());
    EXPECT_TRUE(request.IsNoBuild());
    EXPECT_TRUE(request.IsSaveProject());
    EXPECT_TRUE(request.IsMerge());
    // The project path is taken from the start directory, not the current one.
    EXPECT_EQ(request.GetProjectPath(), start.path().toStdString() + "/proj.ksfgproject");

    Parse({"--clean"});
    EXPECT_FALSE(parsed);
    EXPECT_TRUE(Logged(4, "Unkown Option : \"--clean\""));
    EXPECT_TRUE(Printed("Usage : QivKestoForgeC input option"));
}

TEST_F(CommandlineOptionsTest, ParseFailures)
{
    struct Case {
        std::vector<std::string> arguments;
        int level;
        std::string message;
    };
    const Case cases[] = {
        {{"-target"}, 4, "No Target"},
        {{"-target", ",,"}, 4, "No Target"},
        {{"-workunit", ""}, 4, "No WorkUnit"},
        {{"-cuesheet"}, 4, "No CueSheet"},
        {{"-language", ","}, 4, "No Language"},
        {{"-script", "missing.py"}, 4, "Script file is not found."},
        {{"-script"}, 4, "Script file is not selected."},
        {{"-scriptplugintype", "Python3.7"}, 4, "Specified plugin type is not available."},
        {{"-scriptplugintype", "python3.6"}, 0, "python3.6 is Linux Only."},
        {{"-scriptargument"}, 4, "Script argument is not specified."},
        {{"-importcuesheetcsv", "a.csv"}, 0,
         "importCuesheetCsv option. ex. -importCuesheetCsv \"C:/CueSheet_0.csv\",\"WorkUnit_0/CueSheetFolder/\""},
        {{"-importmaterialcsv"}, 0,
         "importMaterialCsv option. ex. -importMaterialCsv \"C:/voice.csv\",\"WorkUnit_0/MaterialRootFolder/\""},
        {{"-runrobotserver", "0.0.0.0", "port"}, 4, "Invalid port number : \"port\" (1 to 65535)"},
        {{"-runrobotserver", "127.0.0.1", "65536"}, 4, "Invalid port number : \"65536\" (1 to 65535)"},
        {{"-runrobotserver", "localhost"}, 4,
         "The robot server cannot listen on \"localhost\": give a dotted IPv4 address such as 127.0.0.1."},
        {{""}, 4, "Unkown Option : \"\""},
    };
    for (const Case& c : cases) {
        Parse(c.arguments);
        EXPECT_FALSE(parsed) << c.message;
        EXPECT_TRUE(Logged(c.level, c.message)) << c.message;
    }
}

TEST_F(CommandlineOptionsTest, MissingScriptIsThenAnUnknownOption)
{
    Parse({"-script", "missing.py"});
    EXPECT_TRUE(Logged(4, "Unkown Option : \"missing.py\""));
    EXPECT_TRUE(Printed("Usage : QivKestoForgeC input option"));
}

TEST_F(CommandlineOptionsTest, IgnoreOutputGetsAHintOnlyAsTyped)
{
    Parse({"-ignoreoutput"});
    EXPECT_TRUE(Logged(0, "did you mean '-defaultoutdir'?"));
    Parse({"-IgnoreOutput"});
    EXPECT_TRUE(Logged(4, "Unkown Option : \"-IgnoreOutput\""));
    EXPECT_FALSE(Logged(0, "did you mean '-defaultoutdir'?"));
}

// A mistyped project path is said to be missing, not an unknown option; a
// first argument that looks like an option is still one.
TEST_F(CommandlineOptionsTest, MissingProjectIsNamedWithItsResolvedPath)
{
    const std::string folder = start.path().toStdString();
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {{"nothing.ksfgproject", "-nobuild"}, {"Not found input project filePath \"" + folder + "/nothing.ksfgproject\""}},
        {{"/nonexistent/x.ksfgproject", "-workunitall"}, {"Not found input project filePath \"/nonexistent/x.ksfgproject\""}},
        {{"nothing.ksfgproject", "-bogus"},
         {"Unkown Option : \"-bogus\"", "Not found input project filePath \"" + folder + "/nothing.ksfgproject\""}},
        {{"-bogus"}, {"Unkown Option : \"-bogus\"", "Not found input project filePath \"" + folder + "/-bogus\""}},
    };
    for (const Case& c : cases) {
        Parse(c.arguments, false);
        EXPECT_FALSE(parsed) << c.arguments[0];
        std::vector<std::string> errors;
        for (const auto& [level, text] : lines)
            if (level == 4)
                errors.push_back(text);
        EXPECT_EQ(errors, c.logged);
        EXPECT_FALSE(Printed("Usage :"));
    }
}

TEST_F(CommandlineOptionsTest, CsvPairsDropQuotesAndNameTheirWorkUnitsOnce)
{
    CommandlineBuildManager& request = Parse({"-importcuesheetcsv", "\"a.csv\",\"WU/CueSheetFolder/\"",
                                              "-importCuesheetCsv", "b.csv,WU/CueSheetFolder/Sub"});
    EXPECT_TRUE(parsed);
    EXPECT_EQ(request.GetCueSheetCsvList(),
              (std::vector<std::string>{"a.csv", "WU/CueSheetFolder/", "b.csv", "WU/CueSheetFolder/Sub"}));
    EXPECT_EQ(request.GetWorkUnits(), std::vector<std::string>{"WU"});

    // -workunit replaces the list, CSV work units included.
    Parse({"-importmaterialcsv", "a.csv,WU/F/", "-workunit", "W1"});
    EXPECT_EQ(builder->GetWorkUnits(), std::vector<std::string>{"W1"});
}

TEST_F(CommandlineOptionsTest, RobotServerOptionsSetModeAndAddress)
{
    // The server runs after the run's steps, so parsing goes on.
    CommandlineBuildManager& defaults = Parse({"-runrobotserver", "-nobuild"}, false);
    EXPECT_TRUE(parsed);
    EXPECT_TRUE(defaults.IsScriptServerMode());
    EXPECT_TRUE(defaults.IsNoBuild());
    EXPECT_EQ(defaults.GetScriptServerAddress(), "127.0.0.1");
    EXPECT_EQ(defaults.GetScriptServerPort(), 9000);

    CommandlineBuildManager& chosen = Parse({"-runrobotserver", "0.0.0.0", "9100"}, false);
    EXPECT_TRUE(parsed);
    EXPECT_EQ(chosen.GetScriptServerAddress(), "0.0.0.0");
    EXPECT_EQ(chosen.GetScriptServerPort(), 9100);

    CommandlineBuildManager& refused = Parse({"-runrobotserver", "my.host"}, false);
    EXPECT_FALSE(parsed);
    EXPECT_FALSE(refused.IsScriptServerMode());
}

TEST_F(CommandlineOptionsTest, SdkVersionValueIsSplitAtDots)
{
    CommandlineBuildManager& request = Parse({"-targetSDKVersion", "2.27.00", "-ignoreerrorfortargetsdkversion"});
    EXPECT_TRUE(parsed);
    EXPECT_EQ(request.GetTargetSdkVersionParts(), (std::vector<std::string>{"2", "27", "00"}));
    EXPECT_TRUE(request.IsIgnoreSdkVersionErrors());
}

TEST_F(CommandlineOptionsTest, UsageAlignsHelpUnderOneColumnAndHidesSdkOptions)
{
    Parse({}, false);
    EXPECT_TRUE(builder->IsHelpRequested());
    builder->PrintUsage();
    std::string merge;
    std::string mergeContinued;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].second.rfind("-merge, -marge ", 0) == 0) {
            merge = lines[i].second;
            mergeContinued = lines[i + 1].second;
        }
        EXPECT_EQ(lines[i].second.find("-targetsdkversion"), std::string::npos);
    }
    const std::size_t column = merge.find("Use with");
    ASSERT_NE(column, std::string::npos);
    // Four past the longest shown names; the hidden SDK options do not count.
    EXPECT_EQ(column, std::string("-importmaterialcsv").size() + 4);
    EXPECT_EQ(mergeContinued, std::string(column, ' ') + "Use merge mode for importing.");
}

TEST_F(CommandlineOptionsTest, BannerShowsFormatVersionsWithTwoHexDigits)
{
    Parse({}, false);
    lines.clear();
    builder->PrintBanner();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1].second, "- KCF Format Version 1.33.00");
    EXPECT_EQ(lines[2].second, "- KCB Format Version 1.44.01");
}

} // namespace
