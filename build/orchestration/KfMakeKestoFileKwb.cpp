#include "build/orchestration/KfMakeKestoFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

#include <QCryptographicHash>

#include "build/encode/KfEncodeServices.h"
#include "build/encode/KfMakeKwb.h"
#include "build/orchestration/KfBuildRecordText.h"
#include "build/orchestration/KfBuildTexts.h"
#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "build/pack/Afs2Format.h"
#include "build/pack/WaveBankPacker.h"
#include "framework/utilities/FileUtility.h"
#include "platform/file/FileStamp.h"
#include "platform/file/ReadingFile.h"
#include "platform/file/ReplacingFile.h"
#include "platform/signal/Interrupts.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoProject.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoWaveformRegion.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfCore::FillArguments;
using KfCore::LogType;
using KfCore::Quoted;
using SprockQt::FileUtility;
using SprockQt::StringUtility;

namespace {

// Preview events around an encode, so the previewer can release the files.
constexpr int kPreviewEncodeStarted = 96;
constexpr int kPreviewEncodeFinished = 97;

// The bank layout the runtime reads: 32-byte aligned contents, 4-byte ids and offsets.
constexpr std::int32_t kKwbAlignment = 32;
constexpr std::uint16_t kKwbIdSize = 4;
constexpr std::uint16_t kKwbOffsetSize = 4;

void SetIndices(const WaveformEncodeSetting& job, int memory, int stream)
{
    if (job.Region != nullptr) {
        job.Region->SetKwbId_Memory(memory);
        job.Region->SetKwbId_Stream(stream);
        for (KfCore::KfOoCueSynthWaveform* region : job.SharedRegions) {
            region->SetKwbId_Memory(memory);
            region->SetKwbId_Stream(stream);
        }
        return;
    }
    std::vector<KfCore::KfOoWaveform*> waveforms = job.SharedUses;
    waveforms.insert(waveforms.begin(), job.Material);
    for (KfCore::KfOoWaveform* waveform : waveforms) {
        if (waveform == nullptr)
            continue;
        // The waveform fields are unsigned: -1 is kept as its bit pattern.
        waveform->SetKwbId_Memory(static_cast<unsigned int>(memory));
        waveform->SetKwbId_Stream(static_cast<unsigned int>(stream));
    }
}

std::pair<int, int> GetIndices(const WaveformEncodeSetting& job)
{
    if (job.Region != nullptr)
        return {job.Region->GetKwbId_Memory(), job.Region->GetKwbId_Stream()};
    if (job.Material == nullptr)
        return {-1, -1};
    return {static_cast<int>(job.Material->GetKwbId_Memory()), static_cast<int>(job.Material->GetKwbId_Stream())};
}

void SortUnique(std::vector<std::string>& paths)
{
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

std::string NameOrEmpty(const Selka::Selka2Object* object)
{
    return object != nullptr ? object->GetName() : std::string();
}

// Whether the bank's head carries the key value: the information file lists
// only the contents, and a bank of the same contents packed with another key
// holds other bytes.
bool BankHeadHoldsKey(const std::string& bankPath, std::uint16_t keyValue)
{
    char head[qiv::pack::format::kAfs2HeadSize] = {};
    std::ifstream in(bankPath, std::ios::binary);
    if (!in.read(head, sizeof head) || !std::equal(std::begin(qiv::pack::format::kAfs2Magic),
                                                   std::end(qiv::pack::format::kAfs2Magic), head))
        return false;
    const unsigned low = static_cast<unsigned char>(head[14]);
    const unsigned high = static_cast<unsigned char>(head[15]);
    return (low | (high << 8)) == keyValue;
}

} // namespace

std::string KfMakeKestoFile::GetKwbInfoFilePath(const std::string& bankPath)
{
    const std::string folder = FileUtility::GetDirectoryPath(bankPath);
    std::string extension = FileUtility::GetExtension(bankPath);
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    const std::string name = FileUtility::GetFileNameWithoutExtension(bankPath) + "_" + extension + "_kwbInfo.txt";
    return folder.empty() ? name : folder + "/" + name;
}

const std::vector<std::string>& KfMakeKestoFile::GetKwbStreamFilePaths(const KfCore::KfOoCueSheet* cueSheet) const
{
    static const std::vector<std::string> kNone;
    const auto found = mKwbStreamFilePaths.find(cueSheet);
    return found != mKwbStreamFilePaths.end() ? found->second : kNone;
}

void KfMakeKestoFile::SetKwbStreamFilePaths(const KfCore::KfOoCueSheet* cueSheet, std::vector<std::string> paths)
{
    mKwbStreamFilePaths[cueSheet] = std::move(paths);
}

std::string KfMakeKestoFile::MakeBankResultLine(bool ok, const std::string& languageName, const std::string& path,
                                                const Platform::FileStamp* known)
{
    // One look at the file where the caller has none: a line a bank of
    // every sheet.
    Platform::FileStamp read;
    if (known == nullptr && Platform::ReadFileStamp(path, read))
        known = &read;
    std::string modified;
    const bool stamped = known != nullptr && ResultLineTime(*known, modified, true);
    const long long size = stamped ? static_cast<long long>(known->Size) : FileUtility::GetFileSize(path);
    if (!stamped)
        modified = FileUtility::GetLastModifiedText(path);
    return std::string(ok ? "OK" : "NG") + "\t" + languageName + "\t" + Quoted(path) + "\t" +
           Quoted(std::to_string(size)) + "\t" + Quoted(modified);
}

void KfMakeKestoFile::AddResultLine(const std::string& line)
{
    DetailLines.push_back(line);
    MainTexts.push_back(line);
}

void KfMakeKestoFile::AddBankResultLine(const std::string& languageName, const std::string& path)
{
    // A bank that waits to take its place with its KCB is reported with it,
    // as the disk then holds it.
    if (!mBanksOfKcb->SourceOf(path).empty())
        mBankLinesOfKcb.emplace_back(languageName, path);
    else
        AddResultLine(MakeBankResultLine(Platform::KindOfPath(path) == Platform::FileKind::File, languageName, path));
}

bool KfMakeKestoFile::ClaimBanksOfRun(const KfCore::KfOoCueSheet* cueSheet,
                                      const KfCore::KfOoLanguageSetting* language,
                                      const std::vector<std::string>& banks)
{
    return ClaimOfRun(mBanksOfRun,
                      TranslateBuildText("The wave bank %1 of %2 is the wave bank of %3 too: one would replace the "
                                         "other. Rename a cue sheet or its stream-bank folder."),
                      cueSheet, language, banks);
}

bool KfMakeKestoFile::ClaimInfoXmlsOfRun(const KfCore::KfOoCueSheet* cueSheet,
                                         const KfCore::KfOoLanguageSetting* language,
                                         const std::vector<std::string>& paths)
{
    return ClaimOfRun(mInfoXmlsOfRun,
                      TranslateBuildText("The information XML %1 of %2 is the information XML of %3 too: one "
                                         "would replace the other. Give each language an output folder of its "
                                         "own, or rename a cue sheet."),
                      cueSheet, language, paths);
}

bool KfMakeKestoFile::ClaimOfRun(ClaimsOfRun& claims, const std::string& text, const KfCore::KfOoCueSheet* cueSheet,
                                 const KfCore::KfOoLanguageSetting* language, const std::vector<std::string>& paths)
{
    const auto describe = [](const KfCore::KfOoCueSheet* sheet, const KfCore::KfOoLanguageSetting* setting) {
        return Quoted(sheet->GetToolObjectPath()) + (setting != nullptr ? " (" + setting->GetName() + ")" : "");
    };
    bool claimed = true;
    for (const std::string& path : paths) {
        const auto [at, added] = claims.emplace(mRealPathsOfBanks.Of(path), std::pair(cueSheet, language));
        if (added || (at->second.first == cueSheet && at->second.second == language))
            continue;
        AddSubMessage(LogType::Error,
                      FillArguments(text, {Quoted(path), describe(cueSheet, language),
                                           describe(at->second.first, at->second.second)}));
        claimed = false;
    }
    return claimed;
}

bool KfMakeKestoFile::AssignKwbIndices(KfCore::KfOoCueSheet* cueSheet, std::vector<EncodeJobEntry>& jobs,
                                       std::string kwbTempPath, std::string kwbPath,
                                       std::vector<std::string>& internalList, std::vector<std::string>& streamList,
                                       std::map<std::string, std::vector<std::string>>& additionalContents,
                                       KfCore::KfOoLanguageSetting* language)
{
    int memoryIndex = 0;
    int streamIndex = 0;
    std::vector<std::string> additionalPaths;

    // Places a streamed file: in its folder's own bank, or in the main stream bank.
    const auto placeStream = [&](const WaveformEncodeSetting& job) -> int {
        KfCore::KfOoWaveformSubFolder* folder = KfCore::KfSearchObjectUtility::GetStreamKwbRootFolder(job.Material);
        const std::string bankName = GetKwbFileName(cueSheet, folder, language);
        if (job.Material != nullptr)
            job.Material->SetKwbFileName(FileUtility::GetFileNameWithoutExtension(bankName));
        if (folder == nullptr) {
            streamList.push_back(job.OutputPath);
            return streamIndex++;
        }
        const std::string bankPath = FileUtility::GetDirectoryPath(kwbPath) + "/" + bankName;
        auto found = additionalContents.find(bankPath);
        if (found != additionalContents.end()) {
            found->second.push_back(job.OutputPath);
            return static_cast<int>(found->second.size()) - 1;
        }
        additionalContents.emplace(bankPath, std::vector<std::string>{job.OutputPath});
        additionalPaths.push_back(bankPath);
        return 0;
    };

    for (EncodeJobEntry& entry : jobs) {
        const WaveformEncodeSetting& job = entry.Setting;
        SetIndices(job, -1, -1);
        if (!job.RegistrationFlag)
            continue;
        switch (job.StreamingType) {
        case 1:
            internalList.push_back(job.OutputPath);
            SetIndices(job, memoryIndex++, -1);
            break;
        case 2:
            // A streamed file still names memory bank 0: the runtime reads the
            // memory index of every waveform.
            SetIndices(job, 0, placeStream(job));
            break;
        case 3: {
            const int stream = placeStream(job);
            internalList.push_back(job.PrefetchPath);
            SetIndices(job, memoryIndex++, stream);
            break;
        }
        default:
            break;
        }
    }

    bool result = true;
    for (EncodeJobEntry& entry : jobs) {
        const WaveformEncodeSetting& job = entry.Setting;
        if (job.RegistrationFlag)
            continue;
        const auto owner = std::find_if(jobs.begin(), jobs.end(), [&job](const EncodeJobEntry& other) {
            return other.Setting.RegistrationFlag && other.Setting.OutputPath == job.OutputPath;
        });
        if (owner == jobs.end()) {
            AddSubMessage(LogType::Error,
                          FillArguments(TranslateBuildText("Detected the possibility of embedding unencoded materials. "
                                                           "Region:%1, Material:%2"),
                                        {NameOrEmpty(job.Region), NameOrEmpty(job.Material)}));
            result = false;
            continue;
        }
        const auto [memory, stream] = GetIndices(owner->Setting);
        SetIndices(job, memory, stream);
    }

    // A bank another sheet (or language) of this worker packs would be
    // replaced by this one's, and its KCB would play what this sheet holds.
    // Without a stream bank path (sound programs) only the internal bank is made.
    std::vector<std::string> banks;
    if (!kwbPath.empty()) {
        banks = additionalPaths;
        if (!streamList.empty())
            banks.push_back(kwbPath);
    }
    if (!ClaimBanksOfRun(cueSheet, language, banks))
        result = false;

    cueSheet->SetKwbOutputPath(internalList.empty() ? std::string() : kwbTempPath);
    std::vector<std::string>& streamPaths = mKwbStreamFilePaths[cueSheet];
    if (streamList.empty()) {
        // The folder banks join the list as they are made.
        cueSheet->SetKwbStreamFilePath({});
        streamPaths.clear();
    } else {
        additionalPaths.insert(additionalPaths.begin(), kwbPath);
        SortUnique(additionalPaths);
        cueSheet->SetKwbStreamFilePath(kwbPath);
        streamPaths = std::move(additionalPaths);
    }
    return result;
}

std::stringstream KfMakeKestoFile::MakeKwbInfoText(const std::vector<std::string>& files)
{
    std::stringstream text;
    for (std::size_t i = 0; i < files.size(); ++i)
        text << i << ',' << files[i] << '\n';
    return text;
}

std::vector<std::string> KfMakeKestoFile::GetPackErrorMessages(std::uint32_t code, std::string bankPath)
{
    switch (code) {
    case qiv::pack::kPackOk:
        return {};
    case qiv::pack::kPackBadIdSize:
        return {"Invalid ID"};
    case qiv::pack::kPackBadOffsetSize:
        return {"Invalid Offset"};
    case qiv::pack::kPackNoContent:
        return qiv::pack::GetPackErrors();
    case qiv::pack::kPackBadHeader: {
        const std::vector<std::string> errors = qiv::pack::GetPackErrors();
        std::string text = TranslateBuildText("Failed to create AFS Header.");
        if (!errors.empty())
            text += " : " + errors.front();
        return {text};
    }
    case qiv::pack::kPackWriteFailed: {
        // The system's reason where the write gave one: a guess at a
        // read-only folder only where it did not.
        const std::vector<std::string> errors = qiv::pack::GetPackErrors();
        return {TranslateBuildText("Can not write out the KWB file. : ") + bankPath,
                errors.size() > 1 ? errors.back() : TranslateBuildText("The output folder may be read-only.")};
    }
    default:
        return {"Error.(Memory may not be allocated.)"};
    }
}

bool KfMakeKestoFile::ParallelEncodeOfBuild()
{
    if (!mParallelEncode)
        mParallelEncode = KfApplicationSetting_IsParallelEncodeEnabled();
    return *mParallelEncode;
}

bool KfMakeKestoFile::MakeKwbFile(std::vector<std::string> files, std::string bankPath, std::uint16_t kwbHash)
{
    // Alone, the bank and its information file are a group of their own.
    std::optional<Platform::DeferredCommits> own;
    if (!mBankGroupOpen)
        own.emplace();
    bool packed = false;
    const bool made = PackBank(std::move(files), std::move(bankPath), kwbHash, nullptr, packed);
    return own ? FinishBanks(*own) && made : made;
}

bool KfMakeKestoFile::PackBank(std::vector<std::string> files, std::string bankPath, std::uint16_t kwbHash,
                               Platform::ReplacingFile* copy, bool& packed)
{
    packed = false;
    std::replace(bankPath.begin(), bankPath.end(), '\\', '/');
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(bankPath));
    std::stringstream infoText;
    if (!mSkipKwbBuild)
        infoText = MakeKwbInfoText(files);
    const std::string infoPath = GetKwbInfoFilePath(bankPath);
    RemoveStraysOf(bankPath);
    RemoveStraysOf(infoPath);
    if (mSkipKwbBuild) {
        AddSubMessage(LogType::Information,
                      "\"KWB build Skip\"" + TranslateBuildText(" flag is enabled. Skip Kwb build ") + Quoted(bankPath));
        return true;
    }
    // The banks lie in the encode cache, whose memo records what each held
    // when it was packed: a bank that holds something else is packed again.
    SourceDigestMemo records;
    if (mProject != nullptr && !mProject->GetProjectFilePath().empty())
        records.Attach(KfMakeBinary::GetCacheFolder(*mProject) + "/" + kSourceDigestFileName);
    // A missing information file only means that the bank is packed: it is
    // no failure to read.
    // One that is no regular file (a folder, a device) is as good as none:
    // the bank is packed again. A FIFO, a device or a link in its place is
    // removed, so that the new one is not written into it; a folder is the
    // user's and stays. The same holds for the bank itself, which lies in
    // the cache too.
    const auto usableCacheEntry = [this](const std::string& path, const std::string& what) {
        const Platform::FileKind kind = Platform::KindOfPath(path);
        if (kind == Platform::FileKind::File || kind == Platform::FileKind::Nothing)
            return kind == Platform::FileKind::File;
        AddSubMessage(LogType::Warning, what + Quoted(path) + " is " + Platform::DescribeFileKind(kind) +
                                            ", not a file: the bank is packed again.");
        if (kind != Platform::FileKind::Folder) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        return false;
    };
    const bool infoUsable = usableCacheEntry(infoPath, "The KWB information file ");
    const bool bankUsable = usableCacheEntry(bankPath, "The cached KWB file ");
    if (bankUsable && infoUsable && IsSameAsFileText(infoPath, infoText) &&
        IsUsableCacheFile(bankPath, &records, *this) && BankHeadHoldsKey(bankPath, kwbHash)) {
        AddSubMessage(LogType::Debug, "Skip Kwb build " + Quoted(bankPath));
        return true;
    }
    AddSubMessage(LogType::Information, "Make Kwb... (" + FileUtility::GetFileName(bankPath) + ")");
    // A bank this build packed from inputs of the same bytes, in the same
    // layout, holds what packing would write: in place, it is given a
    // second name; waiting for its name, its bytes are copied. Either takes
    // its digest.
    const std::string twinKey = BankTwinKey(files, kwbHash, records);
    std::string twinFailure;
    const TwinBank twin = TakeTwinBank(twinKey, bankPath, copy, records, twinFailure);
    if (twin == TwinBank::None) {
        if (!twinFailure.empty()) {
            AddSubMessage(LogType::Error, TranslateBuildText("Failed to create KWB file."));
            AddSubMessage(LogType::Error, twinFailure);
            return false;
        }
        // The digest of the bank is taken from the bytes as they are written,
        // not read back; the bank reaches the disk with the step's other banks.
        QCryptographicHash digest(QCryptographicHash::Md5);
        qiv::pack::PackOutputs outputs;
        outputs.deferCommit = true;
        if (copy != nullptr)
            outputs.copies.push_back(copy);
        outputs.onBytes = [&digest](const char* data, std::size_t size) {
            for (std::size_t at = 0; at < size;) {
                const std::size_t piece = std::min<std::size_t>(size - at, std::size_t{1} << 30);
                digest.addData(data + at, static_cast<int>(piece));
                at += piece;
            }
        };
        const std::int32_t code =
            qiv::pack::PackKwbFile(files, bankPath, kKwbAlignment, kKwbIdSize, kKwbOffsetSize, kwbHash, outputs);
        if (code != qiv::pack::kPackOk) {
            const std::vector<std::string> texts = GetPackErrorMessages(static_cast<std::uint32_t>(code), bankPath);
            if (SetProgress(ProgressValue)) {
                Errors.insert(Errors.end(), texts.begin(), texts.end());
                MainTexts.insert(MainTexts.end(), texts.begin(), texts.end());
            } else {
                AddSubMessage(LogType::Error, TranslateBuildText("Failed to create KWB file."));
                for (const std::string& text : texts)
                    AddSubMessage(LogType::Error, text);
            }
            return false;
        }
        mLastPackedDigest = digest.result().toHex().toStdString();
        if (!twinKey.empty())
            mTwinBanks[twinKey] = {bankPath, mLastPackedDigest};
    }
    // A second name is recorded already, as its twin's copy; a packed or
    // copied bank is recorded once it takes its name with the step's banks.
    if (twin != TwinBank::Named) {
        packed = true;
        mPackedBanks.emplace_back(bankPath, mLastPackedDigest);
    }
    std::string why;
    // Read only by the next build's check of the bank: it reaches the disk
    // with the step's banks.
    if (!FileUtility::WriteTextFile(infoText.str(), infoPath, "UTF-8", false, &why, true)) {
        AddSubMessage(LogType::Error,
                      TranslateBuildText("Failed to write KWB information file.") + " \"" + infoPath + "\": " + why);
        return false;
    }
    return true;
}

