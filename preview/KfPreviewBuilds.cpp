#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "build/encode/WaveformEncodeSetting.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "framework/utilities/StringUtility.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewObjects.h"
#include "preview/KfPreviewTexts.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "registry/KfBuildMessageTexts.h"

// The binaries a previewer loads, built into the preview cache below the
// project's cache folder, reused while their inputs did not change.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;
using KfMakeBinary::BuildKind;
using SprockQt::FileUtility;

namespace {

constexpr std::int32_t kFailed = 9;
constexpr std::int32_t kNotBuildable = 6;
constexpr int kWorkUnitNotFound = 144;


BuildKind KindFor(bool inGame) { return inGame ? TomToBinary::kBinaryInGamePreview : TomToBinary::kBinaryPreview; }

// The maker's messages of a failed step, as errors.
void ForwardErrors(KfPreviewManager& manager, const KfMakeBinary::KfMakeKestoFile& maker)
{
    for (const std::string& text : maker.Errors)
        manager.SendMessage(4, text);
}

// Ends previewBuildActive on every way out of the cue-sheet build.
struct BuildActive {
    explicit BuildActive(bool& flag) : flag_(flag) { flag_ = true; }
    ~BuildActive() { flag_ = false; }
    bool& flag_;
};

// What a KCB build starts from: the KCF's build objects (the KCF built
// when missing), the target, the language and a maker set to them.
struct KcbBuildStart {
    std::shared_ptr<KfPreviewKcfInfo> kcf;
    KfOoTargetConfigBase* target = nullptr;
    KfOoLanguageSetting* language = nullptr;
    std::unique_ptr<KfMakeBinary::KfMakeKestoFile> maker;
};

// 0, or the KCF build's failure code.
std::int32_t StartKcbBuild(KfPreviewManager& manager, BuildKind kind, KcbBuildStart& start)
{
    start.kcf = manager.GetKcfInfo();
    if (start.kcf == nullptr) {
        if (const std::int32_t r = manager.MakeKcf(); r != 0) {
            manager.SendMessage(2, "Failure to create the KCF needed to create the KCB.");
            return r;
        }
        start.kcf = manager.GetKcfInfo();
    }
    if (start.kcf == nullptr || start.kcf->kcfBuildData == nullptr) {
        manager.SendMessage(4, PreviewText("Not found last build Kcf data."));
        return kFailed;
    }
    KfOoUserSettings* settings = manager.GetImpl().RefreshProjectObjects();
    start.target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
    start.language = settings != nullptr ? settings->GetCurrentLanguageSetting() : nullptr;
    start.maker = manager.GetImpl().CreateMakeKestoFile();
    start.maker->SetCurrentTarget(start.target);
    start.maker->SetCurrentBuildKind(kind);
    return 0;
}

} // namespace

std::shared_ptr<KfPreviewKcbInfo> KfPreviewManager::CreateKcbInfo(KfOoCueSheet* cueSheet, Selka::Selka2Object* target)
{
    auto record = std::make_shared<KfPreviewKcbInfo>();
    record->kcbRebuild = true;
    record->loaded = false;
    record->runtimeId = 0;
    record->cueSheet = cueSheet;
    record->targetObject = target;
    if (cueSheet != nullptr) {
        record->objectPath = cueSheet->GetPath();
        record->sizeLimit = static_cast<std::int32_t>(std::min<unsigned int>(cueSheet->GetCueSheetLimitSize(), 0x7FFFFFFF));
    }
    record->singleCueBuild = IsSingleCueBuildMode();
    return record;
}

