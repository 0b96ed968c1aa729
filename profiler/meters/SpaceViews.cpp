#include "profiler/meters/SpaceViews.h"

#include <QLine>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QSizePolicy>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Qivx::Zel2::Profiler {

namespace SpaceGeometry {

namespace {

constexpr double kCameraFactor = 0.86602540378;
constexpr float kBoxHalfWidthCells = 4.0F;
constexpr float kBoxHeightCells = 6.0F;
constexpr float kProjectionDepthCells = 8.0F;

QRectF CentredRect(const QPointF& centre, double width, double height)
{
    return QRectF(centre.x() - width / 2.0, centre.y() - height / 2.0, width, height);
}

SquareLayout Layout(int width, int height, bool atBottom)
{
    const int s = std::min(width, height);
    const double margin = 0.1 * s;
    SquareLayout layout;
    layout.side = s - 2.0 * margin;
    layout.left = s < width ? double((width - s) / 2) : margin;
    if (atBottom)
        layout.top = double(height - 1 - s) + margin;
    else
        layout.top = s < height ? double((height - s) / 2) : margin;
    return layout;
}

} // namespace

LocationVector ClampForScreen(const LocationVector& position, float cell)
{
    const float limit = kScreenLimitCells * cell;
    LocationVector clamped{};
    for (std::size_t i = 0; i < 3; ++i)
        clamped[i] = std::isfinite(position[i]) ? std::clamp(position[i], -limit, limit) : 0.0F;
    return clamped;
}

SquareLayout MapLayout(int width, int height) { return Layout(width, height, false); }

QPointF MapGroundPoint(double side, float range, const LocationVector& position)
{
    const double c = side / 2.0;
    const double k = c / range;
    return {c + position[0] * k, c - position[2] * k};
}

QPointF MapRaisedPoint(double side, float range, const LocationVector& position)
{
    const double c = side / 2.0;
    const double k = c / range;
    return {c + position[0] * k, c - position[2] * k - 0.8 * position[1] * k};
}

SpaceMarker MapMarker(double side, float range, const LocationVector& position)
{
    SpaceMarker marker;
    marker.ball = CentredRect(MapRaisedPoint(side, range, position), 8.0, 8.0);
    marker.ground = CentredRect(MapGroundPoint(side, range, position), 4.8, 2.8);
    return marker;
}

bool MapMarkerBelow(std::int32_t clipFlags) { return (clipFlags & kClipBelowPlane) != 0; }

QRectF PerspectiveRect(int width, int height)
{
    const SquareLayout layout = Layout(width, height, true);
    return {layout.left, layout.top, layout.side, layout.side};
}

QPointF Project(const QRectF& rect, float cell, const LocationVector& position)
{
    const double depth = kProjectionDepthCells * double(cell);
    const double f = depth * kCameraFactor;
    const double z = position[2];
    if (!(z >= 0.0 || z + f > 0.0))
        return {};
    const double s = f / (z + f);
    return {rect.x() + rect.width() / 2.0 + rect.width() * s * position[0] / depth,
            rect.y() + rect.height() / 2.0 - (position[1] / (kBoxHeightCells * double(cell)) - 0.5) * rect.height() * s};
}

float InsideSizeFactor(float z, const LocationViewControllProperties& properties)
{
    if (z <= 0.0F)
        return 1.0F;
    const double u = double(properties.depthCells) * properties.Cell();
    const double v = u / 2.0;
    const double g = std::max(double(z), 1.0);
    const double d = 1.0 / (std::exp(5.0 * (g - v) / (u - v)) + 1.0);
    return float(std::clamp(d, 0.5, 1.0));
}

PerspectiveMarker MakePerspectiveMarker(const QRectF& rect, const LocationViewControllProperties& properties,
                                        const LocationVector& viewPosition, std::int32_t clipFlags)
{
    PerspectiveMarker result;
    if ((clipFlags & kClipNotPlaced) != 0)
        return result;
    const float cell = properties.Cell();
    const LocationVector p = ClampForScreen(viewPosition, cell);
    const float x = p[0];
    const float y = p[1];
    const float z = p[2];
    const float halfWidth = kBoxHalfWidthCells * cell;
    const float height = kBoxHeightCells * cell;
    const float far = float(properties.depthCells) * cell;
    const std::int32_t flags = clipFlags & ~(kClipOnOrAbovePlane | kClipBelowPlane);
    SpaceMarker& marker = result.marker;
    if (flags == 0) {
        const bool inBox = z >= 0.0F && z <= far && x >= -halfWidth && x <= halfWidth && y >= 0.0F && y <= height;
        const QPointF ball = inBox ? Project(rect, cell, p) : QPointF();
        if (ball.isNull())
            return result;
        const float d = InsideSizeFactor(z, properties);
        marker.ball = CentredRect(ball, 8.0 * d, 8.0 * d);
        marker.ground = CentredRect(Project(rect, cell, {x, 0.0F, z}), 6.4 * d, 3.68 * d);
        result.inside = true;
        result.placed = true;
        return result;
    }
    result.placed = true;
    const QPointF actual = Project(rect, cell, p);
    if ((flags & kClipBehind) != 0) {
        const QPointF base = Project(rect, cell, {std::clamp(x, -halfWidth, halfWidth), 0.0F, 0.0F});
        marker.outline << QPointF(base.x(), base.y() + 13) << QPointF(base.x() - 6, base.y() + 1)
                       << QPointF(base.x() + 6, base.y() + 1);
        return result;
    }
    if ((flags & kClipBeyond) != 0) {
        marker.ball = CentredRect(actual, 4.0, 4.0);
        return result;
    }
    const bool vertical = (flags & (kClipAbove | kClipBelow)) != 0;
    const bool sideways = (flags & (kClipLeft | kClipRight)) != 0;
    if (vertical && sideways) {
        const double l = rect.left();
        const double t = rect.top();
        const double r = rect.right();
        const double b = rect.bottom();
        const bool top = (flags & kClipAbove) != 0;
        const bool left = (flags & kClipLeft) != 0;
        const double cx = left ? l : r;
        const double cy = top ? t : b;
        const double sx = left ? -1.0 : 1.0;
        const double sy = top ? -1.0 : 1.0;
        marker.outline << QPointF(cx + sx, cy + sy) << QPointF(cx + 13 * sx, cy + 7 * sy)
                       << QPointF(cx + 7 * sx, cy + 13 * sy);
        return result;
    }
    LocationVector clamped = p;
    if ((flags & kClipAbove) != 0)
        clamped[1] = height;
    else if ((flags & kClipBelow) != 0)
        clamped[1] = 0.0F;
    else if ((flags & kClipLeft) != 0)
        clamped[0] = -halfWidth;
    else if ((flags & kClipRight) != 0)
        clamped[0] = halfWidth;
    marker.ball = CentredRect(actual, 6.4, 6.4);
    const QPointF edge = Project(rect, cell, clamped);
    marker.ground = vertical ? CentredRect(edge, 6.4, 3.84) : CentredRect(edge, 3.84, 6.4);
    return result;
}

std::vector<QLineF> PerspectiveGrid(const QRectF& rect, const LocationViewControllProperties& properties)
{
    std::vector<QLineF> lines;
    const float cell = properties.Cell();
    const float depth = float(properties.depthCells) * cell;
    const float halfWidth = kBoxHalfWidthCells * cell;
    const float height = kBoxHeightCells * cell;
    for (int i = 0; i <= properties.depthCells; ++i) {
        const float z = float(i) * cell;
        const QPointF topLeft = Project(rect, cell, {-halfWidth, height, z});
        const QPointF bottomRight = Project(rect, cell, {halfWidth, 0.0F, z});
        const QPointF topRight(bottomRight.x(), topLeft.y());
        const QPointF bottomLeft(topLeft.x(), bottomRight.y());
        lines.emplace_back(topLeft, topRight);
        lines.emplace_back(topLeft, bottomLeft);
        lines.emplace_back(topRight, bottomRight);
        lines.emplace_back(bottomLeft, bottomRight);
    }
    const auto rail = [&](const LocationVector& from, const LocationVector& to) {
        const QPointF a = Project(rect, cell, from);
        const QPointF b = Project(rect, cell, to);
        if (!a.isNull() && !b.isNull() && a != b)
            lines.emplace_back(a, b);
    };
    for (int i = 0; i <= 8; ++i) {
        const float x = float(i - 4) * cell;
        rail({x, 0.0F, 0.0F}, {x, 0.0F, depth});
        rail({x, height, 0.0F}, {x, height, depth});
    }
    for (int i = 0; i <= 5; ++i) {
        const float y = float(i) * cell;
        rail({-halfWidth, y, 0.0F}, {-halfWidth, y, depth});
        rail({halfWidth, y, 0.0F}, {halfWidth, y, depth});
    }
    return lines;
}

float BeyondAlpha(float z, const LocationViewControllProperties& properties)
{
    const float cell = properties.Cell();
    const float far = float(properties.depthCells) * cell;
    const float alpha = 1.0F - (z - far) / (2.0F * cell);
    return std::isfinite(alpha) ? std::clamp(alpha, 0.0F, 1.0F) : 0.0F;
}

namespace {

QColor WithHue(const QColor& base, double hue)
{
    return QColor::fromHsv(int(float(hue)), base.hsvSaturation(), base.value(), 255);
}

} // namespace

QColor AboveHeightColor(const QColor& base, float height, float range)
{
    const double h = std::isfinite(height) ? std::clamp(double(height), 0.0, double(range)) : 0.0;
    return WithHue(base, h / range * 100.0 + 100.0);
}

QColor BelowHeightColor(const QColor& base, float height, float range)
{
    const double h = std::isfinite(height) ? std::clamp(double(height), -double(range), 0.0) : 0.0;
    return WithHue(base, 100.0 - h / -double(range) * 70.0);
}

QString CellText(float cell, const QString& unit) { return QString::number(double(cell), 'g', 3) + unit; }

} // namespace SpaceGeometry

