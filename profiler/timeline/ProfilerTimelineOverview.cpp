#include "profiler/timeline/ProfilerTimelineOverview.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/window/ProfilerViewManager.h"
#include "profiler/window/ViewManagerItemHost.h"

#include <QAction>
#include <QColor>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Qivx::Zel2::Profiler {

namespace {

constexpr int kBarWidth = 8;
constexpr std::uint64_t kMinimumSpanUs = 200'000;
constexpr std::int64_t kLoadingTextDelayMs = 1000;
constexpr std::uint32_t kCpuLoadCommand = 138;

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SortByTime(std::vector<TimedValue>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
}

} // namespace

ProfilerTimelineOverview::ProfilerTimelineOverview(ProfilerViewManager* viewManager, QWidget* parent)
    : ProfilerTimelineScrollBar(parent), viewManager_(viewManager), manager_(viewManager->GetSequencerManager()),
      host_(std::make_unique<ViewManagerItemHost>(*viewManager, pool_))
{
    setObjectName("ProfilerTimelineOverview");
    const QString texts[] = {tr("Num Voice"), tr("CPU"), tr("Loudness")};
    for (int i = 0; i < 3; ++i) {
        actions_[i] = new QAction(texts[i], this);
        connect(actions_[i], &QAction::triggered, this, [this, i] { SetMode(i); });
    }
    setFixedHeight(80);
    SetBounds(0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SetMinimumSpan(kMinimumSpanUs);
    connect(manager_.get(), &ProfilerSequencerManager::updateSelectTime, this, [this] { update(); });
    const auto toManager = [this](bool moving) {
        return [this, moving](quint64 start, quint64 end, RangeSlider::Direction direction) {
            const TimeRange log = manager_->GetLogRange();
            if (log.second <= log.first)
                return;
            manager_->SetShowRange({start, end});
            const auto scroll = static_cast<ProfilerSequencerManager::ScrollDirection>(int(direction));
            if (moving)
                emit manager_->moveShowRange(scroll);
            else
                emit manager_->updateShowRange(scroll);
        };
    };
    connect(this, &RangeSlider::startEndRangeChange, this, toManager(false));
    connect(this, &RangeSlider::rangeMove, this, toManager(true));
}

ProfilerTimelineOverview::~ProfilerTimelineOverview() { StopWorker(); }

void ProfilerTimelineOverview::StopWorker()
{
    if (!worker_.joinable())
        return;
    cancel_ = true;
    worker_.join();
    cancel_ = false;
    state_ = Idle;
}

void ProfilerTimelineOverview::WaitForWorker()
{
    if (worker_.joinable())
        worker_.join();
}

template <typename Job>
void ProfilerTimelineOverview::Run(Job job)
{
    StopWorker();
    loadingSinceMs_ = NowMs();
    state_ = FullLoadStarting;
    worker_ = std::thread([this, job = std::move(job)]() mutable {
        job();
        state_ = Idle;
        PostUpdate();
    });
}

void ProfilerTimelineOverview::PostUpdate()
{
    // Dropped by Qt if the widget is gone; the destructor joins first anyway.
    // By name: a functor would be built on the worker and run on the GUI
    // thread behind Qt's own lock, which no race checker sees.
    QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

void ProfilerTimelineOverview::RecomputeScale()
{
    const std::uint64_t length = RangeLength(manager_->GetLogRange());
    const int w = width();
    if (w <= 0)
        return;
    usPerPixel_ = length / std::uint64_t(w);
    pixelsPerUs_ = length == 0 ? 0.0 : double(w) / double(length);
}

ProfilerTimelineOverview::Frame ProfilerTimelineOverview::CurrentFrame() const
{
    return {manager_->GetLogRange(), usPerPixel_, pixelsPerUs_, size(), mode_};
}

void ProfilerTimelineOverview::SetMode(int mode)
{
    mode_ = std::clamp(mode, 0, 2);
    StartFullLoad();
}

void ProfilerTimelineOverview::StartFullLoad()
{
    const Frame frame = CurrentFrame();
    Run([this, frame] { LoadAll(frame); });
}

void ProfilerTimelineOverview::StartAppendLoad(std::vector<Objects::CommandBaseObjectPtr> records)
{
    const Frame frame = CurrentFrame();
    Run([this, frame, records = std::move(records)]() mutable { Append(frame, std::move(records)); });
}

void ProfilerTimelineOverview::StartRender()
{
    const Frame frame = CurrentFrame();
    Run([this, frame] { Render(frame); });
}

void ProfilerTimelineOverview::PageLogLoaded(ProfilerEventInterface*, const LogDirectoryInfo&)
{
    const TimeRange log = manager_->GetLogRange();
    if (width() != 0) {
        RecomputeScale();
        SetBounds(log.first, log.second);
    }
    StartFullLoad();
    update();
    SetBounds(log.first, log.second);
    const TimeRange shown = manager_->GetShowRange();
    setRange(shown.first, shown.second);
    emit manager_->updateValue();
}

void ProfilerTimelineOverview::AllReset(ProfilerEventInterface*, EventArgs*)
{
    // No worker may read the lists while they are cleared.
    StopWorker();
    graph_ = Graph{};
    pending_.clear();
    lastAppendedTime_ = 0;
    {
        std::lock_guard<std::mutex> lock(graphMutex_);
        bars_.clear();
        cpuPoints_.clear();
        for (auto& points : loudnessPoints_)
            points.clear();
        front_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        front_.fill(Qt::transparent);
    }
    SetBounds(0, 0);
    SetMinimumSpan(kMinimumSpanUs);
    update();
}

void ProfilerTimelineOverview::TimeElapsed(std::uint64_t, std::uint64_t)
{
    const TimeRange log = manager_->GetLogRange();
    SetBounds(log.first, log.second);
    if (width() != 0)
        RecomputeScale();
    if (autoScroll_) {
        const TimeRange shown = manager_->GetShowRange();
        setRange(shown.first, shown.second);
    }
    for (auto& record : viewManager_->GetNewLogs())
        pending_.push_back(std::move(record));
    if (state_ == Idle && !pending_.empty()) {
        const std::uint64_t latest = pending_.back()->GetTimeStamp();
        if (usPerPixel_ != 0 && latest - lastAppendedTime_ >= usPerPixel_) {
            lastAppendedTime_ = latest;
            StartAppendLoad(std::exchange(pending_, {}));
        }
    }
    update();
}

void ProfilerTimelineOverview::AutoScrollChanged(ProfilerViewEventInterface*, bool enableAutoScroll)
{
    autoScroll_ = enableAutoScroll;
}

void ProfilerTimelineOverview::AppendItems(const std::vector<Objects::CommandBaseObjectPtr>& records, int mode)
{
    if (mode == VoiceMode) {
        const std::uint64_t after = graph_.voices.empty() ? 0 : graph_.voices.back().time;
        for (const auto& record : records) {
            if (!record || record->GetCommandId() != kCpuLoadCommand)
                continue;
            const std::uint64_t time = viewManager_->ToRelativeTime(record->GetTimeStamp());
            if (time < after)
                continue;
            const auto& load = static_cast<const Objects::CpuLoadAndUseVoicesObject&>(*record);
            graph_.voices.push_back({time, static_cast<std::uint16_t>(load.numUsedVoices)});
        }
        return;
    }
    if (mode == CpuMode) {
        std::vector<TimedValue> fresh;
        for (const auto& record : records) {
            if (!record || record->GetCommandId() != kCpuLoadCommand)
                continue;
            for (const ViewItemBase& item : ConvertToViewItems(*host_, record))
                if (item.itemType == kLogItemCpuLoad && item.actionType == kLogActionUpdateValue)
                    fresh.push_back({item.time, item.value.Get<float>()});
        }
        SortByTime(fresh);
        graph_.cpu.insert(graph_.cpu.end(), fresh.begin(), fresh.end());
        return;
    }
    for (const auto& record : records) {
        if (!record)
            continue;
        for (const MeterLogItem& item : ConvertToMeterLogItems(*host_, record)) {
            const TimedValue value{item.time, item.value.Get<float>()};
            if (item.itemType == kLogItemLoudnessMomentary)
                graph_.momentary.push_back(value);
            else if (item.itemType == kLogItemLoudnessShortTerm)
                graph_.shortTerm.push_back(value);
            else if (item.itemType == kLogItemLoudnessIntegrated)
                graph_.integrated.push_back(value);
        }
    }
}

void ProfilerTimelineOverview::LoadAll(const Frame& frame)
{
    state_ = FullLoading;
    PostUpdate();
    graph_ = Graph{};
    if (frame.mode == VoiceMode) {
        for (const LogPageInfo& page : viewManager_->GetLogPages()) {
            if (Cancelled())
                return;
            AppendItems(viewManager_->GetLogsByIndex(page.firstLogId, page.lastLogId), VoiceMode);
        }
        std::stable_sort(graph_.voices.begin(), graph_.voices.end(),
                         [](const auto& a, const auto& b) { return a.time < b.time; });
    } else {
        const std::vector<Objects::CommandBaseObjectPtr> all = viewManager_->GetAllLogs();
        if (Cancelled())
            return;
        AppendItems(all, frame.mode);
        if (frame.mode == LoudnessMode)
            for (auto* list : {&graph_.momentary, &graph_.shortTerm, &graph_.integrated})
                SortByTime(*list);
    }
    if (!Cancelled())
        Render(frame);
}

void ProfilerTimelineOverview::Append(const Frame& frame, std::vector<Objects::CommandBaseObjectPtr> records)
{
    state_ = AppendLoading;
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return (a ? a->GetTimeStamp() : 0) < (b ? b->GetTimeStamp() : 0);
    });
    AppendItems(records, frame.mode);
    Render(frame);
}

