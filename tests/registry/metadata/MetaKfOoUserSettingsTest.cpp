#include "registry/metadata/MetaKfOoUserSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/QivUuid.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoUserSettings.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

// The saved keys without the omit flag that are neither an empty text nor a
// null reference.
const KfClassKeysRows kUserSettingsKeys{
    {&TypeInfoOf<KfOoUserSettings>,
     {"OoUniqId", "KcbInfoFileOutputFlag", "KcfOutputFlag", "VersionControlIncludeChildItem",
      "VersionControlIncludeAllItemsOfWu", "VersionControlLockWhenSaved", "VersionControlCommitWhenClose",
      "SelectPreviewType", "AutoRepreviewFlag"}},
};

class MetaKfOoUserSettingsTest : public KfMetaTest {};

const Qivx::ClassTypeInfo& UserSettingsClass()
{
    return Qivx::GetClassTypeInfo(TypeInfoOf<KfOoUserSettings>());
}

} // namespace

TEST_F(MetaKfOoUserSettingsTest, RegistersEveryKeyWithItsTypeAndFlags)
{
    const Qivx::TypeInfo& kString = Qivx::TypeInfoOfStdString();
    const Qivx::TypeInfo& kBool = Qivx::TypeInfoOfBool();
    const Qivx::TypeInfo& kSnapshot = TypeInfoOf<KfOoDspSettingSnapshot*>();
    const Qivx::TypeInfo& kTarget = TypeInfoOf<KfOoTargetConfigBase*>();
    ExpectOwnKeys(TypeInfoOf<KfOoUserSettings>(),
                  {{"OoUniqId", Qivx::TypeInfoOfUuid(), kSaved},
                   {"UserSettingsFilePath", kString, kGetterOnly, "- read-only"},
                   {"BounceOutputPath", kString, kGetterOnly},
                   {"BuildRootPath", kString, kSaved},
                   {"BuildRootAbsolutePath", kString, kGetterOnly, "- read-only"},
                   {"CacheDirectory", kString, kGetterOnly},
                   {"VersionInfo", kString, kSavedOmit},
                   {"OldVersionInfo", kString, kNotSaved},
                   {"VersionInfoV3", kString, kSavedOmit},
                   {"FormatVersion", kString, kSavedOmit},
                   {"IsEdited", kBool, kNotSaved},
                   {"RecentProjectPaths", kString, kNotSaved},
                   {"CurrentDspSettingString", kString, kGetterOnly, "- read-only"},
                   {"CurrentDspSetting", TypeInfoOf<KfOoDspSetting*>(), kNotSaved},
                   {"CurrentDspSettingSnapshot", kSnapshot, kSaved},
                   {"CurrentTargetConfig", kTarget, kSaved},
                   {"CurrentPreviewTargetConfig", kTarget, kSaved},
                   {"CurrentWorkUnit", TypeInfoOf<KfOoWorkUnit*>(), kNotSaved, "- read-only"},
                   {"LastOpenedWorkUnitName", kString, kSaved, "- read-only"},
                   {"CurrentLanguageSetting", TypeInfoOf<KfOoLanguageSetting*>(), kSaved},
                   {"UnityInfoOutputFlag", kBool, kSavedOmit},
                   {"JsonOutputFlag", kBool, kSavedOmit},
                   {"CueSheetHierarchyOutputFlag", kBool, kSavedOmit},
                   {"KcfHeaderWithDatetimeFlag", kBool, kSavedOmit},
                   {"KcfHeaderWithFullPathFlag", kBool, kSavedOmit},
                   {"CsHeaderOutputFlag", kBool, kSavedOmit},
                   {"HeaderOutputFlag", kBool, kSavedOmit},
                   {"CurrentConnectionMode", TypeInfoOf<ConnectionMode>(), kNotSaved},
                   {"MakeInGameKcbFlag", kBool, kSavedOmit},
                   {"BuildListShowAll", kBool, kSavedOmit},
                   {"KcbInfoFileOutputFlag", kBool, kSaved},
                   {"KcfOutputFlag", kBool, kSaved},
                   {"VersionControlIncludeChildItem", kBool, kSaved},
                   {"VersionControlIncludeAllItemsOfWu", kBool, kSaved},
                   {"VersionControlLockWhenSaved", kBool, kSaved},
                   {"VersionControlCommitWhenClose", kBool, kSaved},
                   {"PostProcessUse", kBool, kSavedOmit},
                   {"PostProcessOption", kString, kSavedOmit},
                   {"PostProcessShowToolWindow", kBool, kSavedOmit},
                   {"PostProcessExecutePath", kString, kSavedOmit},
                   {"PostProcessOutputKcbPath", kString, kSavedOmit},
                   {"PostProcessOutputFilePath", kString, kSavedOmit},
                   {"SingleCueBuildPreviewFlag", kBool, kSavedOmit},
                   {"SinglePlayerPreviewFlag", kBool, kSavedOmit},
                   {"SelectPreviewType", TypeInfoOf<KfOoUserSettings::SelectPreviewType>(), kSaved},
                   {"AutoRepreviewFlag", kBool, kSaved},
                   {"IncludeRelatedCuesInCuePreview", kBool, kSavedOmit},
                   {"CurrentBusMap", TypeInfoOf<KfOoBusMap*>(), kSavedOmit},
                   {"CurrentDefaultValuePresetName", kString, kSavedOmit},
                   {"CurrentPassThroughSnapshot", kSnapshot, kNotSaved}});
    EXPECT_EQ(ShortClassNames(UserSettingsClass().GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBase", "IKfOoFileInfo"}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoUserSettings>()),
              (std::vector<std::string>{"LocalizeText \"UserSettings\"", "ObjectDisplay 3 100 \"UserSettings\" \"\"",
                                        "DragDrop 36", "CategoryDisplay 6", "CategoryDisplay 20",
                                        "CategoryDisplay 98", "PreviewParamChange 32"}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoUserSettings::SelectPreviewType>()),
              (std::vector<std::string>{"0 None \"None\"", "1 Play \"Playback(Simple)\"",
                                        "2 StopAndPlay \"Playback(Switched)\""}));
}

TEST_F(MetaKfOoUserSettingsTest, CurrentDspSettingStringNamesSettingAndSnapshot)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    auto* settings = AddNode<KfOoUserSettings>(root.get(), "UserSettings");
    auto* mixer = AddNode<KfOoDspSetting>(root.get(), "Mixer");
    auto* night = AddNode<KfOoDspSettingSnapshot>(mixer, "Night");
    const Qivx::Reflection::Field& text = UserSettingsClass().GetField("CurrentDspSettingString");
    EXPECT_EQ(text.GetValue<std::string>(settings), "None");
    // A snapshot alone does not name a setting.
    settings->SetCurrentDspSettingSnapshot(night);
    EXPECT_EQ(text.GetValue<std::string>(settings), "None");
    UserSettingsClass().GetField("CurrentDspSetting").SetValue<KfOoDspSetting*>(settings, mixer);
    EXPECT_EQ(text.GetValue<std::string>(settings), "Mixer/Night");
    settings->SetCurrentDspSettingSnapshot(nullptr);
    EXPECT_EQ(text.GetValue<std::string>(settings), "Mixer");
    EXPECT_FALSE(WritesAttribute(WrittenElement(settings), "CurrentDspSettingString"));
}

