#include "build/orchestration/KfMakeKestoFile.h"

#include <algorithm>

#include "build/encode/KfEncodeCacheUtility.h"
#include "build/orchestration/KfBuildTexts.h"
#include "build/orchestration/KfSoundProgramCueSheet.h"
#include "build/orchestration/descriptions/KfBuildItemSideFiles.h"
#include "build/tom/KfTomConfig.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfCore::Quoted;
using SprockQt::FileUtility;
using SprockQt::StringUtility;

bool KfMakeKestoFile::MakePreviewBinaries(KfCore::KfOoCueSheet* cueSheet, std::string& kcbPath, std::string& kcfPath,
                                          KfCore::KfOoTargetConfigBase* target,
                                          KfCore::KfOoLanguageSetting* language, bool hierarchy)
{
    mCurrentTarget = target;
    mCurrentBuildKind = TomToBinary::kBinaryPreview;
    return MakePreviewFiles(cueSheet, kcbPath, kcfPath, target, TomToBinary::kBinaryPreview, language, hierarchy);
}

bool KfMakeKestoFile::MakeInGamePreviewBinaries(KfCore::KfOoCueSheet* cueSheet, std::string& kcbPath,
                                                std::string& kcfPath, KfCore::KfOoTargetConfigBase* target,
                                                KfCore::KfOoLanguageSetting* language, bool hierarchy)
{
    mCurrentTarget = target;
    mCurrentBuildKind = TomToBinary::kBinaryInGamePreview;
    return MakePreviewFiles(cueSheet, kcbPath, kcfPath, target, TomToBinary::kBinaryInGamePreview, language,
                            hierarchy);
}

bool KfMakeKestoFile::MakePreviewFiles(KfCore::KfOoCueSheet* cueSheet, std::string& kcbPath, std::string& kcfPath,
                                       KfCore::KfOoTargetConfigBase* target, BuildKind kind,
                                       KfCore::KfOoLanguageSetting* language, bool hierarchy)
{
    const std::string projectFolder =
        mProject != nullptr ? FileUtility::GetDirectoryPath(mProject->GetProjectFilePath()) : std::string();
    std::string kwbTempPath;
    std::string kwbPath;
    // Without paths every maker below would write to an empty name.
    if (!MakeOutputPaths(projectFolder, kcfPath, kcbPath, kwbTempPath, kwbPath, cueSheet, target, language, kind,
                         hierarchy))
        return false;
    if (cueSheet != nullptr) {
        const std::uint16_t hash = GetKwbHashForBuild(target, cueSheet);
        if (!MakeKwb(cueSheet, kind, target, language, kwbTempPath, kwbPath, hash)) {
            ReportError(TranslateBuildText("Failed to make kwb file of kcb. ") + Quoted(kwbTempPath));
            return false;
        }
    }
    mLastConfig = MakeKcf(target, kcfPath, kind, true);
    if (mLastConfig == nullptr || !MakeKcfCHeaderFile(*this, kcfPath, target))
        return false;
    if (cueSheet == nullptr)
        return true;
    if (!MakeKcb(cueSheet, kcbPath, mLastConfig, target, language, kind))
        return false;
    return MakeKcbCHeaderFile(*this, cueSheet, kcbPath, target, kwbPath, HeaderKeyCode(*this, cueSheet, target));
}

bool KfMakeKestoFile::ClaimSoundProgramKcb(const std::string& kcbPath,
                                           const std::vector<KfCore::KfOoSoundProgram*>& soundPrograms,
                                           const std::string& cueSheetName)
{
    const KfCore::KfOoSoundProgram* first = soundPrograms.empty() ? nullptr : soundPrograms.front();
    const auto* bank = first != nullptr && !cueSheetName.empty()
                           ? KfCore::FindParentObject<KfCore::KfOoSoundProgramBank>(first, false, false)
                           : nullptr;
    const std::string what = bank != nullptr    ? Quoted(bank->GetToolObjectPath())
                             : first != nullptr ? Quoted(first->GetToolObjectPath())
                                                : Quoted(cueSheetName);
    const auto [at, added] =
        mSoundProgramKcbsOfRun.emplace(mRealPathsOfBanks.Of(kcbPath), std::pair(soundPrograms, what));
    if (added || at->second.first == soundPrograms)
        return true;
    ReportError(KfCore::FillArguments(TranslateBuildText("The KCB %1 of %2 is the KCB of %3 too: one would replace the "
                                                         "other. Rename a sound program or its bank."),
                                      {Quoted(kcbPath), what, at->second.second}));
    return false;
}

bool KfMakeKestoFile::BuildSoundProgramBanks(std::vector<KfCore::KfOoSoundProgram*> soundPrograms,
                                             std::shared_ptr<KfTomObjects::KfTomConfig> config,
                                             KfCore::KfOoTargetConfigBase* target, BuildKind kind,
                                             std::string cueSheetName)
{
    // The warnings of earlier builds stay; everything else is this build's.
    Errors.clear();
    MainTexts.clear();
    DetailLines.clear();
    mCurrentBuildKind = kind;
    mCurrentTarget = target;

    // The cue sheet is looked up by the name it is to bear, so that a bank
    // built again reuses its cue sheet and the KCB keeps its identity.
    KfCore::KfOoCueSheet* cueSheet = MakeSoundProgramCueSheet(mCoreManager, soundPrograms, false, cueSheetName);
    std::string kcbPath;
    bool result = false;
    if (cueSheet != nullptr) {
        Selka::Selka2Object* root = mCoreManager != nullptr ? mCoreManager->GetRootObject() : nullptr;
        const auto* settings =
            root != nullptr ? KfCore::FindChildObject<KfCore::KfOoUserSettings>(root, false, true) : nullptr;
        std::string buildRoot = settings != nullptr ? settings->GetBuildRootAbsolutePath() : std::string();
        std::replace(buildRoot.begin(), buildRoot.end(), '\\', '/');
        std::string kcfPath;
        std::string kwbTempPath;
        std::string kwbPath;
        if (MakeOutputPaths(buildRoot, kcfPath, kcbPath, kwbTempPath, kwbPath, cueSheet, mCurrentTarget, nullptr,
                            mCurrentBuildKind, false) &&
            ClaimSoundProgramKcb(kcbPath, soundPrograms, cueSheetName)) {
            const std::uint16_t hash = GetKwbHashForBuild(mCurrentTarget, cueSheet);
            const bool banks =
                MakeSoundProgramKwb(std::move(soundPrograms), cueSheet, mCurrentTarget, kwbTempPath, hash);
            const bool kcb = MakeKcb(cueSheet, kcbPath, std::move(config), mCurrentTarget, nullptr, kind);
            result = banks && kcb;
        }
    }
    const auto size = static_cast<unsigned long long>(std::max(0LL, FileUtility::GetFileSize(kcbPath)));
    AddResultLine(std::string(result ? "OK" : "NG") + "\t" + Quoted(kcbPath) + "\t" +
                  Quoted(StringUtility::ToSizeText(size, 1)) + "\t" + Quoted(FileUtility::GetLastModifiedText(kcbPath)));
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
