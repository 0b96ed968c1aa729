#include "profiler/textlog/TextLogFilter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace Qivx::Zel2::Profiler {
namespace {

FilterRecord Record(std::uint8_t itemType, std::uint8_t action, QString name = {}, std::optional<float> value = {},
                    std::uint64_t logId = 1)
{
    return {itemType, action, std::move(name), value, logId};
}

TEST(TextLogFilter, VisibilityOfRecords)
{
    const FilterProperties defaults = DefaultFilterProperties();
    FilterProperties numeric = defaults;
    numeric.useNumerical = true;
    numeric.compareValue = 10.0F;
    FilterProperties atMost = numeric;
    atMost.compareType = 1;
    FilterProperties everything = defaults;
    for (auto& [code, state] : everything.types)
        state = 1;
    struct Case {
        const char* label;
        const FilterProperties& properties;
        bool logging;
        FilterRecord record;
        bool visible;
    } cases[] = {
        {"player", defaults, false, Record(1, 20), true},
        {"cue", defaults, false, Record(2, 1), true},
        {"voice count per voice pool", defaults, false, Record(25, 5), true},
        {"category voice num", defaults, false, Record(28, 5), true},
        {"warning", defaults, false, Record(32, 0), true},
        {"KSR rack, no stored state", defaults, false, Record(29, 3), true},
        {"tween, no stored state", defaults, false, Record(31, 3), true},
        {"cue sheet", defaults, false, Record(4, 13), false},
        {"user log", defaults, false, Record(6, 0), false},
        {"an action with no stored state", defaults, false, Record(1, 33), true},
        {"type 12 even when on", everything, false, Record(12, 1), false},
        {"type 40", defaults, false, Record(40, 1), true},
        {"type 33", defaults, true, Record(33, 1), true},
        {"player, action 5, while logging", everything, true, Record(1, 5), false},
        {"player, action 5, after logging", everything, false, Record(1, 5), true},
        {"CPU load while logging", everything, true, Record(13, 0), false},
        {"9.5 below 10", numeric, false, Record(13, 5, {}, 9.5F), false},
        {"10 at 10", numeric, false, Record(25, 5, {}, 10.0F), true},
        {"no value", numeric, false, Record(1, 1), true},
        {"NaN", numeric, false, Record(25, 5, {}, std::nanf("")), false},
        {"9.5 at most 10", atMost, false, Record(25, 5, {}, 9.5F), true},
    };
    for (const Case& c : cases) {
        FilterProperties properties = c.properties;
        if (&c.properties == &numeric || &c.properties == &atMost)
            properties.types[13] = 1;
        EXPECT_EQ(IsRecordVisible(properties, c.logging, c.record), c.visible) << c.label;
    }
    FilterProperties actionOff = defaults;
    actionOff.actions[20] = 0;
    EXPECT_FALSE(IsRecordVisible(actionOff, false, Record(1, 20)));
}

ColorFilter NameRule(const QString& text, std::uint16_t mode, QColor background)
{
    ColorFilter rule = ColorFilter::New();
    rule.matchName = true;
    rule.nameText = text;
    rule.matchMode = mode;
    rule.backgroundColor = background;
    return rule;
}

TEST(TextLogFilter, ColourRules)
{
    FilterProperties properties = DefaultFilterProperties();
    ColorFilter inert = ColorFilter::New();
    properties.colorSettings = {inert};
    EXPECT_FALSE(MatchColorRules(properties, false, Record(5, 0), nullptr)) << "a rule without criteria";

    properties.colorSettings = DefaultColorRules();
    const auto error = MatchColorRules(properties, false, Record(5, 0), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->background, properties.colorSettings[0].backgroundColor);
    EXPECT_TRUE(MatchColorRules(properties, false, Record(1, 12), nullptr)) << "the limitation rule";
    EXPECT_FALSE(MatchColorRules(properties, false, Record(1, 1), nullptr));

    properties.colorSettings = {NameRule("BGM_Main_Loop", 0, Qt::red), NameRule("BGM_Main", 1, Qt::blue)};
    const auto last = MatchColorRules(properties, false, Record(2, 1, "BGM_Main"), nullptr);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->background, QColor(Qt::blue)) << "the last matching rule decides";
    struct Case {
        QString ruleText;
        std::uint16_t mode;
        QString name;
        std::uint8_t type;
        bool matches;
    } cases[] = {
        {"BGM_Main_Loop", 0, "BGM_Main", 2, true},
        {"BGM", 0, "BGM_Main", 2, false},
        {"bgm_main", 0, "BGM_Main", 2, false},
        {"bgm_main", 1, "BGM_Main", 2, false},
        {"Sheet/BGM_Main", 1, "Sheet/BGM_Main", 2, true},
        {"BGM_Main", 1, "BGM_Main", 4, false},
    };
    for (const Case& c : cases) {
        properties.colorSettings = {NameRule(c.ruleText, c.mode, Qt::red)};
        EXPECT_EQ(bool(MatchColorRules(properties, false, Record(c.type, 1, c.name), nullptr)), c.matches)
            << c.ruleText.toStdString() << " / " << c.name.toStdString();
    }
    ColorFilter unsupported = ColorFilter::New();
    unsupported.matchItemType = true;
    unsupported.itemTypes[34] = 1;
    properties.colorSettings = {unsupported};
    EXPECT_FALSE(MatchColorRules(properties, false, Record(34, 35), nullptr));
}

