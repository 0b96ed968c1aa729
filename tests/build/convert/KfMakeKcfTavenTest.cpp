#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "build/convert/KfMakeKcfTaven.h"
#include "build/tom/KfTomObjects.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "tests/build/support/BuildMetaEnvironment.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using KfMakeBinary::ConfigItem::KfMakeTomTaven;
using KfMakeBinary::KcfItem::KfMakeKcfItemBase;
using KfMakeBinary::KcfItem::KfMakeKcfTomBusNameListForTavenGraph;
using KfMakeBinary::KcfItem::KfMakeKcfTomMixerTaven;
using QivTest::AddNode;

class KfMakeKcfTaven : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QivBuildTest::InitializeMetaOnce();
        KfLocalize::KfLocalizeBuilds::RegisterBuildMessages();
        Qivx::SprockQt::Attributes::SetLocalizeLanguage("en_US");
    }

    KfMakeKcfTaven() : tree(AddNode<KfOoBase>(nullptr, "Project"))
    {
        item.SetConfig(KfMakeBinary::ConfigItem::NewTomConfigRoot());
        item.SetProperties(std::make_shared<KfMakeKcfItemBase::ConvertPropertys>());
        item.SetMessageCallback([this](const std::string& text) { messages.push_back(text); });
        item.SetWarningCallback([this](const std::string& text) { warnings.push_back(text); });
        globals = AddNode<KfOoGlobalTavenFolder>(tree.get(), "GlobalTAVENs");
        category = AddNode<KfOoCategory>(tree.get(), "Category");
        cueSheet = AddNode<KfOoCueSheet>(tree.get(), "CueSheet");
    }

    // A TAVEN with one volume graph of one point.
    KfOoTaven* AddTaven(Qivx::Selka::Selka2Object* parent, const char* name,
                        TavenActionType action = TavenActionType::Manual)
    {
        auto* taven = AddNode<KfOoTaven>(parent, name);
        taven->SetTavenActionType(action);
        auto* graph = AddNode<KfOoTavenGraph>(taven, "Graph");
        graph->SetControlDestinationType(TavenControlGraphType::Volume);
        AddNode<KfOoTavenPoint>(graph, "Point");
        return taven;
    }

    KfOoTavenControl* AddControl(const char* name, unsigned int id)
    {
        auto* control = AddNode<KfOoTavenControl>(tree.get(), name);
        control->SetControlId(id);
        return control;
    }

    // The configuration's controls by name, with ids 100 upwards.
    void SetConfigControls(int count)
    {
        KfTomTavenControl::List controls;
        for (int i = 0; i < count; ++i) {
            auto* control = item.NewBuildObject<KfTomTavenControl>();
            control->SetControlId(static_cast<std::uint16_t>(100 + i));
            control->SetName("Control" + std::to_string(i));
            controls.push_back(control);
        }
        item.GetConfig()->SetTavenControlsByName(controls);
    }

    KfMakeKcfItemBase item;
    QivTest::OwnedTree tree;
    KfOoGlobalTavenFolder* globals = nullptr;
    KfOoCategory* category = nullptr;
    KfOoCueSheet* cueSheet = nullptr;
    std::vector<std::string> messages;
    std::vector<std::string> warnings;
};

