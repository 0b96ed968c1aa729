#pragma once
// The meter columns beside a meter graph: three loudness columns, or one
// column per (bus number, name) with a bar per channel, showing the levels
// at the selected time or the newest ones while following the live log.
#include "profiler/meters/LevelMeter.h"
#include "profiler/meters/ProfilerMeterSettings.h"
#include "profiler/window/ViewItems.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QHBoxLayout;
class QPaintEvent;
class QResizeEvent;
class QScrollArea;
class QVBoxLayout;

namespace Qivx::Zel2::Profiler {

class ProfilerBusMeterLabelArea : public QWidget {
public:
    ProfilerBusMeterLabelArea(const QString& title, QWidget* parent);

    void SetDisplay(const MeterDisplaySettings& display) { display_ = display; }
    void SetValue(double value) { value_ = value; }
    double Value() const { return value_; }
    // What the value line reads.
    QString ValueText() const;
    bool Highlighted() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int FitFontPointSize(int target) const;

    QString title_;
    int titlePointSize_ = 10;
    int valuePointSize_ = 28;
    MeterDisplaySettings display_;
    double value_ = -96.0;
};

class ProfilerBusLevelMeterWrap : public LevelMeter {
public:
    using LevelMeter::LevelMeter;
    void SetDisplay(const MeterDisplaySettings& display) { display_ = display; }
    // The limit bands as (top, height), empty when switched off.
    QRect UpperBand() const;
    QRect LowerBand() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeterDisplaySettings display_;
};

class ProfilerBusMeter : public QWidget {
public:
    ProfilerBusMeter(StringPool& pool, TextId name, std::uint8_t busNumber, MeterType type,
                     std::shared_ptr<ProfilerMeterSettingManager> settings, QWidget* parent);

    void ApplySettings();
    void Refresh();
    void SetLevels(const QList<double>& levels);
    void ResetLevel();
    void SetChannelCount(int count);
    void SetBarColor(const QColor& color);

    ProfilerBusMeterLabelArea* Label() const { return label_; }
    ProfilerBusLevelMeterWrap* Meter() const { return meter_; }

private:
    TextId name_;
    std::uint8_t busNumber_;
    MeterType type_;
    QVBoxLayout* layout_;
    ProfilerBusMeterLabelArea* label_;
    ProfilerBusLevelMeterWrap* meter_;
    std::shared_ptr<ProfilerMeterSettingManager> settings_;
};

class ProfilerBusMeterArea : public QWidget {
    Q_OBJECT

public:
    struct Column {
        TextId name;
        std::uint32_t index;
        ProfilerBusMeter* meter;
    };

    ProfilerBusMeterArea(MeterType type, StringPool& pool, std::shared_ptr<ProfilerMeterSettingManager> settings,
                         QWidget* parent);

    void ApplyLogItem(const MeterLogItem& item);
    void ApplyLogItems(const std::vector<MeterLogItem>& items);
    void ApplyLogItemRange(std::vector<MeterLogItem>::const_iterator first,
                           std::vector<MeterLogItem>::const_iterator last);
    void ApplyNewLogItems(const std::vector<MeterLogItem>& items);
    void SetLiveUpdate(bool on) { liveUpdate_ = on; }
    bool IsLiveUpdate() const { return liveUpdate_; }
    void Clear() { ClearLevels(); }
    void ClearLevels();
    void AddMeter(TextId name, std::uint32_t index, const QColor& color);

    const std::vector<Column>& Columns() const { return columns_; }
    ProfilerBusMeter* FindColumn(TextId name, std::uint32_t index) const;

public slots:
    void UpdateWidgets();

private:
    MeterType type_;
    StringPool& pool_;
    std::shared_ptr<ProfilerMeterSettingManager> settings_;
    QScrollArea* scroll_;
    QHBoxLayout* row_;
    bool liveUpdate_ = true;
    std::vector<Column> columns_;
    TextId moment_ = 0, shortTerm_ = 0, integrated_ = 0;
};

} // namespace Qivx::Zel2::Profiler
