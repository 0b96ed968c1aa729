#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "build/orchestration/descriptions/KfBuildItemSideFiles.h"
#include "framework/objects/Selka2Object.h"
#include "platform/file/ReplacingFile.h"
#include "project/KfModelIncludes.h"
#include "tests/build/orchestration/DescriptionTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfMakeBinary::CopyToGameAssetsFolder;
using KfMakeBinary::KfMakeKestoFile;
using KfMakeBinary::KfSideFileFlags;
using QivBuildTest::ModifiedAt;
using QivBuildTest::ReadFileBytes;

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Contains(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

// The description project with a built KCB and KCF on disk.
class BuildItemSideFilesTest : public ::testing::Test {
protected:
    BuildItemSideFilesTest()
    {
        tree.project->SetUseBom(false);
        tree.settings->SetJsonOutputFlag(true);
        WriteFile(kcb, "kcb bytes");
        WriteFile(kcf, "kcf bytes");
    }

    bool KcbSideFiles(KfMakeKestoFile& worker, const KfSideFileFlags& flags,
                      const std::vector<std::string>& streamBanks = {})
    {
        return KfMakeBinary::MakeKcbSideFiles(worker, tree.voice, kcb, tree.target, nullptr, out, "", streamBanks,
                                              flags);
    }

    QivBuildTest::DescriptionProject tree;
    const std::string out = tree.Path("/out");
    const std::string kcb = tree.Path("/out/PC/Voice.kcb");
    const std::string kcf = tree.Path("/out/PC/Game.kcf");
    const std::string assets = tree.Path("/out/PC/Assets/StreamingAssets/");
    const KfSideFileFlags all{true, true, true, true, false};
};

TEST_F(BuildItemSideFilesTest, AFailingHeaderFailsTheItemWhileTheOtherFilesAreMade)
{
    const std::string header = tree.Path("/out/PC/Voice.h");
    WriteFile(header, "old");
    std::filesystem::permissions(header, std::filesystem::perms::owner_read);
    KfMakeKestoFile worker(&tree.context.Core());
    EXPECT_FALSE(KcbSideFiles(worker, all));
    std::filesystem::permissions(header, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadFileBytes(header), "old");
    EXPECT_TRUE(Contains(worker.Errors, "[CreateKcbCHeader] Failed to SaveFile")) << testing::PrintToString(worker.Errors);
    EXPECT_TRUE(Contains(worker.DetailLines, "[CreateKcbCHeader]"));
    for (const char* made : {"/out/PC/Voice.cs", "/out/PC/Voice_kcb.json", "/out/PC/Voice_kcb_info.xml",
                             "/out/PC/Assets/StreamingAssets/Voice.kcb"})
        EXPECT_TRUE(std::filesystem::is_regular_file(tree.Path(made))) << made;
}

TEST_F(BuildItemSideFilesTest, ASecondRunRewritesNoneOfTheFiles)
{
    KfMakeKestoFile worker(&tree.context.Core());
    ASSERT_TRUE(KcbSideFiles(worker, all)) << testing::PrintToString(worker.Errors);
    ASSERT_TRUE(KfMakeBinary::MakeKcfSideFiles(worker, kcf, out, tree.target, true, true, true, false))
        << testing::PrintToString(worker.Errors);
    std::map<std::string, QDateTime> times;
    // The built files keep their times: the headers show them.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file() || entry.path() == kcb || entry.path() == kcf)
            continue;
        QivBuildTest::SetOldTime(entry.path().string());
        times[entry.path().string()] = ModifiedAt(entry.path().string());
    }
    for (const char* name : {"Voice.h", "Voice.cs", "Voice_kcb.json", "Voice_kcb_info.xml", "Game_kcf.h",
                             "Game_kcf.cs", "Game_kcf.json", "Assets/StreamingAssets/Game.kcf"})
        EXPECT_EQ(times.count(tree.Path("/out/PC/") + name), 1u) << name;

    ASSERT_TRUE(KcbSideFiles(worker, all)) << testing::PrintToString(worker.Errors);
    ASSERT_TRUE(KfMakeBinary::MakeKcfSideFiles(worker, kcf, out, tree.target, true, true, true, false));
    for (const auto& [path, time] : times)
        EXPECT_EQ(ModifiedAt(path), time) << path;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
        EXPECT_EQ(entry.path().string().find("_tmp"), std::string::npos) << entry.path();
}

TEST_F(BuildItemSideFilesTest, WithoutUserSettingsNoJsonIsMade)
{
    // Settings not directly below the root are none.
    Qivx::Selka::Detach(tree.settings);
    Qivx::Selka::AppendChild(tree.project, tree.settings);
    KfMakeKestoFile worker(&tree.context.Core());
    ASSERT_EQ(worker.GetUserSettings(), nullptr);
    EXPECT_TRUE(KcbSideFiles(worker, {}));
    EXPECT_TRUE(KfMakeBinary::MakeKcfSideFiles(worker, kcf, out, tree.target, false, false, false, false));
    EXPECT_FALSE(std::filesystem::exists(tree.Path("/out/PC/Voice_kcb.json")));
    EXPECT_FALSE(std::filesystem::exists(tree.Path("/out/PC/Game_kcf.json")));
}

TEST_F(BuildItemSideFilesTest, AFailedCopyIsReportedAndKeepsTheBuiltFile)
{
    WriteFile(assets + "Voice.kcb", "old");
    std::filesystem::permissions(assets + "Voice.kcb", std::filesystem::perms::owner_read);
    KfMakeKestoFile worker(&tree.context.Core());
    EXPECT_FALSE(KcbSideFiles(worker, {false, false, true, false, false}));
    std::filesystem::permissions(assets + "Voice.kcb",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadFileBytes(kcb), "kcb bytes");
    EXPECT_EQ(ReadFileBytes(assets + "Voice.kcb"), "old");
    ASSERT_EQ(worker.DetailLines.size(), 1u);
    EXPECT_FALSE(worker.DetailLines[0].empty());
    EXPECT_TRUE(Contains(worker.Errors, "Error \"" + worker.DetailLines[0] + "\""))
        << testing::PrintToString(worker.Errors);
}

