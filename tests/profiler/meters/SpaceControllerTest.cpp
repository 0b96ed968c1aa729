#include "profiler/meters/SpaceController.h"

#include "profiler/meters/SpaceViews.h"
#include "profiler/window/ProfilerButtons.h"
#include "tests/profiler/meters/LocationTestSupport.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "views/widgets/IgnoreWheelWidgets.h"

#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace Qivx::Zel2::Profiler {
namespace SpaceControllerTestCases {

using namespace QivProfilerTest;


struct ControllerFixture : ::testing::Test {
    ProfilerLocationLogger logger;
    Hub hub;
    SpaceController controller{&logger, &hub.hub, nullptr};

    float Range() const { return controller.Properties()->range; }
};

TEST_F(ControllerFixture, ZoomButtonsWalkTheLadder)
{
    EXPECT_EQ(Range(), 100.0F);
    std::vector<float> ranges;
    for (int i = 0; i < 6; ++i) {
        controller.EnlargeButton()->click();
        ranges.push_back(Range());
    }
    EXPECT_EQ(ranges, (std::vector<float>{200, 500, 1000, 2000, 5000, 5000}));
    EXPECT_EQ(controller.Mapper()->LegendText(), "1e+03m");

    for (int i = 0; i < 5; ++i)
        controller.ShrinkButton()->click();
    EXPECT_EQ(Range(), 100.0F);
    ranges.clear();
    for (int i = 0; i < 5; ++i) {
        controller.ShrinkButton()->click();
        ranges.push_back(Range());
    }
    EXPECT_EQ(ranges, (std::vector<float>{50, 20, 10, 5, 5}));
}

TEST_F(ControllerFixture, WheelStepsClampAndLeaveTheButtonStep)
{
    const struct {
        float start;
        float step;
        bool increase;
        float expected;
    } cases[] = {{5000, 5, true, 5000}, {5, 5, false, 5}, {10, 5, false, 5}, {100, 0.8F, true, 100.8F}};
    for (const auto& c : cases) {
        controller.Properties()->range = c.start;
        if (c.increase)
            controller.IncreaseRange(c.step);
        else
            controller.DecreaseRange(c.step);
        EXPECT_FLOAT_EQ(Range(), c.expected) << c.start;
        EXPECT_EQ(controller.ZoomIndex(), 4);
    }
    // The buttons step from the last button step, not from the range.
    controller.EnlargeButton()->click();
    EXPECT_EQ(Range(), 200.0F);
}

TEST_F(ControllerFixture, ListenersAreOfferedOnceWithoutChangingTheChoice)
{
    logger.Ingest({ListenerUpdate(0xAB, 10, {5, 0, 0}, {1, 0, 0}, {0, 1, 0})});
    logger.SetCurrentTime(20);
    controller.AddListener(0xAB);
    controller.AddListener(0xAB);
    controller.AddListener(0x10);
    auto* box = controller.ListenerBox();
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), "None");
    EXPECT_EQ(box->itemText(1), "ab");
    EXPECT_EQ(box->itemData(2).toULongLong(), 0x10u);
    EXPECT_EQ(logger.ListenerId(), 0u);

    box->setCurrentIndex(1);
    EXPECT_EQ(logger.ListenerId(), 0xABu);
    EXPECT_EQ(logger.ViewFrame().origin, (LocationVector{5, 0, 0}));
    box->setCurrentIndex(0);
    EXPECT_EQ(logger.ListenerId(), 0u);
    EXPECT_EQ(logger.ViewFrame().origin, (LocationVector{0, 0, 0})) << "the default frame";
}

TEST_F(ControllerFixture, HandednessDialogShowsAndSetsTheChoice)
{
    logger.SetRightHanded(true);
    bool rightShown = false;
    controller.SetDialogRunner([&](ProfilerLocationSettingDlg& dialog) {
        rightShown = dialog.RightHandButton()->isChecked() && !dialog.LeftHandButton()->isChecked();
        dialog.LeftHandButton()->setChecked(true);
        dialog.CancelButton()->click();
        return dialog.result();
    });
    controller.SettingsButton()->click();
    EXPECT_TRUE(rightShown);
    EXPECT_TRUE(logger.IsRightHanded()) << "Cancel changes nothing";

    controller.SetDialogRunner([](ProfilerLocationSettingDlg& dialog) {
        dialog.LeftHandButton()->setChecked(true);
        dialog.OkButton()->click();
        return dialog.result();
    });
    controller.SettingsButton()->click();
    EXPECT_FALSE(logger.IsRightHanded());
    EXPECT_EQ(logger.ViewFrame().side, (LocationVector{1, 0, 0}));
}

TEST_F(ControllerFixture, ClickingASourceSelectsItAndBroadcastsItsPlayback)
{
    logger.Ingest({VoiceItem(131, 1, 0x50, 0, kOpen, 0x900), SourceUpdate(0x50, 10, 0, 1, 10),
                   VoiceItem(131, 2, 0x51, 0, kOpen, 0), SourceUpdate(0x51, 10, 0, 1, 20)});
    logger.SetCurrentTime(20);
    LocationMomentSourcePtr played;
    LocationMomentSourcePtr unplayed;
    for (const LocationMomentSourcePtr& source : logger.Sources())
        (source->voice.lock()->playbackId != 0 ? played : unplayed) = source;

    controller.onMouseMomentSource(played);
    EXPECT_TRUE(played->hovered);
    controller.onMouseMomentSource(nullptr);
    EXPECT_FALSE(played->hovered);

    controller.selectMomentSource(unplayed);
    EXPECT_TRUE(unplayed->selected);
    EXPECT_TRUE(hub.pane.selectionSenders.empty()) << "no playback id, no broadcast";

    controller.selectMomentSource(played);
    EXPECT_TRUE(played->selected);
    EXPECT_FALSE(unplayed->selected);
    ASSERT_EQ(hub.pane.selectionSenders.size(), 1u);
    EXPECT_EQ(hub.pane.selectionSenders[0], nullptr);

    controller.selectMomentSource(nullptr);
    EXPECT_FALSE(played->selected);
    EXPECT_EQ(hub.pane.selectionSenders.size(), 1u);
}

} // namespace SpaceControllerTestCases
} // namespace Qivx::Zel2::Profiler
