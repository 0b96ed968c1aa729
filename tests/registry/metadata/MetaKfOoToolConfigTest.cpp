#include "registry/metadata/MetaKfOoToolConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/QivColor.h"
#include "model/KfOoToolConfig.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

// Every key without the omit flag, but the recent-project list, which is
// an empty text.
const KfClassKeysRows kToolConfigKeys{
    {&TypeInfoOf<KfOoToolConfig>,
     {"ExecCount", "FormWindowState", "SaveWithCueSheetBuildFlag", "ColorTheme",
      "DeleteOriginalFileWithMaterialDeletion", "WorkUnitTreeSortType", "WorkUnitTreeSortOrder",
      "MaterialTreeSortType", "MaterialTreeSortOrder", "DragDropBehaviorForCueTowardCueType", "LipSyncNoiseThreshold",
      "LipSyncPitchShiftCent", "NoUseFullwidthCharactersForOutputFilenameFlag"}},
};

class MetaKfOoToolConfigTest : public KfMetaTest {};

const Qivx::ClassTypeInfo& ToolConfigClass()
{
    return Qivx::GetClassTypeInfo(TypeInfoOf<KfOoToolConfig>());
}

std::string ToolConfigElement(const std::string& attributes)
{
    return "<Selka SelkaName=\"ToolConfig\" " + attributes + " SelkaType=\"" + KfOoToolConfig::kTypeName + "\"/>";
}

std::string AttributeOf(const std::string& element, const std::string& key)
{
    const std::string start = " " + key + "=\"";
    const auto at = element.find(start);
    if (at == std::string::npos)
        return "(absent)";
    const auto from = at + start.size();
    return element.substr(from, element.find('"', from) - from);
}

