#include "model/KfDspSettingsUtility.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/components/ComponentManager.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFxBuiltin.h"
#include "model/KfOoProject.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using U = KfDspSettingsUtility;

template <class T>
T* Add(Selka2Object* parent, const std::string& name)
{
    auto* object = new T();
    object->SetName(name);
    if (parent)
        Qivx::Selka::AppendChild(parent, object);
    return object;
}

// Global folder / settings / "Mixer" with MasterOut and Reverb (two echoes),
// snapshot "Night" (Reverb with one echo, Stray) and snapshot "Day" (Reverb
// with two echoes); a second setting "Alt" with Aux and Reverb.
class KfDspSettingsUtilityTest : public ::testing::Test {
protected:
    KfDspSettingsUtilityTest() : global(Add<KfOoGlobalFolder>(nullptr, "Global"))
    {
        auto* folder = Add<KfOoDspSettingFolder>(global, "Settings");
        mixer = Add<KfOoDspSetting>(folder, "Mixer");
        master = Add<KfOoDspBusMaster>(mixer, "MasterOut");
        reverb = Add<KfOoDspBus>(mixer, "Reverb");
        Add<KfOoDspFxEcho>(reverb, "Echo1");
        echo2 = Add<KfOoDspFxEcho>(reverb, "Echo2");
        night = Add<KfOoDspSettingSnapshot>(mixer, "Night");
        nightReverb = Add<KfOoDspBus>(night, "Reverb");
        Add<KfOoDspFxEcho>(nightReverb, "Echo1");
        stray = Add<KfOoDspBus>(night, "Stray");
        day = Add<KfOoDspSettingSnapshot>(mixer, "Day");
        dayReverb = Add<KfOoDspBus>(day, "Reverb");
        Add<KfOoDspFxEcho>(dayReverb, "Echo1");
        dayEcho2 = Add<KfOoDspFxEcho>(dayReverb, "Echo2");
        auto* alt = Add<KfOoDspSetting>(folder, "Alt");
        Add<KfOoDspBus>(alt, "Aux");
        Add<KfOoDspBus>(alt, "Reverb");
    }
    ~KfDspSettingsUtilityTest() override { Qivx::Selka::DeleteTree(global); }

    std::vector<Selka2Object*> Family(Selka2Object* object)
    {
        std::vector<Selka2Object*> list;
        U::GetDspItemList(object, list);
        return list;
    }

    KfOoGlobalFolder* global;
    KfOoDspSetting* mixer;
    KfOoDspBus* master;
    KfOoDspBus* reverb;
    KfOoDspFxEcho* echo2;
    KfOoDspSettingSnapshot* night;
    KfOoDspBus* nightReverb;
    KfOoDspBus* stray;
    KfOoDspSettingSnapshot* day;
    KfOoDspBus* dayReverb;
    KfOoDspFxEcho* dayEcho2;
};

} // namespace

TEST_F(KfDspSettingsUtilityTest, FamiliesSpanTheSettingAndItsSnapshots)
{
    EXPECT_EQ(Family(reverb), (std::vector<Selka2Object*>{nightReverb, dayReverb}));
    // Only a bus with a second echo has a counterpart of the second echo.
    EXPECT_EQ(Family(echo2), (std::vector<Selka2Object*>{dayEcho2}));
    EXPECT_EQ(Family(night), (std::vector<Selka2Object*>{mixer, day}));
    EXPECT_EQ(Family(mixer), (std::vector<Selka2Object*>{night, day}));
    EXPECT_EQ(U::GetSameNamedBuses(dayReverb), (std::vector<KfOoDspBus*>{dayReverb, reverb, nightReverb}));
}

