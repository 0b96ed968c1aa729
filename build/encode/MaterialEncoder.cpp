#include "build/encode/MaterialEncoder.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/KfRegionQueries.h"
#include "build/encode/WaveEdits.h"
#include "build/encode/WaveStages.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoWaveformRegion.h"
#include "platform/file/FileLock.h"
#include "platform/file/FileStamp.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;
using SprockQt::FileUtility;
namespace Region = KfObjectUtility;

namespace {

std::mutex gEncoderMessageMutex;
std::vector<std::string> gEncoderMessages;

std::string Number(double value) { return QString::number(value).toStdString(); }

bool IsAmbisonicCode(std::int32_t code)
{
    return (code >= 0x7F000001 && code <= 0x7F000003) || (code >= 0x7F000011 && code <= 0x7F000013);
}

int LoopEndAlignment(int codecNumber)
{
    switch (codecNumber) {
    case 0: return 0;
    case 2: return 2;
    case 3:
    case 4: return 3;
    case 8: return 4;
    default: return 1;
    }
}

// A new, empty file of its own in `folder`, named after the source, held
// until `hold` ends; empty, with `why` naming the file and the reason, when
// it cannot be made.
std::string CreateUniqueFile(const std::string& folder, const std::string& base, bool loop, Platform::FileHold& hold,
                             std::string& why)
{
    QDir().mkpath(QString::fromStdString(folder));
    const std::string name = PreEncodedTemporaryTemplate(folder, base, loop);
    const std::string made = MakeHeldTemporary(name, hold, why);
    if (made.empty())
        why = "\"" + name + "\" can't be created: " + why;
    return made;
}

void Remove(const std::string& path)
{
    if (!path.empty()) {
        QFile::remove(QString::fromStdString(path));
    }
}

} // namespace

thread_local std::vector<std::string>* tThreadMessages = nullptr;

void EncoderMessageList::SetThreadList(std::vector<std::string>* list) { tThreadMessages = list; }

void EncoderMessageList::Add(std::string text)
{
    if (tThreadMessages != nullptr) {
        tThreadMessages->push_back(std::move(text));
        return;
    }
    std::lock_guard lock(gEncoderMessageMutex);
    gEncoderMessages.push_back(std::move(text));
}

void EncoderMessageList::Clear()
{
    std::lock_guard lock(gEncoderMessageMutex);
    gEncoderMessages.clear();
}

std::vector<std::string> EncoderMessageList::Copy()
{
    std::lock_guard lock(gEncoderMessageMutex);
    return gEncoderMessages;
}

std::string GetCodecDisplayName(int codecNumber)
{
    switch (codecNumber) {
    case 0: return "ZEL";
    case 1: return "XPA";
    case 2: return "XPA-MX";
    case 3: return "WAV";
    case 4:
    case 5:
    case 6: return "WAV-Float32";
    case 8: return "Opus";
    case 9: return "VAG";
    case 10:
    case 11: return "AT9";
    case 13: return "AAC";
    default: return "Unkown Codec";
    }
}

int GetLayoutClass(std::int32_t code)
{
    switch (code) {
    case 0xC0C0F: return 0;
    case 0xC3F: return 1;
    case 0xC0C3F: return 3;
    case 0x1000C3F:
    case 0x10C0C3F: return 4;
    case 0x33C3F: return 5;
    case 0x1033C3F: return 6;
    default: return 7;
    }
}

