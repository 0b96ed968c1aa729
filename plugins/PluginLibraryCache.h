#pragma once

#include <string>

class QLibrary;

namespace Qivx::SprockQt {

// The libraries of VST 2.4 and own-format plug-ins, one per file path,
// process-wide. A library stays loaded for the process: its effects may
// hold code and texts of it anywhere.

// The library loaded for the path, loading it on first use. Null when it
// does not load (the loader's error text goes to the error stream); the next
// request tries again.
QLibrary* AcquirePluginLibrary(const std::string& path);

// Forgets every library object without unloading its library.
void ClearPluginLibraryCache();

} // namespace Qivx::SprockQt
