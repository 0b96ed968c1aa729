#include "profiler/meters/ProfilerMeterSequencer.h"
#include "profiler/window/ProfilerDebugLog.h"

#include "profiler/meters/ProfilerMeterSettingDialog.h"
#include "profiler/window/ProfilerMasterBus.h"
#include "profiler/window/ProfilerSettings.h"
#include "profiler/window/ProfilerViewManager.h"
#include "profiler/window/ViewManagerItemHost.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace Qivx::Zel2::Profiler {

namespace {

constexpr int kLeftMargin = 70;

std::uint64_t LogIdOf(const MeterLogItem& item) { return item.object ? item.object->GetLogId() : 0; }

bool Earlier(const MeterLogItem& a, const MeterLogItem& b)
{
    return std::make_tuple(a.time, LogIdOf(a)) < std::make_tuple(b.time, LogIdOf(b));
}

const char* FrameName(MeterType type)
{
    switch (type) {
    case MeterType::Loudness: return "LoudnessSequencer";
    case MeterType::Peak: return "PeakSequencer";
    case MeterType::Rms: return "RMSSequencer";
    }
    return "";
}

const char* AreaName(MeterType type)
{
    switch (type) {
    case MeterType::Loudness: return "LoudnessMeter";
    case MeterType::Peak: return "PeakMeter";
    case MeterType::Rms: return "RMSMeter";
    }
    return "";
}

} // namespace

void SortMeterItemsAscending(std::vector<MeterLogItem>& items) { std::stable_sort(items.begin(), items.end(), Earlier); }

void SortMeterItemsDescending(std::vector<MeterLogItem>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const MeterLogItem& a, const MeterLogItem& b) { return Earlier(b, a); });
}

// --- area --------------------------------------------------------------------

ProfilerMeterSequencerArea::ProfilerMeterSequencerArea(MeterType type, QWidget* parent, ProfilerViewManager* viewManager,
                                                       std::shared_ptr<ProfilerSequencerProperties> properties,
                                                       std::shared_ptr<ProfilerMeterSettingManager> settings)
    : ProfilerSequencerTimelineBase(viewManager->GetSequencerManager(), std::move(properties), parent)
{
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (type != MeterType::Loudness)
        graph_ = new ProfilerMeterGraphBus(sequencerManager, this->properties, type, std::move(settings), this);
    else
        graph_ = new ProfilerMeterGraphLoudness(sequencerManager, this->properties, std::move(settings), this);
    graph_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(graph_, &ProfilerMeterGraph::ChangeMousePosition, this, &ProfilerSequencerTimelineBase::ChangeMousePosition);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(graph_);
}

void ProfilerMeterSequencerArea::RefreshView()
{
    graph_->UpdateGraphViewArea(ProfilerSequencerManager::None);
    update();
}

void ProfilerMeterSequencerArea::SetProperties(std::shared_ptr<ProfilerSequencerProperties> props)
{
    ProfilerSequencerTimelineBase::SetProperties(std::move(props));
    if (graph_ != nullptr)
        graph_->SetProperties(properties);
}

void ProfilerMeterSequencerArea::ResizeQuietly(QSize size)
{
    // Inside a frame the frame's own pinned size wins: every tab's frame gets
    // the same geometry from its splitter anyway.
    const bool blocked = blockSignals(true);
    resize(size);
    blockSignals(blocked);
}

void ProfilerMeterSequencerArea::resizeEvent(QResizeEvent* event)
{
    ProfilerSequencerTimelineBase::resizeEvent(event);
    emit notifyResize(event->size());
}

// --- sequencer ---------------------------------------------------------------

