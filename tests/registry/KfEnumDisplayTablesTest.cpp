#include <gtest/gtest.h>

#include "EnumTableSupport.h"
#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBase.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoParameterAction.h"
#include "model/KfOoProject.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoToolConfig.h"
#include "model/KfOoUserSettings.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfEnumDisplayTables.h"
#include "registry/KfEnumValueText.h"

using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::EnumTypeInfo;
using Qivx::TypeInfoOf;
using Strings = std::vector<std::string>;

namespace {

// A class whose enum fields show which members a field offers.
class EnumFieldOwner : public Qivx::Selka::Selka2Object {
    QIV_SELKA_OBJECT(EnumFieldOwner, "RegistryTest.EnumFieldOwner")
};

const Qivx::ClassTypeInfo& Owner()
{
    static const bool registered = [] {
        Qivx::Reflection::FieldMap fields;
        fields.emplace("Curve", Qivx::Reflection::Field(TypeInfoOf<CurveType>(), {}, {}, "Curve", true));
        fields.emplace("Layout", Qivx::Reflection::Field(TypeInfoOf<ChannelConfiguration>(), {}, {}, "Layout", true));
        fields.emplace("ListedLayout",
                       Qivx::Reflection::Field(TypeInfoOf<ChannelConfiguration>(), {}, {}, "ListedLayout", true,
                                               {new KfEnumDisplayAttribute(1, {4, 3, 0xC0F})}));
        fields.emplace("ListedCurve", Qivx::Reflection::Field(TypeInfoOf<CurveType>(), {}, {}, "ListedCurve", true,
                                                              {new KfEnumDisplayAttribute(1, {5}),
                                                               new KfEnumDisplayAttribute(0, {0})}));
        std::vector<Qivx::TypeInfo> bases;
        std::vector<Qivx::Attribute*> attributes;
        Qivx::RegisterClassTypeInfo(TypeInfoOf<EnumFieldOwner>(), EnumFieldOwner::kTypeName, fields, bases,
                                    attributes, false);
        return true;
    }();
    (void)registered;
    return Qivx::GetClassTypeInfo(TypeInfoOf<EnumFieldOwner>());
}

} // namespace

TEST(KfEnumDisplayTablesTest, NameOnlyEnumsKeepTheirNamesExactly)
{
    EXPECT_EQ(NamesOf(TypeInfoOf<Actions>()),
              (Strings{"Non", "Start", "Stop", "Pause", "Resume", "Mute", "PlaybackParam", "SetSelectorLabel",
                       "AutomationStart", "PlayerFader", "PlayerPause", "PlayerResume", "HapticUhlEffect",
                       "VibrelEffect", "VibrelTsEffect", "VibrelStop", "MIDIProgramChange", "MIDIPitchBend",
                       "MIDIControlChange", "BlockTransition", "SetGlobalReferenceLabel", "ApplyDspBusSnapshot"}));
    EXPECT_EQ(TableOf(TypeInfoOf<Actions>()).GetValues().back(), 21);
    EXPECT_EQ(NamesOf(TypeInfoOf<SortType>()), (Strings{"SelkaIndex", "Name", "Create", "Edit", "CueId"}));
    EXPECT_EQ(NamesOf(TypeInfoOf<SwitchTypes>()),
              (Strings{"None", "SwitchNone", "Range", "Label", "TrackSelector", "SingleTrackSelector"}));
    EXPECT_EQ(NamesOf(TypeInfoOf<ListPaneTypes>()), (Strings{"None", "Cue", "Material", "Category"}));
    EXPECT_EQ(NamesOf(TypeInfoOf<KfOoToolConfig::TreeSortType>()), (Strings{"NoSort", "Name"}));
    EXPECT_EQ(NamesOf(TypeInfoOf<KfOoToolConfig::TreeSortOrder>()), (Strings{"Ascending", "Descending"}));
    EXPECT_EQ(NamesOf(TypeInfoOf<KfObjectLocation>()),
              (Strings{"ProjectRoot", "Project", "UserSettings", "Globals", "TargetConfigs", "Languages",
                       "DspBusSettings", "BusMap", "Categories", "Kavuns", "VoiceLimitGroup", "TavenControls",
                       "GlobalTavens", "GameVariables", "Selectors", "MaterialInfo", "WorkUnits",
                       "MaterialRootFolder", "CueSheetRootFolder"}));
    EXPECT_EQ(TableOf(TypeInfoOf<KfObjectLocation>()).GetValues().back(), 18);

    // Members without texts display as their names.
    ExpectMembers(TypeInfoOf<TavenType>(), {{1, "Taven", nullptr, false},
                                            {2, "Automation", nullptr, false},
                                            {4, "InstrumentPluginAutomation", nullptr, false}});
    ExpectMembers(TypeInfoOf<LinkObjectTypes>(), {{0, "None", nullptr, false},
                                                  {1, "Category", nullptr, false},
                                                  {2, "VoiceLimitGroup", nullptr, false},
                                                  {4, "Taven", nullptr, false},
                                                  {8, "GlobalTaven", nullptr, false},
                                                  {16, "Block", nullptr, false},
                                                  {32, "ParameterPallet", nullptr, false}});
}

