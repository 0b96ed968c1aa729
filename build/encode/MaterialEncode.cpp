#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

#include "build/encode/EncoderCalls.h"
#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/KfEncodeResults.h"
#include "build/encode/MaterialEncoder.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoWaveformRegion.h"
#include "platform/file/ReadingFile.h"
#include "platform/file/ReplacingFile.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;
using namespace Qivx::Zel2::Codecs;
using Qivx::SprockQt::FileUtility;
using Qivx::SprockQt::StringUtility;
namespace Util = KfEncodeCacheUtility;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

void RemoveFile(const std::string& path)
{
    if (!path.empty()) {
        QFile::remove(Q(path));
    }
}

bool HasEncoder(EncodeType type)
{
    switch (type) {
    case EncodeType::ZEL:
    case EncodeType::XPA:
    case EncodeType::XPA_MX:
    case EncodeType::WAV16:
    case EncodeType::WAV24:
    case EncodeType::WAV32f:
    case EncodeType::SwitchOpus:
    case EncodeType::Ps4Atrac9:
    case EncodeType::AAC_M4A: return true;
    default: return false;
    }
}

int ErrorType(int codec)
{
    switch (codec) {
    case 0: return 16;
    case 3:
    case 4: return 21;
    case 8: return 22;
    case 9: return 19;
    case 10:
    case 11: return 18;
    case 13: return 17;
    default: return 20;
    }
}

const std::vector<std::pair<std::string, std::string>>& KnownErrors()
{
    static const std::vector<std::pair<std::string, std::string>> errors = {
        {"E2006110728",
         "The header of the waveform file is incorrect. The sample data size does not match the "
         "(channel * bit) number. This problem can be solved by resaving the audio file using audio "
         "editing software."},
        {"E2006110767", "Invalid chunk is embedded. Please delete chunk information with audio editing software."},
    };
    return errors;
}

} // namespace

bool IsCachedFile(const std::string& path)
{
    QFileInfo info(Q(path));
    return info.isFile() && info.size() > 0;
}

bool PutCacheTwin(const std::string& twin, const std::string& path, SourceDigestMemo& records)
{
    // A second name costs neither a copy nor a new file; a cache file is
    // only ever replaced, never written in place, so the names stay alike.
    // The folder is made when the first name in it finds none.
    const auto link = [&] {
        std::string why;
        return Platform::LinkOver(twin, path, why);
    };
    const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    if (link() || (!QFileInfo(folder).isDir() && QDir().mkpath(folder) && link())) {
        if (records.RecordCopy(path, twin))
            return true;
        RemoveFile(path);
        return false;
    }
    QDir().mkpath(folder);
    Platform::ReadingFile in;
    if (!in.Open(twin, std::numeric_limits<std::uint64_t>::max()))
        return false;
    Platform::ReplacingFile out(path);
    if (!out.Open())
        return false;
    if (!in.ReadInPieces([&out](const char* data, std::size_t size) { return out.Write(data, size); }))
        return false;
    in.Close();
    if (!out.Commit())
        return false;
    if (records.RecordCopy(path, twin))
        return true;
    RemoveFile(path);
    return false;
}

bool TakeCacheTwin(const std::string& path, SourceDigestMemo& records)
{
    const std::string twin = records.IntactTwin(path);
    return !twin.empty() && PutCacheTwin(twin, path, records);
}

bool IsUsableCacheFile(const std::string& path, SourceDigestMemo* records, KfBuildMessageList& messages,
                       std::vector<std::string>* lines)
{
    if (records == nullptr || !records->IsAttached()) {
        return IsCachedFile(path);
    }
    switch (records->CheckWritten(path)) {
    case SourceDigestMemo::CacheFile::Intact:
        return IsCachedFile(path);
    case SourceDigestMemo::CacheFile::Unrecorded:
        return false;
    case SourceDigestMemo::CacheFile::Damaged:
        break;
    }
    std::string text = "The cache file does not hold what was written to it and is made again. \"" + path + "\"";
    messages.AddSubMessage(LogType::Warning, text);
    if (lines != nullptr) {
        lines->push_back(std::move(text));
    }
    RemoveFile(path);
    return false;
}

