#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "editing/KfDspFxCreation.h"
#include "editing/KfObjectCreation.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "project/KfModelIncludes.h"
#include "project/core/EffectPluginManager.h"
#include "tests/editing/EditingTestTree.h"
#include "tests/project/ObjectEventRecorder.h"
#include "tests/support/FakeEffectPlugin.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

// A mixer with buses "BusA", "BusA" and "BusB" and two snapshots: the
// first holds the same buses, the second only "BusB".
class DspFxCreationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core().RegisterComponent(&recorder);
        setting = Add<KfOoDspSetting>(tree.tree.Global(), "Mixer");
        for (const char* name : {"BusA", "BusA", "BusB"})
            Add<KfOoDspBus>(setting, name);
        auto* first = Add<KfOoDspSettingSnapshot>(setting, "S1");
        for (const char* name : {"BusA", "BusA", "BusB"})
            Add<KfOoDspBus>(first, name);
        Add<KfOoDspBus>(Add<KfOoDspSettingSnapshot>(setting, "S2"), "BusB");
    }
    void TearDown() override { Core().UnregisterComponent(&recorder); }

    KfCoreManager& Core() { return tree.tree.Core(); }
    template <class T>
    T* Add(Selka2Object* parent, const std::string& name)
    {
        T* object = tree.tree.Add<T>(parent, name);
        object->SetDisplayName(name);
        return object;
    }
    static std::vector<Selka2Object*> Children(Selka2Object* parent)
    {
        std::vector<Selka2Object*> found;
        for (Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
            found.push_back(child);
        return found;
    }
    Selka2Object* Nth(Selka2Object* parent, size_t index) { return Children(parent).at(index); }

    QivTest::CueSheetTree tree;
    QivTest::ObjectEventRecorder recorder;
    KfOoDspSetting* setting = nullptr;
};

TEST_F(DspFxCreationTest, EffectGoesToTheFirstSameNamedBusOfEachPlaceInOneEvent)
{
    recorder.Clear();
    const size_t steps = Core().GetSelka2Manager()->GetUndoManager()->GetHistory().size();
    KfOoDspFxBase* effect =
        Utils::CreateObject_KfOoDspFxBase(&Core(), setting, "BusA", TypeInfoOf<KfOoDspFxReverb>(), nullptr);
    ASSERT_NE(effect, nullptr);
    Selka2Object* snapshot = Nth(setting, 3);
    EXPECT_EQ(effect->GetParent(), Nth(setting, 0));
    EXPECT_EQ(Children(Nth(setting, 1)).size(), 0u);
    EXPECT_EQ(Children(Nth(snapshot, 0)).size(), 1u);
    EXPECT_EQ(Children(Nth(snapshot, 1)).size(), 0u);
    ASSERT_EQ(recorder.created.size(), 1u);
    EXPECT_EQ(recorder.created[0].size(), 2u);
    EXPECT_EQ(recorder.created[0][0], effect);
    EXPECT_EQ(Core().GetSelka2Manager()->GetUndoManager()->GetHistory().size(), steps + 1);

    EXPECT_EQ(Utils::CreateObject_KfOoDspFxBase(&Core(), setting, "NoBus", TypeInfoOf<KfOoDspFxReverb>(), nullptr),
              nullptr);
}

// The equalisers are plug-in effects of the renderer: a listed plug-in
// gives them their bands and their plug-in fields.
TEST_F(DspFxCreationTest, ListedPluginEqualisersGetTheirBandsInOrder)
{
    CustomPluginSubInformation listed;
    listed.vendorName = "Maker";
    listed.effectName = "Band:EQ";
    listed.pluginType = 4;
    Core().GetEffectPluginManager()->RegisterPlugin(listed);
    for (const Qivx::TypeInfo& type : {TypeInfoOf<KfOoDspFx32BandEQ>(), TypeInfoOf<KfOoDspFxChannelSplitEQ>()}) {
        auto* effect = dynamic_cast<KfOoDspFxCustomPlugin*>(
            CreateObjectUtility(&Core(), Nth(setting, 2), type, "Maker/Band:EQ", -1, 0.0, nullptr, nullptr));
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetEffectName(), "Band:EQ");
        EXPECT_EQ(effect->GetVendorName(), "Maker");
        std::vector<Selka2Object*> bands = Children(effect);
        ASSERT_EQ(bands.size(), 32u);
        EXPECT_EQ(bands.front()->GetName(), "Filter01");
        EXPECT_EQ(bands[9]->GetName(), "Filter10");
        EXPECT_EQ(bands.back()->GetName(), "Filter32");
    }
    // The plug-in's name through the name rules, unique among the siblings.
    EXPECT_EQ(Nth(Nth(setting, 2), 0)->GetName(), "Band_EQ");
    EXPECT_EQ(Nth(Nth(setting, 2), 1)->GetName(), "Band_EQ_0");
}

