#include "profiler/meters/ProfilerMeterGraph.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/meters/MeterLevels.h"
#include "profiler/timeline/ProfilerSequencer.h"

#include <QBrush>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPen>
#include <QRect>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Qivx::Zel2::Profiler {

namespace {

const QColor kDefaultBusColor = QColor::fromHsv(140, 255, 255, 255);
const QColor kBand(254, 0, 0, 64);

SprockQt::GraphDescriptor Descriptor(const QColor& color)
{
    SprockQt::GraphDescriptor graph;
    graph.fromData = true;
    graph.style = 0;
    graph.visible = true;
    graph.color = color;
    graph.penWidth = 1;
    return graph;
}

double Silence() { return kMeterSilence; }

} // namespace

// --- common ------------------------------------------------------------------

ProfilerMeterGraph::ProfilerMeterGraph(std::shared_ptr<ProfilerSequencerManager> manager,
                                       std::shared_ptr<ProfilerSequencerProperties> props, MeterType type,
                                       std::shared_ptr<ProfilerMeterSettingManager> settings, QWidget* parent)
    : SprockQt::GraphViewer(parent), SequencerHierarchicalParametersBase(std::move(manager), std::move(props)),
      type_(type), settings_(std::move(settings))
{
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setMouseTracking(true);
    SetXMin(0);
    SetXMax(1000);
    SetMargins(70, 8, 0, 8);
    SetShowVerticalGrid(false);
    SetShowXTitle(false);
    SetShowXLabels(false);
    SetShowYTitle(false);
    ReadDisplay();
    update();
    SetPlotColor(QColor(18, 18, 34, 255));
    SetGridColor(QColor(96, 96, 128));
    SetBackgroundColor(palette().color(QPalette::Base));
    SetTextColor(palette().color(QPalette::Text));
    SetPostDrawHook([this](QPainter& painter, const QPainterPath& path) { DrawHighlightMarks(painter, path); });
    connect(settings_.get(), &ProfilerMeterSettingManager::UpdateProperties, this, &ProfilerMeterGraph::UpdateGraphProperty);
    connect(sequencerManager.get(), &ProfilerSequencerManager::updateShowRange, this, &ProfilerMeterGraph::UpdateGraphViewArea);
    connect(sequencerManager.get(), &ProfilerSequencerManager::moveShowRange, this, &ProfilerMeterGraph::UpdateGraphViewArea);
}

void ProfilerMeterGraph::ReadDisplay()
{
    if (type_ == MeterType::Loudness)
        display_ = settings_->GetLoudnessSettings();
    else
        display_ = settings_->GetBusSettings();
    SetYMin(display_.yMinValue);
    SetYMax(display_.yMaxValue);
    SetYDivisions(display_.yTicCount);
}

void ProfilerMeterGraph::KeepRange(ProfilerTimeClass range)
{
    RemoveBefore(range.first);
    RemoveAfter(range.second);
}

void ProfilerMeterGraph::UpdateGraphProperty()
{
    ReadDisplay();
    ApplyBusColors();
    update();
}

void ProfilerMeterGraph::UpdateGraphViewArea(ProfilerSequencerManager::ScrollDirection /*direction*/)
{
    const ProfilerTimeClass shown = properties->GetShowRange();
    SetXMin(double(shown.first));
    SetXMax(double(shown.second));
    update();
}

void ProfilerMeterGraph::UpdateHeight()
{
    const int s = properties->GetTrackHeightStep();
    const int h = height();
    setFixedHeight(std::max(80, s * 10 + h));
    SetYDivisions(std::max(1, int(std::trunc((s * 10 + h) / 40.0 + 0.5))));
    update();
}

void ProfilerMeterGraph::resizeEvent(QResizeEvent* event)
{
    SprockQt::GraphViewer::resizeEvent(event);
    UpdateGraphViewArea(ProfilerSequencerManager::None);
}

void ProfilerMeterGraph::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    emit ChangeMousePosition(event);
    mouseDown_ = true;
}

