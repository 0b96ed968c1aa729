#include "profiler/meters/SpaceViews.h"

#include "tests/profiler/meters/LocationTestSupport.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace SpaceViewsTestCases {

using namespace QivProfilerTest;
namespace G = SpaceGeometry;


const LocationViewControllProperties kDefaults;
// Cell 20 with the defaults.
constexpr float kCell = 20.0F;

// A near face of 80 pixels whose box starts at (10, 29).
const QRectF kRect = G::PerspectiveRect(100, 120);

G::PerspectiveMarker Perspective(const LocationVector& position)
{
    ProfilerLocationLogger logger;
    logger.Ingest({VoiceItem(131, 7, 0x50, 0, kOpen), SourceUpdate(0x50, 10, position[0], position[1], position[2])});
    logger.SetCurrentTime(20);
    logger.UpdateViewPositions(std::make_shared<LocationViewControllProperties>(), logger.ViewFrame());
    const LocationMomentSource& source = *logger.Sources()[0];
    return G::MakePerspectiveMarker(kRect, kDefaults, source.viewPosition, source.clipFlags);
}

TEST(SpaceGeometry, LayoutsOfMapAndBox)
{
    const G::SquareLayout wide = G::MapLayout(300, 100);
    EXPECT_DOUBLE_EQ(wide.side, 80.0);
    EXPECT_DOUBLE_EQ(wide.left, 100.0) << "(w - s) / 2, no margin";
    EXPECT_DOUBLE_EQ(wide.top, 10.0);
    const G::SquareLayout tall = G::MapLayout(100, 301);
    EXPECT_DOUBLE_EQ(tall.left, 10.0);
    EXPECT_DOUBLE_EQ(tall.top, 100.0);
    // Higher than wide: the box sits at the bottom.
    EXPECT_EQ(kRect, QRectF(10, 29, 80, 80));
}

TEST(SpaceGeometry, SourceAtTheOrigin)
{
    const SpaceMarker map = G::MapMarker(80.0, 100.0F, {0, 0, 0});
    EXPECT_EQ(map.ball.center(), QPointF(40, 40));
    EXPECT_EQ(map.ground.center(), map.ball.center()) << "no shadow";
    EXPECT_EQ(map.ball.size(), QSizeF(8, 8));

    const G::PerspectiveMarker box = Perspective({0, 0, 0});
    ASSERT_TRUE(box.placed && box.inside);
    EXPECT_EQ(box.marker.ball.center(), QPointF(kRect.center().x(), kRect.bottom())) << "middle of the near bottom edge";
    EXPECT_EQ(box.marker.ball.size(), QSizeF(8, 8)) << "full size";
    EXPECT_EQ(G::InsideSizeFactor(0.0F, kDefaults), 1.0F);
    EXPECT_EQ(G::InsideSizeFactor(80.0F, kDefaults), 0.5F) << "half the far limit";
}

TEST(SpaceGeometry, MapRaisesSourcesByTheirHeight)
{
    // Side 80, range 100: 0.4 pixels per unit.
    const SpaceMarker raised = G::MapMarker(80.0, 100.0F, {50, 25, -50});
    EXPECT_EQ(raised.ground.center(), QPointF(60, 60));
    EXPECT_EQ(raised.ball.center(), QPointF(60, 52));
    EXPECT_FALSE(G::MapMarkerBelow(kClipOnOrAbovePlane));
    EXPECT_TRUE(G::MapMarkerBelow(kClipBelow | kClipBelowPlane));
}

TEST(SpaceGeometry, SourcesOutsideTheBox)
{
    // Behind: an arrow under the near face at the clamped x.
    const G::PerspectiveMarker behind = Perspective({500, 10, -5});
    ASSERT_TRUE(behind.placed && !behind.inside);
    ASSERT_EQ(behind.marker.outline.size(), 3);
    EXPECT_EQ(behind.marker.outline[0], QPointF(kRect.right(), kRect.bottom() + 13));
    EXPECT_TRUE(behind.marker.ball.isNull() && behind.marker.ground.isNull());

    // Beyond the far limit: a dot that fades over two cells.
    const G::PerspectiveMarker beyond = Perspective({0, 10, 160 + 1.5F * kCell});
    EXPECT_EQ(beyond.marker.ball.size(), QSizeF(4, 4));
    EXPECT_TRUE(beyond.marker.ground.isNull());
    EXPECT_FLOAT_EQ(G::BeyondAlpha(160 + 1.5F * kCell, kDefaults), 0.25F);
    EXPECT_FLOAT_EQ(G::BeyondAlpha(160 + 3.0F * kCell, kDefaults), 0.0F);

    // Above and to the left: a triangle off the top-left corner.
    const G::PerspectiveMarker corner = Perspective({-100, 130, 10});
    ASSERT_EQ(corner.marker.outline.size(), 3);
    EXPECT_EQ(corner.marker.outline[0], QPointF(kRect.left() - 1, kRect.top() - 1));
    EXPECT_EQ(corner.marker.outline[1], QPointF(kRect.left() - 13, kRect.top() - 7));

    // Only above: an edge marker on the box's top, joined to the ball.
    const G::PerspectiveMarker above = Perspective({0, 130, 0});
    EXPECT_TRUE(above.marker.outline.isEmpty());
    EXPECT_EQ(above.marker.ball.size(), QSizeF(6.4, 6.4));
    EXPECT_EQ(above.marker.ground.size(), QSizeF(6.4, 3.84));
    EXPECT_EQ(above.marker.ground.center(), QPointF(kRect.center().x(), kRect.top()));
    const G::PerspectiveMarker right = Perspective({100, 10, 10});
    EXPECT_EQ(right.marker.ground.size(), QSizeF(3.84, 6.4));
}

