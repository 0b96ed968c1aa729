#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/build/orchestration/WorkerTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfMakeBinary::BuildKind;
using KfMakeBinary::KfMakeKestoFile;
using QivBuildTest::TextsOfLevel;
using QivBuildTest::WorkerProject;

struct ItemPaths {
    bool made = false;
    std::string kcf;
    std::string kcb;
    std::string kwbTemp;
    std::string kwb;
};

ItemPaths Make(KfMakeKestoFile& worker, const std::string& root, KfOoCueSheet* cueSheet, KfOoTargetConfigBase* target,
               KfOoLanguageSetting* language, int kind, bool hierarchy)
{
    ItemPaths paths;
    paths.made = worker.MakeOutputPaths(root, paths.kcf, paths.kcb, paths.kwbTemp, paths.kwb, cueSheet, target,
                                        language, static_cast<BuildKind>(kind), hierarchy);
    return paths;
}

class OutputPathsTest : public ::testing::Test {
protected:
    // The test's temporary folder in front of a path, "@" in front of a path
    // below the cache folder.
    std::string Expected(const std::string& path) const
    {
        return path.front() == '@' ? p.Path("/proj/Game_Cache" + path.substr(1)) : p.Path(path);
    }

    WorkerProject p;
};

TEST_F(OutputPathsTest, ItemPathsFollowKindLanguageAndHierarchy)
{
    KfOoLanguageSetting* english = p.AddLanguage("English", "en", "", "");
    KfOoLanguageSetting* decorated = p.AddLanguage("Japanese", "", "jp_", "_v");
    struct Case {
        int kind;
        KfOoLanguageSetting* language;
        bool hierarchy;
        const char* kcb;
        const char* kwbTemp;
        const char* kwb;
    };
    const Case cases[] = {
        {0, nullptr, false, "/out/PC/Deep.kcb", "@/PC/Deep.kwbTmp", "/out/PC/Deep.kwb"},
        {0, nullptr, true, "/out/PC/S/A/Deep.kcb", "@/PC/S/A/Deep.kwbTmp", "/out/PC/S/A/Deep.kwb"},
        {0, english, false, "/out/PC/en/Deep.kcb", "@/PC/en/Deep.kwbTmp", "/out/PC/en/Deep.kwb"},
        {0, english, true, "/out/PC/en/S/A/Deep.kcb", "@/PC/en/S/A/Deep.kwbTmp", "/out/PC/en/S/A/Deep.kwb"},
        {0, decorated, false, "/out/PC/jp_Deep_v.kcb", "@/PC/jp_Deep_v.kwbTmp", "/out/PC/jp_Deep_v.kwb"},
        {0, decorated, true, "/out/PC/S/A/jp_Deep_v.kcb", "@/PC/S/A/jp_Deep_v.kwbTmp", "/out/PC/S/A/jp_Deep_v.kwb"},
        {2, nullptr, false, "/out/PC/inGamePreview/Deep.kcb", "@/PC/inGamePreview/Deep.kwbTmp",
         "/out/PC/inGamePreview/Deep.kwb"},
        {2, nullptr, true, "/out/PC/S/A/inGamePreview/Deep.kcb", "@/PC/S/A/inGamePreview/Deep.kwbTmp",
         "/out/PC/S/A/inGamePreview/Deep.kwb"},
        {2, english, false, "/out/PC/en/inGamePreview/Deep.kcb", "@/PC/en/inGamePreview/Deep.kwbTmp",
         "/out/PC/en/inGamePreview/Deep.kwb"},
        {2, english, true, "/out/PC/en/S/A/inGamePreview/Deep.kcb", "@/PC/en/S/A/inGamePreview/Deep.kwbTmp",
         "/out/PC/en/S/A/inGamePreview/Deep.kwb"},
        {2, decorated, false, "/out/PC/inGamePreview/jp_Deep_v.kcb", "@/PC/inGamePreview/jp_Deep_v.kwbTmp",
         "/out/PC/inGamePreview/jp_Deep_v.kwb"},
        {2, decorated, true, "/out/PC/S/A/inGamePreview/jp_Deep_v.kcb", "@/PC/S/A/inGamePreview/jp_Deep_v.kwbTmp",
         "/out/PC/S/A/inGamePreview/jp_Deep_v.kwb"},
        // Previews below the project folder, as the single builds ask.
        {1, nullptr, false, "/proj/Game_Cache/PreviewCache/PC/Deep.kcb", "@/PC/Deep.kwbTmp", "@/PC/Deep.kwb"},
        {1, nullptr, true, "/proj/Game_Cache/PreviewCache/PC/S/A/Deep.kcb", "@/PC/S/A/Deep.kwbTmp",
         "@/PC/S/A/Deep.kwb"},
        {1, english, false, "/proj/Game_Cache/PreviewCache/PC/en/Deep.kcb", "@/PC/en/Deep.kwbTmp",
         "@/PC/en/Deep.kwb"},
        {1, english, true, "/proj/Game_Cache/PreviewCache/PC/en/S/A/Deep.kcb", "@/PC/en/S/A/Deep.kwbTmp",
         "@/PC/en/S/A/Deep.kwb"},
        {1, decorated, false, "/proj/Game_Cache/PreviewCache/PC/jp_Deep_v.kcb", "@/PC/jp_Deep_v.kwbTmp",
         "@/PC/jp_Deep_v.kwb"},
        {1, decorated, true, "/proj/Game_Cache/PreviewCache/PC/S/A/jp_Deep_v.kcb", "@/PC/S/A/jp_Deep_v.kwbTmp",
         "@/PC/S/A/jp_Deep_v.kwb"},
        {3, nullptr, false, "/proj/Game_Cache/PreviewCache/PC/inGamePreview/Deep.kcb",
         "@/PC/inGamePreview/Deep.kwbTmp", "@/PC/inGamePreview/Deep.kwb"},
        {3, nullptr, true, "/proj/Game_Cache/PreviewCache/PC/S/A/inGamePreview/Deep.kcb",
         "@/PC/S/A/inGamePreview/Deep.kwbTmp", "@/PC/S/A/inGamePreview/Deep.kwb"},
        {3, english, false, "/proj/Game_Cache/PreviewCache/PC/en/inGamePreview/Deep.kcb",
         "@/PC/en/inGamePreview/Deep.kwbTmp", "@/PC/en/inGamePreview/Deep.kwb"},
        {3, english, true, "/proj/Game_Cache/PreviewCache/PC/en/S/A/inGamePreview/Deep.kcb",
         "@/PC/en/S/A/inGamePreview/Deep.kwbTmp", "@/PC/en/S/A/inGamePreview/Deep.kwb"},
        {3, decorated, false, "/proj/Game_Cache/PreviewCache/PC/inGamePreview/jp_Deep_v.kcb",
         "@/PC/inGamePreview/jp_Deep_v.kwbTmp", "@/PC/inGamePreview/jp_Deep_v.kwb"},
        {3, decorated, true, "/proj/Game_Cache/PreviewCache/PC/S/A/inGamePreview/jp_Deep_v.kcb",
         "@/PC/S/A/inGamePreview/jp_Deep_v.kwbTmp", "@/PC/S/A/inGamePreview/jp_Deep_v.kwb"},
    };
    const char* kcfByKind[] = {"/out/PC/Game.kcf", "/proj/Game_Cache/PreviewCache/PC/Game.kcf",
                               "/out/PC/inGamePreview/Game.kcf",
                               "/proj/Game_Cache/PreviewCache/PC/inGamePreview/Game.kcf"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << (c.language ? c.language->GetName() : "-")
                                        << (c.hierarchy ? ", hierarchy" : ""));
        KfMakeKestoFile worker(&p.context.Core());
        const std::string root = p.Path(c.kind == 1 || c.kind == 3 ? "/proj" : "/out");
        const ItemPaths paths = Make(worker, root, p.deep, p.target, c.language, c.kind, c.hierarchy);
        ASSERT_TRUE(paths.made) << testing::PrintToString(worker.Errors);
        EXPECT_EQ(paths.kcf, Expected(kcfByKind[c.kind]));
        EXPECT_EQ(paths.kcb, Expected(c.kcb));
        EXPECT_EQ(paths.kwbTemp, Expected(c.kwbTemp));
        EXPECT_EQ(paths.kwb, Expected(c.kwb));
        EXPECT_TRUE(worker.Errors.empty());
        // The folders of the binary and of the temporary bank are ready.
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(paths.kcb).parent_path()));
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(paths.kwbTemp).parent_path()));
    }
}

