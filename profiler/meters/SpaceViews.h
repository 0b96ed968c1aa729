#pragma once
// The two drawings of the Location pane: a top-down map of a square around
// the listener and a box seen from behind the listener. Both turn the
// logger's located sources into markers once per rebuild and only paint
// those; the shapes come from the pure functions of SpaceGeometry.
#include "profiler/meters/ProfilerLocationLogger.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QMouseEvent;
class QPainter;
class QPaintEvent;
class QResizeEvent;

namespace Qivx::Zel2::Profiler {

struct SpaceMarker {
    LocationMomentSourcePtr source;
    QRectF ball;
    // Null when the marker has none.
    QRectF ground;
    // Perspective arrows and corner triangles only.
    QPolygonF outline;
};

namespace SpaceGeometry {

// A square (map) or the perspective box's near face, in widget pixels.
struct SquareLayout {
    double side = 0.0;
    double left = 0.0;
    double top = 0.0;
};

// Far-off positions are drawn as if at this many cells, so no screen
// coordinate leaves what the painter can hold.
inline constexpr float kScreenLimitCells = 1000.0F;

LocationVector ClampForScreen(const LocationVector& position, float cell);

SquareLayout MapLayout(int width, int height);
// Relative to the square's top-left.
QPointF MapGroundPoint(double side, float range, const LocationVector& position);
QPointF MapRaisedPoint(double side, float range, const LocationVector& position);
// Ball 8 by 8 on the raised point, ground 4.8 by 2.8 on the ground point.
SpaceMarker MapMarker(double side, float range, const LocationVector& position);
bool MapMarkerBelow(std::int32_t clipFlags);

QRectF PerspectiveRect(int width, int height);
// The null point when the position is behind the camera.
QPointF Project(const QRectF& rect, float cell, const LocationVector& position);
float InsideSizeFactor(float z, const LocationViewControllProperties& properties);
// Whether the marker is drawn inside the box; `placed` false when the source
// is left out.
struct PerspectiveMarker {
    SpaceMarker marker;
    bool inside = false;
    bool placed = false;
};
PerspectiveMarker MakePerspectiveMarker(const QRectF& rect, const LocationViewControllProperties& properties,
                                        const LocationVector& viewPosition, std::int32_t clipFlags);
std::vector<QLineF> PerspectiveGrid(const QRectF& rect, const LocationViewControllProperties& properties);
// A dot beyond the far limit fades out over two cells.
float BeyondAlpha(float z, const LocationViewControllProperties& properties);

QColor AboveHeightColor(const QColor& base, float height, float range);
QColor BelowHeightColor(const QColor& base, float height, float range);
// The map's grid step, three significant digits.
QString CellText(float cell, const QString& unit);

} // namespace SpaceGeometry

class SpaceBase : public QWidget {
    Q_OBJECT

public:
    SpaceBase(LocationViewPropertiesPtr properties, ProfilerLocationLogger* logger, QWidget* parent);
    ~SpaceBase() override;

    virtual void RebuildMarkers() {}

    void SetDisplayEnabled(bool enabled) { displayEnabled_ = enabled; }
    bool IsDisplayEnabled() const { return displayEnabled_; }

    // The source's colour drawn on or above the plane, or below it.
    QColor AboveColor(const LocationMomentSource& source) const;
    QColor BelowColor(const LocationMomentSource& source) const;

    static const QColor kGridColor;
    static const QColor kBackgroundColor;
    static const QColor kAboveBase;
    static const QColor kBelowBase;
    static const QColor kStemColor;
    static const QColor kConnectorColor;
    static const QColor kAboveHighlight;
    static const QColor kBelowHighlight;

signals:
    void SelectMomentSource(std::shared_ptr<Qivx::Zel2::Profiler::LocationMomentSource> info);
    void OnMouseMomentSourceIndex(std::shared_ptr<Qivx::Zel2::Profiler::LocationMomentSource> info);

protected:
    static bool Hits(const SpaceMarker& marker, const QPointF& point);
    void DrawVeil(QPainter& painter);
    void ReportMove(const LocationMomentSourcePtr& hovered);
    void ReportRelease(LocationMomentSourcePtr& hovered);

    ProfilerLocationLogger* logger_;
    LocationViewPropertiesPtr properties_;
    QFont font_{QStringLiteral("Arial"), 9};
    QColor textColor_{255, 255, 255};
    QString unit_{QStringLiteral("m")};
    bool displayEnabled_ = true;
};

class SpaceMapper : public SpaceBase {
    Q_OBJECT

public:
    SpaceMapper(LocationViewPropertiesPtr properties, ProfilerLocationLogger* logger, QWidget* parent);
    ~SpaceMapper() override;

    void RebuildMarkers() override;

    const std::vector<SpaceMarker>& AboveMarkers() const { return above_; }
    const std::vector<SpaceMarker>& BelowMarkers() const { return below_; }
    SpaceGeometry::SquareLayout Square() const { return square_; }
    QString LegendText() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DrawBelowSources(QPainter& painter);
    void DrawFloor(QPainter& painter);
    void DrawGrid(QPainter& painter);
    void DrawCentreCross(QPainter& painter);
    void DrawBelowShadows(QPainter& painter);
    void DrawAboveSources(QPainter& painter);
    void DrawAxisLegend(QPainter& painter);
    void DrawCoordinates(QPainter& painter);

    std::vector<SpaceMarker> above_;
    std::vector<SpaceMarker> below_;
    LocationMomentSourcePtr hovered_;
    SpaceGeometry::SquareLayout square_;
};

class SpacePerspective : public SpaceBase {
    Q_OBJECT

public:
    SpacePerspective(LocationViewPropertiesPtr properties, ProfilerLocationLogger* logger, QWidget* parent);
    ~SpacePerspective() override;

    void RebuildMarkers() override;

    const std::vector<SpaceMarker>& OutsideMarkers() const { return outside_; }
    const std::vector<SpaceMarker>& InsideMarkers() const { return inside_; }
    const std::vector<QLineF>& GridLines() const { return grid_; }
    QRectF ViewRect() const { return viewRect_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DrawOutsideMarkers(QPainter& painter);
    void DrawInsideMarkers(QPainter& painter);
    void DrawGrid(QPainter& painter);
    void DrawAxisLegend(QPainter& painter);
    QColor SourceColor(const LocationMomentSource& source) const;

    QRectF viewRect_;
    std::vector<SpaceMarker> outside_;
    std::vector<SpaceMarker> inside_;
    std::vector<QLineF> grid_;
    LocationMomentSourcePtr hovered_;
};

} // namespace Qivx::Zel2::Profiler
