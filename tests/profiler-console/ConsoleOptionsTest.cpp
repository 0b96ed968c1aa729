// The console profiler's command line: what each option accepts, refuses
// and says, and the usage listing.
#include "profiler-console/ConsoleCsv.h"
#include "profiler-console/ConsoleOptions.h"
#include "profiler-console/ConsoleProgram.h"
#include "tests/support/FixturePath.h"
#include "tests/support/OwnHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Qivx::Zel2::Profiler::Console;
using Codes = std::vector<std::uint8_t>;

// The options' defaults and the console's streams collected, per case.
struct Parse {
    std::ostringstream out;
    std::ostringstream err;
    Parse()
    {
        ResetOptions();
        RedirectConsole(&out, &err);
    }
    ~Parse()
    {
        RedirectConsole(nullptr, nullptr);
        ResetOptions();
    }
    bool Run(const ArgumentList& arguments) { return ParseArguments(InitializeArgments(), arguments); }
};

std::string UsageText()
{
    std::ostringstream out;
    RedirectConsole(&out, nullptr);
    PrintUsage(InitializeArgments());
    RedirectConsole(nullptr, nullptr);
    return out.str();
}

const ConsoleOptions& O() { return Options(); }

TEST(ConsoleOptionsTest, ArgumentsAreAcceptedRefusedAndReportedAsTheCommandLineMeans)
{
    const std::string usage = UsageText();
    const std::string pageFormat =
        "Invalid page specification. It must always be in the format \"(minpage)-(maxpage)\".\n";
    const std::string exclusion = "\"filter\" and \"allow\" cannot be used at the same time.\n";
    const struct {
        ArgumentList arguments;
        bool accepted;
        std::string err;
        std::string out;
        std::function<bool()> check;
    } cases[] = {
        {{"--help"}, false, "", usage, nullptr},
        {{"--help", "-i", "127.0.0.1"}, false, "", "", nullptr},
        {{"--port"}, false, "Invalid Port Number.\n", usage, nullptr},
        {{"-p", "80a"}, false, "Invalid Port Number.\n", "", nullptr},
        {{"-p", "2010"}, true, "", "", [] { return O().port == "2010"; }},
        {{"-i", "192.168.0"}, false, "Invalid IP.\n", "", nullptr},
        {{"-i", "1..2.3"}, true, "", "", [] { return O().ipAddress == "1..2.3"; }},
        {{"-i"}, false, "Invalid IP.\n", usage, nullptr},
        {{"127.0.0.1"}, true, "", "", [] { return O().ipAddress == "127.0.0.1"; }},
        {{"-pf", "PC"}, false, "Invalid Platform! configurable:[pc, android, ios, xboxone, macosx, ps4, switch, web]\n",
         "", nullptr},
        {{"-pf", "xboxone"}, true, "", "", [] { return O().platform == 15; }},
        {{"-t", "sdk", "2.27"}, true, "", "", [] { return O().protocolVersion == 0x800000; }},
        {{"--target", "monitor", "1.14.01"}, true, "", "", [] { return O().protocolVersion == 0x720000; }},
        {{"-t", "tool", "3.52"}, true, "", "", [] { return O().protocolVersion == 0x800000; }},
        {{"-t", "sdk", "2.26"}, false, "", "", [] { return O().protocolVersion == 0x1000000; }},
        {{"-t", "device", "2.27"}, false, "", "", nullptr},
        {{"-x", "-p", "1"}, false, "Unkown Option : \"-x\"\n", usage, nullptr},
        {{"-helpitem"}, false, "Unkown Option : \"-helpitem\"\n", usage, nullptr},
        {{"-helpaction", "127.0.0.1"}, false, "Unkown Option : \"-helpaction\"\n", usage, nullptr},
        {{"-n", "run", "-r", "/logs/"}, true, "", "",
         [] { return O().logName == "run" && O().logRoot == "/logs/"; }},
        {{"-qt", "-qrm"}, true, "", "", [] { return O().quietTimer && O().quietRuntimeMessage; }},
        {{"-csvif", "cue,bus"}, true, "", "", [] { return O().itemFilter == Codes{2, 26}; }},
        {{"-csvif", "loudness"}, true, "", "", [] { return O().itemFilter == Codes{22, 20, 21}; }},
        {{"-csvaf", "voicelimit"}, true, "", "", [] { return O().actionFilter == Codes{9, 12, 8}; }},
        {{"-csvif", "Cue"}, true, "[Warning] Not found ItemType : Cue\n", "", [] { return O().itemFilter.empty(); }},
        {{"-csvif", "cue,,bus"}, true, "[Warning] Not found ItemType : \n", "",
         [] { return O().itemFilter == Codes{2, 26}; }},
        {{"-p", "1", "-csvif"}, true, "[Warning] Not found ItemType : \n", "", [] { return O().itemFilter.empty(); }},
        {{"-csvif", "cue", "-csvif", "cue"}, true, "", "", [] { return O().itemFilter == Codes{2, 2}; }},
        {{"-csvif", "cue", "-csvia", "bus"}, false, exclusion, "", nullptr},
        {{"-csvaf", "play", "-csvaa", "stop"}, false, exclusion, "", nullptr},
        {{"-csvif", "cue", "-csvaa", "play"}, true, "", "", [] { return O().actionAllow == Codes{1}; }},
        {{"-csvif", "nothing", "-csvia", "bus"}, true, "[Warning] Not found ItemType : nothing\n", "", nullptr},
        {{"-csvp", "1-7"}, true, "", "", [] { return O().csvFirstPage == 1 && O().csvLastPage == 7; }},
        {{"-csvp", "7-1"}, true, "", "", [] { return O().csvFirstPage == 7 && O().csvLastPage == 1; }},
        {{"-csvp", "1-2-3"}, false, pageFormat, "", nullptr},
        {{"-csvp", "1--2"}, false, pageFormat, "", nullptr},
        {{"-csvp", "1a-2"}, false, "Invalid page specification.\n", "", nullptr},
        {{"-csvp", "5-"}, false, "Invalid page specification.\n", "", nullptr},
        {{"-csvp", "1-2147483648"}, false, "Invalid page specification.\n", "", nullptr},
        {{"-csvp", "x"}, true, "", "", [] { return O().csvFirstPage == -1 && O().csvLastPage == -1; }},
        {{"-csvn", "out.csv", "-csvr", "/other/"}, true, "", "",
         [] { return O().csvFileName == "out.csv" && O().csvRoot == "/other/"; }},
        {{"--helpitem", "-p", "1"}, false, "", "", nullptr},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments)
            joined += argument + " ";
        SCOPED_TRACE(joined);
        Parse parse;
        EXPECT_EQ(parse.Run(c.arguments), c.accepted);
        EXPECT_EQ(parse.err.str(), c.err);
        EXPECT_EQ(parse.out.str(), c.out);
        if (c.check) {
            EXPECT_TRUE(c.check());
        }
    }
}