std::string GetEncodeResultText(const EncodeResultPair& result)
{
    const std::string code = std::to_string(result.Code);
    switch (result.Type) {
    case 0: return "No Error.";
    case 1: return "Encode Canceled.";
    case 2: return "Unsupport Format.";
    case 3: return "Audio file is huge.(Files larger than 2 GB are not supported.)";
    case 4: return "Can't open input file.";
    case 6: return "Failed pre encode process.(Channel Convert)";
    case 7: return "Failed pre encode process.(Insert Intro)";
    case 8: return "Failed pre encode process.(LoopEnd Trimming)";
    case 9: return "Failed pre encode process.(Insert Outro)";
    case 10: return "Failed pre encode process.(Trimming)";
    case 11: return "Failed pre encode process.(Fade)";
    case 12: return "Failed pre encode process.(Resampling)";
    case 14: return "Failed pre encode process.(Loop Process)";
    case 15: return "Failed pre encode process.(Can't write pre encoded file.)";
    case 16: return "Failed ZEL Encode.(" + code + ")";
    case 17: return "Failed AAC Encode.(" + code + ")";
    case 18: return "Failed ATRAC9 Encode.(" + code + ")";
    case 19: return "Failed Vita VAG Encode.(" + code + ")";
    case 20: return "Failed XPA Encode.(" + code + ")";
    case 22: return "Failed Opus Encode.(" + code + ")";
    case 23: return "Unsupported codecs for more than 9 channels are set in material. Please use the XPA codec.";
    case 24: return "Unsupported codecs for Ambisonics are set in the material. Please use the XPA codec.";
    default: return {};
    }
}

void EncodeLogStore::Append(std::vector<std::string>& lines, const std::string& key)
{
    {
        std::lock_guard lock(mMutex);
        mBlocks.push_back({key, std::move(lines)});
    }
    lines.clear();
}

void EncodeLogStore::Clear()
{
    std::lock_guard lock(mMutex);
    mBlocks.clear();
    mOrder.clear();
}

void EncodeLogStore::SetOrder(const std::vector<std::string>& keys)
{
    std::lock_guard lock(mMutex);
    mOrder = keys;
}

std::vector<std::string> EncodeLogStore::Lines() const
{
    std::lock_guard lock(mMutex);
    std::map<std::string, std::size_t> rank;
    for (const std::string& key : mOrder) {
        rank.emplace(key, rank.size() + 1);
    }
    std::vector<const Block*> blocks;
    for (const Block& block : mBlocks) {
        blocks.push_back(&block);
    }
    const auto rankOf = [&rank](const Block* block) {
        if (block->Key.empty()) {
            return std::size_t{0};
        }
        const auto found = rank.find(block->Key);
        return found != rank.end() ? found->second : rank.size() + 1;
    };
    std::stable_sort(blocks.begin(), blocks.end(),
                     [&rankOf](const Block* a, const Block* b) { return rankOf(a) < rankOf(b); });
    std::vector<std::string> lines;
    for (const Block* block : blocks) {
        lines.insert(lines.end(), block->Lines.begin(), block->Lines.end());
    }
    return lines;
}

bool EncodeLogStore::WriteToFile(const std::string& folder, const std::string& name) const
{
    std::string text;
    for (const std::string& line : Lines()) {
        text += line;
        text += '\n';
    }
    const std::string path = folder + "/" + name;
    // What a run ended between the two moves of an earlier replace left.
    for (const std::string& leftover : {path + "_tmp", path + "_bak"}) {
        if (Platform::KindOfPath(leftover) == Platform::FileKind::File && !FileUtility::IsSymbolicLink(leftover)) {
            FileUtility::DeleteFile(leftover, false);
        }
    }
    // One rename over the old log: the path holds the old log or the new
    // one at every moment.
    Platform::ReplacingFile file(path);
    file.KeepIdenticalFile();
    // Read by no one during the build: it reaches the disk with its step's
    // banks. A pipe or a device in its place fails it on its own, as the log
    // is no output the build needs.
    const Platform::FileKind standing = Platform::KindOfPath(path);
    if (standing == Platform::FileKind::Nothing || standing == Platform::FileKind::File)
        file.DeferCommit();
    if (file.Open() && file.Write(text.data(), text.size()) && file.Commit()) {
        return true;
    }
    file.Cancel();
    return false;
}

