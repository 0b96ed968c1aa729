#pragma once

#include <string>

#include "framework/reflection/ClassTypeInfo.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"

namespace QivTest {

// The field's display as a user meets it: order, width, value type, "name"
// and "description"; empty for a field without one. For rows that a registration
// builds from numbers and channel names.
inline std::string DisplayOf(const Qivx::ClassTypeInfo& classInfo, const std::string& key)
{
    const auto* display = Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldDisplayAttribute(classInfo, key);
    if (!display)
        return {};
    return std::to_string(display->DisplayOrder) + " " + std::to_string(display->DisplayWidth) + " " +
           std::to_string(display->ValueType) + " \"" +
           display->DisplayName.toStdString() + "\" \"" + display->Description.toStdString() + "\"";
}

} // namespace QivTest
