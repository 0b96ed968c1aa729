#include "build/tables/KcbRowHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;

namespace {

// A list of second bases, so that an entry and the object it is compared
// with differ in address by the first base.
struct First {
    int first = 0;
};
struct Second {
    int second = 0;
};
struct Both : First, Second {};

// The rows RowOf gives for every entry, a repeated one, one not listed and
// none.
std::vector<std::uint16_t> Rows(const std::vector<Second*>& list, const std::vector<std::unique_ptr<Both>>& objects,
                                const Both* missing)
{
    std::vector<std::uint16_t> rows;
    for (const auto& object : objects)
        rows.push_back(RowOf(list, static_cast<const Both*>(object.get())));
    rows.push_back(RowOf(list, missing));
    rows.push_back(RowOf(list, static_cast<const Both*>(nullptr)));
    return rows;
}

TEST(KcbRowHelpers, IndexedRowsAreTheRowsOfAScan)
{
    std::vector<std::unique_ptr<Both>> objects;
    std::vector<Second*> list;
    for (int i = 0; i < 200; ++i) {
        objects.push_back(std::make_unique<Both>());
        list.push_back(objects.back().get());
    }
    // A repeat keeps its first row; a null entry matches nothing.
    list.push_back(objects[7].get());
    list.insert(list.begin() + 3, nullptr);
    const Both missing;
    const std::vector<std::uint16_t> scanned = Rows(list, objects, &missing);
    ASSERT_EQ(scanned[7], 8);
    ASSERT_EQ(scanned[200], kNoRow);

    const RowIndexScope scope;
    EXPECT_EQ(Rows(list, objects, &missing), scanned);
    // A list that grows while the scope is open is indexed again.
    objects.push_back(std::make_unique<Both>());
    list.push_back(objects.back().get());
    EXPECT_EQ(RowOf(list, static_cast<const Both*>(objects.back().get())), list.size() - 1);
    // A short list is scanned, inside the scope too.
    const std::vector<Second*> few{objects[1].get(), objects[0].get()};
    EXPECT_EQ(RowOf(few, static_cast<const Both*>(objects[0].get())), 1);
}

TEST(KcbRowHelpers, EntriesPastSixteenBitRowsHaveNone)
{
    std::vector<int> values(kNoRow + 10);
    std::vector<const int*> list;
    for (const int& value : values)
        list.push_back(&value);
    const std::uint16_t outside = RowOf(list, &values.back());
    const RowIndexScope scope;
    EXPECT_EQ(RowOf(list, &values.back()), outside);
    EXPECT_EQ(outside, kNoRow);
    EXPECT_EQ(RowOf(list, &values[kNoRow - 1]), kNoRow - 1);
}

} // namespace
