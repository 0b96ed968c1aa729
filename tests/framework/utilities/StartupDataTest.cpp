#include <gtest/gtest.h>

#include "framework/utilities/DragDropRuleTable.h"
#include "framework/utilities/PluginLibraryNames.h"

using namespace Qivx::SprockQt;

TEST(StartupDataTest, DragDropTableHasTheFullCensus)
{
    int filledRows = 0;
    int pairs = 0;
    int byValue[4] = {};
    for (const auto& [dragged, targets] : DragDropRuleTable) {
        filledRows += targets.empty() ? 0 : 1;
        for (const auto& [target, value] : targets) {
            ++pairs;
            ASSERT_TRUE(value >= 1 && value <= 3) << dragged << " -> " << target;
            ++byValue[value];
        }
    }
    EXPECT_EQ(DragDropRuleTable.size(), 88u);
    EXPECT_EQ(filledRows, 58);
    EXPECT_EQ(pairs, 159);
    EXPECT_EQ(byValue[3], 84);
    EXPECT_EQ(byValue[2], 63);
    EXPECT_EQ(byValue[1], 12);

    for (const int emptyRow : {0, 2, 4, 7, 9, 25, 29, 30, 32, 36, 37, 38, 40, 42, 44, 47, 48, 50, 54, 56, 57, 59, 67,
                               69, 70, 71, 72, 88, 91, 92}) {
        ASSERT_EQ(DragDropRuleTable.count(emptyRow), 1u) << emptyRow;
        EXPECT_TRUE(DragDropRuleTable.at(emptyRow).empty()) << emptyRow;
    }
    for (const int absent : {62, 65, 75, 76, 82, 89})
        EXPECT_EQ(DragDropRuleTable.count(absent), 0u) << absent;
}

TEST(StartupDataTest, DragDropRulesOfKnownPairs)
{
    struct Case {
        const char* label;
        int dragged;
        int target;
        int rule;
    } cases[] = {
        {"cue sheet onto cue sheet folder", 10, 9, 3},
        {"cue sheet onto cue", 10, 13, 0},
        {"effect onto bus", 58, 56, 3},
        {"global Taven onto reference Taven folder", 33, 47, 3},
        {"global Taven onto cue", 33, 13, 2},
        {"waveform sub-folder onto waveform folder", 27, 26, 3},
        {"work-unit sub-folder onto work-unit folder", 39, 38, 1},
        {"cue onto category", 13, 6, 2},
        {"sound-instrument folder dragged", 82, 83, 0},
        {"beat-sync label folder dragged", 65, 64, 0},
        {"label onto beat-sync label folder", 64, 65, 3},
        {"object without attribute dragged", 89, 13, 0},
        {"cue onto object without attribute", 13, 89, 0},
        {"empty row", 9, 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookUpDragDropRule(c.dragged, c.target), c.rule) << c.label;
}

TEST(StartupDataTest, PluginLibraryNames)
{
    EXPECT_EQ(AacEncoderLibraryName, "QivAACEncoder");
    EXPECT_EQ(VibrelEffectPluginName, "QivVibrelEffect");
    EXPECT_EQ(VibrelImmersionTsEffectPluginName, "QivVibrelImmersionTsEffect");
    EXPECT_EQ(VibrelImmersionTsEffectPluginName.size(), 26u);
}
