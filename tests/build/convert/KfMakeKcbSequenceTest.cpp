#include <cmath>

#include "build/convert/KfMakeKcbCue.h"
#include "build/convert/KfMakeKcbEvent.h"
#include "build/convert/KfMakeKcbSequence.h"
#include "build/convert/KfMakeKcbStageSet.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/convert/KfMakeKcbSynth.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/build/convert/KcbConversionFixture.h"

namespace {

using namespace KcbTest;
using SynthType = KfCore::KfOoCueSynth::SynthType;

// Conversions with every stage installed; materials of one second.
class KfMakeKcbPlayablesTest : public KcbConversionTest {
protected:
    KfMakeKcbPlayablesTest() { Kcb::InstallKcbStages(); }
    ~KfMakeKcbPlayablesTest() override { Kcb::KfMakeKcbStages::Installed() = {}; }

    KfCore::KfOoCueSynthWaveform* Region(Qivx::Selka::Selka2Object* track, const std::string& name,
                                         double delay = 0.0)
    {
        if (material_ == nullptr) {
            material_ = Add<KfCore::KfOoWaveform>(root_.get(), "Material");
            material_->SetChannels(1);
            material_->SetSamplingRate(48000);
            material_->SetSampleFrames(48000);
            material_->SetSrcFilePath("material.wav");
        }
        auto* region = Add<KfCore::KfOoCueSynthWaveform>(track, name);
        region->SetLinkWaveform(material_);
        region->SetDelayTimeMS(delay);
        return region;
    }
    bool Reported(const std::string& fragment) const
    {
        return std::any_of(errors.begin(), errors.end(),
                           [&](const std::string& text) { return text.find(fragment) != std::string::npos; });
    }

private:
    KfCore::KfOoWaveform* material_ = nullptr;
};

TEST_F(KfMakeKcbPlayablesTest, CueTracksBecomeOneSequenceWithTheirItemsAndLength)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    cue->SetSynthType(SynthType::SynthSequential);
    auto* track = Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
    Region(track, "First");
    Region(track, "Second", 1500.0);
    Add<KfCore::KfOoCueSynthTrack>(cue, "Empty")->SetOmit(true);
    auto* start = Add<KfCore::KfOoEventOn>(cue, "Start");
    start->SetEventStartTime(200.0);

    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    ASSERT_EQ(result->GetSequences().size(), 1u);
    const Tom::KfTomSequence& sequence = *result->GetSequences()[0];
    EXPECT_EQ(result->GetCues()[0]->GetTarget(), &sequence);
    EXPECT_EQ(sequence.GetType(), 1);
    EXPECT_EQ(sequence.GetIsCueLevel(), 1);
    ASSERT_EQ(sequence.GetTracks().size(), 1u);
    const Tom::KfTomTrack& tomTrack = *sequence.GetTracks()[0];
    ASSERT_EQ(tomTrack.GetEvents().size(), 4u);
    EXPECT_EQ(tomTrack.GetEvents()[0]->GetCode(), 997);
    EXPECT_EQ(tomTrack.GetEvents()[2]->GetTime(), 1500000);
    EXPECT_EQ(tomTrack.GetEvents()[3]->GetCode(), 0);
    EXPECT_EQ(sequence.GetChildren().size(), 2u);
    // One second from 1.5 s, measured from the start marker.
    EXPECT_EQ(sequence.GetLength(), 2300);
    EXPECT_EQ(tomTrack.GetCommands().back()->GetCode(), 93);
}

TEST_F(KfMakeKcbPlayablesTest, SubSequenceSharedByTwoCuesIsConvertedOnce)
{
    auto* shared = AddCue(sheet, "Shared", 3);
    shared->SetSynthType(SynthType::SynthSequential);
    Add<KfCore::KfOoCueSynthTrack>(shared, "Track");
    for (unsigned int id : {1u, 2u}) {
        auto* cue = AddCue(sheet, "User" + std::to_string(id), id);
        auto* track = Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
        Add<KfCore::KfOoCueSynthLink>(track, "Link")->SetLinkCueSynth(shared);
    }
    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    ASSERT_EQ(result->GetSequences().size(), 3u);
    const Tom::KfTomSequence* sharedSequence = nullptr;
    for (const Tom::KfTomCue* cue : result->GetCues()) {
        if (cue->GetCueId() == 3) {
            sharedSequence = static_cast<const Tom::KfTomSequence*>(cue->GetTarget());
        }
    }
    ASSERT_NE(sharedSequence, nullptr);
    for (const Tom::KfTomSequence* sequence : result->GetSequences()) {
        if (sequence != sharedSequence) {
            // Each link, with the voice settings of its own, plays the one
            // shared sequence through its synth.
            ASSERT_EQ(sequence->GetChildren().size(), 1u);
            const auto* link = dynamic_cast<const Tom::KfTomSynth*>(sequence->GetChildren()[0]);
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->GetReferenceItems(),
                      Tom::KfTomObjectBase::List{const_cast<Tom::KfTomSequence*>(sharedSequence)});
        }
    }
}

