// The README's example of a cue sent to the sample's reverb bus, run as
// written: its script saved under the name its first line gives, its
// commands run by bash from a folder laid out as the repository's top folder
// (the sample under examples/, the build of the tool program as
// out/release), by a user whom the sample has no settings for.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/preview/e2e/PreviewE2eSupport.h"
#include "tests/support/DocumentBlocks.h"

namespace {

namespace fs = std::filesystem;
using namespace QivPreviewE2e;

fs::path SourceFolder()
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    return fs::weakly_canonical(fs::path(fixtures != nullptr ? fixtures : "../../fixtures") / "../..");
}

// The level in dB of each 50 ms of a channel.
std::vector<double> BlockLevels(const std::vector<float>& out)
{
    constexpr std::size_t kBlock = 2400;
    std::vector<double> levels;
    for (std::size_t at = 0; at + kBlock <= out.size(); at += kBlock)
        levels.push_back(10.0 * std::log10(Dot(&out[at], &out[at], kBlock) / double(kBlock) + 1e-30));
    return levels;
}

TEST(ReadmeReverbTail, TheDocumentedCueRingsOnAfterItsStopAndDies)
{
    const std::vector<QivTest::DocumentBlock> blocks =
        QivTest::ReadDocumentBlocks((SourceFolder() / "README.md").string());
    const std::string name = "reverb_tail.py";
    const auto script = std::find_if(blocks.begin(), blocks.end(), [&](const QivTest::DocumentBlock& block) {
        return block.language == "python" && block.text.rfind("# " + name, 0) == 0;
    });
    ASSERT_NE(script, blocks.end()) << "README.md has no block that begins with # " << name;
    const auto commands = std::find_if(script + 1, blocks.end(),
                                       [](const QivTest::DocumentBlock& block) { return block.language == "sh"; });
    ASSERT_NE(commands, blocks.end());
    ASSERT_NE(commands->text.find(name), std::string::npos) << commands->text;

    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const fs::path folder = top.path().toStdString();
    fs::create_directory_symlink(SourceFolder() / "examples", folder / "examples");
    fs::create_directories(folder / "out");
    // The program's build: <build>/app/QivKestoForgeC.
    fs::create_directory_symlink(fs::path(QIV_PROGRAM_PATH).parent_path().parent_path(), folder / "out/release");
    std::ofstream(folder / name) << script->text;
    std::ofstream(folder / "commands.sh") << commands->text;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString((folder / "home").string());
    fs::create_directories(folder / "home");
    environment.insert("HOME", home);
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("USER", "newcomer");
    environment.insert("LOGNAME", "newcomer");
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(QString::fromStdString(folder.string()));
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start("bash", {"-e", "commands.sh"});
    ASSERT_TRUE(shell.waitForStarted());
    if (!shell.waitForFinished(600000)) {
        shell.kill();
        shell.waitForFinished();
    }
    const std::string output = shell.readAll().toStdString();
    ASSERT_EQ(shell.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(shell.exitCode(), 0) << output;

    const Render render = ReadRender(folder / "out/reverb/tail.wav");
    ASSERT_GT(render.channels, 0) << output;
    const std::vector<double> levels = BlockLevels(render.Channel(LoudestChannel(render)));
    ASSERT_FALSE(levels.empty());
    const double loudest = *std::max_element(levels.begin(), levels.end());
    ASSERT_GT(loudest, -40.0) << "the loop was not heard";
    const auto lastAbove = [&](double level) {
        return std::size_t(levels.rend() - std::find_if(levels.rbegin(), levels.rend(),
                                                         [&](double l) { return l > level; }));
    };
    // The stop leaves the reverb: from 20 dB below the loop's level the sound
    // takes more than half a second to fall by another 40 dB (a dry stop
    // ends within a block), falling over that time. The render is made in
    // real time by the program's runtime, which a loaded machine may starve
    // for a block: the fall is measured over thirds of the tail.
    const std::size_t fallen = lastAbove(loudest - 20.0);
    const std::size_t gone = lastAbove(loudest - 60.0);
    ASSERT_GT(gone, fallen + 10) << "no tail after the stop";
    const std::size_t third = (gone - fallen) / 3;
    const auto mean = [&](std::size_t from) {
        double sum = 0.0;
        for (std::size_t i = from; i < from + third; ++i)
            sum += levels[i];
        return sum / double(third);
    };
    EXPECT_GT(mean(fallen), mean(fallen + third) + 3.0);
    EXPECT_GT(mean(fallen), mean(fallen + 2 * third) + 10.0);
}

} // namespace
