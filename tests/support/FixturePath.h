#pragma once

#include <string>

namespace QivTest {

// The path of a file under tests/fixtures, as the test runner gives it.
std::string FixturePath(const std::string& relativePath);

} // namespace QivTest