std::string KfMakeKestoFile::BankTwinKey(const std::vector<std::string>& files, std::uint16_t kwbHash,
                                         SourceDigestMemo& records)
{
    if (!records.IsAttached())
        return {};
    // The layout, then each content by the digest of the bytes the cache
    // recorded writing, in bank order: an input it cannot vouch for leaves
    // the bank without a twin.
    std::string key = std::to_string(kKwbAlignment) + ' ' + std::to_string(kKwbIdSize) + ' ' +
                      std::to_string(kKwbOffsetSize) + ' ' + std::to_string(kwbHash) + '\n';
    for (const std::string& file : files) {
        if (file.empty()) {
            key += "-\n";
            continue;
        }
        const std::string digest = records.WrittenDigest(file);
        if (digest.empty())
            return {};
        key += digest + '\n';
    }
    return key;
}

KfMakeKestoFile::TwinBank KfMakeKestoFile::TakeTwinBank(const std::string& key, const std::string& bankPath,
                                                       Platform::ReplacingFile* copy, SourceDigestMemo& records,
                                                       std::string& failure)
{
    const auto twin = key.empty() ? mTwinBanks.end() : mTwinBanks.find(key);
    if (twin == mTwinBanks.end() || twin->second.first == bankPath || Platform::PendingInterrupt() != 0)
        return TwinBank::None;
    const auto& [twinPath, digest] = twin->second;
    // The twin waits for its name in this build's group, or is in place and
    // still holds the bytes it was packed with, as the cache's record tells.
    const auto same = [&twin](const auto& bank) { return bank == twin->second; };
    const bool waits = std::any_of(mWaitingBanks.begin(), mWaitingBanks.end(), same) ||
                       std::any_of(mPackedBanks.begin(), mPackedBanks.end(), same);
    if (!waits) {
        if (records.WrittenDigest(twinPath) != digest)
            return TwinBank::None;
        return PutCacheTwin(twinPath, bankPath, records) ? TwinBank::Named : TwinBank::None;
    }
    Platform::ReadingFile in;
    if (!in.OpenWritten(twinPath, std::numeric_limits<std::uint64_t>::max()))
        return TwinBank::None;
    Platform::ReplacingFile out(bankPath);
    out.DeferCommit();
    if (!out.Open())
        return TwinBank::None;
    // From here the copy may hold a part of the bank: a failure fails the
    // bank, as a failed pack does.
    const bool whole = in.ReadInPieces([&](const char* data, std::size_t size) {
        if (const int signal = Platform::PendingInterrupt(); signal != 0) {
            failure = std::string("Interrupted (") + Platform::InterruptName(signal) + ")";
            return false;
        }
        if (!out.Write(data, size)) {
            failure = "cannot write " + bankPath + ": " + out.GetError();
            return false;
        }
        if (copy != nullptr && !copy->Failed())
            (void)copy->Write(data, size);
        return true;
    });
    if (!whole) {
        if (failure.empty())
            failure = in.GetError();
        return TwinBank::None;
    }
    in.Close();
    if (!out.Commit()) {
        failure = "cannot write " + bankPath + ": " + out.GetError();
        return TwinBank::None;
    }
    mLastPackedDigest = digest;
    return TwinBank::Copied;
}

