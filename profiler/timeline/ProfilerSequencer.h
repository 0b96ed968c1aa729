#pragma once
// The frame of every time-based pane: a ruler row, the pane's timeline area
// with an optional vertical bar, and the time slider with its zoom buttons.
// The area base fixes the pixel geometry and the load requests.
#include "profiler/timeline/ProfilerSequencerProperties.h"
#include "profiler/timeline/ProfilerTimelineOverview.h"
#include "profiler/timeline/SequencerGeometry.h"

#include <QWidget>

#include <algorithm>
#include <memory>

class QHBoxLayout;
class QMouseEvent;
class QPainter;
class QScrollBar;
class QToolButton;

namespace Qivx::Zel2::Profiler {

class ProfilerSequencerTimelineBase : public QWidget, public SequencerHierarchicalParametersBase {
    Q_OBJECT
public:
    ProfilerSequencerTimelineBase(std::shared_ptr<ProfilerSequencerManager> manager,
                                  std::shared_ptr<ProfilerSequencerProperties> props, QWidget* parent = nullptr);

    virtual void ApplyTrackHeightStep() {}
    virtual void RefreshView() {}
    virtual void TrimToLoadedRange() {}
    virtual void ScrollVertically(int /*value*/) {}

    int GetTrackHeaderWidth() const { return properties->GetTrackHeaderWidth(); }
    void SetTrackHeaderWidth(int width) { properties->SetTrackHeaderWidth(static_cast<std::int16_t>(width)); }
    int GetDrawWidth() const { return std::max(width() - GetTrackHeaderWidth(), 0); }
    static void DrawTimeCursors(QPainter& painter, const std::shared_ptr<ProfilerSequencerManager>& manager,
                                const std::shared_ptr<ProfilerSequencerProperties>& props, const QRect& rect);

    profiler_time_t loadedFront = kOpenTime;
    profiler_time_t loadedBack = kOpenTime;

signals:
    void SetSelectedTime(double timeUs);
    void RequestLoadForBack();
    void RequestLoadForFront();
    void ExpandShowRange();
    void ShrinkShowRange();
    void LoadRange(Qivx::Zel2::Profiler::ProfilerTimeClass newShowViewRange);
    void UpdateTrackHeight(int totalHeight, int drawHeight);

public slots:
    void ChangeMousePosition(QMouseEvent* event);

protected:
    void showEvent(QShowEvent* event) override;
};

class ProfilerSequencerVerticalScrollBar : public QWidget {
    Q_OBJECT
public:
    explicit ProfilerSequencerVerticalScrollBar(QWidget* parent = nullptr);
    QScrollBar* ScrollBar() const { return bar_; }
    QToolButton* PlusButton() const { return plus_; }
    QToolButton* MinusButton() const { return minus_; }

private:
    QScrollBar* bar_;
    QToolButton* plus_;
    QToolButton* minus_;
};

class ProfilerSequencerRuler;

class ProfilerSequencer : public QWidget, public SequencerHierarchicalParametersBase {
    Q_OBJECT
public:
    static constexpr std::uint64_t kSliderMaximum = 1'000'000'000;
    static constexpr std::uint64_t kSliderMinimumSpan = 200'000;

    ProfilerSequencer(std::shared_ptr<ProfilerSequencerManager> manager,
                      std::shared_ptr<ProfilerSequencerProperties> props, QWidget* parent = nullptr);

    void SetTimelineArea(ProfilerSequencerTimelineBase* area);
    ProfilerSequencerTimelineBase* TimelineArea() const { return area_; }
    void SetVerticalScrollBar(ProfilerSequencerVerticalScrollBar* bar);
    void SetHeaderWidget(QWidget* widget);
    void ApplyHeaderWidth(int width);
    void SetAutoScroll(bool on) { sequencerManager->SetAutoScroll(on); }
    void SyncWithManager();
    void SetProperties(std::shared_ptr<ProfilerSequencerProperties> props) override;
    void Zoom(double factor, double anchor);
    ProfilerTimelineScrollBar* TimeSlider() const { return slider_; }
    ProfilerSequencerRuler* Ruler() const { return ruler_; }
    QToolButton* PlusButton() const { return plus_; }
    QToolButton* MinusButton() const { return minus_; }

signals:
    void SelectedTime(double timeUs);
    void ChangeAutoScrollState(bool isAutoScrolling);

public slots:
    void UpdateWidgets();
    void UpdateSliderRange(Qivx::Zel2::Profiler::profiler_time_t min, Qivx::Zel2::Profiler::profiler_time_t max);
    void MoveSliderPosition(Qivx::Zel2::Profiler::profiler_time_t min, Qivx::Zel2::Profiler::profiler_time_t max);
    void UpdateUsPerPixel();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SyncSlider();
    void RequestLoad(ProfilerTimeClass range, ProfilerSequencerManager::ScrollDirection direction);
    void OnSliderRangeChange(quint64 start, quint64 end, RangeSlider::Direction direction);
    void OnSliderRangeMove(quint64 start, quint64 end, RangeSlider::Direction direction);
    void OnManagerShowRange(ProfilerSequencerManager::ScrollDirection direction);
    void OnAreaSelectedTime(double timeUs);
    void OnRulerReleased(double timeUs);

    ProfilerSequencerRuler* ruler_;
    QWidget* header_ = nullptr;
    ProfilerSequencerTimelineBase* area_;
    ProfilerSequencerVerticalScrollBar* verticalBar_ = nullptr;
    QHBoxLayout* rulerLayout_;
    QHBoxLayout* trackLayout_;
    QHBoxLayout* sliderLayout_;
    ProfilerTimelineScrollBar* slider_;
    QToolButton* minus_;
    QToolButton* plus_;
    std::uint64_t lastShownLength_ = 0;
    QRect lastGeometry_;
};

} // namespace Qivx::Zel2::Profiler
