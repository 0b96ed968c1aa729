#include "platform/library/SharedLibraryName.h"

#include <string_view>

namespace Qivx::Platform {

std::string SharedLibraryFileName(const std::string& name)
{
    std::string base = name;
    constexpr std::string_view kWindowsSuffix = ".dll";
    if (base.size() > kWindowsSuffix.size()) {
        std::string tail = base.substr(base.size() - kWindowsSuffix.size());
        for (char& c : tail)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (tail == kWindowsSuffix)
            base.resize(base.size() - kWindowsSuffix.size());
    }
    return "lib" + base + ".so";
}

} // namespace Qivx::Platform