std::int32_t KfPreviewManager::MakeKcf()
{
    SendMessage(2, "DEBUG#[Preview - MakeKcf]");
    UnregisterKcf(false);
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
    if (target == nullptr) {
        SendMessage(4, PreviewText("Preview Target is null. Please select Preview Target."));
        return kFailed;
    }
    if (pImpl->cachedGlobalFolder == nullptr)
        return kFailed;
    const bool inGame = settings->GetCurrentConnectionMode() == ConnectionMode::connectionMode_InGamePreview;
    const BuildKind kind = KindFor(inGame);
    std::unique_ptr<KfMakeBinary::KfMakeKestoFile> maker = pImpl->CreateMakeKestoFile();
    maker->SetCurrentTarget(target);
    maker->SetCurrentBuildKind(kind);
    const KfOoProjectV2* project = pImpl->cachedProject;
    const std::string projectFolder =
        project != nullptr ? FileUtility::GetDirectoryPath(project->GetProjectFilePath()) : std::string();
    std::string kcfPath, kcbPath, kwbTempPath, kwbPath;
    std::shared_ptr<KfTomObjects::KfTomConfig> config;
    if (maker->MakeOutputPaths(projectFolder, kcfPath, kcbPath, kwbTempPath, kwbPath, nullptr, target, nullptr, kind,
                               true))
        config = maker->MakeKcf(target, kcfPath, kind, true);
    const bool built = config != nullptr;
    if (!built) {
        ForwardErrors(*this, *maker);
        SendMessage(4, PreviewText(inGame ? "Failed to create binary file for InGame."
                                          : "Failed to create binary file for Preview."));
    }
    NotifyProgress(4, "");
    std::shared_ptr<KfPreviewKcfInfo> record = GetKcfInfo();
    if (record == nullptr)
        record = std::make_shared<KfPreviewKcfInfo>();
    record->kcfBuildData.reset();
    record->buildState = built ? PreviewKestoBinaryBase::kBuilt : PreviewKestoBinaryBase::kFailed;
    record->kcfRebuild = false;
    record->kcfBuildData = config;
    record->filePath = kcfPath;
    record->fileSize = ClampedSize(FileUtility::GetFileSize(kcfPath));
    record->sizeLimit = pImpl->cachedGlobalFolder != nullptr ? static_cast<std::int32_t>(std::min<unsigned int>(pImpl->cachedGlobalFolder->GetKcfLimitSize(), 0x7FFFFFFF)) : 0;
    record->inGameRequestValue = 0;
    record->runtimeId = 0;
    SetKcfInfo(record);
    return built ? 0 : kFailed;
}

std::int32_t KfPreviewManager::CheckCueSheetBuildable(KfOoCueSheet* cueSheet)
{
    if (cueSheet == nullptr)
        return kNotBuildable;
    std::unique_ptr<KfMakeBinary::KfMakeKestoFile> maker = pImpl->CreateMakeKestoFile();
    if (FindParentObject<KfOoWorkUnit>(cueSheet, false, true) != nullptr) {
        if (!maker->CheckBuildable({cueSheet}, KindFor(IsInGameConnection()))) {
            SendMessage(4, PreviewText("Not Buildable CueSheet."));
            ForwardErrors(*this, *maker);
            return kNotBuildable;
        }
        return 0;
    }
    const std::vector<std::string> parts = SprockQt::StringUtility::Split(cueSheet->GetPath(), "/");
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (parts[i] == "WorkUnits") {
            SendMessage(3, SprockQt::Attributes::LocalizeTextAttribute::GetTextWithArguments(
                               KfLocalize::KfLocalizeBuilds::GenerateMessagesType, kWorkUnitNotFound, {parts[i + 1]}));
            break;
        }
    return kNotBuildable;
}