TEST_F(KfMakeKcbPlayablesTest, SynthOfTracksEndsItsCommandsWithTheLargestPitch)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    auto* sub = Add<KfCore::KfOoCueSynthSubSynth>(cue, "Sub");
    auto* simple = Add<KfCore::KfOoCueSynthTrack>(sub, "Simple");
    Region(simple, "AtStart");
    auto* timed = Add<KfCore::KfOoCueSynthTrack>(sub, "Timed");
    Region(timed, "A");
    Region(timed, "B", 500.0);
    Add<KfCore::KfOoCueSynthTrack>(sub, "Empty");
    Add<KfCore::KfOoCueSynthTrack>(sub, "Left out")->SetOmit(true);

    Tom::KfTomSynth* synth = Kcb::KfMakeKcbTomSynth(Item()).Convert(sub, nullptr, {}, {});
    ASSERT_NE(synth, nullptr);
    ASSERT_FALSE(synth->GetCommands().empty());
    const Tom::KfTomCommand& pitch = *synth->GetCommands().back();
    EXPECT_EQ(pitch.GetCode(), 121);
    ASSERT_EQ(pitch.GetFloatParams().size(), 1u);
    EXPECT_EQ(pitch.GetFloatParams()[0], 0.0f);
    EXPECT_FALSE(std::signbit(pitch.GetFloatParams()[0]));

    const Tom::KfTomObjectBase::List& items = synth->GetReferenceItems();
    ASSERT_EQ(items.size(), 3u);
    // The region at the start plays directly, wrapped for its own settings.
    const auto* wrapped = dynamic_cast<Tom::KfTomSynth*>(items[0]);
    ASSERT_NE(wrapped, nullptr);
    ASSERT_EQ(wrapped->GetReferenceItems().size(), 1u);
    EXPECT_NE(dynamic_cast<Tom::KfTomWaveform*>(wrapped->GetReferenceItems()[0]), nullptr);
    const auto* sequence = dynamic_cast<Tom::KfTomSequence*>(items[1]);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetTracks().size(), 1u);
    EXPECT_EQ(sequence->GetLength(), 1500);
    EXPECT_EQ(items[2]->GetLength(), 0);
    EXPECT_EQ(synth->GetLength(), 1500);

    // Reached again: the same synth.
    const std::size_t synths = tomSheet->GetSynths().size();
    EXPECT_EQ(Kcb::KfMakeKcbTomSynth(Item()).Convert(sub, nullptr, {}, {}), synth);
    EXPECT_FALSE(Item().GetProperties()->SynthCreated);
    EXPECT_EQ(tomSheet->GetSynths().size(), synths);
}

TEST_F(KfMakeKcbPlayablesTest, TrackNeedsItsOwnSequenceOnlyForTimingOrRandomness)
{
    auto* sub = Add<KfCore::KfOoCueSynthSubSynth>(AddCue(sheet, "Cue", 1), "Sub");
    auto* track = Add<KfCore::KfOoCueSynthTrack>(sub, "Track");
    auto* region = Region(track, "Region");
    auto* random = Add<KfCore::KfOoTaven>(root_.get(), "Random");
    random->SetTavenActionType(KfCore::TavenActionType::Random);
    auto* modulation = Add<KfCore::KfOoTaven>(root_.get(), "Modulation");
    modulation->SetTavenActionType(KfCore::TavenActionType::AutoModulation);
    using Tavens = Kcb::KfMakeKcbTomSynth::Tavens;
    const auto needs = [&](const Tavens& synthTavens, const Tavens& trackTavens) {
        return Kcb::KfMakeKcbTomSynth::NeedsTrackSequence(sub, track, synthTavens, trackTavens);
    };

    EXPECT_FALSE(needs({}, {}));
    EXPECT_FALSE(needs({modulation}, {modulation}));
    EXPECT_TRUE(needs({random}, {}));
    EXPECT_TRUE(needs({}, {random}));
    region->SetDelayTimeMS(100.0);
    EXPECT_TRUE(needs({}, {}));
    region->SetDelayTimeMS(0.0);
    region->SetAutoRepeatInterval(50.0f);
    EXPECT_TRUE(needs({}, {}));
    region->SetAutoRepeatInterval(0.0f);
    Add<KfCore::KfOoEventOn>(sub, "Marker");
    EXPECT_TRUE(needs({}, {}));
}

