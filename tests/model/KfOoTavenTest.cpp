#include <gtest/gtest.h>

#include <string>

#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoProject.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "tests/model/KfPermissionTable.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;
using QivTest::AddNode;
using QivTest::OwnedTree;

namespace {

// Points the send at `bus` where the link class can hold a destination.
template <class Link>
bool AimSend(Link& link, KfOoDspBus* bus)
{
    if constexpr (requires { link.SetBusSend(bus); }) {
        link.SetBusSend(bus);
        return true;
    } else {
        return false;
    }
}

} // namespace

TEST(KfOoTavenTest, ClassesAllowTheirActions)
{
    QivTest::ExpectPermissions({
        {&KfOoTaven::Create, "DUCR"},
        {&KfOoTavenGraph::Create, "D-C-"},
        {&KfOoTavenPoint::Create, "D-C-"},
        {&KfOoTavenLink::Create, "DUCR"},
        {&KfOoTavenControlFolder::Create, "----"},
        {&KfOoMixerTaven::Create, "D--R"},
        {&KfOoMixerTavenGraph::Create, "D---"},
        {&KfOoGlobalTavenFolder::Create, "----"},
        {&KfOoReferenceTavenFolder::Create, "----"},
        {&KfOoSwitchVariable::Create, "----"},
        {&KfOoGameVariable::Create, "DUCR"},
        {&KfOoGameVariableFolder::Create, "----"},
        {&KfOoSelector::Create, "DUCR"},
        {&KfOoSelectorLabel::Create, "DUCR"},
        {&KfOoSelectorFolder::Create, "----"},
        {&KfOoKavun::Create, "DUCR"},
        {&KfOoKavunFolder::Create, "----"},
        {&KfOoParamPallet::Create, "D-CR"},
        {&KfOoParamBase::Create, "D--R"},
        {&KfOoParam::Create, "D---"},
        {&KfOoParamOutputKsrRackNum::Create, "D--R"},
        {&KfOoParamPlayerFader::Create, "D--R"},
        {&KfOoParamSoundRendererBase::Create, "D--R"},
        {&KfOoParamSoundRenderer::Create, "D--R"},
        {&KfOoParamNativeSoundRenderer::Create, "D--R"},
    });
}

TEST(KfOoTavenTest, FixedTavenControlsCannotBeDeleted)
{
    KfOoTavenControl control;
    EXPECT_FALSE(control.CanCopy() || control.CanDuplicate());
    EXPECT_TRUE(control.CanRename());
    const struct {
        unsigned int id;
        bool deletable;
    } cases[] = {{0, false}, {15, false}, {16, true}, {0xFFFFFFFFu, true}};
    for (const auto& c : cases) {
        control.SetControlId(c.id);
        EXPECT_EQ(control.CanDelete(), c.deletable) << c.id;
    }
}

TEST(KfOoTavenTest, ControlIdAndNameFollowTheLastLink)
{
    KfOoTaven taven;
    taven.SetStoredControlName("Stored");
    EXPECT_EQ(taven.GetTavenControlId(), 0xFFFFFFFFu);
    EXPECT_EQ(taven.GetTavenControlName(), "Stored");

    KfOoGameVariable variable;
    variable.SetName("Speed");
    variable.SetVariableId(7);
    taven.SetGlobalTavenControl(&variable);
    EXPECT_EQ(taven.GetControlLinkKind(), 1);
    EXPECT_EQ(taven.GetTavenControlId(), 7u);
    EXPECT_EQ(taven.GetTavenControlName(), "Speed");

    KfOoTavenControl control;
    control.SetName("TAVEN_3");
    control.SetControlId(3);
    taven.SetTavenControl(&control);
    EXPECT_EQ(taven.GetControlLinkKind(), 0);
    EXPECT_EQ(taven.GetTavenControlId(), 3u);
    EXPECT_EQ(taven.GetTavenControlName(), "TAVEN_3");

    // The link kind decides, not whichever source happens to be set.
    taven.SetTavenControl(nullptr);
    EXPECT_EQ(taven.GetTavenControlId(), 0xFFFFFFFFu);
    EXPECT_EQ(taven.GetTavenControlName(), "Stored");
}

