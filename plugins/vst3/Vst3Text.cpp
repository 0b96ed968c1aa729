#include "plugins/vst3/Vst3Text.h"

#include <cstring>

#include <QString>

namespace Qivx::SprockQt {

std::string Utf16Text(const char16_t* text, std::size_t maxUnits)
{
    std::size_t length = 0;
    while (length < maxUnits && text[length] != 0)
        ++length;
    return QString::fromUtf16(text, static_cast<int>(length)).toStdString();
}

std::string FixedText(const char* text, std::size_t maxBytes)
{
    const void* end = std::memchr(text, 0, maxBytes);
    return std::string(text, end ? static_cast<const char*>(end) - text : maxBytes);
}

} // namespace Qivx::SprockQt
