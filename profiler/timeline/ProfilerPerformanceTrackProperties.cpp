#include "profiler/timeline/ProfilerPerformanceTrackProperties.h"

#include "profiler/timeline/ProfilerPerformanceFilterDialog.h"
#include "profiler/timeline/ProfilerPerformanceTrackValueDialog.h"
#include "profiler/window/ProfilerSettings.h"

#include <QDebug>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace Qivx::Zel2::Profiler {

namespace {

const char* const kUnitTexts[] = {"", "%", "ms", "Mbps"};

struct DefaultRow {
    LogItemType type;
    std::uint8_t precision;
    std::uint8_t unit;
    bool named;
    bool visible;
    double top;
    std::vector<double> steps;
};

// One row per graphed type, in the order of the tracks and the viewer's rows.
const std::vector<DefaultRow>& DefaultRows()
{
    static const std::vector<DefaultRow> rows = {
        {kLogItemCpuLoad, 2, 1, false, true, 10, {10, 15, 20, 25, 30, 40, 50, 60, 80, 100, 200, 400, 1000}},
        {kLogItemVoiceCount, 0, 0, false, true, 10, {15, 20, 25, 30, 40, 50, 60, 80, 100, 200, 400, 1000}},
        {kLogItemAverageServerTime, 2, 2, false, false, 10, {20, 50, 100, 200, 400, 1000, 2000}},
        {kLogItemAverageServerInterval, 2, 2, false, false, 50, {100, 200, 400, 1000, 2000}},
        {kLogItemPeakServerTime, 2, 2, false, true, 10, {20, 50, 100, 200, 400, 1000, 2000}},
        {kLogItemPeakServerInterval, 2, 2, false, false, 50, {100, 200, 400, 1000, 2000}},
        {kLogItemCueCountInCategory, 0, 0, true, false, 10, {15, 20, 25, 30, 40, 50, 60, 80, 100, 150, 200, 500}},
        {kLogItemStreamingVoiceCount, 0, 0, false, false, 5, {15, 20, 25, 30, 40, 50, 60, 80, 100, 150, 200}},
        {kLogItemStreamingTotalMbps, 2, 3, false, false, 1, {2, 5, 10, 25, 50, 75, 100}},
        {kLogItemVoiceCountPerVoicePool, 0, 0, true, false, 10, {15, 20, 25, 30, 40, 50, 60, 80, 100, 150, 200, 500}},
        {kLogItemGameVariable, 3, 0, true, false, 1, {15, 20, 25, 30, 40, 50, 60, 80, 100, 150, 200, 500}},
    };
    return rows;
}

ProfilerPerformanceTrackPropertyManager::PropertyList BuildDefaults()
{
    ProfilerPerformanceTrackPropertyManager::PropertyList list;
    for (const DefaultRow& row : DefaultRows()) {
        auto record = std::make_shared<TrackProperties>();
        record->name = ItemTypeToText(row.type);
        record->type = row.type;
        record->valueFormat = 'f';
        record->valuePrecision = row.precision;
        record->unit = row.unit;
        record->hasNamedTracks = row.named;
        record->visible = row.visible;
        record->fullRange = true;
        record->rangeMin = 0.0;
        record->lower = 0.0;
        record->rangeMax = row.top;
        record->upper = row.top;
        record->rangeSteps = row.steps;
        list.push_back(std::move(record));
    }
    return list;
}

ProfilerPerformanceTrackPropertyManager::TrackPropertiesPtr
FirstOfType(const ProfilerPerformanceTrackPropertyManager::PropertyList& list, std::uint8_t type)
{
    for (const auto& record : list)
        if (record->type == type)
            return record;
    return {};
}

} // namespace

const char* TrackProperties::UnitText() const { return unit < 4 ? kUnitTexts[unit] : ""; }

ProfilerPerformanceTrackPropertyManager::ProfilerPerformanceTrackPropertyManager(ProfilerViewManager* viewManager)
    : viewManager_(viewManager), defaults_(BuildDefaults()), general_(defaults_)
{
    LoadSettings();
}

ProfilerPerformanceTrackPropertyManager::~ProfilerPerformanceTrackPropertyManager() = default;

bool ProfilerPerformanceTrackPropertyManager::IsNamedType(std::uint8_t type)
{
    return type == kLogItemCueCountInCategory || type == kLogItemVoiceCountPerVoicePool ||
           type == kLogItemGameVariable;
}

ProfilerPerformanceTrackPropertyManager::PropertyList* ProfilerPerformanceTrackPropertyManager::NamedList(std::uint8_t type)
{
    switch (type) {
    case kLogItemCueCountInCategory: return &categories_;
    case kLogItemVoiceCountPerVoicePool: return &voicePools_;
    case kLogItemGameVariable: return &gameVariables_;
    default: return nullptr;
    }
}

