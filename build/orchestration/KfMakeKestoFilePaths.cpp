#include "build/orchestration/KfMakeKestoFile.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <set>

#include <QDir>
#include <QString>

#include "build/encode/SourceDigestMemo.h"
#include "build/encode/WaveformEncodeSetting.h"
#include "build/orchestration/KfBuildTexts.h"
#include "build/orchestration/KfCueSheetBuildRecord.h"
#include "build/orchestration/KfLastBuildRecord.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTrack.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoUserSettings.h"
#include "platform/file/ReplacingFile.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfCore::FillArguments;
using KfCore::Quoted;
using SprockQt::FileUtility;
using SprockQt::StringUtility;

namespace {

constexpr const char* kSoundProgramBankMarker = "__bcs_spb_";
constexpr std::size_t kSoundProgramBankMarkerLength = 10;

bool IsPreviewBinaryKind(BuildKind kind)
{
    return kind == TomToBinary::kBinaryPreview || kind == TomToBinary::kBinaryInGamePreview;
}

std::string InGameLevel(BuildKind kind)
{
    return kind == TomToBinary::kBinaryInGameBuild || kind == TomToBinary::kBinaryInGamePreview ? "/inGamePreview"
                                                                                              : "";
}

std::string Describe(const Selka::Selka2Object* object)
{
    if (const auto* base = dynamic_cast<const KfCore::KfOoBase*>(object))
        return base->GetToolObjectPath();
    return object != nullptr ? object->GetName() : std::string();
}

// A name that would step out of its folder or into another one.
bool IsUnsafeName(const std::string& name)
{
    return name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos;
}

std::string CleanPath(const std::string& path)
{
    return QDir::cleanPath(QString::fromStdString(path)).toStdString();
}

// Whether the path names something inside the root folder, from the texts
// alone: the file system is not asked.
bool LiesBelow(const std::string& path, const std::string& root)
{
    const std::string inner = CleanPath(path);
    const std::string outer = CleanPath(root);
    if (outer.empty() || inner.empty())
        return false;
    if (outer == ".")
        return inner != "." && inner != ".." && inner.front() != '/' && inner.rfind("../", 0) != 0;
    const std::string prefix = outer.back() == '/' ? outer : outer + "/";
    return inner.size() > prefix.size() && inner.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// Sets the worker's current target and kind for one path operation.
class KfMakeKestoFile::TargetAndKind {
public:
    TargetAndKind(KfMakeKestoFile& worker, KfCore::KfOoTargetConfigBase* target, BuildKind kind)
        : mWorker(worker), mTarget(worker.mCurrentTarget), mKind(worker.mCurrentBuildKind)
    {
        worker.mCurrentTarget = target;
        worker.mCurrentBuildKind = kind;
    }
    ~TargetAndKind()
    {
        mWorker.mCurrentTarget = mTarget;
        mWorker.mCurrentBuildKind = mKind;
    }
    TargetAndKind(const TargetAndKind&) = delete;
    TargetAndKind& operator=(const TargetAndKind&) = delete;

private:
    KfMakeKestoFile& mWorker;
    KfCore::KfOoTargetConfigBase* mTarget;
    BuildKind mKind;
};

bool KfMakeKestoFile::CheckOutputName(const std::string& name, const std::string& what,
                                      const Selka::Selka2Object* owner)
{
    if (!IsUnsafeName(name))
        return true;
    ReportError(FillArguments(TranslateBuildText("Can not use the %1 %2 of %3 in an output path: a name may not be "
                                                 "\".\" or \"..\" and may not hold \"/\" or \"\\\"."),
                              {what, Quoted(name), Quoted(Describe(owner))}));
    return false;
}

bool KfMakeKestoFile::CheckLanguageFolder(const std::string& folder, const KfCore::KfOoLanguageSetting* language)
{
    bool safe = folder.front() != '/' && folder.front() != '\\';
    std::string::size_type start = 0;
    while (safe) {
        const std::string::size_type end = folder.find_first_of("/\\", start);
        const std::string level = folder.substr(start, end == std::string::npos ? std::string::npos : end - start);
        safe = !level.empty() && level != "." && level != "..";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (!safe) {
        ReportError(FillArguments(TranslateBuildText("Can not use the output folder %1 of %2: each of its levels must "
                                                     "be a name other than \".\" and \"..\", and it may not begin "
                                                     "with \"/\"."),
                                  {Quoted(folder), Quoted(Describe(language))}));
    }
    return safe;
}

bool KfMakeKestoFile::CheckBelow(const std::string& path, const std::string& root)
{
    if (LiesBelow(path, root))
        return true;
    ReportError(FillArguments(TranslateBuildText("The output path %1 does not lie below %2."),
                              {Quoted(path), Quoted(root)}));
    return false;
}

bool KfMakeKestoFile::CacheFolderOrError(std::string& folder)
{
    folder = GetCacheFolderPath();
    if (!folder.empty())
        return true;
    ReportError(TranslateBuildText("Can not make the output paths: the project has no file and so no cache folder."));
    return false;
}

bool KfMakeKestoFile::OutputRootFolder(std::string& root, std::string& base)
{
    if (mCurrentTarget == nullptr) {
        ReportError(TranslateBuildText("Can not make the output paths: no target is given."));
        return false;
    }
    if (IsPreviewBinaryKind(mCurrentBuildKind)) {
        if (!CacheFolderOrError(base))
            return false;
        root = base + "/PreviewCache/";
    } else {
        base = GetBuildRootPath();
        // An empty build root would put every output at the top of the file system.
        if (base.empty()) {
            ReportError(FillArguments(TranslateBuildText("Can not make the output paths of the target %1: the build "
                                                         "root folder is not set in the user settings."),
                                      {Quoted(Describe(mCurrentTarget))}));
            return false;
        }
        root = base.back() == '/' ? base : base + "/";
    }
    const std::string& name = mCurrentTarget->GetName();
    if (!CheckOutputName(name, "name", mCurrentTarget))
        return false;
    root = FileUtility::ToSlashPath(root + name);
    base = FileUtility::ToSlashPath(base);
    return true;
}

std::string KfMakeKestoFile::GetOutputRootFolder()
{
    std::string root;
    std::string base;
    return OutputRootFolder(root, base) ? root : std::string();
}

std::string KfMakeKestoFile::GetBuildRootPath() const
{
    return mUserSettings != nullptr ? mUserSettings->GetBuildRootAbsolutePath() : std::string();
}

std::string KfMakeKestoFile::GetCacheFolderPath() const
{
    // A project without a file path would give a cache folder at the top of
    // the file system.
    if (mProject == nullptr || mProject->GetProjectFilePath().empty())
        return {};
    return KfCore::GetCacheFolderPath(mProject->GetProjectFilePath());
}

std::function<bool(const std::string&, bool)> KfMakeKestoFile::CacheEntriesOfBuilds() const
{
    struct Names {
        std::set<std::string> files;
        std::set<std::string> folders;
    };
    // Gathered at the first question: a clean of a plain cache folder asks none.
    auto names = std::make_shared<std::optional<Names>>();
    // By value: the predicate may outlive this worker.
    const auto gather = [cache = GetCacheFolderPath(), global = mGlobalFolder,
                         root = mCoreManager != nullptr ? mCoreManager->GetRootObject() : nullptr] {
        Names made;
        made.files = {kSourceDigestFileName, LastBuildRecord::kFileName, CueSheetBuildRecord::kFileName,
                      CueSheetBuildRecord::kFingerprintsFileName};
        made.folders = CueSheetBuildRecord::CacheFoldersNamed(cache);
        made.folders.insert("PreviewCache");
        for (const auto* target : KfCore::FindChildObjects<KfCore::KfOoTargetConfigBase>(global, true))
            made.folders.insert(target->GetName());
        for (const auto* sheet : KfCore::FindChildObjects<KfCore::KfOoCueSheet>(root, true)) {
            const std::string name = GetCacheSubFolderName(sheet);
            made.folders.insert(name.substr(0, name.find('/')));
        }
        return made;
    };
    return [names, gather](const std::string& name, bool isFolder) {
        // What an ended run left under a hidden name of the program's.
        if (Platform::IsTemporaryName(name, ""))
            return true;
        if (!names->has_value())
            *names = gather();
        return isFolder ? (*names)->folders.count(name) != 0 : (*names)->files.count(name) != 0;
    };
}

std::string KfMakeKestoFile::GetCachePathFor(std::string path)
{
    std::string root;
    std::string base;
    std::string cache;
    if (!OutputRootFolder(root, base) || !CacheFolderOrError(cache))
        return {};
    const std::string rest = StringUtility::ReplaceAll(std::move(path), root, "");
    const bool joined = cache.back() == '/' || (!rest.empty() && rest.front() == '/');
    std::string result = cache + (joined ? "" : "/") + rest;
    return CheckBelow(result, cache) ? result : std::string();
}

std::string KfMakeKestoFile::GetStreamKwbWorkPath(const std::string& kwbPath)
{
    std::string cache;
    if (!CacheFolderOrError(cache))
        return {};
    if (LiesBelow(kwbPath, cache))
        return kwbPath;
    // Below the build root the path keeps the target's level, so the banks
    // of two targets never share a working copy.
    const std::string root = CleanPath(mItemOutputFolder.empty() ? GetBuildRootPath() : mItemOutputFolder);
    const std::string bank = CleanPath(kwbPath);
    std::string rest = FileUtility::GetFileName(bank);
    if (LiesBelow(bank, root))
        rest = bank.substr(root.size() + (root.back() == '/' ? 0 : 1));
    const std::string result = cache + "/" + rest;
    return CheckBelow(result, cache) ? result : std::string();
}

std::string KfMakeKestoFile::GetKcfFileName(KfCore::KfOoProjectV2* project)
{
    std::string given;
    if (project != nullptr)
        given = project->GetKcfFileName().empty() ? project->GetName() : project->GetKcfFileName();
    std::string cleaned = given;
    bool changed = false;
    if (FileUtility::ValidateFileName(given, false) != 0) {
        cleaned = FileUtility::RemoveInvalidFileNameChars(given, false);
        changed = true;
    }
    const std::string::size_type length = cleaned.size();
    std::erase(cleaned, ' ');
    changed = changed || cleaned.size() != length;
    if (changed) {
        AddSubMessage(KfCore::LogType::Warning,
                      FillArguments(TranslateBuildText("Invalid characters are included in the file name. Delete "
                                                       "invalid characters and output the file.(%1 -> %2)"),
                                    {given, cleaned}));
    }
    return cleaned + ".kcf";
}

bool KfMakeKestoFile::KcbBaseName(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoLanguageSetting* language,
                                  std::string& name)
{
    if (cueSheet == nullptr || !CheckOutputName(cueSheet->GetName(), "name", cueSheet))
        return false;
    if (language == nullptr) {
        name = cueSheet->GetName();
        return true;
    }
    if (!CheckOutputName(language->GetOutputPrefix(), "output prefix", language) ||
        !CheckOutputName(language->GetOutputSuffix(), "output suffix", language))
        return false;
    name = language->GetOutputPrefix() + cueSheet->GetName() + language->GetOutputSuffix();
    return true;
}

std::string KfMakeKestoFile::GetKcbBaseName(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoLanguageSetting* language)
{
    std::string name;
    return KcbBaseName(cueSheet, language, name) ? name : std::string();
}

bool KfMakeKestoFile::LanguageFolder(KfCore::KfOoLanguageSetting* language, std::string& folder)
{
    folder.clear();
    if (language == nullptr || language->GetOutputFolderName().empty())
        return true;
    if (!CheckLanguageFolder(language->GetOutputFolderName(), language))
        return false;
    folder = "/" + language->GetOutputFolderName();
    return true;
}

std::string KfMakeKestoFile::GetLanguageFolder(KfCore::KfOoLanguageSetting* language)
{
    std::string folder;
    return LanguageFolder(language, folder) ? folder : std::string();
}

bool KfMakeKestoFile::HierarchyFolder(KfCore::KfOoCueSheet* cueSheet, std::string& folder)
{
    folder.clear();
    Selka::Selka2Object* top =
        Selka::FindAncestorByType(cueSheet, TypeInfoOf<KfCore::KfOoCueSheetFolder>(), false, false);
    if (top == nullptr)
        return true;
    std::deque<Selka::Selka2Object*> levels;
    for (Selka::Selka2Object* level = cueSheet->GetParent(); level != nullptr && level != top;
         level = level->GetParent())
        levels.push_front(level);
    for (Selka::Selka2Object* level : levels) {
        if (!CheckOutputName(level->GetName(), "name", level))
            return false;
        folder += "/" + level->GetName();
    }
    return true;
}

std::string KfMakeKestoFile::GetHierarchyFolder(KfCore::KfOoCueSheet* cueSheet)
{
    std::string folder;
    return HierarchyFolder(cueSheet, folder) ? folder : std::string();
}

std::string KfMakeKestoFile::GetKwbFileName(KfCore::KfOoCueSheet* cueSheet,
                                            KfCore::KfOoWaveformSubFolder* streamBankFolder,
                                            KfCore::KfOoLanguageSetting* language)
{
    std::string name;
    if (!KcbBaseName(cueSheet, language, name))
        return {};
    if (streamBankFolder == nullptr)
        return name + ".kwb";
    const std::string& folderName = streamBankFolder->GetName();
    return CheckOutputName(folderName, "name", streamBankFolder) ? name + "_" + folderName + ".kwb" : std::string();
}

bool KfMakeKestoFile::MakeOutputPaths(std::string rootFolder, std::string& kcfPath, std::string& kcbPath,
                                      std::string& kwbTempPath, std::string& kwbPath, KfCore::KfOoCueSheet* cueSheet,
                                      KfCore::KfOoTargetConfigBase* target, KfCore::KfOoLanguageSetting* language,
                                      BuildKind kind, bool hierarchy)
{
    if (!OutputPathsOf(std::move(rootFolder), kcfPath, kcbPath, kwbTempPath, kwbPath, cueSheet, target, language, kind,
                       hierarchy))
        return false;
    if (cueSheet != nullptr) {
        FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(kwbTempPath));
        FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(kcbPath));
    }
    return true;
}

// Reports and restores what the worker reported meanwhile: its lists keep
// what they held, and no callback hears of it.
class KfMakeKestoFile::Quietly {
public:
    explicit Quietly(KfMakeKestoFile& worker)
        : mWorker(worker), mMain(std::move(worker.MainCallback)), mSub(std::move(worker.SubCallback)),
          mSizes{worker.Messages.size(), worker.MainTexts.size(), worker.Errors.size(), worker.Warnings.size(),
                 worker.DetailLines.size()}
    {
        worker.MainCallback = nullptr;
        worker.SubCallback = nullptr;
    }
    ~Quietly()
    {
        mWorker.Messages.resize(mSizes[0]);
        mWorker.MainTexts.resize(mSizes[1]);
        mWorker.Errors.resize(mSizes[2]);
        mWorker.Warnings.resize(mSizes[3]);
        mWorker.DetailLines.resize(mSizes[4]);
        mWorker.MainCallback = std::move(mMain);
        mWorker.SubCallback = std::move(mSub);
    }
    Quietly(const Quietly&) = delete;
    Quietly& operator=(const Quietly&) = delete;

private:
    KfMakeKestoFile& mWorker;
    TextCallback mMain;
    TextCallback mSub;
    std::array<std::size_t, 5> mSizes;
};

std::vector<std::string> KfMakeKestoFile::StepOutputPaths(KfCore::KfOoCueSheet* cueSheet,
                                                          KfCore::KfOoTargetConfigBase* target,
                                                          KfCore::KfOoLanguageSetting* language,
                                                          const std::string& outputFolder, bool inGame, bool hierarchy)
{
    const Quietly quietly(*this);
    // As BuildItem takes the folder.
    std::string root = outputFolder;
    std::replace(root.begin(), root.end(), '\\', '/');
    std::vector<std::string> paths;
    for (const BuildKind kind : {TomToBinary::kBinaryNormal, TomToBinary::kBinaryInGameBuild}) {
        if (kind == TomToBinary::kBinaryInGameBuild && !inGame)
            break;
        std::string kcfPath;
        std::string kcbPath;
        std::string kwbTempPath;
        std::string kwbPath;
        if (!OutputPathsOf(root, kcfPath, kcbPath, kwbTempPath, kwbPath, cueSheet, target, language, kind,
                           hierarchy))
            return {};
        paths.push_back(cueSheet != nullptr ? kcbPath : kcfPath);
    }
    return paths;
}

bool KfMakeKestoFile::OutputPathsOf(std::string rootFolder, std::string& kcfPath, std::string& kcbPath,
                                    std::string& kwbTempPath, std::string& kwbPath, KfCore::KfOoCueSheet* cueSheet,
                                    KfCore::KfOoTargetConfigBase* target, KfCore::KfOoLanguageSetting* language,
                                    BuildKind kind, bool hierarchy)
{
    if (target == nullptr)
        return false;
    if (mProject == nullptr) {
        ReportError(TranslateBuildText("Can not make the output paths: no project is loaded."));
        return false;
    }
    std::string root = std::move(rootFolder);
    if (!root.empty() && root.back() == '/')
        root.pop_back();
    // The folder that every output of the item must lie in.
    std::string base;
    std::string targetLevel;
    if (!root.empty()) {
        if (!CheckOutputName(target->GetName(), "name", target))
            return false;
        base = root;
        root += "/";
        if (IsPreviewBinaryKind(kind))
            root += KfCore::GetProjectBaseName(mProject->GetProjectFilePath()) + "_Cache" + "/PreviewCache/";
        targetLevel = target->GetName();
    } else {
        const TargetAndKind scope(*this, target, kind);
        if (!OutputRootFolder(root, base))
            return false;
    }
    const std::string inGame = InGameLevel(kind);
    const std::string kcf = root + targetLevel + inGame + "/" + GetKcfFileName(mProject);
    if (!CheckBelow(kcf, base))
        return false;
    if (cueSheet == nullptr) {
        kcfPath = kcf;
        return true;
    }

    std::string name;
    std::string languageFolder;
    std::string hierarchyFolder;
    std::string cache;
    if (!KcbBaseName(cueSheet, language, name) || !LanguageFolder(language, languageFolder) ||
        (hierarchy && !HierarchyFolder(cueSheet, hierarchyFolder)) || !CacheFolderOrError(cache))
        return false;
    // Cue sheets generated for sound-program banks begin with the marker.
    if (name.find(kSoundProgramBankMarker) != std::string::npos)
        name.erase(0, kSoundProgramBankMarkerLength);
    const std::string levels = targetLevel + languageFolder + hierarchyFolder + inGame;
    const std::string kcb = root + levels + "/" + name + ".kcb";
    const std::string kwbTemp = cache + "/" + levels + "/" + name + ".kwbTmp";
    const bool streamInCache = IsPreviewBinaryKind(kind);
    const std::string kwb = (streamInCache ? cache + "/" : root) + levels + "/" + name + ".kwb";
    if (!CheckBelow(kcb, base) || !CheckBelow(kwbTemp, cache) || !CheckBelow(kwb, streamInCache ? cache : base))
        return false;
    kcfPath = kcf;
    kcbPath = kcb;
    kwbTempPath = kwbTemp;
    kwbPath = kwb;
    return true;
}

std::string KfMakeKestoFile::CueSheetFilePath(KfCore::KfOoCueSheet* cueSheet, BuildKind kind,
                                              KfCore::KfOoLanguageSetting* language,
                                              KfCore::KfOoTargetConfigBase* target, bool hierarchy,
                                              bool createFolders, const char* extension)
{
    const TargetAndKind scope(*this, target, kind);
    std::string root;
    std::string base;
    std::string languageFolder;
    std::string hierarchyFolder;
    std::string name;
    if (!OutputRootFolder(root, base) || !LanguageFolder(language, languageFolder) ||
        (hierarchy && !HierarchyFolder(cueSheet, hierarchyFolder)) || !KcbBaseName(cueSheet, language, name))
        return {};
    const std::string path = root + languageFolder + hierarchyFolder + InGameLevel(kind) + "/" + name + extension;
    if (!CheckBelow(path, base))
        return {};
    if (createFolders)
        FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(path));
    return path;
}

