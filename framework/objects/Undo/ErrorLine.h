#pragma once

#include <string>

namespace Qivx::Selka {

// Writes one refusal line to the standard output stream, in the form the
// program's logs are searched for: "<source> <function>(<line>):error <message> value:<value>".
void PrintErrorLine(const char* source, const char* function, int line, const std::string& message,
                    const std::string& value);

} // namespace Qivx::Selka
