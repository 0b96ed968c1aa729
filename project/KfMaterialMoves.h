#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

// Where the materials of the project's material file went since the open
// project was loaded. A work unit links a material by its key (its path
// from "MaterialRootFolder" on); the file of a unit that was not loaded
// when a material or a folder above it moved or was renamed still names the
// old key. The include links such a unit through this record, and a save
// that finds it still not loaded writes its file anew with the keys the
// materials have now.
//
// Only the project's material file is recorded: the material file of a work
// unit that has its own leaves and comes back with that unit, read from the
// same save as the unit's file.
class KfMaterialMoves {
public:
    KfMaterialMoves() = default;
    ~KfMaterialMoves();
    KfMaterialMoves(const KfMaterialMoves&) = delete;
    KfMaterialMoves& operator=(const KfMaterialMoves&) = delete;

    // A material or material folder whose key was `from` has the key `to`.
    void Record(std::string from, std::string to);
    bool IsEmpty() const { return moves_.empty(); }

    // The key that a link the file (a work unit's file) stores as `key`
    // names now: the moves made since the file was last written, in order.
    std::string Follow(const std::string& file, std::string key) const;
    // Whether moves were made since the file was last written.
    bool IsBehind(const std::string& file) const;
    // The file was written, or was found to link nothing that moved.
    void MarkCurrent(const std::string& file);
    // The file or folder `from` took the name `to` on disk: what the files
    // at and below it had seen goes with them.
    void MoveFile(const std::string& from, const std::string& to);

    // A work unit read from a file that is not loaded, its links set where
    // the materials are now, for the save that collected it to write; kept
    // until the next save collects or the project closes.
    void KeepRewrite(Selka::Selka2Object* unit);
    bool IsRewrite(const Selka::Selka2Object* object) const;
    void DropRewrites();

    // A project was loaded or closed.
    void Clear();

private:
    std::vector<std::pair<std::string, std::string>> moves_;
    // How many moves each file had seen when it was last written.
    std::map<std::string, std::size_t> seen_;
    std::vector<Selka::Selka2Object*> rewrites_;
};

// The material key of an object path or a stored path: the part from the
// first "MaterialRootFolder" on; the whole text when it has none.
std::string MaterialKeyOfPath(const std::string& path);

class KfCoreManager;
class KfOoWorkUnit;

// The not-loaded work unit whose file is `workUnitPath`, read as its file
// holds it but with every stored material link following the moves recorded
// since the file was written; `changed` tells whether one did. Null for a
// unit with materials of its own, and for a file that cannot be read or is
// of a format this tool does not write: the include of such a unit says
// what is wrong, this read reports nothing. The caller owns the unit.
KfOoWorkUnit* ReadFollowingMaterialMoves(KfCoreManager* core, const std::string& workUnitPath, bool& changed);

// Calls `each` with every material link that an object below `top` holds as
// a stored path: a region's waveform and encode job, a cue's MIDI material.
// The placeholder's name is the stored path.
void ForEachStoredMaterialLink(Selka::Selka2Object* top,
                               const std::function<void(Selka::Selka2Object* placeholder)>& each);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
