#include "build/orchestration/KfMakeKestoFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <set>
#include <typeinfo>
#include <utility>

#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/KfRegionQueries.h"
#include "build/orchestration/KfBuildTexts.h"
#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "build/orchestration/descriptions/KcbInfoXml.h"
#include "build/orchestration/descriptions/KfBuildItemSideFiles.h"
#include "build/orchestration/descriptions/KfGeneratedText.h"
#include "build/tom/KfTomConfig.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoWaveformRegion.h"
#include "platform/file/FileStamp.h"
#include "platform/file/ReadingFile.h"
#include "platform/time/LocalTime.h"
#include "project/KfProjectTexts.h"
#include "project/KfSearchObjectUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfCore::FillArguments;
using KfCore::Quoted;
using SprockQt::FileUtility;
using SprockQt::StringUtility;

namespace {

// An item's line: the size always in bytes, the time to the second; both
// read from the file as it is now, also after a failure, or given as the
// step's check just found them (`known`). A file is looked at once: a build
// reports the KCB of every cue sheet, current or not. OK only for a regular
// file that is there: `ok` says what the line says.
std::string MakeItemResultLine(bool& ok, const std::string& languageName, const std::string& path,
                               const Platform::FileStamp* known = nullptr)
{
    unsigned long long size = 0;
    std::string modified;
    Platform::FileStamp stamp;
    const bool there = known != nullptr || Platform::ReadFileStamp(path, stamp);
    if (known != nullptr)
        stamp = *known;
    ok = ok && there;
    if (there && ResultLineTime(stamp, modified)) {
        size = static_cast<unsigned long long>(std::max<std::int64_t>(0, stamp.Size));
    } else {
        // Anything but a regular file, as the file's own queries tell it.
        size = static_cast<unsigned long long>(std::max(0LL, FileUtility::GetFileSize(path)));
        modified = FileUtility::GetLastModifiedText(path);
    }
    return std::string(ok ? "OK" : "NG") + "\t" + languageName + "\t" + Quoted(path) + "\t" +
           Quoted(StringUtility::ToSizeText(size, 1)) + "\t" + Quoted(modified);
}

} // namespace

bool ResultLineTime(const Platform::FileStamp& stamp, std::string& text, bool fourDigitYear)
{
    const std::int64_t seconds = stamp.ModifiedSeconds();
    std::tm local{};
    std::array<char, 32> made{};
    if (!Platform::ToLocalTime(seconds, local) ||
        std::strftime(made.data(), made.size(), "%Y/%m/%d %H:%M:%S", &local) == 0)
        return false;
    const int year = local.tm_year + 1900;
    if (fourDigitYear && (year < 1000 || year > 9999))
        return false;
    text = made.data();
    return true;
}

std::uint16_t KfMakeKestoFile::GetKwbHashForBuild(KfCore::KfOoTargetConfigBase* target,
                                                  KfCore::KfOoCueSheet* cueSheet) const
{
    if (target == nullptr || cueSheet == nullptr || typeid(*target) == typeid(KfCore::KfOoTargetConfigPublic))
        return 0;
    if (KfEncodeCacheUtility::GetEffectiveEncryptionKeyType(mProject, cueSheet, target) != 2)
        return 0;
    if (KfEncodeCacheUtility::GetEffectiveKeyCode(mProject, *target, cueSheet) == 0)
        return 0;
    return cueSheet->GetKwbHash();
}

bool KfMakeKestoFile::CanSkipKwbBuild(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoTargetConfigBase* target,
                                      KfCore::KfOoLanguageSetting* language, std::string kwbTempPath,
                                      std::string kwbPath)
{
    if (cueSheet == nullptr || target == nullptr || !cueSheet->GetSkipKwbBuild())
        return false;
    bool memoryNeeded = false;
    bool streamNeeded = false;
    std::set<std::string> folderBanks;
    for (KfCore::KfOoCueSynthWaveform* region :
         KfCore::FindChildObjects<KfCore::KfOoCueSynthWaveform>(cueSheet, true, false)) {
        KfCore::KfOoWaveform* waveform = region->GetLinkWaveform();
        if (waveform == nullptr)
            continue;
        const int type = static_cast<int>(KfEncodeCacheUtility::GetEffectiveStreamTypeForRegion(
            *waveform, KfObjectUtility::GetRegionPlaybackLength(region, true), *target));
        if (type == 1 || type == 3)
            memoryNeeded = true;
        if (type != 2 && type != 3)
            continue;
        if (KfCore::KfOoWaveformSubFolder* folder = KfCore::KfSearchObjectUtility::GetStreamKwbRootFolder(waveform))
            folderBanks.insert(FileUtility::GetDirectoryPath(kwbPath) + "/" + GetKwbFileName(cueSheet, folder, language));
        else
            streamNeeded = true;
    }
    if (memoryNeeded && !FileUtility::Exists(kwbTempPath))
        return false;
    if (streamNeeded && !FileUtility::Exists(kwbPath))
        return false;
    return std::all_of(folderBanks.begin(), folderBanks.end(),
                       [](const std::string& path) { return FileUtility::Exists(path); });
}

