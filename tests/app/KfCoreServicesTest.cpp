#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/KfApplication.h"
#include "app/KfApplicationSetting.h"
#include "project/core/KfCoreManager.h"
#include "framework/objects/Selka2Object.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoUserSettings.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
namespace fs = std::filesystem;

template <class T>
T* Add(Qivx::Selka::Selka2Object* parent, const std::string& name)
{
    auto* object = new T();
    object->SetName(name);
    Qivx::Selka::AppendChild(parent, object);
    return object;
}

TEST(MarkLanguageFoldersTest, MarksReferenceFoldersAndTheirParentsAsLanguageRoots)
{
    // The folders are found by their class, which the registration names.
    QivTest::InitializeMetaOnce();
    KfOoWaveformFolder root;
    auto* voices = Add<KfOoWaveformSubFolder>(&root, "Voices");
    auto* japanese = Add<KfOoWaveformSubFolder>(voices, "ja");
    auto* labelled = Add<KfOoWaveformSubFolder>(&root, "Labelled");
    labelled->SetLanguageInfoString("Own text");
    auto* english = Add<KfOoWaveformSubFolder>(labelled, "en");
    auto* stale = Add<KfOoWaveformSubFolder>(&root, "Stale");
    stale->SetLanguageUseFlag(true);
    stale->SetLanguageInfoString("old");

    KfOoLanguageSetting jaSetting;
    jaSetting.SetName("Japanese");
    jaSetting.SetReferenceFolderName("ja");
    KfOoLanguageSetting enSetting;
    enSetting.SetName("English");
    enSetting.SetReferenceFolderName("en");
    KfOoLanguageSetting unnamed;
    unnamed.SetName("Unnamed");

    MarkLanguageFolders(&root, {&jaSetting, &enSetting, &unnamed});

    EXPECT_TRUE(japanese->GetLanguageUseFlag());
    EXPECT_EQ(japanese->GetLanguageInfoString(), "Japanese");
    EXPECT_TRUE(voices->GetLanguageUseFlag());
    EXPECT_EQ(voices->GetLanguageInfoString(), "Language Root");
    EXPECT_EQ(english->GetLanguageInfoString(), "English");
    // Marking starts afresh, so an earlier text is cleared first.
    EXPECT_EQ(labelled->GetLanguageInfoString(), "Language Root");
    EXPECT_FALSE(stale->GetLanguageUseFlag());
    EXPECT_EQ(stale->GetLanguageInfoString(), "");
    EXPECT_FALSE(root.GetLanguageUseFlag());
}

TEST(UpdateBuildRootAbsolutePathTest, ResolvesTheBuildRootAgainstTheProjectFolder)
{
    struct Case {
        const char* buildRoot;
        const char* expected;
    };
    const Case cases[] = {
        {"Build", "/work/game/sound/Build"},
        {"../Build", "/work/game/Build"},
        {"/out/Build", "/out/Build"},
    };
    for (const Case& c : cases) {
        KfOoProjectV2 project;
        project.SetProjectFilePath("/work/game/sound/Game.kfproj");
        KfOoUserSettings settings;
        settings.SetBuildRootPath(c.buildRoot);
        UpdateBuildRootAbsolutePath(&project, &settings);
        EXPECT_EQ(settings.GetBuildRootAbsolutePath(), c.expected) << c.buildRoot;
    }
}

TEST(IsPluginEnabledTest, VersionChoiceIsEnabledByAMarkerInTheDataFolder)
{
    KfCoreManager manager;
    Qivx::Zel2::QivKestoForge::AttachApplicationServices(manager);
    const fs::path marker = fs::path(KfApplicationSetting::GetApplicationDataFolder()) / "enable_select_build_verion";
    fs::create_directories(marker.parent_path());
    std::ofstream(marker) << "";
    EXPECT_TRUE(manager.IsPluginEnabled("enable_select_build_verion"));
    fs::remove(marker);
}

TEST(ChooseInterfaceLanguageTest, KeepsEnglishJapaneseAndChineseOnly)
{
    QivTest::ClearTestHome();
    struct Case {
        const char* system;
        const char* expected;
    };
    const Case cases[] = {
        {"de_DE", "en_US"}, {"C", "en_US"}, {"ja_JP", "ja_JP"}, {"zh_CN", "zh_CN"}, {"en_GB", "en_GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseInterfaceLanguage(c.system), c.expected) << c.system;

    const fs::path store = KfApplicationSetting::GetSettingsStorePath();
    fs::create_directories(store.parent_path());
    std::ofstream(store) << "[General]\nlocale=ja\n";
    EXPECT_EQ(ChooseInterfaceLanguage("de_DE"), "ja");
    std::ofstream(store) << "[General]\nlocale=fr_FR\n";
    EXPECT_EQ(ChooseInterfaceLanguage("ja_JP"), "en_US");
    fs::remove(store);
}

} // namespace
