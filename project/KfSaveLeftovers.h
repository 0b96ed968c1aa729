#pragma once

#include <string>
#include <vector>

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

// A save replaces a file in steps: the new content is written to the name
// with "_tmp" appended, the old file moves to the name with "_bak" appended,
// the new one takes the name, the old one is deleted. A save ended between
// those steps by a crash or a power loss leaves the name missing and the two
// copies beside it.

// The copies a save left beside `path` ("_tmp", "_bak") that exist, the newer
// first.
std::vector<std::string> FindSaveLeftovers(const std::string& path);

// When `path` is missing and a save left copies of it, the newer copy that
// reads as a whole file takes the name. Returns the copy that did; empty
// when nothing was restored, `problem` then says why when copies exist.
std::string RestoreFromSaveLeftovers(const std::string& path, std::string& problem);

// Whether `path` exists, once restored as above; the core manager's log (when
// there is one) gets a warning for a restored file and an error for copies
// of which none is whole.
bool ExistsOrRestored(const std::string& path, KfCoreManager* core, Core::ComponentBase* sender);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
