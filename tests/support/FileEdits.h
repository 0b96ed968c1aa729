#pragma once

#include <string>

namespace QivTest {

// Replaces every occurrence of `from` in the file by `to`, byte for byte; a
// test failure when the file cannot be read or written or lacks `from`.
void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to);

} // namespace QivTest
