#pragma once
// The text log's filter: which item types and actions are shown, a numeric
// limit on values, and colour rules that paint matching rows; with their
// settings keys and stored form (group "textLog" of the pane store).
#include "profiler/core/PlaybackManager.h"

#include <QColor>
#include <QSettings>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Qivx::Zel2::Profiler {

// 0 off; any other state on (-1: no value, which counts as on).
using FilterState = std::int16_t;
using FilterStates = std::unordered_map<std::uint8_t, FilterState>;

struct ColorFilter {
    bool enabled = true;
    bool includeRelationalItem = false;
    bool matchItemType = false;
    bool matchActions = false;
    QString name;
    QColor backgroundColor;
    QColor textColor;
    bool matchName = false;
    // 0 partial match, 1 complete match.
    std::uint16_t matchMode = 0;
    std::uint8_t nameItemType = 2;
    QString nameText;
    FilterStates itemTypes;
    FilterStates actions;

    // A rule with the palette's colours and every state 0.
    static ColorFilter New();
};

struct FilterProperties {
    FilterStates types;
    FilterStates actions;
    bool useNumerical = false;
    // 0: values at or above compareValue pass; 1: at or below.
    std::uint8_t compareType = 0;
    float compareValue = 0.0F;
    bool withCueSheetName = false;
    std::vector<ColorFilter> colorSettings;
};
using FilterPropertiesPtr = std::shared_ptr<const FilterProperties>;

// The item types the maps hold: 0 to 32, 34 and 35; the actions: 0 to 33.
const std::vector<std::uint8_t>& FilterItemTypeCodes();
const std::vector<std::uint8_t>& FilterActionCodes();
QString ItemTypeKey(std::uint8_t code);
QString ActionKey(std::uint8_t code);
std::uint8_t ItemTypeFromKey(const QString& key);
std::uint8_t ActionFromKey(const QString& key);
FilterState DefaultItemTypeState(std::uint8_t code);
FilterState DefaultActionState(std::uint8_t code);
QVariantMap StatesToVariantMap(const FilterStates& states, QString (*keyOf)(std::uint8_t));

// The default states with no colour rules.
FilterProperties DefaultFilterProperties();
// The four rules a filter gets when its store holds none.
std::vector<ColorFilter> DefaultColorRules();
// Defaults, then what the store's group "textLog" holds; values of the
// wrong kind fall back to their defaults.
FilterProperties LoadFilterProperties(QSettings& store);
void SaveFilterProperties(QSettings& store, const FilterProperties& properties);

// One row as the filter judges it.
struct FilterRecord {
    std::uint8_t itemType = 0;
    std::uint8_t action = 0;
    // The Name cell's text.
    QString name;
    std::optional<float> value;
    std::uint64_t logId = 0;
};

bool IsRecordVisible(const FilterProperties& properties, bool logging, const FilterRecord& record);

// What the relational name test looks up: a log id's playback entry, a
// playback by its key (for the parent), and the rows of a log entry.
class RelatedRecordSource {
public:
    virtual ~RelatedRecordSource() = default;
    virtual PlaybackInfo PlaybackOfLog(std::uint64_t logId) const = 0;
    virtual PlaybackInfo PlaybackByKey(std::uint64_t key) const = 0;
    virtual std::vector<FilterRecord> RecordsOfLog(std::uint64_t logId) const = 0;
};

struct RowColors {
    QColor background;
    QColor text;
};

// The colours of the last enabled rule that matches; none when no rule
// matches. `related` may be null, when no relational test can be made.
std::optional<RowColors> MatchColorRules(const FilterProperties& properties, bool logging, const FilterRecord& record,
                                         const RelatedRecordSource* related);

} // namespace Qivx::Zel2::Profiler
