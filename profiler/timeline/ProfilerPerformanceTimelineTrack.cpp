#include "profiler/timeline/ProfilerPerformanceTimelineTrack.h"

#include "profiler/timeline/ProfilerPerformanceTrackValueDialog.h"
#include "profiler/timeline/ProfilerSequencer.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Qivx::Zel2::Profiler {

ProfilerPerformanceTimelineTrack::ProfilerPerformanceTimelineTrack(
    std::shared_ptr<ProfilerSequencerManager> sequencerManager,
    std::shared_ptr<ProfilerSequencerProperties> sequencerProperties,
    std::shared_ptr<ProfilerPerformanceTrackPropertyManager> propertyManager, std::shared_ptr<TrackProperties> properties,
    QWidget* parent)
    : SprockQt::GraphViewer(parent), properties_(std::move(properties)), propertyManager_(std::move(propertyManager)),
      sequencerManager_(std::move(sequencerManager)), sequencerProperties_(std::move(sequencerProperties)),
      settingsPixmap_(QStringLiteral(":/images/images/button_settings.png"))
{
    setMinimumSize(1, 60);
    setFixedHeight(180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    SetXMin(0.0);
    SetXMax(1'000'000.0);
    SetShowXTitle(false);
    SetShowVerticalGrid(false);
    SetShowXLabels(false);
    SetYDivisions(4);
    SetPlotColor(QColor(18, 18, 34));
    SetBackgroundColor(palette().color(QPalette::Base));
    SetTextColor(palette().color(QPalette::Text));
    SetGridColor(QColor(0x60, 0x60, 0x60));
    SprockQt::GraphDescriptor series;
    series.fromData = true;
    series.style = 1;
    series.visible = true;
    series.color = QColor(0xDF, 0xDF, 0xDF);
    series.penWidth = 1;
    AddGraph(series);
    SetTrackProperties(properties_);
    ClearPoints();
    setMouseTracking(true);
    UpdateHeight();
    connect(sequencerManager_.get(), &ProfilerSequencerManager::updateValue, this, qOverload<>(&QWidget::update));
}

ProfilerPerformanceTimelineTrack::~ProfilerPerformanceTimelineTrack() { CloseValueDialog(); }

void ProfilerPerformanceTimelineTrack::SetTrackProperties(std::shared_ptr<TrackProperties> properties)
{
    properties_ = std::move(properties);
    const QString name = QString::fromStdString(properties_->name);
    SetYTitle(properties_->unit != 0 ? QString("%1 [%2]").arg(name, QString::fromUtf8(properties_->UnitText())) : name);
    SetYFormat(properties_->valueFormat);
    SetYPrecision(properties_->valuePrecision);
    setVisible(properties_->visible);
    if (properties_->fullRange) {
        SetYMin(properties_->rangeMin);
        SetYMax(properties_->rangeMax);
        properties_->upper = properties_->rangeMax;
    } else {
        SetYMin(properties_->lower);
        SetYMax(properties_->upper);
    }
    SetYTitleGap(50);
}

double ProfilerPerformanceTimelineTrack::ItemValue(const ViewItemBase& item)
{
    const double value = item.valueKind == kValueFloat ? double(item.value.Get<float>())
                                                       : double(item.value.Get<std::uint32_t>());
    if (std::isnan(value))
        return 0.0;
    return std::clamp(value, -kValueLimit, kValueLimit);
}

std::vector<ProfilerPerformanceTimelineTrack::Point>
ProfilerPerformanceTimelineTrack::SortedPoints(std::vector<ViewItemBase>& items)
{
    const auto logId = [](const ViewItemBase& item) { return item.object ? item.object->GetLogId() : 0; };
    std::stable_sort(items.begin(), items.end(), [&](const ViewItemBase& a, const ViewItemBase& b) {
        return a.time != b.time ? a.time < b.time : logId(a) < logId(b);
    });
    std::vector<Point> points;
    points.reserve(items.size());
    for (const ViewItemBase& item : items)
        points.emplace_back(double(item.time), ItemValue(item));
    return points;
}

void ProfilerPerformanceTimelineTrack::FollowRange(const std::vector<Point>& added)
{
    if (!properties_->fullRange)
        return;
    const std::vector<double>& steps = properties_->rangeSteps;
    const auto firstCovering = [&steps](double top) {
        return std::find_if(steps.begin(), steps.end(), [top](double step) { return step >= top; });
    };
    double top = properties_->upper;
    if (const auto step = firstCovering(top); step != steps.end())
        top = *step;
    for (const Point& point : added)
        top = std::max(top, point.second);
    if (firstCovering(top) != steps.end()) {
        SetYMax(top);
        properties_->upper = top;
    }
}

void ProfilerPerformanceTimelineTrack::AppendItems(std::vector<ViewItemBase> items)
{
    if (items.empty())
        return;
    const std::vector<Point> added = SortedPoints(items);
    points_.insert(points_.end(), added.begin(), added.end());
    FollowRange(added);
    latestValue_ = points_.back().second;
}

void ProfilerPerformanceTimelineTrack::PrependItems(std::vector<ViewItemBase> items)
{
    if (items.empty())
        return;
    const std::vector<Point> added = SortedPoints(items);
    points_.insert(points_.begin(), added.begin(), added.end());
    FollowRange(added);
}

ProfilerPerformanceTimelineTrack::Point ProfilerPerformanceTimelineTrack::FrontPoint() const
{
    return points_.empty() ? Point{0.0, 0.0} : points_.front();
}

ProfilerPerformanceTimelineTrack::Point ProfilerPerformanceTimelineTrack::BackPoint() const
{
    return points_.empty() ? Point{0.0, 0.0} : points_.back();
}

double ProfilerPerformanceTimelineTrack::ValueAt(double time) const
{
    if (points_.empty())
        return 0.0;
    const auto after = std::lower_bound(points_.begin(), points_.end(), time,
                                        [](const Point& point, double t) { return point.first < t; });
    return after == points_.begin() ? points_.front().second : std::prev(after)->second;
}

void ProfilerPerformanceTimelineTrack::UpdateSelectedValue()
{
    const double t = double(sequencerManager_->GetSelectedTime());
    const auto after = std::upper_bound(points_.begin(), points_.end(), t,
                                        [](double time, const Point& point) { return time < point.first; });
    if (after != points_.end() && after != points_.begin())
        selectedValue_ = std::prev(after)->second;
    update();
}

void ProfilerPerformanceTimelineTrack::KeepRange(double start, double end)
{
    points_.erase(std::remove_if(points_.begin(), points_.end(),
                                 [&](const Point& point) { return point.first < start || point.first > end; }),
                  points_.end());
}

void ProfilerPerformanceTimelineTrack::DropAfter(double time)
{
    points_.erase(std::remove_if(points_.begin(), points_.end(), [&](const Point& point) { return point.first > time; }),
                  points_.end());
}

void ProfilerPerformanceTimelineTrack::DropBefore(double time)
{
    points_.erase(std::remove_if(points_.begin(), points_.end(), [&](const Point& point) { return point.first < time; }),
                  points_.end());
}

void ProfilerPerformanceTimelineTrack::ClearPoints()
{
    points_.assign(1, Point{0.0, 0.0});
    CloseValueDialog();
}

void ProfilerPerformanceTimelineTrack::SetSequencerProperties(std::shared_ptr<ProfilerSequencerProperties> properties)
{
    sequencerProperties_ = std::move(properties);
    UpdateHeight();
}

void ProfilerPerformanceTimelineTrack::UpdateTimeRange()
{
    const ProfilerTimeClass shown = sequencerProperties_->GetShowRange();
    SetXMin(double(shown.first));
    SetXMax(double(shown.second));
    if (extendToLogEnd_)
        SetCurrentX(double(sequencerManager_->GetLogEndTime()));
    update();
}

void ProfilerPerformanceTimelineTrack::UpdateHeight()
{
    const int h = 10 * sequencerProperties_->GetTrackHeightStep() + height();
    setFixedHeight(std::max(80, h));
    SetYDivisions(std::max(1, int(h / 40.0 + 0.5)));
    UpdateTimeRange();
    update();
}

const SprockQt::GraphViewer::Series& ProfilerPerformanceTimelineTrack::GetGraphData(unsigned /*index*/)
{
    // Negative, huge or unread values draw at the plot's edge, never far
    // outside the widget.
    const double low = std::min(yMin_, yMax_);
    const double high = std::max(yMin_, yMax_);
    drawn_ = points_;
    for (Point& point : drawn_)
        point.second = std::clamp(point.second, low, high);
    return drawn_;
}

// Forgotten before it closes: closing a shown dialog rejects it once more.
void ProfilerPerformanceTimelineTrack::CloseValueDialog()
{
    if (QPointer<ProfilerPerformanceTrackValueDialog> dialog = std::exchange(valueDialog_, nullptr))
        dialog->close();
}

void ProfilerPerformanceTimelineTrack::ShowTrackValuePropertyDialog()
{
    if (!valueDialog_) {
        ProfilerPerformanceTrackValueDialog* dialog =
            propertyManager_->CreateTrackValueDialog(properties_->type, properties_->name);
        if (dialog == nullptr)
            return;
        valueDialog_ = dialog;
        connect(dialog, &QDialog::accepted, this, [this, dialog] {
            SetTrackProperties(dialog->GetTrackProperties());
            update();
            CloseValueDialog();
        });
        connect(dialog, &ProfilerPerformanceTrackValueDialog::applied, this, [this, dialog] {
            SetTrackProperties(dialog->GetTrackProperties());
            update();
        });
        connect(dialog, &QDialog::rejected, this, [this] { CloseValueDialog(); });
    }
    valueDialog_->move(QCursor::pos());
    valueDialog_->show();
    valueDialog_->raise();
}

void ProfilerPerformanceTimelineTrack::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    emit ChangeMousePosition(event);
    leftPressed_ = true;
}