TEST_F(KfDspSettingsUtilityTest, SnapshotBusesMapOntoTheSettingsBuses)
{
    EXPECT_EQ(U::GetSettingBusIndex(dayReverb), 1);
    EXPECT_EQ(U::GetSettingBusIndex(master), 0);
    EXPECT_EQ(U::GetSettingBusIndex(stray), -1);
    EXPECT_EQ(U::GetOwningDspSetting(dayEcho2), mixer);
    EXPECT_EQ(U::FindOwningDspSettingOrSnapshot(dayEcho2), day);
    EXPECT_EQ(U::FindOwningDspSettingOrSnapshot(echo2), mixer);
    EXPECT_EQ(U::FindDspBusByName(mixer, "Stray"), nullptr);
    EXPECT_EQ(U::FindDspBusByName(night, "Stray"), stray);
}

TEST_F(KfDspSettingsUtilityTest, BusNamesAreDistinctAndSortedWithMasterOutFirstOnRequest)
{
    EXPECT_EQ(U::GetDspItemNames(global, false), (std::vector<std::string>{"Aux", "MasterOut", "Reverb", "Stray"}));
    EXPECT_EQ(U::GetDspItemNames(global, true), (std::vector<std::string>{"MasterOut", "Aux", "Reverb", "Stray"}));
}

TEST_F(KfDspSettingsUtilityTest, SnapshotBusesStandForTheSettingsBuses)
{
    // The stray bus has no counterpart, so the result is shorter.
    EXPECT_EQ(U::GetSettingBusesOf({nightReverb, stray, master}), (std::vector<KfOoDspBus*>{reverb, master}));
    EXPECT_TRUE(U::GetSettingBusesOf({}).empty());
    reverb->SetAppliedSnapshot(day);
    master->SetAppliedSnapshot(night);
    EXPECT_EQ(U::GetBusesWithAppliedSnapshot(mixer), (std::vector<KfOoDspBus*>{master, dayReverb}));
}

namespace {

std::vector<std::string> ChildNames(const Selka2Object* parent)
{
    std::vector<std::string> names;
    for (const Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        names.push_back(child->GetName());
    return names;
}

} // namespace

// Snapshots come first, then the master bus; a snapshot's buses follow the
// setting's order with its master bus first, a bus the setting lacks right
// after it. Every move is a recorded step.
TEST(KfDspSettingsUtilitySortTest, PutsSnapshotsMasterAndSnapshotBusesInTheSettingsOrder)
{
    Qivx::Core::ComponentManager core;
    core.Initialize();
    auto* setting = Add<KfOoDspSetting>(nullptr, "Mixer");
    core.SetRoot(setting);
    Add<KfOoDspBus>(setting, "Aux");
    Add<KfOoDspBusMaster>(setting, "MasterOut");
    auto* night = Add<KfOoDspSettingSnapshot>(setting, "Night");
    Add<KfOoDspBus>(setting, "Reverb");
    Add<KfOoDspSettingSnapshot>(setting, "Day");
    Add<KfOoDspBus>(night, "Reverb");
    Add<KfOoDspBusMaster>(night, "MasterOut");
    Add<KfOoDspBus>(night, "Aux");
    Add<KfOoDspBus>(night, "Stray");

    const std::vector<Selka2Object*> moved = U::SortDSPSettingObjects(&core, setting);
    EXPECT_EQ(ChildNames(setting), (std::vector<std::string>{"Night", "Day", "MasterOut", "Aux", "Reverb"}));
    EXPECT_EQ(ChildNames(night), (std::vector<std::string>{"MasterOut", "Stray", "Aux", "Reverb"}));
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.front(), night);
    EXPECT_FALSE(core.GetSelka2Manager()->GetUndoManager()->GetHistory().empty());

    // A sorted setting keeps its order.
    U::SortDSPSettingObjects(&core, setting);
    EXPECT_EQ(ChildNames(setting), (std::vector<std::string>{"Night", "Day", "MasterOut", "Aux", "Reverb"}));
    EXPECT_EQ(ChildNames(night), (std::vector<std::string>{"MasterOut", "Stray", "Aux", "Reverb"}));
    EXPECT_TRUE(U::SortDSPSettingObjects(nullptr, setting).empty());
    core.Shutdown();
}
