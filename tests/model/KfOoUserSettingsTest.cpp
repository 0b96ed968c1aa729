#include <gtest/gtest.h>

#include "model/KfOoBusMap.h"
#include "model/KfOoUserSettings.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;

TEST(KfOoUserSettingsTest, NewSettingsDefaults)
{
    KfOoUserSettings settings;
    EXPECT_TRUE(settings.GetKcfOutputFlag());
    EXPECT_TRUE(settings.GetHeaderOutputFlag());
    EXPECT_TRUE(settings.GetCueSheetHierarchyOutputFlag());
    EXPECT_FALSE(settings.GetCsHeaderOutputFlag());
    EXPECT_FALSE(settings.GetJsonOutputFlag());
    EXPECT_FALSE(settings.GetKcbInfoFileOutputFlag());
    EXPECT_FALSE(settings.GetUnityInfoOutputFlag());
    EXPECT_TRUE(settings.GetBuildListShowAll());
    EXPECT_EQ(settings.GetCurrentDefaultValuePresetName(), "Default");
    EXPECT_EQ(settings.GetPostProcessOption(), "\"%KCBPATH%\" \"%OUTPUT%\"");
    EXPECT_FALSE(settings.GetPostProcessUse());
    EXPECT_TRUE(settings.GetPostProcessShowToolWindow());
    EXPECT_TRUE(settings.GetIncludeRelatedCuesInCuePreview());
    EXPECT_TRUE(settings.GetSingleCueBuildPreviewFlag());
    EXPECT_TRUE(settings.GetVersionControlIncludeChildItem());
    EXPECT_EQ(settings.GetSelectPreviewType(), KfOoUserSettings::SelectPreviewType::None);
    EXPECT_EQ(settings.GetCurrentConnectionMode(), ConnectionMode::connectionMode_Preview);
    EXPECT_EQ(settings.GetCurrentBusMap(), nullptr);
    EXPECT_TRUE(settings.GetExpand());
    EXPECT_EQ(settings.GetVersionInfo(), "");
    EXPECT_EQ(settings.GetFormatVersion(), "");
    EXPECT_FALSE(settings.CanDelete() || settings.CanDuplicate() || settings.CanCopy() || settings.CanRename());
    EXPECT_EQ(std::string(KfOoUserSettings::GetDefaultName()), "UserSettings");
}

TEST(KfOoUserSettingsTest, CurrentDspSettingTextNamesSettingAndSnapshot)
{
    KfOoUserSettings settings;
    KfOoDspSetting mixer;
    mixer.SetName("Mixer");
    KfOoDspSettingSnapshot snapshot;
    snapshot.SetName("Loud");

    EXPECT_EQ(settings.GetCurrentDspSettingString(), "None");
    // A snapshot without its setting is ignored.
    settings.SetCurrentDspSettingSnapshot(&snapshot);
    EXPECT_EQ(settings.GetCurrentDspSettingString(), "None");
    settings.SetCurrentDspSetting(&mixer);
    EXPECT_EQ(settings.GetCurrentDspSettingString(), "Mixer/Loud");
    settings.SetCurrentDspSettingSnapshot(nullptr);
    EXPECT_EQ(settings.GetCurrentDspSettingString(), "Mixer");
}