ProfilerMeterSequencer::ProfilerMeterSequencer(MeterType type, ViewManagerItemHost& host,
                                               std::shared_ptr<ProfilerSequencerProperties> properties,
                                               std::shared_ptr<ProfilerMeterSettingManager> settings, QWidget* parent)
    : QWidget(parent), type_(type), host_(host), viewManager_(&host.ViewManager()), properties_(std::move(properties))
{
    sequencer_ = new ProfilerSequencer(viewManager_->GetSequencerManager(), properties_, this);
    area_ = new ProfilerMeterSequencerArea(type, sequencer_, viewManager_, properties_, settings);
    corner_ = new QWidget(this);
    sequencer_->SetTimelineArea(area_);
    sequencer_->setMinimumSize(1, 80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    sequencer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    sequencer_->setObjectName(QLatin1String(FrameName(type)));
    area_->setObjectName(QLatin1String(AreaName(type)));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sequencer_);

    connect(sequencer_, &ProfilerSequencer::ChangeAutoScrollState, this, &ProfilerMeterSequencer::ChangeAutoScrollState);
    connect(sequencer_, &ProfilerSequencer::SelectedTime, sequencer_, [this](double timeUs) { emit SelectedTime(timeUs); });
    connect(area_, &ProfilerMeterSequencerArea::notifyResize, this, &ProfilerMeterSequencer::notifyResize);
    connect(area_, &ProfilerSequencerTimelineBase::RequestLoadForBack, this, &ProfilerMeterSequencer::LoadForBack);
    connect(area_, &ProfilerSequencerTimelineBase::RequestLoadForFront, this, &ProfilerMeterSequencer::LoadForFront);
    connect(area_, &ProfilerSequencerTimelineBase::ExpandShowRange, this, &ProfilerMeterSequencer::ExpandLoadedRange);
    connect(area_, &ProfilerSequencerTimelineBase::ShrinkShowRange, this, &ProfilerMeterSequencer::ShrinkLoadedRange);
    connect(area_, &ProfilerSequencerTimelineBase::LoadRange, this, &ProfilerMeterSequencer::LoadShowRange);

    corner_->setMouseTracking(true);
    auto* cornerLayout = new QVBoxLayout(corner_);
    auto* button = new SettingButton(corner_);
    button->setMouseTracking(true);
    button->setFixedSize(32, 32);
    button->setStyleSheet(QStringLiteral("background-color: #ff0000;"));
    button->setFixedSize(24, 24);
    cornerLayout->addWidget(button);
    cornerLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Expanding));
    button_ = button;
    connect(button, &SettingButton::pushButton, button, [settings] {
        ProfilerMeterSettingDialog* dialog = settings->GetDialog();
        dialog->show();
        dialog->raise();
    });
    corner_->setFixedSize(kLeftMargin, 40);
    properties_->SetTrackHeaderWidth(kLeftMargin);
    sequencer_->SetHeaderWidget(corner_);
    sequencer_->ApplyHeaderWidth(kLeftMargin);
}