WaveImage ConvertFileToWavImage(const std::string& path)
{
    auto wrapper = WstmWrapper::GetInstance();
    WstmSharedHandle input = wrapper->Open(path);
    if (!input) {
        EncoderMessageList::Add("\"" + path + "\" can't be opened.");
        throw EncodeResult::CannotOpenInput;
    }
    std::int32_t rate = WSTM_GetSamplingRate(input.get());
    std::int32_t channels = WSTM_GetNumChannels(input.get());
    std::int64_t frames = WSTM_GetNumSamples(input.get());
    std::int32_t bits = WSTM_GetBitsPerSample(input.get());
    std::int64_t header = 44;
    {
        std::vector<unsigned char> scratch(1024, 0);
        if (auto trial = wrapper->CreateRefMem(scratch.data(), 1024, rate, channels, bits, 0, WSTM_FILETYPE_WAV)) {
            header = WSTM_GetDataOffset(trial.get());
        }
    }
    // Sized before anything is allocated: a header may name far more
    // samples than any image may hold.
    const std::int64_t size = WaveImageSize(header, channels, bits, frames);
    if (size < 0 || size > std::int64_t{2147483647}) {
        EncoderMessageList::Add("\"" + path + "\" is larger than 2 GB.");
        throw EncodeResult::FileTooLarge;
    }
    WaveImage image(static_cast<std::size_t>(size), 0);
    WstmSharedHandle output =
        wrapper->CreateRefMem(image.data(), std::int64_t(image.size()), rate, channels, bits, frames, WSTM_FILETYPE_WAV);
    if (!output) {
        throw EncodeResult::CannotOpenInput;
    }
    std::vector<std::int32_t> block(std::size_t(WaveStages::kBlockFrames) * std::size_t(std::max(channels, 1)));
    for (std::int64_t read; (read = WSTM_GetFrames(input.get(), block.data(), WaveStages::kBlockFrames)) > 0;) {
        WSTM_PutFrames(output.get(), block.data(), read);
    }
    return image;
}

