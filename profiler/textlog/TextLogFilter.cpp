#include "profiler/textlog/TextLogFilter.h"

#include "profiler/window/ProfilerConstants.h"

#include <QCoreApplication>
#include <QVariantList>

#include <cmath>
#include <set>

namespace Qivx::Zel2::Profiler {

namespace {

struct CodeRow {
    std::uint8_t code;
    const char* key;
    FilterState state;
};

// Code, settings key and default state.
constexpr CodeRow kItemTypes[] = {
    {0, "None", 0},
    {1, "Player", 1},
    {2, "Cue", 1},
    {3, "Voice", 1},
    {4, "CueSheet", 0},
    {5, "Error", 1},
    {6, "UserLog", 0},
    {7, "CategoryInformation", 0},
    {8, "VoicePool", 0},
    {9, "GameVariable", 0},
    {10, "Listener", 0},
    {11, "3DSource", 0},
    {12, "Undefined", 0},
    {13, "CPULoad", 0},
    {14, "VoiceCount", 0},
    {15, "AvrgServerExecTime", 0},
    {16, "AvrgServerExecInterval", 0},
    {17, "PeakServerExecTime", 0},
    {18, "PeakServerExecInterval", 0},
    {19, "CueCountInCategory", 0},
    {20, "LoudnessMomentary", 0},
    {21, "LoudnessShortTerm", 0},
    {22, "LoudnessIntegrated", 0},
    {23, "StreamingVoiceCount", 0},
    {24, "StreamingTotalMbps", 0},
    {25, "VoiceCountPerVoicePool", 1},
    {26, "BusPeaksAndRMSs", 0},
    {27, "BusLevel", 0},
    {28, "CategoryVoiceNum", 1},
    {29, "", -1},
    {30, "ChangesIgnored", 0},
    {31, "Tween", -1},
    {32, "Warning", 1},
    {34, "Unsupport", 0},
    {35, "Unknown", 0},
};

constexpr CodeRow kActions[] = {
    {0, "None", 1},
    {1, "Play", 1},
    {2, "Stop", 1},
    {3, "Create", 1},
    {4, "Destroy", 1},
    {5, "UpdateValue", 1},
    {6, "LocationUpdate", 1},
    {7, "OrientationUpdate", 1},
    {8, "StopByLimitation", 1},
    {9, "CancelByLimitation", 1},
    {10, "Virtualize", 1},
    {11, "UnVirtualize", 1},
    {12, "KillByVoiceLimitation", 1},
    {13, "HnInfo", 1},
    {14, "SetTavenControlValue", 1},
    {15, "UpdateVolume", 1},
    {16, "CancelByVoiceLimitation", 1},
    {17, "SetCueId", 1},
    {18, "SetCueName", 1},
    {19, "SetCueIndex", 1},
    {20, "Start", 1},
    {21, "Prepare", 1},
    {22, "Pause", 1},
    {23, "Resume", 1},
    {24, "SetNextBlockIndex", 1},
    {25, "SetData", 1},
    {26, "SetFile", 1},
    {27, "SetContentId", 1},
    {28, "SetWaveId", 1},
    {29, "SetParameter", 1},
    {30, "Action", -1},
    {31, "Attach", -1},
    {32, "Reset", -1},
    {33, "StopWithoutReleaseTime", -1},
};

template <std::size_t N>
const CodeRow* Find(const CodeRow (&rows)[N], std::uint8_t code)
{
    for (const CodeRow& row : rows)
        if (row.code == code)
            return &row;
    return nullptr;
}

bool On(const FilterStates& states, std::uint8_t code)
{
    const auto found = states.find(code);
    return found != states.end() && found->second != 0;
}

FilterStates ZeroStates(const std::vector<std::uint8_t>& codes)
{
    FilterStates states;
    for (std::uint8_t code : codes)
        states[code] = 0;
    return states;
}

// A stored state: missing -1, an integer itself, anything else 0.
FilterState StoredState(const QVariantMap& map, const QString& key)
{
    const auto found = map.find(key);
    if (found == map.end())
        return -1;
    bool ok = false;
    const int value = found->toInt(&ok);
    return ok ? static_cast<FilterState>(value) : 0;
}

int StoredInt(const QVariant& value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : 0;
}

// A rule's stored map: each stored key names a code, whose state is then read
// under that code's own key.
FilterStates RuleStates(const QVariant& stored, const std::vector<std::uint8_t>& codes,
                        std::uint8_t (*fromKey)(const QString&), QString (*keyOf)(std::uint8_t))
{
    FilterStates states = ZeroStates(codes);
    const QVariantMap map = stored.toMap();
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        const std::uint8_t code = fromKey(entry.key());
        states[code] = StoredState(map, keyOf(code));
    }
    return states;
}

QString RuleName(const char* text) { return QCoreApplication::translate("ProfilerTextLogFilterDialog", text); }

const QColor& Palette(std::size_t entry) { return Qivx::Profiler::HighlightColors()[entry]; }

bool NameMatches(const ColorFilter& rule, const FilterRecord& record)
{
    if (record.itemType != rule.nameItemType)
        return false;
    return rule.matchMode == 1 ? record.name == rule.nameText : rule.nameText.contains(record.name, Qt::CaseSensitive);
}

struct NameTest {
    const FilterProperties& properties;
    bool logging;
    const RelatedRecordSource* related;
    // Log ids whose rows are being tested, so a circle of playbacks ends.
    std::set<std::uint64_t> visiting;

