#pragma once

#include <span>

#include "framework/reflection/TypeInfo.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// One call of the start-up registration: the registration function's name,
// the function and the class it registers.
struct KfRegistrationCall {
    const char* name;
    void (*registration)();
    const TypeInfo& (*type)();
};

// The calls in their fixed order; every class has a registration of its own.
std::span<const KfRegistrationCall> GetRegistrationCalls();

// Registers every class and mix-in interface of the object model. Where a
// class is registered twice, the first registration stays.
void RegisterAllClasses();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