TEST_F(MetaKfOoToolConfigTest, RegistersEveryKeyWithItsTypeAndFlags)
{
    const Qivx::TypeInfo& kString = Qivx::TypeInfoOfStdString();
    const Qivx::TypeInfo& kInt = Qivx::TypeInfoOfInt();
    const Qivx::TypeInfo& kBool = Qivx::TypeInfoOfBool();
    const Qivx::TypeInfo& kUInt = Qivx::TypeInfoOfUInt();
    const Qivx::TypeInfo& kDouble = Qivx::TypeInfoOfDouble();
    const Qivx::TypeInfo& kTimeBase = TypeInfoOf<TimeBaseType>();
    using C = KfOoToolConfig;
    ExpectOwnKeys(TypeInfoOf<C>(),
                  {{"FormatVersion", kString, kSavedOmit},
                   {"ExecCount", kInt, kSaved},
                   {"RecentProjectFiles", kString, kSaved},
                   {"FormWindowState", kInt, kSaved},
                   {"TimelineTrackInfoHeaderWidth", kInt, kSavedOmit},
                   {"AutoScroll", kBool, kSavedOmit},
                   {"DefaultDisplayUnit", kTimeBase, kSavedOmit},
                   {"LanguageType", TypeInfoOf<C::LanguageType>(), kSavedOmit},
                   {"TavenControlSelectorType", TypeInfoOf<C::TavenControlSelectorType>(), kSavedOmit},
                   {"SynchronizeCueLinkNameAtTheTimeOfCueNameChange", kBool, kSavedOmit},
                   {"ProjectBackupFileNum", kInt, kSavedOmit},
                   {"NameSuffixStartNumber", kInt, kSavedOmit},
                   {"ConvertLineFeedCodeText", kString, kSavedOmit},
                   {"HandlingLineFeedCode", TypeInfoOf<C::HandlingLineFeedCodeText>(), kSavedOmit},
                   {"MidiInDeviceId", kInt, kSavedOmit},
                   {"MidiInDeviceName", kString, kSavedOmit},
                   {"MidiOutDeviceId", kInt, kSavedOmit},
                   {"MidiOutDeviceName", kString, kSavedOmit},
                   {"PreviewSpecifiedTrack", kBool, kSavedOmit},
                   {"TreeToolOpen", kBool, kSavedOmit},
                   {"CueListToolOpen", kBool, kSavedOmit},
                   {"Editable3dPositionParam", kBool, kSavedOmit},
                   {"AutoAssignSelectorLabel", kBool, kSavedOmit},
                   {"DisplayCueIDHexNotation", kBool, kSavedOmit},
                   {"WaveformDisplayLength", kUInt, kSavedOmit},
                   {"ProjectTreeUnDisplayFilter", TypeInfoOf<C::DisplayItemFilter>(), kSavedOmit},
                   {"ShowUniverse", kBool, kSavedOmit},
                   {"VolumeDecibelNotation", kBool, kSavedOmit},
                   {"ShowCueIdToWaveformReagion", kBool, kSavedOmit},
                   {"DisplayTodaysZEL2Tips", kBool, kSavedOmit},
                   {"PresetSearchFolder", kString, kSavedOmit},
                   {"PreferencesFolder", kString, kSavedOmit},
                   {"ShowLanguageFiles", kBool, kSavedOmit},
                   {"WaveformEditorPath", kString, kSavedOmit},
                   {"ShowWaveformPreview", kBool, kSavedOmit},
                   {"SaveWithCueSheetBuildFlag", kBool, kSaved},
                   {"IgnoreVersionControlPlginFiles", kString, kSavedOmit},
                   {"MultipleSelectionDetailViewMode", TypeInfoOf<C::MultipleSelectionDetailViewMode>(), kSavedOmit},
                   {"ColorTheme", TypeInfoOf<Qivx::Graphics::QivColor>(), kSaved},
                   {"HighlightReferenceMaterial", kBool, kSavedOmit},
                   {"TimeLineScaleSettingType", TypeInfoOf<C::TimelineScaleSettingType>(), kSavedOmit},
                   {"Timebase", kTimeBase, kSavedOmit},
                   {"Bpm", kDouble, kSavedOmit},
                   {"BeatNumerator", kInt, kSavedOmit},
                   {"BeatDenominator", kInt, kSavedOmit},
                   {"InvisibleFileRegistrationFlag", kBool, kSavedOmit},
                   {"DeleteOriginalFileWithMaterialDeletion", kBool, kSaved},
                   {"WorkUnitTreeSortType", TypeInfoOf<C::TreeSortType>(), kSaved},
                   {"WorkUnitTreeSortOrder", TypeInfoOf<C::TreeSortOrder>(), kSaved},
                   {"MaterialTreeSortType", TypeInfoOf<C::TreeSortType>(), kSaved},
                   {"MaterialTreeSortOrder", TypeInfoOf<C::TreeSortOrder>(), kSaved},
                   {"DragDropBehaviorForCueTowardCueType", TypeInfoOf<C::DragDropBehaviorForCueTowardCueType>(),
                    kSaved},
                   {"LipSyncNoiseThreshold", kDouble, kSaved},
                   {"LipSyncPitchShiftCent", kDouble, kSaved},
                   {"UseCopyNameSuffix", kBool, kSavedOmit},
                   {"CopyNameSuffix", kString, kSavedOmit},
                   {"CopyNameSuffixDigits", kUInt, kSavedOmit},
                   {"NoUseFullwidthCharactersForOutputFilenameFlag", kBool, kSaved},
                   {"TamvorAnalyzeLevelAccuracy", Qivx::TypeInfoOfUChar(), kSavedOmit}});
    EXPECT_EQ(ShortClassNames(ToolConfigClass().GetRecord().baseTypes),
              std::vector<std::string>{"IKfOoTimebaseParam"});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<C>()),
              (std::vector<std::string>{"ObjectDisplay 1 100 \"ToolConfig\" \"\"", "PreviewParamChange 3"}));
}

