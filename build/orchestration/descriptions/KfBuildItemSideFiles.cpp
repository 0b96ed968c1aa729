#include "build/orchestration/descriptions/KfBuildItemSideFiles.h"

#include "build/encode/KfEncodeCacheUtility.h"
#include "build/orchestration/KfBuildRecordText.h"
#include "build/orchestration/KfBuildTexts.h"
#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "build/orchestration/descriptions/KcbInfoXml.h"
#include "build/orchestration/descriptions/KfMakeKcbCHeader.h"
#include "build/orchestration/descriptions/KfMakeKcbCSharpFile.h"
#include "build/orchestration/descriptions/KfMakeKcbJsonFile.h"
#include "build/orchestration/descriptions/KfMakeKcfCHeader.h"
#include "build/orchestration/descriptions/KfMakeKcfCSharpFile.h"
#include "build/orchestration/descriptions/KfMakeKcfJsonFile.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectQueries.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectTexts.h"

#include <optional>

using Qivx::SprockQt::FileUtility;

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;

namespace {

bool JsonAsked(const KfMakeKestoFile& worker)
{
    return worker.GetUserSettings() != nullptr && worker.GetUserSettings()->GetJsonOutputFlag();
}

std::string TargetName(const KfOoTargetConfigBase* target) { return target != nullptr ? target->GetName() : ""; }

std::string KcfCHeaderPath(const std::string& kcfPath)
{
    return FileUtility::ChangeExtension(FileUtility::InsertSuffix(kcfPath, "_kcf"), ".h");
}
std::string KcfCSharpPath(const std::string& kcfPath) { return FileUtility::ChangeExtension(kcfPath, "_kcf.cs"); }

// True, with an error naming both, when the cue sheet's description at
// `path` is the KCF's at `kcfsPath`: the KCF's would be replaced.
bool IsTheKcfs(KfMakeKestoFile& worker, const KfOoCueSheet* cueSheet, const std::string& path,
               const std::string& kcfsPath, const std::string& kcfPath)
{
    BuildRecordText::FolderRealPaths places;
    if (kcfPath.empty() || places.Of(path) != places.Of(kcfsPath))
        return false;
    worker.ReportError(FillArguments(
        TranslateBuildText("The file %1 of the cue sheet %2 is a description of the KCF %3 too: it is not written "
                           "for the cue sheet. Rename the cue sheet."),
        {Quoted(path), Quoted(cueSheet->GetToolObjectPath()), Quoted(kcfPath)}));
    return true;
}

// A failed copy is an error message that quotes the reason, and the reason
// alone is a result text.
bool CopyAndReport(KfMakeKestoFile& worker, const std::vector<std::string>& paths, const std::string& outputFolder,
                   KfOoTargetConfigBase* target, bool inGame)
{
    std::string error;
    if (CopySetToGameAssetsFolder(paths, error, outputFolder, target, inGame))
        return true;
    worker.AddMessage(LogType::Error, TranslateBuildText("Error ") + Quoted(error));
    worker.AddDetailLine(error);
    return false;
}

} // namespace

