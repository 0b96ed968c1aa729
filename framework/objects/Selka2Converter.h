#pragma once

#include <string>
#include <vector>

// The text form of every value that a field can hold: what project files,
// CSV imports and scripts read and write.
namespace Qivx::Selka::Selka2Converter {

// List texts: the elements joined by "," without blanks or quoting (floats
// with 7 significant digits).
std::string JoinInts(const std::vector<int>& values);
std::string JoinFloats(const std::vector<float>& values);
std::string JoinStrings(const std::vector<std::string>& values);
// Split at every ","; empty pieces are skipped. A number that cannot be read
// throws std::invalid_argument or std::out_of_range and leaves `values`
// unchanged. False only when `values` is null.
bool SplitInts(const std::string& text, std::vector<int>* values);
bool SplitFloats(const std::string& text, std::vector<float>* values);
bool SplitStrings(const std::string& text, std::vector<std::string>* values);

} // namespace Qivx::Selka::Selka2Converter