bool KfMakeKestoFile::FinishBanks(Platform::DeferredCommits& banks,
                                  std::vector<std::pair<std::string, std::string>>& packed, std::string* others)
{
    std::string why;
    const bool placed = banks.Finish(why);
    // Each file said as its own write would have said it.
    for (const auto& failure : banks.Failures()) {
        const std::string& path = failure.first;
        const std::string& reason = failure.second;
        const auto isBank = [&path](const auto& bank) { return bank.first == path; };
        const auto isInfo = [&path](const auto& bank) { return GetKwbInfoFilePath(bank.first) == path; };
        if (std::any_of(packed.begin(), packed.end(), isBank)) {
            AddSubMessage(LogType::Error, TranslateBuildText("Failed to create KWB file."));
            AddSubMessage(LogType::Error, TranslateBuildText("Can not write out the KWB file. : ") + path);
            AddSubMessage(LogType::Error, "cannot write " + path + ": " + reason);
        } else if (others == nullptr || std::any_of(packed.begin(), packed.end(), isInfo)) {
            AddSubMessage(LogType::Error,
                          TranslateBuildText("Failed to write KWB information file.") + " \"" + path + "\": " + reason);
        } else {
            *others += (others->empty() ? "" : "; ") + ("\"" + path + "\" was not written: " + reason);
        }
    }
    // Recorded once in place, as the next build finds them.
    SourceDigestMemo records;
    if (placed && !packed.empty() && mProject != nullptr && !mProject->GetProjectFilePath().empty()) {
        records.Attach(KfMakeBinary::GetCacheFolder(*mProject) + "/" + kSourceDigestFileName);
        for (const auto& [path, digest] : packed)
            records.RecordWritten(path, digest);
        records.Save();
    }
    packed.clear();
    return placed;
}