TEST_F(KfMakeKcfTaven, GlobalTavensTakeTheirControlOrTheirPositionForModulation)
{
    KfMakeTomTaven maker(item);
    KfTomTaven::List list;
    KfOoTaven* manual = AddTaven(globals, "Manual");
    manual->SetTavenControl(AddControl("Speed", 7));
    manual->SetDefaultControlValueFlag(true);
    manual->SetDefaultControlValue(0.25);
    KfOoTaven* random = AddTaven(globals, "Random", TavenActionType::Random);
    random->SetRandomRange(1.5f);
    auto* variable = AddNode<KfOoGameVariable>(tree.get(), "Wind");
    variable->SetVariableId(42);
    random->SetGlobalTavenControl(variable);
    KfOoTaven* modulated = AddTaven(globals, "Modulated", TavenActionType::AutoModulation);
    modulated->SetDefaultControlValueFlag(true);
    modulated->SetModulationStepTimeMS(2.9f);
    modulated->SetModulationTriggerType(ModulationTriggerType::Key);
    modulated->SetModulationTriggerKey(5);
    modulated->SetModulationType(ModulationType::OneShot);

    KfTomTaven* first = maker.MakeKcfTaven(list, *manual, item.GetConfig());
    KfTomTaven* second = maker.MakeKcfTaven(list, *random, item.GetConfig());
    KfTomTaven* third = maker.MakeKcfTaven(list, *modulated, item.GetConfig());
    ASSERT_EQ(list, (KfTomTaven::List{first, second, third}));

    EXPECT_EQ(first->GetReferenceType(), 1);
    EXPECT_TRUE(first->GetGuid() == manual->GetOoUniqId());
    EXPECT_EQ(first->GetControlType(), 1 << 16);
    EXPECT_EQ(first->GetControlId(), 7);
    EXPECT_EQ(first->GetDefaultControlValueFlag(), 1);
    EXPECT_FLOAT_EQ(first->GetDefaultControlValue(), 0.25f);
    EXPECT_EQ(first->GetGraphs().size(), 1u);

    EXPECT_EQ(second->GetControlType(), 6 << 16);
    EXPECT_EQ(second->GetControlId(), 42);
    EXPECT_FLOAT_EQ(second->GetRandomRange(), 0.75f);

    EXPECT_EQ(third->GetControlType(), 4 << 16);
    EXPECT_EQ(third->GetControlId(), 2);
    EXPECT_EQ(third->GetDefaultControlValueFlag(), 0);
    ASSERT_NE(third->GetAutoModulation(), nullptr);
    EXPECT_EQ(third->GetAutoModulation()->GetType(), 0);
    EXPECT_EQ(third->GetAutoModulation()->GetTriggerType(), 1);
    EXPECT_EQ(third->GetAutoModulation()->GetKey(), 5);
    EXPECT_EQ(third->GetAutoModulation()->GetTime(), 2);
    modulated->SetModulationStepTimeMS(0.4f);
    EXPECT_EQ(maker.MakeTomAutoModulation(*modulated)->GetTime(), 1);
    EXPECT_EQ(maker.GetMakerSucceeded(), 1);
}

TEST_F(KfMakeKcfTaven, TavensWithoutGraphsWarnOnlyWhenDrivenByAControl)
{
    auto* automation = AddNode<KfOoTaven>(globals, "Automation");
    automation->SetTavenType(TavenType::Automation);
    auto* empty = AddNode<KfOoTaven>(globals, "Empty");
    KfMakeTomTaven maker(item);
    KfTomTaven::List list;

    EXPECT_EQ(maker.MakeKcfTaven(list, *automation, item.GetConfig()), nullptr);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(maker.MakeKcfTaven(list, *empty, item.GetConfig()), nullptr);
    EXPECT_EQ(warnings,
              std::vector<std::string>{
                  "WARN#There is no graph in TAVEN. This TAVEN is not exported.(/Project/GlobalTAVENs/Empty)"});
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(maker.GetMakerSucceeded(), 1);
}

TEST_F(KfMakeKcfTaven, CategoryTavensAreSharedByIdentityAndRefuseRandomAndOtherPlaces)
{
    KfOoTaven* modulated = AddTaven(category, "Modulated", TavenActionType::AutoModulation);
    KfOoTaven* random = AddTaven(category, "Random", TavenActionType::Random);
    random->SetTavenControl(AddControl("Speed", 3));
    KfOoTaven* global = AddTaven(globals, "Global");
    KfMakeTomTaven maker(item);

    const KfTomTaven::List made = maker.MakeKcfTavens(item.GetConfig(), {modulated, random, global, modulated});
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0], made[2]);
    EXPECT_EQ(made[0]->GetControlType(), 5 << 16);
    EXPECT_EQ(made[0]->GetControlId(), 0);
    EXPECT_EQ(made[1]->GetControlType(), 1 << 16);
    EXPECT_EQ(made[1]->GetControlId(), 3);
    EXPECT_EQ(item.GetConfig()->GetCategoryTavens(), (KfTomTaven::List{made[0], made[1]}));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "ERR#Can not set random for TAVEN category. : /Project/Category/Random",
                            "ERR#TAVEN reference type is set to something other than category. : "
                            "/Project/GlobalTAVENs/Global"}));
    EXPECT_EQ(maker.GetMakerSucceeded(), 0);
}

