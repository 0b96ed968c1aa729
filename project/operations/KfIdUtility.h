#pragma once

#include <map>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCategory;
class KfOoCategoryFolder;
class KfOoCueSheet;
class KfOoCueSynthCue;
class KfOoGameVariable;
class KfOoGameVariableFolder;
class KfOoSoundInstrumentFolder;
class KfOoSoundProgram;
class KfOoSoundProgramBank;
class KfOoTavenControlFolder;

// The numeric ids that identify objects in the built binaries: free ids for
// new objects and tests of proposed ones. Everything is read from the tree at
// the call, so an id handed out is free only until the tree changes; callers
// assign it at once. A null container counts as one where no id is in use.
// The objects that use an id are found below the container at any depth;
// the search does not enter an object of the counted class.
class KfIdUtility {
public:
    using Object = Selka::Selka2Object;
    using CueIdMap = std::map<unsigned int, std::vector<KfOoCueSynthCue*>>;

    // Ids handed out as the largest in use plus one never exceed this.
    static constexpr unsigned int kMaxId = 2147483646u;

    // The smallest control id from `start` up that no control uses.
    static unsigned int GetUniqueTavenControlId(const KfOoTavenControlFolder* folder, unsigned int start);
    // `count` ascending ids from `start` up that no category uses, gaps
    // between used ids first.
    static std::vector<unsigned int> GetUniqueCategoryIds(const KfOoCategoryFolder* folder, int count,
                                                          unsigned int start);
    static unsigned int GetUniqueCategoryId(const KfOoCategoryFolder* folder, unsigned int start);
    // One more than the highest cue id in scope, but at least `start`; the
    // scope is the cue sheet, or, when the project's cue ids are unique
    // project-wide, every cue sheet of the nearest work-unit folder. Above
    // kMaxId the smallest free id from `start` up is taken instead.
    static unsigned int GetUniqueCueId(const KfOoCueSheet* cueSheet, unsigned int start);
    // GetUniqueCueId, but an id past kMaxId (the build's id for the cues it
    // makes itself) gives the one from 0: for a cue no one is asked about.
    static unsigned int GetUniqueCueIdInRange(const KfOoCueSheet* cueSheet, unsigned int start);
    // The smallest game-variable id from `start` up that no variable uses.
    static int GetUniqueGameVariableId(const KfOoGameVariableFolder* folder, int start);
    // One more than the largest index in use (0 when none); above kMaxId
    // the smallest free index from 0.
    static unsigned int GetUniqueSoundProgramIndex(const KfOoSoundProgramBank* bank);
    static unsigned int GetUniqueBankIndex(const KfOoSoundInstrumentFolder* folder);

    // True when no object of the container other than the excluded ones
    // uses the id; an edit passes the edited object, whose own id is free.
    static bool IsUniqueCategoryId(const KfOoCategoryFolder* folder, unsigned int id,
                                   const std::vector<KfOoCategory*>& excluded);
    static bool IsUniqueGameVariableId(const KfOoGameVariableFolder* folder, int id,
                                       const std::vector<KfOoGameVariable*>& excluded);
    // In the scope GetUniqueCueId uses.
    static bool IsUniqueCueId(const KfOoCueSheet* cueSheet, unsigned int id,
                              const std::vector<KfOoCueSynthCue*>& excluded);
    // Whether the program may take the index: the first program of the bank
    // (exact class, any depth) with that index decides.
    static bool IsUniqueSoundProgramIndex(const KfOoSoundProgramBank* bank, const KfOoSoundProgram* program,
                                          int index);
    // False when another bank directly in the folder has the index.
    static bool IsUniqueBankIndex(const KfOoSoundInstrumentFolder* folder, const KfOoSoundProgramBank* bank,
                                  int index);

    // The start cue id of a cue sheet or cue folder; 0 for anything else.
    static unsigned int GetStartCueId(const Object* container);

    // Every cue id that two or more cues (exact class, any depth) of the
    // given cue sheets share, ascending, each with its cues in the order of
    // the sheets and of the walk. Ids used once are absent.
    static CueIdMap GetDuplicatedCueIds(const std::vector<KfOoCueSheet*>& cueSheets);
    // The name the buildability check knows it by.
    static CueIdMap FindDuplicateCueIds(const std::vector<KfOoCueSheet*>& cueSheets)
    {
        return GetDuplicatedCueIds(cueSheets);
    }
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
