#pragma once

#include "profiler-console/ConsoleOptions.h"
#include "profiler/core/Profiler.h"

#include <string>
#include <vector>

// The console profiler's CSV options and the request it hands the core.
namespace Qivx::Zel2::Profiler::Console {

inline constexpr const char* kCsvLongName = "--output-csv";
inline constexpr const char* kCsvShortName = "-csv";

// The pieces between every separator, empty ones kept ("a,,b" gives three).
std::vector<std::string> SplitText(const std::string& text, char separator);

bool ParseOutputCsv(const ArgumentList& arguments, int& index);
bool ParseCsvPageRange(const ArgumentList& arguments, int& index);
bool ParseCsvFileName(const ArgumentList& arguments, int& index);
bool ParseCsvRoot(const ArgumentList& arguments, int& index);
bool ParseItemFilter(const ArgumentList& arguments, int& index);
bool ParseActionFilter(const ArgumentList& arguments, int& index);
bool ParseItemAllow(const ArgumentList& arguments, int& index);
bool ParseActionAllow(const ArgumentList& arguments, int& index);

// False, with its message, when a filter and an allow list of one kind are
// both given.
bool CheckFilterAllowExclusion();

// Exports the options' CSV source folder through the instance; false when
// no file was written (the instance's message said why, naming it).
bool RunCsvExport(Profiler* profiler);

} // namespace Qivx::Zel2::Profiler::Console
