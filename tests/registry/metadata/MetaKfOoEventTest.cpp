#include "registry/metadata/MetaKfOoEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/QivColor.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTaven.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

// The base's three saved times and flag are written at any value.
const QivTest::KfClassKeysRows kEventKeys{
    {&TypeInfoOf<KfOoEventBase>, {"EventStartTime", "EventEndTime", "EventEnableFlag"}},
    {&TypeInfoOf<KfOoEventCallback>, {"EventStartTime", "EventEndTime", "EventEnableFlag"}},
    {&TypeInfoOf<KfOoEventLoop>, {"EventStartTime", "EventEndTime", "EventEnableFlag"}},
    {&TypeInfoOf<KfOoEventOff>, {"EventStartTime", "EventEndTime", "EventEnableFlag"}},
    {&TypeInfoOf<KfOoEventOn>, {"EventStartTime", "EventEndTime", "EventEnableFlag"}},
    {&TypeInfoOf<KfOoEventSequenceEndForKavun>, {"EventStartTime", "EventEndTime", "EventEnableFlag"}},
    {&TypeInfoOf<KfOoInstrumentNoteEvent>, {}},
};

const Qivx::TypeInfo kDouble = Qivx::TypeInfoOfDouble();
const Qivx::TypeInfo kColor = TypeInfoOf<Qivx::Graphics::QivColor>();
const std::string kTimes = "0.0000 .. 3600000.0000";
const KeyRow kStartTime{"EventStartTime", kDouble, kSaved, kTimes};
const KeyRow kFixedColor{"ObjectColor", kColor, kGetterOnly};

const Qivx::ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

std::string DisplayName(const Qivx::TypeInfo& type, const std::string& key)
{
    const auto* display = Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldDisplayAttribute(ClassOf(type), key);
    return display ? display->DisplayName.toStdString() : "-";
}

class MetaKfOoEventTest : public KfMetaTest {};

} // namespace

