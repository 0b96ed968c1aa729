#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A built cue sheet's copy of its stream banks' headers (the table
// "StreamKwbHeader" in its header's "StreamKwbAfs2Header" cell) damaged as a
// disk or a tool could leave it.
namespace QivTest {

struct DamagedBankHeaderCopy {
    std::string what;
    std::vector<std::uint8_t> bytes;
    // What the runtime's refusal says of the damage.
    std::string said;
};

// The column "Header" dropped, retyped (data to U64, the same width; data
// to U32, another width, its description alone changed) and its first
// copy pointed just past its table.
std::vector<DamagedBankHeaderCopy> DamagedBankHeaderCopies(const std::vector<std::uint8_t>& kcb);

// The cue sheet with the first bank's copy emptied to size 0.
std::vector<std::uint8_t> WithEmptiedBankHeaderCopy(const std::vector<std::uint8_t>& kcb);

} // namespace QivTest
