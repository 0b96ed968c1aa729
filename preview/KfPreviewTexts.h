#pragma once

#include <initializer_list>
#include <string>

namespace Qivx::Zel2::QivKestoForge::KfPreview {

// A message of the preview in the interface language (the English text
// when the catalogue has none).
std::string PreviewText(const char* text);
// Fills the place markers in order: each value replaces every occurrence
// of the lowest-numbered marker (%0 to %9) still in the text.
std::string Args(std::string text, std::initializer_list<std::string> values);

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
