#pragma once

#include <string>

namespace Qivx::Selka {
class Selka2Object;
}

// Small questions about project objects, and single well-defined changes to
// them, that need nothing but the objects and the tree around them. Null
// objects give false (or nothing) unless a function says otherwise.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoBase;
class KfOoCueSheet;
class KfOoMaterialInfoFile;
class KfOoTargetConfigBase;

// The object or an ancestor that can be left out of the build has its "Omit"
// set. Folders and cue sheets cannot be left out, so they never omit their
// content.
bool IsOmittedInHierarchy(const Selka::Selka2Object* object);

// The track, and each track that encloses it through a sub-synth, lists the
// language among the blank-separated names of its "LanguageName" (exactly,
// case included); an empty list accepts every language, and no track passes.
bool IsTrackForLanguage(const Selka::Selka2Object* track, const std::string& languageName);

// A stream wave-bank root folder that locks material editing lies above the
// object; the second also counts the folder the object is in or is.
bool HasLockedMaterialFolderAncestor(const Selka::Selka2Object* object);
bool IsInLockedMaterialFolder(const Selka::Selka2Object* object);

// A name that is not empty and is not a stored path ("/...").
bool HasRelativeName(const Selka::Selka2Object* object);

bool IsPublicTargetConfig(const KfOoTargetConfigBase* target);
// The "IsConnectInteriorLibrary" of the PC or Public target's preview
// setting in the tree of `root`; false for other kinds of target. Throws
// std::runtime_error "Invalid Preview Setting" when the setting is missing
// or of another kind.
bool IsConnectInteriorLibrary(Selka::Selka2Object* root, const KfOoTargetConfigBase* target);

bool IsSkipKwbBuild(const KfOoCueSheet* cueSheet);

// File extensions without the dot, in any case.
bool IsAudioFileExtension(const std::string& extension);
bool IsMidiFileExtension(const std::string& extension);
bool IsMaterialFileExtension(const std::string& extension);

// New identities for the object and, with `recursive`, its subtree; a
// walk over children stops at the first child that is no project object.
void RenewUniqIds(KfOoBase* object, bool recursive);

// Draws a wave-bank hash (the low 16 bits of a freshly seeded Mersenne
// Twister) for a cue sheet that has none, or always with `forceNew`; true
// when the stored value changed.
bool UpdateKwbHash(KfOoCueSheet* cueSheet, bool forceNew);
// The same, without forcing, for every cue sheet below the object.
bool AssignMissingKwbHashes(Selka::Selka2Object* object);
// Key types 3 and 4 of older files become 1 and 2.
bool ConvertOldEncryptionKeyType(KfOoCueSheet* cueSheet);

// Stores the file's path and derives the material root from it: "Materials"
// beside the file, an absolute root as it is, any other root relative to the
// file's folder. The material root folder below the file gets the root too.
void SetMaterialInfoFilePath(KfOoMaterialInfoFile* file, const std::string& path);

// Turns the target of a cue link or an action track into a free placeholder
// named by the target's path in the object's cue sheet, for a relink by path
// once the object's cue sheet is in place. The placeholder belongs to the
// tree the object is in.
void ReplaceLinkTargetWithPathObject(Selka::Selka2Object* object);
// The path of `cueSheet` followed by the target's path with "/" and the cue
// sheet's name cut from its front once.
std::string MakeCueSheetRelativeLinkPath(Selka::Selka2Object* target, Selka::Selka2Object* cueSheet);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
