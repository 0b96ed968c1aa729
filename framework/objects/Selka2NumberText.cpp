#include "framework/objects/Selka2NumberText.h"

#include <charconv>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace Qivx::Selka {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t SkipBlanks(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

struct IntegerPrefix {
    bool negative = false;
    unsigned long long magnitude = 0;
    bool overflow = false;
};

IntegerPrefix ReadIntegerPrefix(const std::string& text, const char* function)
{
    IntegerPrefix prefix;
    std::size_t at = SkipBlanks(text);
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        prefix.negative = text[at] == '-';
        ++at;
    }
    std::size_t firstDigit = at;
    constexpr unsigned long long kMax = std::numeric_limits<unsigned long long>::max();
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        unsigned digit = static_cast<unsigned>(text[at] - '0');
        if (prefix.magnitude > (kMax - digit) / 10)
            prefix.overflow = true;
        else
            prefix.magnitude = prefix.magnitude * 10 + digit;
    }
    if (at == firstDigit)
        throw std::invalid_argument(function);
    return prefix;
}

// A signed reader for a type whose range is [-limit - 1, limit].
long long ReadSigned(const std::string& text, unsigned long long limit, const char* function)
{
    IntegerPrefix prefix = ReadIntegerPrefix(text, function);
    unsigned long long bound = prefix.negative ? limit + 1 : limit;
    if (prefix.overflow || prefix.magnitude > bound)
        throw std::out_of_range(function);
    return static_cast<long long>(prefix.negative ? 0ull - prefix.magnitude : prefix.magnitude);
}

// An unsigned reader: a negative number wraps around, as the standard one does.
unsigned long long ReadUnsigned(const std::string& text, unsigned long long limit, const char* function)
{
    IntegerPrefix prefix = ReadIntegerPrefix(text, function);
    if (prefix.overflow || prefix.magnitude > limit)
        throw std::out_of_range(function);
    return (prefix.negative ? 0ull - prefix.magnitude : prefix.magnitude) & limit;
}

template <class T>
T ReadFloating(const std::string& text, const char* function)
{
    std::size_t at = SkipBlanks(text);
    if (at < text.size() && text[at] == '+') {
        ++at;
        if (at < text.size() && text[at] == '-')
            throw std::invalid_argument(function);
    }
    T value = 0;
    auto result = std::from_chars(text.data() + at, text.data() + text.size(), value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        throw std::invalid_argument(function);
    if (result.ec == std::errc::result_out_of_range)
        throw std::out_of_range(function);
    return value;
}

// The stream's default notation is printf's "%g", which the character
// conversion gives without the locale and without a stream. A precision of 0
// counts as 1 in both.
void FloatingToText(double value, int precision, std::string& text)
{
    char digits[64];
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general,
                                precision < 0 ? 6 : precision);
    if (result.ec != std::errc()) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << std::setprecision(precision) << value;
        text = out.str();
        return;
    }
    text.assign(digits, result.ptr);
}

} // namespace

std::string IntToStringPadded(int value, int width)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setfill('0') << std::setw(width) << value;
    return out.str();
}

std::string FloatToString(float value, int precision)
{
    std::string text;
    FloatingToText(value, precision, text);
    return text;
}

std::string DoubleToString(double value, int precision)
{
    std::string text;
    FloatingToText(value, precision, text);
    return text;
}

void FloatToText(float value, int precision, std::string& text)
{
    FloatingToText(value, precision, text);
}

void DoubleToText(double value, int precision, std::string& text)
{
    FloatingToText(value, precision, text);
}

int StringToInt(const std::string& text)
{
    return static_cast<int>(ReadSigned(text, std::numeric_limits<std::int32_t>::max(), "stoi"));
}

long StringToLong(const std::string& text)
{
    return static_cast<long>(ReadSigned(text, std::numeric_limits<std::int32_t>::max(), "stol"));
}

unsigned int StringToULong(const std::string& text)
{
    return static_cast<unsigned int>(ReadUnsigned(text, std::numeric_limits<std::uint32_t>::max(), "stoul"));
}

long long StringToInt64(const std::string& text)
{
    return ReadSigned(text, std::numeric_limits<long long>::max(), "stoll");
}

unsigned long long StringToUInt64(const std::string& text)
{
    return ReadUnsigned(text, std::numeric_limits<unsigned long long>::max(), "stoull");
}

float StringToFloat(const std::string& text)
{
    return ReadFloating<float>(text, "stof");
}

double StringToDouble(const std::string& text)
{
    return ReadFloating<double>(text, "stod");
}

} // namespace Qivx::Selka
