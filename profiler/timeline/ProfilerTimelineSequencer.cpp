#include "profiler/timeline/ProfilerTimelineSequencer.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/core/PlaybackManager.h"
#include "profiler/timeline/ProfilerRangeLoader.h"
#include "profiler/window/ProfilerViewManager.h"
#include "profiler/window/TimelineItems.h"
#include "profiler/window/ViewManagerItemHost.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>

#include <algorithm>
#include <utility>

namespace Qivx::Zel2::Profiler {

VerticalScrollRange VerticalScrollRangeFor(int totalHeight, int drawHeight)
{
    const int strip = ProfilerTimelineTrackArea::kStripHeight;
    VerticalScrollRange range;
    range.minimum = -strip;
    range.maximum = totalHeight - drawHeight + strip;
    range.pageStep = totalHeight - (range.maximum - range.minimum);
    return range;
}

ProfilerTimelineSequencer::ProfilerTimelineSequencer(ProfilerViewManager* viewManager, QWidget* parent)
    : ProfilerSequencer(viewManager->GetSequencerManager(), std::make_shared<ProfilerSequencerProperties>(), parent),
      viewManager_(viewManager), host_(std::make_unique<ViewManagerItemHost>(*viewManager, pool_))
{
    area_ = new ProfilerTimelineTrackArea(viewManager, &pool_, properties, this);
    SetTimelineArea(area_);
    bar_ = new ProfilerSequencerVerticalScrollBar(this);
    SetVerticalScrollBar(bar_);
    setObjectName("TimelineSequencer");

    connect(this, &ProfilerSequencer::SelectedTime, this, [this](double timeUs) {
        viewManager_->BroadcastSelectTime(this, properties->GetShowRange(), ToProfilerTime(timeUs));
        area_->RefreshView();
    });
    connect(this, &ProfilerSequencer::ChangeAutoScrollState, this,
            [this](bool on) { viewManager_->BroadcastFlag(this, on); });
    connect(area_, &ProfilerTimelineTrackArea::selectedItem, this, [this](const TimelineLogItem& item) {
        viewManager_->BroadcastSelection(this, item.LogId());
        viewManager_->BroadcastFlag(this, false);
    });
    connect(area_, &ProfilerTimelineTrackArea::changeHeaderWidthEvent, this,
            &ProfilerTimelineSequencer::RequestUpdateVoiceDetailView);
    connect(area_, &ProfilerTimelineTrackArea::RequestUpdateVoiceDetailView, this,
            &ProfilerTimelineSequencer::RequestUpdateVoiceDetailView);
    connect(area_, &ProfilerTimelineTrackArea::RequestUpdatePropertyViewer, this,
            [this] { UpdatePropertyViewer(lastPropertyTime_); });
    connect(area_, &ProfilerSequencerTimelineBase::UpdateTrackHeight, this, [this](int total, int draw) {
        const VerticalScrollRange range = VerticalScrollRangeFor(total, draw);
        bar_->ScrollBar()->setRange(range.minimum, range.maximum);
        bar_->ScrollBar()->setPageStep(range.pageStep);
    });
    connect(area_, &ProfilerSequencerTimelineBase::RequestLoadForBack, this, &ProfilerTimelineSequencer::LoadAfter);
    connect(area_, &ProfilerSequencerTimelineBase::RequestLoadForFront, this, &ProfilerTimelineSequencer::LoadBefore);
    connect(area_, &ProfilerSequencerTimelineBase::ExpandShowRange, this,
            [this] { LoadAround(properties->GetShowRange()); });
    connect(area_, &ProfilerSequencerTimelineBase::ShrinkShowRange, this, &ProfilerTimelineSequencer::Trim);
    connect(area_, &ProfilerSequencerTimelineBase::LoadRange, this, &ProfilerTimelineSequencer::LoadAround);

    auto* corner = new QWidget(this);
    auto* layout = new QHBoxLayout(corner);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    auto* settings = new QPushButton(tr("Settings..."), corner);
    connect(settings, &QPushButton::clicked, area_, &ProfilerTimelineTrackArea::ShowFilterDialog);
    layout->addWidget(settings);
    layout->addItem(new QSpacerItem(4, 32, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto* toggle = new QPushButton(corner);
    toggle->setFixedSize(24, 22);
    toggle->setText(QStringLiteral("\u2261"));
    connect(toggle, &QPushButton::clicked, this, &ProfilerTimelineSequencer::SwitchPropertiesView);
    layout->addWidget(toggle);
    SetHeaderWidget(corner);
    ApplyHeaderWidth(area_->GetHeaderWidth());
}

ProfilerTimelineSequencer::~ProfilerTimelineSequencer() = default;

std::vector<TimelineLogItem> ProfilerTimelineSequencer::Convert(std::vector<Objects::CommandBaseObjectPtr> records)
{
    std::vector<TimelineLogItem> items;
    ConvertToTimelineLogItems(*host_, std::move(records), items);
    return items;
}

namespace {

using Converter = RangeLoaderConverter<ProfilerViewManager, TimelineLogItem>;

Converter TimelineConverter(ViewManagerItemHost& host)
{
    return [&host](ProfilerViewManager&, std::vector<TimelineLogItem>& out,
                   std::vector<Objects::CommandBaseObjectPtr> records) {
        ConvertToTimelineLogItems(host, std::move(records), out);
    };
}

} // namespace

void ProfilerTimelineSequencer::LoadAfter()
{
    std::vector<TimelineLogItem> items;
    ProfilerTimeClass bounds{kOpenTime, kOpenTime};
    LoadLogsForBack(items, *viewManager_, TimelineConverter(*host_), properties->GetShowRange(),
                    sequencerManager->GetLogRange(), {area_->loadedFront, area_->loadedBack}, bounds);
    area_->loadedFront = bounds.first;
    area_->loadedBack = bounds.second;
    if (!items.empty()) {
        area_->AddLogsForBack(std::move(items));
        area_->RemoveLogsBefore();
    }
}

void ProfilerTimelineSequencer::LoadBefore()
{
    std::vector<TimelineLogItem> items;
    ProfilerTimeClass bounds{0, 0};
    LoadLogsForFront(items, *viewManager_, TimelineConverter(*host_), properties->GetShowRange(),
                     sequencerManager->GetLogRange(), {area_->loadedFront, area_->loadedBack}, bounds);
    area_->loadedFront = bounds.first;
    area_->loadedBack = bounds.second;
    if (!items.empty()) {
        area_->AddLogsForFront(std::move(items));
        area_->RemoveLogsAfter();
    }
}

void ProfilerTimelineSequencer::LoadAround(ProfilerTimeClass reference)
{
    const ProfilerTimeClass loaded{area_->loadedFront, area_->loadedBack};
    const TimeRange log = sequencerManager->GetLogRange();
    std::vector<TimelineLogItem> front;
    ProfilerTimeClass frontBounds{0, 0};
    LoadLogsForFront(front, *viewManager_, TimelineConverter(*host_), reference, log, loaded, frontBounds);
    if (!front.empty())
        area_->AddLogsForFront(std::move(front));
    std::vector<TimelineLogItem> back;
    ProfilerTimeClass backBounds{kOpenTime, kOpenTime};
    LoadLogsForBack(back, *viewManager_, TimelineConverter(*host_), reference, log, loaded, backBounds);
    if (!back.empty())
        area_->AddLogsForBack(std::move(back));
    area_->loadedFront = frontBounds.first;
    area_->loadedBack = backBounds.second;
}

void ProfilerTimelineSequencer::Trim()
{
    const ProfilerTimeClass shown = properties->GetShowRange();
    area_->loadedFront = shown.first;
    area_->loadedBack = shown.second;
    area_->TrimToLoadedRange();
}

void ProfilerTimelineSequencer::UpdatePropertyViewer(profiler_time_t timeUs)
{
    const auto& settings = area_->GetSettings();
    emit SendDataOnSelectedTime(ProfilerTimelineSettingDialog::CueListOrder(settings.cueListOrder),
                                ProfilerTimelineSettingDialog::CueSheetOrder(settings.cueSheetOrder),
                                area_->GetLogsAtTime(timeUs));
    lastPropertyTime_ = timeUs;
}

void ProfilerTimelineSequencer::Reset()
{
    lastPropertyTime_ = 0;
    properties->ResetView();
    UpdateWidgets();
    area_->ClearAll();
    area_->loadedFront = kOpenTime;
    area_->loadedBack = kOpenTime;
    emit ClearVoiceDetail();
}

void ProfilerTimelineSequencer::LogStarted(ProfilerEventInterface*, EventArgs*)
{
    Reset();
    emit ChangeVoiceDetailMessage_Profiling();
}

void ProfilerTimelineSequencer::LogStopped(ProfilerEventInterface*, EventArgs*)
{
    emit ChangeVoiceDetailMessage_Disable();
}

void ProfilerTimelineSequencer::AllReset(ProfilerEventInterface*, EventArgs*) { Reset(); }

void ProfilerTimelineSequencer::PageLogLoaded(ProfilerEventInterface*, const LogDirectoryInfo&)
{
    sequencerManager->SetAutoScroll(false);
    std::vector<TimelineLogItem> items = Convert(viewManager_->GetNewLogs());
    if (!items.empty()) {
        profiler_time_t first = kOpenTime;
        profiler_time_t last = 0;
        for (const TimelineLogItem& item : items) {
            first = std::min(first, item.time);
            last = std::max(last, item.time);
        }
        area_->loadedFront = first;
        area_->loadedBack = last;
        area_->ResetLogs(std::move(items));
        UpdatePropertyViewer(0);
    }
    area_->update();
}

void ProfilerTimelineSequencer::TimeElapsed(std::uint64_t, std::uint64_t)
{
    SyncWithManager();
    const ProfilerTimeClass shown = properties->GetShowRange();
    area_->loadedFront = shown.first;
    area_->loadedBack = shown.second;
    area_->AddLogsForBack(Convert(viewManager_->GetNewLogs()));
    if (sequencerManager->IsAutoScroll())
        area_->RemoveLogsBefore();
}

void ProfilerTimelineSequencer::TimeSelected(ProfilerViewEventInterface* sender, TimeRange, std::uint64_t time)
{
    UpdatePropertyViewer(time);
    if (sender != this)
        area_->RefreshView();
}

void ProfilerTimelineSequencer::LogSelected(ProfilerViewEventInterface* sender, std::uint64_t logId)
{
    const auto record = viewManager_->FindLogs(logId);
    const std::vector<TimelineLogItem> items = record ? Convert({record}) : std::vector<TimelineLogItem>{};
    if (items.empty()) {
        emit ChangeVoiceDetailMessage_Disable();
        return;
    }
    const TimelineLogItem& first = items.front();
    if (first.itemType == kLogItemVoice)
        emit OnVoiceDataSelected(first);
    else
        emit ChangeVoiceDetailMessage_Disable();
    if (sender == this)
        return;
    area_->ClearSelection();
    const auto playbacks = viewManager_->GetPlaybackManager();
    const auto selectStart = [this](const PlaybackInfo& info) {
        if (info.kind == 0 || info.logIndex == kOpenTime)
            return;
        if (const auto start = viewManager_->FindLogs(info.logIndex)) {
            const auto started = Convert({start});
            if (!started.empty())
                area_->SelectLogItem(started.front());
        }
    };
    const bool limited = first.actionType == kLogActionStopByLimitation ||
                         first.actionType == kLogActionCancelByLimitation;
    if (first.itemType == kLogItemCue && !limited) {
        if (playbacks)
            selectStart(playbacks->GetPlaybackInfoLocked(first.playbackId));
    } else if (first.itemType == kLogItemVoice && first.actionType != kLogActionKillByVoiceLimitation) {
        if (playbacks)
            selectStart(playbacks->GetPlaybackInfoBySource(first.voiceId));
    } else if (first.itemType == kLogItemCue || first.itemType == kLogItemVoice || first.itemType == kLogItemError ||
               first.itemType == kLogItemUserLog) {
        area_->SelectLogItem(first);
    }
}

} // namespace Qivx::Zel2::Profiler
