#include <limits>

#include "build/convert/KfMakeKcbBeatSync.h"
#include "build/convert/KfMakeKcbCommand.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoVoiceParam.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/build/convert/KcbConversionFixture.h"

namespace KcbTest {
namespace {

using Commands = Tom::KfTomCommand::List;
using SynthType = KfCore::KfOoCueSynth::SynthType;

std::vector<std::int32_t> Codes(const Commands& commands)
{
    std::vector<std::int32_t> codes;
    for (const Tom::KfTomCommand* command : commands) {
        codes.push_back(command->GetCode());
    }
    return codes;
}

const Tom::KfTomCommand* Find(const Commands& commands, std::int32_t code)
{
    for (const Tom::KfTomCommand* command : commands) {
        if (command->GetCode() == code) {
            return command;
        }
    }
    return nullptr;
}

class KfMakeKcbCommandTest : public KcbConversionTest {
protected:
    Kcb::KfMakeTomCommand Maker() { return Kcb::KfMakeTomCommand(Item()); }
};

TEST_F(KfMakeKcbCommandTest, PlainTrackGivesChanceFiltersAndMute)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    auto* track = Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
    track->SetVolumeEnableFlag(false);
    track->SetVoicePriorityEnableFlag(false);
    track->SetPitchEnableFlag(false);
    track->SetPanEnableFlag(false);
    track->SetPlaybackProbability(50.0f);
    track->SetMuteFlag(true);
    const Commands commands = Maker().ConvertTomObjectCommand(track, nullptr);
    EXPECT_EQ(Codes(commands), (std::vector<std::int32_t>{43, 31, 32, 33}));
    EXPECT_EQ(Find(commands, 43)->GetFloatParams(), std::vector<float>{0.5f});
    EXPECT_FLOAT_EQ(Find(commands, 43)->GetValue1(), 1.0f);
    EXPECT_EQ(Find(commands, 33)->GetIntParams(), std::vector<std::int32_t>{1});
}

TEST_F(KfMakeKcbCommandTest, RegionCombinesWithItsTrack)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    auto* track = Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
    track->SetVolumeEnableFlag(true);
    track->SetVolume(0.5f);
    track->SetVolumeRnd(0.2f);
    track->SetPitchEnableFlag(true);
    track->SetPitch(100.0f);
    auto* region = Add<KfCore::KfOoCueSynthWaveform>(track, "Region");
    region->SetEnableTrackFilterSetting(true);

    const Commands combined = Maker().ConvertTomObjectCommand(region, track);
    ASSERT_NE(Find(combined, 146), nullptr);
    EXPECT_EQ(Find(combined, 146)->GetFloatParams(), std::vector<float>{0.5f});
    EXPECT_FLOAT_EQ(Find(combined, 146)->GetValue1(), 0.1f);
    EXPECT_EQ(Find(combined, 5)->GetFloatParams(), std::vector<float>{100.0f});

    // Following the track's filter without a track to follow.
    const Commands alone = Maker().ConvertTomObjectCommand(region, nullptr);
    EXPECT_EQ(Find(alone, 31)->GetIntParams(), std::vector<std::int32_t>{-1});
    EXPECT_EQ(Find(alone, 31)->GetFloatParams(), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Find(alone, 32)->GetFloatParams(), (std::vector<float>{-1.0f, 0.0f}));
}

TEST_F(KfMakeKcbCommandTest, SelectorLabelIndicesNameTheEntriesTheLookupsFindOrAdd)
{
    auto* selector = Add<KfCore::KfOoSelector>(root_.get(), "Surface");
    auto* label = Add<KfCore::KfOoSelectorLabel>(selector, "Grass");
    const Tom::KfTomCommand* fresh = Maker().MakeSelectorLabelCommand(label);
    ASSERT_NE(fresh, nullptr);
    // The lookups add both names; the command names them where they stand.
    EXPECT_EQ(fresh->GetIntParams(), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(Maker().MakeSelectorLabelCommand(label)->GetIntParams(), (std::vector<std::int32_t>{0, 1}));
    ASSERT_EQ(tomSheet->GetStringValues().size(), 2u);
    ASSERT_EQ(tomSheet->GetKcfReferences().size(), 1u);
    EXPECT_EQ(tomSheet->GetKcfReferences()[0]->GetType(), 7);
}

TEST_F(KfMakeKcbCommandTest, ElevationNeedsOutputVersion144)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    auto* track = Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
    track->SetPanEnableFlag(true);
    struct Case {
        Kf::KfMakeBinary::ConfigItem::FormatVersion version;
        bool elevation;
    };
    for (const Case& c : {Case{{1, 43, 9, 9}, false}, Case{{1, 44, 0, 0}, true}, Case{{2, 0, 0, 0}, true},
                          Case{{}, true}}) {
        Item().SetKcbFormatVersion(c.version);
        const Commands commands = Maker().ConvertTomObjectCommand(track, nullptr);
        EXPECT_EQ(Find(commands, 154) != nullptr, c.elevation) << c.version.Major << "." << c.version.Minor;
        // A track writes the track forms of the centre and LFE levels.
        EXPECT_NE(Find(commands, 84), nullptr);
        EXPECT_NE(Find(commands, 86), nullptr);
    }
}