std::string KfMakeKestoFile::GetKcbPath(KfCore::KfOoCueSheet* cueSheet, BuildKind kind,
                                        KfCore::KfOoLanguageSetting* language, KfCore::KfOoTargetConfigBase* target,
                                        bool hierarchy, bool createFolders)
{
    return CueSheetFilePath(cueSheet, kind, language, target, hierarchy, createFolders, ".kcb");
}

std::string KfMakeKestoFile::GetKwbTempPath(KfCore::KfOoCueSheet* cueSheet, BuildKind kind,
                                            KfCore::KfOoLanguageSetting* language,
                                            KfCore::KfOoTargetConfigBase* target, bool hierarchy, bool createFolders)
{
    return CueSheetFilePath(cueSheet, kind, language, target, hierarchy, createFolders, ".kwbTmp");
}

std::string KfMakeKestoFile::GetKwbPath(KfCore::KfOoCueSheet* cueSheet, BuildKind kind,
                                        KfCore::KfOoLanguageSetting* language, KfCore::KfOoTargetConfigBase* target,
                                        bool hierarchy, bool createFolders)
{
    return CueSheetFilePath(cueSheet, kind, language, target, hierarchy, createFolders, ".kwb");
}

std::string KfMakeKestoFile::ObjectFilePath(Selka::Selka2Object* object, BuildKind kind,
                                            KfCore::KfOoLanguageSetting* language,
                                            KfCore::KfOoTargetConfigBase* target, bool hierarchy,
                                            bool createFolders, const char* extension)
{
    if (kind != TomToBinary::kBinaryPreview)
        return {};
    auto* cueSheet = static_cast<KfCore::KfOoCueSheet*>(
        Selka::FindAncestorByType(object, TypeInfoOf<KfCore::KfOoCueSheet>(), false, false));
    if (cueSheet == nullptr)
        return {};
    const TargetAndKind scope(*this, target, kind);
    std::string root;
    std::string base;
    std::string languageFolder;
    std::string hierarchyFolder;
    if (!OutputRootFolder(root, base) || !LanguageFolder(language, languageFolder) ||
        (hierarchy && !HierarchyFolder(cueSheet, hierarchyFolder)))
        return {};
    const auto* subSynth = dynamic_cast<const KfCore::KfOoCueSynthSubSynth*>(object);
    const std::string& folderName = subSynth != nullptr ? subSynth->GetPreviewCueName() : object->GetName();
    if (!CheckOutputName(folderName, "name", object))
        return {};
    const std::string folder = root + languageFolder + hierarchyFolder + "/" + folderName + "/";
    std::string name;
    if (extension != nullptr && !KcbBaseName(cueSheet, language, name))
        return {};
    const std::string path = extension != nullptr ? folder + name + extension : folder;
    if (!CheckBelow(path, base))
        return {};
    if (createFolders)
        FileUtility::CreateDirectories(folder);
    return path;
}

