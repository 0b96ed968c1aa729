#pragma once
// The performance pane's column of graph tracks: it routes each converted
// item to the track of its quantity, makes a track on the first value of a
// new category or voice-pool name, trims the tracks with the loaded range and
// collects every track's value at a time for the properties viewer.
#include "profiler/core/LogVocabulary.h"
#include "profiler/timeline/ProfilerPerformanceFilterDialog.h"
#include "profiler/timeline/ProfilerPerformanceTrackProperties.h"
#include "profiler/timeline/ProfilerSequencer.h"
#include "profiler/window/ViewItems.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace Qivx::Zel2::Profiler {

class ProfilerPerformanceTimelineTrack;
class ProfilerViewManager;
class StringPool;

// Name of the track, then its type and its value at a time.
using PerformanceValues = std::map<QString, std::tuple<LogItemType, double>>;

struct Fnv1aHash {
    std::size_t operator()(std::uint8_t type) const;
    std::size_t operator()(const std::pair<std::uint8_t, std::uint64_t>& key) const;
};

class ProfilerPerformanceTimelineArea : public ProfilerSequencerTimelineBase {
    Q_OBJECT
public:
    using Track = ProfilerPerformanceTimelineTrack;
    using NamedKey = std::pair<std::uint8_t, std::uint64_t>;
    static constexpr int kMinimumTrackHeight = 64;

    // `pool` holds the names of the items the sequencer converts.
    ProfilerPerformanceTimelineArea(QWidget* sequencer, ProfilerSequencerVerticalScrollBar* scrollBar,
                                    std::shared_ptr<ProfilerPerformanceTrackPropertyManager> propertyManager,
                                    std::shared_ptr<ProfilerSequencerProperties> sequencerProperties,
                                    ProfilerViewManager* viewManager, const StringPool* pool);
    ~ProfilerPerformanceTimelineArea() override;

    Track* GetOrCreateTrack(const ViewItemBase& item);
    void AppendLoadedItems(const std::vector<ViewItemBase>& items);
    void PrependLoadedItems(const std::vector<ViewItemBase>& items);
    void KeepRangeAll(profiler_time_t start, profiler_time_t end);
    void DropAfterAll(profiler_time_t time);
    void DropBeforeAll(profiler_time_t time);
    void ClearAllPoints();
    void UpdateSelectedValues();
    PerformanceValues CollectValuesAt(profiler_time_t time) const;
    void ApplyProperties();
    void ResetTracks();

    void ApplyTrackHeightStep() override;
    void RefreshView() override;
    void SetProperties(std::shared_ptr<ProfilerSequencerProperties> props) override;

    // Every live track: the type tracks, then the per-name ones, each once.
    std::vector<Track*> Tracks() const;
    Track* TypeTrack(std::uint8_t type) const;
    Track* NamedTrack(std::uint8_t type, std::uint64_t nameId) const;
    std::size_t NamedTrackCount() const;
    ProfilerPerformanceFilterDialog* FilterDialog() const { return filterDialog_; }

signals:
    void ShowFilterDialog();

public slots:
    void ShowFilterDialogNow();

private:
    using NamedMap = std::unordered_map<NamedKey, Track*, Fnv1aHash>;

    Track* CreateTrack(const std::shared_ptr<TrackProperties>& record, bool general);
    Track* CreateNamedTrack(const ViewItemBase& item);
    NamedMap* MapFor(std::uint8_t type);
    void CreateGeneralTracks();
    void CloseFilterDialog();
    template <typename Batch, typename Take>
    void RouteItems(const std::vector<ViewItemBase>& items, Batch noted, Take keep, bool append);

    ProfilerViewManager* viewManager_;
    const StringPool* pool_;
    std::shared_ptr<ProfilerPerformanceTrackPropertyManager> propertyManager_;
    std::unordered_map<std::uint8_t, Track*, Fnv1aHash> typeMap_;
    NamedMap categoryMap_;
    NamedMap voicePoolMap_;
    NamedMap gameVariableMap_;
    // Live tracks in creation order, which is the column's order.
    std::vector<Track*> order_;
    QPointer<ProfilerPerformanceFilterDialog> filterDialog_;
    QWidget* container_;
    QVBoxLayout* column_;
    QScrollArea* scrollView_;
};

} // namespace Qivx::Zel2::Profiler

Q_DECLARE_METATYPE(Qivx::Zel2::Profiler::PerformanceValues)