void ProfilerTimelineOverview::Render(const Frame& frame)
{
    const int w = frame.size.width();
    const int h = frame.size.height();
    if (w <= 0 || h <= 0)
        return;
    const std::uint64_t end = frame.logRange.second;
    std::vector<int> bars;
    CurvePoints cpu;
    CurvePoints loudness[3];
    if (frame.mode == VoiceMode) {
        bars = ComputeVoiceBars(graph_.voices, frame.usPerPixel, frame.pixelsPerUs, kBarWidth, end);
    } else if (frame.mode == CpuMode) {
        cpu = ComputeCpuCurve(graph_.cpu, frame.usPerPixel, end, h);
    } else {
        loudness[0] = ComputeLoudnessCurve(graph_.momentary, frame.usPerPixel, end, h);
        loudness[1] = ComputeLoudnessCurve(graph_.shortTerm, frame.usPerPixel, end, h);
        loudness[2] = ComputeLoudnessCurve(graph_.integrated, frame.usPerPixel, end, h);
    }
    if (Cancelled())
        return;

    QImage image(frame.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        if (!bars.empty()) {
            const int top = *std::max_element(bars.begin(), bars.end());
            const int c = int(std::ceil(double(w) / double(bars.size())));
            QPainterPath path(QPointF(0, h));
            for (std::size_t i = 0; i < bars.size(); ++i) {
                const int bar = top == 0 ? 0 : int(std::ceil(double(bars[i]) * h / top));
                path.lineTo(c / 2 + int(i) * c, h - bar);
            }
            path.lineTo(w, h);
            path.lineTo(0, h);
            painter.fillPath(path, QColor::fromHsv(30, 230, 220));
        }
        // Long curve drawings show what is drawn so far every 0.5 s.
        ProgressiveRefresh refresh(progressIntervalUs_, NowUs);
        const auto showProgress = [&] {
            if (!refresh.Due())
                return;
            QImage partial = image.copy();
            state_ = Swapping;
            {
                std::lock_guard<std::mutex> lock(graphMutex_);
                front_ = std::move(partial);
            }
            state_ = FullLoading;
            ++progressiveRefreshes_;
            PostUpdate();
        };
        const auto polyline = [&](const std::vector<QPoint>& points, const QColor& color) {
            painter.setPen(QPen(color, 1));
            for (std::size_t i = 1; i < points.size() && !Cancelled(); ++i) {
                painter.drawLine(points[i - 1], points[i]);
                showProgress();
            }
        };
        if (!cpu.points.empty()) {
            polyline(cpu.points, Qt::white);
            painter.drawText(QPoint(2, painter.fontMetrics().ascent() + 1), QString::number(int(cpu.top)));
        }
        polyline(loudness[0].points, QColor(0xdf, 0xdf, 0xdf));
        polyline(loudness[1].points, QColor::fromHsv(180, 255, 255, 128));
        polyline(loudness[2].points, QColor::fromHsv(140, 255, 255, 128));
    }
    if (Cancelled())
        return;
    state_ = Swapping;
    std::lock_guard<std::mutex> lock(graphMutex_);
    bars_ = std::move(bars);
    cpuPoints_ = std::move(cpu.points);
    cpuTop_ = int(cpu.top);
    for (int i = 0; i < 3; ++i)
        loudnessPoints_[i] = std::move(loudness[i].points);
    front_ = std::move(image);
}