TEST(ConsoleOptionsTest, UsageMatchesTheGoldenListing)
{
    std::ifstream golden(QivTest::FixturePath("profiler-console/usage.txt"), std::ios::binary);
    ASSERT_TRUE(golden.good());
    std::ostringstream expected;
    expected << golden.rdbuf();
    const std::string usage = UsageText();
    EXPECT_EQ(usage, expected.str());
    EXPECT_EQ(usage.find("--platform"), std::string::npos);
    // Help at column 38; a help ending in a line break leaves a line of 38 blanks.
    EXPECT_NE(usage.find("\n--ip, -i" + std::string(30, ' ') + "IP(v4) to connect to\n"), std::string::npos);
    EXPECT_NE(usage.find("Hides messages from the connection.\n" + std::string(38, ' ') + "\n"), std::string::npos);
}

TEST(ConsoleOptionsTest, HelpListsArePrintedAloneNewestAndSortedFirst)
{
    {
        Parse parse;
        EXPECT_FALSE(parse.Run({"--helptarget"}));
        const std::string out = parse.out.str();
        EXPECT_EQ(out.rfind("[valid target list]\n[sdk version](--target sdk x.xx) \n- 2.27\n", 0), 0u) << out;
        EXPECT_NE(out.find("- 2.19\n[tool version](--target tool x.xx) \n- 3.52\n"), std::string::npos) << out;
        EXPECT_NE(out.find("[monitor version](--target monitor x.xx) \n- 1.21\n"), std::string::npos) << out;
        EXPECT_TRUE(out.ends_with("- 1.11\n")) << out;
    }
    for (const char* option : {"--helpitem", "--helpaction"}) {
        Parse parse;
        EXPECT_FALSE(parse.Run({option}));
        std::istringstream lines(parse.out.str());
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, std::string(option) == "--helpitem" ? "[valid item list]" : "[valid action list]");
        std::vector<std::string> keywords;
        while (std::getline(lines, line)) {
            ASSERT_EQ(line.rfind("- ", 0), 0u) << line;
            keywords.push_back(line.substr(2));
        }
        EXPECT_TRUE(std::is_sorted(keywords.begin(), keywords.end()));
        EXPECT_GT(keywords.size(), 30u);
    }
}

TEST(ConsoleOptionsTest, OutputCsvTakesAFolderOnlyWhenOneIsThere)
{
    const std::filesystem::path folder = QivTest::OwnFolder("console-csv-folder");
    {
        Parse parse;
        EXPECT_TRUE(parse.Run({"-csv", folder.string()}));
        EXPECT_TRUE(O().csvOnlyMode && O().csvRequested);
        EXPECT_EQ(O().csvLogFolder, folder);
    }
    {
        // A missing folder leaves the argument to the parse: here it is the
        // address option's.
        Parse parse;
        EXPECT_TRUE(parse.Run({"-csv", "-i", "10.0.0.2"}));
        EXPECT_TRUE(O().csvRequested);
        EXPECT_TRUE(O().csvLogFolder.empty());
        EXPECT_EQ(O().ipAddress, "10.0.0.2");
    }
    {
        Parse parse;
        EXPECT_TRUE(parse.Run({"-i", "127.0.0.1", "-csv"}));
        EXPECT_FALSE(O().csvOnlyMode);
        EXPECT_TRUE(O().csvRequested);
    }
    std::filesystem::remove_all(folder);
}

TEST(ConsoleOptionsTest, SplitTextKeepsEmptyPieces)
{
    EXPECT_EQ(SplitText("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitText("a,", ','), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(SplitText("", ','), (std::vector<std::string>{""}));
}

TEST(ConsoleOptionsTest, LoggingTimeShowsHoursBeyondTwoDigits)
{
    EXPECT_EQ(FormatLoggingTime(0), "00:00:00");
    EXPECT_EQ(FormatLoggingTime(3725), "01:02:05");
    EXPECT_EQ(FormatLoggingTime(360000), "100:00:00");
}

} // namespace
