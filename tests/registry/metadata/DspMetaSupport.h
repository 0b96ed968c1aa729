#pragma once

#include <string>

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/TypeInfo.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfEditRange.h"
#include "tests/registry/KfMetaTables.h"

// Checks that the DSP families' registration tests share.
namespace QivTest {

// Whether an edit of the class's field to the value passes the range check of
// the field's effective editor; false for a field that no editor bounds.
inline bool EditAccepts(const Qivx::TypeInfo& type, const std::string& key, double value)
{
    using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
    const Qivx::ClassTypeInfo& classInfo = Qivx::GetClassTypeInfo(type);
    const KfFieldEditorAttribute* editor = GetFieldEditorAttribute(classInfo, key);
    if (!editor || !editor->HasRange)
        return false;
    const auto range = KfEditRange::ForField(classInfo.GetField(key), *editor);
    if (!range)
        return false;
    return range->IsFloatingPoint() ? range->Contains(value) : range->Contains(static_cast<long long>(value));
}

// A project file holding one object of the type with these attributes.
inline std::string ElementFile(const char* typeName, const std::string& attributes)
{
    return ProjectFile(std::string("<Selka SelkaName=\"Read\" ") + attributes + " SelkaType=\"" + typeName + "\"/>");
}

} // namespace QivTest
