#pragma once

#include <string>
#include <vector>

#include "framework/components/UpdateObjectData.h"
#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ObjectFactory.h"

namespace Qivx::Core {
class ComponentBase;
}

// What the creators share: the default-value template, folder trees that
// mirror a waveform folder, the unattached external link, field changes of
// reference fields, counterparts across cue sheets and child collections.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBase;
class KfOoBusMap;
class KfOoCueSynthCue;
class KfOoCueSynthExternalSynthLink;
class KfOoCueSynthTrack;
class KfOoCueSynthWaveform;
class KfOoEventLoop;
class KfOoWaveformFolder;

// A new object of class T outside any tree; none (and nothing left over)
// when the factory makes no T of its type name.
template <class T>
T* MakeFree()
{
    Selka::Selka2Object* made = Selka::CreateObjectByTypeName(T::kTypeName);
    auto* typed = dynamic_cast<T*>(made);
    if (!typed)
        Selka::DeleteTree(made);
    return typed;
}

// A change of a field that points at a project object.
class ObjectPointerFieldChange : public Core::UpdateObjectData {
public:
    ObjectPointerFieldChange(Selka::Selka2Object* owner, std::string key, KfOoBase* newValue, KfOoBase* previous);
};
// A change of a field that points at a bus map.
class BusMapPointerFieldChange : public Core::UpdateObjectData {
public:
    BusMapPointerFieldChange(Selka::Selka2Object* owner, std::string key, KfOoBusMap* newValue, KfOoBusMap* previous);
};

bool IsCategory(const Selka::Selka2Object* object);

// A trimmer cuts the material itself, which a region for a language or with
// an encode job does not play as it is: false for such a region.
bool CanAddTrimmerToRegion(const KfOoCueSynthWaveform* region);

// A name read from a file as an object name: ":" and "/" become "_" and it
// is cut to the longest name a user may type.
std::string SanitizeImportedName(const std::string& text);

namespace Utils {

// The new object takes the field values of the project's template of its
// class and keeps its identity (unique id, name, comment, and a cue's id);
// without a template it is left as it is. The object is not yet in a tree.
KfOoCueSynthCue* ApplyDefaultValuePreset(KfCoreManager* coreManager, KfOoCueSynthCue* cue);
KfOoCueSynthTrack* ApplyDefaultValuePreset(KfCoreManager* coreManager, KfOoCueSynthTrack* track);
KfOoCueSynthWaveform* ApplyDefaultValuePreset(KfCoreManager* coreManager, KfOoCueSynthWaveform* region);

// The loop event of the project's default-value template, or null.
KfOoEventLoop* GetDefaultLoopEvent(KfCoreManager* coreManager);

// A cue folder, cue-sheet sub-folder or cue sheet (named `name`, else after
// the source) holding what the waveform folder holds: sub-folders become
// folders, waveforms and MIDI files cues (cue sheets below a cue-sheet
// sub-folder). The first child that cannot be made ends the walk with null;
// what was made before stays.
Selka::Selka2Object* CreateCueFolderFromWaveformFolder(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                                       KfOoWaveformFolder* source, Core::ComponentBase* sender,
                                                       const std::string& name);
Selka::Selka2Object* CreateCueSheetSubFolderFromWaveformFolder(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                                               KfOoWaveformFolder* source, Core::ComponentBase* sender,
                                                               const std::string& name);
Selka::Selka2Object* CreateCueSheetFromWaveformFolder(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                                      KfOoWaveformFolder* source, Core::ComponentBase* sender,
                                                      const std::string& name);

// A new external link that no tree holds yet; the caller adds it.
KfOoCueSynthExternalSynthLink* CreateObject_KfOoCueSynthExternalSynthLink(const std::string& name,
                                                                          unsigned int linkedCueId);

// The object that plays the referenced object's part in the context's cue
// sheet: the referenced object itself within one cue sheet, else the object
// at the same place below the context's cue sheet (null when there is none).
Selka::Selka2Object* FindCounterpartInCueSheet(Selka::Selka2Object* context, Selka::Selka2Object* referenced);

enum class ChildKind { All, WaveformRegions };
// Project objects (or waveform regions of exactly that class) below the
// object, each before its children.
std::vector<Selka::Selka2Object*> CollectChildObjects(Selka::Selka2Object* object, ChildKind kind, bool recursive);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
