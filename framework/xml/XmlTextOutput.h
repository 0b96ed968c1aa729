#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// Text pieces of a formatted XML file as the XML library saves a document of
// elements, attributes and comments in UTF-8: two spaces of indentation per
// level up to 60, attribute values escaped the library's way.
namespace Qivx::Selka::XmlText {

// Copies `size` bytes, N <= size <= 2N, as a head and a tail of N bytes
// that may overlap.
template <std::size_t N>
inline void CopyHeadAndTail(char* to, const char* from, std::size_t size)
{
    unsigned char head[N];
    unsigned char tail[N];
    std::memcpy(head, from, N);
    std::memcpy(tail, from + size - N, N);
    std::memcpy(to, head, N);
    std::memcpy(to + size - N, tail, N);
}

// Copies `size` bytes; most texts written are short (keys, names, type
// names, paths), copied as a head and a tail rather than by a library call.
inline void CopyBytes(char* to, const char* from, std::size_t size)
{
    if (size >= 8 && size <= 16)
        CopyHeadAndTail<8>(to, from, size);
    else if (size > 16 && size <= 32)
        CopyHeadAndTail<16>(to, from, size);
    else if (size > 32 && size <= 64)
        CopyHeadAndTail<32>(to, from, size);
    else if (size >= 4 && size < 8)
        CopyHeadAndTail<4>(to, from, size);
    else if (size > 64)
        std::memcpy(to, from, size);
    else if (size > 0) {
        // One to three bytes: the first, the middle one and the last.
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

// Spaces before an element of that level.
constexpr std::size_t IndentSize(int level)
{
    return static_cast<std::size_t>(2 * (level > 30 ? 30 : level));
}
void AppendIndent(std::string& out, int level);
// ` name="value"`. A value, like a name, ends at a NUL character, where the
// library's texts end.
// Both give false when the value holds a control character that XML 1.0
// cannot hold, not even as a character reference (see
// HoldsUnwritableControl): such a character is left out, and the text
// written is not the value.
bool AppendAttribute(std::string& out, std::string_view name, std::string_view value);
bool AppendEscapedValue(std::string& out, std::string_view value);
// AppendEscapedValue into memory with room for MaxEscapedSize(value.size())
// bytes: gives the end of what it wrote; `writable` becomes false where
// AppendEscapedValue gives false.
constexpr std::size_t MaxEscapedSize(std::size_t size) { return 6 * size; }
char* WriteEscapedValue(char* to, std::string_view value, bool& writable);
// Whether the text, up to its first NUL, holds a byte from 1 to 31 other
// than tab, line feed and carriage return.
bool HoldsUnwritableControl(std::string_view text);
// The text up to its first NUL character.
std::string_view UpToNul(std::string_view text);
// `<!--text-->` and a line break.
void AppendComment(std::string& out, std::string_view text);

} // namespace Qivx::Selka::XmlText