TEST(KfOoTavenTest, ReferenceTypeComesFromTheTopmostMatchingAncestor)
{
    OwnedTree top(new KfOoBase());
    auto* sheet = AddNode<KfOoCueSheet>(top.get(), "Sheet");
    auto* underSheet = AddNode<KfOoReferenceTavenFolder>(sheet, "TAVEN");
    auto* globals = AddNode<KfOoGlobalTavenFolder>(top.get(), "GlobalTAVENs");
    auto* references = AddNode<KfOoReferenceTavenFolder>(top.get(), "TAVEN");
    auto* category = AddNode<KfOoCategory>(top.get(), "Category");
    auto* plain = AddNode<KfOoBase>(top.get(), "Plain");
    const struct {
        Selka2Object* parent;
        TavenReferenceType expected;
    } cases[] = {
        {underSheet, TavenReferenceType::CueLocal},
        {globals, TavenReferenceType::Global},
        {references, TavenReferenceType::Reference},
        {category, TavenReferenceType::Category},
        {plain, TavenReferenceType::Reference},
    };
    for (const auto& c : cases) {
        auto* taven = AddNode<KfOoTaven>(c.parent, "Taven");
        EXPECT_EQ(taven->GetTavenReferenceType(), c.expected) << c.parent->GetName();
    }
    KfOoTaven lone;
    EXPECT_EQ(lone.GetTavenReferenceType(), TavenReferenceType::Reference);
}

TEST(KfOoTavenTest, BusMapIsTheFirstBusMapChild)
{
    OwnedTree owner(new KfOoTaven());
    auto* taven = static_cast<KfOoTaven*>(owner.get());
    for (int index = 0; index < 8; ++index)
        EXPECT_EQ(taven->GetBusMapBusName(index), "") << index;

    AddNode<KfOoTavenGraph>(taven, "Volume");
    auto* first = AddNode<KfOoBusMapCustom>(taven, "First");
    auto* second = AddNode<KfOoBusMap>(taven, "Second");
    first->SetDspBusName3("Reverb");
    second->SetDspBusName3("Delay");
    EXPECT_EQ(taven->GetBusMap(), first);
    EXPECT_EQ(taven->GetBusMapBusName(0), "MasterOut");
    EXPECT_EQ(taven->GetBusMapBusName(3), "Reverb");
    EXPECT_EQ(taven->GetBusMapBusName(8), "");
    EXPECT_EQ(taven->GetBusMapBusName(-1), "");

    Qivx::Selka::Detach(first);
    Qivx::Selka::DeleteTree(first);
    EXPECT_EQ(taven->GetBusMap(), second);
}

TEST(KfOoTavenTest, EveryTavenInheritsTheBusMapBelowItsTreesTop)
{
    OwnedTree top(new KfOoBase());
    auto* cueSheet = AddNode<KfOoCueSheet>(top.get(), "Sheet");
    auto* taven = AddNode<KfOoTaven>(cueSheet, "Taven");
    EXPECT_EQ(taven->GetInheritedBusMap(), nullptr);

    auto* roots = AddNode<KfOoBusMapRootFolder>(top.get(), "BusMaps");
    EXPECT_EQ(taven->GetInheritedBusMap(), nullptr);
    AddNode<KfOoBusMapCustom>(roots, "Custom");
    auto* tavenMap = AddNode<KfOoBusMapTavenGraph>(roots, "TAVEN");
    // A bus map set on an ancestor plays no part.
    KfOoBusMap other;
    cueSheet->SetBusMap(&other);
    EXPECT_EQ(taven->GetInheritedBusMap(), tavenMap);

    // A TAVEN without a parent is its own top.
    OwnedTree lone(new KfOoTaven());
    auto* loneRoots = AddNode<KfOoBusMapRootFolder>(lone.get(), "BusMaps");
    auto* loneMap = AddNode<KfOoBusMapTavenGraph>(loneRoots, "TAVEN");
    EXPECT_EQ(static_cast<KfOoTaven*>(lone.get())->GetInheritedBusMap(), loneMap);
}

