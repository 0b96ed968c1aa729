#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "build/orchestration/KfMakeKestoFile.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// What a build item writes beside its KCF or KCB as the user settings ask.
struct KfSideFileFlags {
    bool cSharpFile = false;
    bool cHeader = false;
    bool copyToGameFolder = false;
    bool infoXml = false;
    // The in-game variant, whose game-folder copies go below "/inGamePreview".
    bool inGame = false;
};

// The side files of a KCB just made at `kcbPath` for the cue sheet, in this
// order: C header, C# file (with its warnings), JSON file (when the user
// settings ask for JSON), copies of the stream wave banks and then of the
// KCB into the game's asset folder, as one set, information XML. Each failure is reported
// through the worker and makes the result false; the later steps still run.
// `streamKwbPath` is the item's stream wave-bank path, named in the header;
// the copies take the cue sheet's stream banks, `streamKwbPaths` being its
// list of every stream bank (empty paths are skipped: a cue sheet without a
// stream bank has none to copy). `kcfPath` is the item's KCF: a cue sheet
// named "<KCF name>_kcf" beside it writes no C header or C# file over the KCF's.
bool MakeKcbSideFiles(KfMakeKestoFile& worker, KfCore::KfOoCueSheet* cueSheet, const std::string& kcbPath,
                      KfCore::KfOoTargetConfigBase* target, KfCore::KfOoLanguageSetting* language,
                      const std::string& outputFolder, const std::string& streamKwbPath,
                      const std::vector<std::string>& streamKwbPaths, const KfSideFileFlags& flags,
                      const std::string& kcfPath = {});

// The side files of the KCF at `kcfPath`: C header ("<name>_kcf.h"), C#
// file, JSON file (when the user settings ask for JSON) and the copy into
// the game's asset folder; reported and continued as above.
bool MakeKcfSideFiles(KfMakeKestoFile& worker, std::string kcfPath, std::string outputFolder,
                      KfCore::KfOoTargetConfigBase* target, bool cSharpFile, bool cHeader, bool copyToGameFolder,
                      bool inGame);

// The key code that a KCB's header and C# file name: the effective key for
// a platform target, 0 for the public and web targets (whose key is the
// tool's own and is never written out) and without a target.
std::uint64_t HeaderKeyCode(const KfMakeKestoFile& worker, const KfCore::KfOoCueSheet* cueSheet,
                            const KfCore::KfOoTargetConfigBase* target);

// The C header beside the KCB ("<name>.h") and the one beside the KCF
// ("<name>_kcf.h"), describing the file as it is on disk; a failure is
// reported through the worker and answers false.
bool MakeKcbCHeaderFile(KfMakeKestoFile& worker, KfCore::KfOoCueSheet* cueSheet, const std::string& kcbPath,
                        KfCore::KfOoTargetConfigBase* target, const std::string& streamKwbPath, std::uint64_t keyCode);
bool MakeKcfCHeaderFile(KfMakeKestoFile& worker, const std::string& kcfPath, KfCore::KfOoTargetConfigBase* target);

// "<output folder>/<target>/Assets/StreamingAssets/" (".../<target>/
// inGamePreview/Assets/StreamingAssets/" in game): one folder, by file
// name alone, for the copies of every cue sheet of the target.
std::string GameAssetsFolder(const std::string& outputFolder, const KfCore::KfOoTargetConfigBase* target, bool inGame);
// Copies the file into "<output folder>/<target>/Assets/StreamingAssets/"
// (".../<target>/inGamePreview/Assets/StreamingAssets/" in game), making the
// folders; a destination with the same content is left untouched. On
// failure the reason is appended to `errorText` and the source, a built
// output, stays where it is.
bool CopyToGameAssetsFolder(std::string sourcePath, std::string& errorText, std::string outputFolder,
                            KfCore::KfOoTargetConfigBase* target, bool inGame);
// The same for files that belong together (stream banks and the KCB that
// plays from them): each is copied beside its destination first, and only
// when all are complete do they take their names, in the order given. A
// failure (a full disk) leaves the folder's earlier files as they were.
bool CopySetToGameAssetsFolder(const std::vector<std::string>& sourcePaths, std::string& errorText,
                               const std::string& outputFolder, KfCore::KfOoTargetConfigBase* target, bool inGame);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