namespace G = SpaceGeometry;

const QColor SpaceBase::kGridColor{105, 105, 105};
const QColor SpaceBase::kBackgroundColor{8, 8, 8};
const QColor SpaceBase::kAboveBase{15, 236, 103};
const QColor SpaceBase::kBelowBase{9, 132, 214};
const QColor SpaceBase::kStemColor{95, 158, 160};
const QColor SpaceBase::kConnectorColor{179, 179, 157};
const QColor SpaceBase::kAboveHighlight{236, 15, 148};
const QColor SpaceBase::kBelowHighlight{165, 21, 232};

namespace {

QPen LinePen(const QColor& colour, double width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

double Length(const QPointF& p) { return std::hypot(p.x(), p.y()); }

// A legend label a little beyond the end of its axis; none when the axis
// points straight at the viewer.
void DrawAxisLabel(QPainter& painter, const QPointF& origin, const QPointF& axis, double fontSize, double back,
                   const QString& text)
{
    const double length = Length(axis);
    if (!(length > 0.0) || !std::isfinite(length))
        return;
    const QPointF at = origin + axis * (fontSize / length + 1.0) - QPointF(back, back);
    painter.drawText(at, text);
}

} // namespace

SpaceBase::SpaceBase(LocationViewPropertiesPtr properties, ProfilerLocationLogger* logger, QWidget* parent)
    : QWidget(parent), logger_(logger), properties_(std::move(properties))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

SpaceBase::~SpaceBase() = default;

QColor SpaceBase::AboveColor(const LocationMomentSource& source) const
{
    if (source.selected || source.hovered)
        return kAboveHighlight;
    return G::AboveHeightColor(kAboveBase, source.GetPosition()[1], properties_->range);
}

QColor SpaceBase::BelowColor(const LocationMomentSource& source) const
{
    if (source.selected || source.hovered)
        return kBelowHighlight;
    return G::BelowHeightColor(kBelowBase, source.GetPosition()[1], properties_->range);
}

bool SpaceBase::Hits(const SpaceMarker& marker, const QPointF& point)
{
    if (!marker.outline.isEmpty())
        return marker.outline.containsPoint(point, Qt::OddEvenFill);
    return marker.ball.contains(point) || marker.ground.contains(point);
}

void SpaceBase::DrawVeil(QPainter& painter)
{
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, tr("This view is not displayed during logging."));
}

