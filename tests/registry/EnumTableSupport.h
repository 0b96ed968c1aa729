#pragma once

#include <string>
#include <vector>

#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/TypeInfo.h"

namespace QivTest {

// The translation contexts in which the enum display texts must be looked up.
inline constexpr const char* kMemberListContext =
    "Qivx::Zel2::QivKestoForge::KfObjects::Metas::KfOoMakeEnumMemberList";
inline constexpr const char* kQObjectContext = "QObject";

// The enum tables are registered once for the program, before any test, with
// a translator installed that logs every lookup and translates "Fast Change"
// (member-list context) and "Starts with" (QObject context) into German.
// Whether the text was looked up in that context while they were registered:
bool WasLookedUpIn(const char* context, const char* sourceText);
// Whether the text was looked up in any context at all.
bool WasLookedUp(const char* sourceText);

// One expected member; a null text means the member shows its name.
struct ExpectedMember {
    int value;
    const char* name;
    const char* text;
    bool hidden;
};

// Checks the table of the enum member by member, in ascending value: value,
// name, display text and hidden mark, and that nothing else is there.
void ExpectMembers(const Qivx::TypeInfo& enumType, const std::vector<ExpectedMember>& members);

// The internal names in ascending value.
std::vector<std::string> NamesOf(const Qivx::TypeInfo& enumType);

bool IsHidden(const Qivx::TypeInfo& enumType, int value);

const Qivx::EnumTypeInfo& TableOf(const Qivx::TypeInfo& enumType);

} // namespace QivTest