TEST_F(OutputPathsTest, TheRootsTrailingSlashesAndTheOutputRoot)
{
    KfMakeKestoFile worker(&p.context.Core());
    KfOoLanguageSetting* english = p.AddLanguage("English", "en", "", "");
    const ItemPaths plain = Make(worker, p.Path("/out"), p.voice, p.target, english, 0, false);
    EXPECT_EQ(plain.kcb, p.Path("/out/PC/en/Voice.kcb"));
    EXPECT_EQ(Make(worker, p.Path("/out/"), p.voice, p.target, english, 0, false).kcb, plain.kcb);
    EXPECT_EQ(Make(worker, p.Path("/out//"), p.voice, p.target, english, 0, false).kcb,
              p.Path("/out//PC/en/Voice.kcb"));
    // Without a root the item takes the target's output root.
    EXPECT_EQ(Make(worker, "", p.voice, p.target, english, 0, false).kcb, plain.kcb);

    worker.SetCurrentTarget(p.target);
    EXPECT_EQ(worker.GetOutputRootFolder(), p.Path("/out/PC"));
    worker.SetCurrentBuildKind(Qivx::Zel2::TomToBinary::kBinaryInGamePreview);
    EXPECT_EQ(worker.GetOutputRootFolder(), p.Path("/proj/Game_Cache/PreviewCache/PC"));
    EXPECT_EQ(worker.GetCacheFolderPath(), p.Path("/proj/Game_Cache"));
    worker.SetCurrentBuildKind(Qivx::Zel2::TomToBinary::kBinaryNormal);
    EXPECT_EQ(worker.GetCachePathFor(p.Path("/out/PC/en/Voice.kwb")), p.Path("/proj/Game_Cache/en/Voice.kwb"));
    EXPECT_TRUE(worker.Errors.empty()) << testing::PrintToString(worker.Errors);
}

