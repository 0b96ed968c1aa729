#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Qivx::Core {
class ComponentBase;
}
namespace Qivx::Selka {
class Selka2Object;
}

// Whether objects may be copied and pasted, with one error kind and text per
// refusal, and the paste of remembered objects through the drop pipeline.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBase;

enum class CopyPasteError : int {
    None = 0,
    CannotCopy = 1,
    CannotPaste = 2,
    SequenceTavenIntoTavenFolder = 3,
    SameObject = 4,
    RememberedObjectGone = 5,
    DestinationInsideObject = 6,
    MaterialPaste = 7,
    SingleInstanceExists = 8,
};

namespace CopyPasteUtil {

// Receives each refusal with its text; an empty callback builds no text.
using ErrorCallback = std::function<void(CopyPasteError, const std::string&)>;

// A remembered object: its tree path and the object itself.
struct ObjectRecord {
    std::string path;
    Selka::Selka2Object* object = nullptr;
};
ObjectRecord MakeRecord(Selka::Selka2Object* object);

// The text of a refusal of the object (`clipboardMode` words error 5).
std::string ErrorText(CopyPasteError error, Selka::Selka2Object* object, int clipboardMode = 1,
                      const std::string& recordPath = {});

CopyPasteError CheckPasteObject(Selka::Selka2Object* object, Selka::Selka2Object* destination);
bool CanCopyObjects(const std::vector<Selka::Selka2Object*>& objects, ErrorCallback callback);
bool CanPasteObjects(std::vector<Selka::Selka2Object*> objects, Selka::Selka2Object* destination,
                     const ErrorCallback& callback);
// Pastes beside the destination when it is of a remembered object's class
// (`besideSameClass`); duplicates paste into the parent they name.
std::vector<Selka::Selka2Object*> TryPasteObject(Selka::Selka2Object* destination,
                                                 const std::vector<ObjectRecord>& records, KfCoreManager* coreManager,
                                                 Core::ComponentBase* sender, ErrorCallback callback,
                                                 bool besideSameClass = true);

} // namespace CopyPasteUtil

namespace Utils {

// Each object pasted again under its own parent, in one undo group;
// refusals are logged at level 4.
std::vector<Selka::Selka2Object*> DuplicateObject(KfCoreManager* coreManager, std::vector<KfOoBase*> objects,
                                                  Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
