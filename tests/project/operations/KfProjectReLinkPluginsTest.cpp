#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/KfObjectTreeSearch.h"
#include "project/KfObjectUtility.h"
#include "project/KfProjectDspSettingsUtility.h"
#include "tests/project/operations/ReLinkPassTest.h"
#include "tests/support/FakeEffectPlugin.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Parameters = QivTest::FakeEffectPluginKind::Parameters;
using Entry = std::pair<std::string, float>;

std::vector<Entry> Entries(const FloatFieldValues& values)
{
    std::vector<Entry> entries;
    for (const auto& value : values)
        entries.emplace_back(value.key, value.value);
    return entries;
}

FloatFieldValues Values(const std::vector<Entry>& entries)
{
    FloatFieldValues values;
    for (const auto& [key, value] : entries)
        values.emplace_back(key, value);
    return values;
}

// A DSP setting "Mixer" with the bus "Bus", and the fake plug-in kind
// installed: "Delay" (type 3, parameters Time and Mix), "Own" (type 4, the
// same parameters) and the IR reverb.
class ReLinkPluginsTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkPluginsTest()
    {
        mixer = tree.Add<KfOoDspSetting>(tree.GlobalFolder<KfOoDspSettingFolder>(), "Mixer");
        bus = tree.Add<KfOoDspBus>(mixer, "Bus");
        for (const char* name : {"Delay", "Own"})
            kind->SetInitialParameters(name, kLive);
        Manager().RegisterPlugin(QivTest::FakePluginDescription("Delay", "Maker", 3));
        Manager().RegisterPlugin(QivTest::FakePluginDescription("Own", "Maker", 4));
        Manager().RegisterPlugin(QivTest::FakePluginDescription("IRReverb", "QIVTONE", 3));
        Manager().RegisterPlugin(QivTest::FakePluginDescription("Synth", "Maker", 3));
    }

    EffectPluginManager& Manager() { return *tree.Core().GetEffectPluginManager(); }

    // A custom effect on the bus with a live instance of the plug-in.
    KfOoDspFxCustomPlugin* AddPlugin(const std::string& name, const std::string& effectName, DspFxPluginType type,
                                     const std::vector<Entry>& stored)
    {
        auto* plugin = tree.Add<KfOoDspFxCustomPlugin>(bus, name);
        plugin->SetEffectName(effectName);
        plugin->SetVendorName("Maker");
        plugin->SetDspFxPluginType(type);
        plugin->SetParameters(Values(stored));
        plugin->SetFxInstanceID(static_cast<int>(KfObjectUtility::CreateEffectPluginInstance(&Manager(), plugin)));
        return plugin;
    }

    // The values the pass sent to instances of the effect, in order.
    std::vector<std::pair<int, float>> SetsOf(const std::string& effectName) const
    {
        std::vector<std::pair<int, float>> sets;
        for (const auto& set : kind->GetRecord().parameterSets)
            if (set.effectName == effectName)
                sets.emplace_back(set.index, set.value);
        return sets;
    }

    const Parameters kLive{{"Time", 0.5f}, {"Mix", 0.25f}};
    std::shared_ptr<QivTest::FakeEffectPluginKind> kind = QivTest::InstallFakePluginKind(Manager());
    KfOoDspSetting* mixer = nullptr;
    KfOoDspBus* bus = nullptr;
};

TEST_F(ReLinkPluginsTest, StoredParameterListsFollowTheInstanceNamesOnly)
{
    struct Case {
        const char* what;
        std::vector<Entry> stored;
        bool replaced;
    };
    const std::vector<Case> cases{
        {"equal names, other values", {{"Time", 0.9f}, {"Mix", 0.1f}}, false},
        {"one more entry", {{"Time", 0.9f}, {"Mix", 0.1f}, {"Feedback", 0.3f}}, true},
        {"one entry less", {{"Time", 0.9f}}, true},
        {"a renamed entry", {{"Time", 0.9f}, {"Wet", 0.1f}}, true},
        {"no list", {}, true},
    };
    std::vector<KfOoDspFxCustomPlugin*> plugins;
    for (const Case& test : cases)
        plugins.push_back(AddPlugin(test.what, "Delay", DspFxPluginType::VST3, test.stored));

    EXPECT_TRUE(relink.ReLinkDspFxPluginState());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Entries(plugins[i]->GetParameters()), cases[i].replaced ? kLive : cases[i].stored) << cases[i].what;
    // The kept values then reach the instance.
    EXPECT_EQ(KfObjectUtility::GetPluginParameterList(&Manager(), static_cast<std::uint64_t>(plugins[0]->GetFxInstanceID())),
              cases[0].stored);
    EXPECT_TRUE(relink.GetPendingLogs().empty());
}

