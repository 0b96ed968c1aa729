#pragma once

#include <cstdint>
#include <memory>

#include "project/core/EffectPluginManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

// The maker of hosted instances of one plug-in type (2 VST 2.4, 3 VST 3,
// 4 own format), each reached through its type's access table; null for any
// other type. VST 2.4 and own-format libraries come from the process-wide
// plug-in library cache and stay loaded.
std::shared_ptr<EffectPluginLoader> CreateHostedPluginLoader(std::int32_t pluginType);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
