#include "registry/metadata/MetaKfOoProject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"
#include "model/SdkVersionTable.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfInitializeMeta.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/ScopedTranslator.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using QivTest::AddNode;
using QivTest::kGetterOnly;
using QivTest::kNotSaved;
using QivTest::kSaved;
using QivTest::kSavedOmit;
using QivTest::OwnedTree;

namespace {

using Project = KfOoProjectV2;

const QivTest::KfClassKeysRows kProjectKeys{
    {&TypeInfoOf<Project>,
     {"OoUniqId", "VersionSDKToExport", "LipSyncFormatOption", "ApplyCueLimitOfLinkedCue"},
     // Other spellings of the channel layouts: filled through their own keys.
     {"channelConfiguration3", "channelConfiguration4", "channelConfiguration5", "channelConfiguration8",
      "channelConfiguration9", "channelConfiguration10", "channelConfiguration12"}},
    {&TypeInfoOf<KfOoGlobalFolder>, {"OoUniqId"}},
    {&TypeInfoOf<KfOoGlobalTavenFolder>, {}},
};

constexpr const char* kProjectType = "Qivx.QivKestoForge.KfCore.KfOoProjectV2";

class MetaKfOoProjectTest : public QivTest::KfMetaTest {
protected:
    static const Qivx::ClassTypeInfo& Class(const Qivx::TypeInfo& type) { return Qivx::GetClassTypeInfo(type); }
    static const Qivx::Reflection::Field& ProjectField(const char* key)
    {
        return Class(TypeInfoOf<Project>()).GetField(key);
    }
    static std::string ProjectElement(const std::string& attributes)
    {
        return QivTest::ProjectFile("<Selka SelkaName=\"Project\" " + attributes + " SelkaType=\"" + kProjectType +
                                    "\"/>");
    }
};

} // namespace