bool KfMakeKestoFile::FinishWaitingFiles(Platform::DeferredCommits& files, std::string& others)
{
    return FinishBanks(files, mWaitingBanks, &others);
}

bool KfMakeKestoFile::MakeStreamKwbFile(std::vector<std::string> files, std::string bankPath, std::uint16_t kwbHash,
                                        std::string& reason)
{
    const std::string workPath = GetStreamKwbWorkPath(bankPath);
    const auto failed = [&] {
        AddSubMessage(LogType::Error,
                      TranslateBuildText("Failed to create Stream KWB file.") + " \"" + bankPath + "\"");
        return false;
    };
    if (workPath.empty())
        return failed();
    // A preview bank already lies in the cache and is packed where it is.
    if (mSkipKwbBuild || workPath == bankPath)
        return MakeKwbFile(std::move(files), workPath, kwbHash) || failed();
    // The bank is put in place with the KCB that plays from it, once both
    // are whole; a bank packed now is written to its path as it is packed
    // (a path that holds the same bytes is left as it is), one packed
    // earlier is copied when it differs.
    OutputFailure failure;
    const auto copyFailed = [&] {
        reason += failure.refused ? failure.why : "Can't write " + Quoted(failure.path) + ": " + failure.why;
        // An interrupted copy leaves the packed bank whole: the next build
        // copies it without packing it again.
        if (Platform::PendingInterrupt() == 0)
            FileUtility::DeleteFile(workPath, false);
        AddSubMessage(LogType::Error,
                      TranslateBuildText("Failed to write KWB information file.") + " \"" + bankPath + "\"");
        return false;
    };
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(bankPath));
    std::unique_ptr<Platform::ReplacingFile> copy = mBanksOfKcb->Begin(bankPath, failure);
    if (copy == nullptr)
        return copyFailed();
    std::optional<Platform::DeferredCommits> own;
    if (!mBankGroupOpen)
        own.emplace();
    bool packed = false;
    bool made = PackBank(std::move(files), workPath, kwbHash, copy.get(), packed);
    if (own)
        made = FinishBanks(*own) && made;
    if (!made) {
        copy->Cancel();
        mBanksOfKcb->Took(bankPath, workPath, *copy, packed, failure);
        return failed();
    }
    bool changed = false;
    // The output that already held the bank's bytes is read by the KCB
    // where it is: its digest is the bank's while it stays as it is now.
    const auto noteKept = [&](const std::string& digest) {
        Platform::FileStamp stamp;
        if (!changed && !digest.empty() && Platform::ReadFileStamp(bankPath, stamp))
            mKeptBankDigests[bankPath] = {stamp, digest};
    };
    if (packed) {
        if (!copy->Failed())
            copy->Commit();
        if (!mBanksOfKcb->Took(bankPath, workPath, *copy, changed, failure))
            return copyFailed();
        noteKept(mLastPackedDigest);
        return true;
    }
    copy->Cancel();
    mBanksOfKcb->Took(bankPath, workPath, *copy, changed, failure);
    if (!mBanksOfKcb->AddCopy(bankPath, workPath, changed, failure))
        return copyFailed();
    if (!changed && mProject != nullptr && !mProject->GetProjectFilePath().empty()) {
        SourceDigestMemo records;
        records.Attach(KfMakeBinary::GetCacheFolder(*mProject) + "/" + kSourceDigestFileName);
        noteKept(records.WrittenDigest(workPath));
    }
    return true;
}

