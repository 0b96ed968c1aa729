#include "profiler/window/ItemFilter.h"

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace {

TEST(ItemFilter, KeepsItemsMatchingAnEnabledEntryOfTheirKind)
{
    const std::vector<ItemFilterEntry> entries = {
        {true, ItemFilterEntry::CompleteMatch, 2, "BGM_Title"},
        {true, ItemFilterEntry::PartialMatch, 4, "Battle_Sheet"},
        {false, ItemFilterEntry::CompleteMatch, 2, "Voice"},
    };
    struct Case {
        bool logging;
        bool enabled;
        int kind;
        const char* name;
        bool filteredOut;
    } cases[] = {
        {false, true, 2, "BGM_Title", false},
        {false, true, 2, "BGM", true},           // a complete match wants the whole name
        {false, true, 4, "Battle", false},       // the entry's text contains the name
        {false, true, 4, "battle", true},        // with case
        {false, true, 4, "Battle_Sheet_2", true},
        {false, true, 2, "Voice", true},         // a disabled entry matches nothing
        {false, true, 4, "BGM_Title", true},     // another kind
        {true, true, 2, "Anything", false},      // not while logging
        {false, false, 2, "Anything", false},    // nor when switched off
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFilteredOut(c.logging, c.enabled, entries, c.kind, c.name), c.filteredOut) << c.name;
    EXPECT_TRUE(IsFilteredOut(false, true, {}, 2, "BGM")) << "an empty list keeps nothing";
}

TEST(ItemFilter, StoredListRoundTripAndSkipsBadStrings)
{
    const std::vector<ItemFilterEntry> entries =
        ParseFilterItemList({"2,BGM,0,1", "4,Battle,1,0", "2,a,b,0,1", "2,BGM,0", "x,BGM,0,1", "2,BGM,y,1", "2,BGM,0,z",
                             "2,,0,1"});
    const std::vector<ItemFilterEntry> expected = {
        {true, ItemFilterEntry::PartialMatch, 2, "BGM"},
        {false, ItemFilterEntry::CompleteMatch, 4, "Battle"},
        {true, ItemFilterEntry::PartialMatch, 2, ""},
    };
    EXPECT_EQ(entries, expected);
    const std::vector<ItemFilterEntry> percent = {{true, ItemFilterEntry::CompleteMatch, 2, "100%2 %3"}};
    EXPECT_EQ(FormatFilterItemList(percent), QStringList{"2,100%2 %3,1,1"});
    EXPECT_EQ(ParseFilterItemList(FormatFilterItemList(expected)), expected);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