bool KfMakeKestoFile::BuildItem(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoTargetConfigBase* target,
                                KfCore::KfOoLanguageSetting* language, std::string outputFolder, bool inGame,
                                bool copyToGameFolder, bool kcfPhase, bool hierarchy, bool infoXml, bool csFile,
                                bool cHeader)
{
    // The lists hold one item's texts; the caller took the previous item's.
    StartItemTexts(outputFolder);
    mItemOutputFolder = outputFolder;
    const unsigned int sizeBefore = cueSheet != nullptr ? cueSheet->GetLastOutputCueSheetSize() : 0;
    bool result = true;
    if (inGame) {
        // The in-game variant repeats the release variant's steps: count
        // those once more, never the run's whole total, which grows with
        // every item.
        const std::uint64_t before = ProgressMax;
        result = BuildItemVariant(cueSheet, target, language, outputFolder, false, copyToGameFolder, kcfPhase,
                                  hierarchy, infoXml, csFile, cHeader);
        if (ProgressMax > before)
            ProgressMax += ProgressMax - before;
    }
    if (result) {
        result = BuildItemVariant(cueSheet, target, language, outputFolder, inGame, copyToGameFolder, kcfPhase,
                                  hierarchy, infoXml, csFile, cHeader);
    }
    // The next save writes the size the item left: its work unit is changed.
    if (cueSheet != nullptr && cueSheet->GetLastOutputCueSheetSize() != sizeBefore)
        if (auto* workUnit = Selka::FindAncestorOf<KfCore::KfOoWorkUnit>(cueSheet))
            workUnit->SetIsEdited(true);
    mItemOutputFolder.clear();
    return result;
}

void KfMakeKestoFile::StartItemTexts(std::string& outputFolder)
{
    Errors.clear();
    Warnings.clear();
    Messages.clear();
    MainTexts.clear();
    DetailLines.clear();
    std::replace(outputFolder.begin(), outputFolder.end(), '\\', '/');
}

void KfMakeKestoFile::ReportMissingOutput(const std::string& path)
{
    ReportError(FillArguments(TranslateBuildText("The output %1 is not on the disk after its build."), {Quoted(path)}));
}

bool KfMakeKestoFile::ReportCurrentItem(const KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoLanguageSetting* language,
                                        std::string outputFolder, const std::vector<std::string>& kcbPaths,
                                        const std::vector<std::string>& banks,
                                        const std::vector<std::pair<std::string, Platform::FileStamp>>& stamps,
                                        bool infoXml)
{
    StartItemTexts(outputFolder);
    // A sheet built later in the run would pack over a bank this one plays
    // from, or write over its information XML.
    bool result = ClaimBanksOfRun(cueSheet, language, banks);
    if (infoXml) {
        std::vector<std::string> infoXmls;
        for (const std::string& kcbPath : kcbPaths)
            infoXmls.push_back(KcbInfoXml::PathOf(cueSheet, kcbPath));
        result = ClaimInfoXmlsOfRun(cueSheet, language, infoXmls) && result;
    }
    const std::string languageName = language != nullptr ? language->GetName() : std::string();
    const auto stampOf = [&stamps](const std::string& path) -> const Platform::FileStamp* {
        const auto found = std::find_if(stamps.begin(), stamps.end(), [&path](const auto& entry) { return entry.first == path; });
        return found != stamps.end() ? &found->second : nullptr;
    };
    // Release first, then in-game: as its build reported them, its stream
    // banks, then the KCB.
    for (const std::string& kcbPath : kcbPaths) {
        const std::string folder = FileUtility::GetDirectoryPath(kcbPath);
        for (const std::string& bank : banks) {
            if (FileUtility::GetDirectoryPath(bank) != folder)
                continue;
            const Platform::FileStamp* known = stampOf(bank);
            bool ok = known != nullptr || Platform::KindOfPath(bank) == Platform::FileKind::File;
            AddResultLine(MakeBankResultLine(ok, languageName, bank, known));
            result = ok && result;
        }
        bool ok = true;
        AddResultLine(MakeItemResultLine(ok, languageName, kcbPath, stampOf(kcbPath)));
        result = ok && result;
    }
    return !kcbPaths.empty() && result;
}