std::string KfMakeKestoFile::KnownBankDigest(const std::string& path, SourceDigestMemo& records)
{
    // A bank packed in this run that waits to take its name.
    for (const auto* banks : {&mPackedBanks, &mWaitingBanks}) {
        const auto waiting = std::find_if(banks->rbegin(), banks->rend(),
                                          [&path](const auto& bank) { return bank.first == path; });
        if (waiting != banks->rend())
            return waiting->second;
    }
    const auto kept = mKeptBankDigests.find(path);
    Platform::FileStamp now;
    if (kept != mKeptBankDigests.end() && Platform::ReadFileStamp(path, now) && now == kept->second.first)
        return kept->second.second;
    return records.IsAttached() ? records.WrittenDigest(path) : std::string();
}

bool KfMakeKestoFile::MakeKwb(KfCore::KfOoCueSheet* cueSheet, BuildKind kind, KfCore::KfOoTargetConfigBase* target,
                              KfCore::KfOoLanguageSetting* language, std::string kwbTempPath, std::string kwbPath,
                              std::uint16_t kwbHash)
{
    // The banks, their information files and the encode log reach the disk
    // together, in one flush, before the KCB reads the banks.
    Platform::DeferredCommits banks;
    mBankGroupOpen = true;
    bool made = false;
    try {
        made = MakeKwbBanks(cueSheet, kind, target, language, std::move(kwbTempPath), std::move(kwbPath), kwbHash);
    } catch (...) {
        mBankGroupOpen = false;
        mPackedBanks.clear();
        banks.Drop();
        throw;
    }
    mBankGroupOpen = false;
    if (mWaitingFiles != nullptr) {
        // With the later steps' files, by one flush for all of them.
        banks.HandTo(*mWaitingFiles);
        std::string none;
        banks.Finish(none);
        mWaitingBanks.insert(mWaitingBanks.end(), mPackedBanks.begin(), mPackedBanks.end());
        mPackedBanks.clear();
        return made;
    }
    return FinishBanks(banks) && made;
}