    bool Holds(const ColorFilter& rule, const FilterRecord& record)
    {
        if (NameMatches(rule, record))
            return true;
        return rule.includeRelationalItem && related != nullptr && Relational(rule, record);
    }

    bool Relational(const ColorFilter& rule, const FilterRecord& record)
    {
        const PlaybackInfo entry = related->PlaybackOfLog(record.logId);
        if (entry.kind == 0 || entry.relatedLogId == kNoValue)
            return false;
        if (entry.parentId != kNoValue) {
            const PlaybackInfo parent = related->PlaybackByKey(entry.parentId);
            if (parent.kind == 0 || parent.relatedLogId == kNoValue || parent.relatedLogId == record.logId)
                return false;
            if (LogHolds(rule, parent.relatedLogId))
                return true;
        }
        return entry.relatedLogId != record.logId && LogHolds(rule, entry.relatedLogId);
    }

    bool LogHolds(const ColorFilter& rule, std::uint64_t logId)
    {
        if (!visiting.insert(logId).second)
            return false;
        bool holds = false;
        for (const FilterRecord& other : related->RecordsOfLog(logId))
            if (IsRecordVisible(properties, logging, other) && Holds(rule, other)) {
                holds = true;
                break;
            }
        visiting.erase(logId);
        return holds;
    }
};

} // namespace

ColorFilter ColorFilter::New()
{
    ColorFilter rule;
    rule.backgroundColor = Palette(0);
    rule.textColor = Palette(5);
    rule.itemTypes = ZeroStates(FilterItemTypeCodes());
    rule.actions = ZeroStates(FilterActionCodes());
    return rule;
}

const std::vector<std::uint8_t>& FilterItemTypeCodes()
{
    static const std::vector<std::uint8_t> codes = [] {
        std::vector<std::uint8_t> list;
        for (const CodeRow& row : kItemTypes)
            list.push_back(row.code);
        return list;
    }();
    return codes;
}

const std::vector<std::uint8_t>& FilterActionCodes()
{
    static const std::vector<std::uint8_t> codes = [] {
        std::vector<std::uint8_t> list;
        for (const CodeRow& row : kActions)
            list.push_back(row.code);
        return list;
    }();
    return codes;
}

QString ItemTypeKey(std::uint8_t code)
{
    const CodeRow* row = Find(kItemTypes, code);
    return row != nullptr ? QString::fromLatin1(row->key) : QString();
}

QString ActionKey(std::uint8_t code)
{
    const CodeRow* row = Find(kActions, code);
    return row != nullptr ? QString::fromLatin1(row->key) : QString();
}

