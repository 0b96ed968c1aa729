#include "registry/metadata/MetaKfOoMidi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoToolConfig.h"
#include "registry/KfMidiEventAssignAttribute.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Zel2::QivKestoForge::KfAttributes::KfMidiEventAssignAttribute;
using Qivx::Zel2::QivKestoForge::KfAttributes::MidiMessageSlot;

namespace {

const KfClassKeysRows kMidiKeys{
    {&TypeInfoOf<KfOoMidiSettings>, {}},
    {&TypeInfoOf<KfOoMidiAssignSettings>, {}},
    {&TypeInfoOf<KfOoMidiObject>,
     {"CanAssign", "Action", "ControllerType", "Channel", "EventType", "EventValue", "ValueType", "Maximum",
      "EndEventType"}},
};

class MetaKfOoMidiTest : public KfMetaTest {};

using Controller = KfOoMidiObject::MidiControllerType;

const Qivx::TypeInfo& ControllerType()
{
    return TypeInfoOf<Controller>();
}

const KfMidiEventAssignAttribute* DefaultAssignment(Controller value)
{
    return static_cast<const KfMidiEventAssignAttribute*>(
        Qivx::EnumTypeInfo::GetEnumTypeInfo(ControllerType())
            .GetValueAttribute(static_cast<int>(value), TypeInfoOf<KfMidiEventAssignAttribute>()));
}

std::string ControllerText(Controller value)
{
    const auto* text = static_cast<const Qivx::SprockQt::Attributes::LocalizeTextAttribute*>(
        Qivx::EnumTypeInfo::GetEnumTypeInfo(ControllerType())
            .GetValueAttribute(static_cast<int>(value), TypeInfoOf<Qivx::SprockQt::Attributes::LocalizeTextAttribute>()));
    return text ? text->Text() : "(none)";
}

// channel / event type / number / value / value type / maximum / minimum
std::string Slot(const MidiMessageSlot& slot)
{
    return std::to_string(slot.channel) + "/" + std::to_string(slot.status) + "/" + std::to_string(slot.data1) + "/" +
           std::to_string(slot.data2) + "/" + std::to_string(slot.mode) + "/" + std::to_string(slot.maximum) + "/" +
           std::to_string(slot.minimum);
}

TEST_F(MetaKfOoMidiTest, MidiObjectRegistersPlainFieldsWithoutBases)
{
    const Qivx::TypeInfo& kInt = Qivx::TypeInfoOfInt();
    const Qivx::TypeInfo& kBool = Qivx::TypeInfoOfBool();
    const Qivx::TypeInfo& kEvent = TypeInfoOf<KfOoMidiObject::MidiEventType>();
    ExpectOwnKeys(TypeInfoOf<KfOoMidiObject>(),
                  {{"CanAssign", kBool, kSaved},
                   {"Action", TypeInfoOf<KfOoMidiObject::MidiActionType>(), kSaved},
                   {"ControllerType", ControllerType(), kSaved},
                   {"TouchSense", kBool, kNotSaved},
                   {"BeginChannel", kInt, kSavedOmit},
                   {"BeginEventType", kEvent, kSavedOmit},
                   {"BeginEventNumber", kInt, kSavedOmit},
                   {"BeginEventValue", kInt, kSavedOmit},
                   {"Channel", kInt, kSaved},
                   {"EventType", kEvent, kSaved},
                   {"EventNumber", kInt, kSavedOmit},
                   {"EventValue", kInt, kSaved},
                   {"ValueType", TypeInfoOf<KfOoMidiObject::ValueType>(), kSaved},
                   {"Maximum", kInt, kSaved},
                   {"Minumum", kInt, kSavedOmit},
                   {"EndChannel", kInt, kSavedOmit},
                   {"EndEventType", kEvent, kSaved},
                   {"EndEventNumber", kInt, kSavedOmit},
                   {"EndEventValue", kInt, kSavedOmit},
                   {"ControllableObjectType", TypeInfoOf<KfOoMidiObject::ControllableObjectType>(), kNotSaved}});
    for (const Qivx::TypeInfo& type :
         {TypeInfoOf<KfOoMidiObject>(), TypeInfoOf<KfOoMidiSettings>(), TypeInfoOf<KfOoMidiAssignSettings>()})
        EXPECT_TRUE(Qivx::GetClassTypeInfo(type).GetRecord().baseTypes.empty());
    ExpectOwnKeys(TypeInfoOf<KfOoMidiSettings>(), {});
    ExpectOwnKeys(TypeInfoOf<KfOoMidiAssignSettings>(), {});
    EXPECT_TRUE(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoMidiAssignSettings>()).GetFieldNames(true).empty());
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoMidiObject>()),
              std::vector<std::string>{"ObjectDisplay 188 100 \"MidiObject\" \"\""});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoMidiSettings>()),
              std::vector<std::string>{"ObjectDisplay 189 100 \"MidiSettings\" \"\""});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoMidiAssignSettings>()),
              std::vector<std::string>{"ObjectDisplay 190 100 \"MidiAssignSettings\" \"\""});
}