TEST_F(DspFxCreationTest, PluginEffectIsClonedIntoTheSnapshotsWithItsOwnIdentity)
{
    CustomPluginSubInformation listed;
    listed.vendorName = "Maker";
    listed.effectName = "Echo";
    listed.pluginType = 2;
    Core().GetEffectPluginManager()->RegisterPlugin(listed);
    KfOoDspFxCustomPlugin* effect = Utils::CreateObject_KfOoDspFxCustomPlugin(
        &Core(), setting, "BusA", TypeInfoOf<KfOoDspFxCustomPlugin>(), "Maker", "Echo", nullptr);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetParent(), Nth(setting, 0));
    EXPECT_EQ(effect->GetDisplayName(), "Echo");
    Selka2Object* snapshot = Nth(setting, 3);
    ASSERT_EQ(Children(Nth(snapshot, 0)).size(), 1u);
    EXPECT_TRUE(Children(Nth(snapshot, 1)).empty());
    auto* clone = static_cast<KfOoDspFxCustomPlugin*>(Nth(Nth(snapshot, 0), 0));
    EXPECT_EQ(clone->GetEffectName(), "Echo");
    EXPECT_NE(clone->GetOoUniqId(), effect->GetOoUniqId());
}

// Own-format plug-ins describe their configuration and parameters apart:
// both lists are appended to what the instance's parameters gave.
TEST_F(DspFxCreationTest, PluginParametersComeFromTheInstanceAndOwnFormatDescriptions)
{
    EffectPluginManager& manager = *Core().GetEffectPluginManager();
    auto kind = QivTest::InstallFakePluginKind(manager);
    for (int type : {2, 4}) {
        const std::string name = "Fx" + std::to_string(type);
        manager.RegisterPlugin(QivTest::FakePluginDescription(name, "Maker", type));
        kind->SetInitialParameters(name, {{" Mix ", 0.25f}});
        kind->SetDescriptions(name, {{"Size", 2.0f}}, {{"Gain", 0.5f}});
    }
    auto make = [&](const char* requested) {
        return dynamic_cast<KfOoDspFxCustomPlugin*>(CreateObjectUtility(
            &Core(), Nth(setting, 2), TypeInfoOf<KfOoDspFxCustomPlugin>(), requested, -1, 0.0, nullptr, nullptr));
    };
    using Entries = std::vector<std::pair<std::string, float>>;
    auto entries = [](const FloatFieldValues& values) {
        Entries found;
        for (const auto& value : values)
            found.emplace_back(value.key, value.value);
        return found;
    };

    KfOoDspFxCustomPlugin* own = make("Maker/Fx4");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->GetFxInstanceID(), 0);
    EXPECT_EQ(entries(own->GetParameters()), (Entries{{"Mix", 0.25f}, {"Gain", 0.5f}}));
    EXPECT_EQ(entries(own->GetConfigParameters()), (Entries{{"Size", 2.0f}}));

    KfOoDspFxCustomPlugin* other = make("Maker/Fx2");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(entries(other->GetParameters()), (Entries{{"Mix", 0.25f}}));
    EXPECT_TRUE(other->GetConfigParameters().empty());
}