std::uint8_t ItemTypeFromKey(const QString& key)
{
    // Codes 0 to 32 first, then 34 and 35: the table's order.
    for (const CodeRow& row : kItemTypes)
        if (key == QLatin1String(row.key))
            return row.code;
    return 0;
}

std::uint8_t ActionFromKey(const QString& key)
{
    for (const CodeRow& row : kActions)
        if (key == QLatin1String(row.key))
            return row.code;
    return 0;
}

FilterState DefaultItemTypeState(std::uint8_t code)
{
    const CodeRow* row = Find(kItemTypes, code);
    return row != nullptr ? row->state : FilterState(-1);
}

FilterState DefaultActionState(std::uint8_t code)
{
    const CodeRow* row = Find(kActions, code);
    return row != nullptr ? row->state : FilterState(-1);
}

QVariantMap StatesToVariantMap(const FilterStates& states, QString (*keyOf)(std::uint8_t))
{
    QVariantMap map;
    for (const auto& [code, state] : states)
        map.insert(keyOf(code), int(state));
    return map;
}

FilterProperties DefaultFilterProperties()
{
    FilterProperties properties;
    for (std::uint8_t code : FilterItemTypeCodes())
        properties.types[code] = DefaultItemTypeState(code);
    for (std::uint8_t code : FilterActionCodes())
        properties.actions[code] = DefaultActionState(code);
    return properties;
}

std::vector<ColorFilter> DefaultColorRules()
{
    std::vector<ColorFilter> rules;
    const auto byType = [&](const char* name, std::uint8_t type, std::size_t background, std::size_t text) {
        ColorFilter rule = ColorFilter::New();
        rule.name = RuleName(name);
        rule.matchItemType = true;
        rule.itemTypes[type] = 1;
        rule.backgroundColor = Palette(background);
        rule.textColor = Palette(text);
        rules.push_back(rule);
    };
    byType("Error", 5, 0, 5);
    byType("Warning", 32, 5, 11);
    ColorFilter limitation = ColorFilter::New();
    limitation.name = RuleName("Limitation");
    limitation.matchActions = true;
    limitation.actions[9] = limitation.actions[8] = limitation.actions[12] = 1;
    limitation.backgroundColor = Palette(10);
    limitation.textColor = Palette(9);
    rules.push_back(limitation);
    byType("User Log", 6, 7, 9);
    return rules;
}

FilterProperties LoadFilterProperties(QSettings& store)
{
    FilterProperties properties = DefaultFilterProperties();
    store.beginGroup(QStringLiteral("textLog"));
    const QVariantMap types = store.value(QStringLiteral("type")).toMap();
    if (types.size() == int(FilterItemTypeCodes().size()))
        for (std::uint8_t code : FilterItemTypeCodes())
            properties.types[code] = StoredState(types, ItemTypeKey(code));
    const QVariantMap actions = store.value(QStringLiteral("action")).toMap();
    if (actions.size() == int(FilterActionCodes().size()))
        for (std::uint8_t code : FilterActionCodes())
            properties.actions[code] = StoredState(actions, ActionKey(code));
    properties.useNumerical = store.value(QStringLiteral("numelic-enable"), false).toBool();
    bool ok = false;
    const float value = store.value(QStringLiteral("numelic-value")).toFloat(&ok);
    properties.compareValue = ok ? value : 0.0F;
    const unsigned rule = store.value(QStringLiteral("numelic-rule")).toUInt(&ok);
    properties.compareType = ok ? static_cast<std::uint8_t>(rule) : 0;
    properties.withCueSheetName = store.value(QStringLiteral("withCueSheetName"), false).toBool();
    for (const QVariant& element : store.value(QStringLiteral("colorSettings")).toList()) {
        const QVariantList entries = element.toList();
        if (entries.size() < 13)
            continue;
        ColorFilter filter = ColorFilter::New();
        filter.enabled = entries[0].toBool();
        filter.name = entries[1].toString();
        filter.backgroundColor = entries[2].value<QColor>();
        filter.textColor = entries[3].value<QColor>();
        filter.matchName = entries[4].toBool();
        filter.nameItemType = static_cast<std::uint8_t>(StoredInt(entries[5]));
        filter.nameText = entries[6].toString();
        filter.matchMode = static_cast<std::uint16_t>(StoredInt(entries[7]));
        filter.includeRelationalItem = entries[8].toBool();
        filter.matchItemType = entries[9].toBool();
        filter.itemTypes = RuleStates(entries[10], FilterItemTypeCodes(), ItemTypeFromKey, ItemTypeKey);
        filter.matchActions = entries[11].toBool();
        filter.actions = RuleStates(entries[12], FilterActionCodes(), ActionFromKey, ActionKey);
        properties.colorSettings.push_back(filter);
    }
    if (properties.colorSettings.empty())
        properties.colorSettings = DefaultColorRules();
    store.endGroup();
    return properties;
}

