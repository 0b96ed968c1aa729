#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace QivTest {

// Path of a configuration binary of the sample project in the test fixtures
// (the build tests keep them current).
inline std::string SampleKcfPath(const std::string& name = "SampleGame-1.33.kcf")
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    return std::string(fixtures != nullptr ? fixtures : "../fixtures") + "/kcf/" + name;
}

inline std::vector<std::uint8_t> ReadSampleKcf(const std::string& name = "SampleGame-1.33.kcf")
{
    const std::string path = SampleKcfPath(name);
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace QivTest