TEST_F(KfMakeKcfTaven, UsageMapMarksControlsByTheirPositionAndReportsThoseBeyondIt)
{
    SetConfigControls(300);
    KfOoTaven* ninth = AddTaven(category, "Ninth");
    ninth->SetTavenControl(AddControl("C9", 109));
    KfOoTaven* byVariable = AddTaven(category, "ByVariable");
    auto* variable = AddNode<KfOoGameVariable>(tree.get(), "Wind");
    variable->SetVariableId(100);
    byVariable->SetGlobalTavenControl(variable);
    KfOoTaven* far = AddTaven(category, "Far");
    far->SetTavenControl(AddControl("C256", 356));
    KfOoTaven* unknown = AddTaven(category, "Unknown");
    unknown->SetTavenControl(AddControl("Gone", 9999));

    KfMakeTomTaven maker(item);
    ByteVector map;
    maker.MakeControlUsageMap(map, item.GetConfig(), {ninth, byVariable, far, unknown});
    ByteVector expected(32, 0);
    expected[1] = 0x02;
    EXPECT_EQ(map, expected);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("ERR#", 0), 0u);
    EXPECT_NE(messages[0].find("Control256"), std::string::npos);
    EXPECT_EQ(maker.GetMakerSucceeded(), 0);

    // A map shorter than its bits is widened rather than written past.
    ByteVector shortMap;
    maker.ConvertReferences(*ninth, shortMap, item.GetConfig(), nullptr);
    EXPECT_EQ(shortMap, expected);
}

TEST_F(KfMakeKcfTaven, CueSheetTavensAreReusedUnlessCutToARange)
{
    KfMakeKcfItemBase cueItem(item);
    cueItem.SetCueSheet(KfMakeBinary::ConfigItem::NewTomCueSheetRoot());
    KfOoTaven* local = AddTaven(cueSheet, "Local");
    local->SetTavenControl(AddControl("Speed", 4));
    KfOoTaven* global = AddTaven(globals, "Global");
    KfMakeTomTaven maker(cueItem);
    const auto& sheet = cueItem.GetCueSheet();
    const Guid nil{};

    KfTomTaven* once = maker.MakeTomTaven(sheet, item.GetConfig(), *local, 0.0, 0.0, nil);
    EXPECT_EQ(maker.MakeTomTaven(sheet, item.GetConfig(), *local, 0.0, 0.0, nil), once);
    KfTomTaven* cut = maker.MakeTomTaven(sheet, item.GetConfig(), *local, 0.0, 500.0, nil);
    EXPECT_NE(cut, once);
    EXPECT_EQ(sheet->GetTavens(), (KfTomTaven::List{once, cut}));
    ASSERT_EQ(sheet->GetTavenControls().size(), 1u);
    EXPECT_EQ(sheet->GetTavenControls()[0]->GetName(), "Speed");
    EXPECT_EQ(sheet->GetTavenControls2(), sheet->GetTavenControls());
    EXPECT_EQ(once->GetControlId(), 4);
    EXPECT_EQ(once->GetName(), "Local");

    Guid offset{};
    reinterpret_cast<unsigned char*>(&offset)[0] = 1;
    KfTomTaven* shifted = maker.MakeTomTaven(sheet, item.GetConfig(), *global, 0.0, 0.0, offset);
    const auto* source = reinterpret_cast<const unsigned char*>(&global->GetOoUniqId());
    const auto* made = reinterpret_cast<const unsigned char*>(&shifted->GetGuid());
    EXPECT_EQ(made[0], static_cast<unsigned char>(source[0] + 1));
    EXPECT_EQ(made[1], source[1]);
    EXPECT_EQ(sheet->GetGlobalTavens(), KfTomTaven::List{shifted});
    ASSERT_EQ(sheet->GetKcfReferences().size(), 1u);
    EXPECT_EQ(sheet->GetKcfReferences()[0]->GetType(), 4);
    EXPECT_EQ(sheet->GetKcfReferences()[0]->GetName(), "Global");
    // Looked up by its own identity, the shifted one is not found.
    EXPECT_NE(maker.MakeTomTaven(sheet, item.GetConfig(), *global, 0.0, 0.0, nil), shifted);
}