TEST_F(KfMakeKcbCommandTest, TransitionDestinationsSetOneBitPerTrack)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    cue->SetSynthType(SynthType::TrackTransition);
    std::vector<KfCore::KfOoCueSynthTrack*> tracks;
    for (int index = 0; index < 9; ++index) {
        tracks.push_back(Add<KfCore::KfOoCueSynthTrack>(cue, "Track" + std::to_string(index)));
    }
    auto* pattern = Add<KfCore::KfOoTrackTransitionPattern>(cue, "Pattern");
    pattern->SetSourceTrack(tracks[0]);
    pattern->SetDestinationTrack(tracks[8]);
    pattern->SetTrackTransitionType(static_cast<KfCore::TrackTransitionType>(1));
    const Commands commands = Maker().ConvertTomObjectCommand(tracks[0], nullptr);
    ASSERT_NE(Find(commands, 119), nullptr);
    EXPECT_EQ(Find(commands, 119)->GetIntParams(), (std::vector<std::int32_t>{4, 9, 0, 1}));
    EXPECT_EQ(Find(Maker().ConvertTomObjectCommand(tracks[1], nullptr), 119), nullptr);
}

TEST_F(KfMakeKcbCommandTest, PlaybackLimitsCountInConversionOrder)
{
    auto* first = AddCue(sheet, "First", 1);
    first->SetPlaybackLimitEnableFlag(true);
    first->SetPlaybackLimits(4);
    auto* second = AddCue(sheet, "Second", 2);
    second->SetPlaybackLimitEnableFlag(true);
    second->SetPlaybackLimits(2);
    EXPECT_EQ(Find(Maker().ConvertTomCueCommand(first), 79)->GetIntParams()[1], 0);
    EXPECT_EQ(Find(Maker().ConvertTomCueCommand(second), 79)->GetIntParams()[1], 1);
    EXPECT_EQ(tomSheet->GetNumCueLimitListWorks(), 2);
    EXPECT_EQ(tomSheet->GetNumCueLimitNodeWorks(), 6);
}

TEST_F(KfMakeKcbCommandTest, CategoryErrorsDropTheWholeCommand)
{
    auto category = [this](const std::string& name, unsigned id, std::int16_t group) {
        auto* tom = Item().NewBuildObject<Tom::KfTomCategory>();
        tom->SetId(static_cast<std::int32_t>(id));
        tom->SetName(name);
        tom->SetGroupIndex(group);
        Tom::KfTomCategory::List list = config->GetCategories();
        list.push_back(tom);
        config->SetCategories(list);
        auto* object = Add<KfCore::KfOoCategory>(root_.get(), name);
        object->SetCategoryId(id);
        return object;
    };
    Item();
    KfCore::KfOoCategory* music = category("Music", 1, 0);
    KfCore::KfOoCategory* voice = category("Voice", 2, 1);
    KfCore::KfOoCategory* bgm = category("Bgm", 3, 0);
    auto* cue = AddCue(sheet, "Cue", 1);

    cue->SetCategoryObjects({music, voice});
    const Tom::KfTomCommand* accepted = Find(Maker().ConvertTomCueCommand(cue), 65);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->GetIntParams(), (std::vector<std::int32_t>{2, 1, 2}));
    EXPECT_EQ(tomSheet->GetUsesKcfData(), 1);

    struct Case {
        std::vector<KfCore::KfOoCategory*> categories;
        std::string message;
    };
    for (const Case& c : {Case{{music, music}, "ERR#The Cue was set twice with the same category."},
                          Case{{music, bgm}, "belonging to the same Category Group."}}) {
        errors.clear();
        cue->SetCategoryObjects(c.categories);
        EXPECT_EQ(Find(Maker().ConvertTomCueCommand(cue), 65), nullptr);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    }
}

TEST_F(KfMakeKcbCommandTest, VirtualResumeNeedsVersion144)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    cue->SetSilentMode(KfCore::KfOoCueSynth::VoiceBehaviorMode::VoiceVirtualResume);
    Item().SetKcbFormatVersion({1, 43, 0, 0});
    const Tom::KfTomCommand* command = Find(Maker().ConvertTomCueCommand(cue), 82);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetIntParams(), std::vector<std::int32_t>{4});
    EXPECT_FALSE(Succeeded());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("In KCB Ver.1.43.0 output does not support"), std::string::npos) << errors[0];
}

