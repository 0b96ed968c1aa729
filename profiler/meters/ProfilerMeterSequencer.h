#pragma once
// The left half of a meter tab: the timeline frame around one meter graph,
// with the settings button in its corner. It pages meter records in from the
// log as the shown range leaves what the graph holds, and takes the batches
// the meter pane pushes.
#include "profiler/meters/ProfilerMeterGraph.h"
#include "profiler/meters/ProfilerMeterSettings.h"
#include "profiler/timeline/ProfilerRangeLoader.h"
#include "profiler/timeline/ProfilerSequencer.h"
#include "profiler/window/ViewItems.h"

#include <QSize>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QResizeEvent;

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;
class ViewManagerItemHost;

// The timeline widget of a meter tab: holds the one graph of the tab, turns
// presses in it into time selections and reports its size.
class ProfilerMeterSequencerArea : public ProfilerSequencerTimelineBase {
    Q_OBJECT

public:
    ProfilerMeterSequencerArea(MeterType type, QWidget* parent, ProfilerViewManager* viewManager,
                               std::shared_ptr<ProfilerSequencerProperties> properties,
                               std::shared_ptr<ProfilerMeterSettingManager> settings);

    void RefreshView() override;
    void SetProperties(std::shared_ptr<ProfilerSequencerProperties> props) override;
    // Resizes without notifyResize, for keeping the tabs' areas alike.
    void ResizeQuietly(QSize size);

    void AddItemsToBack(const std::vector<MeterLogItem>& items) { graph_->AddItemsToBack(items); }
    void AddItemsToFront(const std::vector<MeterLogItem>& items) { graph_->AddItemsToFront(items); }
    void ResetGraphs() { graph_->ResetGraphs(); }
    ProfilerTimeClass GetDataRange() { return graph_->GetDataRange(); }
    void KeepRange(ProfilerTimeClass range) { graph_->KeepRange(range); }
    void RemoveBefore(profiler_time_t time) { graph_->RemoveBefore(time); }
    void RemoveAfter(profiler_time_t time) { graph_->RemoveAfter(time); }

    ProfilerMeterGraph* Graph() const { return graph_; }

signals:
    void notifyResize(QSize newSize);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ProfilerMeterGraph* graph_;
};

using MeterItemConverter = RangeLoaderConverter<ProfilerViewManager, MeterLogItem>;

// The meter items of the log after the data range `loaded`, read in windows
// of at least ten seconds; `covered` becomes (show start, last record read)
// unless the data range already reaches the log's end.
template <typename Host>
std::vector<MeterLogItem> LoadMeterItemsForBack(Host& host, const RangeLoaderConverter<Host, MeterLogItem>& converter,
                                                ProfilerTimeClass shown, ProfilerTimeClass logRange,
                                                ProfilerTimeClass loaded, ProfilerTimeClass& covered)
{
    std::vector<MeterLogItem> items;
    LoadLogsForBack(items, host, converter, shown, logRange, loaded, covered);
    return items;
}

// The same before the data range, nearest window first; `covered` becomes
// (first record read, show end).
template <typename Host>
std::vector<MeterLogItem> LoadMeterItemsForFront(Host& host, const RangeLoaderConverter<Host, MeterLogItem>& converter,
                                                 ProfilerTimeClass shown, ProfilerTimeClass logRange,
                                                 ProfilerTimeClass loaded, ProfilerTimeClass& covered)
{
    std::vector<MeterLogItem> items;
    LoadLogsForFront(items, host, converter, shown, logRange, loaded, covered);
    return items;
}

// Time order, equal times by the records' log ids; descending is the exact
// reverse.
void SortMeterItemsAscending(std::vector<MeterLogItem>& items);
void SortMeterItemsDescending(std::vector<MeterLogItem>& items);

class ProfilerMeterView;

class ProfilerMeterSequencer : public QWidget {
    Q_OBJECT

public:
    // `host` converts records with the pane's string pool; it outlives the
    // sequencer.
    ProfilerMeterSequencer(MeterType type, ViewManagerItemHost& host,
                           std::shared_ptr<ProfilerSequencerProperties> properties,
                           std::shared_ptr<ProfilerMeterSettingManager> settings, QWidget* parent);

    void ClearItems();
    void RefreshArea(const std::vector<MeterLogItem>& items);
    void SetItems(const std::vector<MeterLogItem>& items);
    void AppendItems(const std::vector<MeterLogItem>& items);
    void ResizeArea(QSize size);

    MeterType Type() const { return type_; }
    ProfilerSequencer* Frame() const { return sequencer_; }
    ProfilerMeterSequencerArea* Area() const { return area_; }
    QWidget* Corner() const { return corner_; }
    QWidget* SettingsButton() const { return button_; }

signals:
    void ChangeAutoScrollState(bool);
    void SelectedTime(double timeUs);
    void notifyResize(QSize newSize);

private:
    void LoadForBack();
    void LoadForFront();
    void ExpandLoadedRange();
    void ShrinkLoadedRange();
    void LoadShowRange(ProfilerTimeClass newShowViewRange);
    // Both sides of `shown`, the data range becoming what the loaders covered.
    void LoadAround(ProfilerTimeClass shown);
    MeterItemConverter Converter() const;

    MeterType type_;
    ViewManagerItemHost& host_;
    ProfilerViewManager* viewManager_;
    ProfilerSequencer* sequencer_;
    ProfilerMeterSequencerArea* area_;
    QWidget* corner_;
    QWidget* button_;
    std::shared_ptr<ProfilerSequencerProperties> properties_;
};

} // namespace Qivx::Zel2::Profiler