TEST_F(MetaKfOoToolConfigTest, EnumerationsNameEveryMember)
{
    using C = KfOoToolConfig;
    EXPECT_EQ(DescribeEnum(TypeInfoOf<C::TavenControlSelectorType>()),
              (std::vector<std::string>{"0 Tab \"Tab\"", "1 Bar \"Multi Slider\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<C::HandlingLineFeedCodeText>()),
              (std::vector<std::string>{"0 Delete", "1 Replace"}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<C::DragDropBehaviorForCueTowardCueType>()),
              (std::vector<std::string>{"0 None \"None\"", "1 Default \"Create link Cue, external Cue\""}));
    const std::vector<std::string> filter = DescribeEnum(TypeInfoOf<C::DisplayItemFilter>());
    ASSERT_EQ(filter.size(), 14u);
    EXPECT_EQ(filter.front(), "0 Non");
    EXPECT_EQ(filter.back(), "4096 CueSheetFolder \"CueSheet Folder\"");
    EXPECT_EQ(DescribeEnum(TypeInfoOf<C::LanguageType>()).size(), 4u);
    EXPECT_EQ(DescribeEnum(TypeInfoOf<C::TreeSortOrder>()), (std::vector<std::string>{"0 Ascending", "1 Descending"}));
}

// Each value but the prototype's is written, and reads back as it was; the
// folder texts keep their Windows form byte for byte.
TEST_F(MetaKfOoToolConfigTest, ValuesOtherThanTheDefaultsAreWrittenAsGiven)
{
    struct Case {
        const char* key;
        const char* value;
        bool written;
    };
    const Case cases[] = {
        {"ProjectBackupFileNum", "8", false},
        {"ProjectBackupFileNum", "9", true},
        {"CopyNameSuffix", "copy", false},
        {"CopyNameSuffix", "Copy", true},
        {"PresetSearchFolder", ".\\Presets", false},
        {"PresetSearchFolder", ".\\Presets\\Shared", true},
        {"PreferencesFolder", "..\\Prefs\\Mine", true},
        {"WaveformEditorPath", "C:\\Audio Tools\\editor.exe", true},
        // One kind hidden is written by name, several by their number.
        {"ProjectTreeUnDisplayFilter", "CueSheetFolder", true},
        {"ProjectTreeUnDisplayFilter", "1040", true},
        {"TamvorAnalyzeLevelAccuracy", "6", false},
        {"TamvorAnalyzeLevelAccuracy", "4", true},
        {"Bpm", "120", false},
        {"Bpm", "96.5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        ReadFile file(ProjectFile(ToolConfigElement(std::string(c.key) + "=\"" + c.value + "\"")));
        ASSERT_NE(file.Top(), nullptr);
        EXPECT_EQ(file.Reports(), "");
        const std::string element = WrittenElement(file.Top());
        EXPECT_EQ(AttributeOf(element, c.key), c.written ? c.value : "(absent)") << element;
    }
}

TEST_F(MetaKfOoToolConfigTest, CombinedFilterSurvivesSaveAndLoad)
{
    OwnedTree config(AddNode<KfOoToolConfig>(nullptr, "ToolConfig"));
    auto& tool = static_cast<KfOoToolConfig&>(*config);
    using Filter = KfOoToolConfig::DisplayItemFilter;
    tool.SetProjectTreeUnDisplayFilter(
        static_cast<Filter>(static_cast<int>(Filter::Track) | static_cast<int>(Filter::CueSheet)));

    const std::string element = WrittenElement(config.get());
    EXPECT_EQ(AttributeOf(element, "ProjectTreeUnDisplayFilter"), "1026");
    ReadFile file(ProjectFile(element + ">"));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_EQ(file.Reports(), "");
    EXPECT_EQ(static_cast<int>(static_cast<KfOoToolConfig&>(*file.Top()).GetProjectTreeUnDisplayFilter()), 1026);
}

TEST_F(MetaKfOoToolConfigTest, TimebaseKeysReachTheInterfaceAccessors)
{
    OwnedTree config(AddNode<KfOoToolConfig>(nullptr, "ToolConfig"));
    auto& tool = static_cast<KfOoToolConfig&>(*config);
    const Qivx::Reflection::Field& bpm = ToolConfigClass().GetField("Bpm");
    bpm.SetValue<double>(config.get(), 140.0);
    EXPECT_EQ(static_cast<IKfOoTimebaseParam&>(tool).GetBpm(), 140.0);
    tool.SetBpm(75.5);
    EXPECT_EQ(bpm.GetValue<double>(config.get()), 75.5);
    tool.SetBeatDenominator(8);
    EXPECT_EQ(ToolConfigClass().GetField("BeatDenominator").GetValue<int>(config.get()), 8);
}

}  // namespace