TEST_F(KfMakeKcbCommandTest, SeveralBeatSyncsIndexTheRecordsThatFollow)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
    for (const int count : {3, 2}) {
        auto* sync = Add<KfCore::KfOoBeatSync>(cue, "Sync");
        for (int index = 0; index < count; ++index) {
            Add<KfCore::KfOoBeatSyncParam>(sync, "Param");
        }
    }
    Item();
    tomSheet->SetBeatSyncInfos(std::vector<Tom::KfTomBeatSyncInfo*>(5, nullptr));
    const Tom::KfTomCommand* command = Find(Maker().ConvertTomCueCommand(cue), 149);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetIntParams(), (std::vector<std::int32_t>{2, 3, 5, 2, 8}));
}

TEST(KfMakeKcbTruncation, ProjectValuesSaturateInsteadOfWrapping)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, std::int32_t> cases[] = {
        {-2.7, -2}, {2.7, 2}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}, {nan, 0}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(Kcb::TruncToInt32(value), expected) << value;
    }
}

class KfMakeKcbBeatSyncTest : public KcbConversionTest {};

TEST_F(KfMakeKcbBeatSyncTest, ParametersSpanUntilTheNextOne)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    auto* track = Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
    Add<KfCore::KfOoCueSynthWaveform>(track, "Start");
    auto* sync = Add<KfCore::KfOoBeatSync>(cue, "Sync");
    for (const double time : {2500.0, 0.0, 1000.0}) {
        auto* parameter = Add<KfCore::KfOoBeatSyncParam>(sync, "Param");
        parameter->SetDelayTimeMS(time);
        parameter->SetBeatList({1, 0, 1, 1});
    }
    Kcb::KfMakeKcbBeatSyncInfo(Item()).Convert(cue);
    ASSERT_TRUE(Succeeded()) << ::testing::PrintToString(errors);
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> ends;
    for (const Tom::KfTomBeatSyncInfo* info : tomSheet->GetBeatSyncInfos()) {
        starts.push_back(info->GetStartTime());
        ends.push_back(info->GetEndTime());
        EXPECT_EQ(info->GetSyncBeatFlags(), 13);
    }
    EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 1000000, 2500000}));
    EXPECT_EQ(ends, (std::vector<std::int64_t>{1000000, 2500000, -1}));
}

TEST_F(KfMakeKcbBeatSyncTest, BlocksEndSpansEarlierAndRejectTimesPastTheirEnd)
{
    struct Case {
        std::vector<double> blocks;
        std::vector<double> times;
        std::vector<std::int64_t> ends; // empty: message 175
    };
    const Case cases[] = {
        {{3000.0}, {0.0, 1000.0, 2500.0}, {999999, 2499999, -1}},
        // One list per block: a parameter at a block's start is in that block.
        {{1000.0, 2000.0}, {0.0, 1000.0}, {-1, -1}},
        {{1000.5, 2000.0}, {3000.0}, {}},
    };
    for (const Case& c : cases) {
        errors.clear();
        auto* cue = AddCue(sheet, "Cue", 1);
        for (const double duration : c.blocks) {
            Add<KfCore::KfOoBlock>(cue, "Block")->SetBlockDuration(duration);
        }
        auto* sync = Add<KfCore::KfOoBeatSync>(cue, "Sync");
        for (const double time : c.times) {
            Add<KfCore::KfOoBeatSyncParam>(sync, "Param")->SetDelayTimeMS(time);
        }
        Item();
        tomSheet->SetBeatSyncInfos({});
        Kcb::KfMakeKcbBeatSyncInfo(Item()).Convert(cue);
        std::vector<std::int64_t> ends;
        for (const Tom::KfTomBeatSyncInfo* info : tomSheet->GetBeatSyncInfos()) {
            ends.push_back(info->GetEndTime());
        }
        EXPECT_EQ(ends, c.ends);
        EXPECT_EQ(errors.size(), c.ends.empty() ? 1u : 0u) << ::testing::PrintToString(errors);
    }
}

TEST_F(KfMakeKcbBeatSyncTest, TwoRegionsAtTheStartAreAmbiguous)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    auto* track = Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
    Add<KfCore::KfOoCueSynthWaveform>(track, "A");
    Add<KfCore::KfOoCueSynthWaveform>(track, "B");
    Add<KfCore::KfOoBeatSyncParam>(Add<KfCore::KfOoBeatSync>(cue, "Sync"), "Param");
    Kcb::KfMakeKcbBeatSyncInfo(Item()).Convert(cue);
    EXPECT_FALSE(Succeeded());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("more than one waveform"), std::string::npos);
    EXPECT_TRUE(tomSheet->GetBeatSyncInfos().empty());
}

} // namespace
} // namespace KcbTest
