#include "profiler/meters/ProfilerLocationViewer.h"

#include "profiler/core/LogTypes.h"
#include "profiler/meters/SpaceController.h"
#include "profiler/meters/SpaceViews.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/window/ProfilerViewManager.h"
#include "profiler/window/ViewManagerItemHost.h"

#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace Qivx::Zel2::Profiler {

namespace {

// Listener handle, voice free, voice allocation, source and listener updates.
const CommandIndexSet kLocationCommands{85, 126, 131, 143, 144};

} // namespace

ProfilerLocationViewer::ProfilerLocationViewer(ProfilerViewManager* viewManager, QWidget* parent)
    : QWidget(parent), logger_(new ProfilerLocationLogger(viewManager, this)),
      controller_(new SpaceController(logger_, viewManager, this)), viewManager_(viewManager)
{
    if (viewManager_ != nullptr)
        host_ = std::make_unique<ViewManagerItemHost>(*viewManager_, pool_);
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller_);
}

ProfilerLocationViewer::~ProfilerLocationViewer() = default;

void ProfilerLocationViewer::RepaintController()
{
    controller_->update();
    controller_->Perspective()->update();
    controller_->Mapper()->update();
}

std::vector<LocationLogItem> ProfilerLocationViewer::FetchWindow(TimeRange window)
{
    if (viewManager_ == nullptr)
        return {};
    return ConvertToLocationItems(*host_,
                                  viewManager_->GetLogsInRange(viewManager_->ToAbsoluteRange(window), kLocationCommands));
}

void ProfilerLocationViewer::LoadLogs(const std::vector<Objects::CommandBaseObjectPtr>& records)
{
    LoadItems(host_ ? ConvertToLocationItems(*host_, records) : std::vector<LocationLogItem>{});
}

void ProfilerLocationViewer::LoadItems(std::vector<LocationLogItem> items)
{
    if (items.empty()) {
        logger_->UpdateViewPositions(controller_->Properties(), logger_->ViewFrame());
        return;
    }
    for (const LocationLogItem& item : items)
        if (const auto* listener = dynamic_cast<const Objects::Ex3dListenerObject*>(item.object.get()))
            controller_->AddListener(listener->listenerHn);
    std::stable_sort(items.begin(), items.end(),
                     [](const LocationLogItem& a, const LocationLogItem& b) { return a.time < b.time; });
    logger_->Ingest(items);
    if (follow_) {
        logger_->SetCurrentTime(items.back().time);
        logger_->UpdateViewPositions(controller_->Properties(), logger_->ViewFrame());
    }
    controller_->RebuildViews();
    RepaintController();
}

void ProfilerLocationViewer::ShowTime(std::uint64_t time)
{
    logger_->SetCurrentTime(time);
    logger_->UpdateViewPositions(controller_->Properties(), logger_->ViewFrame());
    controller_->RebuildViews();
    RepaintController();
}

void ProfilerLocationViewer::AllReset(ProfilerEventInterface*, EventArgs*)
{
    logger_->Reset(true);
    controller_->RebuildViews();
    RepaintController();
}

void ProfilerLocationViewer::LogStarted(ProfilerEventInterface* sender, EventArgs* e)
{
    controller_->SetDisplayEnabled(false);
    AllReset(sender, e);
}

void ProfilerLocationViewer::TimeElapsed(std::uint64_t currentTime, std::uint64_t)
{
    if (viewManager_ == nullptr)
        return;
    LoadLogs(viewManager_->GetStagedLogs());
    if (!follow_)
        return;
    // The window ends at the newest record: a window that only slid with the
    // ticks' wall-clock time would drop the listener's latest poses.
    const std::uint64_t span = ProfilerViewManager::kFollowWindowUs;
    loadedWindow_ = {currentTime > span ? currentTime - span : 0, currentTime};
    logger_->TrimToWindow(loadedWindow_.first, loadedWindow_.second);
}