void SaveFilterProperties(QSettings& store, const FilterProperties& properties)
{
    store.beginGroup(QStringLiteral("textLog"));
    store.setValue(QStringLiteral("version"), 65537U);
    store.setValue(QStringLiteral("type"), StatesToVariantMap(properties.types, ItemTypeKey));
    store.setValue(QStringLiteral("action"), StatesToVariantMap(properties.actions, ActionKey));
    store.setValue(QStringLiteral("numelic-enable"), properties.useNumerical);
    store.setValue(QStringLiteral("numelic-value"), properties.compareValue);
    store.setValue(QStringLiteral("numelic-rule"), unsigned(properties.compareType));
    store.setValue(QStringLiteral("withCueSheetName"), properties.withCueSheetName);
    QVariantList rules;
    for (const ColorFilter& rule : properties.colorSettings)
        rules.push_back(QVariantList{
            int(rule.enabled), rule.name, rule.backgroundColor, rule.textColor, int(rule.matchName),
            int(rule.nameItemType), rule.nameText, int(rule.matchMode), int(rule.includeRelationalItem),
            int(rule.matchItemType), StatesToVariantMap(rule.itemTypes, ItemTypeKey), int(rule.matchActions),
            StatesToVariantMap(rule.actions, ActionKey)});
    store.setValue(QStringLiteral("colorSettings"), rules);
    store.endGroup();
    store.sync();
}

bool IsRecordVisible(const FilterProperties& properties, bool logging, const FilterRecord& record)
{
    const std::uint8_t t = record.itemType;
    const std::uint8_t a = record.action;
    const bool keyed = (t >= 1 && t <= 32) || t == 34 || t == 35;
    if (t == 0 || t == 12)
        return false;
    if (logging) {
        // Status reports stream too fast to list while logging.
        if ((t >= 13 && t <= 27) || t == 34 || t == 35)
            return false;
        if (keyed && (a == 5 || a == 6 || a == 7 || a == 15))
            return false;
    }
    if (keyed && !On(properties.types, t))
        return false;
    if (a >= 1 && a <= 33 && !On(properties.actions, a))
        return false;
    if (properties.useNumerical && record.value) {
        const float v = *record.value;
        const bool passes = properties.compareType == 0 ? v >= properties.compareValue : v <= properties.compareValue;
        if (!passes || std::isnan(v))
            return false;
    }
    return true;
}

std::optional<RowColors> MatchColorRules(const FilterProperties& properties, bool logging, const FilterRecord& record,
                                         const RelatedRecordSource* related)
{
    std::optional<RowColors> colors;
    NameTest names{properties, logging, related, {}};
    for (const ColorFilter& rule : properties.colorSettings) {
        if (!rule.enabled || (!rule.matchName && !rule.matchItemType && !rule.matchActions))
            continue;
        if (rule.matchItemType && !(record.itemType <= 32 && On(rule.itemTypes, record.itemType)))
            continue;
        if (rule.matchActions && !(record.action <= 33 && On(rule.actions, record.action)))
            continue;
        if (rule.matchName && !names.Holds(rule, record))
            continue;
        colors = RowColors{rule.backgroundColor, rule.textColor};
    }
    return colors;
}

} // namespace Qivx::Zel2::Profiler
