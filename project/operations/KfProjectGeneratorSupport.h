#pragma once

// Helpers shared by the generator's source files.

#include <string>

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/TypeInfo.h"
#include "model/KfObjectTreeSearch.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfObjectBaseNames.h"
#include "project/KfProjectGenerator.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

// The code of the version-control event that announces a new file or folder.
inline constexpr int kVersionControlAdded = 5;

// True when the object's class is exactly T (derived classes do not count).
template <class T>
bool IsExactly(const Selka::Selka2Object* object)
{
    return object && object->GetTypeInfo() == TypeInfoOf<T>();
}

template <class T>
std::string BaseNameOf()
{
    return KfObjectBaseNames::GetBaseName(TypeInfoOf<T>());
}

// The text, a double quote, the object's path and a closing double quote.
inline std::string WithQuotedPath(const std::string& text, Selka::Selka2Object* object)
{
    return text + "\"" + (object ? object->GetPath() : std::string()) + "\"";
}

template <class T>
T* KfProjectGenerator::Make(Object* parent, const std::string& name) const
{
    if (!core_ || !parent)
        return nullptr;
    Object* made = core_->CreateObject(parent, T::kTypeName, name, nullptr);
    auto* typed = dynamic_cast<T*>(made);
    return typed;
}

template <class T>
T* KfProjectGenerator::MakeWithBaseName(Object* parent) const
{
    return Make<T>(parent, BaseNameOf<T>());
}

// A direct child of exactly class T, or one made with its base name; the
// display name is set in both cases.
template <class T>
T* KfProjectGenerator::GetOrMakeFolder(Object* parent)
{
    auto* folder = FindChildObject<T>(parent, false, false);
    if (!folder)
        folder = MakeWithBaseName<T>(parent);
    SetLocalizedDisplayName(folder);
    return folder;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