TEST_F(ReLinkPluginsTest, ListsWithoutALiveInstanceAndRendererEffectsAreLeftAsStored)
{
    const std::vector<Entry> stored{{"Time", 0.9f}};
    auto* noInstance = AddPlugin("NoInstance", "Missing", DspFxPluginType::VST3, stored);
    auto* released = AddPlugin("Released", "Delay", DspFxPluginType::VST3, stored);
    // An id of an instance released since keeps the stored list, not an empty one.
    released->SetFxInstanceID(7);
    Manager().RegisterPlugin(QivTest::FakePluginDescription("Delay", "QIVTONE", 3));
    auto* renderer = tree.Add<KfOoDspFxCustomPluginKsr>(bus, "Renderer");
    renderer->SetEffectName("Delay");
    renderer->SetParameters(Values(stored));
    renderer->SetFxInstanceID(static_cast<int>(KfObjectUtility::CreateEffectPluginInstance(&Manager(), renderer)));
    ASSERT_EQ(noInstance->GetFxInstanceID(), 0);
    ASSERT_NE(renderer->GetFxInstanceID(), 0);

    EXPECT_TRUE(relink.ReLinkDspFxPluginState());
    EXPECT_EQ(noInstance->GetFxInstanceID(), 0);
    for (auto* plugin : {noInstance, released, static_cast<KfOoDspFxCustomPlugin*>(renderer)})
        EXPECT_EQ(Entries(plugin->GetParameters()), stored) << plugin->GetName();
    EXPECT_EQ(SetsOf("Delay"), (std::vector<std::pair<int, float>>{{0, 0.9f}}));
}

TEST_F(ReLinkPluginsTest, OwnFormatPluginsReceiveNoParameterValues)
{
    const std::vector<Entry> stored{{"Time", 0.9f}, {"Mix", 0.1f}};
    auto* own = AddPlugin("Own", "Own", DspFxPluginType::QivKFXPlugin, stored);
    AddPlugin("Delay", "Delay", DspFxPluginType::VST3, stored);
    ASSERT_NE(own->GetFxInstanceID(), 0);

    EXPECT_TRUE(relink.ReLinkDspFxPluginState());
    EXPECT_TRUE(SetsOf("Own").empty());
    EXPECT_EQ(SetsOf("Delay"), (std::vector<std::pair<int, float>>{{0, 0.9f}, {1, 0.1f}}));
    EXPECT_EQ(Entries(own->GetParameters()), stored);
}

TEST_F(ReLinkPluginsTest, TheAudioFormatComesFromTheCurrentTargetsPreviewConfiguration)
{
    auto* settings = tree.Add<KfOoUserSettings>(tree.Root(), KfOoUserSettings::GetDefaultName());
    auto* target = tree.Add<KfOoTargetConfigPc>(tree.GlobalFolder<KfOoTargetConfigFolder>(), "PC");
    settings->SetCurrentTargetConfig(target);
    Manager().SetAudioFormat(2, 44100);

    // Without a preview configuration the default format replaces any other.
    EXPECT_TRUE(relink.ReLinkDspFxPluginState());
    EXPECT_EQ(Manager().GetOutputChannelCount(), 8);
    EXPECT_EQ(Manager().GetInputChannelCount(), 8);
    EXPECT_EQ(Manager().GetSamplingRate(), 48000);

    auto* preview = tree.Add<KfOoPreviewConfig>(target, "PreviewConfig");
    preview->SetKsrOutputChannels(6);
    preview->SetKsrOutputSamplingRate(96000);
    EXPECT_TRUE(relink.ReLinkDspFxPluginState());
    EXPECT_EQ(Manager().GetOutputChannelCount(), 6);
    EXPECT_EQ(Manager().GetSamplingRate(), 96000);
}

