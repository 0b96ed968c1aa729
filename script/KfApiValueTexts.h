#pragma once

#include <string>

#include "framework/reflection/QivColor.h"

// Readers of the texts that script arguments carry: every argument is a
// JSON string, numbers and flags included.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// The most ids one reply may list.
inline constexpr int kMaxResponseObjects = 0xCCCC;

// "true", "True" and "TRUE" give true, "false", "False" and "FALSE" false,
// with `ok` set; any other text gives false with `ok` cleared.
bool TextToBool(const std::string& text, bool& ok);
// The finite decimal number that the whole text spells ("0.5", "-3", "1e3");
// `ok` is cleared, and 0 returned, for anything else.
double TextToDouble(const std::string& text, bool& ok);
// The unsigned 32-bit decimal number that the whole text spells: digits
// only, no sign, no blanks.
unsigned int TextToUInt(const std::string& text, bool& ok);
// Red, green and blue from the first "r,g,b" in the text (blanks allowed
// around the commas), each clamped to 0..255; a number too long to read
// counts as 0. Without a match `ok` is cleared and the colour left as it was.
Graphics::QivColor TextToColor(const std::string& text, bool& ok,
                               const Graphics::QivColor& fallback = Graphics::QivColor());
// "red,green,blue" in decimal, each clamped to 0..255; alpha is not written.
std::string ColorToText(const Graphics::QivColor& color);
bool IsTooManyResponseObjects(long long count);

} // namespace Qivx::Zel2::QivKestoForge::KfApi