// Fields the project operations keep up to date are read by key but never
// set through it, and current selections that only live while the program
// runs are never written.
TEST_F(MetaKfOoUserSettingsTest, RuntimeStateIsNeverWritten)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    auto* settings = AddNode<KfOoUserSettings>(root.get(), "UserSettings");
    auto* snapshot = AddNode<KfOoDspSettingSnapshot>(root.get(), "Bypass");
    settings->SetUserSettingsFilePath("/p/user.setting");
    for (const char* key : {"UserSettingsFilePath", "BounceOutputPath", "BuildRootAbsolutePath", "CacheDirectory",
                            "CurrentDspSettingString"}) {
        SCOPED_TRACE(key);
        const Qivx::Reflection::Field& field = UserSettingsClass().GetField(key);
        EXPECT_FALSE(field.HasSetter());
        EXPECT_TRUE(Qivx::Selka::Selka2Converter::Convert(settings, field, "changed"));
    }
    EXPECT_EQ(settings->GetUserSettingsFilePath(), "/p/user.setting");

    settings->SetRecentProjectPaths("a.kfproj");
    settings->SetCurrentPassThroughSnapshot(snapshot);
    settings->SetCurrentConnectionMode(ConnectionMode::connectionMode_Profiler);
    settings->SetIsEdited(false);
    const std::string element = WrittenElement(settings);
    for (const char* key : {"UserSettingsFilePath", "RecentProjectPaths", "CurrentPassThroughSnapshot",
                            "CurrentConnectionMode", "IsEdited"})
        EXPECT_FALSE(WritesAttribute(element, key)) << key << " in " << element;
}

// The post-processing command is kept as the user typed it: nothing here
// splits, resolves or runs it.
TEST_F(MetaKfOoUserSettingsTest, PostProcessingCommandIsStoredVerbatim)
{
    OwnedTree settings(AddNode<KfOoUserSettings>(nullptr, "UserSettings"));
    auto& user = static_cast<KfOoUserSettings&>(*settings);
    std::string element = WrittenElement(settings.get());
    for (const char* key : {"PostProcessOption", "CurrentDefaultValuePresetName", "PostProcessExecutePath"})
        EXPECT_FALSE(WritesAttribute(element, key)) << key;

    user.SetPostProcessExecutePath(".\\Tools\\after build.cmd");
    user.SetPostProcessOption("\"%KCBPATH%\" & del *");
    user.SetCurrentDefaultValuePresetName("Loud");
    element = WrittenElement(settings.get());
    EXPECT_NE(element.find(R"( PostProcessExecutePath=".\Tools\after build.cmd")"), std::string::npos) << element;
    EXPECT_NE(element.find(R"( PostProcessOption="&quot;%KCBPATH%&quot; &amp; del *")"), std::string::npos) << element;
    EXPECT_NE(element.find(R"( CurrentDefaultValuePresetName="Loud")"), std::string::npos) << element;

    ReadFile file(ProjectFile(element + ">"));
    ASSERT_NE(file.Top(), nullptr);
    const auto& read = static_cast<KfOoUserSettings&>(*file.Top());
    EXPECT_EQ(read.GetPostProcessExecutePath(), ".\\Tools\\after build.cmd");
    EXPECT_EQ(read.GetPostProcessOption(), "\"%KCBPATH%\" & del *");
}