TEST_F(MetaKfOoMidiTest, DefaultAssignmentWritesItsTargetAndEventsByName)
{
    OwnedTree assignment(AddNode<KfOoMidiObject>(nullptr, "Fader"));
    std::string element = WrittenElement(assignment.get());
    EXPECT_NE(element.find(" ControllerType=\"Track0Volume\""), std::string::npos) << element;
    EXPECT_NE(element.find(" EndEventType=\"Control\""), std::string::npos) << element;

    auto& midi = static_cast<KfOoMidiObject&>(*assignment);
    midi.SetMinumum(5);
    midi.SetTouchSense(true);
    // Cues, tracks and sub sequences: a set without a name of its own.
    midi.SetControllableObjectType(static_cast<KfOoMidiObject::ControllableObjectType>(28));
    element = WrittenElement(assignment.get());
    EXPECT_NE(element.find(" Minumum=\"5\""), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "TouchSense")) << element;
    EXPECT_FALSE(WritesAttribute(element, "ControllableObjectType")) << element;
    bool found = true;
    Qivx::GetClassTypeInfo(TypeInfoOf<KfOoMidiObject>()).FindField("Minimum", found);
    EXPECT_FALSE(found);

    // A file that holds the unsaved keys still sets them.
    ReadFile file(ProjectFile(R"(<Selka SelkaName="Fader" ControllableObjectType="Cue" TouchSense="True" )"
                              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoMidiObject"/>)"));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_EQ(file.Reports(), "");
    const auto& read = static_cast<KfOoMidiObject&>(*file.Top());
    EXPECT_EQ(read.GetControllableObjectType(), KfOoMidiObject::ControllableObjectType::Cue);
    EXPECT_TRUE(read.GetTouchSense());
}

TEST_F(MetaKfOoMidiTest, EnumerationsAreLookedUpPerType)
{
    EXPECT_EQ(Qivx::EnumTypeInfo::GetString(ControllerType(), 19), "Track0Volume");
    EXPECT_EQ(Qivx::EnumTypeInfo::GetValue(ControllerType(), "DspBus7Select"), 18);
    EXPECT_EQ(Qivx::EnumTypeInfo::GetValue(ControllerType(), "TavenControlValue7"), 50);
    EXPECT_EQ(Qivx::EnumTypeInfo::GetEnumTypeInfo(ControllerType()).GetValues().size(), 51u);
    EXPECT_EQ(Qivx::EnumTypeInfo::GetValue(TypeInfoOf<KfOoMidiObject::MidiActionType>(), "Toggle"), 2);
    EXPECT_EQ(Qivx::EnumTypeInfo::GetValue(TypeInfoOf<KfOoMidiObject::ValueType>(), "Toggle"), 2);
    EXPECT_EQ(Qivx::EnumTypeInfo::GetString(TypeInfoOf<KfOoMidiObject::ControllableObjectType>(), 28), "");
    EXPECT_EQ(Qivx::EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<KfOoMidiObject::MidiEventType>()).GetValues(),
              (std::vector<int>{0, 128, 144, 176, 192, 224, 240}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoMidiObject::Category>())[1], "1 TransPort \"Playback\"");
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoMidiObject::SubCategory>())[9], "9 MasterTrack \"Cue\"");
}

TEST_F(MetaKfOoMidiTest, ControlTargetsCarryTheirDefaultAssignments)
{
    struct Case {
        Controller target;
        const char* text;
        int category;
        int subCategory;
        int action;
        const char* begin;
        const char* end;
        const char* event;
        int kinds;
    };
    const char* shortDefault = "0/176/0/0/1/0/0";
    const Case cases[] = {
        {Controller::CurrentCuePlay, "Cue Play", 1, 0, 2, shortDefault, shortDefault, "0/176/45/0/2/127/0", 0},
        {Controller::CueStop, "Stop", 1, 0, 2, shortDefault, shortDefault, "0/176/46/0/2/127/0", 0},
        {Controller::DspBus0Volume, "Bus 0", 2, 18, 0, "0/144/104/127/1/127/0", "0/144/104/0/1/127/0",
         "0/176/2/127/1/127/0", 3},
        {Controller::DspBus5Volume, "Bus 5", 2, 18, 0, "0/144/109/127/1/127/0", "0/144/109/0/1/127/0",
         "0/176/8/127/1/127/0", 3},
        {Controller::DspBus7Select, "Bus 7", 2, 20, 2, shortDefault, shortDefault, "0/176/30/127/2/127/0", 3},
        {Controller::Track0Volume, "Cue Track", 4, 18, 0, "0/144/104/127/1/127/0", "0/144/104/0/1/127/0",
         "1/176/2/127/1/127/0", 28},
        {Controller::Track7Volume, "Track 6", 4, 18, 0, "0/144/111/127/1/127/0", "0/144/111/0/1/127/0",
         "1/176/12/127/1/127/0", 28},
        {Controller::Track1Mute, "Track 0", 4, 19, 2, shortDefault, shortDefault, "1/176/34/127/2/127/0", 28},
        {Controller::Track2Select, "Track 1", 4, 20, 2, shortDefault, shortDefault, "1/176/25/127/2/127/0", 28},
        {Controller::TavenControlValue7, "Slider 7", 5, 0, 0, "0/144/111/127/1/127/0", "0/144/111/0/1/127/0",
         "2/176/12/127/1/127/0", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Qivx::EnumTypeInfo::GetString(ControllerType(), static_cast<int>(c.target)));
        EXPECT_EQ(ControllerText(c.target), c.text);
        const KfMidiEventAssignAttribute* assignment = DefaultAssignment(c.target);
        ASSERT_NE(assignment, nullptr);
        EXPECT_EQ(assignment->AssignGroup, c.category);
        EXPECT_EQ(assignment->AssignIndex, c.subCategory);
        EXPECT_EQ(assignment->AssignMode, c.action);
        EXPECT_EQ(Slot(assignment->FirstSlot), c.begin);
        EXPECT_EQ(Slot(assignment->SecondSlot), c.end);
        EXPECT_EQ(Slot(assignment->ThirdSlot), c.event);
        EXPECT_EQ(assignment->TrailingValue, c.kinds);
    }
    EXPECT_EQ(DefaultAssignment(Controller::None), nullptr);
    EXPECT_EQ(ControllerText(Controller::None), "(none)");
}

}  // namespace
