#pragma once

#include <string>

namespace Qivx::SprockQt {

// Base names of plug-in libraries that the program looks for by name.
extern const std::string AacEncoderLibraryName;
extern const std::string VibrelEffectPluginName;
extern const std::string VibrelImmersionTsEffectPluginName;

} // namespace Qivx::SprockQt