void SpaceBase::ReportMove(const LocationMomentSourcePtr& hovered)
{
    emit OnMouseMomentSourceIndex(hovered);
    update();
}

void SpaceBase::ReportRelease(LocationMomentSourcePtr& hovered)
{
    const LocationMomentSourcePtr picked = hovered;
    hovered.reset();
    emit SelectMomentSource(picked);
    update();
}

// The map.

SpaceMapper::SpaceMapper(LocationViewPropertiesPtr properties, ProfilerLocationLogger* logger, QWidget* parent)
    : SpaceBase(std::move(properties), logger, parent)
{
    setMouseTracking(true);
}

SpaceMapper::~SpaceMapper() = default;

void SpaceMapper::RebuildMarkers()
{
    above_.clear();
    below_.clear();
    if (logger_ == nullptr)
        return;
    const float cell = properties_->Cell();
    for (const LocationMomentSourcePtr& source : logger_->Sources()) {
        if ((source->clipFlags & kClipNotPlaced) != 0)
            continue;
        SpaceMarker marker =
            G::MapMarker(square_.side, properties_->range, G::ClampForScreen(source->viewPosition, cell));
        marker.source = source;
        (G::MapMarkerBelow(source->clipFlags) ? below_ : above_).push_back(std::move(marker));
    }
}

