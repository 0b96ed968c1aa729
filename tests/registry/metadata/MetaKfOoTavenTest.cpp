#include "registry/metadata/MetaKfOoTaven.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using QivTest::AddNode;
using QivTest::FieldRow;
using QivTest::kGetterOnly;
using QivTest::kNotSaved;
using QivTest::kSaved;
using QivTest::kSavedOmit;
using QivTest::OwnedTree;

namespace {

class MetaKfOoTavenTest : public QivTest::KfMetaTest {
protected:
    static const Qivx::Reflection::Field& FieldOf(const Qivx::TypeInfo& type, const char* key)
    {
        return Qivx::GetClassTypeInfo(type).GetField(key);
    }
};

TEST_F(MetaKfOoTavenTest, TavenFieldsMatchTheirRows)
{
    const std::vector<FieldRow> rows = {
        {"TavenType", TypeInfoOf<TavenType>(), kSavedOmit},
        {"TavenActionType", TypeInfoOf<TavenActionType>(), kSavedOmit, "TAVEN", {39, 100, 7}, "Control Type",
         "Type of TAVEN Control"},
        {"TavenControl", TypeInfoOf<KfOoTavenControl*>(), kSaved},
        {"TavenControlName", Qivx::TypeInfoOfStdString(), kGetterOnly, "TAVEN", {100, 60, 0}, "TAVEN Control Name",
         "TAVEN Control Name"},
        {"TavenControlId", Qivx::TypeInfoOfUInt(), kGetterOnly},
        {"RandomRange", Qivx::TypeInfoOfFloat(), kSavedOmit, "TAVEN", {100, 100, 29}, "Random Range",
         "Random range of the TAVEN control when the TAVEN control type is set to the [Random] mode. (0.0 - 2.0)",
         "0.00 .. 2.00"},
        {"TavenReferenceType", TypeInfoOf<TavenReferenceType>(), kGetterOnly},
        {"ModulationType", TypeInfoOf<ModulationType>(), kSavedOmit, "TAVEN", {40, 80, 7}, "Type",
         "Type of TAVEN Modulation\nDefines the TAVEN behaviour when there is modulation. If set to [Loop], it will "
         "keep repeating the variation between 0.0 and 1.0.\nIf set to [OneShot] it will go from 0.0 to 1.0 only "
         "once."},
        {"ModulationStepTimeMS", Qivx::TypeInfoOfFloat(), kSavedOmit, "TAVEN", {41, 80, 77}, "Time [msec]",
         "Step Time for TAVEN Modulation (0 - 600000 [msec])", "0 .. 600000"},
        {"ModulationTriggerType", TypeInfoOf<ModulationTriggerType>(), kSavedOmit, "TAVEN", {50, 100, 7},
         "Trigger Type", "Trigger Type of TAVEN Modulation "},
        {"ModulationTriggerKey", Qivx::TypeInfoOfInt(), kSavedOmit, "TAVEN", {60, 100, 51}, "Trigger Key",
         "Trigger Key of TAVEN Modulation (0 - 65535)", "0 .. 65535"},
        {"DefaultControlValueFlag", Qivx::TypeInfoOfBool(), kSavedOmit, "TAVEN", {70, 40, 6},
         "Default Control Value Enable", "This is a flag to enable or disable the default control values"},
        {"DefaultControlValue", Qivx::TypeInfoOfDouble(), kSavedOmit, "TAVEN", {80, 120, 27}, "Default Control Value",
         "Automatically assigned TAVEN Control value when the [TAVEN Control Type] is set of [Off] (0.00 - 1.00)",
         "0.000 .. 1.000", {"Editor 6 \"{0:F3}\" false 1..0 0.0010000000474974513 3 [1..0 0] rw"}},
        {"GlobalTavenControl", TypeInfoOf<KfOoGameVariable*>(), kSavedOmit},
        {"BusMap", TypeInfoOf<KfOoBusMap*>(), kNotSaved},
    };
    QivTest::ExpectOwnFields(TypeInfoOf<KfOoTaven>(), rows);

    const Qivx::ClassTypeInfo& taven = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoTaven>());
    EXPECT_EQ(taven.GetName(), "Qivx.QivKestoForge.KfCore.KfOoTaven");
    EXPECT_FALSE(taven.IsInterface());
    EXPECT_EQ(QivTest::ShortClassNames(taven.GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBase", "IKfOoBusMapReferenceObject"}));
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoTaven>()),
              (std::vector<std::string>{
                  "LocalizeText \"TAVEN\"",
                  "ObjectDisplay 160 100 \"TAVEN\" \"\"",
                  "DragDrop 31",
                  "ListDisplay KfOoTavenGraph",
                  "Create KfOoTavenGraph \"\" kind=-1 group=0 limit=-1 true false",
                  "LinkedField 2 KfOoTavenLink false [LinkTaven] 2 2",
                  "CategoryDisplay 18",
                  "PreviewParamChange 128",
              }));
}

