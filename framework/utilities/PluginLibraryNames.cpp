#include "framework/utilities/PluginLibraryNames.h"

namespace Qivx::SprockQt {

const std::string AacEncoderLibraryName = "QivAACEncoder";
const std::string VibrelEffectPluginName = "QivVibrelEffect";
const std::string VibrelImmersionTsEffectPluginName = "QivVibrelImmersionTsEffect";

} // namespace Qivx::SprockQt
