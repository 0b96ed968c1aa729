#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/reflection/EnumTypeInfo.h"
#include "registry/KfFieldEditorAttribute.h"

// Helpers with which the enum tables are built from member lists and handed
// to the enum registry.
namespace Qivx::Zel2::QivKestoForge::KfAttributes {

using EnumPair = std::pair<int, EnumEntry>;

// The member (value, name, attributes) keyed by its value.
EnumPair MakeEnumPair(int value, std::string name, std::vector<Attribute*> attributes = {});

// The table of the pairs in list order; of a repeated value the first pair
// stays, and the attributes of a dropped pair that no kept member shares are
// freed, since nothing else would own them.
EnumEntries BuildEnumMap(std::vector<EnumPair> pairs);

// An editor without range, as the value types without a numeric range use.
KfFieldEditorAttribute* NewEditorAttribute(int editorKind, std::string displayFormat, bool editorOption,
                                           bool readOnly);

// Registers the table under E's shared record, which carries the enum flag.
// The first table of a type stays; a later one is freed with its attributes.
template <class E>
void RegisterEnumTypeOf(EnumEntries entries)
{
    static_assert(std::is_enum_v<E> && sizeof(E) == sizeof(int), "enum fields are read and written as int");
    RegisterEnumTypeInfo(TypeInfoOf<E>(), std::move(entries));
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