TEST_F(MetaKfOoEventTest, EventsMatchTheirRows)
{
    // The base's fields have no attributes, so no edit range.
    ExpectOwnKeys(TypeInfoOf<KfOoEventBase>(), {{"EventType", TypeInfoOf<EventTypes>(), kGetterOnly},
                                                {"EventStartTime", kDouble, kSaved},
                                                {"EventEndTime", kDouble, kSaved},
                                                {"OwnerBlock", TypeInfoOf<KfOoBlock*>(), kNotSaved},
                                                {"EventEnableFlag", Qivx::TypeInfoOfBool(), kSaved},
                                                {"ObjectColor", kColor, kNotSaved},
                                                {"CanEditColor", Qivx::TypeInfoOfBool(), kGetterOnly}});
    EXPECT_EQ(DescribeEnum(TypeInfoOf<EventTypes>()),
              (std::vector<std::string>{"0 Loop", "1 EventStart", "2 EventEnd", "3 Callback", "4 SequenceEndForKavun"}));
    ExpectOwnKeys(TypeInfoOf<KfOoEventCallback>(),
                  {kStartTime,
                   {"CallbackId", Qivx::TypeInfoOfInt(), kSavedOmit, "0 .. 2147483646"},
                   {"CallbackTag", Qivx::TypeInfoOfStdString(), kSavedOmit},
                   kFixedColor});
    ExpectOwnKeys(TypeInfoOf<KfOoEventLoop>(), {kStartTime,
                                                {"EventEndTime", kDouble, kSaved, kTimes},
                                                {"LoopCount", Qivx::TypeInfoOfUInt(), kSavedOmit, "1 .. 32767"},
                                                {"InfinityLoopFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                                                kFixedColor});
    ExpectOwnKeys(TypeInfoOf<KfOoEventOn>(),
                  {kStartTime, kFixedColor, {"SelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoEventOff>(), {kStartTime, kFixedColor});
    ExpectOwnKeys(TypeInfoOf<KfOoEventSequenceEndForKavun>(), {kStartTime, kFixedColor});
    for (const Qivx::TypeInfo& marker : {TypeInfoOf<KfOoEventCallback>(), TypeInfoOf<KfOoEventLoop>(),
                                         TypeInfoOf<KfOoEventOff>(), TypeInfoOf<KfOoEventOn>(),
                                         TypeInfoOf<KfOoEventSequenceEndForKavun>()}) {
        SCOPED_TRACE(ClassOf(marker).GetName());
        EXPECT_EQ(ShortClassNames(ClassOf(marker).GetRecord().baseTypes),
                  (std::vector<std::string>{"KfOoEventBase", "KfOoBase", "IKfOoColor", "IKfOoOwnerBlock"}));
    }

    ExpectOwnKeys(TypeInfoOf<KfOoInstrumentNoteEvent>(), {{"DelayTimeMS", kDouble, kSavedOmit, kTimes},
                                                          {"NoteOffTimeMs", kDouble, kSavedOmit, kTimes},
                                                          {"NoteNo", Qivx::TypeInfoOfInt(), kSavedOmit, "0 .. 127"},
                                                          {"NoteChannel", Qivx::TypeInfoOfInt(), kSavedOmit, "0 .. 127"},
                                                          {"NoteVelocity", Qivx::TypeInfoOfInt(), kSavedOmit, "0 .. 127"},
                                                          {"WithoutNoteOff", Qivx::TypeInfoOfBool(), kSavedOmit}});
    // Its omitable part is no registered base.
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoInstrumentNoteEvent>()).GetRecord().baseTypes),
              std::vector<std::string>{"KfOoBase"});
    bool found = true;
    ClassOf(TypeInfoOf<KfOoInstrumentNoteEvent>()).FindField("Omit", found);
    EXPECT_FALSE(found);
}

// Each marker shows the base's start time its own way; only a loop shows an
// end time. The base's preview updates reach every marker, its drag kind none.
TEST_F(MetaKfOoEventTest, MarkersShowTheirOwnTimesAndShareTheBasesPreviewUpdates)
{
    EXPECT_EQ(DisplayName(TypeInfoOf<KfOoEventLoop>(), "EventStartTime"), "Marker Start Time");
    EXPECT_EQ(DisplayName(TypeInfoOf<KfOoEventLoop>(), "EventEndTime"), "Marker End Time");
    EXPECT_EQ(DisplayName(TypeInfoOf<KfOoEventOn>(), "EventStartTime"), "Marker Time");
    EXPECT_EQ(DisplayName(TypeInfoOf<KfOoEventOn>(), "EventEndTime"), "-");
    EXPECT_EQ(DisplayName(TypeInfoOf<KfOoEventBase>(), "EventStartTime"), "-");

    using Qivx::Zel2::QivKestoForge::KfAttributes::KfPreviewUpdateObjectMoveProcessingAttribute;
    const auto* move = ClassOf(TypeInfoOf<KfOoEventCallback>())
                           .GetAttribute(TypeInfoOf<KfPreviewUpdateObjectMoveProcessingAttribute>(), true);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(ClassOf(TypeInfoOf<KfOoEventCallback>())
                  .GetAttribute(TypeInfoOf<KfPreviewUpdateObjectMoveProcessingAttribute>(), false),
              nullptr);
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoEventLoop>()),
              (std::vector<std::string>{"LocalizeText \"SequenceLoopMarker\"",
                                        "ObjectDisplay 154 100 \"SequenceLoopMarker\" \"\"", "CategoryDisplay 23",
                                        "DragDrop 90"}));
}

TEST_F(MetaKfOoEventTest, MarkersWriteTheirTimesAndLabelButNeverTheirColourOrKind)
{
    OwnedTree folder(AddNode<KfOoBase>(nullptr, "Events"));
    auto* label = AddNode<KfOoSelectorLabel>(AddNode<KfOoSelector>(folder.get(), "Weather"), "Sun");
    auto* start = AddNode<KfOoEventOn>(folder.get(), "Start");
    start->SetEventStartTime(500);
    start->SetSelectorLabel(label);
    start->SetOwnerBlock(nullptr);
    std::string file;
    EXPECT_TRUE(XmlRoundTrip(start, &file));
    EXPECT_EQ(WrittenElement(start),
              R"(<Selka SelkaName="Start" EventEnableFlag="True" EventEndTime="0" EventStartTime="500" )"
              R"(SelectorLabel="/Events/Weather/Sun" SelkaType="Qivx.QivKestoForge.KfCore.KfOoEventOn"/)");

    // A loop at its defaults of count and flag leaves both out; the fixed
    // colour cannot be set by key, the plain base's can.
    auto* loop = AddNode<KfOoEventLoop>(folder.get(), "Loop");
    for (const char* key : {"LoopCount", "InfinityLoopFlag", "ObjectColor", "EventType", "CanEditColor"})
        EXPECT_FALSE(WritesAttribute(WrittenElement(loop), key)) << key;
    EXPECT_FALSE(ClassOf(TypeInfoOf<KfOoEventLoop>()).GetField("ObjectColor").HasSetter());
    EXPECT_EQ(ClassOf(TypeInfoOf<KfOoEventLoop>()).GetField("EventType").GetValue<EventTypes>(loop), EventTypes::Loop);
    auto* plain = AddNode<KfOoEventBase>(folder.get(), "Plain");
    ClassOf(TypeInfoOf<KfOoEventBase>()).GetField("ObjectColor").SetValue(plain, Qivx::Graphics::QivColor(255, 1, 2, 3));
    EXPECT_EQ(plain->GetObjectColor(), Qivx::Graphics::QivColor(255, 1, 2, 3));
    EXPECT_FALSE(WritesAttribute(WrittenElement(plain), "ObjectColor"));
}

TEST_F(MetaKfOoEventTest, NoteEventWritesOnlyWhatDiffersFromANewNote)
{
    OwnedTree note(AddNode<KfOoInstrumentNoteEvent>(nullptr, "Note"));
    static_cast<KfOoInstrumentNoteEvent*>(note.get())->SetNoteVelocity(100);
    EXPECT_EQ(WrittenElement(note.get()), R"(<Selka SelkaName="Note" NoteVelocity="100" )"
                                          R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoInstrumentNoteEvent"/)");
    // The end time set by key is what the note's own getter answers.
    ClassOf(TypeInfoOf<KfOoInstrumentNoteEvent>()).GetField("NoteOffTimeMs").SetValue(note.get(), 1250.0);
    EXPECT_EQ(static_cast<KfOoInstrumentNoteEvent*>(note.get())->GetNoteOffTimeMs(), 1250.0);
}
