#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Text pieces of a formatted XML file as the XML library saves a document of
// elements, attributes and comments in UTF-8: two spaces of indentation per
// level up to 60, attribute values escaped the library's way.
namespace Qivx::Selka::XmlText {

// Copies `size` bytes; most texts written are short (keys, names, type
// names), copied in two overlapping runs of words rather than by a library
// call.
inline void CopyBytes(char* to, const char* from, std::size_t size)
{
    if (size >= 8 && size <= 16) {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size > 16 && size <= 32) {
        std::uint64_t words[4];
        std::memcpy(words, from, 16);
        std::memcpy(words + 2, from + size - 16, 16);
        std::memcpy(to, words, 16);
        std::memcpy(to + size - 16, words + 2, 16);
    } else if (size > 32 && size <= 64) {
        // Type names and paths.
        std::uint64_t words[8];
        std::memcpy(words, from, 32);
        std::memcpy(words + 4, from + size - 32, 32);
        std::memcpy(to, words, 32);
        std::memcpy(to + size - 32, words + 4, 32);
    } else if (size >= 4 && size < 8) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else if (size > 0) {
        std::memcpy(to, from, size);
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
