#include <gtest/gtest.h>

#include "model/KfOoToolConfig.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Controller = KfOoMidiObject::MidiControllerType;
using EventType = KfOoMidiObject::MidiEventType;
using MidiValueType = KfOoMidiObject::ValueType;

TEST(KfOoToolConfigTest, NewConfigurationDefaults)
{
    KfOoToolConfig config;
    EXPECT_EQ(config.GetMorvikAnalyzeLevelAccuracy(), 6);
    EXPECT_EQ(config.GetTimelineTrackInfoHeaderWidth(), 180);
    EXPECT_EQ(config.GetDefaultDisplayUnit(), TimeBaseType::TimeMS);
    EXPECT_EQ(config.GetLanguageType(), KfOoToolConfig::LanguageType::Auto);
    EXPECT_EQ(config.GetProjectBackupFileNum(), 8);
    EXPECT_EQ(config.GetConvertLineFeedCodeText(), "\n");
    EXPECT_EQ(config.GetHandlingLineFeedCode(), KfOoToolConfig::HandlingLineFeedCodeText::Delete);
    EXPECT_EQ(config.GetMidiInDeviceId(), -1);
    EXPECT_EQ(config.GetMidiOutDeviceId(), -1);
    EXPECT_EQ(config.GetWaveformDisplayLength(), 10u);
    EXPECT_EQ(config.GetProjectTreeUnDisplayFilter(), KfOoToolConfig::DisplayItemFilter::Non);
    EXPECT_EQ(config.GetPresetSearchFolder(), ".\\Presets");
    EXPECT_EQ(config.GetPreferencesFolder(), ".\\Preferences");
    EXPECT_EQ(config.GetColorTheme(), QivColor(255, 60, 60, 60));
    EXPECT_EQ(config.GetColorTheme().GetRed(), 60);
    EXPECT_EQ(config.GetColorTheme().GetAlpha(), 255);
    EXPECT_EQ(config.GetTimeLineScaleSettingType(), KfOoToolConfig::TimelineScaleSettingType::Cue);
    EXPECT_TRUE(config.GetDeleteOriginalFileWithMaterialDeletion());
    EXPECT_EQ(config.GetDragDropBehaviorForCueTowardCueType(),
              KfOoToolConfig::DragDropBehaviorForCueTowardCueType::Default);
    EXPECT_DOUBLE_EQ(config.GetLipSyncNoiseThreshold(), -48.0);
    EXPECT_DOUBLE_EQ(config.GetLipSyncPitchShiftCent(), -10000.0);
    EXPECT_FALSE(config.GetUseCopyNameSuffix());
    EXPECT_EQ(config.GetCopyNameSuffix(), "copy");
    EXPECT_EQ(config.GetCopyNameSuffixDigits(), 3u);
    EXPECT_EQ(config.GetTimebase(), TimeBaseType::TimeMS);
    EXPECT_DOUBLE_EQ(config.GetBpm(), 120.0);
    EXPECT_EQ(config.GetBeatNumerator(), 4);
    EXPECT_EQ(config.GetBeatDenominator(), 4);
}

TEST(KfOoToolConfigTest, CopyTakesEveryValueAndTheTimebase)
{
    KfOoToolConfig config;
    config.SetName("ToolConfig");
    config.SetRecentProjectFiles("a.kfpj|b.kfpj");
    config.SetColorTheme(QivColor(200, 10, 20, 30));
    config.SetWorkUnitTreeSortOrder(KfOoToolConfig::TreeSortOrder::Descending);
    config.SetMorvikAnalyzeLevelAccuracy(3);
    config.SetBpm(90.0);
    config.SetTimebase(TimeBaseType::Bars);

    KfOoToolConfig copy;
    ASSERT_TRUE(copy.CopyValues(&config));
    EXPECT_EQ(copy.GetName(), "ToolConfig");
    EXPECT_EQ(copy.GetRecentProjectFiles(), "a.kfpj|b.kfpj");
    EXPECT_EQ(copy.GetColorTheme(), QivColor(200, 10, 20, 30));
    EXPECT_EQ(copy.GetWorkUnitTreeSortOrder(), KfOoToolConfig::TreeSortOrder::Descending);
    EXPECT_EQ(copy.GetMorvikAnalyzeLevelAccuracy(), 3);
    EXPECT_DOUBLE_EQ(copy.GetBpm(), 90.0);
    EXPECT_EQ(copy.GetTimebase(), TimeBaseType::Bars);
}

