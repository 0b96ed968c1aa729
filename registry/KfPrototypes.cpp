#include "registry/KfPrototypes.h"

#include <memory>
#include <unordered_map>

#include "framework/objects/Selka2Object.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

namespace {

using PrototypeStore = std::unordered_map<TypeInfo, std::unique_ptr<Selka::Selka2Object>, TypeInfoHash>;

// Never destroyed, like the class registry that points at the prototypes.
PrototypeStore& Prototypes()
{
    static PrototypeStore* const prototypes = new PrototypeStore;
    return *prototypes;
}

} // namespace

void RegisterPrototypeObject(const TypeInfo& type, Selka::ObjectCreator creator)
{
    std::unique_ptr<Selka::Selka2Object>& prototype = Prototypes()[type];
    if (!prototype)
        prototype.reset(creator());
    type.RegisterPrototype(prototype.get());
}

void ClearPrototypeObjects()
{
    Prototypes().clear();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
