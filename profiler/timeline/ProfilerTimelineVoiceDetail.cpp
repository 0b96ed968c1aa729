#include "profiler/timeline/ProfilerTimelineVoiceDetail.h"

#include "profiler/objects/generated/VoiceCommands.h"
#include "profiler/timeline/ProfilerSequencer.h"
#include "profiler/window/ProfilerViewManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Qivx::Zel2::Profiler {

namespace {

constexpr int kVerticalMargin = 8;
constexpr double kUsualTop = 2.0;
constexpr double kLoudTop = 5.0;

SprockQt::GraphViewer::Series FlatAtZero() { return {{0.0, 0.0}}; }

} // namespace

ProfilerTimelineVoiceDetail::ProfilerTimelineVoiceDetail(ProfilerViewManager* viewManager,
                                                         std::shared_ptr<ProfilerSequencerManager> manager,
                                                         std::shared_ptr<ProfilerSequencerProperties> props,
                                                         QWidget* parent)
    : GraphViewer(parent), SequencerHierarchicalParametersBase(std::move(manager), std::move(props)),
      viewManager_(viewManager)
{
    setObjectName("ProfilerTimelineVoiceDetail");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    SetYMin(0.0);
    SetYMax(kUsualTop);
    SetXMin(0.0);
    SetXMax(1000.0);
    SetMargins(180, kVerticalMargin, 0, kVerticalMargin);
    SetShowXTitle(false);
    SetShowVerticalGrid(false);
    SetShowXLabels(false);
    SetYTitle(tr("Volume"));
    SetYDivisions(4);
    SetPlotColor(QColor(18, 18, 34));
    SetBackgroundColor(palette().color(QPalette::Base));
    SetTextColor(palette().color(QPalette::Text));
    SetGridColor(QColor(0x606060));
    AddGraph({true, 1, true, QColor(223, 223, 223, 255), 1});
    SetPostDrawHook([this](QPainter& painter, const QPainterPath&) {
        if (State() != Graph || points_.size() < 2)
            return;
        const QRect plot(leftMargin_, topMargin_, width() - rightMargin_ - leftMargin_,
                         height() - bottomMargin_ - topMargin_);
        const double left = ScreenX(plot, points_.front().first);
        const double right = ScreenX(plot, points_.back().first);
        QColor band = QColor::fromHsv(170, 230, 155);
        band.setAlpha(128);
        painter.fillRect(QRectF(left, kVerticalMargin, right - left, height() - 2 * kVerticalMargin), band);
    });
    points_ = FlatAtZero();
    connect(sequencerManager.get(), &ProfilerSequencerManager::updateShowRange, this,
            &ProfilerTimelineVoiceDetail::UpdateView);
    connect(sequencerManager.get(), &ProfilerSequencerManager::moveShowRange, this,
            &ProfilerTimelineVoiceDetail::UpdateView);
}

ProfilerTimelineVoiceDetail::~ProfilerTimelineVoiceDetail() { StopWorker(); }

void ProfilerTimelineVoiceDetail::StopWorker()
{
    if (!worker_.joinable())
        return;
    cancel_ = true;
    worker_.join();
    cancel_ = false;
}

const SprockQt::GraphViewer::Series& ProfilerTimelineVoiceDetail::GetGraphData(unsigned)
{
    static const Series empty;
    return loading_ ? empty : points_;
}

void ProfilerTimelineVoiceDetail::LoadVoice(std::uint64_t voiceId)
{
    const auto playbacks = viewManager_->GetPlaybackManager();
    if (!playbacks)
        return;
    const PlaybackInfo voice = playbacks->GetVoiceInfo(voiceId);
    if ((voice.id == 0xFFFFFFFFU && voice.playbackId == kNoValue) || voice.logIndex == kNoValue ||
        voiceId == currentVoice_)
        return;
    StopWorker();
    if (State() == Canceled)
        points_ = FlatAtZero();
    currentVoice_ = voiceId;

    Request request;
    request.generation = ++generation_;
    request.voiceId = voiceId;
    request.voice = voice;
    request.timeBase = viewManager_->GetStartTime();
    request.loggedEnd = sequencerManager->GetLogEndTime();
    points_.clear();
    loading_ = true;
    state_ = Loading;
    worker_ = std::thread([this, request] { Run(request); });
    update();
}