std::string KfMakeKestoFile::GetObjectOutputFolder(Selka::Selka2Object* object, BuildKind kind,
                                                   KfCore::KfOoLanguageSetting* language,
                                                   KfCore::KfOoTargetConfigBase* target, bool hierarchy,
                                                   bool createFolders)
{
    return ObjectFilePath(object, kind, language, target, hierarchy, createFolders, nullptr);
}

std::string KfMakeKestoFile::GetObjectKcbPath(Selka::Selka2Object* object, BuildKind kind,
                                              KfCore::KfOoLanguageSetting* language,
                                              KfCore::KfOoTargetConfigBase* target, bool hierarchy,
                                              bool createFolders)
{
    return ObjectFilePath(object, kind, language, target, hierarchy, createFolders, ".kcb");
}

std::string KfMakeKestoFile::GetObjectKwbTempPath(Selka::Selka2Object* object, BuildKind kind,
                                                  KfCore::KfOoLanguageSetting* language,
                                                  KfCore::KfOoTargetConfigBase* target, bool hierarchy,
                                                  bool createFolders)
{
    return ObjectFilePath(object, kind, language, target, hierarchy, createFolders, ".kwbTmp");
}

std::string KfMakeKestoFile::GetObjectKwbPath(Selka::Selka2Object* object, BuildKind kind,
                                              KfCore::KfOoLanguageSetting* language,
                                              KfCore::KfOoTargetConfigBase* target, bool hierarchy,
                                              bool createFolders)
{
    return ObjectFilePath(object, kind, language, target, hierarchy, createFolders, ".kwb");
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
