#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class FieldAliasTable;

// What tells the two CSV file kinds apart.
struct KfCsvFileKind {
    const char* kindTag;
    const char* versionTag;
    const FieldAliasTable& aliases;
    // Material rows of the root folder's class are read as sub folders.
    bool material;
};

// The line of the first row; rows are numbered from it in messages.
inline constexpr int kCsvFirstDataLine = 3;

// Prefix of every type named in the "Type" column.
inline constexpr const char* kCsvTypePrefix = "Qivx.QivKestoForge.KfCore.KfOo";

// Makes an imported subtree stand on its own before the temporary tree it
// was read into is freed: a reference from inside `top` to an object outside
// it becomes a placeholder named by the path that object will have once the
// temporary root stands for `target`. Placeholders and references inside
// `top` are kept.
void DetachReferencesFromReadTree(Selka::Selka2Object* top, Selka::Selka2Object* tempRoot, Selka::Selka2Object* target);

// The merge shared by cue sheets and material folders. Objects of `imported`
// that `existing` lacks are copied in; folders present in both keep their
// identity and take the file's settings; every other object present in both
// is listed for deletion and its copy takes its place. With `apply` false
// nothing changes and only the list is made.
struct KfCsvMergeRules {
    bool material;
    bool apply;
};
void MergeImportedTree(Selka::Selka2Object* existing, Selka::Selka2Object* imported,
                       std::vector<Selka::Selka2Object*>& toDelete, const KfCsvMergeRules& rules);

// Copies the fields of those keys that both objects' classes register. A
// copied reference never shares what the source holds: a placeholder is
// duplicated, and a reference into `importedTop` becomes a placeholder
// naming the same place below `existingTop`.
void CopyFieldsByKey(Selka::Selka2Object* destination, const Selka::Selka2Object* source,
                     std::initializer_list<const char*> keys, Selka::Selka2Object* importedTop = nullptr,
                     Selka::Selka2Object* existingTop = nullptr);

// Marks the file that holds the object (its nearest ancestor saved in a file
// of its own) as edited.
void MarkOwningFileEdited(Selka::Selka2Object* object);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