std::int32_t KfPreviewManager::BuildKcbFile(KfMakeBinary::KfMakeKestoFile& maker,
                                            const std::shared_ptr<KfPreviewKcbInfo>& record,
                                            const std::shared_ptr<KfPreviewKcfInfo>& kcf, const std::string& kcbPath,
                                            bool inGame, bool showProgress)
{
    const BuildKind kind = KindFor(inGame);
    KfOoUserSettings* settings = pImpl->GetUserSettings();
    KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
    KfOoLanguageSetting* language = settings != nullptr ? settings->GetCurrentLanguageSetting() : nullptr;
    KfOoCueSheet* cueSheet = record->cueSheet;
    if (showProgress)
        NotifyProgress(0, Args(PreviewText("[%1] Create a KCB cache file."), {cueSheet->GetName()}), 0, 0, 100);
    if (!maker.MakeKcb(cueSheet, kcbPath, kcf->kcfBuildData, target, language, kind)) {
        ForwardErrors(*this, maker);
        SendMessage(4, PreviewText(inGame ? "Failed to create KCB for InGame." : "Failed to create KCB for Preview."));
        NotifyProgress(4, "");
        record->buildState = PreviewKestoBinaryBase::kFailed;
        return kFailed;
    }
    NotifyProgress(4, "");
    if (!FileUtility::Exists(kcbPath)) {
        SendMessage(2, "Not found KCB. : " + kcbPath);
        return kFailed;
    }
    record->buildState = PreviewKestoBinaryBase::kBuilt;
    record->kcbRebuild = false;
    MarkOthersWrittenOver(record.get(), {kcbPath});
    record->kcbBuildData = maker.GetLastCueSheet();
    record->filePath = kcbPath;
    record->fileSize = ClampedSize(FileUtility::GetFileSize(kcbPath));
    return 0;
}

std::int32_t KfPreviewManager::MakeKcbAndKwb(const std::shared_ptr<KfPreviewKcbInfo>& record)
{
    if (record == nullptr || record->cueSheet == nullptr)
        return kFailed;
    const bool inGame = IsInGameConnection();
    const BuildKind kind = KindFor(inGame);
    KcbBuildStart start;
    if (const std::int32_t r = StartKcbBuild(*this, kind, start); r != 0)
        return r;
    const BuildActive active(previewBuildActive);
    KfOoTargetConfigBase* target = start.target;
    KfOoLanguageSetting* language = start.language;
    KfMakeBinary::KfMakeKestoFile* maker = start.maker.get();
    const bool showProgress = !IsSingleCueBuildMode();
    KfOoCueSheet* cueSheet = record->cueSheet;
    std::string kcbPath, kwbTempPath, streamKwbPath;
    if (record->singleCueBuild && !inGame) {
        Selka::Selka2Object* unit = FindParentObject<KfOoCueSynthSubSynth>(record->targetObject, false, true);
        if (unit == nullptr)
            unit = FindParentObject<KfOoCueSynthCue>(record->targetObject, false, true);
        kcbPath = maker->GetObjectKcbPath(unit, kind, language, target, true, true);
        kwbTempPath = maker->GetObjectKwbTempPath(unit, kind, language, target, true, true);
        streamKwbPath = maker->GetObjectKwbPath(unit, kind, language, target, true, true);
    } else {
        kcbPath = maker->GetKcbPath(cueSheet, kind, language, target, true, true);
        kwbTempPath = maker->GetKwbTempPath(cueSheet, kind, language, target, true, true);
        streamKwbPath = maker->GetKwbPath(cueSheet, kind, language, target, true, true);
    }
    if (kcbPath.empty()) {
        ForwardErrors(*this, *maker);
        SendMessage(4, PreviewText(inGame ? "Failed to create KCB for InGame." : "Failed to create KCB for Preview."));
        return kFailed;
    }
    // The banks of another target, language, mode or kind are not reused.
    if (record->builtKwbTempPath != kwbTempPath || record->builtStreamKwbPath != streamKwbPath)
        record->kwbRebuild = true;
    if (record->kwbRebuild) {
        if (showProgress)
            NotifyProgress(0, Args(PreviewText("[%1] Create a KWB cache file."), {cueSheet->GetName()}), 0, 0, 100);
        if (!maker->MakeKwb(cueSheet, kind, target, language, kwbTempPath, streamKwbPath,
                            maker->GetKwbHashForBuild(target, cueSheet))) {
            ForwardErrors(*this, *maker);
            SendMessage(4, PreviewText("Failed to create KWB for Preview."));
            NotifyProgress(4, "");
            return kFailed;
        }
        record->kwbRebuild = false;
        MarkOthersWrittenOver(record.get(), {kwbTempPath, streamKwbPath});
        record->builtKwbTempPath = kwbTempPath;
        record->builtStreamKwbPath = streamKwbPath;
        record->bankOutputPath = cueSheet->GetKwbOutputPath();
        record->bankStreamFilePath = cueSheet->GetKwbStreamFilePath();
        record->streamKwbFiles = maker->GetKwbStreamFilePaths(cueSheet);
        NotifyProgress(4, "");
    } else {
        // The banks of the last build serve again; the KCB is made against
        // them, and the previewer keeps the stream banks it has.
        cueSheet->SetKwbOutputPath(record->bankOutputPath);
        cueSheet->SetKwbStreamFilePath(record->bankStreamFilePath);
        maker->SetKwbStreamFilePaths(cueSheet, record->streamKwbFiles);
    }
    if (record->kcbRebuild)
        return BuildKcbFile(*maker, record, start.kcf, kcbPath, inGame, showProgress);
    return 0;
}