namespace {

constexpr std::uint64_t kLargestImage = 2147483647u;

std::uint32_t LittleEndian32(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// A failure of the material's reading, named in the encoder's messages with
// the material's path.
[[noreturn]] void RefuseMaterial(const std::string& path, const std::string& why, EncodeResult result)
{
    EncoderMessageList::Add("\"" + path + "\" " + why);
    throw result;
}

bool ReadAt(QFile& file, std::uint64_t at, std::uint64_t count, WaveImage& into)
{
    const std::size_t start = into.size();
    into.resize(start + static_cast<std::size_t>(count));
    return file.seek(static_cast<qint64>(at)) &&
           file.read(reinterpret_cast<char*>(into.data() + start), static_cast<qint64>(count)) ==
               static_cast<qint64>(count);
}

bool ChunkAt(QFile& file, std::uint64_t at, unsigned char (&chunk)[8])
{
    return file.seek(static_cast<qint64>(at)) && file.read(reinterpret_cast<char*>(chunk), 8) == 8;
}

// Where a WAV material's samples lie: its header names them, and sizes are
// checked before anything is read, so that a file far longer than its
// samples costs only what they cost. No samples for a file that is not a
// RIFF image, which is then read whole, as the stream reader will judge it.
struct WaveMaterialExtent {
    std::uint64_t FileSize = 0;
    std::uint64_t SamplesStart = 0;
    std::uint64_t DataEnd = 0;
};

WaveMaterialExtent LocateWaveSamples(QFile& file, const std::string& path)
{
    // A device or a FIFO at the path is refused here, not read without end.
    if (std::string why; !FileUtility::OpenForReading(file, path, ~0ULL, &why)) {
        RefuseMaterial(path, "can't be opened (" + why + ").", EncodeResult::CannotOpenInput);
    }
    WaveMaterialExtent extent;
    extent.FileSize = static_cast<std::uint64_t>(file.size());
    const std::uint64_t fileSize = extent.FileSize;
    unsigned char head[12] = {};
    const bool riff = file.read(reinterpret_cast<char*>(head), 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
                      std::memcmp(head + 8, "WAVE", 4) == 0;
    if (!riff) {
        if (fileSize > kLargestImage) {
            RefuseMaterial(path, "is larger than 2 GB.", EncodeResult::FileTooLarge);
        }
        return extent;
    }
    unsigned char chunk[8] = {};
    for (std::uint64_t at = 12; extent.DataEnd == 0;) {
        if (at + 8 > fileSize || !ChunkAt(file, at, chunk)) {
            RefuseMaterial(path, "has no \"data\" chunk.", EncodeResult::CannotOpenInput);
        }
        const std::uint64_t size = LittleEndian32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (at + 8 + size > fileSize) {
                RefuseMaterial(path,
                               "names " + std::to_string(size) + " bytes of samples, but the file holds " +
                                   std::to_string(fileSize - at - 8) + " after its header.",
                               EncodeResult::CannotOpenInput);
            }
            extent.SamplesStart = at + 8;
            extent.DataEnd = std::min(fileSize, at + 8 + size + (size & 1));
        }
        at += 8 + size + (size & 1);
    }
    if (extent.DataEnd > kLargestImage) {
        RefuseMaterial(path, "is larger than 2 GB.", EncodeResult::FileTooLarge);
    }
    return extent;
}

// The RIFF image of a WAV material as far as its header names samples: the
// chunks up to the end of the "data" chunk, then the marker, label and loop
// chunks that follow it whole.
WaveImage ReadWaveMaterialImage(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    const WaveMaterialExtent extent = LocateWaveSamples(file, path);
    const std::uint64_t fileSize = extent.FileSize;
    if (extent.DataEnd == 0) {
        WaveImage image;
        if (!ReadAt(file, 0, fileSize, image)) {
            RefuseMaterial(path, "can't be read.", EncodeResult::CannotOpenInput);
        }
        return image;
    }
    const std::uint64_t dataEnd = extent.DataEnd;
    const auto chunkAt = [&file](std::uint64_t at, unsigned char (&chunk)[8]) { return ChunkAt(file, at, chunk); };
    unsigned char chunk[8] = {};
    WaveImage image;
    image.reserve(static_cast<std::size_t>(dataEnd));
    if (!ReadAt(file, 0, dataEnd, image)) {
        RefuseMaterial(path, "can't be read.", EncodeResult::CannotOpenInput);
    }
    // Markers, labels and loops may follow the samples; whatever else does
    // is not read.
    for (std::uint64_t at = dataEnd; at + 8 <= fileSize && chunkAt(at, chunk);) {
        const std::uint64_t size = LittleEndian32(chunk + 4);
        const std::uint64_t end = std::min(fileSize, at + 8 + size + (size & 1));
        const bool known = std::memcmp(chunk, "cue ", 4) == 0 || std::memcmp(chunk, "LIST", 4) == 0 ||
                           std::memcmp(chunk, "smpl", 4) == 0;
        const std::size_t before = image.size();
        if (!known || at + 8 + size > fileSize || before + (end - at) > kLargestImage ||
            !ReadAt(file, at, end - at, image)) {
            image.resize(before);
            break;
        }
        at = end;
    }
    // The container's size follows what was read.
    const std::uint32_t riffSize = std::min<std::uint32_t>(LittleEndian32(image.data() + 4),
                                                           static_cast<std::uint32_t>(image.size() - 8));
    for (int i = 0; i < 4; ++i) {
        image[4 + std::size_t(i)] = static_cast<unsigned char>(riffSize >> (8 * i));
    }
    return image;
}

} // namespace

WaveImage ReadMaterialImage(const std::string& path)
{
    std::string extension = FileUtility::GetExtension(path);
    extension.erase(0, extension.find_first_not_of('.'));
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    WaveImage image;
    if (extension == "aif" || extension == "aiff") {
        image = ConvertFileToWavImage(path);
    } else if (extension == "wav") {
        image = ReadWaveMaterialImage(path);
    } else if (extension == "xpa" || extension == "xpamx" || extension == "zel") {
        throw EncodeResult::NoError;
    } else {
        throw EncodeResult::UnsupportedFormat;
    }
    if (image.empty()) {
        RefuseMaterial(path, "holds no data.", EncodeResult::CannotOpenInput);
    }
    if (image.size() > kLargestImage) {
        RefuseMaterial(path, "is larger than 2 GB.", EncodeResult::FileTooLarge);
    }
    return image;
}

namespace {

// The material's samples as the first stage of its pre-encode: a WAV file is
// read block by block as the stages need it, other sources as images.
WaveStages::StagePtr OpenMaterialSamples(const std::string& path)
{
    std::string extension = FileUtility::GetExtension(path);
    extension.erase(0, extension.find_first_not_of('.'));
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension != "wav") {
        return WaveStages::FromImage(ReadMaterialImage(path));
    }
    QFile file(QString::fromStdString(path));
    const WaveMaterialExtent extent = LocateWaveSamples(file, path);
    if (extent.DataEnd == 0) {
        return WaveStages::FromImage(ReadMaterialImage(path));
    }
    // The header up to the samples; the samples stay in the file until the
    // stages read them.
    WaveImage header;
    if (!ReadAt(file, 0, extent.SamplesStart, header)) {
        RefuseMaterial(path, "can't be read.", EncodeResult::CannotOpenInput);
    }
    return WaveStages::FromWaveFile(path, std::move(header), std::int64_t(extent.DataEnd));
}

} // namespace