class ReLinkIRReverbTest : public ReLinkPluginsTest {
protected:
    ReLinkIRReverbTest()
    {
        project = tree.Add<KfOoProjectV2>(tree.Root(), "Game");
        project->SetProjectFilePath(folder.path().toStdString() + "/Game/Game.ksfgproject");
        snapshotBus = tree.Add<KfOoDspBus>(tree.Add<KfOoDspSettingSnapshot>(mixer, "Indoor"), "Bus");
        first = tree.Add<KfOoDspFxIRReverb>(bus, "Hall");
        second = tree.Add<KfOoDspFxIRReverb>(snapshotBus, "Hall");
    }

    std::vector<KfOoIRReverbItemFolder*> IRFolders() const
    {
        return FindChildObjects<KfOoIRReverbItemFolder>(tree.Root(), false, true);
    }
    std::string IRDirectory() const { return folder.path().toStdString() + "/Game/IRReverb"; }
    // The IR list that the instance now holds.
    std::string PushedIRList(const KfOoDspFxIRReverb* reverb)
    {
        const PluginChunk state =
            Manager().GetPluginState(static_cast<std::uint64_t>(reverb->GetFxInstanceID()), false);
        PluginStateXml::Document document;
        document.Parse(KfProjectDspSettingsUtility::ReadPluginStateText(state.componentState));
        const auto* element = document.FindElement("PluginState");
        const std::string* list = element ? element->FindAttribute("IRList") : nullptr;
        return list ? *list : "<none>";
    }

    QTemporaryDir folder;
    KfOoProjectV2* project = nullptr;
    KfOoDspBus* snapshotBus = nullptr;
    KfOoDspFxIRReverb* first = nullptr;
    KfOoDspFxIRReverb* second = nullptr;
};

TEST_F(ReLinkIRReverbTest, TwoReverbsMakeTheIRFolderAndItsDirectoryOnceAndGetTheIRList)
{
    const std::string kState = R"(<Plugin><PluginState IRList="" ProcessorState=""/></Plugin>)";
    kind->SetInitialState("IRReverb", PluginChunk{3, {}, {kState.begin(), kState.end()}, {}});

    EXPECT_TRUE(relink.ReLinkDspFxPluginState());
    ASSERT_EQ(IRFolders().size(), 1u);
    EXPECT_EQ(IRFolders()[0]->GetIRFolderAbsolutePath(), IRDirectory());
    EXPECT_TRUE(QDir(QString::fromStdString(IRDirectory())).exists());
    EXPECT_EQ(kind->GetRecord().created, (std::vector<std::string>{"IRReverb", "IRReverb"}));
    for (const KfOoDspFxIRReverb* reverb : {first, second}) {
        EXPECT_NE(reverb->GetFxInstanceID(), 0);
        EXPECT_TRUE(reverb->IsPluginStateRestored());
        EXPECT_NE(PushedIRList(reverb).find("IRFilePath=\"" + IRDirectory() + "\""), std::string::npos)
            << PushedIRList(reverb);
    }
    EXPECT_NE(first->GetFxInstanceID(), second->GetFxInstanceID());

    // A second run finds the folder and makes no other.
    EXPECT_TRUE(relink.ReLinkDspFxPluginState());
    EXPECT_EQ(IRFolders().size(), 1u);
    EXPECT_EQ(kind->GetRecord().created.size(), 2u);
}

// Ids a file carries were handed out by no manager of this process; kept,
// each would name whichever instance the pass makes next under it.
TEST_F(ReLinkIRReverbTest, IdsFromAFileNameNoInstanceEvenOnceThePassMakesOneUnderThem)
{
    // The manager's first instance will be the first reverb's, id 1.
    second->SetFxInstanceID(1);
    auto* delay = tree.Add<KfOoDspFxCustomPlugin>(bus, "Delay");
    delay->SetEffectName("Delay");
    delay->SetVendorName("Maker");
    delay->SetDspFxPluginType(DspFxPluginType::VST3);
    delay->SetParameters(Values({{"Time", 0.9f}, {"Mix", 0.1f}}));
    delay->SetFxInstanceID(1);

    EXPECT_TRUE(relink.ReLinkDspFxPluginState());
    // Each reverb holds an instance of its own.
    EXPECT_EQ(kind->GetRecord().created, (std::vector<std::string>{"IRReverb", "IRReverb"}));
    for (const KfOoDspFxIRReverb* reverb : {first, second})
        EXPECT_NE(Manager().GetPluginType(static_cast<std::uint64_t>(reverb->GetFxInstanceID())), 0)
            << reverb->GetParent()->GetParent()->GetName();
    EXPECT_NE(first->GetFxInstanceID(), second->GetFxInstanceID());
    // The effect's stored values reach no reverb's instance and stay its own.
    EXPECT_EQ(delay->GetFxInstanceID(), 0);
    EXPECT_TRUE(SetsOf("IRReverb").empty());
    EXPECT_EQ(Entries(delay->GetParameters()), (std::vector<Entry>{{"Time", 0.9f}, {"Mix", 0.1f}}));
}