std::string KfMakeKestoFile::ClaimGameCopiesOfRun(const KfCore::KfOoCueSheet* cueSheet,
                                                  const std::vector<std::string>& copies,
                                                  const KfCore::KfOoCueSheet*& copiedBy)
{
    std::vector<std::string> real;
    for (const std::string& copy : copies) {
        real.push_back(mRealPathsOfBanks.Of(copy));
        const auto found = mGameCopiesOfRun.find(real.back());
        if (found != mGameCopiesOfRun.end() && found->second != cueSheet) {
            copiedBy = found->second;
            return copy;
        }
    }
    for (std::string& path : real)
        mGameCopiesOfRun.emplace(std::move(path), cueSheet);
    return {};
}

bool KfMakeKestoFile::BuildItemVariant(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoTargetConfigBase* target,
                                       KfCore::KfOoLanguageSetting* language, const std::string& outputFolder,
                                       bool inGame, bool copyToGameFolder, bool kcfPhase, bool hierarchy,
                                       bool infoXml, bool csFile, bool cHeader)
{
    const BuildKind kind = inGame ? TomToBinary::kBinaryInGameBuild : TomToBinary::kBinaryNormal;
    mCurrentBuildKind = kind;
    mCurrentTarget = target;
    mLastOutputReplaced = false;
    std::string kcfPath;
    std::string kcbPath;
    std::string kwbTempPath;
    std::string kwbPath;
    bool result = MakeOutputPaths(outputFolder, kcfPath, kcbPath, kwbTempPath, kwbPath, cueSheet, target, language,
                                  kind, hierarchy);
    if (result && cueSheet != nullptr) {
        const std::uint16_t hash = GetKwbHashForBuild(target, cueSheet);
        mSkipKwbBuild = CanSkipKwbBuild(cueSheet, target, language, kwbTempPath, kwbPath);
        if (!MakeKwb(cueSheet, kind, target, language, kwbTempPath, kwbPath, hash)) {
            ReportError(TranslateBuildText("Failed to make KWB file."));
            result = false;
        } else if (SetProgress(ProgressValue)) {
            // Stopped (a cancel, Ctrl+C or SIGTERM) while the banks were
            // made: no KCF or KCB follows, and the banks staged for the KCB
            // are dropped, so that every output stays as the last build left it.
            result = false;
        }
    }
    const std::string languageName = language != nullptr ? language->GetName() : std::string();

    if (result) {
        mLastConfig = MakeKcf(target, kcfPath, kind, kcfPhase);
        if (mLastConfig == nullptr) {
            result = false;
        } else if (kcfPhase) {
            Descriptions::HoldDescriptionWrites hold(!mLastOutputReplaced);
            result = MakeKcfSideFiles(*this, kcfPath, outputFolder, target, csFile, cHeader, copyToGameFolder,
                                      inGame) &&
                     result;
        }
    }
    if (kcfPhase) {
        const bool built = result;
        AddResultLine(MakeItemResultLine(result, languageName, kcfPath));
        if (built && !result)
            ReportMissingOutput(kcfPath);
    }
    if (cueSheet == nullptr) {
        mBanksOfKcb->Drop();
        mBankLinesOfKcb.clear();
        return result;
    }

    if (result) {
        if (MakeKcb(cueSheet, kcbPath, mLastConfig, target, language, kind)) {
            // The field holds 32 bits: a larger KCB keeps its low bits.
            const auto size = static_cast<unsigned long long>(std::max(0LL, FileUtility::GetFileSize(kcbPath)));
            cueSheet->SetLastOutputCueSheetSize(static_cast<unsigned int>(size & 0xFFFFFFFFu));
            KfSideFileFlags flags;
            flags.cSharpFile = csFile;
            flags.cHeader = cHeader;
            flags.copyToGameFolder = copyToGameFolder;
            flags.infoXml = infoXml;
            flags.inGame = inGame;
            Descriptions::HoldDescriptionWrites hold(!mLastOutputReplaced);
            result = MakeKcbSideFiles(*this, cueSheet, kcbPath, target, language, outputFolder,
                                      cueSheet->GetKwbStreamFilePath(), GetKwbStreamFilePaths(cueSheet), flags,
                                      kcfPath) &&
                     result;
        } else {
            result = false;
        }
    }
    // Banks staged for a KCB that was never written stay where they were.
    mBanksOfKcb->Drop();
    // The banks' lines once they took their places with the KCB.
    for (const auto& [bankLanguage, bank] : std::exchange(mBankLinesOfKcb, {})) {
        bool ok = result && Platform::KindOfPath(bank) == Platform::FileKind::File;
        AddResultLine(MakeBankResultLine(ok, bankLanguage, bank));
        if (result && !ok) {
            ReportMissingOutput(bank);
            result = false;
        }
    }
    const bool built = result;
    AddResultLine(MakeItemResultLine(result, languageName, kcbPath));
    if (built && !result)
        ReportMissingOutput(kcbPath);
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
