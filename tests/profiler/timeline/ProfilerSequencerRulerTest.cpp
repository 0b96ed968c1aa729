#include "profiler/timeline/ProfilerSequencerRuler.h"

#include "profiler/timeline/ProfilerSequencer.h"
#include "profiler/timeline/ProfilerSequencerManager.h"
#include "profiler/timeline/ProfilerSequencerProperties.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>

namespace Qivx::Zel2::Profiler {
namespace {

TEST(ProfilerSequencerRuler, FollowsTheSharedRangeAndLaysOutOnlyAfterAChange)
{
    auto manager = std::make_shared<ProfilerSequencerManager>();
    auto props = std::make_shared<ProfilerSequencerProperties>();
    props->SetShowRange({2000000, 3000000});
    props->SetUsPerPixel(2500.0);
    manager->SetSelectedTime(2500000);
    ProfilerSequencerRuler ruler(manager, props);
    ruler.resize(400, 48);
    // Shown, so painting sends no resize of its own.
    ruler.show();
    QCoreApplication::processEvents();
    ruler.repaint();
    EXPECT_EQ(ruler.RangeStart(), 2000000u);
    EXPECT_EQ(ruler.RangeEnd(), 3000000u);
    EXPECT_DOUBLE_EQ(ruler.Scale(), 2500.0);
    EXPECT_EQ(ruler.CursorValue(), 2500000u);
    const int first = ruler.LayoutCount();
    EXPECT_GE(first, 1);
    ruler.repaint();
    EXPECT_EQ(ruler.LayoutCount(), first) << "nothing changed";
    ruler.resize(500, 48);
    ruler.repaint();
    EXPECT_EQ(ruler.LayoutCount(), first + 1) << "a resize lays out again";

    props->SetShowRange({2100000, 3100000});
    ruler.repaint();
    EXPECT_EQ(ruler.LayoutCount(), first + 2);
    EXPECT_EQ(ruler.RangeStart(), 2100000u);
    ASSERT_FALSE(ruler.Labels().empty());
    EXPECT_GE(ruler.Labels().back().value, 2100000u);
}

TEST(ProfilerSequencerRuler, FrameShowsTheRulerAndAReleaseSelectsTheTime)
{
    auto manager = std::make_shared<ProfilerSequencerManager>();
    auto props = std::make_shared<ProfilerSequencerProperties>();
    ProfilerSequencer frame(manager, props);
    frame.resize(600, 200);
    props->SetShowRange({0, 1000000});
    props->SetUsPerPixel(0.5);
    int selections = 0;
    QObject::connect(manager.get(), &ProfilerSequencerManager::updateSelectTime, [&] { ++selections; });

    ProfilerSequencerRuler* ruler = frame.Ruler();
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->height(), 48);
    EXPECT_FALSE(ruler->CursorVisible());
    const QImage shot = QivTest::SaveWidgetShot(frame, QStringLiteral("ProfilerSequencerRuler"));
    EXPECT_GE(ruler->Scale(), 1.0);
    EXPECT_FALSE(ruler->Ticks().empty());
    EXPECT_GT(QivTest::DistinctColours(shot.copy(ruler->geometry())), 2) << "ticks and labels in the ruler row";

    const double scale = ruler->Scale();
    const QPoint at(40, 10);
    QMouseEvent release(QEvent::MouseButtonRelease, at, ruler->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(ruler, &release);
    EXPECT_EQ(manager->GetSelectedTime(), profiler_time_t(40 * scale + ruler->RangeStart()));
    EXPECT_EQ(selections, 1);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