TEST_F(MetaKfOoProjectTest, ProjectMatchesItsRows)
{
    const Qivx::TypeInfo layout = TypeInfoOf<ChannelConfiguration>();
    const Qivx::TypeInfo text = Qivx::TypeInfoOfStdString();
    const Qivx::TypeInfo flag = Qivx::TypeInfoOfBool();
    QivTest::ExpectOwnKeys(
        TypeInfoOf<Project>(),
        {{"UniqueScope", TypeInfoOf<Project::UniqueScope>(), kSavedOmit},
         {"OoUniqId", TypeInfoOf<qiv_uuid>(), kSaved},
         {"ProjectFilePath", text, kNotSaved, "- read-only"},
         {"BounceOutputPath", text, kNotSaved},
         {"BounceUseCueLength", flag, kNotSaved},
         {"BounceChannels", Qivx::TypeInfoOfInt(), kNotSaved},
         {"BounceMaxTime", Qivx::TypeInfoOfInt(), kNotSaved},
         {"BounceBlankLength", Qivx::TypeInfoOfInt(), kNotSaved},
         {"BounceOverrideFile", flag, kNotSaved},
         {"BounceOpenLastBounceFile", flag, kNotSaved},
         {"BounceNewTrackLastBounceFile", flag, kNotSaved},
         {"CacheDirectory", text, kGetterOnly},
         {"BackupDirectory", text, kGetterOnly},
         {"VersionInfo", text, kSavedOmit},
         {"VersionInfoV3", text, kSavedOmit},
         {"OldVersionInfo", text, kNotSaved},
         {"FormatVersion", text, kSavedOmit},
         {"IsEdited", flag, kNotSaved},
         {"VersionSDKToExport", Qivx::TypeInfoOfUInt(), kSaved},
         {"ExportKcfVersion", Qivx::TypeInfoOfUInt(), kGetterOnly, "- read-only"},
         {"ExportKcbVersion", Qivx::TypeInfoOfUInt(), kGetterOnly, "- read-only"},
         {"FileUpdateWarningUse", flag, kSavedOmit},
         {"KcfFileName", text, kSavedOmit},
         {"EmbedKcfInfoInKcb", flag, kSavedOmit},
         {"ExternalCueSynthLinkType", TypeInfoOf<Project::ExternalCueSynthLinkType>(), kSavedOmit},
         {"CueIdUniqType", TypeInfoOf<Project::CueIdUniqType>(), kSavedOmit},
         {"KeyCode", Qivx::TypeInfoOfUInt64(), kSavedOmit, "0 .. 18446744073709551615"},
         {"EncryptionKeyType", TypeInfoOf<EncryptionKeyType>(), kSavedOmit},
         {"CharacterCodeType", TypeInfoOf<Project::CharacterCodeTypes>(), kSavedOmit},
         {"UseBom", flag, kSavedOmit},
         {"CategoryQueLimitApplyFlagOfQuelink", flag, kSavedOmit},
         {"SoftwareBinauralizerType", TypeInfoOf<SpatializerType>(), kSavedOmit},
         {"HrtfType", TypeInfoOf<HrtfType>(), kSavedOmit},
         {"EnablePlatformAssistedfeatures", flag, kSavedOmit},
         {"ChannelConfiguration1", layout, kGetterOnly, "- read-only"},
         {"ChannelConfiguration2", layout, kGetterOnly, "- read-only"},
         {"ChannelConfiguration3", layout, kSavedOmit},
         {"ChannelConfiguration4", layout, kSavedOmit},
         {"ChannelConfiguration5", layout, kSavedOmit},
         {"ChannelConfiguration6", layout, kGetterOnly, "- read-only"},
         {"ChannelConfiguration7", layout, kGetterOnly, "- read-only"},
         {"ChannelConfiguration8", layout, kSavedOmit},
         {"ChannelConfiguration9", layout, kSavedOmit},
         {"ChannelConfiguration10", layout, kSavedOmit},
         {"ChannelConfiguration12", layout, kSavedOmit},
         {"ChannelConfiguration16", layout, kSavedOmit},
         {"channelConfiguration3", layout, kNotSaved},
         {"channelConfiguration4", layout, kNotSaved},
         {"channelConfiguration5", layout, kNotSaved},
         {"channelConfiguration8", layout, kNotSaved},
         {"channelConfiguration9", layout, kNotSaved},
         {"channelConfiguration10", layout, kNotSaved},
         {"channelConfiguration12", layout, kNotSaved},
         {"LoopInterpretation", TypeInfoOf<LoopInterpretation>(), kSavedOmit},
         {"BuildOfCuesheetWithMuteObject", flag, kSavedOmit},
         {"PreviewPreEncodeScriptEnableFlag", TypeInfoOf<Project::PreviewPreEncodeScriptType>(), kNotSaved},
         {"FileManagedByVersionControl", text, kGetterOnly},
         {"SelectedPluginClassName", text, kSavedOmit},
         {"SelectedPluginDllPath", text, kSavedOmit},
         {"UseDrySendLevel", flag, kSavedOmit},
         {"WaveFileMarkerTagSetting", TypeInfoOf<KfOoWaveMarkerTagSetting*>(), kGetterOnly},
         {"LipSyncFormatType", TypeInfoOf<Project::LipSyncFormatType>(), kSavedOmit},
         {"LipSyncFormatOption", TypeInfoOf<Project::LipSyncFormatOption>(), kSaved},
         {"LipSyncFrameRate", Qivx::TypeInfoOfInt(), kSavedOmit, "1 .. 255"},
         {"ApplyCueLimitOfLinkedCue", flag, kSaved},
         {"UseSpecialCharactersInCueName", flag, kSavedOmit}});
    EXPECT_EQ(QivTest::ShortClassNames(Class(TypeInfoOf<Project>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBase", "IKfOoVersionControl", "IKfOoFileInfo"}));

    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Project::UniqueScope>()),
              (std::vector<std::string>{"0 CueSheet", "1 Global"}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Project::ExternalCueSynthLinkType>()),
              (std::vector<std::string>{"0 Id \"Cue ID\"", "1 Name \"Cue Name\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Project::CueIdUniqType>()),
              (std::vector<std::string>{"0 Global \"Entire Project\"", "1 CheSheet \"Each CueSheet\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Project::CharacterCodeTypes>()),
              (std::vector<std::string>{"0 Utf8 \"UTF8\"", "1 ShiftJis \"Shift-JIS\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Project::PreviewPreEncodeScriptType>()),
              (std::vector<std::string>{"0 ProjectSetting \"Use Project Settings\"",
                                        "1 On \"Always Playback with Pre-Encode Script\"",
                                        "2 Off \"Always Playback without using Pre-Encode Script\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Project::LipSyncFormatType>()),
              (std::vector<std::string>{"0 WidthHeight \"Use mouth's width and height\"",
                                        "1 JapaneseBlendAmount \"Use blend amount of Japanese vowels\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Project::LipSyncFormatOption>()),
              (std::vector<std::string>{"0 None \"No use option\"", "1 Use Volume \"Use Volume\""}));
}

TEST_F(MetaKfOoProjectTest, ProjectClassAttributesAndOfferedChoices)
{
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<Project>()),
              (std::vector<std::string>{"ObjectDisplay 2 100 \"ProjectV2\" \"\"", "DragDrop 36", "ListDisplay KfOoBase",
                                        "CategoryDisplay 5", "CategoryDisplay 6", "CategoryDisplay 35",
                                        "CategoryDisplay 36", "CategoryDisplay 38", "CategoryDisplay 94",
                                        "CategoryDisplay 98", "PreviewCreate 16", "PreviewParamChange 16"}));

    using Qivx::Zel2::QivKestoForge::KfAttributes::GetShownEnumValues;
    const auto offered = [](const Qivx::TypeInfo& enumType, const char* key) {
        return GetShownEnumValues(Qivx::EnumTypeInfo::GetEnumTypeInfo(enumType), Class(TypeInfoOf<Project>()), key);
    };
    const auto offers = [](const std::vector<int>& values, int value) {
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    // "Default" is never a project's own choice.
    EXPECT_FALSE(offers(offered(TypeInfoOf<HrtfType>(), "HrtfType"), 0));
    EXPECT_FALSE(offers(offered(TypeInfoOf<LoopInterpretation>(), "LoopInterpretation"), 0));
    EXPECT_FALSE(offers(offered(TypeInfoOf<EncryptionKeyType>(), "EncryptionKeyType"), 0));
    EXPECT_TRUE(offers(offered(TypeInfoOf<HrtfType>(), "HrtfType"), 2));
    for (int layout : {3135, 16780351, 789519})
        EXPECT_TRUE(offers(offered(TypeInfoOf<ChannelConfiguration>(), "ChannelConfiguration8"), layout)) << layout;
    for (int layout : {0x7F000002, 0x7F000012, 0})
        EXPECT_TRUE(offers(offered(TypeInfoOf<ChannelConfiguration>(), "ChannelConfiguration9"), layout)) << layout;
}

TEST_F(MetaKfOoProjectTest, GlobalFoldersMatchTheirRows)
{
    const Qivx::TypeInfo text = Qivx::TypeInfoOfStdString();
    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoGlobalFolder>(),
                           {{"VersionInfo", text, kSavedOmit},
                            {"OldVersionInfo", text, kNotSaved},
                            {"VersionInfoV3", text, kSavedOmit},
                            {"FormatVersion", text, kSavedOmit},
                            {"KcfLimitSize", Qivx::TypeInfoOfUInt(), kSavedOmit, "0 .. 2147483646"},
                            {"NumMaxCategories", Qivx::TypeInfoOfInt(), kSavedOmit, "4 .. 16"},
                            {"DefaultMixer", TypeInfoOf<KfOoDspSetting*>(), kSavedOmit},
                            {"OoUniqId", TypeInfoOf<qiv_uuid>(), kSaved},
                            {"GlobalAbsolutePath", text, kGetterOnly, "- read-only"},
                            {"IsEdited", Qivx::TypeInfoOfBool(), kNotSaved},
                            {"FileManagedByVersionControl", text, kGetterOnly}});
    EXPECT_EQ(QivTest::ShortClassNames(Class(TypeInfoOf<KfOoGlobalFolder>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBaseFolder", "KfOoBase", "IKfOoVersionControl", "IKfOoFileInfo",
                                        "IKfOoDefaultDspSetting"}));
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoGlobalFolder>()),
              (std::vector<std::string>{"LocalizeText \"GlobalSettings\"",
                                        "ObjectDisplay 4 100 \"GlobalSettings\" \"\"",
                                        "DragDrop 37", "ListDisplay KfOoBase", "CategoryDisplay 3", "CategoryDisplay 6",
                                        "CategoryDisplay 98", "PreviewParamChange 64"}));
    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoGlobalTavenFolder>(), {});
    EXPECT_EQ(QivTest::ShortClassNames(Class(TypeInfoOf<KfOoGlobalTavenFolder>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBaseFolder", "KfOoBase"}));
    EXPECT_EQ(QivTest::CreateEntries(TypeInfoOf<KfOoGlobalTavenFolder>()), std::vector<std::string>{"KfOoTaven"});
}

TEST_F(MetaKfOoProjectTest, ProjectElementNeverCarriesSessionStateAliasesOrExportVersions)
{
    OwnedTree tree(AddNode<Project>(nullptr, "Project"));
    auto* project = static_cast<Project*>(tree.get());
    project->SetProjectFilePath("/projects/a/a.kfproj");
    project->SetBounceOutputPath("/tmp/bounce");
    project->SetBounceUseCueLength(false);
    project->SetBounceChannels(6);
    project->SetBounceMaxTime(5000);
    project->SetBounceBlankLength(10);
    project->SetBounceOverrideFile(true);
    project->SetBounceOpenLastBounceFile(false);
    project->SetBounceNewTrackLastBounceFile(true);
    project->SetCacheDirectory("/projects/a/Cache");
    project->SetOldVersionInfo("Ver.1.0");
    project->SetIsEdited(false);
    project->SetPreviewPreEncodeScriptEnableFlag(Project::PreviewPreEncodeScriptType::Off);
    ProjectField("channelConfiguration8")
        .SetValue<ChannelConfiguration>(project, ChannelConfiguration::Ch7_1_LRCLfeLbRbLsRs);

    std::string written;
    ASSERT_TRUE(QivTest::XmlRoundTrip(project, &written));
    for (const char* key :
         {"ProjectFilePath", "BounceOutputPath", "BounceUseCueLength", "BounceChannels", "BounceMaxTime",
          "BounceBlankLength", "BounceOverrideFile", "BounceOpenLastBounceFile", "BounceNewTrackLastBounceFile",
          "CacheDirectory", "BackupDirectory", "OldVersionInfo", "IsEdited", "PreviewPreEncodeScriptEnableFlag",
          "FileManagedByVersionControl", "WaveFileMarkerTagSetting", "ExportKcfVersion", "ExportKcbVersion",
          "ChannelConfiguration1", "ChannelConfiguration2", "ChannelConfiguration6", "ChannelConfiguration7",
          "channelConfiguration3", "channelConfiguration4", "channelConfiguration5", "channelConfiguration8",
          "channelConfiguration9", "channelConfiguration10", "channelConfiguration12"})
        EXPECT_FALSE(QivTest::WritesAttribute(written, key)) << key << " in " << written;
    EXPECT_NE(written.find(R"(ChannelConfiguration8="7.1ch_LRCLfeLbRbLsRs")"), std::string::npos) << written;

    // A file that holds a session option still sets it.
    QivTest::ReadFile file(ProjectElement(R"(BounceChannels="8")"));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_EQ(static_cast<Project*>(file.Top())->GetBounceChannels(), 8);
}

TEST_F(MetaKfOoProjectTest, OlderLowerCaseKeysLoadIntoTheCurrentFieldAndSaveUnderItsKey)
{
    struct Case {
        const char* alias;
        const char* key;
        const char* layout;
        ChannelConfiguration value;
    };
    const Case cases[] = {
        {"channelConfiguration3", "ChannelConfiguration3", "3_LRS", ChannelConfiguration::Ch3_LRS},
        {"channelConfiguration4", "ChannelConfiguration4", "Ambisonics1P", ChannelConfiguration::Ambisonics1P},
        {"channelConfiguration5", "ChannelConfiguration5", "4.1ch", ChannelConfiguration::Ch4_1},
        {"channelConfiguration8", "ChannelConfiguration8", "7.1ch_LRCLfeLbRbLsRs",
         ChannelConfiguration::Ch7_1_LRCLfeLbRbLsRs},
        {"channelConfiguration9", "ChannelConfiguration9", "Ambisonics2P", ChannelConfiguration::Ambisonics2P},
        {"channelConfiguration10", "ChannelConfiguration10", "7.1.2ch", ChannelConfiguration::Ch7_1_2},
        {"channelConfiguration12", "ChannelConfiguration12", "7.1.4ch", ChannelConfiguration::Ch7_1_4},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.alias);
        QivTest::ReadFile file(ProjectElement(std::string(item.alias) + "=\"" + item.layout + "\""));
        ASSERT_NE(file.Top(), nullptr);
        EXPECT_EQ(file.Reports(), "");
        EXPECT_TRUE(file.Top()->GetExtraAttributes().empty());
        EXPECT_EQ(ProjectField(item.key).GetValue<ChannelConfiguration>(file.Top()), item.value);
        EXPECT_EQ(ProjectField(item.alias).GetValue<ChannelConfiguration>(file.Top()), item.value);
        const std::string written = QivTest::WrittenElement(file.Top());
        EXPECT_NE(written.find(std::string(item.key) + "=\"" + item.layout + "\""), std::string::npos) << written;
        EXPECT_FALSE(QivTest::WritesAttribute(written, item.alias)) << written;
    }
}

TEST_F(MetaKfOoProjectTest, TargetVersionSetByKeyOrFileDerivesBothFormatVersions)
{
    namespace Tom = Qivx::Zel2::TomToBinary;
    const std::vector<Tom::SdkVersionEntry>& entries = Tom::GetSdkVersionTable().GetEntries();
    ASSERT_GE(entries.size(), 2u);
    const Tom::SdkVersionEntry& oldest = entries.front();
    const unsigned int version = Tom::PackVersionBytes(oldest.sdkVersion);
    const unsigned int kcf = Tom::PackVersionBytes(oldest.kcfFormatVersion);
    const unsigned int kcb = Tom::PackVersionBytes(oldest.kcbFormatVersion);
    ASSERT_NE(kcf, Project().GetExportKcfVersion());

    OwnedTree tree(AddNode<Project>(nullptr, "Project"));
    ProjectField("VersionSDKToExport").SetValue<unsigned int>(tree.get(), version);
    QivTest::ReadFile file(ProjectElement("VersionSDKToExport=\"" + std::to_string(version) + "\""));
    ASSERT_NE(file.Top(), nullptr);
    for (Qivx::Selka::Selka2Object* project : {tree.get(), file.Top()}) {
        EXPECT_EQ(ProjectField("ExportKcfVersion").GetValue<unsigned int>(project), kcf);
        EXPECT_EQ(ProjectField("ExportKcbVersion").GetValue<unsigned int>(project), kcb);
        const std::string written = QivTest::WrittenElement(project);
        EXPECT_NE(written.find("VersionSDKToExport=\"" + std::to_string(version) + "\""), std::string::npos)
            << written;
    }
    // The derived versions cannot be set by key.
    EXPECT_FALSE(ProjectField("ExportKcfVersion").HasSetter());
    EXPECT_FALSE(ProjectField("ExportKcbVersion").HasSetter());
}

TEST_F(MetaKfOoProjectTest, KeyCodeAndPluginPathRoundTripExactlyWithoutReports)
{
    QivTest::ReadFile file(ProjectElement(
        R"(KeyCode="18446744073709551615" SelectedPluginDllPath="plugins/libvoice.so" )"
        R"(SelectedPluginClassName="Voice")"));
    auto* project = dynamic_cast<Project*>(file.Top());
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(file.Reports(), "");
    EXPECT_EQ(project->GetKeyCode(), 18446744073709551615ull);
    EXPECT_EQ(project->GetSelectedPluginDllPath(), "plugins/libvoice.so");

    std::string written;
    ASSERT_TRUE(QivTest::XmlRoundTrip(project, &written));
    for (const char* text : {R"(KeyCode="18446744073709551615")", R"(SelectedPluginDllPath="plugins/libvoice.so")"})
        EXPECT_NE(written.find(text), std::string::npos) << text << " in " << written;

    // A key that is no number is not echoed into any report.
    QivTest::ReadFile broken(ProjectElement(R"(KeyCode="12345secret")"));
    ASSERT_NE(broken.Top(), nullptr);
    EXPECT_EQ(broken.Reports().find("12345secret"), std::string::npos) << broken.Reports();
}

TEST_F(MetaKfOoProjectTest, GlobalFolderWritesOnlyChangedLimitsAndItsMixerReference)
{
    OwnedTree top(AddNode<KfOoBaseFolder>(nullptr, "KestoForge"));
    auto* mixer = AddNode<KfOoDspSetting>(top.get(), "Mixer");
    auto* folder = AddNode<KfOoGlobalFolder>(top.get(), "GlobalSettings");
    folder->SetGlobalAbsolutePath("/projects/a/GlobalSettings.xml");
    folder->SetIsEdited(false);
    const std::string unchanged = QivTest::WrittenElement(folder);
    EXPECT_FALSE(QivTest::WritesAttribute(unchanged, "KcfLimitSize")) << unchanged;
    EXPECT_FALSE(QivTest::WritesAttribute(unchanged, "NumMaxCategories")) << unchanged;

    folder->SetKcfLimitSize(65537);
    folder->SetDefaultMixer(mixer);
    std::string written;
    ASSERT_TRUE(QivTest::XmlRoundTrip(top.get(), &written));
    const std::string element = QivTest::WrittenElement(folder);
    EXPECT_TRUE(QivTest::WritesAttribute(element, "KcfLimitSize")) << element;
    EXPECT_TRUE(QivTest::WritesAttribute(element, "DefaultMixer")) << element;
    for (const char* key : {"NumMaxCategories", "GlobalAbsolutePath", "IsEdited", "FileManagedByVersionControl",
                            "OldVersionInfo"})
        EXPECT_FALSE(QivTest::WritesAttribute(element, key)) << key << " in " << element;

    const Qivx::ClassTypeInfo& folderClass = Class(TypeInfoOf<KfOoGlobalFolder>());
    EXPECT_EQ(folderClass.GetField("GlobalAbsolutePath").GetValue<std::string>(folder),
              "/projects/a/GlobalSettings.xml");
    EXPECT_EQ(folderClass.GetField("FileManagedByVersionControl").GetValue<std::string>(folder),
              "/projects/a/GlobalSettings.xml");
    EXPECT_FALSE(folderClass.GetField("GlobalAbsolutePath").HasSetter());
}

namespace {

std::string DisplayName(const Qivx::TypeInfo& type, const std::string& key)
{
    const auto* display =
        Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldDisplayAttribute(Qivx::GetClassTypeInfo(type), key);
    return display ? display->DisplayName.toStdString() : std::string("(none)");
}

std::string ClassText(const Qivx::TypeInfo& type)
{
    const auto* text = static_cast<const Qivx::SprockQt::Attributes::LocalizeTextAttribute*>(
        Qivx::GetClassTypeInfo(type).GetAttribute(TypeInfoOf<Qivx::SprockQt::Attributes::LocalizeTextAttribute>(),
                                                  false));
    return text ? text->Text() : std::string("(none)");
}

// 0 when every text arrived in its registration's context.
int CheckContexts()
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
    expect(ClassText(TypeInfoOf<KfOoEncodeJob>()), "MetaKfOoEncodeJob|Encode Job", 10);
    expect(DisplayName(TypeInfoOf<KfOoEncodeJobParamTrim>(), "StartPosition"),
           "MetaKfOoEncodeJobParamTrim|Start Position", 11);
    expect(DisplayName(TypeInfoOf<KfOoWaveformEncodeParam>(), "OutputPort"),
           "MetaKfOoWaveformEncodeParamCommon|Output Port", 12);
    expect(ClassText(TypeInfoOf<KfOoMaterialInfoFile>()), "MetaKfOoMaterialInfoFile|MaterialInfoFile", 13);
    expect(DisplayName(TypeInfoOf<KfOoMaterialSoundGenerator>(), "Frequency"),
           "MetaKfOoMaterialSoundGenerator|Frequency(Hz)", 14);
    // The hidden encode settings of a generator carry no text at all.
    expect(DisplayName(TypeInfoOf<KfOoMaterialSoundGenerator>(), "StreamType"), "", 15);
    expect(ClassText(TypeInfoOf<KfOoGlobalFolder>()), "MetaKfOoGlobalFolder|GlobalSettings", 16);
    expect(DisplayName(TypeInfoOf<Project>(), "KeyCode"), "MetaKfOoProjectV2|Encryption Key", 17);
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::ShutdownMeta();
    return fault;
}

} // namespace

// Run in a process of its own: texts are translated once, when the
// registrations run, so they need a fresh start-up with the translator.
TEST(MetaKfOoProjectDeathTest, TextsAreTranslatedInTheContextOfTheirRegistration)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckContexts()), ::testing::ExitedWithCode(0), "");
}
