#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/plugin/AudioEffectFormat.h"

// Effects of the QIV Audio Effect Format as the host reads them: no effect
// handle outlives a call here, so the instance that the manager keeps is the
// library's plug-in interface alone.
namespace Qivx::SprockQt {

// A parameter's name and value as a description gives them, the name copied
// out of the library.
using OwnFormatParameter = std::pair<std::string, float>;

struct OwnFormatDescriptions {
    std::vector<OwnFormatParameter> parameters;
    std::vector<OwnFormatParameter> configParameters;
};

// The effect table behind the interface; null when the library gives none.
const Fx::AudioEffectInterface* EffectTableOf(const Fx::AudioEffectPluginInterface* plugin);

// Creates an effect with the configuration in a work area of its asked
// size, reads its configuration-parameter and parameter descriptions into
// zero-filled arrays, and destroys it again.
OwnFormatDescriptions DescribeOwnFormatEffect(const Fx::AudioEffectPluginInterface& plugin,
                                              const Fx::AudioEffectConfig& config);

// The parameter descriptions of an effect created with the configuration
// values as its settings (none: count 0 and no pointer).
std::vector<OwnFormatParameter> DescribeOwnFormatEffectWithConfig(const Fx::AudioEffectPluginInterface& plugin,
                                                                  Fx::AudioEffectConfig config,
                                                                  const std::vector<float>& configValues);

// The effect's name text cut at its first "/": (vendor, effect). A text
// without "/" is both.
std::pair<std::string, std::string> SplitOwnFormatName(const std::string& name);

} // namespace Qivx::SprockQt