TEST_F(MetaKfOoTavenTest, TavenEnumsCarryTheirNamesAndDisplayTexts)
{
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<TavenActionType>()),
              (std::vector<std::string>{"0 Manual \"Off\"", "1 AutoModulation \"Auto Modulation\"",
                                        "2 Random \"Random\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<TavenReferenceType>()),
              (std::vector<std::string>{"0 CueLocal \"Local Cue\"", "1 Global \"Global\"", "2 Reference \"Reference\"",
                                        "3 Category \"Category\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<ModulationType>()),
              (std::vector<std::string>{"0 Loop \"Loop\"", "1 OneShot \"OneShot\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<ModulationTriggerType>()),
              (std::vector<std::string>{"0 Play \"Playback\"", "1 Key \"Key\""}));
}

TEST_F(MetaKfOoTavenTest, TavenEnumsAreWrittenAndReadByName)
{
    struct Case {
        const char* key;
        int value;
        const char* written;
    };
    // Each default (0) is left out of the file, so every other member is written.
    const Case cases[] = {
        {"TavenActionType", 1, "TavenActionType=\"AutoModulation\""},
        {"TavenActionType", 2, "TavenActionType=\"Random\""},
        {"ModulationType", 1, "ModulationType=\"OneShot\""},
        {"ModulationTriggerType", 1, "ModulationTriggerType=\"Key\""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.written);
        OwnedTree taven(AddNode<KfOoTaven>(nullptr, "Taven"));
        const Qivx::Reflection::Field& field = FieldOf(TypeInfoOf<KfOoTaven>(), item.key);
        field.SetTypedValue(taven.get(), &item.value, field.GetTypeInfo());
        EXPECT_NE(QivTest::WrittenElement(taven.get()).find(item.written), std::string::npos)
            << QivTest::WrittenElement(taven.get());
        EXPECT_TRUE(QivTest::XmlRoundTrip(taven.get()));
    }
}

TEST_F(MetaKfOoTavenTest, LocalAndGlobalControlReadBackTheSameMarkInEitherAttributeOrder)
{
    const char* const orders[] = {
        R"(TavenControl="KestoForge/Controls/Control" GlobalTavenControl="KestoForge/Variables/Variable")",
        R"(GlobalTavenControl="KestoForge/Variables/Variable" TavenControl="KestoForge/Controls/Control")",
    };
    std::vector<int> marks;
    for (const char* attributes : orders) {
        SCOPED_TRACE(attributes);
        QivTest::ReadFile file(QivTest::ProjectFile(std::string("<Selka SelkaName=\"Taven\" ") + attributes +
                                                   " SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoTaven\"/>"));
        auto* taven = dynamic_cast<KfOoTaven*>(file.Top());
        ASSERT_NE(taven, nullptr);
        EXPECT_EQ(file.Reports(), "");
        ASSERT_NE(taven->GetTavenControl(), nullptr);
        ASSERT_NE(taven->GetGlobalTavenControl(), nullptr);
        EXPECT_EQ(taven->GetTavenControl()->GetName(), "KestoForge/Controls/Control");
        EXPECT_EQ(taven->GetGlobalTavenControl()->GetName(), "KestoForge/Variables/Variable");
        marks.push_back(taven->GetControlLinkKind());
    }
    EXPECT_EQ(marks[0], marks[1]);

    // A TAVEN saved with both controls set, the local one last.
    OwnedTree top(AddNode<KfOoBaseFolder>(nullptr, "KestoForge"));
    auto* control = AddNode<KfOoTavenControl>(AddNode<KfOoTavenControlFolder>(top.get(), "Controls"), "Control");
    auto* variable = AddNode<KfOoGameVariable>(AddNode<KfOoGameVariableFolder>(top.get(), "Variables"), "Variable");
    auto* taven = AddNode<KfOoTaven>(top.get(), "Taven");
    taven->SetGlobalTavenControl(variable);
    taven->SetTavenControl(control);
    std::string written;
    ASSERT_TRUE(QivTest::XmlRoundTrip(top.get(), &written));
    EXPECT_NE(written.find(R"(GlobalTavenControl="/KestoForge/Variables/Variable")"), std::string::npos) << written;
    EXPECT_NE(written.find(R"( TavenControl="/KestoForge/Controls/Control")"), std::string::npos) << written;
    EXPECT_EQ(marks[0], taven->GetControlLinkKind());
}

TEST_F(MetaKfOoTavenTest, ComputedViewsAreReadByKeyAndNeverWritten)
{
    OwnedTree top(AddNode<KfOoBaseFolder>(nullptr, "KestoForge"));
    auto* control = AddNode<KfOoTavenControl>(AddNode<KfOoTavenControlFolder>(top.get(), "Controls"), "Control");
    control->SetControlId(5);
    control->SetControlValue(0.5f);
    auto* variable = AddNode<KfOoGameVariable>(top.get(), "Variable");
    variable->SetVariableId(9);
    auto* taven = AddNode<KfOoTaven>(AddNode<KfOoCategory>(top.get(), "Category"), "Taven");
    auto* point = AddNode<KfOoTavenPoint>(AddNode<KfOoTavenGraph>(taven, "Graph"), "Point");
    taven->SetTavenType(TavenType::Automation);

    const Qivx::TypeInfo tavenType = TypeInfoOf<KfOoTaven>();
    EXPECT_EQ(FieldOf(tavenType, "TavenControlId").GetValue<unsigned int>(taven), 4294967295u);
    FieldOf(tavenType, "TavenControl").SetValue<KfOoTavenControl*>(taven, control);
    EXPECT_EQ(FieldOf(tavenType, "TavenControlId").GetValue<unsigned int>(taven), 5u);
    EXPECT_EQ(FieldOf(tavenType, "TavenControlName").GetValue<std::string>(taven), "Control");
    FieldOf(tavenType, "GlobalTavenControl").SetValue<KfOoGameVariable*>(taven, variable);
    EXPECT_EQ(FieldOf(tavenType, "TavenControlId").GetValue<unsigned int>(taven), 9u);
    EXPECT_EQ(FieldOf(tavenType, "TavenControlName").GetValue<std::string>(taven), "Variable");
    EXPECT_EQ(FieldOf(tavenType, "TavenControl").GetValue<KfOoTavenControl*>(taven), control);
    EXPECT_EQ(FieldOf(tavenType, "TavenReferenceType").GetValue<TavenReferenceType>(taven),
              TavenReferenceType::Category);
    EXPECT_EQ(FieldOf(TypeInfoOf<KfOoTavenPoint>(), "TavenType").GetValue<TavenType>(point), TavenType::Automation);

    EXPECT_TRUE(QivTest::XmlRoundTrip(top.get()));
    const std::string tavenElement = QivTest::WrittenElement(taven);
    for (const char* key : {"TavenControlName=", "TavenControlId=", "TavenReferenceType=", "BusMap="})
        EXPECT_EQ(tavenElement.find(key), std::string::npos) << key << " in " << tavenElement;
    EXPECT_NE(tavenElement.find(" TavenType="), std::string::npos) << tavenElement;
    const std::string pointElement = QivTest::WrittenElement(point);
    for (const char* key : {"TavenType=", "OwnerBlock="})
        EXPECT_EQ(pointElement.find(key), std::string::npos) << key << " in " << pointElement;
    EXPECT_EQ(QivTest::WrittenElement(control), R"(<Selka SelkaName="Control" ControlId="5" )"
                                                R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoTavenControl"/)");
}

TEST_F(MetaKfOoTavenTest, ControlAndControlsFolderMatchTheirRows)
{
    QivTest::ExpectOwnFields(
        TypeInfoOf<KfOoTavenControl>(),
        {{"ControlId", Qivx::TypeInfoOfUInt(), kSaved, "ID", {20, 120, 14}, "Control ID", "TAVEN Control ID",
          "- read-only"},
         {"ControlValue", Qivx::TypeInfoOfFloat(), kNotSaved}});
    EXPECT_EQ(QivTest::ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoTavenControl>()).GetRecord().baseTypes),
              std::vector<std::string>{"KfOoBase"});
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoTavenControl>()),
              (std::vector<std::string>{
                  "LocalizeText \"TAVEN-Control\"",
                  "ObjectDisplay 80 100 \"TAVEN-Control\" \"\"",
                  "DragDrop 30",
                  "ListDisplay KfOoTaven",
                  "LinkedField 3 KfOoTaven false [TavenControl] 1 2",
                  "LinkedField 1 KfOoMixerTaven false [TavenControl] 1 2",
                  "LinkedField 2 KfOoCueSynthCue false [Pos3dDistanceTavenControl "
                  "Pos3dListenerBasedAzimuthAngleTavenControl Pos3dSoundSourceBasedAzimuthAngleTavenControl "
                  "Pos3dListenerBasedElevationAngleTavenControl Pos3dSoundSourceBasedElevationAngleTavenControl] 1 2",
                  "LinkedField 1 KfOoKavun false [ChangeParameter] 1 0",
                  "CategoryDisplay 7",
                  "PreviewCreate 1",
                  "PreviewDelete 3",
                  "PreviewMove 1",
                  "PreviewParamChange 1",
              }));

    QivTest::ExpectOwnFields(TypeInfoOf<KfOoTavenControlFolder>(), {});
    EXPECT_EQ(
        QivTest::ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoTavenControlFolder>()).GetRecord().baseTypes),
        (std::vector<std::string>{"KfOoBaseFolder", "KfOoBase"}));
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoTavenControlFolder>()),
              (std::vector<std::string>{
                  "LocalizeText \"TAVEN-Controls\"",
                  "ObjectDisplay 79 100 \"TAVEN-Controls\" \"\"",
                  "DragDrop 29",
                  "ListDisplay KfOoTavenControl",
                  "Create KfOoTavenControl \"Create TAVEN Control\" kind=-1 group=1 limit=256 true true",
                  "PreviewCreate 1",
                  "PreviewDelete 3",
                  "PreviewMove 1",
                  "PreviewParamChange 1",
              }));
}

