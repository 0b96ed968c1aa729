#include "registry/metadata/MetaKfOoUserSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/QivUuid.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoPreset.h"
#include "model/KfOoToolConfig.h"
#include "model/KfOoVoiceParam.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoUserSettings.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfInitializeMeta.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/ScopedTranslator.h"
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

namespace {

using Qivx::SprockQt::Attributes::LocalizeTextAttribute;
using Qivx::Zel2::QivKestoForge::KfAttributes::KfCreateAttribute;
using Qivx::Zel2::QivKestoForge::KfAttributes::KfFieldDisplayAttribute;
using Qivx::Zel2::QivKestoForge::KfAttributes::KfObjectDisplayAttribute;

template <class A>
std::string ClassText(const Qivx::TypeInfo& type)
{
    const auto* attribute = static_cast<const A*>(Qivx::GetClassTypeInfo(type).GetAttribute(TypeInfoOf<A>(), false));
    if (!attribute)
        return "(none)";
    if constexpr (std::is_same_v<A, KfObjectDisplayAttribute>)
        return attribute->DisplayName.toStdString();
    else
        return attribute->Text();
}

std::string FieldText(const Qivx::TypeInfo& type, const std::string& key)
{
    const auto* display = Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldDisplayAttribute(
        Qivx::GetClassTypeInfo(type), key);
    return display ? display->DisplayName.toStdString() : "(none)";
}

std::string EnumText(const Qivx::TypeInfo& type, int value)
{
    const auto* text = static_cast<const LocalizeTextAttribute*>(
        Qivx::EnumTypeInfo::GetEnumTypeInfo(type).GetValueAttribute(value, TypeInfoOf<LocalizeTextAttribute>()));
    return text ? text->Text() : "(none)";
}

// 0 when every settings family's texts arrive translated in its context.
int CheckSettingsContexts()
{
    QivTest::ScopedTranslator translator([](const char* context, const char* sourceText) {
        return QString::fromUtf8(context).section("::", -1) + "|" + QString::fromUtf8(sourceText);
    });
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::InitializeMeta();
    int fault = 0;
    const auto expect = [&fault](const std::string& actual, const std::string& expected, int code) {
        if (fault == 0 && actual != expected)
            fault = code;
    };
    expect(ClassText<KfObjectDisplayAttribute>(TypeInfoOf<KfOoToolConfig>()), "MetaKfOoToolConfig|ToolConfig", 10);
    expect(EnumText(TypeInfoOf<KfOoToolConfig::LanguageType>(), 1), "MetaKfOoToolConfig|Japanese", 11);
    expect(FieldText(TypeInfoOf<KfOoUserSettings>(), "BuildRootPath"), "MetaKfOoUserSettings|Build Root Folder", 12);
    expect(ClassText<LocalizeTextAttribute>(TypeInfoOf<KfOoUserSettings>()), "MetaKfOoUserSettings|UserSettings", 13);
    // The voice pool translates in the general context, its folder in its own.
    expect(FieldText(TypeInfoOf<KfOoVoicePool>(), "NumVoices"), "QObject|Voices", 14);
    expect(ClassText<KfCreateAttribute>(TypeInfoOf<KfOoVoicePoolFolder>()), "MetaKfOoVoicePoolFolder|Create Voice Pool",
           15);
    expect(EnumText(TypeInfoOf<KfOoMidiObject::MidiControllerType>(), 19), "MetaKfOoMidiObject|Cue Track", 16);
    expect(ClassText<KfObjectDisplayAttribute>(TypeInfoOf<KfOoMidiSettings>()), "MetaKfOoMidiSettings|MidiSettings",
           17);
    expect(ClassText<KfObjectDisplayAttribute>(TypeInfoOf<KfOoListPaneSettings>()),
           "MetaKfOoListPaneSettings|ListPaneSettings", 18);
    // Platform names stay as they are; the display name is translated.
    expect(ClassText<LocalizeTextAttribute>(TypeInfoOf<KfOoTargetPreviewSettingPs4>()), "PS4/PS5", 19);
    expect(ClassText<KfObjectDisplayAttribute>(TypeInfoOf<KfOoTargetPreviewSettingPs4>()),
           "MetaKfOoTargetPreviewSettingPs4|PS4/PS5", 20);
    expect(ClassText<KfObjectDisplayAttribute>(TypeInfoOf<KfOoWaveMarkerTagSetting>()),
           "MetaKfOoWaveMarkerTagSetting|WaveFileMarkerTagSetting", 21);
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::ShutdownMeta();
    return fault;
}

} // namespace

// In a process of its own: texts are translated once, when the
// registrations run.
TEST(MetaKfOoSettingsTextsDeathTest, TextsAreTranslatedInTheContextOfTheirRegistration)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckSettingsContexts()), ::testing::ExitedWithCode(0), "");
}