void ProfilerMeterGraph::mouseMoveEvent(QMouseEvent* event)
{
    if (mouseDown_)
        emit ChangeMousePosition(event);
}

void ProfilerMeterGraph::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    emit ChangeMousePosition(event);
    mouseDown_ = false;
}

QRect ProfilerMeterGraph::MaxHighlightRect() const
{
    const int plotHeight = height() - 16;
    const double r1 = std::max(std::fabs(display_.yMaxValue - display_.yMinValue), 1.0);
    const double above = std::fabs(display_.yMaxValue - std::min(display_.yMaxValue, display_.highlightMaxValue));
    const int left = properties->GetTrackHeaderWidth();
    return QRect(QPoint(left, 8), QSize(width() - left, std::abs(int(std::trunc(plotHeight * above / r1)))));
}

QRect ProfilerMeterGraph::MinHighlightRect() const
{
    const int plotHeight = height() - 16;
    const double r1 = std::max(std::fabs(display_.yMaxValue - display_.yMinValue), 1.0);
    const double c = std::fabs(std::max(display_.yMinValue, display_.highlightMinValue) - display_.yMinValue);
    const double f = std::min(r1, c) / r1;
    const int e = int(std::trunc((1.0 - f) * plotHeight));
    const int left = properties->GetTrackHeaderWidth();
    return QRect(QPoint(left, e + 8), QSize(width() - left, std::abs(plotHeight - e)));
}

void ProfilerMeterGraph::paintEvent(QPaintEvent* event)
{
    if (isHidden())
        return;
    SprockQt::GraphViewer::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (display_.isEnableHighlightMaxValue)
        painter.fillRect(MaxHighlightRect(), kBand);
    if (display_.isEnableHighlightMinValue)
        painter.fillRect(MinHighlightRect(), kBand);
    ProfilerSequencerTimelineBase::DrawTimeCursors(painter, sequencerManager, properties, rect());
}