TEST(SpaceGeometry, FarAndBrokenPositionsStayDrawable)
{
    const float huge = std::numeric_limits<float>::max();
    for (const LocationVector position : {LocationVector{huge, 0, 10}, LocationVector{0, -huge, 10},
                                          LocationVector{0, 10, huge}, LocationVector{-huge, huge, -huge}}) {
        const G::PerspectiveMarker marker = Perspective(position);
        const SpaceMarker map = G::MapMarker(80.0, 100.0F, G::ClampForScreen(position, kCell));
        for (const QRectF& rect : {marker.marker.ball, marker.marker.ground, map.ball, map.ground}) {
            EXPECT_LT(std::abs(rect.x()), 1e7) << position[0] << " " << position[1] << " " << position[2];
            EXPECT_LT(std::abs(rect.y()), 1e7);
        }
    }
    EXPECT_FALSE(Perspective({std::numeric_limits<float>::quiet_NaN(), 0, 0}).placed);
}

TEST(SpaceGeometry, ColoursAndLegend)
{
    const QColor above = SpaceBase::kAboveBase;
    EXPECT_EQ(G::AboveHeightColor(above, 0.0F, 100.0F).hsvHue(), 100);
    EXPECT_EQ(G::AboveHeightColor(above, 500.0F, 100.0F).hsvHue(), 200);
    EXPECT_EQ(G::AboveHeightColor(above, 50.0F, 100.0F).hsvSaturation(), above.hsvSaturation());
    EXPECT_EQ(G::BelowHeightColor(SpaceBase::kBelowBase, -100.0F, 100.0F).hsvHue(), 30);
    EXPECT_EQ(G::BelowHeightColor(SpaceBase::kBelowBase, std::numeric_limits<float>::quiet_NaN(), 100.0F).hsvHue(), 100);
    EXPECT_EQ(G::CellText(20.0F, "m"), "20m");
    EXPECT_EQ(G::CellText(1000.0F, "m"), "1e+03m");
}

TEST(SpaceGeometry, GridOfTheBox)
{
    const std::vector<QLineF> grid = G::PerspectiveGrid(kRect, kDefaults);
    // Nine rings of four lines, nine floor and nine ceiling rails, six rails
    // on each wall.
    EXPECT_EQ(grid.size(), 9u * 4u + 18u + 12u);
    EXPECT_EQ(grid[0], QLineF(kRect.topLeft(), kRect.topRight())) << "the near ring is the view rect";
}

// Views over a logger with one source above and one below the plane.
struct ViewsFixture : ::testing::Test {
    ProfilerLocationLogger logger;
    LocationViewPropertiesPtr properties = std::make_shared<LocationViewControllProperties>();

    void SetUp() override
    {
        logger.Ingest({VoiceItem(131, 1, 0x50, 0, kOpen), SourceUpdate(0x50, 10, 0, 20, 60), VoiceItem(131, 2, 0x51, 0, kOpen),
                       SourceUpdate(0x51, 10, -30, -20, 30)});
        logger.SetCurrentTime(20);
        logger.UpdateViewPositions(properties, logger.ViewFrame());
        for (const LocationMomentSourcePtr& source : logger.Sources())
            (source->clipFlags & kClipBelowPlane ? below : above) = source;
    }

    LocationMomentSourcePtr above;
    LocationMomentSourcePtr below;
};