void AppendLine(std::vector<std::string>& lines, std::string line) { lines.push_back(std::move(line)); }

void MaterialEncoder::SetProgressToMaximum()
{
    std::lock_guard lock(mProgressMutex);
    ReportProgress(ProgressMax);
}

void MaterialEncoder::OnEncoderMessage(void*, const char* text)
{
    if (text == nullptr || *text == '\0') {
        return;
    }
    std::string message(text);
    if (std::size_t feed = message.find('\n'); feed != std::string::npos) {
        message.resize(feed);
    }
    std::fputs(("Encoder " + message + "\n").c_str(), stdout);
    EncoderMessageList::Add("Encoder " + message);
    for (const auto& [id, explanation] : KnownErrors()) {
        if (message.find(id) != std::string::npos) {
            EncoderMessageList::Add(explanation);
            break;
        }
    }
}

std::vector<std::string> MaterialEncoder::GetEncoderMessages(const std::string& outputPath) const
{
    std::lock_guard lock(mFailureMutex);
    auto found = mFailureMessages.find(outputPath);
    return found != mFailureMessages.end() ? found->second : std::vector<std::string>{};
}

// The encode's own encoder texts join its lines when EncodeMaterial ends.
void MaterialEncoder::DiscardAfterFailure(std::vector<std::string>&, const std::string& preEncodedPath)
{
    RemoveFile(preEncodedPath);
    SetProgressToMaximum();
}

EncodeResultPair MaterialEncoder::EncodeMaterial(const WaveformEncodeSetting& s)
{
    EncodeOutcome outcome = EncodeMaterialUnrecorded(s);
    if (outcome.RecordDue) {
        RecordEncodeResult(s, outcome.Result.Type != 0);
    }
    return outcome.Result;
}

