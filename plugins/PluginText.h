#pragma once

#include <cstddef>
#include <string>

// Texts that cross between the host and a plug-in.
namespace Qivx::SprockQt {

// Room behind what a plug-in is given to write into: plug-ins commonly
// write past the nominal size of a text, which must land here and not in
// the host's memory. Zero-filled; read back only up to the nominal size.
template <class T>
struct WithSlack {
    T value{};
    unsigned char slack[512]{};
};

// UTF-8 of a UTF-16 text that ends at its first zero unit or after maxUnits.
std::string Utf16Text(const char16_t* text, std::size_t maxUnits);
// A text of the interfaces' 128-unit form.
inline std::string Text128(const char16_t (&text)[128]) { return Utf16Text(text, 128); }
// The bytes of a field that ends at its first zero byte or after maxBytes.
std::string FixedText(const char* text, std::size_t maxBytes);

// The room every caller gives a text that the hosting writes for it.
inline constexpr std::size_t kPluginTextBufferSize = 128;
// Writes the text and its terminator, cut to fit kPluginTextBufferSize.
void WritePluginText(const std::string& text, char* buffer);

} // namespace Qivx::SprockQt
