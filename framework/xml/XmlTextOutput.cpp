#include "framework/xml/XmlTextOutput.h"

#include <cstring>

namespace Qivx::Selka::XmlText {

namespace {

const char* EscapeOf(char c)
{
    switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    case '\t': return "&#9;";
    default: return nullptr;
    }
}

// The characters that end a run of plain text: those escaped, NUL and the
// control characters that cannot be written.
struct SpecialTable {
    bool special[256] = {};
    constexpr SpecialTable()
    {
        for (unsigned char c = 0; c < 0x20; ++c)
            special[c] = true;
        for (unsigned char c : {'<', '>', '&', '"'})
            special[c] = true;
    }
};
constexpr SpecialTable kSpecial;

// An empty view may have no data at all.
char* Copy(char* to, const char* from, std::size_t size)
{
    CopyBytes(to, from, size);
    return to + size;
}

} // namespace

std::string_view UpToNul(std::string_view text)
{
    const std::size_t end = text.find('\0');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

void AppendIndent(std::string& out, int level)
{
    out.append(IndentSize(level), ' ');
}

char* WriteEscapedValue(char* to, std::string_view value, bool& writable)
{
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!kSpecial.special[static_cast<unsigned char>(value[i])])
            continue;
        to = Copy(to, value.data() + plainFrom, i - plainFrom);
        if (value[i] == '\0')
            return to;
        // Not even "&#1;" is well-formed XML 1.0: the reader would refuse
        // the whole file.
        if (const char* escape = EscapeOf(value[i])) {
            to = Copy(to, escape, std::strlen(escape));
        } else {
            writable = false;
        }
        plainFrom = i + 1;
    }
    return Copy(to, value.data() + plainFrom, value.size() - plainFrom);
}

bool AppendEscapedValue(std::string& out, std::string_view value)
{
    const std::size_t start = out.size();
    out.resize(start + MaxEscapedSize(value.size()));
    bool writable = true;
    const char* end = WriteEscapedValue(out.data() + start, value, writable);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return writable;
}

bool AppendAttribute(std::string& out, std::string_view name, std::string_view value)
{
    out += ' ';
    out.append(UpToNul(name));
    out.append("=\"");
    const bool writable = AppendEscapedValue(out, value);
    out += '"';
    return writable;
}

bool HoldsUnwritableControl(std::string_view text)
{
    for (const char c : UpToNul(text))
        if (static_cast<unsigned char>(c) < 0x20 && !EscapeOf(c))
            return true;
    return false;
}

void AppendComment(std::string& out, std::string_view text)
{
    out.append("<!--");
    out.append(UpToNul(text));
    out.append("-->\n");
}

} // namespace Qivx::Selka::XmlText
