#include "platform/console/ConsoleCharset.h"

#include <langinfo.h>

#include <cctype>
#include <string>

namespace Qivx::Platform {

bool ConsolePrintsUtf8()
{
    const char* codeset = ::nl_langinfo(CODESET);
    std::string name;
    for (const char* c = codeset ? codeset : ""; *c; ++c) {
        if (*c != '-' && *c != '_')
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    return name.empty() || name == "UTF8" || name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII";
}

} // namespace Qivx::Platform
