#pragma once

#include <string>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoMaterialInfoFile;

// Relinks the references that a read left as path placeholders (free
// objects named by the path of what they stand for) once the objects they
// name are in the tree, and turns references back into placeholders when
// their targets leave the tree, so that a later include links them again.
// A placeholder that finds nothing stays in its field: it keeps the path
// for the next save and is freed with the tree.
class KfProjectReLink {
public:
    using Object = Selka::Selka2Object;

    explicit KfProjectReLink(KfCoreManager* core);
    ~KfProjectReLink();
    KfProjectReLink(const KfProjectReLink&) = delete;
    KfProjectReLink& operator=(const KfProjectReLink&) = delete;

    // Resolves the placeholders held by the object and everything below it
    // against the project root above it; the number left unresolved.
    int ReLinkTree(Object* top);
    // The material-information file's path fields from the path it was read
    // from, its material root folder's absolute path among them.
    void SetMaterialInfoFilePaths(KfOoMaterialInfoFile* file, const std::string& path);
    // Every reference from outside `subtree` to it or below it becomes a
    // placeholder naming the target's path. True when one was replaced.
    bool UnlinkReferencesInto(Object* subtree);
    bool UnlinkBookMarks(Object* subtree);
    bool UnlinkObjectReferenceOfDifferentWorkUnit(Object* workUnit);
    // Links the bookmarks again by path.
    void ReLinkBookMark();
    // The source paths of the waveforms and MIDI objects at or below the
    // object from where the tree places them: relative to the material
    // root, and absolute.
    void ReLink_FixSrcAbsolutePath(Object* object);
    // Resolves the placeholders of one work unit (as ReLinkTree); true when
    // it was given one.
    bool ReLinkWorkUnit(Object* workUnit);
    // Resolves the placeholders of the whole project again, cue links among
    // them, by the paths they name.
    void ReLinkCueLinkReferences(Object* anyObject);
    // Drops the references to an entry a loaded work unit replaces.
    void DropReferencesTo(Object* entry);

private:
    KfCoreManager* core_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
