#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editing/KfDspFxCreation.h"
#include "editing/KfObjectCreation.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "project/KfModelIncludes.h"
#include "project/core/EffectPluginManager.h"
#include "tests/editing/EditingTestTree.h"
#include "tests/project/ObjectEventRecorder.h"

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
}

} // namespace