TEST(KfOoTavenTest, PointTakesTheTypeOfTheTavenOfItsGraph)
{
    OwnedTree owner(new KfOoTaven());
    auto* taven = static_cast<KfOoTaven*>(owner.get());
    taven->SetTavenType(TavenType::Automation);
    auto* point = AddNode<KfOoTavenPoint>(AddNode<KfOoTavenGraph>(taven, "Graph"), "Point");
    auto* automationPoint = AddNode<KfOoTavenPoint>(AddNode<KfOoPluginAutomationGraph>(taven, "Plugin"), "Point");
    auto* strayPoint = AddNode<KfOoTavenPoint>(taven, "Point");
    EXPECT_EQ(point->GetTavenType(), TavenType::Automation);
    EXPECT_EQ(automationPoint->GetTavenType(), TavenType::Taven);
    EXPECT_EQ(strayPoint->GetTavenType(), TavenType::Taven);
    EXPECT_EQ(KfOoTavenPoint().GetTavenType(), TavenType::Taven);
    EXPECT_STREQ(KfOoTavenPoint::GetDefaultName(), "Point");
}

TEST(KfOoTavenTest, MixerGraphCachesTheDestinationOfItsSend)
{
    KfOoMixerTavenGraph graph;
    EXPECT_EQ(graph.GetMixerTavenGraphType(), MixerTavenGraphType::Volume);
    KfOoDspBusLink link;
    KfOoDspBus target;
    const bool aimed = AimSend(link, &target);
    graph.SetBusLink(&link);
    EXPECT_EQ(graph.GetBusLink(), &link);
    EXPECT_EQ(graph.GetDstBus(), aimed ? &target : nullptr);
    graph.SetBusLink(nullptr);
    EXPECT_EQ(graph.GetBusLink(), nullptr);
    EXPECT_EQ(graph.GetDstBus(), nullptr);
}

TEST(KfOoTavenTest, KavunShowsTheFieldsOfItsType)
{
    const char* ducking[] = {"DecrementTime",      "HoldType",           "HoldTime",
                             "IncrementTime",      "ChangeParameter",    "Level",
                             "DecrementCurveType", "DecrementCurveStrength", "IncrementCurveType",
                             "IncrementCurveStrength"};
    const char* trigger[] = {"DecrementTavenModKeyFlag", "DecrementTavenModKey", "IncrementTavenModKeyFlag",
                             "IncrementTavenModKey"};
    KfOoKavun kavun;
    for (const char* field : ducking)
        EXPECT_TRUE(kavun.IsFieldVisible(field)) << field;
    for (const char* field : trigger)
        EXPECT_FALSE(kavun.IsFieldVisible(field)) << field;
    EXPECT_TRUE(kavun.IsFieldVisible("DestCategory"));

    kavun.SetKavunType(KavunType::Trigger);
    for (const char* field : ducking)
        EXPECT_FALSE(kavun.IsFieldVisible(field)) << field;
    for (const char* field : trigger)
        EXPECT_TRUE(kavun.IsFieldVisible(field)) << field;
    EXPECT_TRUE(kavun.IsFieldVisible("UsePauseFlag"));
}

