#pragma once
// The master bus's level: one bar per channel and the highest channel peak
// in dB, from the bus-analysis records. While logging it follows the newest
// record; a time selected elsewhere shows the last record before it.
#include "profiler/window/ProfilerViewEventInterface.h"

#include <QPixmap>
#include <QSettings>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class LevelMeter;

namespace Qivx::Zel2::Profiler {

namespace Objects {
class KsrBusAnalyzeInfoAllCh;
}

class ProfilerMasterBusPropertyDialog;
class ProfilerViewManager;

class SettingButton : public QWidget {
    Q_OBJECT

public:
    explicit SettingButton(QWidget* parent = nullptr);

signals:
    void pushButton();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF rect_{0, 0, 12, 12};
    // Clicks count in the drawn rectangle moved by this much.
    double hitOffsetX_ = 4.0;
    double hitOffsetY_ = 4.0;
    QPixmap pixmap_;
    bool pressed_ = false;
    bool hovered_ = false;
};

class ProfilerMasterBus : public QWidget, public ProfilerViewEventInterface {
    Q_OBJECT

public:
    using BusRecord = std::shared_ptr<const Objects::KsrBusAnalyzeInfoAllCh>;
    static constexpr std::uint64_t kWindowHalfUs = 30'000'000;

    // The property dialog keeps its values in the panes' store unless
    // another store is given.
    explicit ProfilerMasterBus(ProfilerViewManager* viewManager, QWidget* parent = nullptr,
                               std::function<std::unique_ptr<QSettings>()> openStore = {});
    ~ProfilerMasterBus() override;

    void PageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info) override;
    void AllReset(ProfilerEventInterface* sender, EventArgs* args) override;
    void TimeSelected(ProfilerViewEventInterface* sender, TimeRange shownRange, std::uint64_t time) override;
    void TimeElapsed(std::uint64_t currentTime, std::uint64_t elapsedUs) override;
    void AutoScrollChanged(ProfilerViewEventInterface* sender, bool enableAutoScroll) override;

    void applyMeterSettings();
    void showBusRecord(const Objects::KsrBusAnalyzeInfoAllCh& record);

    ::LevelMeter* Meter() const { return meter_; }
    QLabel* ValueText() const { return valueText_; }
    ProfilerMasterBusPropertyDialog* PropertyDialog() const { return dialog_; }
    SettingButton* SettingsButton() const { return button_; }
    const std::vector<BusRecord>& StoredRecords() const { return records_; }

private:
    void StoreBusRecords(const std::vector<Objects::CommandBaseObjectPtr>& objects);

    ProfilerViewManager* viewManager_;
    ProfilerMasterBusPropertyDialog* dialog_;
    ::LevelMeter* meter_;
    SettingButton* button_;
    QLabel* caption_;
    QLabel* valueText_;
    std::uint64_t windowStart_ = 0;
    std::uint64_t windowEnd_ = 0;
    bool followNewest_ = true;
    std::vector<BusRecord> records_;
};

} // namespace Qivx::Zel2::Profiler
