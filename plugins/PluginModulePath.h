#pragma once

#include <string>

namespace Qivx::SprockQt {

// Why a plug-in's file path may not be loaded, or empty when it may: only
// absolute paths without a ".." step load, so that a path can name no other
// file than the one its description was made for.
std::string CheckPluginModulePath(const std::string& path);

} // namespace Qivx::SprockQt
