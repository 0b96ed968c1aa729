#include "platform/process/ExecutableName.h"

#include <string_view>

namespace Qivx::Platform {

std::string ExecutableFileName(const std::string& name)
{
    constexpr std::string_view kWindowsSuffix = ".exe";
    if (name.size() <= kWindowsSuffix.size())
        return name;
    std::string tail = name.substr(name.size() - kWindowsSuffix.size());
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == kWindowsSuffix ? name.substr(0, name.size() - kWindowsSuffix.size()) : name;
}

} // namespace Qivx::Platform
