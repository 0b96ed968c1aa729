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

// The characters that end a run of plain text: those escaped, and NUL.
struct SpecialTable {
    bool special[256] = {};
    constexpr SpecialTable()
    {
        for (unsigned char c : {'<', '>', '&', '"', '\n', '\r', '\t', '\0'})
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

void AppendEscapedValue(std::string& out, std::string_view value)
{
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!kSpecial.special[static_cast<unsigned char>(value[i])])
            continue;
        out.append(value.data() + plainFrom, i - plainFrom);
        if (value[i] == '\0')
            return;
        out.append(EscapeOf(value[i]));
        plainFrom = i + 1;
    }
    out.append(value.data() + plainFrom, value.size() - plainFrom);
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value)
{
    out += ' ';
    out.append(UpToNul(name));
    out.append("=\"");
    AppendEscapedValue(out, value);
    out += '"';
}

void AppendComment(std::string& out, std::string_view text)
{
    out.append("<!--");
    out.append(UpToNul(text));
    out.append("-->\n");
}

} // namespace Qivx::Selka::XmlText