TEST_F(OutputPathsTest, KcfNameIsCleanedWithAWarning)
{
    KfMakeKestoFile worker(&p.context.Core());
    EXPECT_EQ(worker.GetKcfFileName(p.project), "Game.kcf");
    EXPECT_TRUE(worker.Warnings.empty());

    p.project->SetKcfFileName("My Sound.x");
    EXPECT_EQ(worker.GetKcfFileName(p.project), "MySoundx.kcf");
    ASSERT_EQ(worker.Warnings.size(), 1u);
    const std::string& warning = worker.Warnings.front();
    const std::string ending = "(My Sound.x -> MySoundx)";
    EXPECT_EQ(warning.substr(warning.size() - ending.size()), ending) << warning;
    EXPECT_EQ(Make(worker, p.Path("/out"), nullptr, p.target, nullptr, 0, false).kcf, p.Path("/out/PC/MySoundx.kcf"));
}

TEST_F(OutputPathsTest, SoundProgramMarkerLeavesOnlyTheItemPaths)
{
    KfMakeKestoFile worker(&p.context.Core());
    p.voice->SetName("__bcs_spb_Bank");
    const ItemPaths paths = Make(worker, p.Path("/out"), p.voice, p.target, nullptr, 0, false);
    EXPECT_EQ(paths.kcb, p.Path("/out/PC/Bank.kcb"));
    EXPECT_EQ(paths.kwbTemp, p.Path("/proj/Game_Cache/PC/Bank.kwbTmp"));
    EXPECT_EQ(worker.GetKcbPath(p.voice, Qivx::Zel2::TomToBinary::kBinaryNormal, nullptr, p.target, false, false),
              p.Path("/out/PC/__bcs_spb_Bank.kcb"));
}

