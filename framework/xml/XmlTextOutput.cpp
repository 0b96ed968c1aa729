#include "framework/xml/XmlTextOutput.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Writes the special character `c` (see kSpecial); false at a NUL, where
// the text ends.
bool WriteSpecial(char*& to, char c, bool& writable)
{
    if (c == '\0')
        return false;
    // Not even "&#1;" is well-formed XML 1.0: the reader would refuse the
    // whole file.
    const char* escape = EscapeOf(c);
    if (escape == nullptr) {
        writable = false;
        return true;
    }
    // An escape is four to six bytes, copied plainly: the longer copies of
    // Copy() have g++ -O2 warn of reading past these texts.
    const std::size_t size = std::strlen(escape);
    std::memcpy(to, escape, size);
    to += size;
    return true;
}

#if defined(__SSE2__)
// A bit for each of the 16 bytes that is special.
inline unsigned SpecialBytes(__m128i bytes)
{
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>'))),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, marks)));
}
#endif

} // namespace

char* WriteEscapedValue(char* to, std::string_view value, bool& writable)
{
    const char* from = value.data();
    const char* const end = from + value.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time: paths and names are mostly plain. The room
    // for six bytes out per byte in always holds the sixteen stored.
    while (end - from >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
        const unsigned special = SpecialBytes(bytes);
        if (special == 0) {
            from += 16;
            to += 16;
            continue;
        }
        const int plain = __builtin_ctz(special);
        to += plain;
        from += plain;
        if (!WriteSpecial(to, *from, writable))
            return to;
        ++from;
    }
    // The last bytes: of a longer text, read as the sixteen that end it; of
    // a short one, as two overlapping halves.
    const std::size_t left = static_cast<std::size_t>(end - from);
    if (left != 0 && value.size() >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
        if ((SpecialBytes(bytes) >> (16 - left)) == 0)
            return Copy(to, from, left);
    } else if (left >= 8) {
        const __m128i bytes = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(end - 8)));
        if (SpecialBytes(bytes) == 0)
            return Copy(to, from, left);
    } else if (left >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, end - 4, 4);
        const __m128i bytes = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(head)),
                                                 _mm_cvtsi32_si128(static_cast<int>(tail)));
        // The upper eight bytes are NUL, which is special.
        if ((SpecialBytes(bytes) & 0xFF) == 0)
            return Copy(to, from, left);
    }
#endif
    const char* plainFrom = from;
    for (; from != end; ++from) {
        if (!kSpecial.special[static_cast<unsigned char>(*from)])
            continue;
        to = Copy(to, plainFrom, static_cast<std::size_t>(from - plainFrom));
        if (!WriteSpecial(to, *from, writable))
            return to;
        plainFrom = from + 1;
    }
    return Copy(to, plainFrom, static_cast<std::size_t>(end - plainFrom));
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
