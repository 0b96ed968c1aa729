#include "build/convert/KfMakeKcbActionTrack.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoTaven.h"
#include "tests/build/convert/KcbConversionFixture.h"

namespace {

using namespace KcbTest;
using Kind = Kcb::ActionTrackKind;

class KfMakeKcbActionTrackTest : public KcbConversionTest {
protected:
    KfMakeKcbActionTrackTest()
    {
        cue = AddCue(sheet, "Cue", 1);
        track = Add<KfCore::KfOoCueSynthActionTrack>(cue, "Actions");
    }
    template <class Action>
    Action* AddAction(const std::string& name, double time)
    {
        auto* action = Add<Action>(track, name);
        action->SetDelayTimeMS(time);
        return action;
    }
    Tom::KfTomActionTrack::List Convert(double start = 0.0, double end = 0.0)
    {
        Tom::KfTomActionTrack::List tracks;
        Kcb::KfMakeKcbTomActionTrack(Item()).ConvertActionTracksOfKind(Kind::Generic, cue, tracks, {}, start, end,
                                                                       start != end);
        return tracks;
    }
    std::vector<std::int32_t> Codes(const Tom::KfTomActionTrack& converted)
    {
        std::vector<std::int32_t> codes;
        for (const Tom::KfTomCommand* event : converted.GetEvents()) {
            codes.push_back(event->GetCode());
        }
        return codes;
    }

    KfCore::KfOoCueSynthCue* cue;
    KfCore::KfOoCueSynthActionTrack* track;
};

TEST_F(KfMakeKcbActionTrackTest, TrackWithoutTargetIsRefused)
{
    AddAction<KfCore::KfOoActionStop>("Stop", 0.0);
    EXPECT_TRUE(Convert().empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("target unknown in the Cue \"Cue\" (CueSheet: \"Sheet\")"), std::string::npos);
    EXPECT_TRUE(tomSheet->GetActionTracks().empty());
}

TEST_F(KfMakeKcbActionTrackTest, ActionsBecomeTimedEventsOnTheirTarget)
{
    auto* other = AddCue(sheet, "Other", 2);
    track->SetTargetObject(other);
    track->SetTargetObjectType(KfCore::TargetObjectType::Cue);
    AddAction<KfCore::KfOoActionStop>("Stop", 500.0);
    AddAction<KfCore::KfOoActionStop>("FadeOut", 200.0)->SetFadeTime(300);
    AddAction<KfCore::KfOoActionStart>("Start", 100.0);

    const Tom::KfTomActionTrack::List tracks = Convert();
    ASSERT_EQ(tracks.size(), 1u) << ::testing::PrintToString(errors);
    const Tom::KfTomActionTrack& converted = *tracks[0];
    EXPECT_EQ(converted.GetTargetType(), 1);
    EXPECT_EQ(converted.GetTargetId(), 2);
    EXPECT_EQ(Codes(converted), (std::vector<std::int32_t>{7100, 7110, 7101, 0}));
    EXPECT_EQ(converted.GetEvents()[1]->GetIntParams(), (std::vector<std::int32_t>{300, 0}));
    EXPECT_EQ(converted.GetLength(), 500);
    EXPECT_EQ(tomSheet->GetActionTracks(), tracks);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
}

TEST_F(KfMakeKcbActionTrackTest, WindowKeepsActionsStartingInItOnAFifthOfAMillisecond)
{
    track->SetTargetObject(AddCue(sheet, "Other", 2));
    AddAction<KfCore::KfOoActionStop>("Inside", 99.89);
    AddAction<KfCore::KfOoActionStop>("Rounded out", 99.95);
    const auto selected = Kcb::KfMakeKcbTomActionTrack::SelectActionsInWindow(0.0, 100.0, track);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->GetName(), "Inside");