std::vector<int> ProfilerTimelineOverview::VoiceBars() const
{
    std::lock_guard<std::mutex> lock(graphMutex_);
    return bars_;
}

std::vector<QPoint> ProfilerTimelineOverview::CpuPoints() const
{
    std::lock_guard<std::mutex> lock(graphMutex_);
    return cpuPoints_;
}

QImage ProfilerTimelineOverview::FrontImage() const
{
    std::lock_guard<std::mutex> lock(graphMutex_);
    return front_;
}

void ProfilerTimelineOverview::paintEvent(QPaintEvent*)
{
    if (Maximum() == Minimum())
        return;
    QPainter painter(this);
    const int state = state_.load();
    if (state != Swapping) {
        std::lock_guard<std::mutex> lock(graphMutex_);
        if (!front_.isNull())
            painter.drawImage(0, 0, front_);
    }
    if (state != Idle)
        painter.fillRect(rect(), QColor(0, 0, 0, 32));

    const int x0 = PixelOf(Start());
    const int x1 = PixelOf(End());
    const QRect selection(x0, 0, std::max(1, x1 - x0), height() - 1);

    const std::uint64_t selected = manager_->GetSelectedTime();
    const std::uint64_t length = RangeLength(manager_->GetLogRange());
    if (selected != 0 && length != 0) {
        painter.setPen(QPen(Qt::yellow, 2));
        const int x = int(double(width()) * (double(selected) / double(length)));
        painter.drawLine(x, 0, x, height());
        painter.drawText(QPoint(x, height()), FormatOverviewTime(selected));
    }
    painter.setPen(QColor(255, 255, 255, 128));
    painter.fillRect(selection, QColor(255, 255, 255, 64));
    painter.drawRect(selection);
    if (state != Idle && NowMs() - loadingSinceMs_.load() > kLoadingTextDelayMs) {
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter, tr("Loading..."));
    }
}