bool MakeKcbSideFiles(KfMakeKestoFile& worker, KfOoCueSheet* cueSheet, const std::string& kcbPath,
                      KfOoTargetConfigBase* target, KfOoLanguageSetting* language, const std::string& outputFolder,
                      const std::string& streamKwbPath, const std::vector<std::string>& streamKwbPaths,
                      const KfSideFileFlags& flags, const std::string& kcfPath)
{
    bool result = true;
    // What the JSON takes from the build objects; none of the files below
    // needs them otherwise.
    std::optional<KfMakeKestoFile::KfMakeKcbJsonFile::CueLengths> lengths;
    if (JsonAsked(worker) && worker.GetLastCueSheet() != nullptr)
        lengths = KfMakeKestoFile::KfMakeKcbJsonFile::CueLengthsOf(*worker.GetLastCueSheet());
    worker.ReleaseLastCueSheet();
    const std::uint64_t keyCode = HeaderKeyCode(worker, cueSheet, target);
    if (flags.cHeader) {
        result = !IsTheKcfs(worker, cueSheet, FileUtility::ChangeExtension(kcbPath, ".h"), KcfCHeaderPath(kcfPath),
                            kcfPath) &&
                 MakeKcbCHeaderFile(worker, cueSheet, kcbPath, target, streamKwbPath, keyCode);
    }
    const std::string cSharpPath = FileUtility::ChangeExtension(kcbPath, ".cs");
    if (flags.cSharpFile && IsTheKcfs(worker, cueSheet, cSharpPath, KcfCSharpPath(kcfPath), kcfPath)) {
        result = false;
    } else if (flags.cSharpFile) {
        std::string error;
        std::vector<std::string> warnings;
        const bool made = KfMakeKcbCSharpFile::CreateKcbCSharpFile(cueSheet, cSharpPath, worker.GetProject(),
                                                                   keyCode, error, warnings);
        if (!made) {
            worker.ReportError(error);
            result = false;
        }
        for (const std::string& warning : warnings)
            worker.ReportWarning(warning);
    }
    if (JsonAsked(worker)) {
        KfMakeKestoFile::KfMakeKcbJsonFile json(worker.GetCoreManager());
        if (!json.CreateKcbJsonFile(FileUtility::ChangeExtension(kcbPath, "_kcb.json"), cueSheet,
                                    lengths ? &*lengths : nullptr, language)) {
            worker.ReportError(json.GetErrorText());
            result = false;
        }
    }
    lengths.reset();
    if (flags.copyToGameFolder) {
        // The banks before the KCB that plays from them.
        std::vector<std::string> paths;
        const std::string& stream = cueSheet->GetKwbStreamFilePath();
        if (!stream.empty())
            paths.push_back(stream);
        for (const std::string& path : streamKwbPaths)
            if (!path.empty() && path != stream)
                paths.push_back(path);
        paths.push_back(kcbPath);
        // A bank of another sheet may have the name of one of these there.
        std::vector<std::string> copies;
        for (const std::string& path : paths)
            copies.push_back(GameAssetsFolder(outputFolder, target, flags.inGame) + FileUtility::GetFileName(path));
        const KfOoCueSheet* copiedBy = nullptr;
        const std::string shared = worker.ClaimGameCopiesOfRun(cueSheet, copies, copiedBy);
        if (!shared.empty()) {
            worker.ReportError(FillArguments(
                TranslateBuildText("The copy %1 in the game folder of the cue sheet %2 is the copy of the cue sheet "
                                   "%3 too: the cue sheet is not copied there. Rename a cue sheet or its "
                                   "stream-bank folder."),
                {Quoted(shared), Quoted(cueSheet->GetToolObjectPath()), Quoted(copiedBy->GetToolObjectPath())}));
            result = false;
        } else {
            result = CopyAndReport(worker, paths, outputFolder, target, flags.inGame) && result;
        }
    }
    if (flags.infoXml) {
        KcbInfoXml infoXml(worker.GetCoreManager());
        if (!worker.ClaimInfoXmlsOfRun(cueSheet, language, {KcbInfoXml::PathOf(cueSheet, kcbPath)}) ||
            !infoXml.Make(cueSheet, kcbPath, target, language, worker.GetLanguageSettings()))
            result = false;
    }
    return result;
}

std::uint64_t HeaderKeyCode(const KfMakeKestoFile& worker, const KfOoCueSheet* cueSheet,
                            const KfOoTargetConfigBase* target)
{
    return target != nullptr && KfObjectQueries::IsPlatformTargetConfig(target)
               ? KfEncodeCacheUtility::GetEffectiveKeyCode(worker.GetProject(), *target, cueSheet)
               : 0;
}

