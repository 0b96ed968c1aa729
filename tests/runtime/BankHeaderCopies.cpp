#include "tests/runtime/BankHeaderCopies.h"

#include <algorithm>
#include <functional>

#include "tests/runtime/BigEndianBytes.h"
#include "tests/runtime/UtfTestTables.h"

namespace QivTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The cue sheet with its table of copies changed by `change`, written anew.
Bytes WithCopies(const Bytes& kcb, const std::function<Bytes(Table&)>& change)
{
    Table header = ReadTable(kcb.data(), kcb.size());
    Column& cell = header["StreamKwbAfs2Header"];
    const Bytes nested(cell.texts.at(0).begin(), cell.texts.at(0).end());
    Table copies = ReadTable(nested.data(), nested.size());
    cell.texts = {AsBlob(change(copies))};
    return header.Write();
}

} // namespace

std::vector<DamagedBankHeaderCopy> DamagedBankHeaderCopies(const Bytes& kcb)
{
    constexpr int kU64 = 6;
    constexpr int kU32 = 4;
    // The table's one column is described first, at byte 32.
    const auto retyped = [](int type) {
        return [type](Table& copies) {
            Bytes bytes = copies.Write();
            bytes.at(32) = static_cast<std::uint8_t>((bytes.at(32) & 0xF0) | type);
            return bytes;
        };
    };
    return {
        {"the column dropped", WithCopies(kcb,
                                          [](Table& copies) {
                                              copies.columns.clear();
                                              return copies.Write();
                                          }),
         "its table \"StreamKwbHeader\" has no column \"Header\""},
        {"the column retyped to U64", WithCopies(kcb, retyped(kU64)),
         "its table \"StreamKwbHeader\" has column \"Header\" of type U64, not DATA"},
        {"the column retyped to U32", WithCopies(kcb, retyped(kU32)),
         "its table \"StreamKwbHeader\" has column \"Header\" of type U32, not DATA"},
        {"the copy pointed past its table", WithCopies(kcb,
                                                       [](Table& copies) {
                                                           Bytes bytes = copies.Write();
                                                           const std::size_t row = 8 + BigAt(bytes, 10, 2);
                                                           const std::uint32_t end = 8 + BigAt(bytes, 4, 4);
                                                           const std::uint32_t pool = 8 + BigAt(bytes, 16, 4);
                                                           PutBigAt(bytes, row, end - pool, 4);
                                                           return bytes;
                                                       }),
         "row 0 of \"StreamKwbHeader\": \"Header\" is data out of reach"},
    };
}

Bytes WithEmptiedBankHeaderCopy(const Bytes& kcb)
{
    return WithCopies(kcb, [](Table& copies) {
        copies["Header"].texts.at(0).clear();
        return copies.Write();
    });
}

} // namespace QivTest
