#include "profiler/timeline/ProfilerPerformance.h"

#include "profiler/timeline/ProfilerRangeLoader.h"
#include "profiler/timeline/SequencerGeometry.h"
#include "profiler/window/ProfilerButtons.h"
#include "profiler/window/ProfilerViewManager.h"
#include "profiler/window/ViewManagerItemHost.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPen>
#include <QSpacerItem>
#include <QSplitter>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

namespace Qivx::Zel2::Profiler {

namespace {

using Converter = RangeLoaderConverter<ProfilerViewManager, ViewItemBase>;

Converter ViewItemConverter(ViewManagerItemHost& host)
{
    return [&host](ProfilerViewManager&, std::vector<ViewItemBase>& out,
                   std::vector<Objects::CommandBaseObjectPtr> records) {
        std::vector<ViewItemBase> items = ConvertToViewItems(host, std::move(records));
        out.insert(out.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    };
}

// Three bars: the viewer's switch.
void PaintListIcon(QPainter* painter, const QRect& rect)
{
    painter->save();
    painter->setPen(QPen(QColor(0xFE, 0xFE, 0xFE), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int c = rect.center().y();
    for (const int y : {c - 3, c + 1, c + 5})
        painter->drawLine(rect.left() + 4, y, rect.right() - 4, y);
    painter->restore();
}

bool IsNamedValue(LogItemType type) { return ProfilerPerformanceTrackPropertyManager::IsNamedType(type); }

} // namespace

// --- sequencer ---------------------------------------------------------------

ProfilerPerformanceSequencer::ProfilerPerformanceSequencer(
    ProfilerViewManager* viewManager, std::shared_ptr<ProfilerPerformanceTrackPropertyManager> propertyManager,
    QWidget* parent)
    : ProfilerSequencer(viewManager->GetSequencerManager(), std::make_shared<ProfilerSequencerProperties>(), parent),
      viewManager_(viewManager), host_(std::make_unique<ViewManagerItemHost>(*viewManager, pool_)),
      bar_(new ProfilerSequencerVerticalScrollBar(this))
{
    area_ = new ProfilerPerformanceTimelineArea(this, bar_, std::move(propertyManager), properties, viewManager, &pool_);
    SetTimelineArea(area_);
    setObjectName("PerformanceSequencer");
    SetVerticalScrollBar(bar_);

    connect(this, &ProfilerSequencer::SelectedTime, this, &ProfilerPerformanceSequencer::BroadcastTime);
    connect(this, &ProfilerSequencer::ChangeAutoScrollState, this,
            [this](bool on) { viewManager_->BroadcastFlag(this, on); });
    connect(area_, &ProfilerSequencerTimelineBase::RequestLoadForBack, this, &ProfilerPerformanceSequencer::LoadAfter);
    connect(area_, &ProfilerSequencerTimelineBase::RequestLoadForFront, this, &ProfilerPerformanceSequencer::LoadBefore);
    connect(area_, &ProfilerSequencerTimelineBase::ShrinkShowRange, this, &ProfilerPerformanceSequencer::Trim);
    connect(area_, &ProfilerSequencerTimelineBase::ExpandShowRange, this,
            [this] { LoadAround(properties->GetShowRange()); });
    connect(area_, &ProfilerSequencerTimelineBase::LoadRange, this, &ProfilerPerformanceSequencer::LoadAround);

    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    auto* settings = new ProfilerSettingsButton(tr("Settings..."), header);
    settingsButton_ = settings;
    connect(settings, &QToolButton::clicked, area_, &ProfilerPerformanceTimelineArea::ShowFilterDialog);
    layout->addWidget(settings);
    layout->addItem(new QSpacerItem(4, 32, QSizePolicy::Fixed, QSizePolicy::Minimum));
    switch_ = new ProfilerSwitchButton(PaintListIcon, header);
    switch_->setFixedSize(24, 22);
    emit switch_->toggled(false);
    connect(switch_, &QPushButton::clicked, this, &ProfilerPerformanceSequencer::SwitchPropertiesView);
    layout->addWidget(switch_);
    layout->addItem(new QSpacerItem(1, 32, QSizePolicy::Expanding, QSizePolicy::Minimum));
    SetHeaderWidget(header);
}

ProfilerPerformanceSequencer::~ProfilerPerformanceSequencer() = default;

std::vector<ViewItemBase> ProfilerPerformanceSequencer::Convert(std::vector<Objects::CommandBaseObjectPtr> records)
{
    return ConvertToViewItems(*host_, std::move(records));
}

void ProfilerPerformanceSequencer::resizeEvent(QResizeEvent* event)
{
    ProfilerSequencer::resizeEvent(event);
    area_->RefreshView();
}

void ProfilerPerformanceSequencer::BroadcastTime(double timeUs)
{
    viewManager_->BroadcastSelectTime(this, properties->GetShowRange(), ToProfilerTime(timeUs));
    area_->RefreshView();
}

// A load that read nothing leaves the loaded range as it was, so the next
// one does not start over from the log's beginning.
void ProfilerPerformanceSequencer::LoadAfter()
{
    std::vector<ViewItemBase> items;
    ProfilerTimeClass result{area_->loadedFront, area_->loadedBack};
    LoadLogsForBack(items, *viewManager_, ViewItemConverter(*host_), properties->GetShowRange(),
                    sequencerManager->GetLogRange(), {area_->loadedFront, area_->loadedBack}, result);
    area_->loadedFront = result.first;
    area_->loadedBack = result.second;
    if (!items.empty()) {
        area_->AppendLoadedItems(items);
        area_->DropBeforeAll(result.first);
        area_->RefreshView();
    }
}

void ProfilerPerformanceSequencer::LoadBefore()
{
    std::vector<ViewItemBase> items;
    ProfilerTimeClass result{area_->loadedFront, area_->loadedBack};
    LoadLogsForFront(items, *viewManager_, ViewItemConverter(*host_), properties->GetShowRange(),
                     sequencerManager->GetLogRange(), {area_->loadedFront, area_->loadedBack}, result);
    area_->loadedFront = result.first;
    area_->loadedBack = result.second;
    if (!items.empty()) {
        area_->PrependLoadedItems(items);
        area_->DropAfterAll(result.second);
        area_->RefreshView();
    }
}

void ProfilerPerformanceSequencer::LoadAround(ProfilerTimeClass range)
{
    const ProfilerTimeClass loaded{area_->loadedFront, area_->loadedBack};
    const TimeRange log = sequencerManager->GetLogRange();
    std::vector<ViewItemBase> back;
    ProfilerTimeClass backResult{0, 0};
    LoadLogsForBack(back, *viewManager_, ViewItemConverter(*host_), range, log, loaded, backResult);
    if (!back.empty())
        area_->AppendLoadedItems(back);
    std::vector<ViewItemBase> front;
    ProfilerTimeClass frontResult{0, 0};
    LoadLogsForFront(front, *viewManager_, ViewItemConverter(*host_), range, log, loaded, frontResult);
    if (!front.empty())
        area_->PrependLoadedItems(front);
    area_->loadedFront = frontResult.first;
    area_->loadedBack = backResult.second;
    area_->RefreshView();
}

void ProfilerPerformanceSequencer::Trim()
{
    const ProfilerTimeClass shown = properties->GetShowRange();
    area_->KeepRangeAll(shown.first, shown.second);
    area_->loadedFront = shown.first;
    area_->loadedBack = shown.second;
    area_->RefreshView();
}

void ProfilerPerformanceSequencer::LogStarted(ProfilerEventInterface*, EventArgs*)
{
    area_->ResetTracks();
    emit NotifyClear();
}

void ProfilerPerformanceSequencer::AllReset(ProfilerEventInterface*, EventArgs*)
{
    area_->ResetTracks();
    UpdateWidgets();
    emit NotifyClear();
}

void ProfilerPerformanceSequencer::PageLogLoaded(ProfilerEventInterface*, const LogDirectoryInfo&)
{
    area_->ClearAllPoints();
    if (viewManager_->IsLogging())
        SyncWithManager();
    else
        UpdateWidgets();
    const std::vector<ViewItemBase> items = Convert(viewManager_->GetNewLogs());
    if (!items.empty()) {
        const auto [first, last] = std::minmax_element(
            items.begin(), items.end(), [](const ViewItemBase& a, const ViewItemBase& b) { return a.time < b.time; });
        area_->loadedFront = first->time;
        area_->loadedBack = last->time;
    }
    area_->RefreshView();
    area_->AppendLoadedItems(items);
    emit NotifyClear();
    emit OnTimeSelected(area_->CollectValuesAt(sequencerManager->GetLogEndTime()));
    update();
}

void ProfilerPerformanceSequencer::TimeElapsed(std::uint64_t, std::uint64_t)
{
    SyncWithManager();
    const ProfilerTimeClass shown = properties->GetShowRange();
    area_->loadedFront = shown.first;
    area_->loadedBack = shown.second;
    area_->AppendLoadedItems(Convert(viewManager_->GetNewLogs()));
    emit OnTimeSelected(area_->CollectValuesAt(sequencerManager->GetLogEndTime()));
    if (sequencerManager->IsAutoScroll())
        area_->DropBeforeAll(shown.first);
}

void ProfilerPerformanceSequencer::TimeSelected(ProfilerViewEventInterface*, TimeRange, std::uint64_t time)
{
    area_->UpdateSelectedValues();
    emit OnTimeSelected(area_->CollectValuesAt(time));
    update();
}

void ProfilerPerformanceSequencer::AutoScrollChanged(ProfilerViewEventInterface* sender, bool enableAutoScroll)
{
    if (sender != this)
        SetAutoScroll(enableAutoScroll);
}

// --- viewer ------------------------------------------------------------------

ProfilerPerformancePropertiesViewer::ProfilerPerformancePropertiesViewer(
    std::shared_ptr<ProfilerPerformanceTrackPropertyManager> propertyManager, QWidget* parent)
    : QWidget(parent), tree_(new QTreeWidget(this)), propertyManager_(std::move(propertyManager))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tree_);
    tree_->setColumnCount(2);
    connect(this, &ProfilerPerformancePropertiesViewer::ClearTree, this, &ProfilerPerformancePropertiesViewer::RebuildRows,
            Qt::DirectConnection);
    emit ClearTree();
}

void ProfilerPerformancePropertiesViewer::RebuildRows()
{
    tree_->clear();
    tree_->setHeaderLabels({tr("Property Name"), tr("Value")});
    for (const auto& record : propertyManager_->GeneralList()) {
        auto* row = new QTreeWidgetItem(tree_, QStringList{QString::fromStdString(record->name)});
        row->setData(0, Qt::UserRole, int(record->type));
    }
}

void ProfilerPerformancePropertiesViewer::OnTimeSelected(PerformanceValues dataList)
{
    using Manager = ProfilerPerformanceTrackPropertyManager;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tree_->topLevelItem(i);
        const QString key = row->text(0);
        const auto entry = dataList.find(key);
        if (entry == dataList.end())
            continue;
        const auto [type, value] = entry->second;
        if (!IsNamedValue(type)) {
            row->setText(1, Manager::ValueToText(type, value, true));
            continue;
        }
        const int rowType = row->data(0, Qt::UserRole).toInt();
        for (const auto& [name, typed] : dataList) {
            const auto [itemType, itemValue] = typed;
            if (int(itemType) != rowType)
                continue;
            QTreeWidgetItem* child = nullptr;
            for (int k = 0; k < row->childCount() && child == nullptr; ++k)
                if (row->child(k)->text(0) == name)
                    child = row->child(k);
            if (child != nullptr)
                child->setText(1, Manager::ValueToText(itemType, itemValue, true));
            else if (name != key)
                new QTreeWidgetItem(row, QStringList{name, Manager::ValueToText(itemType, itemValue, true)});
        }
    }
}

// --- pane --------------------------------------------------------------------

ProfilerPerformance::ProfilerPerformance(ProfilerViewManager* viewManager, QWidget* parent)
    : QWidget(parent), viewManager_(viewManager),
      propertyManager_(std::make_shared<ProfilerPerformanceTrackPropertyManager>(viewManager)),
      sequencer_(new ProfilerPerformanceSequencer(viewManager, propertyManager_, this)),
      viewer_(new ProfilerPerformancePropertiesViewer(propertyManager_, this)),
      splitter_(new QSplitter(Qt::Horizontal, this))
{
    setObjectName("ProfilerPerformance");
    viewManager_->AddListener(sequencer_);
    setMinimumSize(80, 1);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter_);
    splitter_->addWidget(sequencer_);
    splitter_->addWidget(viewer_);
    splitter_->setStretchFactor(0, 4);
    viewer_->hide();

    connect(sequencer_, &ProfilerPerformanceSequencer::OnTimeSelected, viewer_,
            &ProfilerPerformancePropertiesViewer::OnTimeSelected);
    connect(sequencer_, &ProfilerPerformanceSequencer::NotifyClear, viewer_,
            &ProfilerPerformancePropertiesViewer::ClearTree);
    connect(sequencer_, &ProfilerPerformanceSequencer::SwitchPropertiesView, this,
            &ProfilerPerformance::SwitchShowProperties);
}

ProfilerPerformance::~ProfilerPerformance() { propertyManager_.reset(); }

void ProfilerPerformance::SwitchShowProperties() { viewer_->setVisible(viewer_->isHidden()); }

void ProfilerPerformance::DeliverProperties(std::shared_ptr<ProfilerSequencerProperties> props)
{
    sequencer_->SetProperties(std::move(props));
}

void ProfilerPerformance::Unregister() { viewManager_->RemoveListener(sequencer_); }

} // namespace Qivx::Zel2::Profiler
