#include "registry/metadata/MetaKfOoBeatSync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/QivColor.h"
#include "model/KfOoBeatSync.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using QivTest::AddNode;
using QivTest::kGetterOnly;
using QivTest::kOmitOnly;
using QivTest::kSaved;
using QivTest::kSavedOmit;
using QivTest::OwnedTree;

namespace {

constexpr const char* kDefaultBeats = "11111111111111111111111111111111";

class MetaKfOoBeatSyncTest : public QivTest::KfMetaTest {
protected:
    static const Qivx::ClassTypeInfo& Param() { return Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBeatSyncParam>()); }

    // A file holding one parameter object with these attributes.
    static std::string ParamFile(const std::string& attributes)
    {
        return QivTest::ProjectFile("<Selka SelkaName=\"Param\" " + attributes +
                                    " SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoBeatSyncParam\"/>");
    }
};

TEST_F(MetaKfOoBeatSyncTest, BeatSyncTrackMatchesItsRows)
{
    QivTest::ExpectOwnFields(TypeInfoOf<KfOoBeatSync>(),
                             {{"TargetLabel", TypeInfoOf<KfOoBeatSyncLabel*>(), kSaved, "Selector Label",
                               {100, 70, 137}, "BeatSync Label",
                               "Sets the label to be associated with the beatsync. This value is associated with the "
                               "beatsync label setting on the action track side."}});
    const Qivx::ClassTypeInfo& track = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBeatSync>());
    EXPECT_EQ(track.GetName(), "Qivx.QivKestoForge.KfCore.KfOoBeatSyncTrack");
    EXPECT_EQ(QivTest::ShortClassNames(track.GetRecord().baseTypes), std::vector<std::string>{"KfOoBase"});
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoBeatSync>()),
              (std::vector<std::string>{
                  "LocalizeText \"BeatSyncTrack\"",
                  "ObjectDisplay 158 100 \"BeatSyncParam\" \"\"",
                  "DragDrop 62",
                  "CategoryDisplay 27",
                  "CategoryDisplay 28",
                  "Create KfOoBeatSyncParam \"Create BeatSync Parameter\" kind=-1 group=1 limit=-1 true true",
                  "PreviewCreate 6",
                  "PreviewDelete 6",
                  "PreviewParamChange 6",
                  "LinkedField 32 KfOoCueSynthActionTrack true [TargetBeatSyncLabel] 5 0",
              }));
}

TEST_F(MetaKfOoBeatSyncTest, BeatSyncParamMatchesItsRows)
{
    QivTest::ExpectOwnFields(
        TypeInfoOf<KfOoBeatSyncParam>(),
        {{"DelayTimeMS", Qivx::TypeInfoOfDouble(), kSavedOmit, "Timing Control", {100, 120, 79}, "Start Time",
          "Start Time (0 - 3600000 [msec])", "0.0000 .. 3600000.0000"},
         {"Bpm", Qivx::TypeInfoOfDouble(), kSavedOmit, "Beat Sync", {200, 200, 66}, "BPM",
          "Beat per Minutes (Tempo) (20.00 - 960.00 [BPM])", "20.00 .. 960.00"},
         {"BeatNumerator", Qivx::TypeInfoOfInt(), kSavedOmit, "Beat Sync", {210, 200, 65}, "Numerator",
          "Numerator (Time Signature) (1 - 32)", "1 .. 32"},
         {"BeatDenominator", Qivx::TypeInfoOfInt(), kSavedOmit, "Beat Sync", {212, 200, 3}, "Denominator",
          "Denominator (Time Signature)", "- read-only"},
         {"NumWaitStartAction", TypeInfoOf<WaitStartAction>(), kSavedOmit, "Beat Sync", {213, 200, 7},
          "Num Wait Start Action", ""},
         {"EnableCallback", Qivx::TypeInfoOfBool(), kSavedOmit, "Beat Sync", {214, 180, 6}, "Enable Callback",
          "Enable Beat Sync callbacks."},
         {"BeatList", Qivx::TypeInfoOfIntVector(), kOmitOnly},
         {"BeatListStr", Qivx::TypeInfoOfStdString(), kSaved},
         {"ObjectColor", TypeInfoOf<Qivx::Graphics::QivColor>(), kSavedOmit},
         {"CanEditColor", Qivx::TypeInfoOfBool(), kGetterOnly}});
    EXPECT_EQ(QivTest::ShortClassNames(Param().GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoSyncParam", "KfOoBase", "IKfOoColor"}));
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoBeatSyncParam>()),
              (std::vector<std::string>{
                  "LocalizeText \"BeatSyncParam\"",
                  "ObjectDisplay 158 100 \"BeatSyncParam\" \"\"",
                  "DragDrop 63",
                  "CategoryDisplay 27",
                  "CategoryDisplay 28",
                  "PreviewCreate 6",
                  "PreviewDelete 6",
                  "PreviewParamChange 6",
              }));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<WaitStartAction>()),
              (std::vector<std::string>{"-1 Unlimit \"Unlimit\"", "1 1 (Default) \"1 (Default)\""}));
}

TEST_F(MetaKfOoBeatSyncTest, NewParamWritesOnlyItsBeatText)
{
    OwnedTree param(AddNode<KfOoBeatSyncParam>(nullptr, "Param"));
    EXPECT_EQ(QivTest::WrittenElement(param.get()),
              std::string(R"(<Selka SelkaName="Param" BeatListStr=")") + kDefaultBeats +
                  R"(" SelkaType="Qivx.QivKestoForge.KfCore.KfOoBeatSyncParam"/)");
}

