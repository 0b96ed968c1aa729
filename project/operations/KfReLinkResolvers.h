#pragma once

#include <map>
#include <string>
#include <unordered_map>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class IKfOoDefaultDspSetting;
class KfOoBlock;
class KfOoBusMap;
class KfOoCategory;
class KfOoCueSheet;
class KfOoCueSynthActionTrack;
class KfOoDspSetting;
class KfOoSelector;
class KfOoSelectorLabel;
class KfOoTargetConfigBase;
class KfProjectReLink;

// The per-reference steps of the relink passes: each takes one stored
// reference (a placeholder whose name is the stored path) or a stored path
// and yields, sets or reports the object it names. Those that report do so
// through the relink object's log; one that fails leaves the placeholder in
// its field. They own nothing.

// Resolves `searchPath` from `searchRoot` as the track's target; found: set,
// the old placeholder freed, true. Not found: one error line, false.
bool SetActionTrackTargetByPath(KfProjectReLink& relink, KfOoCueSynthActionTrack* track,
                                Selka::Selka2Object* searchRoot, const std::string& searchPath);

// The work unit a stored path (leading "/" removed) points into: before its
// cue-sheet folder or its references folder, also when the path ends with
// that folder; empty otherwise.
std::string WorkUnitNameOfStoredPath(const std::string& path);
// The owner of the material root folder a stored path points into; empty
// without one.
std::string OwnerNameBeforeMaterialRoot(const std::string& path);
// The bus map among the base's children named by the stored path's last
// component, whatever folders the path names.
KfOoBusMap* FindBusMapByStoredName(Selka::Selka2Object* base, const std::string& path);

// The category a placeholder names, by its path below the category folder in
// the category map; null without a line for anything but a placeholder, null
// with an error line when the map lacks the key. Deletes nothing.
KfOoCategory* ResolveCategoryReference(KfProjectReLink& relink, const std::string& categoryFolderPath,
                                       const std::map<std::string, KfOoCategory*>& categories,
                                       Selka::Selka2Object* referencing, Selka::Selka2Object* reference);
// A target configuration by its name in the current folder, whatever folder
// the stored path names; anything but a placeholder is given back as it is.
// A missing folder finds nothing.
KfOoTargetConfigBase* ResolveTargetConfigReference(Selka::Selka2Object* targetConfigFolder,
                                                   Selka::Selka2Object* root, KfProjectReLink& relink,
                                                   Selka::Selka2Object* reference);
// Sets the object's default mixer from the settings table by the stored
// path below the DSP setting folder; an error line when it is missing.
void ResolveDefaultMixerReference(const std::string& dspSettingFolderPath,
                                  const std::unordered_map<std::string, KfOoDspSetting*>& settings,
                                  KfProjectReLink& relink, IKfOoDefaultDspSetting* object);
// A parameter action's target: below the cue-sheet folder when the path
// holds the marker ("/" work unit "/" cue-sheet folder "/"), else from the
// root.
Selka::Selka2Object* FindParameterActionTarget(const std::string& marker, Selka::Selka2Object* cueSheetFolder,
                                               Selka::Selka2Object* root, const std::string& path);
// The selector label of a placeholder by its path below the selector
// folder; an error line and `result` false when the table lacks it.
KfOoSelectorLabel* ResolveSelectorLabelReference(KfProjectReLink& relink, bool& result,
                                                 const std::string& selectorFolderPath,
                                                 Selka::Selka2Object* reference, const std::string& referencingPath);
// Search predicate: cues and sub-synths with a default selector label and
// tracks with a selector label; never looks below a TAVEN or a beat sync.
bool IsSelectorLabelHolder(Selka::Selka2Object* candidate, bool& descend);
// True for the classes whose objects IsSelectorLabelHolder looks at: for any
// other it answers false and leaves the descent alone.
bool IsSelectorLabelCandidate(Selka::Selka2Object* candidate);

struct SelectorReference {
    KfOoSelector* selector = nullptr;
    std::string path;
    bool fromPath = false;
};
SelectorReference ResolveSelectorReference(Selka::Selka2Object* root, Selka::Selka2Object* reference);

// The first direct child block (derived classes included) of that name.
KfOoBlock* FindChildBlockByName(const Selka::Selka2Object* parent, const std::string& name);

// Search predicate: an object outside the work unit whose reference points
// into it.
bool IsReferenceIntoWorkUnit(const Selka::Selka2Object* workUnit, Selka::Selka2Object* candidate, bool& descend);

// A cue link's destination must lie in the cue sheet being relinked; an
// error line and false otherwise (also for no destination).
bool CheckCueLinkParent(KfProjectReLink& relink, const KfOoCueSheet* cueSheet,
                        const Selka::Selka2Object* destination);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
