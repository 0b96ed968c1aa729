#pragma once
// The meter pane's display settings: ranges, divisions and limit highlights
// of the loudness and the peak/RMS meters, and a colour and shown flag per
// bus. The manager keeps them in the panes' settings store and hands a
// working copy to its dialog.
#include "profiler/timeline/StringPool.h"

#include <QColor>
#include <QObject>

#include <cstdint>
#include <map>

namespace Qivx::Zel2::Profiler {

enum class MeterType : int { Loudness = 0, Peak = 1, Rms = 2 };

// The fields the loudness and the bus meters share.
struct MeterDisplaySettings {
    double yMinValue = -48.0;
    double yMaxValue = 0.0;
    std::int32_t yTicCount = 4;
    bool isEnableHighlightMinValue = false;
    double highlightMinValue = -48.0;
    bool isEnableHighlightMaxValue = false;
    double highlightMaxValue = 0.0;
};

struct LoudnessMeterSettings : MeterDisplaySettings {
    bool isShowMoment = true;
    bool isShowShortTerm = true;
    bool isShowIntegrated = true;
};

// Bus names are the ids of the pane's string pool.
struct BusMeterSettings : MeterDisplaySettings {
    std::map<TextId, QColor> busColors;
    std::map<TextId, bool> busVisible;
};

class ProfilerMeterSettingDialog;

class ProfilerMeterSettingManager : public QObject {
    Q_OBJECT

public:
    // The pool interns the bus names of the colour keys; it outlives the manager.
    explicit ProfilerMeterSettingManager(StringPool& pool);
    ~ProfilerMeterSettingManager() override;

    const BusMeterSettings& GetBusSettings() const { return bus_; }
    const LoudnessMeterSettings& GetLoudnessSettings() const { return loudness_; }
    ProfilerMeterSettingDialog* GetDialog() const { return dialog_; }

    void AddBusSetting(int busNumber, TextId name);
    void UpdateBusVisible(TextId name);
    void Load();
    void Save();
    void Reload();

signals:
    void UpdateProperties();

private:
    void OnDialogAccepted();
    void OnDialogApplied();
    void OnDialogRejected();
    void TakeDialogSettings();

    ProfilerMeterSettingDialog* dialog_;
    StringPool& pool_;
    BusMeterSettings bus_;
    LoudnessMeterSettings loudness_;
};

} // namespace Qivx::Zel2::Profiler
