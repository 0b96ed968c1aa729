#pragma once

#include <string>

// Number texts of project files and value displays. Writing and reading never
// depend on the process's locale (a Qt program adopts the user's locale, and a
// decimal comma must not change what a file says).
namespace Qivx::Selka {

// The decimal value right-aligned in `width` characters, filled with '0';
// the fill goes before a minus sign.
std::string IntToStringPadded(int value, int width);
// The default stream notation with at most `precision` significant digits:
// 0.5 gives "0.5", 1e+20 stays in exponent form. A float text of seven or
// eight digits that would read back as a value of another text has nine. A
// value whose digits would round past the type's largest finite value has its
// shortest exact text.
std::string FloatToString(float value, int precision);
std::string DoubleToString(double value, int precision);
// The same texts into `text`, which keeps its storage.
void FloatToText(float value, int precision, std::string& text);
void DoubleToText(double value, int precision, std::string& text);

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
