#include "framework/xml/XmlTextOutput.h"

namespace Qivx::Selka::XmlText {

namespace {

constexpr int kMaxIndentLevel = 30;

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

} // namespace

std::string_view UpToNul(std::string_view text)
{
    const std::size_t end = text.find('\0');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

void AppendIndent(std::string& out, int level)
{
    out.append(static_cast<std::size_t>(2 * (level > kMaxIndentLevel ? kMaxIndentLevel : level)), ' ');
}

bool AppendEscapedValue(std::string& out, std::string_view value)
{
    bool writable = true;
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!kSpecial.special[static_cast<unsigned char>(value[i])])
            continue;
        out.append(value.data() + plainFrom, i - plainFrom);
        if (value[i] == '\0')
            return writable;
        // Not even "&#1;" is well-formed XML 1.0: the reader would refuse
        // the whole file.
        if (const char* escape = EscapeOf(value[i]))
            out.append(escape);
        else
            writable = false;
        plainFrom = i + 1;
    }
    out.append(value.data() + plainFrom, value.size() - plainFrom);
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