MaterialEncoder::EncodeOutcome MaterialEncoder::EncodeMaterialUnrecorded(const WaveformEncodeSetting& s)
{
    bool recordDue = false;
    std::vector<std::string> messages;
    EncoderMessageList::SetThreadList(&messages);
    struct Restore {
        ~Restore() { EncoderMessageList::SetThreadList(nullptr); }
    } restore;

    std::vector<std::string> lines;
    lines.reserve(32);
    const std::string header = "========== Encoding : ";
    if (s.Region != nullptr) {
        lines.push_back(header + s.Region->GetName() + " ==========");
        lines.push_back("waveformSynthPath : " + s.Region->GetToolObjectPath());
    } else if (s.Material != nullptr) {
        lines.push_back(header + s.Material->GetName() + " ==========");
    }
    if (s.Material != nullptr) {
        lines.push_back("materialPath      : " + s.Material->GetSrcFileAbsolutePath());
    }

    EncodeResultPair result;
    if (s.Material != nullptr && s.Target != nullptr &&
        !HasEncoder(Util::GetEffectiveEncodeType(*s.Material, *s.Target))) {
        std::string text = "Encode Error : No encoder for the encode type of \"" + s.Material->GetSrcFilePath() + "\"";
        AddSubMessage(LogType::Error, text);
        lines.push_back(text);
        result = {-1, 2};
        mEncodedAny = true;
    } else if (IsUsableCacheFile(s.OutputPath, CacheRecords, Parent != nullptr ? *Parent : *this, &lines)) {
        std::string use = "Use cache. \"" + s.OutputPath + "\"";
        std::string unhash = "Unhash : " + s.UnhashCacheName;
        lines.push_back(use);
        AddMessage(LogType::Debug, use);
        lines.push_back(unhash);
        AddMessage(LogType::Debug, unhash);
        recordDue = true;
    } else if (const std::string twin = CacheRecords != nullptr ? CacheRecords->IntactTwin(s.OutputPath) : std::string();
               !twin.empty() && PutCacheTwin(twin, s.OutputPath, *CacheRecords)) {
        // The same encode made for another cue sheet: its bytes, without the
        // encoder's run.
        mEncodedAny = true;
        lines.push_back("Use cache. \"" + twin + "\"");
        lines.push_back("Copied to \"" + s.OutputPath + "\"");
        lines.push_back("Unhash : " + s.UnhashCacheName);
        recordDue = true;
    } else {
        mEncodedAny = true;
        // The encoder writes a temporary file beside the cache file, which
        // takes its name only after a complete encode.
        QDir().mkpath(QFileInfo(Q(s.OutputPath)).absolutePath());
        // Held until it is renamed or removed: another run's cleanup of
        // killed builds' temporaries leaves it.
        Platform::FileHold hold;
        std::string madeWhy;
        const std::string temporary =
            s.OutputPath.empty() ? std::string() : MakeHeldTemporary(EncodedTemporaryTemplate(s.OutputPath), hold, madeWhy);
        if (temporary.empty()) {
            std::string text = "Encode Error : Can't Open Encoded File (" + s.OutputPath + ")(" + s.UnhashCacheName +
                               ")" + (s.OutputPath.empty() ? std::string() : ": " + madeWhy);
            AddSubMessage(LogType::Error, text);
            lines.push_back(text);
            result = {-1, 5};
        } else {
            // Made private, it would keep the team that shares the project
            // from reading the cache.
            std::string why;
            if (!Platform::GiveNewFilePermissions(temporary, why))
                lines.push_back(why);
            WaveformEncodeSetting into = s;
            into.OutputPath = temporary;
            result = EncodeToFile(into, lines);
            if (result.Type == 0 && !IsCachedFile(into.OutputPath)) {
                // With the build's error, not only in the log: nothing else
                // says why the encode failed.
                messages.push_back("The encoder reported success but wrote nothing.");
                result = {-1, ErrorType(s.CodecNumber)};
            }
            if (result.Type == 0) {
                // One step, durable with its folder; a link at the cached
                // name is replaced, never written through.
                int renameError = 0;
                std::string why;
                if (!Platform::RenameOver(into.OutputPath, s.OutputPath, renameError, why)) {
                    // The reason names the folder where its sync failed.
                    messages.push_back("Can't rename the encoded file to \"" + s.OutputPath + "\": " + why);
                    result = {-1, ErrorType(s.CodecNumber)};
                }
            }
            RemoveFile(into.OutputPath);
            recordDue = true;
            if (result.Type != 0) {
                RemoveFile(s.OutputPath);
            } else {
                if (CacheRecords != nullptr) {
                    CacheRecords->RecordWritten(s.OutputPath);
                }
                AddSubMessage(LogType::Information,
                              "Encoded \"" + (s.Material != nullptr ? s.Material->GetSrcFilePath() : s.OutputPath) +
                                  "\"");
            }
        }
    }
    if (result.Type != 0) {
        lines.insert(lines.end(), messages.begin(), messages.end());
        {
            std::lock_guard lock(mFailureMutex);
            mFailureMessages[s.OutputPath] = messages;
        }
        EncoderMessageList::SetThreadList(nullptr);
        for (std::string& message : messages) {
            EncoderMessageList::Add(std::move(message));
        }
    }
    LogStore.Append(lines, s.OutputPath);
    return {result, recordDue};
}