void ProfilerPerformanceTimelineTrack::mouseMoveEvent(QMouseEvent* event)
{
    const bool hovered = SettingsButtonHitRect().contains(event->localPos());
    if (hovered != buttonHovered_) {
        buttonHovered_ = hovered;
        update();
    }
    SprockQt::GraphViewer::mouseMoveEvent(event);
    if (leftPressed_)
        emit ChangeMousePosition(event);
}

void ProfilerPerformanceTimelineTrack::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the hover counts, so a press elsewhere released over the button
    // opens the dialog too.
    if (event->button() == Qt::LeftButton && buttonHovered_)
        emit pushTrackSettingButton();
    emit ChangeMousePosition(event);
    leftPressed_ = false;
    SprockQt::GraphViewer::mouseReleaseEvent(event);
}

void ProfilerPerformanceTimelineTrack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateTimeRange();
}

std::optional<int> ProfilerPerformanceTimelineTrack::ValueTextX(profiler_time_t time, int textWidth) const
{
    const ProfilerTimeClass shown = sequencerProperties_->GetShowRange();
    if (time == 0 || time < shown.first || time > shown.second)
        return std::nullopt;
    const double offset = double(time - shown.first) / sequencerProperties_->GetUsPerPixel() +
                          sequencerProperties_->GetTrackHeaderWidth();
    const int x = int(std::clamp(std::trunc(offset), 0.0, double(width())));
    return x + 4 + textWidth > width() ? x - 4 - textWidth : x + 4;
}

void ProfilerPerformanceTimelineTrack::DrawValue(QPainter& painter, profiler_time_t time, double value,
                                                 const QColor& color) const
{
    const QString text = QString::number(value, properties_->valueFormat, properties_->valuePrecision);
    const auto x = ValueTextX(time, painter.fontMetrics().horizontalAdvance(text));
    if (!x)
        return;
    painter.setPen(color);
    painter.drawText(*x, 24, text);
}

void ProfilerPerformanceTimelineTrack::paintEvent(QPaintEvent* event)
{
    SprockQt::GraphViewer::paintEvent(event);
    QPainter painter(this);
    ProfilerSequencerTimelineBase::DrawTimeCursors(painter, sequencerManager_, sequencerProperties_, rect());
    QFont font = painter.font();
    font.setPointSize(16);
    painter.setFont(font);
    DrawValue(painter, sequencerManager_->GetLogEndTime(), latestValue_, Qt::white);
    DrawValue(painter, sequencerManager_->GetSelectedTime(), selectedValue_, QColor::fromHsv(55, 240, 255, 255));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawPixmap(settingsButtonRect_, settingsPixmap_, QRectF(settingsPixmap_.rect()));
}

} // namespace Qivx::Zel2::Profiler
