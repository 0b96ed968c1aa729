#include "framework/objects/Selka2NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iomanip>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace Qivx::Selka;

TEST(Selka2NumberTextTest, WritesNumbers)
{
    EXPECT_EQ(IntToStringPadded(5, 3), "005");
    EXPECT_EQ(IntToStringPadded(-5, 4), "00-5");
    EXPECT_EQ(IntToStringPadded(123, 0), "123");
    EXPECT_EQ(IntToStringPadded(12345, 2), "12345");

    EXPECT_EQ(FloatToString(1.5f, 7), "1.5");
    EXPECT_EQ(FloatToString(1e-5f, 7), "1e-05");
    EXPECT_EQ(DoubleToString(1e21, 15), "1e+21");
    EXPECT_EQ(DoubleToString(1e20, 15), "1e+20");
    // Digits that would round past the largest finite value give way to the
    // shortest exact text, as any that read back as another value do.
    constexpr double kMax = std::numeric_limits<double>::max();
    EXPECT_EQ(DoubleToString(kMax, 15), "1.7976931348623157e+308");
    EXPECT_EQ(DoubleToString(-kMax, 15), "-1.7976931348623157e+308");
    EXPECT_EQ(DoubleToString(std::nextafter(kMax, 0.0), 15), "1.7976931348623155e+308");
    EXPECT_EQ(DoubleToString(1.797693134862315e308, 15), "1.797693134862315e+308");
    EXPECT_EQ(DoubleToString(kMax, 1), "1.7976931348623157e+308");
    EXPECT_EQ(DoubleToString(kMax, 6), "1.7976931348623157e+308");
    EXPECT_EQ(FloatToString(-std::numeric_limits<float>::max(), 4), "-3.4028235e+38");
}

// Seven digits for a float and fifteen for a double wherever they read back
// as the value itself; the shortest exact digits, in the same notation,
// wherever they would give another value.
TEST(Selka2NumberTextTest, NumbersAtTheDigitBoundariesReadBackBitForBit)
{
    constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfF = std::numeric_limits<float>::infinity();
    const std::pair<float, const char*> singles[] = {
        {0.1f, "0.1"},
        {1.0f, "1"},
        {100.5f, "100.5"},
        {-0.0f, "-0"},
        {0.0f, "0"},
        {1e20f, "1e+20"},
        {std::nextafter(0.1f, 1.0f), "0.10000001"}, // 0.100000008
        {0.99999994f, "0.99999994"},                // written as 0.9999999 it loaded as 0.99999988
        {1.0f / 3.0f, "0.33333334"},
        {std::numeric_limits<float>::min(), "1.1754944e-38"},
        {std::numeric_limits<float>::denorm_min(), "1.401298e-45"},
        {3e-39f, "3.000001e-39"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {16777218.0f, "16777218"},
        {123456789.0f, "1.2345679e+08"},
        {123456800.0f, "1.234568e+08"},
        {kInfF, "inf"},
        {-kInfF, "-inf"},
        {kNanF, "nan"},
        {-kNanF, "-nan"},
    };
    for (const auto& [value, text] : singles) {
        EXPECT_EQ(FloatToString(value, 7), text);
        const float back = StringToFloat(text);
        if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(back) && std::signbit(back) == std::signbit(value)) << text;
        } else {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(value)) << text;
        }
    }
    const std::pair<double, const char*> doubles[] = {
        {0.1, "0.1"},
        {-0.0, "-0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
        {123456.75, "123456.75"},
        {9007199254740993.0, "9007199254740992"},
    };
    for (const auto& [value, text] : doubles) {
        EXPECT_EQ(DoubleToString(value, 15), text);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(StringToDouble(text)), std::bit_cast<std::uint64_t>(value)) << text;
    }
}

