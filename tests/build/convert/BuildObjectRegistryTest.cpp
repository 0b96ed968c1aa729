#include <gtest/gtest.h>

#include <map>

#include "build/convert/BuildObjectRegistry.h"
#include "build/convert/KfMakeBinaryItemBase.h"
#include "build/tom/KfTomObjects.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem;

// Counts how often each marked object is destroyed.
class CountedObject : public KfTomBase {
public:
    explicit CountedObject(std::map<int, int>& destroyed, int id) : destroyed_(destroyed), id_(id) {}
    ~CountedObject() override { ++destroyed_[id_]; }

private:
    std::map<int, int>& destroyed_;
    int id_;
};

TEST(BuildObjectRegistry, ReleasingARootFreesEachObjectOnceEvenWhenListedAgain)
{
    std::map<int, int> destroyed;
    auto root = NewTomCueSheetRoot();
    auto* first = new CountedObject(destroyed, 1);
    auto* second = new CountedObject(destroyed, 2);
    BuildObjectRegistry::Register(*root, first);
    BuildObjectRegistry::Register(*root, first);  // adjacent repeat
    BuildObjectRegistry::Register(*root, second);
    BuildObjectRegistry::Register(*root, first);  // repeat further on
    BuildObjectRegistry::Register(*root, nullptr);

    root.reset();
    EXPECT_EQ(destroyed, (std::map<int, int>{{1, 1}, {2, 1}}));
}