TEST(KfOoTavenTest, GraphTargetNamesComeFromTheGlobalFolders)
{
    OwnedTree owner(new KfOoGlobalFolder());
    EXPECT_EQ(GetTavenGraphTargetName(TavenControlGraphType::BusSend0, owner.get()), "");
    EXPECT_EQ(GetTavenGraphTargetName(TavenControlGraphType::TAVEN0, owner.get()), "");

    auto* map = AddNode<KfOoBusMapTavenGraph>(AddNode<KfOoBusMapRootFolder>(owner.get(), "BusMaps"), "TAVEN");
    map->SetDspBusName0("");
    map->SetDspBusName7("Reverb");
    auto* controls = AddNode<KfOoTavenControlFolder>(owner.get(), "TAVEN-Controls");
    EXPECT_EQ(GetTavenGraphTargetName(TavenControlGraphType::TAVEN0, owner.get()), "");
    for (int id = 0; id < 16; ++id)
        AddNode<KfOoTavenControl>(controls, "Control" + std::to_string(id));

    const struct {
        TavenControlGraphType type;
        const char* expected;
    } cases[] = {
        {TavenControlGraphType::BusSend0, "-"},
        {TavenControlGraphType::BusSend7, "Reverb"},
        {TavenControlGraphType::TAVEN0, "Control0"},
        {TavenControlGraphType::TAVEN14, "Control14"},
        {TavenControlGraphType::TAVEN15, "Control15"},
        {TavenControlGraphType::TavenControlArbitrary, ""},
        {TavenControlGraphType::BusSendArbitrary, ""},
        {TavenControlGraphType::Volume, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTavenGraphTargetName(c.type, owner.get()), c.expected) << static_cast<int>(c.type);

    // Fewer controls than the type addresses.
    while (Selka2Object* last = controls->GetChildAt(1)) {
        Qivx::Selka::Detach(last);
        Qivx::Selka::DeleteTree(last);
    }
    EXPECT_EQ(GetTavenGraphTargetName(TavenControlGraphType::TAVEN0, owner.get()), "Control0");
    EXPECT_EQ(GetTavenGraphTargetName(TavenControlGraphType::TAVEN15, owner.get()), "-");
    EXPECT_EQ(GetTavenGraphTargetName(TavenControlGraphType::BusSend0, nullptr), "");
}

TEST(KfOoTavenTest, SwitchVariablesAnswerTheirOwnSwitchType)
{
    KfOoSwitchVariable plain;
    KfOoGameVariable variable;
    KfOoSelector selector;
    const KfOoSwitchVariable& asVariable = variable;
    const KfOoSwitchVariable& asSelector = selector;
    EXPECT_EQ(plain.GetSwitchType(), SwitchTypes::None);
    EXPECT_EQ(asVariable.GetSwitchType(), SwitchTypes::Range);
    EXPECT_EQ(asSelector.GetSwitchType(), SwitchTypes::Label);
    EXPECT_EQ(selector.GetVariableId(), 0);
    EXPECT_STREQ(KfOoGameVariable::GetDefaultName(), "GameVariable");

    KfOoSelectorLabel label;
    selector.SetDefaultSelectorLabel(&label);
    selector.SetSelectorLabelList({&label});
    OwnedTree copy(selector.Clone());
    const auto* cloned = static_cast<const KfOoSelector*>(copy.get());
    EXPECT_EQ(cloned->GetDefaultSelectorLabel(), &label);
    EXPECT_EQ(cloned->GetSelectorLabelList().size(), 1u);
}

TEST(KfOoTavenTest, ParameterObjectsStartWithTheirKind)
{
    using ParamType = KfOoParamBase::ParamType;
    KfOoParam param;
    EXPECT_EQ(param.GetParamType(), ParamType::None);
    EXPECT_FALSE(param.GetParamEnableFlag());
    EXPECT_EQ(param.GetParamValue(), 1.0f);

    KfOoParamPlayerFader fader;
    EXPECT_EQ(fader.GetParamType(), ParamType::PlayerFader);
    EXPECT_TRUE(fader.GetParamEnableFlag());
    EXPECT_TRUE(fader.GetFaderStatue());

    EXPECT_EQ(KfOoParamOutputKsrRackNum().GetParamType(), ParamType::OutputKsrRackId);
    EXPECT_EQ(KfOoParamSoundRenderer().GetParamType(), ParamType::ObjectBasedAudioSoundRendererType);
    KfOoParamNativeSoundRenderer native;
    EXPECT_EQ(native.GetParamType(), ParamType::NativeSoundRendererType);
    EXPECT_EQ(native.GetSoundRenderType(), KfOoParamSoundRendererBase::RendererType::KSR);
}

TEST(KfOoTavenTest, FoldersKeepTheirOwnDisplayNames)
{
    KfOoGlobalTavenFolder global;
    KfOoReferenceTavenFolder reference;
    reference.SetName("TAVEN");
    reference.SetDisplayName("References");
    global.SetDisplayName("Globals");
    EXPECT_EQ(reference.GetName(), "TAVEN");
    EXPECT_EQ(reference.GetDisplayName(), "References");
    EXPECT_EQ(static_cast<const KfOoGlobalTavenFolder&>(reference).GetDisplayName(), "References");
    EXPECT_EQ(global.GetDisplayName(), "Globals");
    EXPECT_STREQ(KfOoReferenceTavenFolder::GetDefaultName(), "TAVEN");
    EXPECT_STREQ(KfOoTavenControlFolder::GetDefaultName(), "TAVEN-Controls");
}