void ProfilerLocationViewer::LogStopped(ProfilerEventInterface*, EventArgs*)
{
    if (viewManager_ == nullptr)
        return;
    // The stopped log is shown at once rather than behind the placeholder.
    controller_->SetDisplayEnabled(true);
    const TimeRange shown = viewManager_->GetSequencerManager()->GetShowRange();
    LoadItems(FetchWindow(shown));
    loadedWindow_ = shown;
    ShowTime(shown.first);
}

void ProfilerLocationViewer::PageLogLoaded(ProfilerEventInterface*, const LogDirectoryInfo&)
{
    if (viewManager_ == nullptr)
        return;
    controller_->SetDisplayEnabled(true);
    follow_ = false;
    logger_->Reset(false);
    controller_->RebuildViews();
    RepaintController();
    LoadLogs(viewManager_->GetStagedLogs());
    loadedWindow_ = viewManager_->GetSequencerManager()->GetShowRange();
    ShowTime(loadedWindow_.first);
}

void ProfilerLocationViewer::LogSelected(ProfilerViewEventInterface* sender, std::uint64_t logId)
{
    if (sender == this || viewManager_ == nullptr)
        return;
    const Objects::CommandBaseObjectPtr record = viewManager_->FindLogs(logId);
    if (!record)
        return;
    logger_->SetCurrentTime(viewManager_->ToRelativeTime(record->GetTimeStamp()));
    logger_->SelectByLog(record);
    logger_->UpdateViewPositions(controller_->Properties(), logger_->ViewFrame());
    // The sources of the new moment are drawn at once.
    controller_->RebuildViews();
    RepaintController();
}

TimeRange ProfilerLocationViewer::ComputeLoadWindow(std::uint64_t time, TimeRange logRange, TimeRange loaded)
{
    const std::uint64_t width = loaded.second < loaded.first ? 0 : loaded.second - loaded.first;
    const std::uint64_t half = width / 2;
    TimeRange window{time > half ? time - half : 0, SaturatingAdd(time, half)};
    // Compared before the start is clamped at 0, so a time near the origin
    // keeps the width too.
    if (time < logRange.first || time - logRange.first < half)
        window = {logRange.first, SaturatingAdd(logRange.first, width)};
    if (window.second > logRange.second)
        window = {logRange.second > width ? logRange.second - width : 0, logRange.second};
    // Overlapping the loaded window or not, the centred window holds the
    // time and keeps the width.
    return window;
}

void ProfilerLocationViewer::TimeSelected(ProfilerViewEventInterface*, TimeRange, std::uint64_t time)
{
    if (viewManager_ == nullptr)
        return;
    if (loadedWindow_.first <= time && time <= loadedWindow_.second) {
        ShowTime(time);
        return;
    }
    follow_ = false;
    viewManager_->GetSequencerManager()->SetAutoScroll(false);
    const TimeRange window =
        ComputeLoadWindow(time, viewManager_->GetSequencerManager()->GetLogRange(), loadedWindow_);
    std::vector<LocationLogItem> items = FetchWindow(window);
    // The index answers in whole stretches: drop what lies outside at either
    // end. Voice items carry their voice's times, so the list is not sorted
    // and is walked from each end rather than bisected.
    const auto first = std::find_if(items.begin(), items.end(),
                                    [&](const LocationLogItem& item) { return item.time >= window.first; });
    items.erase(items.begin(), first);
    while (!items.empty() && items.back().time > window.second)
        items.pop_back();
    if (!items.empty()) {
        logger_->Reset(false);
        controller_->RebuildViews();
        RepaintController();
        LoadItems(std::move(items));
    }
    loadedWindow_ = window;
    logger_->TrimToWindow(loadedWindow_.first, loadedWindow_.second);
    ShowTime(time);
}

void ProfilerLocationViewer::AutoScrollChanged(ProfilerViewEventInterface*, bool enableAutoScroll)
{
    follow_ = enableAutoScroll;
}

void ProfilerLocationViewer::wheelEvent(QWheelEvent* event)
{
    QWidget::wheelEvent(event);
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    const float step = event->modifiers() == Qt::ShiftModifier ? 0.8F : 5.0F;
    if (delta > 0)
        controller_->IncreaseRange(step);
    else
        controller_->DecreaseRange(step);
    RepaintController();
}

} // namespace Qivx::Zel2::Profiler
