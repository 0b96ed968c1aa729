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

// A held description leaves its file with the last good build's bytes until
// the commit and puts nothing beside it meanwhile: a dropped hold leaves the
// file as it was, a commit puts the last bytes held in place with the file's
// mode; by bytes and through a writer alike.
TEST(HeldDescriptionsTest, AHeldFileKeepsItsPathAsItWasUntilTheCommit)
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
            EXPECT_EQ(EntryNames(dir), (std::vector<std::string>{"Sheet.h", "Sheet_kcb.json"}))
                << "nothing waits beside the changed file";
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

// A commit that cannot put the held bytes in place names the file and why
// and replaces none of the files held with it: the held bytes cut short (a
// damaged disk), one file's data that did not reach the disk.
TEST(HeldDescriptionsTest, ACommitThatFailsNamesTheFileAndReplacesNone)
{
    namespace KfMakeBinary = Qivx::Zel2::QivKestoForge::KfMakeBinary;
    struct Case {
        const char* name;
        bool cut;
        const char* failing;
        std::string why;
    };
    const Case cases[] = {
        {"held bytes cut short", true, "/a.h", "cannot be read back"},
        {"data not on the disk", false, "/b.json", Qivx::Platform::SystemErrorText(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const std::string dir = folder.path().toStdString();
        for (const char* name : {"/a.h", "/b.json"})
            std::ofstream(dir + name, std::ios::binary) << "last good";
        KfMakeBinary::HeldBytes held;
        KfMakeBinary::OutputFailure failure;
        ASSERT_TRUE(held.Hold(dir + "/a.h", "new a", 5, failure)) << failure.why;
        ASSERT_TRUE(held.Hold(dir + "/b.json", "new b", 5, failure)) << failure.why;
        if (c.cut)
            held.CutForTests();
        else
            Qivx::Platform::SetWriteFaultForTests({c.failing, EIO, 0, true});
        std::vector<KfMakeBinary::OutputFailure> failures;
        const bool placed = held.Place(failures);
        Qivx::Platform::ClearWriteFaultForTests();
        EXPECT_FALSE(placed);
        const auto named = std::find_if(failures.begin(), failures.end(), [&](const auto& f) {
            return f.path == dir + c.failing && f.why.find(c.why) != std::string::npos;
        });
        EXPECT_NE(named, failures.end()) << ::testing::PrintToString(failures.size());
        EXPECT_EQ(FileText(dir + "/a.h"), "last good");
        EXPECT_EQ(FileText(dir + "/b.json"), "last good");
        EXPECT_EQ(EntryNames(dir), (std::vector<std::string>{"a.h", "b.json"}));
        EXPECT_TRUE(held.Empty());
    }
}

} // namespace HeldDescriptionsTests
