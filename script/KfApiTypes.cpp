#include "script/KfApiTypes.h"

#include <utility>

#include "framework/reflection/ClassTypeInfo.h"
#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using KfCore::KfOoBase;
using Selka::Selka2Object;

namespace {

constexpr const char* kClassPrefix = "Qivx.QivKestoForge.KfCore.KfOo";

// Script names that differ from the class names.
const std::vector<std::pair<const char*, TypeInfo>>& Aliases()
{
    static const std::vector<std::pair<const char*, TypeInfo>> aliases = {
        {"Cue", TypeInfoOf<KfCore::KfOoCueSynthCue>()},
    };
    return aliases;
}

template <class Visit>
void Walk(Selka2Object* start, bool recursive, const Visit& visit)
{
    for (Selka2Object* child = start ? start->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (!visit(child))
            return;
        if (recursive)
            Walk(child, true, visit);
    }
}

} // namespace

std::string GetApiTypeName(const TypeInfo& type)
{
    for (const auto& [alias, aliased] : Aliases())
        if (aliased == type)
            return alias;
    std::string name = GetClassName(type);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name = name.substr(dot + 1);
    if (name.rfind("KfOo", 0) == 0)
        name = name.substr(4);
    return name;
}

TypeInfo GetTypeInfoFromApiTypeName(const std::string& name)
{
    if (name.empty() || name.find("KfOo") != std::string::npos || name.find('.') != std::string::npos)
        return TypeInfoOfVoid();
    for (const auto& [alias, aliased] : Aliases())
        if (name == alias)
            return aliased;
    return GetTypeInfoByName(kClassPrefix + name);
}

KfOoBase* GetKfObject(Selka2Object* start, const TypeInfo& type, const std::string& name, bool recursive)
{
    KfOoBase* found = nullptr;
    Walk(start, recursive, [&](Selka2Object* object) {
        if (object->GetTypeInfo() == type && object->GetName() == name)
            found = dynamic_cast<KfOoBase*>(object);
        return found == nullptr;
    });
    return found;
}

std::vector<KfOoBase*> GetKfObjects(Selka2Object* start, const TypeInfo& type, bool recursive)
{
    std::vector<KfOoBase*> found;
    Walk(start, recursive, [&](Selka2Object* object) {
        if (object->GetTypeInfo() == type)
            if (auto* base = dynamic_cast<KfOoBase*>(object))
                found.push_back(base);
        return true;
    });
    return found;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
