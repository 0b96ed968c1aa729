#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "build/orchestration/descriptions/KfGeneratedText.h"
#include "platform/file/ReplacingFile.h"

namespace HeldDescriptionsTests {

namespace fs = std::filesystem;
namespace Descriptions = Qivx::Zel2::QivKestoForge::KfMakeBinary::Descriptions;

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> EntryNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<unsigned char> AsBytes(const std::string& text) { return {text.begin(), text.end()}; }

// A held description waits beside its file, which keeps the last good
// build's bytes until the commit: a dropped hold leaves the file and nothing
// beside it, a commit puts the new bytes in place with the file's mode; by
// bytes and through a writer alike.
TEST(HeldDescriptionsTest, AHeldFileWaitsBesideItsPathUntilTheCommit)
{
    const auto byBytes = [](const std::string& path, const std::string& text, std::string& reason) {
        return Descriptions::ReplaceWithBytes(path, AsBytes(text), reason);
    };
    const auto byWriter = [](const std::string& path, const std::string& text, std::string& reason) {
        return Descriptions::ReplaceThroughWriter(
            path,
            [&text](const std::string& target, const Descriptions::FileSetup& setup, std::string& why) {
                Qivx::Platform::ReplacingFile file(target);
                file.KeepIdenticalFile();
                setup(file);
                const bool written = file.Open() && file.Write(text.data(), text.size()) && file.Commit();
                why = file.GetError();
                return written;
            },
            reason);
    };
    for (const bool commit : {false, true}) {
        for (const bool writer : {false, true}) {
            SCOPED_TRACE(std::string(commit ? "committed" : "dropped") + (writer ? ", through a writer" : ""));
            QTemporaryDir folder;
            const std::string dir = folder.path().toStdString();
            const std::string path = dir + "/Sheet_kcb.json";
            const std::string unchanged = dir + "/Sheet.h";
            std::ofstream(path, std::ios::binary) << "last good";
            std::ofstream(unchanged, std::ios::binary) << "same";
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            const auto write = writer ? std::function(byWriter) : std::function(byBytes);
            std::string reason;
            std::optional<Descriptions::HeldDescriptions> held(std::in_place);
            {
                Descriptions::HoldDescriptionWrites hold(true);
                ASSERT_TRUE(write(path, "first", reason)) << reason;
                // Held again: only the last bytes wait.
                ASSERT_TRUE(write(path, "new", reason)) << reason;
                ASSERT_TRUE(write(unchanged, "same", reason)) << reason;
            }
            EXPECT_EQ(FileText(path), "last good");
            EXPECT_EQ(EntryNames(dir).size(), 3u) << "one file waits beside the changed one";
            if (commit) {
                EXPECT_TRUE(held->Commit(reason)) << reason;
            }
            held.reset();
            EXPECT_EQ(FileText(path), commit ? "new" : "last good");
            EXPECT_EQ(FileText(unchanged), "same");
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            EXPECT_EQ(EntryNames(dir), (std::vector<std::string>{"Sheet.h", "Sheet_kcb.json"}));
        }
    }
}

// A held file that cannot be written (a full disk) fails its write at once,
// naming its path, and the file keeps its bytes.
TEST(HeldDescriptionsTest, AHeldFileThatCannotBeWrittenFailsAtOnce)
{
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    const std::string path = dir + "/Sheet.cs";
    std::ofstream(path, std::ios::binary) << "last good";
    Descriptions::HeldDescriptions held;
    Qivx::Zel2::QivKestoForge::KfMakeBinary::SetStagingFaultForTests({"/Sheet.cs", ENOSPC, 0});
    std::string reason;
    bool written = false;
    {
        Descriptions::HoldDescriptionWrites hold(true);
        written = Descriptions::ReplaceWithBytes(path, AsBytes("new"), reason);
    }
    Qivx::Zel2::QivKestoForge::KfMakeBinary::ClearStagingFaultForTests();
    EXPECT_FALSE(written);
    EXPECT_NE(reason.find(path), std::string::npos) << reason;
    EXPECT_NE(reason.find(Qivx::Platform::SystemErrorText(ENOSPC)), std::string::npos) << reason;
    EXPECT_TRUE(held.Commit(reason)) << reason;
    EXPECT_EQ(FileText(path), "last good");
    EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"Sheet.cs"});
}

} // namespace HeldDescriptionsTests