// Files written before must come out byte for byte the same: wherever the
// classic-locale stream's text reads back as the value, it is the text;
// elsewhere the text reads back exactly with no more digits than needed.
TEST(Selka2NumberTextTest, FloatingTextsMatchTheStreamNotationWhereItReadsBack)
{
    // The stream's default notation is printf's "%g" (the C library's
    // locale is the classic one here).
    ASSERT_STREQ(std::localeconv()->decimal_point, ".");
    auto streamed = [](auto value, int precision) {
        char text[64];
        const int size = std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        return std::string(text, static_cast<std::size_t>(size));
    };
    auto readsBack = [](const std::string& text, auto value) {
        decltype(value) back = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size())
            return false;
        return std::isnan(value) ? std::isnan(back) : std::memcmp(&back, &value, sizeof value) == 0;
    };
    // The number of significant digits of a text in either notation.
    auto digitsOf = [](std::string_view text) {
        text = text.substr(0, text.find('e'));
        const std::size_t first = text.find_first_of("123456789");
        const std::size_t last = text.find_last_of("123456789");
        if (first == std::string_view::npos)
            return std::size_t{1};
        const std::size_t point = text.find('.');
        return last - first + 1 - (point != std::string_view::npos && point > first && point < last ? 1 : 0);
    };
    auto check = [&](auto value, int precision, const std::string& text) {
        const std::string stream = streamed(value, precision);
        if (readsBack(stream, value))
            return text == stream ? ::testing::AssertionSuccess()
                                  : ::testing::AssertionFailure() << text << " for the stream's " << stream;
        char shortest[40];
        const std::string_view exact(shortest, static_cast<std::size_t>(
                                                   std::to_chars(shortest, shortest + sizeof shortest, value,
                                                                 std::chars_format::scientific)
                                                       .ptr -
                                                   shortest));
        const std::size_t needed = digitsOf(exact);
        if (!readsBack(text, value) || digitsOf(text) != needed)
            return ::testing::AssertionFailure() << text << " for " << exact;
        // The stream's notation at as many digits, where that reads back.
        const std::string wider = streamed(value, static_cast<int>(std::max(needed, std::size_t(precision))));
        if (readsBack(wider, value) && wider != text)
            return ::testing::AssertionFailure() << text << " for the stream's " << wider;
        return ::testing::AssertionSuccess();
    };
    std::vector<double> values = {0.0, -0.0, 1e-300, 5e-324, -2.5e-310, 1e15, 1e16, 123456.75, 9.9999995,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                                  // whole numbers about the widths of 7 and 15 digits
                                  1.0, -5.0, 9999999.0, 1e7, -1e7, 12345678.0, 999999999999999.0, -1e15,
                                  9007199254740993.0};
    std::uint64_t bits = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        values.push_back(static_cast<double>(bits % 2000000) / 1000.0 - 1000.0);
    }
    std::vector<float> singles = {1234567.5f, 8388607.5f, 9999999.0f, 0.99999995f, 1e-5f, 123456789.0f,
                                  -0.0f,      1.0f,       -9999999.0f, 1e7f,        16777216.0f};
    for (int i = 0; i < 200000; ++i) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        const auto word = static_cast<std::uint32_t>(bits);
        float single;
        std::memcpy(&single, &word, sizeof single);
        singles.push_back(single);
        singles.push_back(static_cast<float>(word % 100000000) / 1000.0f);
    }
    for (float single : singles)
        ASSERT_TRUE(check(single, 7, FloatToString(single, 7))) << single;
    for (double value : values) {
        const float single = static_cast<float>(value);
        for (int precision : {0, 1, 6, 7, 15, 17}) {
            ASSERT_TRUE(check(single, std::max(precision, 1), FloatToString(single, precision)))
                << value << " " << precision;
            ASSERT_TRUE(check(value, std::max(precision, 1), DoubleToString(value, precision)))
                << value << " " << precision;
        }
    }
}

// Runs of neighbouring floats, where seven digits cannot tell them apart as
// well as where they can: each text reads back as its own float.
TEST(Selka2NumberTextTest, NeighbouringFloatsKeepTheirOwnTexts)
{
    int longer = 0;
    for (float start : {1e28f, 9.9e27f, 8.6e9f, 9.99e9f, 9.0e12f, 9.5e15f, 1e3f, 0.9f, 1.5e-7f, 1.2e-38f}) {
        float value = start;
        for (int step = 0; step < 2000; ++step, value = std::nextafter(value, 2.0f * start)) {
            const std::string text = FloatToString(value, 7);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(StringToFloat(text)), std::bit_cast<std::uint32_t>(value)) << text;
            longer += text.find('e') == std::string::npos ? text.size() > 9 : text.find('e') > 8;
        }
    }
    EXPECT_GT(longer, 0) << "the runs above should need more than seven digits somewhere";
}

// A decimal comma in the program's locale must not reach a file.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(Selka2NumberTextTest, IgnoresTheGlobalLocale)
{
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    std::string text = DoubleToString(1.5, 15);
    std::locale::global(previous);
    EXPECT_EQ(text, "1.5");
}

template <class T>
struct ReadCase {
    const char* text;
    T value;
};

