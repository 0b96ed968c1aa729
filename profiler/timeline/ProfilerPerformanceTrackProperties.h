#pragma once
// The display properties of the performance pane's graph tracks: one record
// per graphed item type, per-name records made as names turn up, their
// formatting, and the user's choices in the panes' store (group
// "performance").
#include "profiler/core/LogVocabulary.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;
class ProfilerPerformanceFilterDialog;
class ProfilerPerformanceTrackValueDialog;

class ProfilerPerformanceTrackPropertyManager : public QObject {
    Q_OBJECT
public:
    // Shared by every holder (lists, tracks, dialogs): an edit through one is
    // seen by all.
    struct TrackProperties {
        std::string name;
        LogItemType type = kLogItemNone;
        char valueFormat = 'f';
        std::uint8_t valuePrecision = 0;
        // 0 none, 1 "%", 2 "ms", 3 "Mbps".
        std::uint8_t unit = 0;
        bool hasNamedTracks = false;
        bool visible = true;
        bool fullRange = true;
        double rangeMin = 0.0;
        double rangeMax = 0.0;
        double lower = 0.0;
        double upper = 0.0;
        // Ascending: the tops the automatic range may take.
        std::vector<double> rangeSteps;

        const char* UnitText() const;
    };
    using TrackPropertiesPtr = std::shared_ptr<TrackProperties>;
    using PropertyList = std::vector<TrackPropertiesPtr>;

    static constexpr const char* kGroup = "performance";
    static constexpr const char* kKey = "showSettings";

    explicit ProfilerPerformanceTrackPropertyManager(ProfilerViewManager* viewManager);
    ~ProfilerPerformanceTrackPropertyManager() override;

    // The first record of the general list, then of the category, voice-pool
    // and game-variable lists, of `type`; for the per-name types the name must
    // match byte for byte as well.
    TrackPropertiesPtr FindProperty(LogItemType type, std::string_view name) const;
    TrackPropertiesPtr FindTypeProperty(LogItemType type) const;
    // A visible per-name record copying its type record's current range;
    // false for other types, an empty name or a name already listed.
    bool AddNamedProperty(LogItemType type, std::string_view name);
    // The value with its type's precision (and unit); "" for a type that is
    // not graphed.
    static QString ValueToText(LogItemType type, double value, bool withUnit);
    static bool IsNamedType(std::uint8_t type);

    // The general list holds the default records again (with their current
    // values); the per-name lists are emptied.
    void ResetProperties();
    void LoadSettings();
    void SaveSettings();

    ProfilerPerformanceFilterDialog* CreateFilterDialog();
    ProfilerPerformanceTrackValueDialog* CreateTrackValueDialog(LogItemType type, std::string_view name);

    const PropertyList& GeneralList() const { return general_; }
    const PropertyList& CategoryList() const { return categories_; }
    const PropertyList& VoicePoolList() const { return voicePools_; }
    const PropertyList& GameVariableList() const { return gameVariables_; }
    void SetGeneralList(PropertyList list) { general_ = std::move(list); }
    void SetCategoryList(PropertyList list) { categories_ = std::move(list); }
    void SetVoicePoolList(PropertyList list) { voicePools_ = std::move(list); }
    void SetGameVariableList(PropertyList list) { gameVariables_ = std::move(list); }

    // The stored text of one record: name, visible, full range, upper, lower.
    static QString SettingText(const TrackProperties& record);

private:
    PropertyList* NamedList(std::uint8_t type);

    ProfilerViewManager* viewManager_;
    // This manager's default records; the general list shares them, so what
    // the dialogs and the store set survives a reset.
    PropertyList defaults_;
    PropertyList general_;
    PropertyList categories_;
    PropertyList voicePools_;
    PropertyList gameVariables_;
};

using TrackProperties = ProfilerPerformanceTrackPropertyManager::TrackProperties;

} // namespace Qivx::Zel2::Profiler