// Two log entries whose playbacks name each other as related.
class CircularPlaybacks : public RelatedRecordSource {
public:
    PlaybackInfo PlaybackOfLog(std::uint64_t logId) const override
    {
        PlaybackInfo info;
        info.kind = kPlaybackKindCue;
        info.relatedLogId = logId == 1 ? 2 : 1;
        return info;
    }
    PlaybackInfo PlaybackByKey(std::uint64_t) const override { return {}; }
    std::vector<FilterRecord> RecordsOfLog(std::uint64_t logId) const override
    {
        return {Record(2, 1, logId == 3 ? "Target" : "Other", {}, logId)};
    }
};

TEST(TextLogFilter, RelationalNameTestEndsOnACircle)
{
    FilterProperties properties = DefaultFilterProperties();
    ColorFilter rule = NameRule("Target", 1, Qt::red);
    rule.includeRelationalItem = true;
    properties.colorSettings = {rule};
    CircularPlaybacks related;
    EXPECT_FALSE(MatchColorRules(properties, false, Record(2, 1, "Other", {}, 1), &related));
}

class StoredFilter : public ::testing::Test {
protected:
    QSettings Store() { return QSettings(directory.filePath("pane.ini"), QSettings::IniFormat); }
    QTemporaryDir directory;
};

TEST_F(StoredFilter, RoundTrip)
{
    FilterProperties saved = DefaultFilterProperties();
    saved.types[4] = 1;
    saved.actions[2] = 0;
    saved.useNumerical = true;
    saved.compareType = 1;
    saved.compareValue = 2.5F;
    saved.withCueSheetName = true;
    saved.colorSettings = {NameRule("BGM", 1, Qt::green)};
    saved.colorSettings[0].includeRelationalItem = true;
    saved.colorSettings[0].itemTypes[29] = 1;
    {
        QSettings store = Store();
        SaveFilterProperties(store, saved);
    }
    QSettings store = Store();
    const FilterProperties loaded = LoadFilterProperties(store);
    EXPECT_EQ(loaded.types, saved.types);
    EXPECT_EQ(loaded.actions, saved.actions);
    EXPECT_TRUE(loaded.useNumerical);
    EXPECT_EQ(loaded.compareType, 1);
    EXPECT_EQ(loaded.compareValue, 2.5F);
    EXPECT_TRUE(loaded.withCueSheetName);
    ASSERT_EQ(loaded.colorSettings.size(), 1u);
    const ColorFilter& rule = loaded.colorSettings[0];
    EXPECT_EQ(rule.nameText, "BGM");
    EXPECT_EQ(rule.matchMode, 1);
    EXPECT_TRUE(rule.includeRelationalItem);
    EXPECT_EQ(rule.backgroundColor, QColor(Qt::green));
    EXPECT_EQ(rule.itemTypes, saved.colorSettings[0].itemTypes);
    EXPECT_EQ(rule.actions, saved.colorSettings[0].actions);
}

TEST_F(StoredFilter, JunkFallsBackToTheDefaults)
{
    {
        QSettings store = Store();
        store.beginGroup("textLog");
        QVariantMap types;
        for (int i = 0; i < 34; ++i)
            types.insert(QString::number(i), 1);
        store.setValue("type", types);
        store.setValue("action", "junk");
        store.setValue("numelic-value", "not a number");
        store.setValue("numelic-rule", "x");
        QVariantList rules;
        for (int i = 0; i < 3; ++i) {
            QVariantList shortRule;
            for (int e = 0; e < 12; ++e)
                shortRule.push_back(1);
            rules.push_back(shortRule);
        }
        store.setValue("colorSettings", rules);
        store.endGroup();
    }
    QSettings store = Store();
    const FilterProperties loaded = LoadFilterProperties(store);
    const FilterProperties defaults = DefaultFilterProperties();
    EXPECT_EQ(loaded.types, defaults.types);
    EXPECT_EQ(loaded.actions, defaults.actions);
    EXPECT_EQ(loaded.compareValue, 0.0F);
    EXPECT_EQ(loaded.compareType, 0);
    ASSERT_EQ(loaded.colorSettings.size(), 4u);
    EXPECT_EQ(loaded.colorSettings[3].name, "User Log");
}

TEST(TextLogFilter, KeysAndCodes)
{
    EXPECT_EQ(ItemTypeFromKey(""), 29);
    EXPECT_EQ(ItemTypeFromKey("Unknown"), 35);
    EXPECT_EQ(ItemTypeFromKey("NoSuchKey"), 0);
    EXPECT_EQ(ActionFromKey("NoSuchKey"), 0);
    EXPECT_EQ(ActionFromKey("Reset"), 32);
    EXPECT_EQ(ItemTypeKey(33), "");
    EXPECT_EQ(DefaultItemTypeState(33), -1);
    EXPECT_EQ(FilterItemTypeCodes().size(), 35u);
    EXPECT_EQ(FilterActionCodes().size(), 34u);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
