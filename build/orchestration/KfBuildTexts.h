#pragma once

#include <string>

// The build worker's own texts: English source texts, shown in the interface
// language where a translation is installed.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

std::string TranslateBuildText(const char* englishText);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
