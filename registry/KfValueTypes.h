#pragma once

#include "registry/KfAttributeFieldType.h"
#include "registry/KfFieldEditorAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// Registers the value-type table: one entry per KfAttributeFieldType value,
// each with the editor (kind, format, range, read-only mark) that fields of
// the type get when they carry none of their own. Start-up, once; a second
// call changes nothing.
void RegisterAttributeFieldTypes();

// The editor of a value type; null for an id without entry or an entry
// without editor. Throws the registry's error while the table is not
// registered.
const KfFieldEditorAttribute* GetValueTypeEditor(int valueType);

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