TEST_F(KfMakeKcbPlayablesTest, CueLinkingBackToItselfReportsItsCycle)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    cue->SetSynthType(SynthType::SynthSequential);
    auto* track = Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
    Add<KfCore::KfOoCueSynthLink>(track, "Again")->SetLinkCueSynth(cue);
    EXPECT_FALSE(Build());
    EXPECT_TRUE(Reported("cyclic structure")) << ::testing::PrintToString(errors);
}

// Cues of the track transition by selector: two labelled tracks of one
// selector with one region each at the start, and an unlabelled beat sync
// holding one piece of information at the start.
class KfMakeKcbTrackTransitionTest : public KfMakeKcbPlayablesTest {
protected:
    struct SwitchCue {
        KfCore::KfOoCueSynthCue* cue;
        std::vector<KfCore::KfOoCueSynthTrack*> tracks;
        KfCore::KfOoBeatSync* beatSync;
    };
    SwitchCue MakeCue(bool withInformation = true)
    {
        SwitchCue made;
        ++count_;
        made.cue = AddCue(sheet, "Switch" + std::to_string(count_), count_);
        made.cue->SetSynthType(SynthType::TrackTransition);
        auto* selector = Add<KfCore::KfOoSelector>(root_.get(), "Selector");
        for (const char* name : {"A", "B"}) {
            auto* track = Add<KfCore::KfOoCueSynthTrack>(made.cue, std::string("Track") + name);
            track->SetSelectorLabel(Add<KfCore::KfOoSelectorLabel>(selector, name));
            Add<KfCore::KfOoCueSynthWaveform>(track, "Region");
            made.tracks.push_back(track);
        }
        made.beatSync = Add<KfCore::KfOoBeatSync>(made.cue, "BeatSync");
        if (withInformation) {
            Add<KfCore::KfOoBeatSyncParam>(made.beatSync, "Info");
        }
        return made;
    }
    bool Validate(const SwitchCue& made)
    {
        errors.clear();
        Item().GetProperties()->Succeeded = true;
        return Kcb::ValidateTrackTransition(Item()).ValidateTrackTransitionSequence(made.cue);
    }

private:
    unsigned int count_ = 0;
};

TEST_F(KfMakeKcbTrackTransitionTest, ValidCueReportsNothing)
{
    EXPECT_TRUE(Validate(MakeCue()));
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
}

TEST_F(KfMakeKcbTrackTransitionTest, EachBrokenRuleIsReported)
{
    struct Case {
        const char* what;
        bool withInformation;
        std::function<void(SwitchCue&)> breakIt;
        std::vector<std::string> reported;
    };
    const std::vector<Case> cases{
        {"blocks and markers", true,
         [this](SwitchCue& c) {
             Add<KfCore::KfOoBlock>(c.cue, "Block");
             Add<KfCore::KfOoEventOn>(c.cue, "Start");
         },
         {"block function", "sequence marker"}},
        {"a delayed region", true, [this](SwitchCue& c) { Region(c.tracks[0], "Late", 10.0); },
         {"multiple regions", "not been placed at the time 0"}},
        {"a link instead of a region", true,
         [this](SwitchCue& c) { Add<KfCore::KfOoCueSynthLink>(c.tracks[1], "Link"); },
         {"multiple regions", "not a wave form Region"}},
        {"a track without label", true, [](SwitchCue& c) { c.tracks[0]->SetSelectorLabel(nullptr); },
         {"has not been specified the label"}},
        {"a labelled beat sync only", true,
         [this](SwitchCue& c) { c.beatSync->SetTargetLabel(Add<KfCore::KfOoBeatSyncLabel>(root_.get(), "Bar")); },
         {"must be set to a beat sync track", "Beat sync information must be set"}},
        {"no beat sync information", false, [](SwitchCue&) {}, {"has not been set to the Cue"}},
    };
    for (const Case& c : cases) {
        SwitchCue made = MakeCue(c.withInformation);
        c.breakIt(made);
        EXPECT_FALSE(Validate(made)) << c.what;
        EXPECT_EQ(errors.size(), c.reported.size()) << c.what << ": " << ::testing::PrintToString(errors);
        for (const std::string& fragment : c.reported) {
            EXPECT_TRUE(Reported(fragment)) << c.what << ": " << fragment;
        }
        EXPECT_FALSE(Succeeded());
    }
}

TEST_F(KfMakeKcbTrackTransitionTest, BrokenRulesFailTheBuild)
{
    SwitchCue made = MakeCue(false);
    EXPECT_FALSE(Build());
    EXPECT_TRUE(Reported("has not been set to the Cue")) << ::testing::PrintToString(errors);
}

} // namespace
