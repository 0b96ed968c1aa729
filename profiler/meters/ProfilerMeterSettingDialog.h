#pragma once
// The meter pane's settings window: a "Loudness" and a "Peak / RMS" tab that
// edit a working copy of the meter settings. OK, Cancel and Apply only
// signal; the settings manager takes or restores the copy.
#include "profiler/meters/ProfilerMeterSettings.h"

#include <QDialog>

class QCheckBox;
class QModelIndex;
class QPushButton;
class QShowEvent;
class QTableWidget;
class QTableWidgetItem;
class QTabWidget;

namespace Qivx::SprockQt {
class SpinBoxIgnoreWheel;
}

namespace Qivx::Zel2::Profiler {

class ProfilerMeterSettingDialog : public QDialog {
    Q_OBJECT

public:
    // The controls of one tab's range, divisions and limits.
    struct DisplayControls {
        SprockQt::SpinBoxIgnoreWheel* yAxisMin = nullptr;
        SprockQt::SpinBoxIgnoreWheel* yAxisMax = nullptr;
        SprockQt::SpinBoxIgnoreWheel* yDivNum = nullptr;
        QCheckBox* isHilightMax = nullptr;
        SprockQt::SpinBoxIgnoreWheel* limitMaxVal = nullptr;
        QCheckBox* isHilightMin = nullptr;
        SprockQt::SpinBoxIgnoreWheel* limitMinVal = nullptr;
    };

    explicit ProfilerMeterSettingDialog(StringPool& pool);

    void SetSettings(const BusMeterSettings& bus, const LoudnessMeterSettings& loudness);
    const BusMeterSettings& GetBusSettings() const { return bus_; }
    const LoudnessMeterSettings& GetLoudnessSettings() const { return loudness_; }
    void AddBus(int busNumber, TextId name);
    QColor GetBusColor(TextId name) const;
    bool IsBusVisible(TextId name) const;

    QTableWidget* BusTable() const { return busTable_; }

signals:
    void applied();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildTab(const char* tabName, const char* prefix, bool loudness);
    void Connect(const DisplayControls& controls, MeterDisplaySettings& settings);
    static void Show(const DisplayControls& controls, const MeterDisplaySettings& settings);
    void SetBusColorCell(int row, const QColor& color);
    void OnBusTableDoubleClicked(const QModelIndex& index);
    void OnBusTableItemChanged(QTableWidgetItem* item);

    StringPool& pool_;
    BusMeterSettings bus_;
    LoudnessMeterSettings loudness_;
    QTabWidget* tabs_;
    QCheckBox* isShowMoment_ = nullptr;
    QCheckBox* isShowShortTerm_ = nullptr;
    QCheckBox* isShowIntegrated_ = nullptr;
    DisplayControls loudnessControls_;
    DisplayControls peakRmsControls_;
    QTableWidget* busTable_ = nullptr;
};

} // namespace Qivx::Zel2::Profiler
