#include "script/KfApiScriptPath.h"

#include "framework/objects/Selka2Tree.h"
#include "model/KfOoBase.h"
#include "model/KfOoProject.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

std::string GetScriptPath(Selka::Selka2Object* object)
{
    if (!object)
        return {};
    std::string path = object->GetPath();
    static const std::string rootPart = std::string("/") + KfCore::KfOoKestoForgeV2Root::GetDefaultName();
    const auto at = path.find(rootPart);
    if (at != std::string::npos)
        path.erase(at, rootPart.size());
    return path;
}

KfCore::KfOoBase* FindObjectByScriptPath(Selka::Selka2Object* root, const std::string& scriptPath)
{
    if (!root)
        return nullptr;
    const std::string path = KfCore::KfOoKestoForgeV2Root::GetDefaultName() + scriptPath;
    return dynamic_cast<KfCore::KfOoBase*>(Selka::FindObjectByPath(root, path));
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