TEST(BuildObjectRegistry, ReleasingOneRootLeavesTheOthers)
{
    std::map<int, int> destroyed;
    auto kept = NewTomConfigRoot();
    auto released = NewTomConfigRoot();
    auto sheet = NewTomCueSheetRoot();
    BuildObjectRegistry::Register(*kept, new CountedObject(destroyed, 1));
    BuildObjectRegistry::Register(*released, new CountedObject(destroyed, 2));
    BuildObjectRegistry::Register(*sheet, new CountedObject(destroyed, 3));

    released.reset();
    EXPECT_EQ(destroyed, (std::map<int, int>{{2, 1}}));
    sheet.reset();
    kept.reset();
    EXPECT_EQ(destroyed, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
}

TEST(BuildObjectRegistry, RootWithoutObjectsOnlyFreesItself)
{
    auto root = NewTomCueSheetRoot();
    std::weak_ptr<KfTomCueSheet> watch = root;
    root.reset();
    EXPECT_TRUE(watch.expired());
    BuildObjectRegistry::ReleaseConfigObjects(nullptr);  // no entry: nothing happens
}

// A full root of every kind of object, linked to one another as a conversion
// links them; the sanitizers report any leak or second free.
TEST(BuildObjectRegistry, LargeRootsOfEveryKindAreReleasedCleanly)
{
    KfMakeBinaryItemBase sheetItem;
    sheetItem.SetCueSheet(NewTomCueSheetRoot());
    KfMakeBinaryItemBase configItem;
    configItem.SetConfig(NewTomConfigRoot());
    std::weak_ptr<KfTomCueSheet> sheetWatch = sheetItem.GetCueSheet();
    std::weak_ptr<KfTomConfig> configWatch = configItem.GetConfig();

    KfTomCueSheet& sheet = *sheetItem.GetCueSheet();
    KfTomConfig& config = *configItem.GetConfig();
    for (int i = 0; i < 40; ++i) {
        auto* waveform = sheetItem.NewBuildObject<KfTomWaveform>();
        waveform->SetExtensionData(sheetItem.NewBuildObject<KfTomWaveformExtensionData>());
        auto* synth = sheetItem.NewBuildObject<KfTomSynth>();
        synth->SetReferenceItems({waveform, waveform});
        auto* taven = sheetItem.NewBuildObject<KfTomTaven>();
        auto* graph = sheetItem.NewBuildObject<KfTomGraph>();
        graph->SetPoints({sheetItem.NewBuildObject<KfTomPoints>(), sheetItem.NewBuildObject<KfTomPoints>()});
        taven->SetGraphs({graph});
        taven->SetAutoModulation(sheetItem.NewBuildObject<KfTomAutoModulation>());
        synth->SetLocalTavens({taven});
        auto* track = sheetItem.NewBuildObject<KfTomTrack>();
        auto* command = sheetItem.NewBuildObject<KfTomCommand>();
        command->SetTarget(waveform);
        command->SetSubCommands({sheetItem.NewBuildObject<KfTomCommand>()});
        track->SetCommands({command});
        auto* sequence = sheetItem.NewBuildObject<KfTomSequence>();
        sequence->SetTracks({track});
        sequence->SetMidiTracks({sheetItem.NewBuildObject<KfTomMIDITrack>()});
        sequence->SetWatchActions({sheetItem.NewBuildObject<KfTomParameterAction>()});
        sequence->SetStopActions({sheetItem.NewBuildObject<KfTomStopAction>()});
        auto* block = sheetItem.NewBuildObject<KfTomBlock>();
        block->SetDestinationBlocks({block});
        auto* blockSequence = sheetItem.NewBuildObject<KfTomBlockSequence>();
        blockSequence->SetBlocks({block});
        auto* cue = sheetItem.NewBuildObject<KfTomCue>();
        cue->SetTarget(i % 2 == 0 ? static_cast<KfTomObjectBase*>(sequence) : blockSequence);
        auto* name = sheetItem.NewBuildObject<KfTomCueName>();
        name->SetCue(cue);
        auto* label = sheetItem.NewBuildObject<KfTomStringValue>();
        track->SetLabel(label);
        auto* link = sheetItem.NewBuildObject<KfTomOutsideLink>();
        link->SetCueNameString(label);
        sheetItem.NewBuildObject<KfTomActionTrack>();
        sheetItem.NewBuildObject<KfTomInstrumentTrack>()->SetParameters(
            {sheetItem.NewBuildObject<KfTomInstrumentPluginParameter>()});
        sheetItem.NewBuildObject<KfTomBeatSyncInfo>()->SetLabel(label);
        sheetItem.NewBuildObject<KfTomSoundGenerator>();
        sheetItem.NewBuildObject<KfTomSoundProgramBank>()->ReplacePrograms({{i, {{0, 0, 127, 60, waveform, {}}}, {}, {}}});
        sheetItem.NewBuildObject<KfTomStreamKwb>();
        sheetItem.NewBuildObject<KfTomKcfReference>();
        sheet.GetCues().push_back(cue);
        sheet.GetCueNames().push_back(name);
        sheet.GetWaveforms().push_back(waveform);

        auto* setting = configItem.NewBuildObject<KfTomDspSetting>();
        auto* bus = configItem.NewBuildObject<KfTomBus>();
        auto* reverb = configItem.NewBuildObject<KfTomReverb>();
        auto* eq = configItem.NewBuildObject<KfTomEQ>();
        eq->SetBands({configItem.NewBuildObject<KfTomEqBand>(), configItem.NewBuildObject<KfTomEqBand>()});
        auto* splitEq = configItem.NewBuildObject<KfTomChannelSplitEQ>();
        splitEq->SetBands({configItem.NewBuildObject<KfTomChannelSplitEqBand>()});
        bus->SetEffects({reverb, eq, splitEq, configItem.NewBuildObject<KfTomMultiTapDelay>(),
                         configItem.NewBuildObject<KfTomSurrounder>(), configItem.NewBuildObject<KfTomDspFxCustomPlugin>()});
        bus->SetBusLinks({configItem.NewBuildObject<KfTomBusLink>()});
        auto* snapshot = configItem.NewBuildObject<KfTomDspSettingSnapshot>();
        snapshot->SetBuses({bus});
        auto* mixerTaven = configItem.NewBuildObject<KfTomMixerTaven>();
        mixerTaven->SetGraphs({configItem.NewBuildObject<KfTomMixerTavenGraph>()});
        setting->SetBuses({bus});
        setting->SetSnapshots({snapshot});
        setting->SetMixerTavens({mixerTaven});
        auto* category = configItem.NewBuildObject<KfTomCategory>();
        auto* kavun = configItem.NewBuildObject<KfTomKavun>();
        kavun->SetSource(category);
        kavun->SetDest(category);
        configItem.NewBuildObject<KfTomCategoryName>()->SetTarget(category);
        auto* variable = configItem.NewBuildObject<KfTomGameVariable>();
        configItem.NewBuildObject<KfTomGameVariableName>()->SetTarget(variable);
        configItem.NewBuildObject<KfTomTavenName>()->SetTaven(configItem.NewBuildObject<KfTomTaven>());
        configItem.NewBuildObject<KfTomTavenControl>();
        configItem.NewBuildObject<KfTomVoiceLimitGroup>();
        configItem.NewBuildObject<KfTomSelector>();
        configItem.NewBuildObject<KfTomOutputPort>();
        configItem.NewBuildObject<KfTomChannelConfig>();
        configItem.NewBuildObject<KfTomIRReverbItem>();
        configItem.NewBuildObject<KfTomRegistrationOptions>();
        configItem.NewBuildObject<KfTomBehaviorAtKcfRegistration>();
        config.GetDspSettings().push_back(setting);
        config.GetBuses().push_back(bus);
        config.GetCategories().push_back(category);
    }
    EXPECT_EQ(sheet.GetCues().size(), 40u);

    sheetItem = KfMakeBinaryItemBase();
    configItem = KfMakeBinaryItemBase();
    EXPECT_TRUE(sheetWatch.expired());
    EXPECT_TRUE(configWatch.expired());
}

} // namespace