TEST_F(BuildItemSideFilesTest, StreamBanksAreCopiedOnceAndMissingOnesSkipped)
{
    KfMakeKestoFile worker(&tree.context.Core());
    // No stream bank: the KCB alone.
    ASSERT_TRUE(KcbSideFiles(worker, {false, false, true, false, false}, {""}))
        << testing::PrintToString(worker.Errors);
    EXPECT_EQ(ReadFileBytes(assets + "Voice.kcb"), "kcb bytes");

    const std::string stream = tree.Path("/out/PC/Voice.kwb");
    const std::string extra = tree.Path("/out/PC/Extra.kwb");
    WriteFile(stream, "stream");
    WriteFile(extra, "extra");
    tree.voice->SetKwbStreamFilePath(stream);
    ASSERT_TRUE(KcbSideFiles(worker, {false, false, true, false, true}, {stream, extra}))
        << testing::PrintToString(worker.Errors);
    const std::string inGame = tree.Path("/out/PC/inGamePreview/Assets/StreamingAssets/");
    EXPECT_EQ(ReadFileBytes(inGame + "Voice.kwb"), "stream");
    EXPECT_EQ(ReadFileBytes(inGame + "Extra.kwb"), "extra");
}

// A KCB and its stream bank replace the game folder's pair together: a copy
// that fails (a full disk) on either file leaves the earlier pair, and no
// temporary file, whichever of them failed.
// A failed write of a description file names the file the build meant to
// write, never the temporary one, and the system's reason.
TEST_F(BuildItemSideFilesTest, AFailedWriteNamesTheFileAndTheSystemsReason)
{
    struct Case {
        const char* file;
        int error;
        bool atSync;
        const char* reason;
    };
    for (const Case& c : {Case{"/out/PC/Voice.h", EIO, true, "Input/output error"},
                          Case{"/out/PC/Voice.cs", ENOSPC, false, "No space left on device"},
                          Case{"/out/PC/Voice_kcb_info.xml", EIO, false, "Input/output error"}}) {
        SCOPED_TRACE(c.file);
        const std::string path = tree.Path(c.file);
        // A file that already holds its bytes is not written at all.
        std::filesystem::remove(path);
        KfMakeKestoFile worker(&tree.context.Core());
        Qivx::Platform::SetWriteFaultForTests({std::string(c.file), c.error, 0, c.atSync});
        const bool made = KcbSideFiles(worker, all);
        Qivx::Platform::ClearWriteFaultForTests();
        EXPECT_FALSE(made);
        // The information file reports through the project's log.
        std::string errors = tree.context.Problems();
        for (const std::string& error : worker.Errors)
            errors += error + "\n";
        EXPECT_NE(errors.find("Can't Write File \"" + path + "\": " + c.reason), std::string::npos) << errors;
        EXPECT_EQ(errors.find(".qkf-part"), std::string::npos) << errors;
    }
}

TEST_F(BuildItemSideFilesTest, AFullDiskInTheGameFolderKeepsTheEarlierPair)
{
    const std::string stream = tree.Path("/out/PC/Voice.kwb");
    WriteFile(stream, "new stream");
    tree.voice->SetKwbStreamFilePath(stream);
    for (const char* full : {"Voice.kwb", "Voice.kcb"}) {
        SCOPED_TRACE(full);
        WriteFile(assets + "Voice.kcb", "old kcb");
        WriteFile(assets + "Voice.kwb", "old stream");
        KfMakeKestoFile worker(&tree.context.Core());
        KfMakeBinary::SetStagingFaultForTests({std::string("StreamingAssets/") + full, ENOSPC, 4, false});
        const bool made = KcbSideFiles(worker, {false, false, true, false, false}, {stream});
        KfMakeBinary::ClearStagingFaultForTests();
        EXPECT_FALSE(made);
        EXPECT_TRUE(Contains(worker.Errors, "No space left on device")) << testing::PrintToString(worker.Errors);
        EXPECT_EQ(ReadFileBytes(assets + "Voice.kcb"), "old kcb");
        EXPECT_EQ(ReadFileBytes(assets + "Voice.kwb"), "old stream");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(assets))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Voice.kcb", "Voice.kwb"}));
    }
    KfMakeKestoFile worker(&tree.context.Core());
    ASSERT_TRUE(KcbSideFiles(worker, {false, false, true, false, false}, {stream}))
        << testing::PrintToString(worker.Errors);
    EXPECT_EQ(ReadFileBytes(assets + "Voice.kcb"), "kcb bytes");
    EXPECT_EQ(ReadFileBytes(assets + "Voice.kwb"), "new stream");
}

TEST_F(BuildItemSideFilesTest, ACopyOntoAnIdenticalFileLeavesItUntouched)
{
    std::string error;
    ASSERT_TRUE(CopyToGameAssetsFolder(kcf, error, out, tree.target, false)) << error;
    QivBuildTest::SetOldTime(assets + "Game.kcf");
    const QDateTime before = ModifiedAt(assets + "Game.kcf");
    EXPECT_TRUE(CopyToGameAssetsFolder(kcf, error, out, tree.target, false)) << error;
    EXPECT_EQ(ModifiedAt(assets + "Game.kcf"), before);
    EXPECT_EQ(error, "");
}

} // namespace
