#pragma once

#include <string>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
}

// Object paths as scripts see them: without the root's own name, so the
// root is "" and a child of the root "/" followed by its name.
namespace Qivx::Zel2::QivKestoForge::KfApi {

std::string GetScriptPath(Selka::Selka2Object* object);
// The project object at the script path below the root; null when the path
// leads nowhere or to an object that is not a project object.
KfCore::KfOoBase* FindObjectByScriptPath(Selka::Selka2Object* root, const std::string& scriptPath);

} // namespace Qivx::Zel2::QivKestoForge::KfApi