bool KfMakeKestoFile::MakeKwbBanks(KfCore::KfOoCueSheet* cueSheet, BuildKind kind,
                                   KfCore::KfOoTargetConfigBase* target, KfCore::KfOoLanguageSetting* language,
                                   std::string kwbTempPath, std::string kwbPath, std::uint16_t kwbHash)
{
    mCurrentBuildKind = kind;
    mCurrentTarget = target;
    mBanksOfKcb->Drop();
    mBankLinesOfKcb.clear();
    AddSubMessage(LogType::Information, TranslateBuildText("Preprocessing to encode..."));

    std::vector<std::string> internalList;
    std::vector<std::string> streamList;
    std::map<std::string, std::vector<std::string>> additionalContents;
    bool success = false;
    {
        KfMakeKwb encoder(mCoreManager, cueSheet, target, this);
        encoder.SetLanguage(language, mLanguageSettings);
        const std::uint64_t doneBefore = ProgressValue;
        RouteWaveBankMaker(encoder);
        encoder.SetSkipAnalysis(mSkipKwbBuild);
        encoder.SetParallelEncode(ParallelEncodeOfBuild());
        auto [collected, jobs] = encoder.CollectEncodeJobs();
        if (kind == TomToBinary::kBinaryPreview && IsSoundProgramCueSheetName(NameOrEmpty(cueSheet))) {
            for (EncodeJobEntry& job : jobs)
                job.Setting.StreamingType = 1;
        }
        if (SetProgress(ProgressValue))
            return true;
        if (!collected) {
            AddSubMessage(LogType::Error,
                          TranslateBuildText("An error occurred while making kwb for kcb. ") + Quoted(kwbTempPath));
            return false;
        }
        if (jobs.empty()) {
            // The banks the sheet's last build named are no longer its own:
            // its KCB embeds and lists none.
            cueSheet->SetKwbOutputPath({});
            cueSheet->SetKwbStreamFilePath({});
            mKwbStreamFilePaths.erase(cueSheet);
            return true;
        }
        success = AssignKwbIndices(cueSheet, jobs, kwbTempPath, kwbPath, internalList, streamList,
                                   additionalContents, language);
        if (success && !mSkipKwbBuild) {
            AddSubMessage(LogType::Information, TranslateBuildText("Encoding..."));
            if (mCoreManager != nullptr)
                mCoreManager->NotifyPreview(nullptr, kPreviewEncodeStarted);
            success = encoder.EncodeAndTrim(jobs, kwbTempPath);
            if (mCoreManager != nullptr)
                mCoreManager->NotifyPreview(nullptr, kPreviewEncodeFinished);
        }
        if (success) {
            // The encoder's steps (its collection and encoding of these jobs)
            // reached this worker through the routing: count them once.
            ProgressValue = std::max(ProgressValue, doneBefore + encoder.ProgressMax);
            if (!internalList.empty()) {
                AddSubMessage(LogType::Information, TranslateBuildText("Make Internal Kwb... "));
                if (MakeKwbFile(internalList, kwbTempPath, kwbHash)) {
                    AddSubMessage(LogType::Information,
                                  TranslateBuildText("Completed make kwb for kcb. ") + Quoted(kwbTempPath));
                } else {
                    AddSubMessage(LogType::Error, TranslateBuildText("Failed to make kwb for kcb. ") + Quoted(kwbTempPath));
                    success = false;
                }
            }
        }
    }

    const std::string languageName = NameOrEmpty(language);
    if (SetProgress(ProgressValue))
        return true;
    if (success && !streamList.empty()) {
        AddSubMessage(LogType::Information, "Make Stream Kwb (" + FileUtility::GetFileName(kwbPath) + ")");
        std::string reason;
        if (MakeStreamKwbFile(streamList, kwbPath, kwbHash, reason)) {
            AddSubMessage(LogType::Information, TranslateBuildText("Completed make kwb for stream. ") + Quoted(kwbPath));
            AddBankResultLine(languageName, kwbPath);
        } else {
            AddResultLine(reason);
            AddResultLine(MakeBankResultLine(false, languageName, kwbPath));
            AddSubMessage(LogType::Error, TranslateBuildText("Failed to make kwb for stream. ") + Quoted(kwbPath));
            success = false;
        }
    }
    if (success) {
        for (const auto& [bankPath, files] : additionalContents) {
            std::string reason;
            if (MakeStreamKwbFile(files, bankPath, kwbHash, reason)) {
                AddSubMessage(LogType::Information,
                              TranslateBuildText("Completed make kwb for additional contents. ") + Quoted(bankPath));
                AddBankResultLine(languageName, bankPath);
                std::vector<std::string>& paths = mKwbStreamFilePaths[cueSheet];
                paths.push_back(bankPath);
                SortUnique(paths);
            } else {
                AddResultLine(reason);
                AddResultLine(MakeBankResultLine(false, languageName, bankPath));
                AddSubMessage(LogType::Error,
                              TranslateBuildText("Failed to make kwb for additional contents. ") + Quoted(bankPath));
                success = false;
            }
        }
    }
    ProgressValue += 1;
    if (SetProgress(ProgressValue))
        return true;
    return success;
}