void ProfilerTimelineVoiceDetail::Run(const Request& request)
{
    state_ = Loading;
    const auto relative = [&request](std::uint64_t time) {
        return request.timeBase == kNoValue || time < request.timeBase ? 0.0 : double(time - request.timeBase);
    };
    const PlaybackInfo& voice = request.voice;
    Series points;
    points.emplace_back(relative(voice.startTime), 0.0);
    bool aboveTwo = false;
    bool cancelled = false;
    for (const auto& record : viewManager_->GetLogsInRange(voice.startTime, voice.endTime)) {
        if (cancel_) {
            cancelled = true;
            break;
        }
        const auto* volume = dynamic_cast<const Objects::SoundVoice_Volume*>(record.get());
        const std::uint64_t at = record->GetTimeStamp();
        // The log answers in whole pages; records outside the voice's life are not its.
        if (volume == nullptr || volume->soundVoiceIdUnique64 != request.voiceId || at < voice.startTime ||
            at > voice.endTime)
            continue;
        const double value = std::isfinite(volume->volume) ? double(volume->volume) : 0.0;
        aboveTwo = aboveTwo || value > kUsualTop;
        points.emplace_back(relative(at), value);
    }
    if (cancelled) {
        state_ = Canceled;
    } else {
        std::stable_sort(points.begin() + 1, points.end(),
                         [](const Point& a, const Point& b) { return a.first < b.first; });
        const double end = voice.endTime != kNoValue ? relative(voice.endTime) : double(request.loggedEnd);
        points.emplace_back(std::max(end, points.back().first), points.back().second);
        const std::uint64_t generation = request.generation;
        {
            std::lock_guard<std::mutex> lock(finishedMutex_);
            finished_.push_back({generation, std::move(points), aboveTwo});
        }
        // Dropped by Qt when the widget is gone; the destructor joins first
        // anyway. By name, the result behind a lock of ours: no call object
        // of this program's code crosses threads behind Qt's own lock.
        QMetaObject::invokeMethod(this, "TakeFinished", Qt::QueuedConnection);
    }
    currentVoice_ = 0;
    loading_ = false;
}

void ProfilerTimelineVoiceDetail::TakeFinished()
{
    std::vector<Finished> finished;
    {
        std::lock_guard<std::mutex> lock(finishedMutex_);
        finished.swap(finished_);
    }
    for (Finished& result : finished)
        Finish(result.generation, std::move(result.points), result.aboveTwo);
}

void ProfilerTimelineVoiceDetail::Finish(std::uint64_t generation, Series points, bool aboveTwo)
{
    if (generation != generation_)
        return;
    points_ = std::move(points);
    state_ = Graph;
    SetYMax(aboveTwo ? kLoudTop : kUsualTop);
    UpdateView();
}

void ProfilerTimelineVoiceDetail::WaitForWorker()
{
    if (worker_.joinable())
        worker_.join();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void ProfilerTimelineVoiceDetail::ShowMessage(MessageType type)
{
    state_ = type;
    points_ = FlatAtZero();
    update();
}

void ProfilerTimelineVoiceDetail::Clear() { points_ = FlatAtZero(); }

void ProfilerTimelineVoiceDetail::resizeTimelineTrackHeaderArea() { UpdateView(); }

void ProfilerTimelineVoiceDetail::UpdateView()
{
    if (!isVisible())
        return;
    if (State() != Loading) {
        const double start = double(properties->GetShowRange().first);
        const int header = properties->GetTrackHeaderWidth();
        SetXMin(start);
        SetXMax(start + properties->GetUsPerPixel() * double(width() - header));
        SetMargins(header, kVerticalMargin, properties->GetVerticalScrollBarWidth(), kVerticalMargin);
    }
    update();
}

void ProfilerTimelineVoiceDetail::resizeEvent(QResizeEvent* event)
{
    GraphViewer::resizeEvent(event);
    UpdateView();
}

void ProfilerTimelineVoiceDetail::showEvent(QShowEvent* event)
{
    GraphViewer::showEvent(event);
    UpdateView();
}

void ProfilerTimelineVoiceDetail::paintEvent(QPaintEvent* event)
{
    GraphViewer::paintEvent(event);
    QPainter painter(this);
    const MessageType state = State();
    if (state != Graph) {
        painter.fillRect(rect(), QColor(0, 0, 0, 128));
        static const char* const kMessages[] = {
            QT_TR_NOOP("Voice is not selected."), QT_TR_NOOP("Voice detail is available after recording."),
            QT_TR_NOOP("Loading..."), QT_TR_NOOP("Voice data loading was canceled.")};
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, tr(kMessages[std::clamp(int(state), 0, 3)]));
    }
    ProfilerSequencerTimelineBase::DrawTimeCursors(painter, sequencerManager, properties, rect());
}

} // namespace Qivx::Zel2::Profiler