TEST(KfEnumDisplayTablesTest, EnumsWithTextsShowTheirTextsAndHideTheirMarkedMembers)
{
    ExpectMembers(TypeInfoOf<CurveType>(), {{0, "Linear", "Linear", false},
                                            {1, "SlowStartRapidEnd", "Slow Change", false},
                                            {2, "RapidStartSlowEnd", "Schnelle Änderung", false},
                                            {3, "SCurve", "S Curve", false},
                                            {4, "InverseSCurve", "Inverted S Curve", false},
                                            {5, "Square", nullptr, true},
                                            {6, "SquareReverse", nullptr, true},
                                            {7, "FlatAtHalf", nullptr, true}});
    ExpectMembers(TypeInfoOf<TrackTransitionType>(), {{0, "Legato", "Legato", false},
                                                      {1, "Dacapo", "Da Capo", false},
                                                      {2, "None", "None", true}});
    ExpectMembers(TypeInfoOf<TimeBaseType>(), {{0, "Frame30", "30.00 fps", false},
                                               {1, "Frame2997", "29.97 fps", false},
                                               {2, "Frame5994", "59.94 fps", false},
                                               {3, "Frame6000", "60.00 fps", false},
                                               {4, "Bars", "Bars/Beat", false},
                                               {5, "TimeMS", "Times (ms)", false}});
    ExpectMembers(TypeInfoOf<OscillatorWaveType>(), {{0, "Sine", "Sine", false},
                                                     {1, "Square", "Square", false},
                                                     {2, "Triangle", "Triangle", false},
                                                     {3, "Sawtooth", "Sawtooth", false},
                                                     {4, "ReverseSawtooth", "ReverseSawtooth", false},
                                                     {5, "Pulse", nullptr, true},
                                                     {6, "Noise", nullptr, true},
                                                     {7, "None", nullptr, true}});
    ExpectMembers(TypeInfoOf<ConnectionMode>(), {{0, "connectionMode_Preview", "Preview", false},
                                                 {1, "connectionMode_InGamePreview", "In-Game Preview", false},
                                                 {2, "connectionMode_Profiler", "Profiler", false},
                                                 {3, "connectionMode_LogPlayback", "Log Playback", false}});
    ExpectMembers(TypeInfoOf<ScopeType>(), {{0, "SoundObject", "Sound Object", false}, {1, "All", "All", false}});
    ExpectMembers(TypeInfoOf<ActionTypeEnum>(),
                  {{0, "Playback", "Playback of", false},
                   {1, "Stop", "Stop of", false},
                   {2, "TrackMute", "Track Mute of", true},
                   {3, "ChangeParameter", "Change Parameter in", true},
                   {4, "AcceptSelectorLabel", "Accept Selector Label of", true},
                   {5, "Pause", "Pause of", false},
                   {6, "Resume", "Resume of", false},
                   {7, "BlockTransition", "Transition Block of", true},
                   {8, "ChangeGlobalReferencelabel", "Change GlobalReference Label of", true}});
    ExpectMembers(TypeInfoOf<ConditionType>(), {{0, "Matches", "Matches", false},
                                                {1, "StartsWith", "Beginnt mit", false},
                                                {2, "EndsWith", "Ends with", false}});
}

TEST(KfEnumDisplayTablesTest, ObjectFiltersHaveOneMemberPerBit)
{
    ExpectMembers(TypeInfoOf<ObjectFilters>(), {{0, "None", nullptr, false},
                                                {1, "Cue", "Cue", false},
                                                {2, "Track", "Track", false},
                                                {4, "ActionTrack", "Action Track", false},
                                                {8, "PlayerActionTrack", "Player Action Track", false},
                                                {16, "VibrelActionTrack", "Vibrel Action Track", false},
                                                {32, "WaveformLink", "Waveform Region", false},
                                                {64, "SoundGeneratorRegion", "SoundGenerator Region", false},
                                                {128, "SubSynth", "Sub Sequence", false},
                                                {256, "CueLink", "Cue Link", false},
                                                {512, "ExternalSynthLink", "External Cue link", false},
                                                {1024, "CueFolder", "Cue Folder", false},
                                                {2048, "CueFolderPrivate", "Private Cue Folder", false},
                                                {4096, "WorkUnit", "WorkUnit", false},
                                                {8192, "WorkUnitFile", "WorkUnit File", false},
                                                {16384, "CueSheet", "CueSheet", false},
                                                {32768, "ReferenceFolder", "Reference Folder", false},
                                                {65536, "CueSheetFolder", "CueSheet Folder", false},
                                                {131072, "Category", "Category", false},
                                                {262144, "CategoryGroup", "Category Group", false},
                                                {524288, "MaterialFolder", "Material Folder", false},
                                                {1048576, "Material", "Waveform Material", false}});
}