void ProfilerTimelineOverview::resizeEvent(QResizeEvent* event)
{
    ProfilerTimelineScrollBar::resizeEvent(event);
    const TimeRange log = manager_->GetLogRange();
    if (state_ != Idle || event->size().width() <= 0 || log.second <= log.first)
        return;
    RecomputeScale();
    StartRender();
}

void ProfilerTimelineOverview::SelectTimeAt(int x)
{
    const std::uint64_t time = std::uint64_t(double(usPerPixel_) * double(std::max(x, 0)));
    manager_->SetSelectedTime(time);
    emit manager_->updateSelectTime();
    viewManager_->BroadcastSelectTime(this, manager_->GetShowRange(), time);
    selecting_ = true;
    update();
}

void ProfilerTimelineOverview::mousePressEvent(QMouseEvent* event)
{
    const int x = event->pos().x();
    // The range and its handles take a few pixels on either side.
    const bool onRange = HasRange() && x >= PixelOf(Start()) - 3 && x <= PixelOf(End()) + 3;
    if (event->button() == Qt::LeftButton && !onRange && rect().contains(event->pos())) {
        SelectTimeAt(x);
        return;
    }
    ProfilerTimelineScrollBar::mousePressEvent(event);
}

void ProfilerTimelineOverview::mouseMoveEvent(QMouseEvent* event)
{
    if (selecting_) {
        if (rect().contains(event->pos()))
            SelectTimeAt(event->pos().x());
        return;
    }
    ProfilerTimelineScrollBar::mouseMoveEvent(event);
}

void ProfilerTimelineOverview::mouseReleaseEvent(QMouseEvent* event)
{
    selecting_ = false;
    ProfilerTimelineScrollBar::mouseReleaseEvent(event);
}

void ProfilerTimelineOverview::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    for (QAction* action : actions_)
        menu.addAction(action);
    menu.exec(event->globalPos());
}

} // namespace Qivx::Zel2::Profiler