class KfMakeKcfMixerTaven : public KfMakeKcfTaven {
protected:
    KfMakeKcfMixerTaven()
    {
        setting = AddNode<KfOoDspSetting>(tree.get(), "Mixer");
        bus = AddNode<KfOoDspBus>(setting, "Master");
        control = AddControl("Speed", 9);
    }

    KfOoMixerTaven* AddMixerTaven(const char* name, double defaultValue, bool withGraph = true)
    {
        auto* mixerTaven = AddNode<KfOoMixerTaven>(setting, name);
        mixerTaven->SetTavenControl(control);
        mixerTaven->SetDefaultControlValue(defaultValue);
        auto* graph = AddNode<KfOoMixerTavenGraph>(mixerTaven, "Graph");
        graph->SetBus(withGraph ? bus : nullptr);
        AddNode<KfOoTavenPoint>(graph, "Point");
        return mixerTaven;
    }

    KfOoDspSetting* setting = nullptr;
    KfOoDspBus* bus = nullptr;
    KfOoTavenControl* control = nullptr;
};

TEST_F(KfMakeKcfMixerTaven, DisagreeingDefaultsOfOneControlWarnOnceAndAllAreKept)
{
    AddMixerTaven("A", 0.5);
    AddMixerTaven("B", 0.5004);
    KfOoMixerTaven* third = AddMixerTaven("C", 0.6);

    const KfTomMixerTaven::List made = KfMakeKcfTomMixerTaven(item).ConvertSettingMixerTavens(*setting);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "Mixer (Mixer) has a pair of mixer TAVENs with the same TAVEN controls (Speed) , but "
                            "their default control values are different. The default control value for either one "
                            "will be ignored."});
    EXPECT_TRUE(made[2]->GetGuid() == third->GetOoUniqId());
    EXPECT_FLOAT_EQ(made[2]->GetDefaultControlValue(), 0.6f);
    EXPECT_EQ(made[2]->GetControlId(), 9);
    EXPECT_EQ(made[2]->GetControlType(), 65536);
    EXPECT_EQ(made[2]->GetGraphs().size(), 1u);
    EXPECT_EQ(item.GetProperties()->Succeeded, 1);
}

TEST_F(KfMakeKcfMixerTaven, WithoutControlIsAnErrorAndWithoutGraphsAWarning)
{
    AddMixerTaven("NoControl", 0.5)->SetTavenControl(nullptr);
    AddMixerTaven("NoGraph", 0.5, false);

    const KfTomMixerTaven::List made = KfMakeKcfTomMixerTaven(item).ConvertSettingMixerTavens(*setting);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0]->GetGraphs().empty());
    EXPECT_EQ(warnings.back(), "WARN#There is no graph in TAVEN. This TAVEN is not exported.(/Project/Mixer/NoGraph)");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("NoControl"), std::string::npos);
    EXPECT_EQ(item.GetProperties()->Succeeded, 0);
}

TEST_F(KfMakeKcfTaven, BusNamesForGraphsFollowTheFirstTavenGraphBusMap)
{
    std::vector<KfTomStringValue*> busNames{nullptr};
    for (const char* name : {"Master", "Reverb"}) {
        auto* entry = item.NewBuildObject<KfTomStringValue>();
        entry->SetStringValue(name);
        busNames.push_back(entry);
    }
    item.GetConfig()->SetBusNames(busNames);
    KfMakeKcfTomBusNameListForTavenGraph converter(item);

    converter.Convert(tree.get());
    EXPECT_TRUE(item.GetConfig()->GetBusNamesForTavenGraph().empty());

    auto* root = AddNode<KfOoBusMapRootFolder>(AddNode<KfOoBaseFolder>(tree.get(), "Folder"), "BusMap");
    auto* map = AddNode<KfOoBusMapTavenGraph>(AddNode<KfOoBusMapFolder>(root, "Sub"), "ForGraphs");
    map->SetDspBusName0("Reverb");
    map->SetDspBusName1("Reverb");
    map->SetDspBusName2("Nowhere");
    map->SetDspBusName3("Master");
    converter.Convert(tree.get());
    EXPECT_EQ(item.GetConfig()->GetBusNamesForTavenGraph(),
              (std::vector<KfTomStringValue*>{busNames[2], busNames[2], nullptr, busNames[1], nullptr, nullptr,
                                              nullptr, nullptr}));
}

} // namespace
