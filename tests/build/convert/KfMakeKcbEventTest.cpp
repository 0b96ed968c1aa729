#include <functional>
#include <limits>

#include "build/convert/KfMakeKcbEvent.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoTaven.h"
#include "tests/build/convert/KcbConversionFixture.h"

namespace {

using namespace KcbTest;
using Events = Tom::KfTomCommand::List;

class KfMakeKcbEventTest : public KcbConversionTest {
protected:
    Tom::KfTomCommand* Event(std::int32_t code, double ms, std::vector<std::int32_t> words = {},
                             Tom::KfTomBase* played = nullptr)
    {
        return Kcb::KfMakeKcbTomEvent(Item()).MakeEvent(code, Kcb::MillisecondsToMicroseconds(ms), 0.0,
                                                        std::move(words), {}, played);
    }
    Tom::KfTomObjectBase* Played(std::int64_t length)
    {
        auto* object = Item().NewBuildObject<Tom::KfTomWaveform>();
        object->SetLength(length);
        return object;
    }
    std::int64_t Length(Events events)
    {
        Tom::KfTomTrack track;
        Kcb::KfMakeKcbTomEvent maker(Item());
        maker.FinishEventList(track, std::move(events), false, 0.0, 0.0);
        return maker.ComputeLength(track);
    }
};

TEST_F(KfMakeKcbEventTest, EventsSortByTimeThenCodeStablyWithTheTerminatorLast)
{
    Tom::KfTomObjectBase* first = Played(10);
    Tom::KfTomObjectBase* second = Played(20);
    Tom::KfTomTrack track;
    Kcb::KfMakeKcbTomEvent(Item()).FinishEventList(
        track,
        {Event(2000, 100, {}, first), Event(1000, 100, {0}), Event(1201, 0, {1, 2, 500}), Event(1201, 0, {0, 2, 300}),
         Event(2000, 100, {}, second), Event(1199, 50, {0, 1, 0}), Event(1199, 50, {1, 0, 900})},
        true, 1000.0, 1250.0);
    std::vector<std::pair<std::int32_t, std::int64_t>> order;
    for (const Tom::KfTomCommand* event : track.GetEvents()) {
        order.emplace_back(event->GetCode(), event->GetTime());
    }
    const std::vector<std::pair<std::int32_t, std::int64_t>> expected{
        {1201, 0},      {1201, 0},      {1199, 50000}, {1199, 50000},
        {1000, 100000}, {2000, 100000}, {2000, 100000}, {4050, 250000},
        {0, std::numeric_limits<std::int64_t>::max()}};
    EXPECT_EQ(order, expected);
    const Events& events = track.GetEvents();
    EXPECT_EQ(events[0]->GetIntParams()[2], 300);
    EXPECT_EQ(events[2]->GetIntParams()[0], 1); // 900 microseconds before 1 millisecond
    EXPECT_EQ(events[5]->GetTarget(), first);
    EXPECT_EQ(events[6]->GetTarget(), second);
}

TEST_F(KfMakeKcbEventTest, LengthFollowsPlayedObjectsLoopsAndTheEndMarker)
{
    const std::int64_t endless = Kcb::kInfiniteLength;
    struct Case {
        const char* what;
        std::function<Events()> events;
        std::int64_t length;
    };
    const std::vector<Case> cases{
        {"an object at 1000 ms", [&] { return Events{Event(2000, 1000, {}, Played(500))}; }, 1500},
        {"an endless object", [&] { return Events{Event(2000, 1000, {}, Played(endless))}; }, endless},
        {"the end marker cuts the object",
         [&] { return Events{Event(2000, 100, {}, Played(5000)), Event(4000, 800)}; }, 800},
        {"a loop played twice more",
         [&] {
             return Events{Event(1201, 0, {0, 2, 1000}), Event(2000, 0, {}, Played(1000)),
                           Event(1199, 1000, {0, 1000, 0})};
         },
         3000},
        {"an endless loop",
         [&] {
             return Events{Event(1201, 0, {0, -1, 1000}), Event(2000, 0, {}, Played(10)),
                           Event(1199, 1000, {0, 1000, 0})};
         },
         endless},
        {"a note without its end", [&] { return Events{Event(9000, 0), Event(9000, 10), Event(9001, 20)}; }, endless},
        {"start markers begin at the first marker",
         [&] { return Events{Event(995, 0, {200, 0, 300, 0}), Event(2000, 1000, {}, Played(500))}; }, 1300},
        {"a labelled start marker begins at its time, not its label",
         [&] { return Events{Event(994, 0, {7, 200, 0}), Event(2000, 1000, {}, Played(500))}; }, 1300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Length(c.events()), c.length) << c.what;
    }
}

TEST_F(KfMakeKcbEventTest, MarkersBecomeEventsWithLoopIdsCountingOn)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    auto* late = Add<KfCore::KfOoEventOn>(cue, "Late");
    late->SetEventStartTime(700.9);
    auto* early = Add<KfCore::KfOoEventOn>(cue, "Early");
    early->SetEventStartTime(250.0);
    auto* loop = Add<KfCore::KfOoEventLoop>(cue, "Loop");
    loop->SetEventStartTime(100.0);
    loop->SetEventEndTime(1100.5);
    loop->SetLoopCount(3);
    auto* callback = Add<KfCore::KfOoEventCallback>(cue, "Callback");
    callback->SetEventStartTime(40.0);
    callback->SetCallbackTag("hit");
    auto* end = Add<KfCore::KfOoEventOff>(cue, "End");
    end->SetEventStartTime(2000.0);