TEST_F(OutputPathsTest, CueSheetAndObjectPathsBelowTheOutputRoot)
{
    KfMakeKestoFile worker(&p.context.Core());
    KfOoLanguageSetting* english = p.AddLanguage("English", "en", "x_", "");
    using Qivx::Zel2::TomToBinary::kBinaryInGameBuild;
    using Qivx::Zel2::TomToBinary::kBinaryNormal;
    using Qivx::Zel2::TomToBinary::kBinaryPreview;
    EXPECT_EQ(worker.GetKcbPath(p.deep, kBinaryInGameBuild, english, p.target, true, false),
              p.Path("/out/PC/en/S/A/inGamePreview/x_Deep.kcb"));
    EXPECT_EQ(worker.GetKwbTempPath(p.deep, kBinaryNormal, english, p.target, false, false),
              p.Path("/out/PC/en/x_Deep.kwbTmp"));
    const std::string kwb = worker.GetKwbPath(p.deep, kBinaryPreview, nullptr, p.target, true, true);
    EXPECT_EQ(kwb, p.Path("/proj/Game_Cache/PreviewCache/PC/S/A/Deep.kwb"));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(kwb).parent_path()));
    // The worker's own target and kind are back as they were.
    EXPECT_EQ(worker.GetCurrentTarget(), nullptr);
    EXPECT_EQ(worker.GetCurrentBuildKind(), kBinaryNormal);

    auto* cue = QivTest::AddChild<KfOoCueSynthCue>(p.deep, "Shout");
    EXPECT_EQ(worker.GetObjectKcbPath(cue, kBinaryNormal, nullptr, p.target, false, false), "");
    EXPECT_EQ(worker.GetObjectKcbPath(cue, kBinaryPreview, english, p.target, true, false),
              p.Path("/proj/Game_Cache/PreviewCache/PC/en/S/A/Shout/x_Deep.kcb"));
    EXPECT_EQ(worker.GetObjectKwbTempPath(cue, kBinaryPreview, nullptr, p.target, false, false),
              p.Path("/proj/Game_Cache/PreviewCache/PC/Shout/Deep.kwbTmp"));
    auto* subSynth = QivTest::AddChild<KfOoCueSynthSubSynth>(cue, "Sub");
    ASSERT_FALSE(subSynth->GetPreviewCueName().empty());
    const std::string folder = worker.GetObjectOutputFolder(subSynth, kBinaryPreview, nullptr, p.target, false, true);
    EXPECT_EQ(folder, p.Path("/proj/Game_Cache/PreviewCache/PC/" + subSynth->GetPreviewCueName() + "/"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(worker.Errors.empty()) << testing::PrintToString(worker.Errors);
}

TEST_F(OutputPathsTest, ALanguageFolderOfSeveralLevelsStays)
{
    KfMakeKestoFile worker(&p.context.Core());
    KfOoLanguageSetting* voiceEnglish = p.AddLanguage("English", "voice/en", "", "");
    EXPECT_EQ(Make(worker, p.Path("/out"), p.voice, p.target, voiceEnglish, 0, false).kcb,
              p.Path("/out/PC/voice/en/Voice.kcb"));
}

TEST_F(OutputPathsTest, NamesThatLeaveTheirFolderAreRefused)
{
    const std::vector<std::string> before = p.FilesOnDisk();
    struct Case {
        const char* what;
        void (*prepare)(WorkerProject&, KfOoLanguageSetting*&);
        const char* named;
    };
    const Case cases[] = {
        {"language folder",
         [](WorkerProject& w, KfOoLanguageSetting*& l) { l = w.AddLanguage("English", "../x", "", ""); }, "\"../x\""},
        {"language folder from the top",
         [](WorkerProject& w, KfOoLanguageSetting*& l) { l = w.AddLanguage("English", "/x", "", ""); }, "\"/x\""},
        {"language folder with an empty level",
         [](WorkerProject& w, KfOoLanguageSetting*& l) { l = w.AddLanguage("English", "a//b", "", ""); },
         "\"a//b\""},
        {"target", [](WorkerProject& w, KfOoLanguageSetting*&) { w.target->SetName("..\\..\\x"); }, "\"..\\..\\x\""},
        {"cue-sheet folder", [](WorkerProject& w, KfOoLanguageSetting*&) { w.subFolder->SetName(".."); }, "\"..\""},
        {"cue sheet", [](WorkerProject& w, KfOoLanguageSetting*&) { w.deep->SetName("../../x"); }, "\"../../x\""},
        {"prefix", [](WorkerProject& w, KfOoLanguageSetting*& l) { l = w.AddLanguage("English", "", "../", ""); },
         "\"../\""},
        {"suffix", [](WorkerProject& w, KfOoLanguageSetting*& l) { l = w.AddLanguage("English", "", "", "/.."); },
         "\"/..\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerProject w;
        KfOoLanguageSetting* language = nullptr;
        c.prepare(w, language);
        KfMakeKestoFile worker(&w.context.Core());
        EXPECT_FALSE(Make(worker, w.Path("/out"), w.deep, w.target, language, 0, true).made);
        EXPECT_FALSE(Make(worker, w.Path("/proj"), w.deep, w.target, language, 1, true).made);
        EXPECT_EQ(worker.GetKcbPath(w.deep, Qivx::Zel2::TomToBinary::kBinaryNormal, language, w.target, true, true),
                  "");
        ASSERT_FALSE(worker.Errors.empty());
        EXPECT_NE(worker.Errors.front().find(c.named), std::string::npos) << worker.Errors.front();
        EXPECT_EQ(worker.DetailLines.size(), worker.Errors.size());
        // Nothing was made anywhere.
        EXPECT_TRUE(w.FilesOnDisk().empty()) << testing::PrintToString(w.FilesOnDisk());
    }
    EXPECT_EQ(p.FilesOnDisk(), before);
}

TEST_F(OutputPathsTest, AnEmptyOutputRootIsAnError)
{
    {
        // No build root: the release root would be the top of the file system.
        p.settings->SetBuildRootAbsolutePath("");
        KfMakeKestoFile worker(&p.context.Core());
        EXPECT_FALSE(Make(worker, "", p.voice, p.target, nullptr, 0, false).made);
        EXPECT_EQ(worker.GetKcbPath(p.voice, Qivx::Zel2::TomToBinary::kBinaryNormal, nullptr, p.target, false, true),
                  "");
        EXPECT_EQ(worker.Errors.size(), 2u);
        EXPECT_EQ(worker.GetBuildRootPath(), "");
    }
    {
        // No project file: no cache folder for the previews and the banks.
        p.settings->SetBuildRootAbsolutePath(p.Path("/out"));
        p.project->SetProjectFilePath("");
        KfMakeKestoFile worker(&p.context.Core());
        EXPECT_EQ(worker.GetCacheFolderPath(), "");
        EXPECT_FALSE(Make(worker, p.Path("/out"), p.voice, p.target, nullptr, 0, false).made);
        EXPECT_EQ(worker.GetKcbPath(p.voice, Qivx::Zel2::TomToBinary::kBinaryPreview, nullptr, p.target, false, true),
                  "");
        worker.SetCurrentTarget(p.target);
        EXPECT_EQ(worker.GetCachePathFor(p.Path("/out/PC/Voice.kwb")), "");
        EXPECT_EQ(worker.Errors.size(), 3u);
    }
    {
        // No project at all.
        KfMakeKestoFile worker(nullptr);
        std::string kcf;
        std::string kcb;
        std::string kwbTemp;
        std::string kwb;
        EXPECT_FALSE(worker.MakeOutputPaths(p.Path("/out"), kcf, kcb, kwbTemp, kwb, p.voice, p.target, nullptr,
                                            Qivx::Zel2::TomToBinary::kBinaryNormal, false));
        EXPECT_EQ(kcb, "");
        // Without a target nothing is said and nothing is set.
        EXPECT_FALSE(worker.MakeOutputPaths(p.Path("/out"), kcf, kcb, kwbTemp, kwb, p.voice, nullptr, nullptr,
                                            Qivx::Zel2::TomToBinary::kBinaryNormal, false));
        EXPECT_EQ(worker.Errors.size(), 1u);
    }
    EXPECT_TRUE(p.FilesOnDisk().empty()) << testing::PrintToString(p.FilesOnDisk());
}

} // namespace
