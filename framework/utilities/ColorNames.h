#pragma once

#include <cstdint>
#include <map>
#include <string>

// The named colours of colour texts. A colour is packed as alpha in bits 24 to
// 31, red 16 to 23, green 8 to 15 and blue 0 to 7.
namespace Qivx::SprockQt {

// Every name, exact and case-sensitive, to its colour (175 names).
const std::map<std::string, std::uint32_t>& GetColorNameToValueTable();
// Each colour that has a name to the first name that the list gives it (155
// colours); "Color [Empty]" is read but never written.
const std::map<std::uint32_t, std::string>& GetColorValueToNameTable();

} // namespace Qivx::SprockQt
