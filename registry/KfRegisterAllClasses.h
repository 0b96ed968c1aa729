#pragma once

#include <span>

#include "framework/reflection/TypeInfo.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// One call of the start-up registration: the registration function's name,
// the function, the class it registers, and whether the call is a stand-in.
struct KfRegistrationCall {
    const char* name;
    void (*registration)();
    const TypeInfo& (*type)();
    bool standIn;
};

// The calls in their fixed order. A class whose own registration does not
// exist yet is registered by a stand-in made from the model catalogue: its
// creator under its serialized type name, its prototype and its base types,
// no fields and no class attributes.
std::span<const KfRegistrationCall> GetRegistrationCalls();

// Registers every class and mix-in interface of the object model. Where a
// class is registered twice, the first registration stays.
void RegisterAllClasses();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
