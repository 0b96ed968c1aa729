#include "framework/objects/Undo/ErrorLine.h"

#include <cstdio>

namespace Qivx::Selka {

void PrintErrorLine(const char* source, const char* function, int line, const std::string& message,
                    const std::string& value)
{
    std::printf("%s %s(%d):error %s value:%s\n", source, function, line, message.c_str(), value.c_str());
    std::fflush(stdout);
}

} // namespace Qivx::Selka