    std::vector<KfCore::KfOoEventBase*> markers{late, early, loop, callback, end};
    Events events;
    std::int32_t loopId = 4;
    Kcb::KfMakeKcbTomEvent(Item()).ConvertSequenceMarkers(events, markers, 0.0, loopId);
    EXPECT_EQ(loopId, 5);
    EXPECT_EQ(markers.size(), 3u);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0]->GetCode(), 995);
    EXPECT_EQ(events[0]->GetIntParams(), (std::vector<std::int32_t>{250, 0, 700, 0}));
    EXPECT_EQ(events[1]->GetCode(), 1201);
    EXPECT_EQ(events[1]->GetIntParams(), (std::vector<std::int32_t>{4, 3, 1000}));
    EXPECT_EQ(events[2]->GetCode(), 1199);
    EXPECT_EQ(events[2]->GetTime(), 1100500);
    EXPECT_EQ(events[2]->GetIntParams(), (std::vector<std::int32_t>{4, 1000, 500}));
    EXPECT_EQ(events[3]->GetCode(), 1252);
    ASSERT_EQ(tomSheet->GetStringValues().size(), 1u);
    EXPECT_EQ(tomSheet->GetStringValues()[0]->GetStringValue(), "hit");
    EXPECT_EQ(events[4]->GetCode(), 4000);

    // One start marker alone is its own event at the start.
    std::vector<KfCore::KfOoEventBase*> single{late};
    Events alone;
    Kcb::KfMakeKcbTomEvent(Item()).ConvertSequenceMarkers(alone, single, 0.0, loopId);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0]->GetCode(), 997);
    EXPECT_EQ(alone[0]->GetTime(), 0);
    EXPECT_EQ(alone[0]->GetIntParams(), (std::vector<std::int32_t>{700, 0}));
}

// A label that its marker brings into the cue sheet's table is named where
// it was added, not as missing.
TEST_F(KfMakeKcbEventTest, LabelledStartMarkersNameTheLabelsTheyBringIn)
{
    auto* selector = Add<KfCore::KfOoSelector>(project, "Route");
    auto* cue = AddCue(sheet, "Cue", 1);
    cue->SetStartMarkerSelector(selector);
    auto* left = Add<KfCore::KfOoEventOn>(cue, "Left");
    left->SetEventStartTime(100.0);
    left->SetSelectorLabel(Add<KfCore::KfOoSelectorLabel>(selector, "West"));
    auto* right = Add<KfCore::KfOoEventOn>(cue, "Right");
    right->SetEventStartTime(300.0);
    right->SetSelectorLabel(Add<KfCore::KfOoSelectorLabel>(selector, "East"));

    std::vector<KfCore::KfOoEventBase*> markers{left, right};
    Events events;
    std::int32_t loopId = 0;
    Kcb::KfMakeKcbTomEvent(Item()).ConvertSequenceMarkers(events, markers, 0.0, loopId);
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(events[0]->GetCode(), 994);
    const std::vector<std::int32_t> words = events[0]->GetIntParams();
    ASSERT_EQ(words.size(), 6u);
    const auto& values = tomSheet->GetStringValues();
    for (const auto& [at, label] : {std::pair{0, "West"}, std::pair{3, "East"}}) {
        ASSERT_LT(static_cast<std::size_t>(words[at]), values.size()) << label;
        EXPECT_EQ(values[static_cast<std::size_t>(words[at])]->GetStringValue(), label);
    }
}

} // namespace
