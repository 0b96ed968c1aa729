#include "project/KfProjectDspSettingsUtility.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/components/UpdateObjectData.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "tests/project/ObjectEventRecorder.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;
using QivTest::AddChild;
using U = KfProjectDspSettingsUtility;

// One DSP setting with the buses Main and Sub and two snapshots holding the
// same buses (the second one without Sub); Main carries two compressors and
// a surrounder. A second setting has no snapshot.
class DspSharedEditTest : public ::testing::Test {
protected:
    struct Holder {
        Selka2Object* object = nullptr;
        KfOoDspBus* main = nullptr;
        KfOoDspBus* sub = nullptr;
        KfOoDspFxComp* firstComp = nullptr;
        KfOoDspFxComp* secondComp = nullptr;
        KfOoDspFxSurrounder* surrounder = nullptr;
    };

    DspSharedEditTest()
    {
        Core().SetRoot(root);
        auto* settings = AddChild<KfOoDspSettingFolder>(AddChild<KfOoGlobalFolder>(root, "Global"), "DspSettings");
        auto* mixer = AddChild<KfOoDspSetting>(settings, "Mixer");
        snapshots[0] = Fill(AddChild<KfOoDspSettingSnapshot>(mixer, "Snap1"), true);
        snapshots[1] = Fill(AddChild<KfOoDspSettingSnapshot>(mixer, "Snap2"), false);
        setting = Fill(mixer, true);
        alone = AddChild<KfOoDspBus>(AddChild<KfOoDspSetting>(settings, "Alone"), "Main");
        Core().RegisterComponent(&events);
    }

    Holder Fill(Selka2Object* parent, bool withSub)
    {
        Holder holder{parent};
        holder.main = AddChild<KfOoDspBus>(parent, "Main");
        if (withSub)
            holder.sub = AddChild<KfOoDspBus>(parent, "Sub");
        holder.firstComp = AddChild<KfOoDspFxComp>(holder.main, "Comp");
        holder.secondComp = AddChild<KfOoDspFxComp>(holder.main, "Comp2");
        holder.surrounder = AddChild<KfOoDspFxSurrounder>(holder.main, "Surrounder");
        holder.surrounder->SetDisplayName("Surround");
        AddChild<KfOoDspBusLink>(holder.main, "Link");
        return holder;
    }

    KfCoreManager& Core() { return context.Core(); }

    QivTest::ProjectTestContext context;
    QivTest::ObjectEventRecorder events;
    KfOoKestoForgeV2Root* root = KfProjectGenerator::CreateRoot();
    Holder setting;
    Holder snapshots[2];
    KfOoDspBus* alone = nullptr;
};

