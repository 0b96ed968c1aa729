#include "profiler/meters/ProfilerMeterSettings.h"

#include "profiler/meters/ProfilerMeterSettingDialog.h"
#include "profiler/window/ProfilerSettings.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <memory>

namespace Qivx::Zel2::Profiler {

namespace {

const QString kGroup = QStringLiteral("meter");

QString LoudnessKey(const char* name) { return QStringLiteral("loudnes-%1").arg(QLatin1String(name)); }
QString BusKey(const char* name) { return QStringLiteral("bus-%1").arg(QLatin1String(name)); }
QString ColorPrefix() { return BusKey("meterColor-"); }

double ReadDouble(const QSettings& store, const QString& key, double fallback)
{
    bool ok = false;
    const double value = store.value(key).toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}


template <typename KeyOf>
void ReadDisplay(const QSettings& store, KeyOf key, MeterDisplaySettings& display)
{
    const MeterDisplaySettings defaults;
    display.yMaxValue = ReadDouble(store, key("yMaxValue"), defaults.yMaxValue);
    display.yMinValue = ReadDouble(store, key("yMinValue"), defaults.yMinValue);
    display.yTicCount = ReadStoredInt(store, key("yTicCount"), defaults.yTicCount);
    if (display.yTicCount < 1)
        display.yTicCount = defaults.yTicCount;
    if (!(display.yMinValue < display.yMaxValue)) {
        display.yMinValue = defaults.yMinValue;
        display.yMaxValue = defaults.yMaxValue;
    }
    display.isEnableHighlightMaxValue =
        ReadStoredBool(store, key("isEnableHighlightMaxValue"), defaults.isEnableHighlightMaxValue);
    display.highlightMaxValue = ReadDouble(store, key("highlightMaxValue"), defaults.highlightMaxValue);
    display.isEnableHighlightMinValue =
        ReadStoredBool(store, key("isEnableHighlightMinValue"), defaults.isEnableHighlightMinValue);
    display.highlightMinValue = ReadDouble(store, key("highlightMinValue"), defaults.highlightMinValue);
}

template <typename KeyOf>
void WriteDisplay(QSettings& store, KeyOf key, const MeterDisplaySettings& display)
{
    store.setValue(key("yMaxValue"), display.yMaxValue);
    store.setValue(key("yMinValue"), display.yMinValue);
    store.setValue(key("yTicCount"), display.yTicCount);
    store.setValue(key("isEnableHighlightMaxValue"), display.isEnableHighlightMaxValue);
    store.setValue(key("highlightMaxValue"), display.highlightMaxValue);
    store.setValue(key("isEnableHighlightMinValue"), display.isEnableHighlightMinValue);
    store.setValue(key("highlightMinValue"), display.highlightMinValue);
}

} // namespace

ProfilerMeterSettingManager::ProfilerMeterSettingManager(StringPool& pool)
    : QObject(nullptr), dialog_(new ProfilerMeterSettingDialog(pool)), pool_(pool)
{
    Load();
    dialog_->SetSettings(bus_, loudness_);
    connect(dialog_, &QDialog::accepted, dialog_, [this] { OnDialogAccepted(); }, Qt::DirectConnection);
    connect(dialog_, &ProfilerMeterSettingDialog::applied, dialog_, [this] { OnDialogApplied(); }, Qt::DirectConnection);
    connect(dialog_, &QDialog::rejected, dialog_, [this] { OnDialogRejected(); }, Qt::DirectConnection);
}

ProfilerMeterSettingManager::~ProfilerMeterSettingManager()
{
    delete dialog_;
}

void ProfilerMeterSettingManager::AddBusSetting(int busNumber, TextId name)
{
    dialog_->AddBus(busNumber, name);
    bus_.busColors[name] = dialog_->GetBusColor(name);
    bus_.busVisible[name] = dialog_->IsBusVisible(name);
}

void ProfilerMeterSettingManager::UpdateBusVisible(TextId name)
{
    bus_.busVisible[name] = dialog_->IsBusVisible(name);
}

void ProfilerMeterSettingManager::Load()
{
    const std::unique_ptr<QSettings> store = OpenProfilerSettings();
    store->beginGroup(kGroup);
    const LoudnessMeterSettings defaults;
    loudness_.isShowIntegrated = ReadStoredBool(*store, LoudnessKey("isShowIntegrated"), defaults.isShowIntegrated);
    loudness_.isShowShortTerm = ReadStoredBool(*store, LoudnessKey("isShowShortTerm"), defaults.isShowShortTerm);
    loudness_.isShowMoment = ReadStoredBool(*store, LoudnessKey("isShowMoment"), defaults.isShowMoment);
    ReadDisplay(*store, LoudnessKey, loudness_);

    const QString prefix = ColorPrefix();
    for (const QString& key : store->childKeys()) {
        if (!key.contains(prefix))
            continue;
        const QVariant value = store->value(key);
        if (value.userType() != QMetaType::QColor)
            continue;
        const TextId name = pool_.Intern(QString(key).remove(prefix).toUtf8().toStdString());
        bus_.busColors[name] = value.value<QColor>();
        bus_.busVisible[name] = false;
    }
    ReadDisplay(*store, BusKey, bus_);
    store->endGroup();
}

void ProfilerMeterSettingManager::Save()
{
    const std::unique_ptr<QSettings> store = OpenProfilerSettings();
    store->beginGroup(kGroup);
    store->setValue(LoudnessKey("isShowIntegrated"), loudness_.isShowIntegrated);
    store->setValue(LoudnessKey("isShowShortTerm"), loudness_.isShowShortTerm);
    store->setValue(LoudnessKey("isShowMoment"), loudness_.isShowMoment);
    WriteDisplay(*store, LoudnessKey, loudness_);
    for (const auto& [name, color] : bus_.busColors)
        store->setValue(ColorPrefix() + pool_.GetQString(name), color);
    WriteDisplay(*store, BusKey, bus_);
    store->endGroup();
    store->sync();
}

void ProfilerMeterSettingManager::Reload()
{
    Save();
    bus_.busColors.clear();
    bus_.busVisible.clear();
    Load();
}

void ProfilerMeterSettingManager::TakeDialogSettings()
{
    bus_ = dialog_->GetBusSettings();
    loudness_ = dialog_->GetLoudnessSettings();
    Save();
}

void ProfilerMeterSettingManager::OnDialogAccepted()
{
    TakeDialogSettings();
    dialog_->SetSettings(bus_, loudness_);
    dialog_->close();
    emit UpdateProperties();
}

void ProfilerMeterSettingManager::OnDialogApplied()
{
    TakeDialogSettings();
    emit UpdateProperties();
}

void ProfilerMeterSettingManager::OnDialogRejected()
{
    dialog_->SetSettings(bus_, loudness_);
    dialog_->close();
}

} // namespace Qivx::Zel2::Profiler
