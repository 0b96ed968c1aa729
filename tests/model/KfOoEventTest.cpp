#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;

TEST(KfOoEventTest, NewLoopIsAnEmptyThreePassRegion)
{
    KfOoEventLoop loop;
    EXPECT_EQ(loop.GetEventType(), EventTypes::Loop);
    EXPECT_EQ(loop.GetLoopCount(), 3u);
    EXPECT_FALSE(loop.GetInfinityLoopFlag());
    EXPECT_EQ(loop.GetEventStartTime(), 0.0);
    EXPECT_EQ(loop.GetEventEndTime(), 0.0);
    EXPECT_TRUE(loop.GetEventEnableFlag());
    EXPECT_EQ(loop.GetObjectColor(), QivColor(192, 108, 200, 72));
    EXPECT_EQ(loop.GetEventLength(), 0.0);
    EXPECT_EQ(loop.GetOwnerBlock(), nullptr);

    KfOoEventCallback callback;
    EXPECT_EQ(callback.GetCallbackId(), 0);
    EXPECT_EQ(callback.GetCallbackTag(), "");
    KfOoEventOn on;
    EXPECT_EQ(on.GetSelectorLabel(), nullptr);
}

TEST(KfOoEventTest, EveryEventHasItsKindAndAFixedColour)
{
    struct Case {
        std::unique_ptr<KfOoEventBase> event;
        const char* typeName;
        EventTypes type;
        QivColor color;
    };
    const QivColor red(192, 201, 62, 62);
    Case cases[] = {
        {std::make_unique<KfOoEventLoop>(), "Qivx.QivKestoForge.KfCore.KfOoEventLoop", EventTypes::Loop,
         QivColor(192, 108, 200, 72)},
        {std::make_unique<KfOoEventOn>(), "Qivx.QivKestoForge.KfCore.KfOoEventOn", EventTypes::EventStart, red},
        {std::make_unique<KfOoEventOff>(), "Qivx.QivKestoForge.KfCore.KfOoEventOff", EventTypes::EventEnd, red},
        {std::make_unique<KfOoEventCallback>(), "Qivx.QivKestoForge.KfCore.KfOoEventCallback", EventTypes::Callback,
         red},
        {std::make_unique<KfOoEventSequenceEndForKavun>(), "Qivx.QivKestoForge.KfCore.KfOoEventSequenceEndForKavun",
         EventTypes::SequenceEndForKavun, QivColor(192, 225, 212, 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        EXPECT_STREQ(c.event->GetTypeName(), c.typeName);
        EXPECT_EQ(c.event->GetEventType(), c.type);
        EXPECT_EQ(c.event->GetObjectColor(), c.color);
        EXPECT_FALSE(c.event->GetCanEditColor());
        EXPECT_TRUE(c.event->CanDelete() && c.event->CanDuplicate() && c.event->CanCopy() && c.event->CanRename());
        EXPECT_TRUE(c.event->IsEditable("EventStartTime") && c.event->IsFieldVisible("EventStartTime"));
    }
    KfOoEventBase bare;
    EXPECT_FALSE(bare.GetCanEditColor());
}

TEST(KfOoEventTest, OnlyALoopHasALength)
{
    KfOoEventLoop loop;
    loop.SetEventStartTime(1000.0);
    loop.SetEventEndTime(2500.0);
    EXPECT_EQ(loop.GetEventLength(), 1500.0);
    // An end before the start is not corrected.
    loop.SetEventEndTime(400.0);
    EXPECT_EQ(loop.GetEventLength(), -600.0);

    KfOoEventCallback callback;
    callback.SetEventStartTime(1000.0);
    callback.SetEventEndTime(2500.0);
    EXPECT_EQ(callback.GetEventLength(), 0.0);
}

TEST(KfOoEventTest, CopyValuesTakesOnlyTheSameClass)
{
    KfOoEventOn on;
    on.SetEventStartTime(100.0);
    KfOoEventOff off;
    off.SetName("Off");
    off.SetEventStartTime(900.0);
    EXPECT_FALSE(off.CopyValues(&on));
    EXPECT_EQ(off.GetName(), "Off");
    EXPECT_EQ(off.GetEventStartTime(), 900.0);
    EXPECT_EQ(off.GetEventType(), EventTypes::EventEnd);

    KfOoBlock block;
    KfOoEventCallback source;
    source.SetCallbackId(12);
    source.SetCallbackTag("hit");
    source.SetEventStartTime(250.0);
    source.SetEventEnableFlag(false);
    source.SetOwnerBlock(&block);
    KfOoEventCallback target;
    ASSERT_TRUE(target.CopyValues(&source));
    EXPECT_EQ(target.GetCallbackId(), 12);
    EXPECT_EQ(target.GetCallbackTag(), "hit");
    EXPECT_EQ(target.GetEventStartTime(), 250.0);
    EXPECT_FALSE(target.GetEventEnableFlag());
    EXPECT_EQ(target.GetOwnerBlock(), &block);
    ASSERT_TRUE(target.CopyValues(&target));
    EXPECT_EQ(target.GetCallbackTag(), "hit");
}