TEST_F(MetaKfOoBeatSyncTest, WaitCountIsWrittenByNameAndBothNamesAreRead)
{
    OwnedTree param(AddNode<KfOoBeatSyncParam>(nullptr, "Param"));
    static_cast<KfOoBeatSyncParam*>(param.get())->SetNumWaitStartAction(WaitStartAction::Unlimit);
    EXPECT_NE(QivTest::WrittenElement(param.get()).find(R"(NumWaitStartAction="Unlimit")"), std::string::npos);
    EXPECT_TRUE(QivTest::XmlRoundTrip(param.get()));

    for (const auto& [name, value] : {std::pair{"Unlimit", WaitStartAction::Unlimit},
                                      std::pair{"1 (Default)", WaitStartAction::One}}) {
        SCOPED_TRACE(name);
        QivTest::ReadFile file(ParamFile(std::string("NumWaitStartAction=\"") + name + "\""));
        auto* read = dynamic_cast<KfOoBeatSyncParam*>(file.Top());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(file.Reports(), "");
        EXPECT_EQ(read->GetNumWaitStartAction(), value);
    }
}

TEST_F(MetaKfOoBeatSyncTest, BeatTextWritesOneDigitPerBeatAndReadsEachDigit)
{
    OwnedTree param(AddNode<KfOoBeatSyncParam>(nullptr, "Param"));
    Param().GetField("BeatList").SetValue(param.get(), std::vector<int>{0, 1, 2});
    EXPECT_NE(QivTest::WrittenElement(param.get()).find(R"(BeatListStr="010")"), std::string::npos);

    QivTest::ReadFile file(ParamFile(R"(BeatListStr="1011")"));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_EQ(Param().GetField("BeatList").GetValue<std::vector<int>>(file.Top()), (std::vector<int>{1, 0, 1, 1}));
}

TEST_F(MetaKfOoBeatSyncTest, MalformedBeatTextLoadsWithoutStoppingTheObjectsOtherFields)
{
    // Read in key order: the tempo comes after the beat text.
    QivTest::ReadFile file(ParamFile(R"(BeatListStr="1x0 -1" Bpm="140" SelkaName2="kept")"));
    auto* read = dynamic_cast<KfOoBeatSyncParam*>(file.Top());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(file.Reports(), "");
    EXPECT_EQ(read->GetBeatList(), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(read->GetBpm(), 140.0);
    EXPECT_EQ(read->GetExtraAttributes(), (Qivx::Selka::Selka2Object::ExtraAttributes{{"SelkaName2", "kept"}}));

    for (const char* text : {"", "abc", "\xff\xfe", "12345678901234567890"}) {
        SCOPED_TRACE(text);
        EXPECT_NO_THROW(Param().GetField("BeatListStr").SetValue<std::string>(read, text));
    }
}

TEST_F(MetaKfOoBeatSyncTest, EmptiedBeatTextComesBackEmpty)
{
    OwnedTree param(AddNode<KfOoBeatSyncParam>(nullptr, "Param"));
    Param().GetField("BeatListStr").SetValue<std::string>(param.get(), "");
    std::string written;
    EXPECT_TRUE(QivTest::XmlRoundTrip(param.get(), &written));
    EXPECT_NE(written.find(R"(BeatListStr="")"), std::string::npos) << written;

    QivTest::ReadFile file(ParamFile(R"(BeatListStr="")"));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_TRUE(static_cast<KfOoBeatSyncParam*>(file.Top())->GetBeatList().empty());
}

TEST_F(MetaKfOoBeatSyncTest, ParamRoundTripsEveryChangedField)
{
    OwnedTree param(AddNode<KfOoBeatSyncParam>(nullptr, "Param"));
    auto* beatSync = static_cast<KfOoBeatSyncParam*>(param.get());
    beatSync->SetDelayTimeMS(1500.25);
    beatSync->SetBpm(96.5);
    beatSync->SetBeatNumerator(7);
    beatSync->SetBeatDenominator(8);
    beatSync->SetEnableCallback(false);
    beatSync->SetBeatList({1, 0, 0, 1});
    beatSync->SetObjectColor(Qivx::Graphics::QivColor(255, 10, 20, 30));
    std::string written;
    EXPECT_TRUE(QivTest::XmlRoundTrip(param.get(), &written));
    for (const char* key : {"DelayTimeMS=", "Bpm=", "BeatNumerator=", "BeatDenominator=", "EnableCallback=",
                            "BeatListStr=\"1001\"", "ObjectColor="})
        EXPECT_NE(written.find(key), std::string::npos) << key << " in " << written;
    for (const char* key : {"BeatList=", "CanEditColor=", "NumWaitStartAction="})
        EXPECT_EQ(written.find(key), std::string::npos) << key << " in " << written;
}

TEST_F(MetaKfOoBeatSyncTest, TrackWritesItsLabelOnlyOnceSet)
{
    OwnedTree top(AddNode<KfOoBaseFolder>(nullptr, "KestoForge"));
    auto* label = AddNode<KfOoBeatSyncLabel>(top.get(), "Label");
    auto* track = AddNode<KfOoBeatSync>(top.get(), "Track");
    AddNode<KfOoBeatSyncParam>(track, "Param");
    EXPECT_EQ(QivTest::WrittenElement(track).find("TargetLabel="), std::string::npos);
    Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBeatSync>()).GetField("TargetLabel").SetValue(track, label);
    EXPECT_NE(QivTest::WrittenElement(track).find(R"(TargetLabel="/KestoForge/Label")"), std::string::npos)
        << QivTest::WrittenElement(track);
    EXPECT_TRUE(QivTest::XmlRoundTrip(top.get()));
}

}  // namespace