bool MaterialEncoder::ReportProgress(std::uint64_t value)
{
    std::lock_guard lock(mProgressMutex);
    ProgressValue = value;
    return SetProgress(value);
}

void MaterialEncoder::Advance()
{
    bool cancelled = false;
    {
        std::lock_guard lock(mProgressMutex);
        cancelled = ReportProgress(ProgressValue + std::uint64_t(std::max(ProgressStep.load(), 0)));
    }
    if (cancelled) {
        throw EncodeResult::Canceled;
    }
}

PreEncodeResult MaterialEncoder::PreEncode(const WaveformEncodeSetting& s, std::vector<std::string>& lines)
{
    if (s.Material == nullptr || s.Target == nullptr) {
        throw EncodeResult::CannotOpenInput;
    }
    const KfOoWaveform& m = *s.Material;
    const std::int64_t materialChannels = m.GetChannels();
    const std::int64_t materialRate = m.GetSamplingRate();
    const std::int64_t materialFrames = m.GetSampleFrames();
    const int C = static_cast<std::uint16_t>(s.ChannelCount);
    const int R = s.SamplingRate;

    // 1. What applies.
    bool channelChange = materialChannels != C;
    bool trimming = s.Region != nullptr && Region::CanRegionTrim(s.Region) && Region::IsTrimEffective(s.Region, s.Trimmer);
    std::int64_t S = s.LoopType == 1 ? s.LoopStart : 0;
    std::int64_t E = s.LoopType == 1 ? s.LoopEnd : 0;
    bool loopEndCut = s.LoopType == 1 && !s.KeepAfterLoopEndFlag && S < E && E < materialFrames;
    bool fading = Region::IsFadeEffective(s.Fade);
    auto [outro, intro] = Region::GetEncodeJobSilence(s.EncodeJob);
    bool introSilence = intro != 0;
    bool outroSilence = !loopEndCut && s.OutroAllowedFlag && outro > 0;
    bool loopEmbedding = s.CodecNumber > 2;
    int steps = int(channelChange) + int(trimming) + int(loopEndCut) + int(fading) + int(introSilence) +
                int(outroSilence) + int(loopEmbedding);

    // 2.
    {
        std::lock_guard lock(mProgressMutex);
        ProgressStep = std::int32_t((ProgressMax / 2) / std::uint64_t(steps + 2));
        if (ReportProgress(ProgressValue)) {
            throw EncodeResult::Canceled;
        }
    }

    // 3. and 4. Nothing is read beyond the header until the prepared file
    // is written: each edit below only sets up its stage.
    WaveStages::StagePtr stage = OpenMaterialSamples(m.GetSrcFileAbsolutePath());
    Advance();
    lines.push_back("unhash cacheName  : " + s.UnhashCacheName);
    lines.push_back("materialName      : " + FileUtility::GetFileName(m.GetName()));
    lines.push_back("outputName        : " + FileUtility::GetFileName(s.OutputPath));

    // 5. and 6.
    std::vector<std::string> refusalArgs{GetCodecDisplayName(s.CodecNumber), s.OutputPath, s.UnhashCacheName};
    if (IsAmbisonicCode(s.ChannelLayoutCode) && s.CodecNumber != 1) {
        lines.push_back(FillMessageArgs("Encode Error : The \"%1\" codec does not support Ambisonic playback. "
                                        "Please for Ambisonics playback, specify the \"XPA\" codec. (%2)(%3)",
                                        refusalArgs));
        throw EncodeResult::AmbisonicsNeedXpa;
    }
    if (C >= 9 && s.CodecNumber != 1) {
        lines.push_back(FillMessageArgs("Encode Error : The \"%1\" does not support more than 9 channels. Please for "
                                        "playback of 9 or more channels, specify \"XPA\" codec. (%2)(%3)",
                                        refusalArgs));
        throw EncodeResult::TooManyChannels;
    }

    // 7. Channels.
    if (channelChange) {
        try {
            if (s.InputChannelMode == 2) {
                stage = WaveStages::ConvertChannels(std::move(stage), 1, 7, false, 1.0);
                lines.push_back("Channel : " + std::to_string(materialChannels) + " -> Mono");
            } else {
                bool downmix = s.ChannelConversionMode == 2 || s.ChannelConversionMode == 3;
                stage = WaveStages::ConvertChannels(std::move(stage), C, GetLayoutClass(s.ChannelLayoutCode), downmix,
                                                    1.0);
                lines.push_back(s.ChannelConversionMode == 3
                                    ? "Channel : " + std::to_string(materialChannels) + " -> Mono"
                                    : "Channel : " + std::to_string(materialChannels) + " -> " + std::to_string(C));
            }
        } catch (WaveEdits::EditError) {
            throw EncodeResult::ChannelConvertFailed;
        }
        Advance();
    }

    // 8. Trim to the region's window.
    if (trimming) {
        auto [last, first] = Region::GetTrimRangeInSamples(s.Trimmer, s.Region);
        S = S - first < 1 ? 0 : S - first;
        E = E - first > 0 ? std::min(E - first, materialFrames) : 0;
        try {
            stage = WaveStages::Trim(std::move(stage), first, last);
        } catch (QivWaveformTrimmer::Result) {
            throw EncodeResult::TrimFailed;
        }
        lines.push_back("Trimming : [" + Number(s.Trimmer->GetTrimmingStartPosition()) + "-" +
                        Number(s.Trimmer->GetTrimmingEndPosition()) + "](msec), [" + std::to_string(first) + "-" +
                        std::to_string(last) + "](sample)");
        Advance();
    }

    // 9. Cut after the loop end. An empty loop (its end at or before its
    // start once trimmed) leaves the wave as it is.
    if (loopEndCut) {
        if (E - S >= 1) {
            try {
                stage = WaveStages::TrimAfterLoopEnd(std::move(stage), S, E, LoopEndAlignment(s.CodecNumber));
                lines.push_back("BeenLoopEndTriming  : true");
            } catch (QivWaveformTrimmer::Result) {
                throw EncodeResult::LoopEndTrimFailed;
            }
        }
        Advance();
    }

    // 10. Fades.
    if (fading) {
        auto [fadeOut, fadeIn] = Region::GetRegionFadeLengths(s.Region, *s.Fade);
        WaveEdits::FadeDescription description;
        description.FadeInCurveType = static_cast<int>(s.Fade->GetFadeInCurveType());
        description.FadeOutCurveType = static_cast<int>(s.Fade->GetFadeOutCurveType());
        description.FadeInStrength = float(s.Fade->GetFadeInCurveStrength());
        description.FadeOutStrength = float(s.Fade->GetFadeOutCurveStrength());
        description.Unit = 1;
        description.FadeInLength = fadeIn;
        description.FadeOutLength = fadeOut;
        try {
            stage = WaveStages::ApplyFade(std::move(stage), description);
        } catch (WaveEdits::EditError) {
            throw EncodeResult::FadeFailed;
        }
        lines.push_back("FadeIn  : " + Number(fadeIn) + " msec, strength " + Number(description.FadeInStrength) +
                        ", type " + std::to_string(description.FadeInCurveType));
        lines.push_back("FadeOut : " + Number(fadeOut) + " msec, strength " + Number(description.FadeOutStrength) +
                        ", type " + std::to_string(description.FadeOutCurveType));
        Advance();
    }

    // 11. and 12. Silences.
    if (introSilence) {
        try {
            stage = WaveStages::InsertSilence(std::move(stage), 0, intro);
        } catch (WaveEdits::EditError) {
            throw EncodeResult::InsertIntroFailed;
        }
        lines.push_back("Intro Silence  : " + std::to_string(intro) + " Sample");
        Advance();
        S += intro;
        E += intro;
    }
    if (outroSilence) {
        try {
            stage = WaveStages::InsertSilence(std::move(stage), std::int64_t(intro) + materialFrames, outro);
        } catch (WaveEdits::EditError) {
            throw EncodeResult::InsertOutroFailed;
        }
        lines.push_back("Outro Silence  : " + std::to_string(outro) + " Sample");
        Advance();
    }

    // 13. Volume and rate, always.
    try {
        stage = WaveStages::ApplyVolumeAndResample(std::move(stage), R, s.Volume);
    } catch (const WaveOperationError& error) {
        EncoderMessageList::Add(error.Text);
        throw EncodeResult::ResamplingFailed;
    } catch (WaveStages::SourceReadError) {
        RefuseMaterial(m.GetSrcFileAbsolutePath(), "can't be read.", EncodeResult::CannotOpenInput);
    }
    if (std::fabs(double(s.Volume) - 1.0) > 1.1920929e-7) {
        lines.push_back("Volume  : " + Number(s.Volume));
    }
    if (materialRate != R) {
        lines.push_back("Resampling  : " + std::to_string(materialRate) + " -> " + std::to_string(R));
    }

    // 14. Bit depth.
    if (m.GetBitsPerSamples() > 31 &&
        KfEncodeCacheUtility::GetEffectiveEncodeType(m, *s.Target) != EncodeType::WAV32f) {
        try {
            stage = WaveStages::ConvertBitDepth(std::move(stage), 24);
        } catch (WaveEdits::EditError) {
            throw EncodeResult::BitDepthFailed;
        }
        lines.push_back("Bitrate : " + std::to_string(m.GetBitsPerSamples()) + " -> 24");
    }

    // 15. and 16. The prepared file, unique in the cache folder, written
    // block by block as the stages hand the frames on. 17. The loop in the
    // file's frames, written into its header for the codecs that read it
    // there.
    Advance();
    lines.emplace_back();
    std::string folder = s.OutputPath.empty() ? QDir::tempPath().toStdString() : FileUtility::GetDirectoryPath(s.OutputPath);
    std::string base = FileUtility::GetFileNameWithoutExtension(m.GetSrcFileAbsolutePath());
    auto scale = [&](std::int64_t frame) {
        return std::int64_t(std::floor(double(frame) * double(R) / double(materialRate) + 0.5));
    };
    if (s.LoopType == 1 && materialRate > 0) {
        S = scale(S);
        E = scale(E);
    }
    std::string why;
    Platform::FileHold hold;
    std::string path = CreateUniqueFile(folder, base, loopEmbedding, hold, why);
    if (path.empty()) {
        EncoderMessageList::Add(why);
        throw EncodeResult::PreEncodedFileNotWritten;
    }
    int written = 1;
    int cause = 0;
    try {
        written = loopEmbedding ? WaveStages::WriteWaveFileWithLoop(*stage, path, s.LoopType == 1 && S < E, S, E)
                                : WaveStages::WriteWaveFile(*stage, path);
        cause = errno;
    } catch (WaveStages::SourceReadError) {
        Remove(path);
        RefuseMaterial(m.GetSrcFileAbsolutePath(), "can't be read.", EncodeResult::CannotOpenInput);
    }
    if (written == 3) {
        Remove(path);
        throw EncodeResult::Canceled;
    }
    if (written != 0) {
        Remove(path);
        // The reason (a full disk, a file-size limit) is what the user can act on.
        if (written == 1 && cause != 0) {
            EncoderMessageList::Add("\"" + path + "\" can't be written: " + std::strerror(cause));
        }
        throw written == 2 ? EncodeResult::LoopProcessFailed : EncodeResult::PreEncodedFileNotWritten;
    }
    if (loopEmbedding) {
        try {
            Advance();
        } catch (EncodeResult) {
            Remove(path);
            throw;
        }
    }
    return {E, S, path, std::move(hold)};
}