TEST(Selka2NumberTextTest, ReadsLikeTheStandardReaders)
{
    for (auto c : {ReadCase<int>{"42", 42}, {" 42", 42}, {"42abc", 42}, {"+7", 7}, {"-2147483648", INT32_MIN},
                   {"\t-3x", -3}})
        EXPECT_EQ(StringToInt(c.text), c.value) << c.text;
    EXPECT_EQ(StringToLong("-2147483648"), -2147483648L);
    EXPECT_EQ(StringToULong("4294967295"), 4294967295u);
    EXPECT_EQ(StringToInt64("-9223372036854775808"), std::numeric_limits<long long>::min());
    EXPECT_EQ(StringToUInt64("18446744073709551615"), std::numeric_limits<unsigned long long>::max());
    EXPECT_EQ(StringToFloat(" 1.5e2x"), 150.0f);
    EXPECT_EQ(StringToFloat("+.5"), 0.5f);
    EXPECT_TRUE(std::isnan(StringToDouble("nan")));
    EXPECT_EQ(StringToDouble("-1e+21"), -1e21);
}

// Each reader over the texts at the edges of its type: a number outside the
// range throws, a negative one for an unsigned type included (no wrapping).
template <class T, class Read>
void ExpectEdges(Read read, const char* largest, const char* pastLargest, const char* smallest,
                 const char* pastSmallest)
{
    const T none = 0;
    struct Edge {
        std::string text;
        std::optional<T> value;
    };
    const std::vector<Edge> edges = {
        {"-0", none},
        {"+5", T(5)},
        {" 7", T(7)},
        {"7x", T(7)},
        {largest, std::numeric_limits<T>::max()},
        {pastLargest, std::nullopt},
        {smallest, std::numeric_limits<T>::min()},
        {pastSmallest, std::nullopt},
    };
    for (const Edge& edge : edges) {
        if (edge.value)
            EXPECT_EQ(read(edge.text), *edge.value) << edge.text;
        else
            EXPECT_THROW(read(edge.text), std::out_of_range) << edge.text;
    }
}

TEST(Selka2NumberTextTest, NumbersOutsideTheTypeAreOutOfRange)
{
    ExpectEdges<std::int32_t>(StringToInt, "2147483647", "2147483648", "-2147483648", "-2147483649");
    ExpectEdges<std::uint32_t>(StringToULong, "4294967295", "4294967296", "0", "-1");
    ExpectEdges<long long>(StringToInt64, "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                           "-9223372036854775809");
    ExpectEdges<unsigned long long>(StringToUInt64, "18446744073709551615", "18446744073709551616", "0", "-1");
    EXPECT_THROW(StringToULong("-4294967295"), std::out_of_range);
    EXPECT_THROW(StringToUInt64("-18446744073709551616"), std::out_of_range);

    unsigned int value = 9;
    std::size_t end = 0;
    EXPECT_FALSE(TryStringToULong("-1", value, end));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(TryStringToULong(" 12x", value, end));
    EXPECT_EQ(value, 12u);
    EXPECT_EQ(end, 3u);
}

TEST(Selka2NumberTextTest, RejectsWhatTheStandardReadersReject)
{
    using Reader = std::function<void(const std::string&)>;
    const Reader readers[] = {
        [](const std::string& t) { StringToInt(t); },    [](const std::string& t) { StringToLong(t); },
        [](const std::string& t) { StringToULong(t); },  [](const std::string& t) { StringToInt64(t); },
        [](const std::string& t) { StringToUInt64(t); }, [](const std::string& t) { StringToFloat(t); },
        [](const std::string& t) { StringToDouble(t); },
    };
    for (const Reader& read : readers) {
        for (const char* text : {"", "abc", " ", "-", "+-1", "x1"})
            EXPECT_THROW(read(text), std::invalid_argument) << text;
    }
    EXPECT_THROW(StringToInt("2147483648"), std::out_of_range);
    EXPECT_THROW(StringToInt("-2147483649"), std::out_of_range);
    EXPECT_THROW(StringToLong("3000000000"), std::out_of_range);
    EXPECT_THROW(StringToULong("4294967296"), std::out_of_range);
    EXPECT_THROW(StringToInt64("9223372036854775808"), std::out_of_range);
    EXPECT_THROW(StringToUInt64("18446744073709551616"), std::out_of_range);
    EXPECT_THROW(StringToFloat("1e39"), std::out_of_range);
    EXPECT_THROW(StringToDouble("1e400"), std::out_of_range);
}

} // namespace
