#include "profiler/meters/ProfilerMeter.h"
#include "profiler/window/ProfilerDebugLog.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/meters/MeterLevels.h"
#include "profiler/meters/ProfilerBusMeterArea.h"
#include "profiler/meters/ProfilerMeterSequencer.h"
#include "profiler/timeline/ProfilerRangeLoader.h"
#include "profiler/timeline/ProfilerSequencerManager.h"
#include "profiler/timeline/SequencerGeometry.h"
#include "profiler/window/ProfilerViewManager.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QList>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSizePolicy>
#include <QSplitter>
#include <QTabWidget>

#include <algorithm>
#include <future>
#include <limits>
#include <map>

namespace Qivx::Zel2::Profiler {

namespace {

constexpr std::uint64_t kAllOnes = std::numeric_limits<std::uint64_t>::max();
constexpr int kBusMeterWidth = 396;
constexpr int kLoudnessMeterWidth = 420;
constexpr std::ptrdiff_t kReportScan = 64;

// The loudness and bus-analysis records, with and without a rack id.
const CommandIndexSet kMeterCodes{163, 192, 155, 191};

MeterLogItem NoItem()
{
    MeterLogItem item;
    item.time = kAllOnes;
    item.endTime = kAllOnes;
    item.busNumber = 255;
    item.channelCount = 255;
    return item;
}

// The bus meter area `right` pixels wide in a view `width` pixels wide.
void SetSplitterSizes(QSplitter* splitter, int width, int right)
{
    splitter->setSizes({width - splitter->handleWidth() - right, right});
}

} // namespace

std::pair<MeterLogItem, std::vector<MeterLogItem>> FindMeterLogItemAtTime(const std::vector<MeterLogItem>& items,
                                                                          std::uint64_t time)
{
    if (items.empty())
        return {NoItem(), {}};
    // Both searches only read `items`, which the caller leaves alone until
    // the task has been waited for.
    std::future<MeterLogItem> loudness = std::async(std::launch::async, [&items, time] {
        std::vector<MeterLogItem> integrated;
        for (const MeterLogItem& item : items)
            if (item.itemType == kLogItemLoudnessIntegrated)
                integrated.push_back(item);
        const auto at = std::lower_bound(integrated.begin(), integrated.end(), time,
                                         [](const MeterLogItem& item, std::uint64_t t) { return item.time < t; });
        return at == integrated.begin() ? NoItem() : *std::prev(at);
    });
    std::map<std::uint8_t, const MeterLogItem*> buses;
    for (const MeterLogItem& item : items) {
        if (item.itemType != kLogItemBusPeaksAndRms)
            continue;
        if (item.time > time)
            break;
        buses[item.busNumber] = &item;
    }
    std::vector<MeterLogItem> busItems;
    busItems.reserve(19);
    for (const auto& [number, item] : buses)
        busItems.push_back(*item);
    return {loudness.get(), std::move(busItems)};
}

// --- view --------------------------------------------------------------------

ProfilerMeterView::ProfilerMeterView(MeterType type, ViewManagerItemHost& host,
                                     std::shared_ptr<ProfilerMeterSettingManager> settings, ProfilerMeter* parent)
    : QWidget(parent),
      SequencerHierarchicalParametersBase(host.ViewManager().GetSequencerManager(),
                                          std::make_shared<ProfilerSequencerProperties>()),
      type_(type), viewManager_(&host.ViewManager()), settings_(std::move(settings)), pane_(parent)
{
    properties->SetTrackHeaderWidth(70);
    sequencer_ = new ProfilerMeterSequencer(type, host, properties, settings_, this);
    busMeters_ = new ProfilerBusMeterArea(type, host.GetStringPool(), settings_, this);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    setMinimumSize(80, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter_);
    splitter_->addWidget(sequencer_);
    splitter_->addWidget(busMeters_);

    connect(sequencer_, &ProfilerMeterSequencer::ChangeAutoScrollState, this, [this](bool on) {
        busMeters_->SetLiveUpdate(on);
        viewManager_->BroadcastFlag(pane_, on);
    });
    connect(sequencer_, &ProfilerMeterSequencer::SelectedTime, this, [this](double timeUs) { emit SelectedTime(timeUs); });
    connect(sequencer_, &ProfilerMeterSequencer::notifyResize, this, &ProfilerMeterView::notifyResize);
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        splitterMovedByUser_ = true;
        emit ChangeSplitterSize(splitter_);
    });
    connect(sequencerManager.get(), &ProfilerSequencerManager::updateValue, this, &ProfilerMeterView::FollowSelectTime);
}

