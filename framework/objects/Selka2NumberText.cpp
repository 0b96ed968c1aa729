#include "framework/objects/Selka2NumberText.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <type_traits>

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

IntegerPrefix ReadIntegerPrefix(const std::string& text, const char* function, std::size_t* end = nullptr)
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
    if (end)
        *end = at;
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

// An unsigned reader for a type whose range is [0, limit]. A negative number
// is out of range: wrapping it, as the standard reader does, would turn "-1"
// into the largest value, a number nobody typed.
unsigned long long ReadUnsigned(const std::string& text, unsigned long long limit, const char* function,
                                std::size_t* end = nullptr)
{
    IntegerPrefix prefix = ReadIntegerPrefix(text, function, end);
    if (prefix.overflow || prefix.magnitude > limit || (prefix.negative && prefix.magnitude != 0))
        throw std::out_of_range(function);
    return prefix.magnitude;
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

// printf's "%.<precision>g" of a number given by its significant digits
// (trailing zeros allowed) and the decimal exponent of the first one.
void FormatGeneral(bool negative, std::string_view digits, int exponent, int precision, std::string& text)
{
    while (digits.size() > 1 && digits.back() == '0')
        digits.remove_suffix(1);
    text.clear();
    if (negative)
        text += '-';
    if (exponent < -4 || exponent >= precision) {
        text += digits[0];
        if (digits.size() > 1) {
            text += '.';
            text.append(digits.substr(1));
        }
        text += 'e';
        text += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            text += '0';
        text += std::to_string(magnitude);
        return;
    }
    if (exponent < 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text.append(digits);
        return;
    }
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
        text.append(digits);
        text.append(whole - digits.size(), '0');
        return;
    }
    text.append(digits.substr(0, whole));
    text += '.';
    text.append(digits.substr(whole));
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The digits and the decimal exponent of the shortest exact text of the
// value's magnitude; false when it has more than `most` digits.
template <class T>
bool ShortestDigits(T magnitude, std::size_t most, char* digits, std::size_t& count, int& exponent)
{
    char shortest[40];
    const char* const end =
        std::to_chars(shortest, shortest + sizeof shortest, magnitude, std::chars_format::scientific).ptr;
    // The form is "d[.ddd]e±dd".
    count = 0;
    const char* at = shortest;
    for (; at != end && *at != 'e'; ++at) {
        if (*at == '.')
            continue;
        if (count == most)
            return false;
        digits[count++] = *at;
    }
    if (at == end || ++at == end)
        return false;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+')
        ++at;
    if (at == end)
        return false;
    int power = 0;
    for (; at != end; ++at)
        power = power * 10 + (*at - '0');
    exponent = negative ? -power : power;
    return true;
}

// A float's value at 7 significant digits: its shortest exact text when
// that has no more digits and begins with at most a 7, where half a unit in
// the seventh digit is wider than the float's own rounding (a power of ten
// aside, below which the digits are finer).
bool FloatShortestSevenDigits(float value, std::string& text)
{
    const float magnitude = std::fabs(value);
    if (!(magnitude >= 1e-30f && magnitude <= 1e30f))
        return false;
    char digits[8];
    std::size_t count = 0;
    int exponent = 0;
    if (!ShortestDigits(magnitude, 7, digits, count, exponent) || digits[0] > '7' || (count == 1 && digits[0] == '1'))
        return false;
    FormatGeneral(value < 0, std::string_view(digits, count), exponent, 7, text);
    return true;
}

// A float's value at 7 significant digits, rounded from the value scaled
// by an exact power of ten; false near a tie, where the scaling's own
// rounding could decide, and outside the plain range.
bool FloatSevenDigits(double value, std::string& text)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-15 && magnitude < 1e28))
        return false;
    int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int shift = 6 - exponent;
        if (shift > 22 || shift < -22)
            return false;
        const double scaled = shift >= 0 ? magnitude * kPowersOfTen[shift] : magnitude / kPowersOfTen[-shift];
        if (scaled < 1e6) {
            --exponent;
            continue;
        }
        if (scaled >= 1e7) {
            ++exponent;
            continue;
        }
        const double below = std::floor(scaled);
        const double fraction = scaled - below;
        if (std::fabs(fraction - 0.5) < 1e-6)
            return false;
        long long number = static_cast<long long>(below) + (fraction > 0.5 ? 1 : 0);
        if (number == 10000000) {
            number = 1000000;
            ++exponent;
        }
        char digits[8];
        std::to_chars(digits, digits + sizeof digits, number);
        FormatGeneral(value < 0, std::string_view(digits, 7), exponent, 7, text);
        return true;
    }
    return false;
}

