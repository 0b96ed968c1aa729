#include "framework/objects/Selka2NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iomanip>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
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
    EXPECT_EQ(FloatToString(0.1f, 7), "0.1");
    EXPECT_EQ(FloatToString(1.0f / 3.0f, 7), "0.3333333");
    EXPECT_EQ(FloatToString(1e-5f, 7), "1e-05");
    EXPECT_EQ(FloatToString(123456789.0f, 7), "1.234568e+08");
    EXPECT_EQ(DoubleToString(0.1, 15), "0.1");
    EXPECT_EQ(DoubleToString(1.0 / 3.0, 15), "0.333333333333333");
    EXPECT_EQ(DoubleToString(1e21, 15), "1e+21");
    EXPECT_EQ(DoubleToString(1e20, 15), "1e+20");
    // Digits that would round past the largest finite value give way to the
    // shortest exact text.
    constexpr double kMax = std::numeric_limits<double>::max();
    EXPECT_EQ(DoubleToString(kMax, 15), "1.7976931348623157e+308");
    EXPECT_EQ(DoubleToString(-kMax, 15), "-1.7976931348623157e+308");
    EXPECT_EQ(DoubleToString(std::nextafter(kMax, 0.0), 15), "1.7976931348623155e+308");
    EXPECT_EQ(DoubleToString(1.797693134862315e308, 15), "1.79769313486231e+308");
    EXPECT_EQ(DoubleToString(kMax, 1), "1.7976931348623157e+308");
    EXPECT_EQ(DoubleToString(kMax, 6), "1.79769e+308");
    EXPECT_EQ(FloatToString(std::numeric_limits<float>::max(), 7), "3.402823e+38");
    EXPECT_EQ(FloatToString(std::numeric_limits<float>::max(), 4), "3.4028235e+38");
    EXPECT_EQ(FloatToString(-std::numeric_limits<float>::max(), 4), "-3.4028235e+38");
}

// Files written before must come out byte for byte the same: the texts are
// those of a classic-locale stream, over odd values and many bit patterns.
TEST(Selka2NumberTextTest, FloatingTextsMatchTheStreamNotation)
{
    // Every text but one that reads back past the largest finite value,
    // which is tested above.
    auto streamed = [](auto value, int precision) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << std::setprecision(precision) << value;
        std::string text = out.str();
        decltype(value) back = 0;
        if (std::isfinite(value) &&
            std::from_chars(text.data(), text.data() + text.size(), back).ec == std::errc::result_out_of_range) {
            char shortest[40];
            text.assign(shortest, std::to_chars(shortest, shortest + sizeof shortest, value).ptr);
        }
        return text;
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
    // Seven digits, or nine where the seven would read back as another text.
    auto streamedFloat = [&](float single, int precision) {
        const std::string text = streamed(single, precision);
        if (precision != 7 || !std::isfinite(single) || streamed(std::strtof(text.c_str(), nullptr), 7) == text)
            return text;
        return streamed(single, 9);
    };
    for (float single : singles)
        ASSERT_EQ(FloatToString(single, 7), streamedFloat(single, 7)) << single;
    for (double value : values) {
        const float single = static_cast<float>(value);
        for (int precision : {0, 1, 6, 7, 15, 17}) {
            ASSERT_EQ(FloatToString(single, precision), streamedFloat(single, precision)) << value << " " << precision;
            ASSERT_EQ(DoubleToString(value, precision), streamed(value, precision)) << value << " " << precision;
        }
    }
}

// A float's text, read back and written again, gives the same text: in the
// ranges where seven digits cannot tell neighbouring floats apart as well as
// elsewhere; ordinary values keep their seven-digit texts.
TEST(Selka2NumberTextTest, FloatTextsReadBackToThemselves)
{
    EXPECT_EQ(FloatToString(0.1f, 7), "0.1");
    EXPECT_EQ(FloatToString(1.0f / 3.0f, 7), "0.3333333");
    EXPECT_EQ(FloatToString(0.70710677f, 7), "0.7071068");
    int nineDigits = 0;
    for (float start : {1e28f, 9.9e27f, 8.6e9f, 9.99e9f, 9.0e12f, 9.5e15f, 1e3f, 0.9f, 1.5e-7f}) {
        float value = start;
        for (int step = 0; step < 2000; ++step, value = std::nextafter(value, 2.0f * start)) {
            const std::string text = FloatToString(value, 7);
            ASSERT_EQ(FloatToString(StringToFloat(text), 7), text) << value;
            nineDigits += text.size() > 12;
        }
    }
    EXPECT_GT(nineDigits, 0) << "the ranges above should need nine digits somewhere";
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
