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
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using U = KfDspSettingsUtility;

// Global folder / settings / "Mixer" with MasterOut and Reverb (two echoes),
// snapshot "Night" (Reverb with one echo, Stray) and snapshot "Day" (Reverb
// with two echoes); a second setting "Alt" with Aux and Reverb.
class KfDspSettingsUtilityTest : public ::testing::Test {
protected:
    KfDspSettingsUtilityTest() : global(QivTest::AddNode<KfOoGlobalFolder>(nullptr, "Global"))
    {
        auto* folder = QivTest::AddNode<KfOoDspSettingFolder>(global, "Settings");
        mixer = QivTest::AddNode<KfOoDspSetting>(folder, "Mixer");
        master = QivTest::AddNode<KfOoDspBusMaster>(mixer, "MasterOut");
        reverb = QivTest::AddNode<KfOoDspBus>(mixer, "Reverb");
        QivTest::AddNode<KfOoDspFxEcho>(reverb, "Echo1");
        echo2 = QivTest::AddNode<KfOoDspFxEcho>(reverb, "Echo2");
        night = QivTest::AddNode<KfOoDspSettingSnapshot>(mixer, "Night");
        nightReverb = QivTest::AddNode<KfOoDspBus>(night, "Reverb");
        QivTest::AddNode<KfOoDspFxEcho>(nightReverb, "Echo1");
        stray = QivTest::AddNode<KfOoDspBus>(night, "Stray");
        day = QivTest::AddNode<KfOoDspSettingSnapshot>(mixer, "Day");
        dayReverb = QivTest::AddNode<KfOoDspBus>(day, "Reverb");
        QivTest::AddNode<KfOoDspFxEcho>(dayReverb, "Echo1");
        dayEcho2 = QivTest::AddNode<KfOoDspFxEcho>(dayReverb, "Echo2");
        auto* alt = QivTest::AddNode<KfOoDspSetting>(folder, "Alt");
        QivTest::AddNode<KfOoDspBus>(alt, "Aux");
        QivTest::AddNode<KfOoDspBus>(alt, "Reverb");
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

std::vector<std::string> ChildNames(const Selka2Object* parent)
{
    std::vector<std::string> names;
    for (const Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        names.push_back(child->GetName());
    return names;
}

// Snapshots come first, then the master bus; a snapshot's buses follow the
// setting's order with its master bus first, a bus the setting lacks right
// after it. Every move is a recorded step.
TEST(KfDspSettingsUtilitySortTest, PutsSnapshotsMasterAndSnapshotBusesInTheSettingsOrder)
{
    Qivx::Core::ComponentManager core;
    core.Initialize();
    auto* setting = QivTest::AddNode<KfOoDspSetting>(nullptr, "Mixer");
    core.SetRoot(setting);
    QivTest::AddNode<KfOoDspBus>(setting, "Aux");
    QivTest::AddNode<KfOoDspBusMaster>(setting, "MasterOut");
    auto* night = QivTest::AddNode<KfOoDspSettingSnapshot>(setting, "Night");
    QivTest::AddNode<KfOoDspBus>(setting, "Reverb");
    QivTest::AddNode<KfOoDspSettingSnapshot>(setting, "Day");
    QivTest::AddNode<KfOoDspBus>(night, "Reverb");
    QivTest::AddNode<KfOoDspBusMaster>(night, "MasterOut");
    QivTest::AddNode<KfOoDspBus>(night, "Aux");
    QivTest::AddNode<KfOoDspBus>(night, "Stray");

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

}  // namespace