std::int32_t KfPreviewManager::MakeBankKcbForPreview(const std::shared_ptr<KfPreviewKcbInfo>& record)
{
    if (record == nullptr || record->cueSheet == nullptr)
        return kFailed;
    // Always for preview, in-game connection or not.
    const BuildKind kind = KindFor(false);
    KcbBuildStart start;
    if (const std::int32_t r = StartKcbBuild(*this, kind, start); r != 0)
        return r;
    const BuildActive active(previewBuildActive);
    KfMakeBinary::KfMakeKestoFile& maker = *start.maker;
    KfOoCueSheet* cueSheet = record->cueSheet;
    const std::string kcbPath = maker.GetKcbPath(cueSheet, kind, start.language, start.target, true, true);
    const std::string kwbTempPath = maker.GetKwbTempPath(cueSheet, kind, start.language, start.target, true, true);
    const bool showProgress = !IsSingleCueBuildMode();
    if (kcbPath.empty()) {
        ForwardErrors(*this, maker);
        SendMessage(4, PreviewText("Failed to create KCB for Preview."));
        return kFailed;
    }
    if (record->kwbRebuild) {
        if (showProgress)
            NotifyProgress(0, Args(PreviewText("[%1] Create a KWB cache file."), {cueSheet->GetName()}), 0, 0, 100);
        std::vector<KfOoSoundProgram*> programs;
        for (Selka::Selka2Object* object : record->programList)
            if (auto* program = dynamic_cast<KfOoSoundProgram*>(object))
                programs.push_back(program);
        if (!maker.MakeSoundProgramKwb(programs, cueSheet, start.target, kwbTempPath, 0)) {
            ForwardErrors(*this, maker);
            SendMessage(4, PreviewText("Failed to create KWB for Preview."));
            NotifyProgress(4, "");
            return kFailed;
        }
        record->kwbRebuild = false;
        NotifyProgress(4, "");
    }
    if (!record->kcbRebuild)
        return 0;
    if (const std::int32_t r = BuildKcbFile(maker, record, start.kcf, kcbPath, false, showProgress); r != 0)
        return r;
    record->objectPath = cueSheet->GetPath();
    record->sizeLimit = static_cast<std::int32_t>(std::min<unsigned int>(cueSheet->GetCueSheetLimitSize(), 0x7FFFFFFF));
    return 0;
}

std::int32_t KfPreviewManager::BuildKcb(const std::shared_ptr<KfPreviewKcbInfo>& record)
{
    if (const std::int32_t r = CheckCueSheetBuildable(record != nullptr ? record->cueSheet : nullptr); r != 0)
        return r;
    if (const std::int32_t r = MakeKcbAndKwb(record); r != 0) {
        UnloadKcb(record);
        return r;
    }
    return 0;
}