TEST(KfOoToolConfigTest, ListPaneCopies)
{
    KfOoListPaneDisplayItemSettings item;
    EXPECT_EQ(item.GetListPaneType(), ListPaneTypes::None);
    EXPECT_EQ(item.GetFilter(), ObjectFilters::None);
    item.SetListPaneType(ListPaneTypes::Material);
    item.SetHierarchicalEnableFlag(true);
    item.SetFilterEnableFlag(true);
    item.SetFilter(ObjectFilters::CueSheetFolder);
    KfOoListPaneDisplayItemSettings itemCopy;
    ASSERT_TRUE(itemCopy.CopyValues(&item));
    EXPECT_EQ(itemCopy.GetListPaneType(), ListPaneTypes::Material);
    EXPECT_TRUE(itemCopy.GetHierarchicalEnableFlag());
    EXPECT_TRUE(itemCopy.GetFilterEnableFlag());
    EXPECT_EQ(itemCopy.GetFilter(), ObjectFilters::CueSheetFolder);

    // A container carries nothing but its node values; its children stay its own.
    KfOoListPaneSettings panes;
    panes.SetName(KfOoListPaneSettings::GetDefaultName());
    QivTest::AddNode(&panes, "Child");
    KfOoListPaneSettings panesCopy;
    ASSERT_TRUE(panesCopy.CopyValues(&panes));
    EXPECT_EQ(panesCopy.GetName(), "ListPaneSettings");
    EXPECT_EQ(panesCopy.GetFirstChild(), nullptr);

    EXPECT_STREQ(KfOoListPaneDisplayItemSettingsFolder::GetDefaultName(), "ListPaneDisplayItemSettingsFolder");
    EXPECT_STREQ(KfOoMidiSettings::GetDefaultName(), "MidiSettings");
}

TEST(KfOoMidiObjectTest, NewAssignmentDefaults)
{
    KfOoMidiObject midi;
    EXPECT_TRUE(midi.GetCanAssign());
    EXPECT_EQ(midi.GetAction(), KfOoMidiObject::MidiActionType::Direct);
    EXPECT_EQ(midi.GetControllerType(), Controller::Track0Volume);
    EXPECT_EQ(midi.GetBeginEventType(), EventType::Control);
    EXPECT_EQ(midi.GetEventType(), EventType::Control);
    EXPECT_EQ(midi.GetEndEventType(), EventType::Control);
    EXPECT_EQ(midi.GetValueType(), MidiValueType::Fixed);
    EXPECT_EQ(midi.GetMaximum(), 0);
    EXPECT_EQ(midi.GetMinumum(), 0);
    EXPECT_EQ(midi.GetControllableObjectType(), KfOoMidiObject::ControllableObjectType::None);
}

