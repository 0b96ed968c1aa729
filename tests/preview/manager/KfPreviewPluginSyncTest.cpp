#include "preview/KfPreviewPluginSync.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfPluginStateXml.h"
#include "project/KfProjectGenerator.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/FakeEffectPlugin.h"

// What a plug-in's own editor changed reaches the project: its parameter
// list, and a new impulse-response list for every IR reverb of the mixers.
namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Zel2::QivKestoForge::KfPreview::SyncCustomPluginParameters;
using Qivx::Zel2::QivKestoForge::KfPreview::UpdateIRReverbParameters;
using QivTest::AddChild;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A state whose IR list names the files.
PluginChunk StateWithIRList(const std::vector<std::string>& files)
{
    std::string list = "<Global FFTBlockSize=\"512\">";
    for (const std::string& file : files)
        list += "<Impulse path=\"" + file + "\"/>";
    list += "</Global>";
    PluginStateXml::Document document;
    document.nodes.emplace_back().name = "PluginState";
    document.nodes.back().SetAttribute("IRList", list);
    document.nodes.back().SetAttribute("ProcessorState", "<Params/>");
    return PluginChunk{3, {}, Bytes(document.ToString(1)), {}};
}

class KfPreviewPluginSyncTest : public ::testing::Test {
protected:
    KfPreviewPluginSyncTest()
    {
        Core().SetRoot(root);
        AddChild<KfOoProjectV2>(root, "Game")->SetProjectFilePath("/work/Game/Game.ksfgproject");
        irItems = AddChild<KfOoIRReverbItemFolder>(root, "IRReverb");
        irItems->SetIRFolderAbsolutePath("/work/Game/IRReverb");
        auto* globals = AddChild<KfOoGlobalFolder>(root, "Global");
        mixer = AddChild<KfOoDspSetting>(AddChild<KfOoDspSettingFolder>(globals, "DspSettings"), "Mixer");
        bus = AddChild<KfOoDspBus>(mixer, "Bus");
        AddChild<KfOoUserSettings>(root, "UserSettings")->SetCurrentDspSetting(mixer);
        kind->SetInitialState("IRReverb", StateWithIRList({}));
        kind->SetInitialParameters("Echo", {{"Gain", 0.5F}, {"Mix", 0.25F}});
        Plugins().RegisterPlugin(QivTest::FakePluginDescription("IRReverb", "QIVTONE", 3));
        Plugins().RegisterPlugin(QivTest::FakePluginDescription("Echo", "Maker", 2));
    }
    ~KfPreviewPluginSyncTest() override { Plugins().ReleaseAllPluginInstances(); }

    KfCoreManager& Core() { return context.Core(); }
    EffectPluginManager& Plugins() { return *Core().GetEffectPluginManager(); }
    template <class T>
    T* Effect(const std::string& effectName, const std::string& vendor, int type)
    {
        auto* effect = AddChild<T>(bus, effectName);
        effect->SetEffectName(effectName);
        effect->SetVendorName(vendor);
        effect->SetDspFxPluginType(static_cast<DspFxPluginType>(type));
        effect->SetFxInstanceID(
            static_cast<int>(Plugins().GetPluginIDWithCreatePluginIntance(effectName, vendor, type, "")));
        return effect;
    }
    static std::uint64_t Id(const KfOoDspFxCustomPlugin* effect)
    {
        return static_cast<std::uint64_t>(effect->GetFxInstanceID());
    }

    QivTest::ProjectTestContext context;
    KfOoKestoForgeV2Root* root = KfProjectGenerator::CreateRoot();
    KfOoIRReverbItemFolder* irItems = nullptr;
    KfOoDspSetting* mixer = nullptr;
    KfOoDspBus* bus = nullptr;
    std::shared_ptr<QivTest::FakeEffectPluginKind> kind = QivTest::InstallFakePluginKind(Plugins());
};

TEST_F(KfPreviewPluginSyncTest, OnlyALiveParameterThatMovedMoreThanTheToleranceIsStored)
{
    auto* echo = Effect<KfOoDspFxCustomPlugin>("Echo", "Maker", 2);
    echo->SetParameters({{"Gain", 0.5F}, {"Mix", 0.25F}});
    // Below the tolerance, and NaN against NaN: nothing is stored.
    Plugins().SetParameterValue(Id(echo), 0, 0.5F + std::ldexp(1.0F, -24));
    SyncCustomPluginParameters(&Core(), echo);
    EXPECT_EQ(echo->GetParameters()[0].value, 0.5F);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    echo->SetParameters({{"Gain", 0.5F}, {"Mix", nan}});
    Plugins().SetParameterValue(Id(echo), 1, nan);
    SyncCustomPluginParameters(&Core(), echo);
    EXPECT_EQ(echo->GetParameters()[0].value, 0.5F);

    Plugins().SetParameterValue(Id(echo), 0, 0.51F);
    SyncCustomPluginParameters(&Core(), echo);
    ASSERT_EQ(echo->GetParameters().size(), 2u);
    EXPECT_EQ(echo->GetParameters()[0].key, "Gain");
    EXPECT_FLOAT_EQ(echo->GetParameters()[0].value, 0.51F);

    // Without an instance the effect is left alone.
    auto* idle = AddChild<KfOoDspFxCustomPlugin>(bus, "Idle");
    idle->SetParameters({{"Gain", 0.1F}});
    SyncCustomPluginParameters(&Core(), idle);
    EXPECT_FLOAT_EQ(idle->GetParameters()[0].value, 0.1F);
}