EncodeResultPair MaterialEncoder::EncodeToFile(const WaveformEncodeSetting& s, std::vector<std::string>& lines)
{
    {
        std::lock_guard lock(mProgressMutex);
        ProgressMax = 100;
        ReportProgress(0);
    }
    PreEncodeResult prepared;
    try {
        prepared = PreEncode(s, lines);
    } catch (EncodeResult failure) {
        SetProgressToMaximum();
        return {0, static_cast<int>(failure)};
    }
    if (prepared.PreEncodedPath.empty()) {
        SetProgressToMaximum();
        return {0, 15};
    }
    lines.push_back("Start Encoding...");
    {
        std::lock_guard lock(mProgressMutex);
        ReportProgress(ProgressMax / 2);
    }
    const int codec = s.CodecNumber;
    const bool local = codec != 8 && codec != 10 && codec != 11;
    const std::string input = local ? StringUtility::ToLocal8Bit(prepared.PreEncodedPath) : prepared.PreEncodedPath;
    const std::string output = local ? StringUtility::ToLocal8Bit(s.OutputPath) : s.OutputPath;
    const auto loopStart = std::int32_t(prepared.LoopStart);
    const auto loopEnd = std::int32_t(prepared.LoopEnd);
    const int quality = Util::GetEncoderQualityCode(s.EncodeQuality);
    int code = 0;
    switch (codec) {
    case 0: {
        ZELEncodeParameters p;
        p.LoopStart = loopStart;
        p.LoopEnd = loopEnd;
        p.CutAfterLoopEnd = !s.KeepAfterLoopEndFlag;
        // The runtime is told a key only by a game that sets a platform
        // target's cue-sheet key; Public data (whose setting carries the
        // public key for its cache name) plays with none, so it is written
        // unscrambled.
        const bool publicTarget = s.Target != nullptr && Util::IsPublicTarget(*s.Target);
        code = EncodeZel(input, output, p, publicTarget ? 0 : s.Key, &MaterialEncoder::OnEncoderMessage);
        break;
    }
    case 3:
    case 4: {
        QivKestoCodecWavEncodeParameters p;
        EncodeType type = s.Material != nullptr && s.Target != nullptr
            ? Util::GetEffectiveEncodeType(*s.Material, *s.Target)
            : (codec == 4 ? EncodeType::WAV32f : EncodeType::WAV16);
        p.BitsPerSample = type == EncodeType::WAV24 ? 24 : type == EncodeType::WAV32f ? 32 : 16;
        code = EncodeWav(input, output, p, &MaterialEncoder::OnEncoderMessage);
        break;
    }
    case 8: {
        QivKestoCodecOpusEncodeParameters p;
        p.Bitrate = Util::GetOpusBitrate(s.EncodeQuality, s.ChannelCount);
        p.DisablePrediction = 0 <= loopStart && loopStart < loopEnd;
        code = EncodeOpus(input, output, p, s.Key, &MaterialEncoder::OnEncoderMessage, this);
        break;
    }
    case 9: {
        QivKestoCodecHeVagEncodeParameters p;
        p.ConversionMode = 1;
        code = EncodeHeVag(input, output, p, s.Key, &MaterialEncoder::OnEncoderMessage, this);
        break;
    }
    case 10:
    case 11: {
        QivKestoCodecAtrac9EncodeParameters p;
        p.Bitrate = Util::GetAtrac9Bitrate(s.EncodeQuality, s.ChannelCount);
        p.SamplingRate = s.SamplingRate;
        code = EncodeAtrac9(input, output, p, s.Key, &MaterialEncoder::OnEncoderMessage, this);
        break;
    }
    case 13: {
        AACEncodeParameters p;
        p.QualityCode = quality;
        p.ChannelCount = s.ChannelCount;
        p.SamplingRate = s.SamplingRate;
        p.LoopStart = loopStart;
        p.LoopEnd = loopEnd;
        code = EncodeAac(input, output, p, s.Key, &MaterialEncoder::OnEncoderMessage, this);
        break;
    }
    default: {
        XPAEncodeParameters p;
        p.Lite = s.LiteEncoderFlag;
        p.QualityCode = quality;
        p.CutOff = s.CutOffFlag;
        p.CutOffFrequency = s.CutOffFrequency;
        p.Loop = true;
        p.LoopStart = loopStart;
        p.LoopLength = loopEnd - loopStart;
        p.Ambisonic = s.AmbisonicFlag;
        code = EncodeXpa(input, output, p, s.Key, &MaterialEncoder::OnEncoderMessage);
        break;
    }
    }
    if (code != 0) {
        if (codec == 13) {
            std::string text;
            if (code == -273) {
                text = "Failed to read encoding file. \"" + prepared.PreEncodedPath + "\"";
            } else if (code == -258 || code == -259) {
                text = "Failed to read function in QivAACEncoder.dylib. The .dylib file may be damaged. please "
                       "Reinstall Tesmar.";
            } else if (code == -257) {
                text = "Failed to Load QivAACEncoder.dylib. Please install Tesmar.";
            }
            if (!text.empty()) {
                lines.push_back(text);
                AddMessage(LogType::Error, text);
            }
        }
        DiscardAfterFailure(lines, prepared.PreEncodedPath);
        return {code, ErrorType(codec)};
    }
    RemoveFile(prepared.PreEncodedPath);
    lines.push_back("Success.");
    SetProgressToMaximum();
    return {0, 0};
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
