#include "profiler/window/ItemFilter.h"

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace {

bool operator==(const FilterItem& a, const FilterItem& b)
{
    return a.enabled == b.enabled && a.itemKind == b.itemKind && a.matchMode == b.matchMode && a.text == b.text;
}

TEST(ItemFilter, StoredListRoundTripAndSkipsBadStrings)
{
    const std::vector<FilterItem> entries =
        ParseFilterItemList({"2,BGM,0,1", "4,Battle,1,0", "2,a,b,0,1", "2,BGM,0", "x,BGM,0,1", "2,BGM,y,1", "2,BGM,0,z",
                             "2,,0,1"});
    const std::vector<FilterItem> expected = {
        {true, 2, FilterItem::PartialMatch, "BGM"},
        {false, 4, FilterItem::CompleteMatch, "Battle"},
        {true, 2, FilterItem::PartialMatch, ""},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(entries[i] == expected[i]) << i;
    const std::vector<FilterItem> percent = {{true, 2, FilterItem::CompleteMatch, "100%2 %3"}};
    EXPECT_EQ(FormatFilterItemList(percent), QStringList{"2,100%2 %3,1,1"});
    const std::vector<FilterItem> again = ParseFilterItemList(FormatFilterItemList(expected));
    ASSERT_EQ(again.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(again[i] == expected[i]) << i;
}

} // namespace
} // namespace Qivx::Zel2::Profiler
