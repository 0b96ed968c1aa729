#pragma once

#include <string>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfAttributes {
class KfFieldEditorAttribute;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

namespace Utils {

// Whether the object's field may be edited now: many fields only mean
// something while another field of the object (or of its synth, project or
// current target) has a certain value. Reads the project and changes
// nothing. The core manager only gives the project's root; without one the
// rules that need the root are passed over.
bool IsEditableField(Selka::Selka2Object* object, const std::string& fieldKey,
                     const KfAttributes::KfFieldEditorAttribute* editorAttribute, bool classHasField,
                     KfCoreManager* coreManager);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
