#pragma once

#include <string>

#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// The display text of an enum value (UTF-8): its member's localized text for
// the system locale, else the member's internal name. A value without a
// member (a combination of bits, a gap in the values) has neither and gives
// an empty text rather than failing, so showing a stored value never throws.
std::string GetEnumValueText(const EnumTypeInfo& enumInfo, int value);

// The same by the enum's type; throws the registry's error for a type that
// has no enum table.
std::string GetEnumValueText(const TypeInfo& enumType, int value);

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