// A new IR reverb, in the setting and cloned into a snapshot, hands its
// instance the project's IR list; the IR folder is made when missing.
TEST_F(DspFxCreationTest, IRReverbInstancesReceiveTheProjectsIRList)
{
    QTemporaryDir project;
    ASSERT_TRUE(project.isValid());
    const std::string projectDir = project.path().toStdString();
    tree.tree.Add<KfOoProjectV2>(tree.tree.Root(), "Game")->SetProjectFilePath(projectDir + "/Game.ksfgproject");
    EffectPluginManager& manager = *Core().GetEffectPluginManager();
    auto kind = QivTest::InstallFakePluginKind(manager);
    manager.RegisterPlugin(QivTest::FakePluginDescription("IRReverb", "QIVTONE", 3));
    const std::string initial = R"(<PluginState IRList="" ProcessorState=""/>)";
    kind->SetInitialState("IRReverb", Qivx::Sprock::PluginChunk{3, {}, {initial.begin(), initial.end()}, {}});

    auto* effect = dynamic_cast<KfOoDspFxIRReverb*>(Utils::CreateObject_KfOoDspFxCustomPlugin(
        &Core(), setting, "BusA", TypeInfoOf<KfOoDspFxIRReverb>(), "QIVTONE", "IRReverb", nullptr));
    ASSERT_NE(effect, nullptr);
    auto* clone = dynamic_cast<KfOoDspFxIRReverb*>(Nth(Nth(Nth(setting, 3), 0), 0));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetFxInstanceID(), effect->GetFxInstanceID());
    for (KfOoDspFxIRReverb* reverb : {effect, clone}) {
        EXPECT_TRUE(reverb->IsPluginStateRestored());
        const auto state =
            manager.GetPluginState(static_cast<std::uint64_t>(reverb->GetFxInstanceID()), false).componentState;
        // The state written for the instance, not the one it started with.
        EXPECT_EQ(std::string(state.begin(), state.begin() + std::min<size_t>(4, state.size())), "QIV!");
    }
    auto* folder = Qivx::Selka::FindChildOf<KfOoIRReverbItemFolder>(tree.tree.Root());
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->GetIsEdited());
    EXPECT_TRUE(QDir(QString::fromStdString(projectDir + "/IRReverb")).exists());

    // A folder path outside the project is project data, never made.
    QTemporaryDir elsewhere;
    folder->SetIRFolderAbsolutePath(elsewhere.path().toStdString() + "/IR");
    ASSERT_NE(Utils::CreateObject_KfOoDspFxCustomPlugin(&Core(), setting, "BusB", TypeInfoOf<KfOoDspFxIRReverb>(),
                                                        "QIVTONE", "IRReverb", nullptr),
              nullptr);
    EXPECT_FALSE(QDir(elsewhere.path() + "/IR").exists());
}

TEST_F(DspFxCreationTest, PluginEffectNeedsAListedVendorAndName)
{
    CustomPluginSubInformation listed;
    listed.vendorName = "Maker";
    listed.effectName = "Echo";
    std::vector<CustomPluginSubInformation> entries{listed};
    EXPECT_EQ(Utils::FindPluginInformation(entries, "Maker", "Echo"), entries.begin());
    EXPECT_EQ(Utils::FindPluginInformation(entries, "maker", "Echo"), entries.end());

    for (const char* name : {"a", "a/b/c", "/x", "Maker/Echo"})
        EXPECT_EQ(CreateObjectUtility(&Core(), Nth(setting, 2), TypeInfoOf<KfOoDspFxCustomPlugin>(), name, -1, 0.0,
                                      nullptr, nullptr),
                  nullptr)
            << name;
    EXPECT_EQ(Utils::CreateObject_KfOoDspFxCustomPlugin(&Core(), setting, "BusB",
                                                        TypeInfoOf<KfOoDspFxCustomPlugin>(), "Maker", "Echo", nullptr),
              nullptr);
    EXPECT_TRUE(Children(Nth(setting, 2)).empty());
}

TEST_F(DspFxCreationTest, SendWithoutDestinationIsLoggedOncePerPlace)
{
    tree.tree.Context().ClearLines();
    Selka2Object* link =
        Utils::CreateDspSettingItem(&Core(), Nth(setting, 2), TypeInfoOf<KfOoDspBusLink>(), nullptr, nullptr, "");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(static_cast<KfOoDspBusLink*>(link)->GetBusSend(), nullptr);
    EXPECT_EQ(Children(Nth(Nth(setting, 3), 2)).size(), 1u);
    EXPECT_EQ(Children(Nth(Nth(setting, 4), 0)).size(), 1u);
    EXPECT_EQ(tree.tree.Errors(),
              std::vector<std::string>(3, "Failed to create BusLink. Destination bus is not found."));

    auto* target = static_cast<KfOoDspBus*>(Nth(setting, 0));
    auto* sent = static_cast<KfOoDspBusLink*>(
        Utils::CreateDspSettingItem(&Core(), Nth(setting, 2), TypeInfoOf<KfOoDspBusLink>(), target, nullptr, "Send"));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetBusSend(), target);
    auto* twin = static_cast<KfOoDspBusLink*>(Nth(Nth(Nth(setting, 3), 2), 1));
    EXPECT_EQ(twin->GetName(), "Send");
    EXPECT_EQ(twin->GetBusSend(), Nth(Nth(setting, 3), 0));
    // S2 has no "BusA": its send reaches the setting's, which stands for it.
    auto* fallback = static_cast<KfOoDspBusLink*>(Nth(Nth(Nth(setting, 4), 0), 1));
    EXPECT_EQ(fallback->GetName(), "Send");
    EXPECT_EQ(fallback->GetBusSend(), target);
    EXPECT_EQ(tree.tree.Errors().size(), 3u) << "the second send is made whole everywhere";
}

} // namespace