QString SpaceMapper::LegendText() const { return G::CellText(properties_->Cell(), unit_); }

void SpaceMapper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    square_ = G::MapLayout(width(), height());
    update();
}

void SpaceMapper::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    hovered_.reset();
    const QPointF point = event->localPos() - QPointF(square_.left, square_.top);
    for (const std::vector<SpaceMarker>* list : {&above_, &below_}) {
        for (auto it = list->rbegin(); it != list->rend() && !hovered_; ++it)
            if (Hits(*it, point))
                hovered_ = it->source;
    }
    ReportMove(hovered_);
}

void SpaceMapper::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    ReportRelease(hovered_);
}

void SpaceMapper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackgroundColor);
    const QPointF offset(square_.left, square_.top);
    const auto inSquare = [&](void (SpaceMapper::*step)(QPainter&)) {
        painter.save();
        painter.translate(offset);
        (this->*step)(painter);
        painter.restore();
    };
    if (displayEnabled_)
        inSquare(&SpaceMapper::DrawBelowSources);
    DrawFloor(painter);
    inSquare(&SpaceMapper::DrawGrid);
    if (displayEnabled_) {
        DrawCentreCross(painter);
        inSquare(&SpaceMapper::DrawBelowShadows);
        inSquare(&SpaceMapper::DrawAboveSources);
    }
    DrawAxisLegend(painter);
    if (displayEnabled_)
        inSquare(&SpaceMapper::DrawCoordinates);
    else
        DrawVeil(painter);
}

