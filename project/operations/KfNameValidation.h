#pragma once

#include <functional>
#include <string>

#include "project/core/KfQuestionPrompt.h"

namespace Qivx {
class TypeInfo;
}

namespace Qivx::Selka {
class Selka2Object;
}

// Checks of names that a user or a script types in: length, characters,
// emptiness and clashes with siblings.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

// A typed name holds at most this many UTF-16 code units.
constexpr int kMaxNameLength = 128;

// How the checks talk to the user. With `ask` set the text is a yes/no
// question and the result its answer; without it the text reports why a
// name was refused and the result is ignored. An empty callback asks
// nothing and reports nothing.
using KfNameCallback = std::function<bool(const std::string& text, bool ask)>;

// A callback that asks through the prompt (under `title`) and sends reports
// as errors through the core manager, when there is one.
KfNameCallback MakeNameCallback(KfCoreManager* coreManager, IKfQuestionPrompt& prompt, std::string title);

// Waveforms and waveform regions, whose names are file names, may hold ".".
bool AllowsDotInName(const TypeInfo& type);
// Whether the name may hold only ASCII letters: always for TAVENs and
// markers; for the project and cue sheets, whose names become output file
// names, when the tool configuration asks; for anything below the globals
// or in the sound-instrument folder.
bool RequiresAsciiName(const TypeInfo& type, const Selka::Selka2Object* parent, const KfCoreManager* coreManager);

// Checks a new name for an object of class `type` under `parent`, in order:
// length, characters, (for a sound-program bank) the question whether the
// rename that cannot be undone should go on, emptiness, an unchanged name
// (accepted at once), and clashes with the parent's children (without
// regard to case for work-unit files and work-unit sub folders). The first
// failure is reported through the callback and gives false.
bool ValidateName(const TypeInfo& type, const Selka::Selka2Object* parent, const std::string& currentName,
                  const std::string& newName, bool asciiOnly, bool allowDot, const KfNameCallback& callback);
// ValidateName for renaming the object where it stands.
bool ValidateRename(const Selka::Selka2Object* object, const std::string& newName, const KfCoreManager* coreManager,
                    const KfNameCallback& callback);
// The character check alone for a new object. When it fails in ASCII-only
// mode, `errorText` (when given) receives the message ValidateName reports.
bool ValidateNameCharacters(const KfCoreManager* coreManager, const Selka::Selka2Object* parent,
                            const TypeInfo& type, const std::string& name, std::string* errorText = nullptr);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