void Send(QWidget& widget, QEvent::Type type, const QPointF& at)
{
    QMouseEvent event(type, at, Qt::LeftButton, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST_F(ViewsFixture, HoverAndReleaseReportTheSourceUnderThePointer)
{
    SpaceMapper map(properties, &logger, nullptr);
    map.resize(200, 200);
    SpacePerspective box(properties, &logger, nullptr);
    box.resize(200, 200);
    QResizeEvent mapSize(map.size(), QSize()), boxSize(box.size(), QSize());
    QCoreApplication::sendEvent(&map, &mapSize);
    QCoreApplication::sendEvent(&box, &boxSize);
    map.RebuildMarkers();
    box.RebuildMarkers();
    ASSERT_EQ(map.AboveMarkers().size(), 1u);
    ASSERT_EQ(map.BelowMarkers().size(), 1u);
    ASSERT_EQ(box.InsideMarkers().size(), 1u);
    ASSERT_EQ(box.OutsideMarkers().size(), 1u) << "under the floor";

    for (SpaceBase* view : {static_cast<SpaceBase*>(&map), static_cast<SpaceBase*>(&box)}) {
        std::vector<LocationMomentSourcePtr> hovered;
        std::vector<LocationMomentSourcePtr> picked;
        QObject::connect(view, &SpaceBase::OnMouseMomentSourceIndex, [&](LocationMomentSourcePtr s) { hovered.push_back(s); });
        QObject::connect(view, &SpaceBase::SelectMomentSource, [&](LocationMomentSourcePtr s) { picked.push_back(s); });
        const QPointF ball = view == &map ? map.AboveMarkers()[0].ball.center() + QPointF(map.Square().left, map.Square().top)
                                          : box.InsideMarkers()[0].ball.center();
        Send(*view, QEvent::MouseMove, ball);
        Send(*view, QEvent::MouseButtonRelease, ball);
        Send(*view, QEvent::MouseMove, QPointF(1, 1));
        Send(*view, QEvent::MouseButtonRelease, QPointF(1, 1));
        ASSERT_EQ(hovered.size(), 2u);
        EXPECT_EQ(hovered[0], above);
        EXPECT_FALSE(hovered[1]);
        ASSERT_EQ(picked.size(), 2u);
        EXPECT_EQ(picked[0], hovered[0]);
        EXPECT_FALSE(picked[1]) << "empty space selects nothing";
    }
}

TEST_F(ViewsFixture, ViewsDrawSourcesAndTheLoggingVeil)
{
    SpaceMapper map(properties, &logger, nullptr);
    SpacePerspective box(properties, &logger, nullptr);
    for (SpaceBase* view : {static_cast<SpaceBase*>(&map), static_cast<SpaceBase*>(&box)}) {
        view->resize(240, 200);
        QResizeEvent resized(view->size(), QSize());
        QCoreApplication::sendEvent(view, &resized);
        view->RebuildMarkers();
        below->selected = true;
        const QImage shown = QivTest::SaveWidgetShot(*view, view == &map ? "location-map" : "location-box");
        const QColor aboveColour = view->AboveColor(*above);
        bool sourceDrawn = false;
        for (int y = 0; y < shown.height() && !sourceDrawn; ++y)
            for (int x = 0; x < shown.width() && !sourceDrawn; ++x)
                sourceDrawn = shown.pixel(x, y) == aboveColour.rgb();
        EXPECT_TRUE(sourceDrawn) << (view == &map ? "map" : "box");
        EXPECT_EQ(view->BelowColor(*below), SpaceBase::kBelowHighlight);

        view->SetDisplayEnabled(false);
        const QImage veiled = QivTest::SaveWidgetShot(*view, view == &map ? "location-map-veiled" : "location-box-veiled");
        EXPECT_NE(veiled, shown);
        bool stillDrawn = false;
        for (int y = 0; y < veiled.height() && !stillDrawn; ++y)
            for (int x = 0; x < veiled.width() && !stillDrawn; ++x)
                stillDrawn = veiled.pixel(x, y) == aboveColour.rgb();
        EXPECT_FALSE(stillDrawn);
        below->selected = false;
    }
}

TEST(SpaceViews, FarAndBrokenSourcesPaintWithoutOverflow)
{
    const float huge = std::numeric_limits<float>::max();
    ProfilerLocationLogger logger;
    logger.Ingest({VoiceItem(131, 1, 0x50, 0, kOpen), SourceUpdate(0x50, 10, huge, 0, huge),
                   VoiceItem(131, 2, 0x51, 0, kOpen), SourceUpdate(0x51, 10, 0, -huge, 10),
                   VoiceItem(131, 3, 0x52, 0, kOpen), SourceUpdate(0x52, 10, std::numeric_limits<float>::quiet_NaN(), 0, 0)});
    logger.SetCurrentTime(20);
    const LocationViewPropertiesPtr properties = std::make_shared<LocationViewControllProperties>();
    logger.UpdateViewPositions(properties, logger.ViewFrame());
    for (const LocationMomentSourcePtr& source : logger.Sources())
        source->hovered = true;
    SpaceMapper map(properties, &logger, nullptr);
    SpacePerspective box(properties, &logger, nullptr);
    for (SpaceBase* view : {static_cast<SpaceBase*>(&map), static_cast<SpaceBase*>(&box)}) {
        view->resize(200, 160);
        QResizeEvent resized(view->size(), QSize());
        QCoreApplication::sendEvent(view, &resized);
        view->RebuildMarkers();
        EXPECT_FALSE(view->grab().isNull());
    }
    EXPECT_EQ(map.AboveMarkers().size() + map.BelowMarkers().size(), 2u) << "the NaN source is left out";
    EXPECT_EQ(box.InsideMarkers().size() + box.OutsideMarkers().size(), 2u);
}

} // namespace SpaceViewsTestCases
} // namespace Qivx::Zel2::Profiler