// A double's value at 15 significant digits: when its shortest exact text
// has no more digits, that text is the rounded value, since half a unit in
// the fifteenth digit is wider than the double's own rounding.
bool DoubleFifteenDigits(double value, std::string& text)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-300 && magnitude <= 1e300))
        return false;
    char digits[16];
    std::size_t count = 0;
    int exponent = 0;
    if (!ShortestDigits(magnitude, 15, digits, count, exponent))
        return false;
    FormatGeneral(value < 0, std::string_view(digits, count), exponent, 15, text);
    return true;
}

// The stream's default notation is printf's "%g", which the character
// conversion gives without the locale and without a stream. A precision of 0
// counts as 1 in both. The precisions of files take quicker ways. True when
// the text is known to read back as the value: a whole number, or the
// shortest exact digits.
bool FloatingToText(double value, int precision, std::string& text, bool single)
{
    // A whole number of at most `precision` digits is its own text.
    const double limit = precision == 7 ? 1e7 : precision == 15 ? 1e15 : 0.0;
    if (std::fabs(value) < limit && value == std::trunc(value) && (value != 0.0 || !std::signbit(value))) {
        char digits[24];
        text.assign(digits, std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr);
        return true;
    }
    if (single && precision == 7) {
        if (FloatShortestSevenDigits(static_cast<float>(value), text))
            return true;
        if (FloatSevenDigits(value, text))
            return false;
    }
    if (precision == 15 && DoubleFifteenDigits(value, text))
        return true;
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general,
                                      precision < 0 ? 6 : precision);
    if (result.ec != std::errc()) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << std::setprecision(precision) << value;
        text = out.str();
        return false;
    }
    text.assign(digits, result.ptr);
    return false;
}

// Whether the whole text reads back as the value, bit for bit; a NaN as any
// NaN of the same sign, since no text carries a payload.
template <class T, class Bits>
bool ReadsBack(const std::string& text, T value)
{
    T back = 0;
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, back, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    if (std::isnan(value))
        return std::isnan(back) && std::signbit(back) == std::signbit(value);
    return std::bit_cast<Bits>(back) == std::bit_cast<Bits>(value);
}

// A text of at most `precision` significant digits in the stream's notation
// where it reads back as the value; otherwise the value's shortest exact
// digits in the same notation, with as many digits as they need.
template <class T, class Bits>
void ValueText(T value, int precision, std::string& text)
{
    if (FloatingToText(value, precision, text, std::is_same_v<T, float>) || ReadsBack<T, Bits>(text, value))
        return;
    char digits[40];
    std::size_t count = 0;
    int exponent = 0;
    if (!std::isfinite(value) || !ShortestDigits(std::fabs(value), sizeof digits, digits, count, exponent))
        return;
    FormatGeneral(std::signbit(value), std::string_view(digits, count), exponent,
                  std::max(precision, static_cast<int>(count)), text);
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
    ValueText<float, std::uint32_t>(value, precision, text);
    return text;
}

std::string DoubleToString(double value, int precision)
{
    std::string text;
    ValueText<double, std::uint64_t>(value, precision, text);
    return text;
}

void FloatToText(float value, int precision, std::string& text)
{
    ValueText<float, std::uint32_t>(value, precision, text);
}

void DoubleToText(double value, int precision, std::string& text)
{
    ValueText<double, std::uint64_t>(value, precision, text);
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

bool TryStringToULong(const std::string& text, unsigned int& value, std::size_t& end)
{
    value = 0;
    end = 0;
    try {
        value = static_cast<unsigned int>(ReadUnsigned(text, std::numeric_limits<std::uint32_t>::max(), "stoul", &end));
        return true;
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    end = 0;
    return false;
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