ProfilerPerformanceTrackPropertyManager::TrackPropertiesPtr
ProfilerPerformanceTrackPropertyManager::FindProperty(LogItemType type, std::string_view name) const
{
    const bool named = IsNamedType(type);
    for (const PropertyList* list : {&general_, &categories_, &voicePools_, &gameVariables_})
        for (const auto& record : *list)
            if (record->type == type && (!named || record->name == name))
                return record;
    return {};
}

ProfilerPerformanceTrackPropertyManager::TrackPropertiesPtr
ProfilerPerformanceTrackPropertyManager::FindTypeProperty(LogItemType type) const
{
    return FirstOfType(general_, type);
}

bool ProfilerPerformanceTrackPropertyManager::AddNamedProperty(LogItemType type, std::string_view name)
{
    PropertyList* list = NamedList(type);
    if (list == nullptr || name.empty())
        return false;
    for (const auto& record : *list)
        if (record->name == name)
            return false;
    const TrackPropertiesPtr model = FirstOfType(general_, type);
    if (!model)
        return false;
    auto record = std::make_shared<TrackProperties>(*model);
    record->name = std::string(name);
    record->hasNamedTracks = false;
    record->visible = true;
    list->push_back(std::move(record));
    return true;
}

QString ProfilerPerformanceTrackPropertyManager::ValueToText(LogItemType type, double value, bool withUnit)
{
    // Only the formats are read, which no setting changes.
    static const PropertyList formats = BuildDefaults();
    const TrackPropertiesPtr record = FirstOfType(formats, type);
    if (!record)
        return {};
    QString text = QString::number(value, record->valueFormat, record->valuePrecision);
    if (withUnit)
        text += QString::fromUtf8(record->UnitText());
    return text;
}

void ProfilerPerformanceTrackPropertyManager::ResetProperties()
{
    general_ = defaults_;
    categories_.clear();
    voicePools_.clear();
    gameVariables_.clear();
}

QString ProfilerPerformanceTrackPropertyManager::SettingText(const TrackProperties& record)
{
    return QStringList{QString::fromStdString(record.name), record.visible ? "1" : "0", record.fullRange ? "1" : "0",
                       QString::number(record.upper, 'g', 6), QString::number(record.lower, 'g', 6)}
        .join(',');
}

void ProfilerPerformanceTrackPropertyManager::LoadSettings()
{
    const std::unique_ptr<QSettings> store = OpenProfilerSettings();
    const QVariantList elements =
        store->value(QString("%1/").arg(kGroup) + kKey, QVariantList()).toList();
    for (const QVariant& element : elements) {
        const QStringList parts = element.toString().split(',', Qt::KeepEmptyParts);
        if (parts.size() != 5)
            continue;
        for (const auto& record : general_) {
            if (QString::fromStdString(record->name) != parts[0])
                continue;
            record->visible = parts[1].toInt() != 0;
            record->fullRange = parts[2].toInt() != 0;
            record->upper = parts[3].toDouble();
            record->lower = parts[4].toDouble();
        }
    }
}

void ProfilerPerformanceTrackPropertyManager::SaveSettings()
{
    const std::unique_ptr<QSettings> store = OpenProfilerSettings();
    store->beginGroup(kGroup);
    QStringList texts;
    for (const auto& record : general_)
        texts << SettingText(*record);
    store->setValue(kKey, texts);
    store->endGroup();
    store->sync();
}

ProfilerPerformanceFilterDialog* ProfilerPerformanceTrackPropertyManager::CreateFilterDialog()
{
    auto* dialog = new ProfilerPerformanceFilterDialog(this, nullptr);
    connect(dialog, &QDialog::accepted, this, &ProfilerPerformanceTrackPropertyManager::SaveSettings);
    connect(dialog, &ProfilerPerformanceFilterDialog::applied, this, &ProfilerPerformanceTrackPropertyManager::SaveSettings);
    return dialog;
}

ProfilerPerformanceTrackValueDialog* ProfilerPerformanceTrackPropertyManager::CreateTrackValueDialog(LogItemType type,
                                                                                                 std::string_view name)
{
    const TrackPropertiesPtr record = FindProperty(type, name);
    if (!record) {
        qWarning().noquote() << QString("Track Properties was not found. type : %1, name : %2")
                                    .arg(int(type))
                                    .arg(QString::fromUtf8(name.data(), int(name.size())));
        return nullptr;
    }
    auto* dialog = new ProfilerPerformanceTrackValueDialog(this, record, nullptr);
    connect(dialog, &QDialog::accepted, this, &ProfilerPerformanceTrackPropertyManager::SaveSettings);
    connect(dialog, &ProfilerPerformanceTrackValueDialog::applied, this,
            &ProfilerPerformanceTrackPropertyManager::SaveSettings);
    return dialog;
}

} // namespace Qivx::Zel2::Profiler