TEST_F(DspSharedEditTest, SharedFieldsAreTheStructureOfASettingWithSnapshots)
{
    auto* link = setting.main->GetLastChild();
    const struct {
        const char* what;
        Selka2Object* object;
        const char* key;
        bool shared;
    } cases[] = {
        {"bus name", setting.main, "SelkaName", true},
        {"bus display name", snapshots[0].main, "DisplayName", true},
        {"bus volume", setting.main, "Volume", false},
        {"send", link, "BusSend", true},
        {"send type", link, "BusSendType", true},
        {"bypass", setting.secondComp, "Bypass", true},
        {"side chain", setting.firstComp, "SideChainInputBus", true},
        {"surrounder configuration", setting.surrounder, "ConfigMaxDelayTime", true},
        {"surrounder delay", setting.surrounder, "DelayTime", false},
        {"setting without snapshot", alone, "SelkaName", false},
        {"no object", nullptr, "SelkaName", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U::IsDspItemListField(c.object, c.key), c.shared) << c.what;
}

TEST_F(DspSharedEditTest, RenamingABusRenamesItsCounterpartsInOneUpdate)
{
    ASSERT_TRUE(U::SetValueToDspItemList(&Core(), nullptr, setting.main, "SelkaName",
                                         Selka2Variant(std::string("Front")), Selka2Variant()));
    EXPECT_EQ(snapshots[0].main->GetName(), "Front");
    EXPECT_EQ(snapshots[1].main->GetName(), "Front");
    // The edited object itself is left to the caller.
    EXPECT_EQ(setting.main->GetName(), "Main");
    ASSERT_EQ(events.updated.size(), 1u);
    ASSERT_EQ(events.updated[0].size(), 2u);
    EXPECT_EQ(events.updated[0][0].GetOldValue(), Selka2Variant(std::string("Main")));
}

TEST_F(DspSharedEditTest, AGivenOldValueGoesIntoEveryRecord)
{
    const Selka2Variant on(static_cast<int>(DspFxBypassType::On));
    const Selka2Variant off(static_cast<int>(DspFxBypassType::Off));
    ASSERT_TRUE(U::SetValueToDspItemList(
        &Core(), nullptr,
        Qivx::Core::UpdateObjectData(setting.firstComp, "Bypass", Qivx::TypeInfoOf<DspFxBypassType>(), off, on)));
    ASSERT_EQ(events.updated.size(), 1u);
    ASSERT_EQ(events.updated[0].size(), 2u);
    for (const auto& record : events.updated[0])
        EXPECT_EQ(record.GetOldValue(), on);
}

TEST_F(DspSharedEditTest, ASideChainPointsAtTheSameNamedBusOfEachSnapshot)
{
    ASSERT_TRUE(U::SetValueToDspItemList(&Core(), nullptr, setting.firstComp, "SideChainInputBus",
                                         Selka2Variant(static_cast<Selka2Object*>(setting.sub)), Selka2Variant()));
    EXPECT_EQ(snapshots[0].firstComp->GetSideChainInputBus(), snapshots[0].sub);
    EXPECT_EQ(snapshots[1].firstComp->GetSideChainInputBus(), nullptr);
    EXPECT_EQ(snapshots[0].secondComp->GetSideChainInputBus(), nullptr);
    EXPECT_EQ(setting.firstComp->GetSideChainInputBus(), nullptr);
}

TEST_F(DspSharedEditTest, BypassReachesOnlyTheSameCompressorAndItsParameterList)
{
    const Selka2Variant on(static_cast<int>(DspFxBypassType::On));
    ASSERT_TRUE(U::SetValueToDspItemList(&Core(), nullptr, setting.secondComp, "Bypass", on, Selka2Variant()));
    for (const Holder& snapshot : snapshots) {
        EXPECT_EQ(snapshot.secondComp->GetBypass(), DspFxBypassType::On);
        EXPECT_EQ(snapshot.firstComp->GetBypass(), DspFxBypassType::Off);
        // The plug-in's list is built from the new value.
        ASSERT_FALSE(snapshot.secondComp->GetParameters().empty());
        EXPECT_EQ(snapshot.secondComp->GetParameters().back().key, "Bypass");
        EXPECT_EQ(snapshot.secondComp->GetParameters().back().value, 1.0f);
    }
    EXPECT_EQ(setting.secondComp->GetBypass(), DspFxBypassType::Off);
}

TEST_F(DspSharedEditTest, ALowerMaximumDelayCarriesTheDelayAlongWithAMessage)
{
    snapshots[0].surrounder->SetDelayTime(80.0f);
    snapshots[1].surrounder->SetDelayTime(20.0f);
    context.ClearLines();
    ASSERT_TRUE(U::SetValueToDspItemList(&Core(), nullptr, setting.surrounder, "ConfigMaxDelayTime",
                                         Selka2Variant(50.0f), Selka2Variant()));
    EXPECT_EQ(snapshots[0].surrounder->GetConfigMaxDelayTime(), 50.0f);
    EXPECT_EQ(snapshots[0].surrounder->GetDelayTime(), 50.0f);
    EXPECT_EQ(snapshots[1].surrounder->GetConfigMaxDelayTime(), 50.0f);
    EXPECT_EQ(snapshots[1].surrounder->GetDelayTime(), 20.0f);
    EXPECT_EQ(context.LinesOfLevel(KfLogInfo),
              std::vector<std::string>{"The Surround \"DelayTime\" value on the Snap1 side has been updated to "
                                       "\"80 -> 50\" by updating the \"ConfigMaxDelayTime\" of the Surround."});
}

TEST_F(DspSharedEditTest, AnUnknownFieldChangesNothing)
{
    EXPECT_FALSE(U::SetValueToDspItemList(&Core(), nullptr, setting.main, "NoSuchField",
                                          Selka2Variant(std::string("x")), Selka2Variant()));
    EXPECT_TRUE(U::SetValueToDspItemList(&Core(), nullptr, setting.main, "NoSuchField",
                                         Selka2Variant(std::string("x")), Selka2Variant(std::string("y"))));
    EXPECT_TRUE(events.updated.empty());
    EXPECT_EQ(snapshots[0].main->GetName(), "Main");
}

} // namespace
