#pragma once

#include <cmath>
#include <string>

// Number texts of project files and value displays. Writing and reading never
// depend on the process's locale (a Qt program adopts the user's locale, and a
// decimal comma must not change what a file says).
namespace Qivx::Selka {

// The decimal value right-aligned in `width` characters, filled with '0';
// the fill goes before a minus sign.
std::string IntToStringPadded(int value, int width);
// The default stream notation with at most `precision` significant digits:
// 0.5 gives "0.5", 1e+20 stays in exponent form. Where those digits would
// read back as another value (0.100000008 at seven digits is "0.1"), the text
// has the value's shortest exact digits instead, in the same notation, so
// that every saved number loads bit for bit as it was.
std::string FloatToString(float value, int precision);
std::string DoubleToString(double value, int precision);
// The same texts into `text`, which keeps its storage.
void FloatToText(float value, int precision, std::string& text);
void DoubleToText(double value, int precision, std::string& text);

// Whether two floating values are the same number: equal and of one sign, so
// that 0 and -0 differ (a file must give either back) and a NaN is the same
// as nothing.
template <class T>
bool IsSameNumber(T value, T other)
{
    return value == other && std::signbit(value) == std::signbit(other);
}

// Readers with the rules of the standard std::sto* family: leading white space
// and a sign are accepted and characters after the number are ignored. They
// throw std::invalid_argument when the text does not begin with a number and
// std::out_of_range when the number does not fit the type. Unlike the
// standard readers, a negative number does not fit an unsigned type ("-1" is
// out of range, "-0" reads as 0). `long` and `unsigned long` values are 32
// bits wide in files and scripts, so StringToLong and StringToULong read into
// 32 bits.
int StringToInt(const std::string& text);
long StringToLong(const std::string& text);
unsigned int StringToULong(const std::string& text);
// StringToULong without exceptions: false, with 0, where it throws; `end` is
// the position after the number's last digit.
bool TryStringToULong(const std::string& text, unsigned int& value, std::size_t& end);
long long StringToInt64(const std::string& text);
unsigned long long StringToUInt64(const std::string& text);
float StringToFloat(const std::string& text);
double StringToDouble(const std::string& text);

} // namespace Qivx::Selka
