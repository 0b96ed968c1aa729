#include "plugins/PluginText.h"

#include <algorithm>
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

void WritePluginText(const std::string& text, char* buffer)
{
    const std::size_t length = std::min(text.size(), kPluginTextBufferSize - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace Qivx::SprockQt
