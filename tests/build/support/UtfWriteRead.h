#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "build/utf/QivUtfDefScript.h"
#include "tests/build/support/UtfTableReader.h"

namespace QivTest {

struct WrittenUtfTable {
    std::vector<std::uint8_t> bytes;
    std::uint32_t reportedSize = 0;
    UtfReadTable table;
};

// Serializes the table and reads the bytes back with the tests' reader, which
// fails the test when the bytes break the format.
WrittenUtfTable WriteAndRead(const Qivx::Zel2::TomToBinary::QivUtfDefScript& table,
                             std::string_view encoding = "utf-8", bool exactSize = false);

} // namespace QivTest
