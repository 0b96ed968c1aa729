#pragma once

#include <vector>

#include "framework/reflection/ObjectFactory.h"
#include "framework/reflection/TypeInfo.h"

// The catalogue of the project object model: every class and mix-in
// interface with what its registration needs, against which the start-up
// registration is checked.
namespace Qivx::Zel2::QivKestoForge::KfCore {

struct KfModelClass {
    // The serialized type name; the object factory creates the class by it.
    const char* typeName;
    // Null for interfaces.
    Selka::ObjectCreator creator;
    TypeInfo type;
    // Nearest class first, then the interfaces, as the registrations list
    // them; the registry follows no bases of bases.
    std::vector<TypeInfo> baseTypes;
    bool isInterface;
};

// The twelve interfaces first, then the classes family by family.
const std::vector<KfModelClass>& GetModelClasses();

} // namespace Qivx::Zel2::QivKestoForge::KfCore