void SpaceMapper::DrawBelowSources(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const SpaceMarker& marker : below_) {
        const LocationMomentSource& source = *marker.source;
        QColor stem = kStemColor.darker(120);
        if (!source.selected && !source.hovered)
            stem = stem.darker(150);
        painter.setPen(LinePen(stem, 1.0));
        const QPointF ball = marker.ball.center();
        painter.drawLine(QLine(ball.toPoint(), QPointF(ball.x(), marker.ground.center().y()).toPoint()));
        const QColor colour = BelowColor(source);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(ball, marker.ball.width(), marker.ball.height());
        painter.setBrush(colour.darker(200));
        painter.drawEllipse(ball - QPointF(0.0, 4.0), 0.6 * marker.ball.width(), 0.35 * marker.ball.height());
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void SpaceMapper::DrawFloor(QPainter& painter)
{
    const int side = int(square_.side);
    painter.fillRect(QRectF(square_.left, square_.top, side, side), QColor(255, 255, 255, 32));
}

void SpaceMapper::DrawGrid(QPainter& painter)
{
    painter.setPen(kGridColor);
    const int side = int(square_.side);
    const int count = std::max(properties_->gridCount, 1);
    for (int i = 1; i <= count; ++i) {
        const double d = i * (square_.side / 2.0 / count);
        const int a = int(square_.side / 2.0 - d);
        const int b = int(square_.side / 2.0 + d);
        for (int at : {a, b}) {
            painter.drawLine(at, 0, at, side);
            painter.drawLine(0, at, side, at);
        }
    }
}

void SpaceMapper::DrawCentreCross(QPainter& painter)
{
    const int s = int(square_.side);
    const int left = int(square_.left);
    const int top = int(square_.top);
    painter.setPen(QColor(Qt::blue).lighter(150));
    painter.drawLine(QLine(left + s / 2, top, left + s / 2, top + s));
    painter.setPen(QColor(Qt::red).lighter(150));
    painter.drawLine(QLine(left, top + s / 2, left + s, top + s / 2));
}

void SpaceMapper::DrawBelowShadows(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (const SpaceMarker& marker : below_) {
        const LocationMomentSource& source = *marker.source;
        painter.setBrush(source.selected || source.hovered ? kBelowHighlight.darker(120) : BelowColor(source));
        painter.drawEllipse(marker.ground.center(), marker.ground.width(), marker.ground.height());
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void SpaceMapper::DrawAboveSources(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const SpaceMarker& marker : above_) {
        const LocationMomentSource& source = *marker.source;
        const QColor colour = AboveColor(source);
        const double width = source.selected ? 2.0 : 1.0;
        const QPointF ball = marker.ball.center();
        const QPointF ground = marker.ground.center();
        if (std::abs(ball.y() - ground.y()) > DBL_EPSILON) {
            painter.setPen(LinePen(colour, width));
            painter.setBrush(colour.darker(200));
            painter.drawEllipse(ground, 4.8, 2.8);
        }
        painter.setPen(LinePen(kStemColor, 1.0));
        painter.drawLine(QLine(ball.toPoint(), QPointF(ball.x(), ground.y()).toPoint()));
        painter.setPen(LinePen(colour.lighter(150), width));
        painter.setBrush(colour);
        painter.drawEllipse(ball, 8.0, 8.0);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void SpaceMapper::DrawAxisLegend(QPainter& painter)
{
    const float cell = properties_->Cell();
    const ListenerFrame frame = logger_ != nullptr ? logger_->ViewFrame() : ListenerFrame::MakeDefault(false);
    const LocationVector vx = ProfilerLocationLogger::ToViewFrame({cell, 0.0F, 0.0F}, frame);
    const LocationVector vz = ProfilerLocationLogger::ToViewFrame({0.0F, 0.0F, cell}, frame);
    const int count = std::max(properties_->gridCount, 1);
    const double perCell = square_.side / 2.0 / count;
    const double fs = font_.pointSizeF();
    const int w = width();
    if (perCell > 0.0) {
        const double q = cell / perCell;
        const QPointF px(vx[0] / q, -vx[2] / q);
        const QPointF pz(vz[0] / q, -vz[2] / q);
        const double lz = Length(pz);
        const QPointF origin(std::min(0.8 * w, square_.left + square_.side + 0.2 * w),
                             std::max(fs + lz, std::min(2.0 * (fs + lz), square_.top + lz + fs)));
        painter.setPen(LinePen(QColor(Qt::red).lighter(150), 1.0));
        painter.drawLine(QLineF(origin, origin + px));
        painter.setPen(LinePen(QColor(Qt::blue).lighter(150), 1.0));
        painter.drawLine(QLineF(origin, origin + pz));
        painter.setPen(textColor_);
        painter.setFont(font_);
        DrawAxisLabel(painter, origin, px, fs, fs / 2.0, QStringLiteral("x"));
        DrawAxisLabel(painter, origin, pz, fs, fs / 2.0, QStringLiteral("z"));
    }
    painter.setPen(textColor_);
    painter.setFont(font_);
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignTop, LegendText());
}

void SpaceMapper::DrawCoordinates(QPainter& painter)
{
    if (logger_ == nullptr)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(font_);
    QPointF at(4.0, 0.0);
    for (const LocationMomentSourcePtr& source : logger_->Sources()) {
        if (!source->selected && !source->hovered)
            continue;
        at.ry() += 16.0;
        painter.setPen(source->hovered ? QColor(Qt::white) : QColor(Qt::white).darker(150));
        const LocationVector world = source->GetPosition();
        painter.drawText(at, QStringLiteral("(x:%1, y:%2, z:%3)")
                                 .arg(double(world[0]), 3, 'g', -1, QLatin1Char(' '))
                                 .arg(double(world[1]), 3, 'g', -1, QLatin1Char(' '))
                                 .arg(double(world[2]), 3, 'g', -1, QLatin1Char(' ')));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

// The perspective view.

SpacePerspective::SpacePerspective(LocationViewPropertiesPtr properties, ProfilerLocationLogger* logger,
                                   QWidget* parent)
    : SpaceBase(std::move(properties), logger, parent)
{
    setMouseTracking(true);
}

SpacePerspective::~SpacePerspective() = default;

void SpacePerspective::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    viewRect_ = G::PerspectiveRect(width(), height());
    grid_ = G::PerspectiveGrid(viewRect_, *properties_);
    update();
}

void SpacePerspective::RebuildMarkers()
{
    outside_.clear();
    inside_.clear();
    if (logger_ == nullptr)
        return;
    const std::vector<LocationMomentSourcePtr> sources = logger_->Sources();
    for (const LocationMomentSourcePtr& source : sources) {
        G::PerspectiveMarker made =
            G::MakePerspectiveMarker(viewRect_, *properties_, source->viewPosition, source->clipFlags);
        if (!made.placed)
            continue;
        made.marker.source = source;
        (made.inside ? inside_ : outside_).push_back(std::move(made.marker));
    }
}

void SpacePerspective::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    hovered_.reset();
    const QPointF point = event->localPos();
    for (const std::vector<SpaceMarker>* list : {&outside_, &inside_}) {
        for (auto it = list->rbegin(); it != list->rend() && !hovered_; ++it)
            if (Hits(*it, point))
                hovered_ = it->source;
    }
    ReportMove(hovered_);
}

void SpacePerspective::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    ReportRelease(hovered_);
}

QColor SpacePerspective::SourceColor(const LocationMomentSource& source) const
{
    return source.GetPosition()[1] < 0.0F ? BelowColor(source) : AboveColor(source);
}

void SpacePerspective::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), kBackgroundColor);
    if (displayEnabled_) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        DrawOutsideMarkers(painter);
        painter.setRenderHint(QPainter::Antialiasing, false);
        DrawGrid(painter);
        painter.setRenderHint(QPainter::Antialiasing, true);
        DrawInsideMarkers(painter);
        painter.setRenderHint(QPainter::Antialiasing, false);
        DrawAxisLegend(painter);
        return;
    }
    DrawGrid(painter);
    DrawAxisLegend(painter);
    DrawVeil(painter);
}