bool KfMakeKestoFile::MakeSoundProgramKwb(std::vector<KfCore::KfOoSoundProgram*> programs,
                                          KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoTargetConfigBase* target,
                                          std::string kwbTempPath, std::uint16_t kwbHash)
{
    mCurrentBuildKind = TomToBinary::kBinaryPreview;
    mCurrentTarget = target;
    ProgressMax = 3;
    AddSubMessage(LogType::Information, TranslateBuildText("Preprocessing to encode..."));
    bool success = false;
    {
        KfMakeKwb encoder(mCoreManager, cueSheet, target, this);
        encoder.SetProgressCallback(ProgressCallback);
        encoder.SetSkipAnalysis(mSkipKwbBuild);
        encoder.SetParallelEncode(ParallelEncodeOfBuild());
        auto [collected, jobs] = encoder.CollectSoundProgramEncodeJobs(std::move(programs));
        if (SetProgress(ProgressValue))
            return true;
        std::vector<std::string> internalList;
        std::vector<std::string> streamList;
        std::map<std::string, std::vector<std::string>> additionalContents;
        success = collected && AssignKwbIndices(cueSheet, jobs, kwbTempPath, {}, internalList, streamList,
                                                additionalContents, nullptr);
        if (success && !mSkipKwbBuild) {
            if (mCoreManager != nullptr)
                mCoreManager->NotifyPreview(nullptr, kPreviewEncodeStarted);
            success = encoder.EncodeAndTrim(jobs, kwbTempPath);
            if (mCoreManager != nullptr)
                mCoreManager->NotifyPreview(nullptr, kPreviewEncodeFinished);
        }
        if (success) {
            ProgressValue += encoder.ProgressMax;
            if (!internalList.empty()) {
                if (MakeKwbFile(internalList, kwbTempPath, kwbHash)) {
                    AddSubMessage(LogType::Information,
                                  TranslateBuildText("Completed make kwb for kcb. ") + Quoted(kwbTempPath));
                } else {
                    AddSubMessage(LogType::Error, TranslateBuildText("Failed to make kwb for kcb. ") + Quoted(kwbTempPath));
                    success = false;
                }
            }
        }
    }
    if (SetProgress(ProgressValue))
        return true;
    return success;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