TEST(KfEnumDisplayTablesTest, TextsAreTranslatedOnceInTheirContexts)
{
    EXPECT_TRUE(WasLookedUpIn(kMemberListContext, "Da Capo"));
    EXPECT_TRUE(WasLookedUpIn(kMemberListContext, "Waveform Material"));
    EXPECT_FALSE(WasLookedUpIn(kQObjectContext, "Da Capo"));
    // The action kinds and the label conditions read in the plain context.
    EXPECT_TRUE(WasLookedUpIn(kQObjectContext, "Playback of"));
    EXPECT_TRUE(WasLookedUpIn(kQObjectContext, "Matches"));
    EXPECT_FALSE(WasLookedUpIn(kMemberListContext, "Playback of"));
    // Members without texts ask for nothing.
    EXPECT_FALSE(WasLookedUp("Non"));
    EXPECT_FALSE(WasLookedUp("SquareReverse"));

    // The translation is fixed at registration; the attribute holds that one
    // text for every locale.
    const auto* text = AttributeAs<Qivx::SprockQt::Attributes::LocalizeTextAttribute>(
        TableOf(TypeInfoOf<CurveType>())
            .GetValueAttribute(2, TypeInfoOf<Qivx::SprockQt::Attributes::LocalizeTextAttribute>()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLocaleText("ja_JP"), QString::fromUtf8("Schnelle Änderung"));
}

TEST(KfEnumDisplayTablesTest, ValuesWithoutMemberHaveNoNameAndNoText)
{
    // Combined bits and gaps in the values.
    EXPECT_EQ(EnumTypeInfo::GetString(TypeInfoOf<ObjectFilters>(), 3), "");
    EXPECT_EQ(GetEnumValueText(TypeInfoOf<ObjectFilters>(), 3), "");
    EXPECT_EQ(GetEnumValueText(TypeInfoOf<LinkObjectTypes>(), 6), "");
    for (int gap : {0, 3, 5, -1}) {
        EXPECT_EQ(EnumTypeInfo::GetString(TypeInfoOf<TavenType>(), gap), "") << gap;
        EXPECT_EQ(GetEnumValueText(TypeInfoOf<TavenType>(), gap), "") << gap;
    }
    EXPECT_FALSE(EnumTypeInfo::HasName(TypeInfoOf<TavenType>(), ""));
    // An enum type without a table is still an error.
    enum class Unregistered : int { Zero };
    EXPECT_THROW(GetEnumValueText(TypeInfoOf<Unregistered>(), 0), Qivx::FrameworkError);
}

TEST(KfEnumDisplayTablesTest, NamesReadBackExactly)
{
    const Qivx::TypeInfo& actions = TypeInfoOf<Actions>();
    EXPECT_EQ(EnumTypeInfo::GetValue(actions, "Non"), 0);
    EXPECT_FALSE(EnumTypeInfo::HasName(actions, "non"));
    EXPECT_FALSE(EnumTypeInfo::HasName(actions, "None"));
    EXPECT_EQ(EnumTypeInfo::GetValue(TypeInfoOf<TrackTransitionType>(), "Dacapo"), 1);
    EXPECT_FALSE(EnumTypeInfo::HasName(TypeInfoOf<TrackTransitionType>(), "Da Capo"));
    EXPECT_EQ(EnumTypeInfo::GetValue(TypeInfoOf<LinkObjectTypes>(), "ParameterPallet"), 32);
    EXPECT_EQ(EnumTypeInfo::GetValue(TypeInfoOf<ActionTypeEnum>(), "ChangeGlobalReferencelabel"), 8);
    // Hidden members read and write like any other.
    EXPECT_EQ(EnumTypeInfo::GetValue(TypeInfoOf<CurveType>(), "Square"), 5);
    EXPECT_EQ(EnumTypeInfo::GetString(TypeInfoOf<TrackTransitionType>(), 2), "None");
}

TEST(KfEnumDisplayTablesTest, HiddenMembersAreOfferedOnlyWhereAFieldListsThem)
{
    const EnumTypeInfo& curves = TableOf(TypeInfoOf<CurveType>());
    EXPECT_EQ(GetShownEnumValues(curves, Owner(), "Curve"), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(GetShownEnumValues(curves, Owner(), "ListedCurve"), (std::vector<int>{1, 2, 3, 4, 5}));
    EnumFieldOwner object;
    EXPECT_EQ(GetShownEnumValues(curves, Owner(), "Curve", &object), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(KfEnumDisplayTablesTest, ASecondRegistrationChangesNothing)
{
    const EnumTypeInfo* before = &TableOf(TypeInfoOf<CurveType>());
    const Qivx::Attribute* text =
        before->GetValueAttribute(1, TypeInfoOf<Qivx::SprockQt::Attributes::LocalizeTextAttribute>());
    RegisterEnumMemberLists();
    EXPECT_EQ(&TableOf(TypeInfoOf<CurveType>()), before);
    EXPECT_EQ(before->GetValueAttribute(1, TypeInfoOf<Qivx::SprockQt::Attributes::LocalizeTextAttribute>()), text);
    EXPECT_EQ(GetEnumValueText(*before, 2), "Schnelle Änderung");
}
