#include "runtime/plugin/Vst3ProcessLists.h"

#include <gtest/gtest.h>

namespace {

using namespace Qivx::Vst3;

std::vector<std::pair<int32, double>> Points(IParamValueQueue* queue)
{
    std::vector<std::pair<int32, double>> points;
    for (int32 i = 0; i < queue->getPointCount(); ++i) {
        int32 offset = 0;
        double value = 0;
        queue->getPoint(i, offset, value);
        points.emplace_back(offset, value);
    }
    return points;
}

TEST(Vst3ProcessListsTest, OneQueuePerParameterWithItsPointsInOffsetOrder)
{
    ParameterChanges changes(1);
    int32 index = -1;
    IParamValueQueue* gain = changes.addParameterData(7, index);
    EXPECT_EQ(index, 0);
    gain->addPoint(64, 0.5, index);
    gain->addPoint(0, 0.25, index);
    EXPECT_EQ(index, 0);
    gain->addPoint(64, 0.75, index);
    IParamValueQueue* level = changes.addParameterData(9, index);
    EXPECT_EQ(level, changes.getParameterData(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(changes.addParameterData(7, index), gain);
    EXPECT_EQ(changes.getParameterCount(), 2);
    EXPECT_EQ(Points(gain), (std::vector<std::pair<int32, double>>{{0, 0.25}, {64, 0.75}}));
    EXPECT_EQ(changes.getParameterData(2), nullptr);

    // Cleared, the queues come back empty for other parameters.
    changes.clearQueue();
    EXPECT_EQ(changes.getParameterCount(), 0);
    IParamValueQueue* reused = changes.addParameterData(3, index);
    EXPECT_EQ(reused, gain);
    EXPECT_EQ(reused->getParameterId(), 3u);
    EXPECT_EQ(reused->getPointCount(), 0);
}

TEST(Vst3ProcessListsTest, AnEventListTakesNoMoreThanItsSize)
{
    EventList events(2);
    Event note{};
    note.type = Event::kNoteOnEvent;
    for (int16 pitch : {60, 62, 64}) {
        note.noteOn.pitch = pitch;
        events.addEvent(note);
    }
    ASSERT_EQ(events.getEventCount(), 2);
    Event read{};
    EXPECT_EQ(events.getEvent(1, read), kResultOk);
    EXPECT_EQ(read.noteOn.pitch, 62);
    EXPECT_EQ(events.getEvent(2, read), kResultFalse);
    events.clear();
    EXPECT_EQ(events.getEventCount(), 0);
}

} // namespace
