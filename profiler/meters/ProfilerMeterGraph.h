#pragma once
// The meter values of the log over time: loudness (momentary, short term,
// integrated) or, per bus, the highest channel's peak or RMS in dB. The x
// axis is the view's show range; limit bands and crosses mark values beyond
// the configured limits.
#include "profiler/meters/GraphViewer.h"
#include "profiler/meters/ProfilerMeterSettings.h"
#include "profiler/timeline/ProfilerSequencerManager.h"
#include "profiler/timeline/ProfilerSequencerProperties.h"
#include "profiler/window/ViewItems.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QMouseEvent;

namespace Qivx::Zel2::Profiler {

class ProfilerMeterGraph : public SprockQt::GraphViewer, public SequencerHierarchicalParametersBase {
    Q_OBJECT

public:
    ProfilerMeterGraph(std::shared_ptr<ProfilerSequencerManager> manager,
                       std::shared_ptr<ProfilerSequencerProperties> props, MeterType type,
                       std::shared_ptr<ProfilerMeterSettingManager> settings, QWidget* parent);

    virtual void AddItemsToBack(const std::vector<MeterLogItem>& /*items*/) {}
    virtual void AddItemsToFront(const std::vector<MeterLogItem>& /*items*/) {}
    virtual void ResetGraphs() {}
    virtual void KeepRange(ProfilerTimeClass range);
    virtual void RemoveBefore(profiler_time_t /*time*/) {}
    virtual void RemoveAfter(profiler_time_t /*time*/) {}
    virtual ProfilerTimeClass GetDataRange() { return {0, 0}; }
    virtual void ApplyBusColors() {}

    QRect MaxHighlightRect() const;
    QRect MinHighlightRect() const;

signals:
    void ChangeMousePosition(QMouseEvent* event);

public slots:
    void UpdateGraphProperty();
    void UpdateHeight();
    void UpdateGraphViewArea(Qivx::Zel2::Profiler::ProfilerSequencerManager::ScrollDirection direction);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    static void RemoveBefore(Series& series, double time);
    static void RemoveAfter(Series& series, double time);
    template <typename Container>
    static void RemoveSeriesBefore(Container& all, double time)
    {
        for (Series& series : all)
            RemoveBefore(series, time);
    }
    template <typename Container>
    static void RemoveSeriesAfter(Container& all, double time)
    {
        for (Series& series : all)
            RemoveAfter(series, time);
    }
    // First and last x of a series as times; (0, 0) when it is empty.
    static ProfilerTimeClass RangeOf(const Series& series);

    MeterType type_;
    std::shared_ptr<ProfilerMeterSettingManager> settings_;
    MeterDisplaySettings display_;

private:
    void ReadDisplay();
    void DrawHighlightMarks(QPainter& painter, const QPainterPath& path) const;

    bool mouseDown_ = false;
};

class ProfilerMeterGraphBus : public ProfilerMeterGraph {
public:
    static constexpr std::size_t kMaxBuses = 72;

    ProfilerMeterGraphBus(std::shared_ptr<ProfilerSequencerManager> manager,
                          std::shared_ptr<ProfilerSequencerProperties> props, MeterType type,
                          std::shared_ptr<ProfilerMeterSettingManager> settings, QWidget* parent);

    const Series& GetGraphData(unsigned index) override;
    void AddItemsToBack(const std::vector<MeterLogItem>& items) override;
    void AddItemsToFront(const std::vector<MeterLogItem>& items) override;
    void ResetGraphs() override;
    void RemoveBefore(profiler_time_t time) override;
    void RemoveAfter(profiler_time_t time) override;
    ProfilerTimeClass GetDataRange() override;
    void ApplyBusColors() override;

private:
    struct BusGraphEntry {
        bool used = false;
        std::uint8_t busNumber = 255;
        int graphIndex = -1;
        TextId name = 0;
    };
    // The bus number and level of an item this graph draws, or false.
    bool Level(const MeterLogItem& item, std::size_t& bus, double& amplitude, double& decibels) const;
    // The bus's series, grown to hold it, for an item this graph draws.
    Series* Accept(const MeterLogItem& item, double& amplitude, double& decibels);
    // Hands each drawn item's series, time, amplitude and dB to addPoints,
    // which tells whether it added points.
    template <typename AddPoints>
    void AddItems(const std::vector<MeterLogItem>& items, AddPoints addPoints);
    void EnsureBusGraph(std::size_t bus, TextId name);

    std::vector<Series> series_;
    int graphCount_ = 0;
    std::vector<BusGraphEntry> busGraphs_;
};

class ProfilerMeterGraphLoudness : public ProfilerMeterGraph {
public:
    ProfilerMeterGraphLoudness(std::shared_ptr<ProfilerSequencerManager> manager,
                               std::shared_ptr<ProfilerSequencerProperties> props,
                               std::shared_ptr<ProfilerMeterSettingManager> settings, QWidget* parent);

    const Series& GetGraphData(unsigned index) override;
    void AddItemsToBack(const std::vector<MeterLogItem>& items) override;
    void AddItemsToFront(const std::vector<MeterLogItem>& items) override;
    void ResetGraphs() override;
    void RemoveBefore(profiler_time_t time) override;
    void RemoveAfter(profiler_time_t time) override;
    ProfilerTimeClass GetDataRange() override;

private:
    std::array<Series, 3> series_; // momentary, short term, integrated
};

} // namespace Qivx::Zel2::Profiler