void SpacePerspective::DrawGrid(QPainter& painter)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(kGridColor);
    for (const QLineF& line : grid_)
        painter.drawLine(line);
}

void SpacePerspective::DrawInsideMarkers(QPainter& painter)
{
    for (const SpaceMarker& marker : inside_) {
        const QColor colour = SourceColor(*marker.source);
        if (!marker.ground.isNull()) {
            painter.setOpacity(0.5);
            painter.setPen(colour);
            painter.drawLine(QLineF(marker.ball.center(), marker.ground.center()));
            painter.setBrush(colour.darker(200));
            painter.drawEllipse(marker.ground.center(), marker.ground.width(), marker.ground.height());
        }
        painter.setOpacity(1.0);
        painter.setPen(colour);
        painter.setBrush(colour);
        painter.drawEllipse(marker.ball.center(), marker.ball.width(), marker.ball.height());
    }
}

void SpacePerspective::DrawOutsideMarkers(QPainter& painter)
{
    for (const SpaceMarker& marker : outside_) {
        QColor colour = SourceColor(*marker.source);
        if (!marker.outline.isEmpty()) {
            painter.setPen(colour);
            painter.setBrush(colour);
            painter.drawPolygon(marker.outline, Qt::OddEvenFill);
            continue;
        }
        if ((marker.source->clipFlags & kClipBeyond) != 0)
            colour.setAlphaF(G::BeyondAlpha(marker.source->viewPosition[2], *properties_));
        if (!marker.ground.isNull()) {
            painter.setOpacity(0.5);
            painter.setPen(kConnectorColor);
            painter.drawLine(QLineF(marker.ball.center(), marker.ground.center()));
            painter.setPen(colour.darker(200));
            painter.setBrush(colour);
            painter.drawEllipse(marker.ground.center(), marker.ground.width(), marker.ground.height());
        }
        painter.setOpacity(1.0);
        painter.setPen(colour);
        painter.setBrush(colour);
        painter.drawEllipse(marker.ball.center(), marker.ball.width(), marker.ball.height());
    }
}

