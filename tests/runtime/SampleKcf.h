#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/data/QivKestoExKcf.h"

namespace QivTest {

// Path of a configuration binary of the sample project in the test fixtures
// (the build tests keep them current).
inline std::string SampleKcfPath(const std::string& name = "SampleGame-1.33.kcf")
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    return std::string(fixtures != nullptr ? fixtures : "../fixtures") + "/kcf/" + name;
}

inline std::vector<std::uint8_t> ReadSampleFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> ReadSampleKcf(const std::string& name = "SampleGame-1.33.kcf")
{
    return ReadSampleFile(SampleKcfPath(name));
}

// A cue-sheet binary of the sample project in the test fixtures.
inline std::vector<std::uint8_t> ReadSampleKcb(const std::string& name = "BGM-newest.kcb")
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    return ReadSampleFile(std::string(fixtures != nullptr ? fixtures : "../fixtures") + "/kcb/" + name);
}

// Where the library finds configuration bytes held in memory; the bytes must
// outlive the location.
inline QivKestoExKcfLocation KcfInMemory(std::vector<std::uint8_t>& kcf)
{
    return QivKestoExKcfLocation{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, kcf.data(), nullptr, 0,
                                 static_cast<std::int64_t>(kcf.size())};
}

} // namespace QivTest