// Three IR reverbs select a.wav, b.wav and c.wav of the old list; the
// plug-in reports a new one. Each keeps its impulse response where the new
// list still has it (at k of N: k / (N - 1)) and gets 0 where it is gone.
TEST_F(KfPreviewPluginSyncTest, EveryIRReverbOfTheMixersSelectsItsResponseInTheNewList)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        AddChild<KfOoIRReverbItem>(irItems, name)->SetIRWaveName(name);
    auto* notifying = Effect<KfOoDspFxIRReverb>("IRReverb", "QIVTONE", 3);
    auto* second = Effect<KfOoDspFxIRReverb>("IRReverb", "QIVTONE", 3);
    auto* third = Effect<KfOoDspFxIRReverb>("IRReverb", "QIVTONE", 3);
    for (const auto& [newList, expected] :
         {std::tuple{std::vector<std::string>{"0first.wav", "b.wav", "c.wav"}, std::vector<float>{0.0F, 0.5F, 1.0F}},
          std::tuple{std::vector<std::string>{"b.wav"}, std::vector<float>{0.0F, 0.0F, 0.0F}}}) {
        // a.wav, b.wav, c.wav again, each selected by one effect.
        for (KfOoIRReverbItem* item : FindChildObjects<KfOoIRReverbItem>(irItems, false, false))
            KfProjectGenerator::DeleteObjectWithoutUndo(&Core(), item);
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            AddChild<KfOoIRReverbItem>(irItems, name)->SetIRWaveName(name);
        notifying->SetIrIndex(0.0F);
        second->SetIrIndex(0.5F);
        third->SetIrIndex(1.0F);
        Plugins().RestorePluginState(Id(notifying), false, StateWithIRList(newList));

        UpdateIRReverbParameters(&Core(), notifying);
        EXPECT_FLOAT_EQ(notifying->GetIrIndex(), expected[0]) << newList.size();
        EXPECT_FLOAT_EQ(second->GetIrIndex(), expected[1]) << newList.size();
        EXPECT_FLOAT_EQ(third->GetIrIndex(), expected[2]) << newList.size();
        // The project's items follow the plug-in's list.
        std::vector<std::string> items;
        for (KfOoIRReverbItem* item : FindChildObjects<KfOoIRReverbItem>(irItems, false, false))
            items.push_back(item->GetName());
        std::sort(items.begin(), items.end());
        EXPECT_EQ(items, newList);
    }
}

} // namespace

namespace {

TEST_F(KfPreviewPluginSyncTest, ThePeriodicPassStoresEveryLiveEffectAndLeavesOthersAlone)
{
    auto* echo = Effect<KfOoDspFxCustomPlugin>("Echo", "Maker", 2);
    echo->SetParameters({{"Gain", 0.5F}, {"Mix", 0.25F}});
    auto* idle = AddChild<KfOoDspFxCustomPlugin>(bus, "Idle");
    idle->SetParameters({{"Gain", 0.75F}});
    Plugins().SetParameterValue(Id(echo), 1, 0.5F);
    Qivx::Zel2::QivKestoForge::KfPreview::SyncPluginParameters(&Core());
    ASSERT_EQ(echo->GetParameters().size(), 2u);
    EXPECT_EQ(echo->GetParameters()[1].value, 0.5F);
    ASSERT_EQ(idle->GetParameters().size(), 1u);
    EXPECT_EQ(idle->GetParameters()[0].value, 0.75F);
}

// An id that names no instance of the manager (a project file may carry one,
// and released ids are never handed out again) has no live parameters: the
// stored ones stay, whether the pass reaches the effect or it is asked alone.
TEST_F(KfPreviewPluginSyncTest, AnIdWithoutALiveInstanceLeavesTheStoredParameters)
{
    auto* echo = Effect<KfOoDspFxCustomPlugin>("Echo", "Maker", 2);
    echo->SetParameters({{"Gain", 0.5F}, {"Mix", 0.25F}});
    auto* stale = AddChild<KfOoDspFxCustomPlugin>(bus, "Stale");
    stale->SetEffectName("Echo");
    stale->SetVendorName("Maker");
    stale->SetDspFxPluginType(static_cast<DspFxPluginType>(2));
    stale->SetFxInstanceID(static_cast<int>(Id(echo) + 40));
    stale->SetParameters({{"Gain", 0.75F}, {"Mix", 0.125F}});
    const FloatFieldValues stored = stale->GetParameters();

    Qivx::Zel2::QivKestoForge::KfPreview::SyncPluginParameters(&Core());
    EXPECT_EQ(stale->GetParameters(), stored);
    SyncCustomPluginParameters(&Core(), stale);
    EXPECT_EQ(stale->GetParameters(), stored);

    // Once the manager lets its instances go, the live effect's id is one.
    Plugins().ReleaseAllPluginInstances();
    SyncCustomPluginParameters(&Core(), echo);
    ASSERT_EQ(echo->GetParameters().size(), 2u);
    EXPECT_EQ(echo->GetParameters()[1].value, 0.25F);
}

} // namespace