    // Times count from the window's start, which ends the track.
    const Tom::KfTomActionTrack::List tracks = Convert(50.0, 100.0);
    ASSERT_EQ(tracks.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_EQ(Codes(*tracks[0]), (std::vector<std::int32_t>{7101, 4050, 0}));
    EXPECT_EQ(tracks[0]->GetEvents()[0]->GetTime(), 49890);
}

TEST_F(KfMakeKcbActionTrackTest, SelectorLabelActionWithoutLabelKeepsTheTrackWithoutActions)
{
    track->SetTargetObject(AddCue(sheet, "Other", 2));
    AddAction<KfCore::KfOoActionStop>("Stop", 10.0);
    AddAction<KfCore::KfOoActionSetSelectorLabel>("Unset", 20.0);
    const Tom::KfTomActionTrack::List tracks = Convert();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(Codes(*tracks[0]), (std::vector<std::int32_t>{0}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("No selector label has been selected"), std::string::npos);
    EXPECT_FALSE(Succeeded());
}

// Each index names its text in the cue sheet's table as the build leaves
// it, also where the action is the first to bring the text in.
TEST_F(KfMakeKcbActionTrackTest, IndicesOfTextsAnActionBringsInNameThemInTheTable)
{
    auto* time = Add<KfCore::KfOoSelector>(project, "Time");
    auto* night = Add<KfCore::KfOoSelectorLabel>(time, "Night");
    track->SetTargetObject(AddCue(sheet, "Other", 2));
    AddAction<KfCore::KfOoActionSetSelectorLabel>("SetNight", 10.0)->SetSelectorLabel(night);

    auto* weather = Add<KfCore::KfOoSelector>(project, "Weather");
    auto* rain = Add<KfCore::KfOoSelectorLabel>(weather, "Rain");
    auto* selectors = Add<KfCore::KfOoCueSynthSelectorActionTrack>(cue, "Selectors");
    selectors->SetTargetObject(weather);
    Add<KfCore::KfOoActionSetGlobalReferenceLabel>(selectors, "SetRain")->SetGlobalReferenceLabel(rain);

    auto* main = Add<KfCore::KfOoDspSetting>(project, "Main");
    auto* quiet = Add<KfCore::KfOoDspSettingSnapshot>(main, "Quiet");
    auto* mixer = Add<KfCore::KfOoCueSynthMixerActionTrack>(cue, "Mixer");
    mixer->SetTargetObject(main);
    Add<KfCore::KfOoActionApplyDspBusSnapshot>(mixer, "Apply")->SetDspBusSnapshot(quiet);

    Tom::KfTomActionTrack::List tracks;
    for (Kind kind : {Kind::Generic, Kind::Selector, Kind::Mixer})
        Kcb::KfMakeKcbTomActionTrack(Item()).ConvertActionTracksOfKind(kind, cue, tracks, {}, 0.0, 0.0, false);
    ASSERT_EQ(tracks.size(), 3u) << ::testing::PrintToString(errors);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    const auto textAt = [this](std::int32_t index) {
        const auto& values = tomSheet->GetStringValues();
        return index >= 0 && static_cast<std::size_t>(index) < values.size() && values[index] != nullptr
                   ? values[index]->GetStringValue()
                   : "(index " + std::to_string(index) + ")";
    };
    const auto texts = [&](const Tom::KfTomCommand* event) {
        std::vector<std::string> named;
        for (std::int32_t index : event->GetIntParams())
            named.push_back(textAt(index));
        return named;
    };

    ASSERT_EQ(Codes(*tracks[0]), (std::vector<std::int32_t>{7104, 0}));
    EXPECT_EQ(texts(tracks[0]->GetEvents()[0]), (std::vector<std::string>{"Time", "Night"}));

    ASSERT_EQ(Codes(*tracks[1]), (std::vector<std::int32_t>{7115, 0}));
    EXPECT_EQ(textAt(tracks[1]->GetTargetId()), "Weather");
    EXPECT_EQ(texts(tracks[1]->GetEvents()[0]), (std::vector<std::string>{"Rain"}));

    ASSERT_EQ(Codes(*tracks[2]), (std::vector<std::int32_t>{7117, 0}));
    EXPECT_EQ(textAt(tracks[2]->GetTargetId()), "Main");
    EXPECT_EQ(textAt(tracks[2]->GetEvents()[0]->GetIntParams()[0]), "Quiet");
}

// The set of build messages has no entry for these two reports: the
// conversion's own texts keep them errors, in every language.
TEST_F(KfMakeKcbActionTrackTest, ALabelOrSnapshotOfAnotherTargetStopsItsTrackWithAnErrorOfItsOwn)
{
    auto* weather = Add<KfCore::KfOoSelector>(project, "Weather");
    auto* night = Add<KfCore::KfOoSelectorLabel>(Add<KfCore::KfOoSelector>(project, "Time"), "Night");
    auto* selectors = Add<KfCore::KfOoCueSynthSelectorActionTrack>(cue, "Selectors");
    selectors->SetTargetObject(weather);
    Add<KfCore::KfOoActionSetGlobalReferenceLabel>(selectors, "SetLabel")->SetGlobalReferenceLabel(night);

    auto* main = Add<KfCore::KfOoDspSetting>(project, "Main");
    auto* quiet = Add<KfCore::KfOoDspSettingSnapshot>(Add<KfCore::KfOoDspSetting>(project, "Other"), "Quiet");
    auto* mixer = Add<KfCore::KfOoCueSynthMixerActionTrack>(cue, "Mixer");
    mixer->SetTargetObject(main);
    Add<KfCore::KfOoActionApplyDspBusSnapshot>(mixer, "Apply")->SetDspBusSnapshot(quiet);

    for (const char* language : {"en_US", "ja_JP"}) {
        Qivx::SprockQt::Attributes::SetLocalizeLanguage(language);
        errors.clear();
        Tom::KfTomActionTrack::List tracks;
        Kcb::KfMakeKcbTomActionTrack(Item()).ConvertActionTracksOfKind(Kind::Selector, cue, tracks, {}, 0.0, 0.0, false);
        Kcb::KfMakeKcbTomActionTrack(Item()).ConvertActionTracksOfKind(Kind::Mixer, cue, tracks, {}, 0.0, 0.0, false);
        EXPECT_TRUE(tracks.empty());
        EXPECT_EQ(errors, (std::vector<std::string>{
                              "ERR#The selector label of the action does not belong to the object the event refers "
                              "to. \"/Root/Sheet/Cue/Selectors/SetLabel\"",
                              "ERR#The DSP bus snapshot of the action does not belong to the object the event refers "
                              "to. \"/Root/Sheet/Cue/Mixer/Apply\""}))
            << language;
        EXPECT_FALSE(Succeeded());
    }
    Qivx::SprockQt::Attributes::SetLocalizeLanguage("en_US");
}

} // namespace