TEST(KfOoMidiObjectTest, LoadedAssignmentsAreBroughtIntoRange)
{
    struct Case {
        const char* name;
        Controller controller;
        EventType event;
        EventType endEvent;
        MidiValueType valueType;
        int maximum;
        int minimum;
        MidiValueType expectedValueType;
        int expectedMaximum;
    };
    const Case cases[] = {
        {"control change above 127", Controller::CurrentCuePlay, EventType::Control, EventType::Control,
         MidiValueType::Fixed, 200, 0, MidiValueType::Fixed, 127},
        {"exactly 128", Controller::CueStop, EventType::NoteOn, EventType::Control, MidiValueType::Fixed, 128, 0,
         MidiValueType::Fixed, 127},
        {"127 stays", Controller::CueStop, EventType::NoteOn, EventType::Control, MidiValueType::Fixed, 127, 0,
         MidiValueType::Fixed, 127},
        {"pitch bend keeps its range", Controller::DspBus0Select, EventType::PitchBend, EventType::Control,
         MidiValueType::Fixed, 200, 0, MidiValueType::Fixed, 200},
        {"track volume becomes a range", Controller::Track0Volume, EventType::Control, EventType::Control,
         MidiValueType::Fixed, 0, 0, MidiValueType::Range, 127},
        {"ending in a pitch bend", Controller::Track0Volume, EventType::Control, EventType::PitchBend,
         MidiValueType::Fixed, 5, 5, MidiValueType::Range, 16383},
        {"a range with ends keeps them", Controller::DspBus7Volume, EventType::Control, EventType::Control,
         MidiValueType::Toggle, 100, 20, MidiValueType::Range, 100},
        {"a saved range is left alone", Controller::Track7Volume, EventType::Control, EventType::Control,
         MidiValueType::Range, 0, 0, MidiValueType::Range, 0},
        {"first bus volume", Controller::DspBus0Volume, EventType::Control, EventType::Control, MidiValueType::Fixed,
         0, 0, MidiValueType::Range, 127},
        {"first TAVEN value", Controller::TavenControlValue0, EventType::Control, EventType::Control,
         MidiValueType::Fixed, 0, 0, MidiValueType::Range, 127},
        {"last TAVEN value", Controller::TavenControlValue7, EventType::Control, EventType::PitchBend,
         MidiValueType::Fixed, 0, 0, MidiValueType::Range, 16383},
        {"bus select is a switch", Controller::DspBus0Select, EventType::Control, EventType::Control,
         MidiValueType::Fixed, 0, 0, MidiValueType::Fixed, 0},
        {"track mute is a switch", Controller::Track0Mute, EventType::Control, EventType::Control,
         MidiValueType::Fixed, 0, 0, MidiValueType::Fixed, 0},
        {"track select is a switch", Controller::Track7Select, EventType::Control, EventType::Control,
         MidiValueType::Fixed, 0, 0, MidiValueType::Fixed, 0},
        {"clamped before the range is made", Controller::Track3Volume, EventType::Control, EventType::Control,
         MidiValueType::Fixed, 300, 127, MidiValueType::Range, 127},
    };
    KfOoMidiAssignSettings settings;
    // Other nodes among the assignments are passed over.
    QivTest::AddNode(&settings, "Other");
    for (const Case& c : cases) {
        auto* midi = QivTest::AddNode<KfOoMidiObject>(&settings, c.name);
        midi->SetControllerType(c.controller);
        midi->SetEventType(c.event);
        midi->SetEndEventType(c.endEvent);
        midi->SetValueType(c.valueType);
        midi->SetMaximum(c.maximum);
        midi->SetMinumum(c.minimum);
    }
    FixUpLoadedMidiAssignments(settings);

    const Selka2Object* child = settings.GetFirstChild()->GetNextSibling();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(child, nullptr);
        const auto* midi = dynamic_cast<const KfOoMidiObject*>(child);
        ASSERT_NE(midi, nullptr);
        EXPECT_EQ(midi->GetValueType(), c.expectedValueType);
        EXPECT_EQ(midi->GetMaximum(), c.expectedMaximum);
        EXPECT_EQ(midi->GetMinumum(), c.minimum);
        child = child->GetNextSibling();
    }
}

TEST(KfOoMidiObjectTest, DefaultContinuousRangeOnlyFillsAnEmptyRange)
{
    KfOoMidiObject midi;
    midi.SetMaximum(0);
    midi.SetDefaultContinuousRange();
    EXPECT_EQ(midi.GetMaximum(), 0) << "not a range";

    midi.SetValueType(MidiValueType::Range);
    midi.SetMinumum(3);
    midi.SetDefaultContinuousRange();
    EXPECT_EQ(midi.GetMaximum(), 0) << "ends differ";

    midi.SetMaximum(3);
    midi.SetEventType(EventType::PitchBend);
    midi.SetDefaultContinuousRange();
    EXPECT_EQ(midi.GetMaximum(), 127) << "the end event decides, not the event";
}