TEST_F(ReLinkIRReverbTest, WithoutAProjectFilePathNothingIsMadeAndTheStateIsStillPushed)
{
    project->SetProjectFilePath("");

    EXPECT_TRUE(relink.ReLinkDspFxPluginState());
    EXPECT_TRUE(IRFolders().empty());
    EXPECT_FALSE(QDir("/IRReverb").exists());
    EXPECT_TRUE(first->IsPluginStateRestored());
    EXPECT_TRUE(second->IsPluginStateRestored());
}

TEST_F(ReLinkIRReverbTest, AnExistingIRFolderIsKeptAndNoDirectoryIsMade)
{
    auto* existing = tree.Add<KfOoIRReverbItemFolder>(tree.Root(), "IRReverb");

    EXPECT_TRUE(relink.ReLinkDspFxPluginState());
    EXPECT_EQ(IRFolders(), (std::vector<KfOoIRReverbItemFolder*>{existing}));
    EXPECT_FALSE(QDir(QString::fromStdString(IRDirectory())).exists());
}

TEST_F(ReLinkPluginsTest, TheCommandLineMakesNoInstanceForCustomEffects)
{
    tree.Core().SetCommandLineMode(true);
    auto* plugin = AddPlugin("Delay", "Delay", DspFxPluginType::VST3, {});
    plugin->SetFxInstanceID(0);
    auto* reverb = tree.Add<KfOoDspFxIRReverb>(bus, "Hall");
    const std::size_t made = kind->GetRecord().created.size();

    EXPECT_TRUE(relink.ReLinkDspFxCustomPlugin());
    EXPECT_EQ(plugin->GetFxInstanceID(), 0);
    EXPECT_EQ(reverb->GetFxInstanceID(), 0);
    EXPECT_EQ(kind->GetRecord().created.size(), made);
}

TEST_F(ReLinkPluginsTest, InstrumentTracksGetInstancesAndAnUnknownPluginOneWarning)
{
    auto* workUnit = tree.AddWorkUnit("WU");
    auto* sheet = tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit), "Sheet");
    auto* cue = tree.Add<KfOoCueSynthCue>(sheet, "Cue");
    auto* known = tree.Add<KfOoCueSynthInstrumentPluginTrack>(cue, "Known");
    known->SetEffectName("Synth");
    known->SetVendorName("Maker");
    auto* unknown = tree.Add<KfOoCueSynthInstrumentPluginTrack>(cue, "Unknown");
    unknown->SetEffectName("Organ");
    unknown->SetVendorName("Elsewhere");
    auto* bound = tree.Add<KfOoCueSynthInstrumentPluginTrack>(cue, "Bound");
    bound->SetEffectName("Synth");
    bound->SetVendorName("Maker");
    bound->SetBoundPluginId(5);

    EXPECT_TRUE(relink.ReLinkInstrumentPlugin({sheet, nullptr}));
    EXPECT_EQ(known->GetBoundPluginId(), 1);
    EXPECT_EQ(unknown->GetBoundPluginId(), 0);
    EXPECT_EQ(bound->GetBoundPluginId(), 5);
    EXPECT_EQ(kind->GetRecord().created, (std::vector<std::string>{"Synth"}));
    const auto logs = relink.GetPendingLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, 3);
    EXPECT_EQ(logs[0].text, "[ReLink] Not found Plugin (Elsewhere/Organ) \"/WorkUnits/WU/CueSheetFolder/Sheet/Cue/Unknown\"");
}

} // namespace
