// The console profiler as a user runs it, against preview_game playing the
// built sample and against the scripted monitor; console_e2e.py drives the
// programs (pipes, a pseudo-terminal, the CSV read by csv and pandas).
#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/support/OwnHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class ConsoleEndToEnd : public testing::TestWithParam<const char*> {};

TEST_P(ConsoleEndToEnd, Scenario)
{
    const QivTest::SampleProjectBuild& build = QivTest::SampleProjectBuild::Get();
    ASSERT_TRUE(build.ok) << build.log;
    // The scenario's folders and what it says in a folder of its own.
    const std::filesystem::path folder = QivTest::OwnFolder("console-e2e-" + std::string(GetParam()));
    const std::filesystem::path output = folder / "said.txt";
    const std::string command = "TMPDIR=" + QivTest::SampleProjectBuild::Quoted(folder) +
                                " QIV_CONSOLE_PROFILER=" + QIV_CONSOLE_PROFILER_PATH +
                                " QIV_PREVIEW_GAME=" QIV_PREVIEW_GAME_PATH " QIV_FAKE_MONITOR=" QIV_FAKE_MONITOR_PATH
                                " QIV_SAMPLE_DATA=" + QivTest::SampleProjectBuild::Quoted(build.outputs) +
                                " ASAN_OPTIONS=detect_leaks=0 " QIV_SYSTEM_PYTHON " " QIV_CONSOLE_SCRIPTS
                                "/console_e2e.py " + GetParam() + " >" + QivTest::SampleProjectBuild::Quoted(output) +
                                " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(output);
    const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    EXPECT_EQ(status, 0) << said;
}

INSTANTIATE_TEST_SUITE_P(Runs, ConsoleEndToEnd,
                         testing::Values("pipe", "pty", "pty-lines", "game-ends", "signals", "no-game", "missing-csv-folder", "bad-records",
                                         "runtime-messages", "broken-packets", "signals-before-recording",
                                         "broken-after-version"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c != '\0'; ++c)
                                 if (*c != '-')
                                     name += *c;
                             return name;
                         });

} // namespace