void SpacePerspective::DrawAxisLegend(QPainter& painter)
{
    const float cell = properties_->Cell();
    const ListenerFrame frame = logger_ != nullptr ? logger_->ViewFrame() : ListenerFrame::MakeDefault(false);
    const QPointF o = G::Project(viewRect_, cell, {0.0F, 0.0F, 0.0F});
    const auto axis = [&](const LocationVector& world) {
        const QPointF p = G::Project(viewRect_, cell, ProfilerLocationLogger::ToViewFrame(world, frame));
        return p.isNull() ? QPointF() : p - o;
    };
    const QPointF px = axis({cell, 0.0F, 0.0F});
    const QPointF py = axis({0.0F, cell, 0.0F});
    const QPointF pz = axis({0.0F, 0.0F, cell});
    const double fs = font_.pointSizeF();
    const QPointF origin(std::min(0.8 * width(), viewRect_.right() + 0.2 * width()), viewRect_.bottom());
    const std::pair<QPointF, Qt::GlobalColor> lines[] = {{px, Qt::red}, {py, Qt::green}, {pz, Qt::blue}};
    for (const auto& [vector, colour] : lines) {
        painter.setPen(QColor(colour).lighter(150));
        painter.drawLine(QLineF(origin, origin + vector));
    }
    painter.setPen(textColor_);
    painter.setFont(font_);
    DrawAxisLabel(painter, origin, px, fs, fs, QStringLiteral("x"));
    DrawAxisLabel(painter, origin, py, fs, fs, QStringLiteral("y"));
    DrawAxisLabel(painter, origin, pz, fs, fs, QStringLiteral("z"));
}

} // namespace Qivx::Zel2::Profiler
