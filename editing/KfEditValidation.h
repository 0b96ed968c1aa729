#pragma once

#include <string>

#include <QVariant>

#include "project/operations/KfNameValidation.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoCueSynthCue;

namespace Utils {

// The cue below `sheet`, other than `except`, whose name is `name` compared in
// upper case (cue names are unique in a whole cue sheet); null when none.
KfOoCueSynthCue* CueOfSheetNamed(Selka::Selka2Object* sheet, const std::string& name,
                                 const Selka::Selka2Object* except);

// Whether one property edit may be applied; changes nothing. Refusals are
// explained through the core manager's log when one is given.
bool IsValidEdit(Selka::Selka2Object* object, const std::string& fieldKey, const QVariant& value,
                 KfCoreManager* coreManager, bool checkIds);

// The callback that the name checks of an edit talk through: questions go to
// the core manager's prompt under "Rename <class>", reports to its log.
KfNameCallback MakeRenameCallback(Selka::Selka2Object* object, KfCoreManager* coreManager);

// `text` with the encryption key `value` replaced by "********" when the key
// is "KeyCode"; 0, which means no encryption, is shown.
std::string MaskKeyCode(const std::string& fieldKey, const QVariant& value, const std::string& text);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
