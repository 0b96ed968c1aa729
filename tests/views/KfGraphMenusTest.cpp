#include "views/KfGraphCreationMenus.h"
#include "views/KfTavenGraphMenu.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include "editing/KfEditRanges.h"
#include "editing/ProjectUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/core/EffectPluginManager.h"
#include "registry/KfTavenGraphTypeAttribute.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/FakeEffectPlugin.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;

constexpr int kBusSend0 = 21;
constexpr int kBusSend7 = 28;
constexpr int kTaven0 = 30;

// The texts of the actions carrying each graph type, and the title of the
// menu each sits in.
struct MenuEntries {
    std::map<int, std::vector<std::string>> texts;
    std::map<int, std::string> menuTitles;
};

MenuEntries EntriesOf(const TavenGraphMenu& menu)
{
    MenuEntries entries;
    for (QAction* action : menu.actions) {
        const int type = action->data().toInt();
        entries.texts[type].push_back(action->text().toStdString());
        if (auto* owner = qobject_cast<QMenu*>(action->parent()))
            entries.menuTitles[type] = owner->title().toStdString();
    }
    return entries;
}

class TavenGraphMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string message;
        ASSERT_TRUE(ProjectUtility::LoadProject(QivTest::CopySampleProject(folder), &context.Core(), nullptr, message))
            << message;
        settingsRoot = FindChildObject<KfOoGlobalFolder>(context.Core().GetRootObject(), false, false);
        ASSERT_NE(settingsRoot, nullptr);
    }

    QTemporaryDir folder;
    QivTest::ProjectTestContext context;
    KfOoGlobalFolder* settingsRoot = nullptr;
};

TEST_F(TavenGraphMenuTest, WithoutTavenEveryOfferedTypeAndEveryBusIsListed)
{
    const TavenGraphMenu menu = Utils::BuildTavenGraphMenu(nullptr, nullptr, settingsRoot);
    const std::unique_ptr<QMenu> owned(menu.menu);
    const MenuEntries entries = EntriesOf(menu);

    for (int type = kBusSend0; type <= kBusSend7; ++type)
        EXPECT_EQ(entries.texts.at(type), (std::vector<std::string>{"EQ", "MasterOut", "Reverb"})) << type;
    // The TAVEN control the type addresses names the entry.
    const auto* taven0 = GetTavenGraphTypeInfo(kTaven0);
    ASSERT_NE(taven0, nullptr);
    EXPECT_EQ(entries.texts.at(kTaven0), std::vector<std::string>{taven0->GraphName + " (Distance)"});
    EXPECT_EQ(entries.menuTitles.at(kTaven0), taven0->GraphGroup);

    // Types without an attribute usable for a TAVEN are left out.
    for (int type = 0; type < 200; ++type) {
        const auto* attribute = GetTavenGraphTypeInfo(type);
        if (!attribute || !attribute->IsUsableFor(1)) {
            EXPECT_EQ(entries.texts.count(type), 0u) << type;
        }
    }

    // A group is one submenu, holding the bus-send submenus titled by type.
    std::multiset<std::string> groups;
    for (QAction* entry : menu.menu->actions())
        if (entry->menu())
            groups.insert(entry->menu()->title().toStdString());
    for (const std::string& group : groups)
        EXPECT_EQ(groups.count(group), 1u) << group;
    const auto* send0 = GetTavenGraphTypeInfo(kBusSend0);
    EXPECT_EQ(entries.menuTitles.at(kBusSend0), send0->GraphName);
    EXPECT_EQ(groups.count(send0->GraphGroup), 1u);
}

TEST_F(TavenGraphMenuTest, TypesAndBusesTheTavenUsesAreNotOffered)
{
    auto* taven = QivTest::AddChild<KfOoTaven>(settingsRoot, "Menu");
    QivTest::AddChild<KfOoTavenGraph>(taven, "Volume")->SetControlDestinationType(TavenControlGraphType::Volume);
    QivTest::AddChild<KfOoTavenGraph>(taven, "Send")->SetControlDestinationType(TavenControlGraphType::BusSend0);
    auto* busMap = QivTest::AddChild<KfOoBusMap>(taven, "Map");
    busMap->SetDspBusName0("Reverb");

    QMenu parent;
    const TavenGraphMenu menu = Utils::BuildTavenGraphMenu(taven, &parent, settingsRoot);
    EXPECT_EQ(menu.menu->parent(), &parent);
    const MenuEntries entries = EntriesOf(menu);
    EXPECT_EQ(entries.texts.count(1), 0u);
    EXPECT_EQ(entries.texts.count(kBusSend0), 0u);
    EXPECT_EQ(entries.texts.at(kBusSend0 + 1), (std::vector<std::string>{"EQ", "MasterOut"}));
    EXPECT_EQ(entries.texts.count(kTaven0), 1u);
}

TEST(GraphCreationMenusTest, OnlyAutomatableWritableParametersGetAnEntry)
{
    EffectPluginManager manager;
    auto kind = QivTest::InstallFakePluginKind(manager);
    manager.RegisterPlugin(QivTest::FakePluginDescription("Synth", "Maker", kEffectPluginVst3));
    kind->SetInitialParameters("Synth", {{"Cutoff", 0.5f}, {"Meter", 0.0f}, {"Gain", 1.0f}, {"Level", 0.2f}});
    kind->SetParameterInfos("Synth", {{10, true, false, false}, {11, false, false, false}, {12, true, false, false},
                                      {13, true, true, false}});
    KfOoCueSynthInstrumentPluginTrack track;
    track.SetBoundPluginId(static_cast<int>(manager.GetPluginIDWithCreatePluginIntance("Synth", "Maker", 3, "")));
    ASSERT_NE(track.GetBoundPluginId(), 0);

    const GraphMenuSet set = Utils::CreateGraphMenus(&manager, &track);
    std::vector<std::unique_ptr<QMenu>> owned(set.menus.begin(), set.menus.end());
    ASSERT_EQ(set.menus.size(), 2);
    EXPECT_EQ(set.menus[0]->title(), "Create MIDI CC Graph");
    EXPECT_EQ(set.menus[1]->title(), "Create Plugin Parameter Graph");
    EXPECT_EQ(set.actions.size(), 130u);
    EXPECT_EQ(set.actions.at(0)->text(), "CC1");
    EXPECT_EQ(set.actions.at(127)->text(), "CC128");
    EXPECT_EQ(set.actions.at(128)->text(), "Cutoff");
    EXPECT_EQ(set.actions.at(130)->text(), "Gain");
    EXPECT_EQ(set.actions.count(129), 0u);
    EXPECT_EQ(set.actions.count(131), 0u);
    for (const auto& [key, action] : set.actions)
        EXPECT_EQ(action->data().toInt(), 55) << key;
    EXPECT_EQ(set.menus[1]->actions().size(), 2);
    EXPECT_EQ(kind->GetRecord().parameterInfoQueries.size(), 4u);
}

TEST(GraphCreationMenusTest, TrackWithoutInstanceHasNoParameterEntries)
{
    EffectPluginManager manager;
    EXPECT_EQ(manager.GetPluginParameterCount(0), 0u);
    EXPECT_EQ(manager.GetPluginParameterInfo(0, 0), PluginParameterInfo());
    KfOoCueSynthInstrumentPluginTrack track;
    const GraphMenuSet set = Utils::CreateGraphMenus(&manager, &track);
    std::vector<std::unique_ptr<QMenu>> owned(set.menus.begin(), set.menus.end());
    EXPECT_EQ(set.actions.size(), 128u);
    EXPECT_TRUE(set.menus[1]->actions().isEmpty());
}

} // namespace