std::string MakeHeldTemporary(const std::string& nameTemplate, Platform::FileHold& hold, std::string& why)
{
    // A cleanup of another run may take the file between its making and its
    // hold: then another is made.
    constexpr int kTries = 8;
    for (int tries = 0; tries < kTries; ++tries) {
        QTemporaryFile file(QString::fromStdString(nameTemplate));
        file.setAutoRemove(false);
        if (!file.open()) {
            why = file.errorString().toStdString();
            return {};
        }
        const std::string made = file.fileName().toStdString();
        if (hold.Take(made))
            return made;
        const int cause = errno;
        // Still there, it was not taken: the hold failed, and the file just
        // made is given up.
        if (QFileInfo::exists(QString::fromStdString(made))) {
            why = std::string("the file made can't be held while it is written: ") + std::strerror(cause);
            file.remove();
            return {};
        }
    }
    why = "each file made was removed before it could be held";
    return {};
}

std::string EncodedTemporaryTemplate(const std::string& cacheFile) { return cacheFile + ".part_XXXXXX"; }

std::string PreEncodedTemporaryTemplate(const std::string& folder, const std::string& material, bool loop)
{
    const std::string tail = std::string("_XXXXXX") + (loop ? "_preEncodeLp.wav" : "_preEncode.wav");
    // A file name holds at most 255 bytes: a material's name that a file
    // may have is cut, at a character's start, to leave room for the rest.
    constexpr std::size_t kMostNameBytes = 255;
    std::size_t kept = std::min(material.size(), kMostNameBytes - tail.size());
    while (kept > 0 && kept < material.size() && (static_cast<unsigned char>(material[kept]) & 0xC0) == 0x80) {
        --kept;
    }
    return folder + "/" + material.substr(0, kept) + tail;
}