MeterItemConverter ProfilerMeterSequencer::Converter() const
{
    ViewManagerItemHost& host = host_;
    return [&host](ProfilerViewManager&, std::vector<MeterLogItem>& out, std::vector<Objects::CommandBaseObjectPtr> records) {
        std::vector<MeterLogItem> items = ConvertToMeterLogItems(host, std::move(records));
        out.insert(out.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    };
}

void ProfilerMeterSequencer::LoadForBack()
{
    const ProfilerTimeClass shown = properties_->GetShowRange();
    ProfilerTimeClass covered{kOpenTime, kOpenTime};
    std::vector<MeterLogItem> items =
        LoadMeterItemsForBack(*viewManager_, Converter(), shown, area_->sequencerManager->GetLogRange(),
                              {area_->loadedFront, area_->loadedBack}, covered);
    const ProfilerTimeClass data = area_->GetDataRange();
    area_->loadedFront = data.first;
    area_->loadedBack = data.second;
    if (items.empty())
        return;
    qCDebug(lcProfilerDebug) << "Loaded For Back   : " << FormatTimeRange(covered);
    SortMeterItemsAscending(items);
    qCDebug(lcProfilerDebug) << "         Actual   : " << items.front().time << " - " << items.back().time;
    area_->AddItemsToBack(items);
    area_->RemoveBefore(data.first);
}

void ProfilerMeterSequencer::LoadForFront()
{
    const ProfilerTimeClass shown = properties_->GetShowRange();
    ProfilerTimeClass covered{0, 0};
    std::vector<MeterLogItem> items =
        LoadMeterItemsForFront(*viewManager_, Converter(), shown, area_->sequencerManager->GetLogRange(),
                               {area_->loadedFront, area_->loadedBack}, covered);
    const ProfilerTimeClass data = area_->GetDataRange();
    area_->loadedFront = data.first;
    area_->loadedBack = data.second;
    if (items.empty())
        return;
    qCDebug(lcProfilerDebug) << "Loaded For Front  : " << FormatTimeRange(covered);
    SortMeterItemsDescending(items);
    qCDebug(lcProfilerDebug) << "          Actual  : " << items.back().time << " - " << items.front().time;
    area_->AddItemsToFront(items);
    area_->RemoveAfter(data.second);
}

void ProfilerMeterSequencer::LoadAround(ProfilerTimeClass shown)
{
    const ProfilerTimeClass log = area_->sequencerManager->GetLogRange();
    const ProfilerTimeClass data{area_->loadedFront, area_->loadedBack};
    ProfilerTimeClass front{0, kOpenTime};
    std::vector<MeterLogItem> before = LoadMeterItemsForFront(*viewManager_, Converter(), shown, log, data, front);
    if (!before.empty()) {
        SortMeterItemsDescending(before);
        area_->AddItemsToFront(before);
    }
    ProfilerTimeClass back{kOpenTime, 0};
    std::vector<MeterLogItem> after = LoadMeterItemsForBack(*viewManager_, Converter(), shown, log, data, back);
    if (!after.empty()) {
        SortMeterItemsAscending(after);
        area_->AddItemsToBack(after);
    }
    area_->loadedFront = front.first;
    area_->loadedBack = back.second;
}

void ProfilerMeterSequencer::ExpandLoadedRange() { LoadAround(properties_->GetShowRange()); }

void ProfilerMeterSequencer::LoadShowRange(ProfilerTimeClass newShowViewRange) { LoadAround(newShowViewRange); }

void ProfilerMeterSequencer::ShrinkLoadedRange()
{
    const ProfilerTimeClass shown = properties_->GetShowRange();
    area_->loadedFront = shown.first;
    area_->loadedBack = shown.second;
    area_->KeepRange(shown);
}

void ProfilerMeterSequencer::ClearItems()
{
    area_->ResetGraphs();
    sequencer_->UpdateWidgets();
}

void ProfilerMeterSequencer::RefreshArea(const std::vector<MeterLogItem>& /*items*/) { area_->RefreshView(); }

void ProfilerMeterSequencer::SetItems(const std::vector<MeterLogItem>& items)
{
    if (!items.empty()) {
        area_->loadedFront = items.front().time;
        area_->loadedBack = items.back().time;
    }
    if (viewManager_->IsLogging())
        sequencer_->SyncWithManager();
    else
        sequencer_->UpdateWidgets();
    area_->RefreshView();
    area_->AddItemsToBack(items);
}

void ProfilerMeterSequencer::AppendItems(const std::vector<MeterLogItem>& items)
{
    const ProfilerTimeClass shown = properties_->GetShowRange();
    area_->loadedFront = shown.first;
    area_->loadedBack = 0;
    sequencer_->SyncWithManager();
    area_->RefreshView();
    area_->AddItemsToBack(items);
    if (area_->sequencerManager->IsAutoScroll())
        area_->RemoveBefore(shown.first);
}

void ProfilerMeterSequencer::ResizeArea(QSize size) { area_->ResizeQuietly(size); }

} // namespace Qivx::Zel2::Profiler
