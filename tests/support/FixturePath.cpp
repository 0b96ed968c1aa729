#include "tests/support/FixturePath.h"

#include <cstdlib>

namespace QivTest {

std::string FixturePath(const std::string& relativePath)
{
    const char* root = std::getenv("QIV_TEST_FIXTURES");
    return std::string(root != nullptr ? root : "tests/fixtures") + "/" + relativePath;
}

} // namespace QivTest