void ProfilerMeterGraph::DrawHighlightMarks(QPainter& painter, const QPainterPath& path) const
{
    if ((!display_.isEnableHighlightMaxValue && !display_.isEnableHighlightMinValue) || path.isEmpty())
        return;
    const QPen saved = painter.pen();
    painter.setPen(QPen(QBrush(Qt::red, Qt::SolidPattern), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    std::vector<QRect> bands;
    if (display_.isEnableHighlightMaxValue)
        bands.push_back(MaxHighlightRect());
    if (display_.isEnableHighlightMinValue)
        bands.push_back(MinHighlightRect());
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPointF point = path.elementAt(i);
        for (const QRect& band : bands) {
            // An empty band (height 0) marks nothing.
            if (band.height() <= 0 || point.y() < band.top() || point.y() > band.bottom())
                continue;
            const QRect cross(QPoint(int(std::lround(point.x())) - 4, int(std::lround(point.y())) - 4), QSize(8, 8));
            painter.drawLine(cross.topLeft(), cross.bottomRight());
            painter.drawLine(cross.topRight(), cross.bottomLeft());
        }
    }
    painter.setPen(saved);
}

void ProfilerMeterGraph::RemoveBefore(Series& series, double time)
{
    const auto cut = std::lower_bound(series.begin(), series.end(), time,
                                      [](const Point& point, double t) { return point.first < t; });
    series.erase(series.begin(), cut);
}

void ProfilerMeterGraph::RemoveAfter(Series& series, double time)
{
    const auto cut = std::upper_bound(series.begin(), series.end(), time,
                                      [](double t, const Point& point) { return t < point.first; });
    series.erase(cut, series.end());
}

ProfilerTimeClass ProfilerMeterGraph::RangeOf(const Series& series)
{
    if (series.empty())
        return {0, 0};
    const auto toTime = [](double x) { return x > 0.0 ? profiler_time_t(x) : profiler_time_t(0); };
    return {toTime(series.front().first), toTime(series.back().first)};
}

// --- peak and RMS ------------------------------------------------------------

ProfilerMeterGraphBus::ProfilerMeterGraphBus(std::shared_ptr<ProfilerSequencerManager> manager,
                                             std::shared_ptr<ProfilerSequencerProperties> props, MeterType type,
                                             std::shared_ptr<ProfilerMeterSettingManager> settings, QWidget* parent)
    : ProfilerMeterGraph(std::move(manager), std::move(props), type, std::move(settings), parent)
{
    series_.reserve(kMaxBuses);
    busGraphs_.reserve(kMaxBuses);
    ClearGraphs();
}

const SprockQt::GraphViewer::Series& ProfilerMeterGraphBus::GetGraphData(unsigned index)
{
    if (index < kMaxBuses && index < series_.size())
        return series_[index];
    return SprockQt::GraphViewer::GetGraphData(index);
}

bool ProfilerMeterGraphBus::Level(const MeterLogItem& item, std::size_t& bus, double& amplitude, double& decibels) const
{
    // Numbers past the signed byte range would index far beyond the 72 buses a mixer has.
    if (item.itemType != kLogItemBusPeaksAndRms || item.channelLevels.empty() || item.busNumber >= 128)
        return false;
    bus = item.busNumber;
    // NaN channels never win, so one broken channel cannot hide the others.
    float largest = -std::numeric_limits<float>::infinity();
    for (const auto& channel : item.channelLevels) {
        const float level = type_ == MeterType::Peak ? channel.peakLevel : channel.rmsLevel;
        if (level > largest)
            largest = level;
    }
    amplitude = std::max(double(largest), 0.0);
    decibels = double(float(AmplitudeToDecibels(amplitude)));
    return true;
}

SprockQt::GraphViewer::Series* ProfilerMeterGraphBus::Accept(const MeterLogItem& item, double& amplitude, double& decibels)
{
    std::size_t bus = 0;
    if (!Level(item, bus, amplitude, decibels))
        return nullptr;
    if (series_.size() < bus + 1)
        series_.resize(bus + 1);
    return &series_[bus];
}

template <typename AddPoints>
void ProfilerMeterGraphBus::AddItems(const std::vector<MeterLogItem>& items, AddPoints addPoints)
{
    for (const MeterLogItem& item : items) {
        double c = 0.0, v = 0.0;
        Series* series = Accept(item, c, v);
        if (series != nullptr && addPoints(*series, double(item.time), c, v))
            EnsureBusGraph(item.busNumber, item.name);
    }
}

void ProfilerMeterGraphBus::AddItemsToBack(const std::vector<MeterLogItem>& items)
{
    AddItems(items, [](Series& series, double t, double c, double v) {
        if (!series.empty()) {
            const auto [x, y] = series.back();
            if (x >= t || (y == Silence() && c <= 0.0))
                return false;
            if (std::fabs(y - Silence()) <= 2.220446049250313e-16 && c > 0.0)
                series.emplace_back(t - 1, Silence());
        } else {
            series.emplace_back(t - 1, Silence());
        }
        series.emplace_back(t, v);
        return true;
    });
}

void ProfilerMeterGraphBus::AddItemsToFront(const std::vector<MeterLogItem>& items)
{
    AddItems(items, [](Series& series, double t, double c, double v) {
        if (!series.empty()) {
            const auto [x, y] = series.front();
            if (t >= x)
                return false;
            if (y > Silence() && c <= 0.0)
                series.emplace_front(x - 1.0, Silence());
        } else {
            series.emplace_front(t, Silence());
        }
        series.emplace_front(t, v);
        return true;
    });
}

void ProfilerMeterGraphBus::EnsureBusGraph(std::size_t bus, TextId name)
{
    if (busGraphs_.size() < bus + 1)
        busGraphs_.resize(bus + 1);
    BusGraphEntry& entry = busGraphs_[bus];
    if (entry.used)
        return;
    const auto& colors = settings_->GetBusSettings().busColors;
    const auto color = colors.find(name);
    AddGraph(Descriptor(color != colors.end() ? color->second : kDefaultBusColor));
    entry = {true, std::uint8_t(bus), graphCount_++, name};
}

void ProfilerMeterGraphBus::ApplyBusColors()
{
    const auto& colors = settings_->GetBusSettings().busColors;
    for (const BusGraphEntry& entry : busGraphs_) {
        if (!entry.used)
            continue;
        const auto color = colors.find(entry.name);
        if (color != colors.end())
            SetGraphColor(entry.graphIndex, color->second);
    }
}

void ProfilerMeterGraphBus::ResetGraphs()
{
    ClearGraphs();
    series_.clear();
    busGraphs_.clear();
    graphCount_ = 0;
}

void ProfilerMeterGraphBus::RemoveBefore(profiler_time_t time)
{
    RemoveSeriesBefore(series_, double(time));
}

void ProfilerMeterGraphBus::RemoveAfter(profiler_time_t time)
{
    RemoveSeriesAfter(series_, double(time));
}

ProfilerTimeClass ProfilerMeterGraphBus::GetDataRange()
{
    return series_.empty() ? ProfilerTimeClass(0, 0) : RangeOf(series_[0]);
}

// --- loudness ----------------------------------------------------------------

ProfilerMeterGraphLoudness::ProfilerMeterGraphLoudness(std::shared_ptr<ProfilerSequencerManager> manager,
                                                       std::shared_ptr<ProfilerSequencerProperties> props,
                                                       std::shared_ptr<ProfilerMeterSettingManager> settings,
                                                       QWidget* parent)
    : ProfilerMeterGraph(std::move(manager), std::move(props), MeterType::Loudness, std::move(settings), parent)
{
    ResetGraphs();
}

const SprockQt::GraphViewer::Series& ProfilerMeterGraphLoudness::GetGraphData(unsigned index)
{
    return index < series_.size() ? series_[index] : SprockQt::GraphViewer::GetGraphData(index);
}

namespace {

// Each loudness item's time and its three values, in series order.
template <typename AddPoint>
void ForEachLoudness(const std::vector<MeterLogItem>& items, AddPoint addPoint)
{
    for (const MeterLogItem& item : items) {
        if (!IsLoudnessItemType(item.itemType))
            continue;
        const std::array<double, 3> values = {double(item.momentary), double(item.shortTerm), double(item.integrated)};
        for (std::size_t i = 0; i < values.size(); ++i)
            addPoint(i, double(item.time), values[i]);
    }
}

} // namespace

void ProfilerMeterGraphLoudness::AddItemsToBack(const std::vector<MeterLogItem>& items)
{
    ForEachLoudness(items, [this](std::size_t i, double t, double value) {
        if (series_[i].empty() || series_[i].back().first < t)
            series_[i].emplace_back(t, value);
    });
}

void ProfilerMeterGraphLoudness::AddItemsToFront(const std::vector<MeterLogItem>& items)
{
    ForEachLoudness(items, [this](std::size_t i, double t, double value) {
        if (series_[i].empty() || series_[i].front().first >= t)
            series_[i].emplace_front(t, value);
    });
}

void ProfilerMeterGraphLoudness::ResetGraphs()
{
    ClearGraphs();
    AddGraph(Descriptor(QColor(223, 223, 223)));
    AddGraph(Descriptor(QColor::fromHsv(180, 255, 255, 255)));
    AddGraph(Descriptor(QColor::fromHsv(140, 255, 255, 255)));
    for (Series& series : series_) {
        series.clear();
        series.emplace_back(0.0, Silence());
    }
}

void ProfilerMeterGraphLoudness::RemoveBefore(profiler_time_t time)
{
    RemoveSeriesBefore(series_, double(time));
}

void ProfilerMeterGraphLoudness::RemoveAfter(profiler_time_t time)
{
    RemoveSeriesAfter(series_, double(time));
}

ProfilerTimeClass ProfilerMeterGraphLoudness::GetDataRange()
{
    return RangeOf(series_[2]);
}

} // namespace Qivx::Zel2::Profiler