TEST_F(MetaKfOoTavenTest, GraphLinkAndPointMatchTheirRows)
{
    QivTest::ExpectOwnFields(TypeInfoOf<KfOoTavenGraph>(),
                             {{"ControlDestinationType", TypeInfoOf<TavenControlGraphType>(), kSaved, "TAVEN",
                               {100, 200, 7}, "Control Destination Type", "Control Destination Type", "- read-only",
                               {"Editor 7 \"\" false read-only"}}});
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoTavenGraph>()),
              (std::vector<std::string>{
                  "LocalizeText \"TavenGraph\"",
                  "ObjectDisplay 161 100 \"TavenGraph\" \"\"",
                  "DragDrop 42",
                  "Create KfOoTavenPoint \"\" kind=-1 group=0 limit=-1 true false",
                  "CategoryDisplay 18",
                  "PreviewCreate 128",
                  "PreviewParamChange 128",
              }));

    QivTest::ExpectOwnFields(TypeInfoOf<KfOoTavenLink>(),
                             {{"LinkTaven", TypeInfoOf<KfOoTaven*>(), kSaved, "TAVEN", {100, 200, 110}, "Link TAVEN",
                               "Link TAVEN"}});
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoTavenLink>()),
              (std::vector<std::string>{
                  "LocalizeText \"Link TAVEN\"",
                  "ObjectDisplay 162 100 \"Link TAVEN\" \"\"",
                  "DragDrop 34",
                  "CategoryDisplay 18",
                  "PreviewCreate 128",
                  "PreviewParamChange 128",
              }));

    QivTest::ExpectOwnFields(
        TypeInfoOf<KfOoTavenPoint>(),
        {{"ControlValue", Qivx::TypeInfoOfFloat(), kSaved, "TAVEN", {100, 200, 41}, "TAVEN Value", "TAVEN Value",
          "0.000 .. 1.000", {"Editor 6 \"{0:F3}\" true 1..0 0.009999999776482582 3 [1..0 0] rw"}},
         {"DestinationValue", Qivx::TypeInfoOfFloat(), kSaved, "TAVEN", {101, 200, 41}, "TAVEN Destination Value",
          "TAVEN Destination Value", "0.0000 .. 1.0000",
          {"Editor 6 \"{0:F3}\" true 1..0 0.0010000000474974513 4 [1..0 0] rw"}},
         {"OwnerBlock", TypeInfoOf<KfOoBlock*>(), kNotSaved},
         {"TavenType", TypeInfoOf<TavenType>(), kGetterOnly},
         {"CurveType", TypeInfoOf<CurveType>(), kSavedOmit, "Fade", {104, 200, 7}, "Curve Type", "Curve Type"},
         {"CurveStrength", Qivx::TypeInfoOfFloat(), kSavedOmit, "Fade", {105, 200, 29}, "Curve Strength",
          "Curve Strength", "0.00 .. 2.00"}});
    EXPECT_EQ(QivTest::ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoTavenPoint>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBase", "IKfOoOwnerBlock"}));
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoTavenPoint>()),
              (std::vector<std::string>{
                  "LocalizeText \"Point\"",
                  "ObjectDisplay 163 100 \"Point\" \"\"",
                  "DragDrop 43",
                  "CategoryDisplay 18",
                  "CategoryDisplay 41",
                  "PreviewCreate 128",
                  "PreviewParamChange 1024",
              }));
}

TEST_F(MetaKfOoTavenTest, GraphDestinationIsWrittenAtItsDefaultToo)
{
    OwnedTree graph(AddNode<KfOoTavenGraph>(nullptr, "Graph"));
    EXPECT_NE(QivTest::WrittenElement(graph.get()).find("ControlDestinationType=\""), std::string::npos)
        << QivTest::WrittenElement(graph.get());
    static_cast<KfOoTavenGraph*>(graph.get())->SetControlDestinationType(TavenControlGraphType::Pitch);
    EXPECT_TRUE(QivTest::XmlRoundTrip(graph.get()));
}

}  // namespace
