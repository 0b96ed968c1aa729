#include "profiler/timeline/ProfilerPerformanceTimelineArea.h"

#include "profiler/timeline/ProfilerPerformanceFilterDialog.h"
#include "profiler/timeline/ProfilerPerformanceTimelineTrack.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerViewManager.h"

#include <QCursor>
#include <QGridLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <utility>

namespace Qivx::Zel2::Profiler {

namespace {

std::uint64_t Fnv1a(const unsigned char* bytes, std::size_t count)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

std::size_t Fnv1aHash::operator()(std::uint8_t type) const { return std::size_t(Fnv1a(&type, 1)); }

std::size_t Fnv1aHash::operator()(const std::pair<std::uint8_t, std::uint64_t>& key) const
{
    unsigned char bytes[9];
    bytes[0] = key.first;
    for (int i = 0; i < 8; ++i)
        bytes[1 + i] = static_cast<unsigned char>(key.second >> (8 * i));
    return std::size_t(Fnv1a(bytes, sizeof bytes));
}

ProfilerPerformanceTimelineArea::ProfilerPerformanceTimelineArea(
    QWidget* sequencer, ProfilerSequencerVerticalScrollBar* scrollBar,
    std::shared_ptr<ProfilerPerformanceTrackPropertyManager> propertyManager,
    std::shared_ptr<ProfilerSequencerProperties> sequencerProperties, ProfilerViewManager* viewManager,
    const StringPool* pool)
    : ProfilerSequencerTimelineBase(viewManager->GetSequencerManager(), sequencerProperties, sequencer),
      viewManager_(viewManager), pool_(pool), propertyManager_(std::move(propertyManager)), container_(new QWidget()),
      column_(new QVBoxLayout())
{
    SetProperties(sequencerProperties);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->setAlignment(Qt::AlignTop);
    CreateGeneralTracks();
    container_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    container_->setLayout(column_);

    // The frame's bar drives the view; the view's own bars stay hidden.
    scrollView_ = new QScrollArea(this);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setWidgetResizable(true);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setWidget(container_);
    if (scrollBar != nullptr) {
        QScrollBar* outer = scrollBar->ScrollBar();
        QScrollBar* inner = scrollView_->verticalScrollBar();
        connect(inner, &QScrollBar::rangeChanged, outer, [outer, inner](int minimum, int maximum) {
            outer->setRange(minimum, maximum);
            outer->setPageStep(inner->pageStep());
        });
        connect(outer, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
        connect(inner, &QScrollBar::valueChanged, outer, &QScrollBar::setValue);
    }
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(scrollView_, 0, 0);

    connect(this, &ProfilerPerformanceTimelineArea::ShowFilterDialog, this,
            &ProfilerPerformanceTimelineArea::ShowFilterDialogNow);
    connect(sequencerManager.get(), &ProfilerSequencerManager::updateValue, this,
            &ProfilerPerformanceTimelineArea::RefreshView);
}

ProfilerPerformanceTimelineArea::~ProfilerPerformanceTimelineArea() { CloseFilterDialog(); }

// Forgotten before it closes: closing a shown dialog rejects it once more.
void ProfilerPerformanceTimelineArea::CloseFilterDialog()
{
    if (QPointer<ProfilerPerformanceFilterDialog> dialog = std::exchange(filterDialog_, nullptr))
        dialog->close();
}

void ProfilerPerformanceTimelineArea::CreateGeneralTracks()
{
    for (const auto& record : propertyManager_->GeneralList()) {
        Track* track = CreateTrack(record, true);
        if (!record->visible)
            track->hide();
        column_->addWidget(track);
    }
}

ProfilerPerformanceTimelineArea::Track* ProfilerPerformanceTimelineArea::CreateTrack(
    const std::shared_ptr<TrackProperties>& record, bool general)
{
    auto* track =
        new Track(viewManager_->GetSequencerManager(), properties, propertyManager_, record, container_);
    if (general)
        typeMap_[record->type] = track;
    order_.push_back(track);
    track->SetMargins(GetTrackHeaderWidth(), 8, 0, 8);
    track->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(track, &Track::pushTrackSettingButton, track, &Track::ShowTrackValuePropertyDialog);
    connect(track, &Track::ChangeMousePosition, this, &ProfilerSequencerTimelineBase::ChangeMousePosition);
    return track;
}

ProfilerPerformanceTimelineArea::NamedMap* ProfilerPerformanceTimelineArea::MapFor(std::uint8_t type)
{
    switch (type) {
    case kLogItemCueCountInCategory: return &categoryMap_;
    case kLogItemVoiceCountPerVoicePool: return &voicePoolMap_;
    case kLogItemGameVariable: return &gameVariableMap_;
    default: return nullptr;
    }
}

ProfilerPerformanceTimelineArea::Track* ProfilerPerformanceTimelineArea::GetOrCreateTrack(const ViewItemBase& item)
{
    if (NamedMap* map = MapFor(item.itemType)) {
        const NamedKey key{item.itemType, item.name};
        if (const auto found = map->find(key); found != map->end())
            return found->second;
        Track* track = CreateNamedTrack(item);
        if (track != nullptr)
            (*map)[key] = track;
        return track;
    }
    if (const auto found = typeMap_.find(item.itemType); found != typeMap_.end())
        return found->second;
    const auto record = propertyManager_->FindTypeProperty(LogItemType(item.itemType));
    if (!record)
        return nullptr;
    Track* track = CreateTrack(record, true);
    column_->addWidget(track);
    return track;
}

ProfilerPerformanceTimelineArea::Track* ProfilerPerformanceTimelineArea::CreateNamedTrack(const ViewItemBase& item)
{
    const std::string name = pool_ != nullptr ? std::string(pool_->GetText(item.name)) : std::string();
    const LogItemType type = LogItemType(item.itemType);
    if (!propertyManager_->AddNamedProperty(type, name))
        return nullptr;
    const auto record = propertyManager_->FindProperty(type, name);
    if (!record)
        return nullptr;
    Track* track = CreateTrack(record, false);
    track->EnableLogEndExtension();
    column_->addWidget(track);
    ApplyProperties();
    return track;
}

template <typename Noted, typename Keep>
void ProfilerPerformanceTimelineArea::RouteItems(const std::vector<ViewItemBase>& items, Noted noted, Keep keep,
                                                 bool append)
{
    std::unordered_map<Track*, double> edges;
    for (Track* track : order_)
        edges[track] = noted(*track);
    std::vector<std::pair<Track*, std::vector<ViewItemBase>>> batches;
    std::unordered_map<Track*, std::size_t> batchOf;
    for (const ViewItemBase& item : items) {
        Track* track = GetOrCreateTrack(item);
        if (track == nullptr)
            continue;
        // A track made by this batch has nothing yet.
        const auto edge = edges.try_emplace(track, 0.0).first->second;
        if (!keep(double(item.time), edge))
            continue;
        const auto slot = batchOf.try_emplace(track, batches.size());
        if (slot.second)
            batches.emplace_back(track, std::vector<ViewItemBase>{});
        batches[slot.first->second].second.push_back(item);
    }
    for (auto& [track, batch] : batches) {
        if (append)
            track->AppendItems(std::move(batch));
        else
            track->PrependItems(std::move(batch));
    }
}

void ProfilerPerformanceTimelineArea::AppendLoadedItems(const std::vector<ViewItemBase>& items)
{
    RouteItems(
        items, [](const Track& track) { return track.BackPoint().first; },
        [](double time, double edge) { return time > edge; }, true);
}

void ProfilerPerformanceTimelineArea::PrependLoadedItems(const std::vector<ViewItemBase>& items)
{
    RouteItems(
        items, [](const Track& track) { return track.FrontPoint().first; },
        [](double time, double edge) { return time < edge; }, false);
}

void ProfilerPerformanceTimelineArea::KeepRangeAll(profiler_time_t start, profiler_time_t end)
{
    for (Track* track : order_)
        track->KeepRange(double(start), double(end));
}

void ProfilerPerformanceTimelineArea::DropAfterAll(profiler_time_t time)
{
    for (Track* track : order_)
        track->DropAfter(double(time));
}

void ProfilerPerformanceTimelineArea::DropBeforeAll(profiler_time_t time)
{
    for (Track* track : order_)
        track->DropBefore(double(time));
}

void ProfilerPerformanceTimelineArea::ClearAllPoints()
{
    for (Track* track : order_)
        track->ClearPoints();
}

void ProfilerPerformanceTimelineArea::UpdateSelectedValues()
{
    for (Track* track : order_)
        if (!track->isHidden())
            track->UpdateSelectedValue();
}

PerformanceValues ProfilerPerformanceTimelineArea::CollectValuesAt(profiler_time_t time) const
{
    PerformanceValues values;
    for (Track* track : order_) {
        const auto record = track->GetTrackProperties();
        values[QString::fromStdString(record->name)] = {record->type, track->ValueAt(double(time))};
    }
    return values;
}

void ProfilerPerformanceTimelineArea::ApplyProperties()
{
    for (Track* track : order_) {
        const auto record = track->GetTrackProperties();
        if (const auto found = propertyManager_->FindProperty(record->type, record->name))
            track->SetTrackProperties(found);
    }
}

void ProfilerPerformanceTimelineArea::ResetTracks()
{
    propertyManager_->ResetProperties();
    for (Track* track : order_) {
        track->ClearPoints();
        track->hide();
        column_->removeWidget(track);
        track->deleteLater();
    }
    order_.clear();
    typeMap_.clear();
    categoryMap_.clear();
    voicePoolMap_.clear();
    gameVariableMap_.clear();
    CreateGeneralTracks();
    update();
}

void ProfilerPerformanceTimelineArea::ApplyTrackHeightStep()
{
    if (typeMap_.empty())
        return;
    const int h = std::max(kMinimumTrackHeight, order_.front()->height() + 6 * properties->GetTrackHeightStep());
    for (Track* track : order_)
        track->setFixedHeight(h);
}

void ProfilerPerformanceTimelineArea::RefreshView()
{
    for (Track* track : order_)
        track->UpdateTimeRange();
}

void ProfilerPerformanceTimelineArea::SetProperties(std::shared_ptr<ProfilerSequencerProperties> props)
{
    SequencerHierarchicalParametersBase::SetProperties(props);
    for (Track* track : order_)
        track->SetSequencerProperties(props);
}

std::vector<ProfilerPerformanceTimelineArea::Track*> ProfilerPerformanceTimelineArea::Tracks() const { return order_; }

ProfilerPerformanceTimelineArea::Track* ProfilerPerformanceTimelineArea::TypeTrack(std::uint8_t type) const
{
    const auto found = typeMap_.find(type);
    return found != typeMap_.end() ? found->second : nullptr;
}

ProfilerPerformanceTimelineArea::Track* ProfilerPerformanceTimelineArea::NamedTrack(std::uint8_t type,
                                                                                   std::uint64_t nameId) const
{
    for (const NamedMap* map : {&categoryMap_, &voicePoolMap_, &gameVariableMap_})
        if (const auto found = map->find({type, nameId}); found != map->end())
            return found->second;
    return nullptr;
}

std::size_t ProfilerPerformanceTimelineArea::NamedTrackCount() const
{
    return categoryMap_.size() + voicePoolMap_.size() + gameVariableMap_.size();
}

void ProfilerPerformanceTimelineArea::ShowFilterDialogNow()
{
    if (!filterDialog_) {
        ProfilerPerformanceFilterDialog* dialog = propertyManager_->CreateFilterDialog();
        filterDialog_ = dialog;
        connect(dialog, &QDialog::accepted, this, [this] {
            CloseFilterDialog();
            ApplyProperties();
        });
        connect(dialog, &ProfilerPerformanceFilterDialog::applied, this, [this] { ApplyProperties(); });
        connect(dialog, &QDialog::rejected, this, [this] { CloseFilterDialog(); });
    }
    filterDialog_->move(QCursor::pos());
    filterDialog_->show();
    filterDialog_->raise();
}

} // namespace Qivx::Zel2::Profiler