bool IsEncodeTemporaryName(const std::string& fileName)
{
    // Every such name holds one of these: the expression reads only those.
    const std::string_view name = fileName;
    if (name.find(".part_") == std::string_view::npos && name.find("_preEncode") == std::string_view::npos &&
        name.find(".qkf-part") == std::string_view::npos) {
        return false;
    }
    // The six characters that QTemporaryFile puts for XXXXXX; the last also
    // takes the names that a replacing write gives its file where the
    // system cannot keep it nameless.
    static const QRegularExpression kNames(QStringLiteral(
        "^(.+\\.part_[A-Za-z0-9]{6}|.+_[A-Za-z0-9]{6}_preEncode(Lp)?\\.wav|\\..+\\.qkf-part[0-9]+-[0-9]+)$"));
    return kNames.match(QString::fromStdString(fileName)).hasMatch();
}

std::vector<std::string> RemoveEncodeTemporaries(const std::string& cacheFolder)
{
    std::vector<std::string> removed;
    if (cacheFolder.empty() || !FileUtility::IsDirectory(cacheFolder)) {
        return removed;
    }
    // Listed whole before anything is removed: a folder that changes while
    // it is read may skip entries. Names alone: a cache of many sheets holds
    // tens of thousands of files, none of them read here.
    std::vector<std::pair<std::string, Platform::FileStamp>> files;
    Platform::FilesBelowFolder(cacheFolder, nullptr, false, files);
    for (auto& [path, unread] : files) {
        const std::size_t slash = path.rfind('/');
        // One an encode of a run still going holds (a preview's, which holds
        // no project) is left to it.
        if (IsEncodeTemporaryName(path.substr(slash + 1)) && Platform::RemoveUnlessHeld(path)) {
            removed.push_back(std::move(path));
        }
    }
    return removed;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
