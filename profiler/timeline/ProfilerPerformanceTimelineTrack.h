#pragma once
// One graph row of the performance pane: a step line of one quantity over
// the shown range, titled and scaled by its track record, with the value at
// the log end and at the selected time printed in the graph, and a settings
// button that opens the record's range dialog.
#include "profiler/meters/GraphViewer.h"
#include "profiler/timeline/ProfilerPerformanceTrackProperties.h"
#include "profiler/timeline/ProfilerPerformanceTrackValueDialog.h"
#include "profiler/timeline/ProfilerSequencerProperties.h"
#include "profiler/window/ViewItems.h"

#include <QPixmap>
#include <QPointer>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

class QMouseEvent;

namespace Qivx::Zel2::Profiler {

class ProfilerPerformanceTimelineTrack : public SprockQt::GraphViewer {
    Q_OBJECT
public:
    using Point = SprockQt::GraphViewer::Point;
    // Values beyond this (and NaN, read as 0) would only break the scale.
    static constexpr double kValueLimit = 1e15;

    ProfilerPerformanceTimelineTrack(std::shared_ptr<ProfilerSequencerManager> sequencerManager,
                                     std::shared_ptr<ProfilerSequencerProperties> sequencerProperties,
                                     std::shared_ptr<ProfilerPerformanceTrackPropertyManager> propertyManager,
                                     std::shared_ptr<TrackProperties> properties, QWidget* parent = nullptr);
    ~ProfilerPerformanceTimelineTrack() override;

    void SetTrackProperties(std::shared_ptr<TrackProperties> properties);
    std::shared_ptr<TrackProperties> GetTrackProperties() const { return properties_; }
    LogItemType GetType() const { return properties_->type; }

    void AppendItems(std::vector<ViewItemBase> items);
    void PrependItems(std::vector<ViewItemBase> items);
    Point FrontPoint() const;
    Point BackPoint() const;
    double ValueAt(double time) const;
    void UpdateSelectedValue();
    void KeepRange(double start, double end);
    void DropAfter(double time);
    void DropBefore(double time);
    void ClearPoints();
    void SetSequencerProperties(std::shared_ptr<ProfilerSequencerProperties> properties);
    void UpdateTimeRange();
    void EnableLogEndExtension() { extendToLogEnd_ = true; }

    const Series& Points() const { return points_; }
    double LatestValue() const { return latestValue_; }
    double SelectedValue() const { return selectedValue_; }
    double YMaximum() const { return yMax_; }
    double YMinimum() const { return yMin_; }
    const QString& YTitle() const { return yTitle_; }
    int YDivisions() const { return yDivisions_; }
    ProfilerPerformanceTrackValueDialog* ValueDialog() const { return valueDialog_; }
    QRectF SettingsButtonHitRect() const { return settingsButtonRect_.translated(settingsButtonOffset_); }
    // Where a value's text starts for a time and its text width; none when
    // the time is 0 or outside the shown range.
    std::optional<int> ValueTextX(profiler_time_t time, int textWidth) const;

    // The item's value: a float for float items, else the 32-bit word as an
    // unsigned number; kept finite.
    static double ItemValue(const ViewItemBase& item);

signals:
    void pushTrackSettingButton();
    void ChangeMousePosition(QMouseEvent* event);

public slots:
    void ShowTrackValuePropertyDialog();
    void UpdateHeight();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    const Series& GetGraphData(unsigned index) override;

private:
    static std::vector<Point> SortedPoints(std::vector<ViewItemBase>& items);
    // The automatic top over `values`; applied only when a step still covers it.
    void FollowRange(const std::vector<Point>& added);
    void DrawValue(QPainter& painter, profiler_time_t time, double value, const QColor& color) const;
    void CloseValueDialog();

    Series points_{{0.0, 0.0}};
    // What the paint draws: the points held inside the Y range.
    Series drawn_;
    std::shared_ptr<TrackProperties> properties_;
    std::shared_ptr<ProfilerPerformanceTrackPropertyManager> propertyManager_;
    std::shared_ptr<ProfilerSequencerManager> sequencerManager_;
    std::shared_ptr<ProfilerSequencerProperties> sequencerProperties_;
    double latestValue_ = 0.0;
    double selectedValue_ = 0.0;
    QPointer<ProfilerPerformanceTrackValueDialog> valueDialog_;
    QRectF settingsButtonRect_{0, 0, 24, 24};
    QPointF settingsButtonOffset_{4, 4};
    QPixmap settingsPixmap_;
    bool buttonHovered_ = false;
    bool leftPressed_ = false;
    bool extendToLogEnd_ = false;
};

} // namespace Qivx::Zel2::Profiler