void ProfilerMeterView::FollowSelectTime()
{
    if (sequencerManager->IsAutoScroll())
        return;
    const std::uint64_t time = sequencerManager->GetSelectedTime();
    if (time == lastAppliedSelectTime_)
        return;
    const std::vector<MeterLogItem> items = pane_->GetItemsAtTime(time, type_);
    busMeters_->ApplyLogItemRange(items.begin(), items.end());
    lastAppliedSelectTime_ = time;
}

void ProfilerMeterView::OnChangeSplitterSize(QSplitter* splitter)
{
    if (splitter == splitter_)
        return;
    const bool blocked = splitter_->blockSignals(true);
    splitter_->setSizes(splitter->sizes());
    splitter_->blockSignals(blocked);
}

void ProfilerMeterView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    SetSplitterSizes(splitter_, width(), kBusMeterWidth);
    shownOnce_ = true;
}

void ProfilerMeterView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (type_ == MeterType::Loudness && !splitterMovedByUser_)
        SetSplitterSizes(splitter_, event->size().width(), kLoudnessMeterWidth);
}

// --- pane --------------------------------------------------------------------

ProfilerMeter::ProfilerMeter(ProfilerViewManager* viewManager, QWidget* parent)
    : QWidget(parent), viewManager_(viewManager), host_(*viewManager, pool_),
      settings_(std::make_shared<ProfilerMeterSettingManager>(pool_))
{
    for (const MeterType type : {MeterType::Loudness, MeterType::Peak, MeterType::Rms})
        views_[std::size_t(type)] = new ProfilerMeterView(type, host_, settings_, this);
    tabs_ = new QTabWidget(this);
    setMinimumSize(1, 80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tabs_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const QString titles[] = {tr("Loudness"), tr("Peak"), tr("RMS")};
    for (int index = 0; index < 3; ++index) {
        ProfilerMeterView* view = views_[std::size_t(index)];
        auto* page = new QWidget(this);
        page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* layout = new QHBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(view);
        tabs_->addTab(page, titles[index]);
        connect(view, &ProfilerMeterView::ChangeSplitterSize, this, &ProfilerMeter::OnChangedSplitterSizes);
        connect(
            view, &ProfilerMeterView::SelectedTime, view,
            [this, view](double timeUs) {
                viewManager_->BroadcastSelectTime(this, view->Properties()->GetShowRange(), ToProfilerTime(timeUs));
            },
            Qt::DirectConnection);
        connect(
            view, &ProfilerMeterView::notifyResize, view,
            [this, index](QSize size) {
                for (int other = 0; other < 3; ++other)
                    if (other != index)
                        views_[std::size_t(other)]->Sequencer()->ResizeArea(size);
            },
            Qt::DirectConnection);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
}

ProfilerMeter::~ProfilerMeter()
{
    // The tabs' columns and graphs read the pool and the settings, members
    // that go before QWidget deletes its children.
    delete tabs_;
    views_ = {};
}

std::uint64_t ProfilerMeter::LiveKeepSpan() const
{
    const std::uint64_t width = std::max(RangeLength(viewManager_->GetSequencerManager()->GetShowRange()), kMinimumLoadWindowUs);
    return width > kAllOnes / kLiveWindows ? kAllOnes : width * kLiveWindows;
}

std::vector<MeterLogItem> ProfilerMeter::Convert(std::vector<Objects::CommandBaseObjectPtr> records)
{
    return ConvertToMeterLogItems(host_, std::move(records));
}

void ProfilerMeter::OnChangedSplitterSizes(QSplitter* splitter)
{
    for (ProfilerMeterView* view : views_)
        view->OnChangeSplitterSize(splitter);
}

std::vector<MeterLogItem> ProfilerMeter::GetItemsAtTime(std::uint64_t time, MeterType type)
{
    std::vector<const MeterLogItem*> list;
    for (const MeterLogItem& item : items_)
        if (type == MeterType::Loudness ? IsLoudnessItemType(item.itemType) : item.itemType == kLogItemBusPeaksAndRms)
            list.push_back(&item);
    const auto found = std::lower_bound(list.begin(), list.end(), time,
                                        [](const MeterLogItem* item, std::uint64_t t) { return item->time < t; });
    if (found == list.end())
        return {};
    const std::ptrdiff_t at = found == list.begin() ? 0 : found - list.begin() - 1;
    const MeterLogItem& report = *list[std::size_t(at)];
    if (type == MeterType::Loudness) {
        if (!report.object)
            return {};
        return ConvertToMeterLogItems(host_, report.object);
    }
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(at - kReportScan, 0);
    const std::ptrdiff_t last = std::min<std::ptrdiff_t>(at + kReportScan, std::ptrdiff_t(list.size()) - 1);
    std::vector<MeterLogItem> result;
    for (std::ptrdiff_t i = first; i <= last; ++i)
        if (list[std::size_t(i)]->itemType == kLogItemBusPeaksAndRms && list[std::size_t(i)]->time == report.time)
            result.push_back(*list[std::size_t(i)]);
    return result;
}

void ProfilerMeter::ClearAll()
{
    items_.clear();
    loadedRange_ = {0, 0};
    for (ProfilerMeterView* view : views_) {
        view->Sequencer()->ClearItems();
        view->BusMeterArea()->Clear();
    }
}

void ProfilerMeter::LogStarted(ProfilerEventInterface*, EventArgs*)
{
    ClearAll();
    logging_ = true;
}

void ProfilerMeter::LogStopped(ProfilerEventInterface*, EventArgs*) { logging_ = false; }

void ProfilerMeter::AllReset(ProfilerEventInterface*, EventArgs*)
{
    settings_->Reload();
    ClearAll();
}

void ProfilerMeter::PageLogLoaded(ProfilerEventInterface*, const LogDirectoryInfo&)
{
    items_ = Convert(viewManager_->GetNewLogs());
    if (!items_.empty()) {
        qCDebug(lcProfilerDebug) << "PageLogLoaded Actual : " << items_.front().time << " - " << items_.back().time;
        loadedRange_ = {items_.front().time, items_.back().time};
    }
    for (ProfilerMeterView* view : views_) {
        view->Sequencer()->ClearItems();
        view->BusMeterArea()->ClearLevels();
        view->Sequencer()->SetItems(items_);
        view->BusMeterArea()->ApplyLogItems(items_);
        view->Sequencer()->update();
        view->BusMeterArea()->UpdateWidgets();
    }
    settings_->Reload();
}

void ProfilerMeter::LogSelected(ProfilerViewEventInterface*, std::uint64_t logId)
{
    if (logging_)
        return;
    const Objects::CommandBaseObjectPtr record = viewManager_->FindLogs(logId, {});
    if (!record)
        return;
    ShowTime(viewManager_->ToRelativeTime(record->GetTimeStamp()));
}

void ProfilerMeter::TimeSelected(ProfilerViewEventInterface*, TimeRange, std::uint64_t time)
{
    if (logging_)
        return;
    ShowTime(time);
}

void ProfilerMeter::ShowTime(std::uint64_t time)
{
    if (time < loadedRange_.first || time > loadedRange_.second) {
        const std::uint64_t half = RangeLength(loadedRange_) / 2;
        const std::uint64_t start = time < half ? 0 : time - half;
        const std::uint64_t end = time > kAllOnes - half ? kAllOnes : time + half;
        loadedRange_ = {start, end};
        items_ = Convert(viewManager_->GetLogsInRange(viewManager_->ToAbsoluteRange(loadedRange_), kMeterCodes));
        // The query answers with whole stretches of the log; the searches
        // below need time order.
        SortMeterItemsAscending(items_);
    }
    const auto [loudness, buses] = FindMeterLogItemAtTime(items_, time);
    ProfilerMeterView* loudnessView = View(MeterType::Loudness);
    loudnessView->Sequencer()->RefreshArea({loudness});
    loudnessView->BusMeterArea()->ApplyLogItem(loudness);
    for (const MeterType type : {MeterType::Peak, MeterType::Rms}) {
        View(type)->Sequencer()->RefreshArea(buses);
        View(type)->BusMeterArea()->ApplyLogItems(buses);
    }
}

void ProfilerMeter::TimeElapsed(std::uint64_t, std::uint64_t)
{
    const std::vector<MeterLogItem> fresh = Convert(viewManager_->GetNewLogs());
    if (fresh.empty())
        return;
    items_.insert(items_.end(), fresh.begin(), fresh.end());
    loadedRange_.second = items_.back().time;
    if (logging_)
        DropOldLiveItems();
    for (ProfilerMeterView* view : views_) {
        view->Sequencer()->AppendItems(fresh);
        view->BusMeterArea()->ApplyNewLogItems(fresh);
    }
}

// A recording may run for hours while the log stays on disk: only what the
// graphs and columns can show near the newest item is kept; a selection after
// the stop reloads the rest from the log.
void ProfilerMeter::DropOldLiveItems()
{
    const std::uint64_t newest = items_.back().time;
    const std::uint64_t span = LiveKeepSpan();
    const std::uint64_t keepFrom = newest < span ? 0 : newest - span;
    const auto kept = std::find_if(items_.begin(), items_.end(), [keepFrom](const MeterLogItem& item) {
        return item.time >= keepFrom;
    });
    if (kept == items_.begin())
        return;
    items_.erase(items_.begin(), kept);
    loadedRange_.first = items_.front().time;
}

void ProfilerMeter::AutoScrollChanged(ProfilerViewEventInterface* sender, bool enableAutoScroll)
{
    if (sender == this)
        return;
    for (ProfilerMeterView* view : views_)
        view->BusMeterArea()->SetLiveUpdate(enableAutoScroll);
}

} // namespace Qivx::Zel2::Profiler