bool MakeKcbCHeaderFile(KfMakeKestoFile& worker, KfOoCueSheet* cueSheet, const std::string& kcbPath,
                        KfOoTargetConfigBase* target, const std::string& streamKwbPath, std::uint64_t keyCode)
{
    std::string error;
    const bool made =
        worker.GetProject() != nullptr &&
        KfMakeKcbCHeader::CreateKcbCHeader(cueSheet, FileUtility::ChangeExtension(kcbPath, ".h"), *worker.GetProject(),
                                           std::to_string(FileUtility::GetFileSize(kcbPath)),
                                           FileUtility::GetLastModifiedText(kcbPath), TargetName(target),
                                           streamKwbPath, keyCode, error);
    if (!made)
        worker.ReportError(error);
    return made;
}

bool MakeKcfCHeaderFile(KfMakeKestoFile& worker, const std::string& kcfPath, KfOoTargetConfigBase* target)
{
    std::string error;
    const std::string name = worker.GetProject() != nullptr ? worker.GetProject()->GetName() : std::string();
    const bool made = KfMakeKcfCHeader::CreateKcfCHeader(
        worker.GetProject(), worker.GetGlobalFolder(), worker.GetUserSettings(),
        KcfCHeaderPath(kcfPath), name,
        std::to_string(FileUtility::GetFileSize(kcfPath)), FileUtility::GetLastModifiedText(kcfPath),
        TargetName(target), error);
    if (!made)
        worker.ReportError(error);
    return made;
}

bool MakeKcfSideFiles(KfMakeKestoFile& worker, std::string kcfPath, std::string outputFolder,
                      KfOoTargetConfigBase* target, bool cSharpFile, bool cHeader, bool copyToGameFolder, bool inGame)
{
    bool result = true;
    if (cHeader)
        result = MakeKcfCHeaderFile(worker, kcfPath, target);
    if (cSharpFile) {
        KfMakeKestoFile::KfMakeKcfCSharpFile file(worker.GetCoreManager());
        if (!file.CreateKcfCSharpFile(KcfCSharpPath(kcfPath))) {
            worker.ReportError(file.GetErrorText());
            result = false;
        }
    }
    if (JsonAsked(worker)) {
        KfMakeKestoFile::KfMakeKcfJsonFile json(worker.GetCoreManager());
        if (!json.CreateKcfJsonFile(FileUtility::ChangeExtension(kcfPath, "_kcf.json"))) {
            worker.ReportError(json.GetErrorText());
            result = false;
        }
    }
    if (copyToGameFolder)
        result = CopyAndReport(worker, {kcfPath}, outputFolder, target, inGame) && result;
    return result;
}

std::string GameAssetsFolder(const std::string& outputFolder, const KfOoTargetConfigBase* target, bool inGame)
{
    return outputFolder + "/" + TargetName(target) +
           (inGame ? "/inGamePreview/Assets/StreamingAssets/" : "/Assets/StreamingAssets/");
}

bool CopyToGameAssetsFolder(std::string sourcePath, std::string& errorText, std::string outputFolder,
                            KfOoTargetConfigBase* target, bool inGame)
{
    return CopySetToGameAssetsFolder({sourcePath}, errorText, outputFolder, target, inGame);
}

bool CopySetToGameAssetsFolder(const std::vector<std::string>& sourcePaths, std::string& errorText,
                               const std::string& outputFolder, KfOoTargetConfigBase* target, bool inGame)
{
    const std::string folder = GameAssetsFolder(outputFolder, target, inGame);
    if (!FileUtility::Exists(folder))
        FileUtility::CreateDirectories(folder);
    // Each copy is whole beside its destination before any takes its place.
    OutputGroup copies;
    for (const std::string& source : sourcePaths) {
        const std::string destination = folder + FileUtility::GetFileName(source);
        bool changed = false;
        OutputFailure failure;
        if (!copies.AddCopy(destination, source, changed, failure)) {
            errorText += failure.refused ? failure.why
                                         : "Error :Can't Copy " + Quoted(source) + " -> " + Quoted(failure.path) +
                                               " \"" + failure.why + "\"";
            return false;
        }
    }
    OutputFailure failure;
    if (copies.Commit(failure))
        return true;
    errorText += "Error :Can't Copy -> " + Quoted(failure.path) + " \"" + failure.why + "\"";
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