bool KfPreviewManager::MarkAllBinariesForRebuild()
{
    if (std::shared_ptr<KfPreviewKcfInfo> kcf = GetKcfInfo())
        kcf->kcfRebuild = true;
    for (const std::shared_ptr<KfPreviewKcbInfo>& kcb : GetKcbInfos())
        kcb->kcbRebuild = true;
    return true;
}

void KfPreviewManager::MarkOthersWrittenOver(const PreviewKestoBinaryBase* writer, const std::vector<std::string>& paths)
{
    const auto writtenOver = [&](const std::string& file) {
        return !file.empty() && std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
                   return !path.empty() && FileUtility::IsSameEntry(file, path);
               });
    };
    std::vector<std::shared_ptr<KfPreviewKcbInfo>> records = GetKcbInfos();
    for (const std::shared_ptr<PreviewKestoBinaryBase>& binary : GetInGameBinaries())
        if (auto kcb = std::dynamic_pointer_cast<KfPreviewKcbInfo>(binary))
            records.push_back(std::move(kcb));
    for (const std::shared_ptr<KfPreviewKcbInfo>& other : records) {
        if (other.get() == writer)
            continue;
        if (writtenOver(other->filePath) || writtenOver(other->builtKwbTempPath) ||
            writtenOver(other->builtStreamKwbPath)) {
            other->kcbRebuild = true;
            other->kwbRebuild = true;
        }
    }
}

bool KfPreviewManager::IsRelatedCueSheetOutdated(KfOoCueSheet* cueSheet, Selka::Selka2Object* related)
{
    if (cueSheet == nullptr)
        return true;
    const std::shared_ptr<KfPreviewKcbInfo> record = FindKcbInfoFor(cueSheet, related);
    if (record == nullptr || record->kcbRebuild)
        return true;
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    KfOoLanguageSetting* language = settings != nullptr ? settings->GetCurrentLanguageSetting() : nullptr;
    const std::vector<KfOoLanguageSetting*> languages =
        FindChildObjects<KfOoLanguageSetting>(pImpl->cachedLanguageSettingFolder, true, true);
    const std::vector<KfWaveformUse> uses =
        KfCore::KfObjectUtility::GetWaveformsOfCueSynth(related, true, language, languages);
    const KfOoProjectV2* project = pImpl->cachedProject;
    bool missing = false;
    if (project != nullptr) {
        // The target the preview's wave banks were encoded for.
        KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
        const std::string cacheFolder = KfMakeBinary::GetCacheFolder(*project);
        for (const KfWaveformUse& use : uses) {
            std::vector<KfOoEncodeJob*> jobs = use.encodeJobs;
            // Last, the material's own encode settings.
            jobs.push_back(nullptr);
            for (KfOoEncodeJob* job : jobs) {
                if (use.waveform->GetSrcFileAbsolutePath().empty()) {
                    SendMessage(2, "Empty SrcFile " + use.waveform->GetPath());
                    return false;
                }
                KfMakeBinary::WaveformEncodeSetting encode(use.waveform, use.firstRegion, job, target);
                if (!KfMakeBinary::UpdateWaveformEncodeSetting(encode, project, cueSheet, cacheFolder, false))
                    SendMessage(4, "Failed to generate cache name.");
                for (const std::string& file : {encode.OutputPath, encode.PrefetchPath}) {
                    if (file.empty() || FileUtility::Exists(file))
                        continue;
                    SendMessage(2, "Because the cache file can not be found, it will rebuild. " + file + "(" +
                                       use.waveform->GetName() + ")");
                    // The cue sheet's wave banks are made again with the next build.
                    for (const std::shared_ptr<KfPreviewKcbInfo>& sheetRecord : FindKcbInfos(cueSheet, nullptr))
                        sheetRecord->kwbRebuild = true;
                    missing = true;
                }
            }
        }
    }
    return missing || !FileUtility::Exists(record->filePath);
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
