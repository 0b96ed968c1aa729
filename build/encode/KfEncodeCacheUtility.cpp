#include "build/encode/KfEncodeCacheUtility.h"

#include <QCryptographicHash>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <vector>

#include "framework/utilities/QuickDigest.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "platform/file/ReadingFile.h"
#include "platform/signal/Interrupts.h"

namespace Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility {

using namespace KfCore;

namespace {

const KfOoWaveformEncodeParamCommon* EncodeParent(const KfOoWaveformEncodeParamCommon& node)
{
    return dynamic_cast<const KfOoWaveformEncodeParamCommon*>(node.GetParent());
}

// The material's own value, else the first non-zero value up its folders.
template <class Value, class Getter>
Value Inherited(const KfOoWaveformEncodeParamCommon& material, Getter get)
{
    for (const KfOoWaveformEncodeParamCommon* node = &material; node != nullptr; node = EncodeParent(*node)) {
        Value value = get(*node);
        if (static_cast<int>(value) != 0) {
            return value;
        }
    }
    return Value(0);
}

EncodeType TargetUniqueEncodeType(const KfOoTargetConfigBase& target, int n)
{
    switch (n) {
    case 1: return target.GetTargetUniqueEncodeType1();
    case 2: return target.GetTargetUniqueEncodeType2();
    case 3: return target.GetTargetUniqueEncodeType3();
    case 4: return target.GetTargetUniqueEncodeType4();
    case 5: return target.GetTargetUniqueEncodeType5();
    case 6: return target.GetTargetUniqueEncodeType6();
    case 7: return target.GetTargetUniqueEncodeType7();
    default: return target.GetTargetUniqueEncodeType8();
    }
}

XpaQuality TargetUniqueQuality(const KfOoTargetConfigBase& target, int n)
{
    switch (n) {
    case 1: return target.GetTargetUniqueEncodeQuality1();
    case 2: return target.GetTargetUniqueEncodeQuality2();
    case 3: return target.GetTargetUniqueEncodeQuality3();
    case 4: return target.GetTargetUniqueEncodeQuality4();
    case 5: return target.GetTargetUniqueEncodeQuality5();
    case 6: return target.GetTargetUniqueEncodeQuality6();
    case 7: return target.GetTargetUniqueEncodeQuality7();
    default: return target.GetTargetUniqueEncodeQuality8();
    }
}

// 28 to 35 stand for the target's platform-specific type 1 to 8.
EncodeType ResolveTargetUnique(EncodeType type, const KfOoTargetConfigBase& target)
{
    int value = static_cast<int>(type);
    return value >= 28 && value <= 35 ? TargetUniqueEncodeType(target, value - 27) : type;
}

template <class Target>
bool Is(const KfOoTargetConfigBase& target)
{
    return dynamic_cast<const Target*>(&target) != nullptr;
}

bool IsMobileOrGeneric(const KfOoTargetConfigBase& target)
{
    return Is<KfOoTargetConfigiPhone>(target) || Is<KfOoTargetConfigAndroid>(target) ||
           Is<KfOoTargetConfigPublic>(target) || Is<KfOoTargetConfigWebGl>(target);
}

// Public data is written unscrambled, so this key only names its cache
// files. It is not the key that Public data was once scrambled with, so a
// cache file scrambled with that one is never taken again.
std::atomic<std::uint64_t> gPublicKeyCode{0x3B9D0E57A1C46F29ULL};

// The key type or key of a cue sheet, else of its nearest cue-sheet folder
// that sets one.
template <class Value, class Getter>
Value CueSheetValue(const KfOoCueSheet& cueSheet, Getter get)
{
    Value own = get(cueSheet);
    if (static_cast<std::uint64_t>(own) != 0) {
        return own;
    }
    for (const auto* folder = dynamic_cast<const KfOoCueSheetFolder*>(cueSheet.GetParent()); folder != nullptr;
         folder = dynamic_cast<const KfOoCueSheetFolder*>(folder->GetParent())) {
        Value value = get(*folder);
        if (static_cast<std::uint64_t>(value) != 0) {
            return value;
        }
    }
    return Value(0);
}

} // namespace

bool IsPublicTarget(const KfOoTargetConfigBase& target) { return Is<KfOoTargetConfigPublic>(target); }
bool IsWebGlTarget(const KfOoTargetConfigBase& target) { return Is<KfOoTargetConfigWebGl>(target); }
bool IsPlatformTarget(const KfOoTargetConfigBase& target) { return !IsPublicTarget(target) && !IsWebGlTarget(target); }

EncodeType GetEffectiveEncodeType(const KfOoWaveformEncodeParamCommon& material, const KfOoTargetConfigBase& target)
{
    auto c = Inherited<EncodeType>(material, [](const auto& n) { return n.GetEncodeType(); });
    if (c == EncodeType::Default) {
        c = GetEffectiveStreamType(material, target) == StreamType::Memory ? target.GetEncodeType()
                                                                           : target.GetEncodeTypeStm();
    }
    c = ResolveTargetUnique(c, target);
    int value = static_cast<int>(c);
    if (Is<KfOoTargetConfigPc>(target) || Is<KfOoTargetConfigPs4>(target) || Is<KfOoTargetConfigXboxOne>(target) ||
        Is<KfOoTargetConfigiPhone>(target)) {
        return value == 0 || value == 14 ? EncodeType::ZEL : c;
    }
    if (Is<KfOoTargetConfigSwitch>(target)) {
        return value == 0 || value == 14 ? EncodeType::SwitchOpus : c;
    }
    if (Is<KfOoTargetConfigAndroid>(target) || Is<KfOoTargetConfigPublic>(target)) {
        return value >= 2 && value <= 6 ? c : EncodeType::ZEL;
    }
    if (Is<KfOoTargetConfigWebGl>(target)) {
        return EncodeType::AAC_M4A;
    }
    return c;
}

StreamType GetEffectiveStreamType(const KfOoWaveformEncodeParamCommon& material, const KfOoTargetConfigBase& target)
{
    auto a = Inherited<StreamType>(material, [](const auto& n) { return n.GetStreamType(); });
    if (a == StreamType::Default) {
        a = target.GetStreamType();
    }
    if (a == StreamType::Default) {
        a = StreamType::Memory;
    }
    if (a == StreamType::ZeroLatencyStream) {
        auto b = Inherited<EncodeType>(material, [](const auto& n) { return n.GetEncodeType(); });
        if (b == EncodeType::Default) {
            b = target.GetEncodeTypeStm();
        }
        b = ResolveTargetUnique(b, target);
        if (const auto* waveform = dynamic_cast<const KfOoWaveform*>(&material)) {
            if (waveform->GetLengthMsec() <= double(std::max(500, GetEffectivePrefetchTime(material, target)))) {
                a = StreamType::Memory;
            }
        }
        int codec = static_cast<int>(b);
        if (!((codec >= 1 && codec <= 6) || codec == 11 || codec == 12)) {
            a = StreamType::Stream;
        }
    }
    if (IsWebGlTarget(target) && a == StreamType::ZeroLatencyStream) {
        a = StreamType::Stream;
    }
    return a;
}

StreamType GetEffectiveStreamTypeForRegion(const KfOoWaveformEncodeParamCommon& material, double regionPlaybackMsec,
                                           const KfOoTargetConfigBase& target)
{
    StreamType s = GetEffectiveStreamType(material, target);
    if (regionPlaybackMsec >= 0 && s == StreamType::ZeroLatencyStream &&
        regionPlaybackMsec <= double(std::max(500, GetEffectivePrefetchTime(material, target)))) {
        return StreamType::Memory;
    }
    return s;
}

int GetEffectivePrefetchTime(const KfOoWaveformEncodeParamCommon& material, const KfOoTargetConfigBase& target)
{
    for (const KfOoWaveformEncodeParamCommon* node = &material; node != nullptr; node = EncodeParent(*node)) {
        if (node->GetPrefetchTimeEnableFlag()) {
            return int(node->GetPrefetchTime());
        }
    }
    return int(target.GetPrefetchTime());
}

XpaQuality GetEffectiveXpaQuality(const KfOoWaveformEncodeParamCommon& material, const KfOoTargetConfigBase& target)
{
    auto q = Inherited<XpaQuality>(material, [](const auto& n) { return n.GetXpaQuality(); });
    int value = static_cast<int>(q);
    if (value == 0) {
        q = target.GetXpaQuality();
    } else if (value >= 6 && value <= 13) {
        q = TargetUniqueQuality(target, value - 5);
    }
    return q == XpaQuality::Default ? XpaQuality::HiQuality : q;
}

InputChannelType GetEffectiveInputChannelType(const KfOoWaveformEncodeParamCommon& material)
{
    auto type = Inherited<InputChannelType>(material, [](const auto& n) { return n.GetInputChannelType(); });
    return type == InputChannelType::Default ? InputChannelType::AllChannels : type;
}

LoopInterpretation GetEffectiveLoopInterpretation(const KfOoWaveformEncodeParamCommon& material)
{
    auto value = Inherited<LoopInterpretation>(material, [](const auto& n) { return n.GetLoopInterpretation(); });
    if (value == LoopInterpretation::Default) {
        if (const KfOoProjectV2* project = FindProjectOfTree(&material)) {
            value = project->GetLoopInterpretation();
        }
    }
    return value == LoopInterpretation::Default ? LoopInterpretation::UseLoopMarkers : value;
}

int GetEffectiveSamplingRate(const KfOoWaveform& material, const KfOoTargetConfigBase& target)
{
    std::int64_t r = material.GetSamplingRate();
    if (material.GetResamplingRate() != material.GetSamplingRate() && material.GetResamplingRate() != 0) {
        r = material.GetResamplingRate();
    }
    if (target.GetForceResamplingRateEnableFlag() &&
        (target.GetForceResamplingRateApplicableConditions() ==
             KfOoTargetConfigBase::ForceResamplingRateApplicableConditionsType::All ||
         (target.GetForceResamplingRateApplicableConditions() ==
              KfOoTargetConfigBase::ForceResamplingRateApplicableConditionsType::HigherThanForceResamplingRate &&
          std::int64_t(target.GetForceResamplingRate()) < r))) {
        r = target.GetForceResamplingRate();
    }
    switch (GetEffectiveEncodeType(material, target)) {
    case EncodeType::XPA_MX:
        r = target.GetXpamxPlaybackRate();
        break;
    case EncodeType::SwitchOpus:
        r = r > 36000 ? 48000 : r > 20000 ? 24000 : r > 14000 ? 16000 : r > 10000 ? 12000 : 8000;
        break;
    case EncodeType::Ps4Atrac9:
        r = r > 36000 ? 48000 : r > 18000 ? 24000 : 12000;
        break;
    default:
        break;
    }
    if (!target.GetForeceResamplingRateTargetComfortableEnableFlag()) {
        return int(r);
    }
    if (IsWebGlTarget(target)) {
        static constexpr std::int64_t kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                     22050, 16000, 12000, 11025, 8000,  7350};
        std::int64_t snapped = 7350;
        for (std::size_t i = 1; i + 1 < std::size(kAacRates); ++i) {
            std::int64_t t = kAacRates[i];
            if (t - (t - kAacRates[i + 1]) / 2 < r) {
                snapped = t;
                break;
            }
        }
        r = snapped;
    }
    return int(std::clamp<std::int64_t>(r, 1, 48000));
}

ChannelConfiguration GetEffectiveChannelLayout(const KfOoWaveform& material, const KfOoProjectV2* project)
{
    return KfCore::GetEffectiveChannelLayout(&material, project);
}

int GetEffectiveChannelCount(const KfOoWaveform& material, const KfOoTargetConfigBase& target)
{
    int n = material.GetChannels();
    EncodeType c = GetEffectiveEncodeType(material, target);
    ChannelConfiguration layout = GetEffectiveChannelLayout(material, FindProjectOfTree(&material));
    if (!(c == EncodeType::XPA && IsAmbisonicsChannelLayout(layout))) {
        auto input = Inherited<InputChannelType>(material, [](const auto& node) { return node.GetInputChannelType(); });
        if (input == InputChannelType::Channel0 && n > 1) {
            n = 1;
        }
        switch (target.GetDownMixMode()) {
        case KfOoWaveformEncodeParamCommon::DownMixMode::StereoDownMix:
            n = std::min(n, 2);
            break;
        case KfOoWaveformEncodeParamCommon::DownMixMode::MonauralDownMix:
            n = n > 1 ? 1 : n;
            break;
        default:
            break;
        }
    }
    if (IsMobileOrGeneric(target)) {
        if (c == EncodeType::SwitchOpus) {
            n = std::min(n, 6);
        } else if (c == EncodeType::AAC_M4A) {
            n = std::min(n, 2);
        }
    }
    return n;
}

int GetEffectiveEncryptionKeyType(const KfOoProjectV2* project, const KfOoCueSheet* cueSheet,
                                  const KfOoTargetConfigBase* target)
{
    if (cueSheet != nullptr && target != nullptr && IsPlatformTarget(*target)) {
        auto type = CueSheetValue<EncryptionKeyType>(*cueSheet, [](const auto& o) { return o.GetEncryptionKeyType(); });
        if (type != EncryptionKeyType::Default) {
            return static_cast<int>(type);
        }
    }
    if (target != nullptr && !IsPublicTarget(*target) && target->GetEncryptionKeyType() != EncryptionKeyType::Default) {
        return static_cast<int>(target->GetEncryptionKeyType());
    }
    if (project != nullptr && project->GetEncryptionKeyType() != EncryptionKeyType::Default) {
        return static_cast<int>(project->GetEncryptionKeyType());
    }
    return 1;
}

std::uint64_t GetEffectiveKeyCode(const KfOoProjectV2* project, const KfOoTargetConfigBase& target,
                                  const KfOoCueSheet* cueSheet)
{
    if (IsPublicTarget(target)) {
        return GetPublicKeyCode();
    }
    if (cueSheet != nullptr && IsPlatformTarget(target)) {
        auto key = CueSheetValue<std::uint64_t>(*cueSheet, [](const auto& o) { return o.GetKeyCode(); });
        if (key != 0) {
            return key;
        }
    }
    if (target.GetKeyCode() != 0) {
        return target.GetKeyCode();
    }
    return project != nullptr ? project->GetKeyCode() : 0;
}

std::uint64_t GetCacheKeyCode(const KfOoProjectV2* project, const KfOoCueSheet* cueSheet,
                              const KfOoTargetConfigBase& target)
{
    return IsPublicTarget(target) ? GetEffectiveKeyCode(project, target, cueSheet) : 0;
}

std::uint64_t GetCueSheetKeyModifier(const KfOoTargetConfigBase&, const KfOoCueSheet*) { return 0; }

void SetPublicKeyCode(std::uint64_t key)
{
    if (key != 0) {
        gPublicKeyCode = key;
    }
}

std::uint64_t GetPublicKeyCode() { return gPublicKeyCode; }

std::string GetEncodedFileExtension(const KfOoWaveformEncodeParamCommon& material, const KfOoTargetConfigBase& target,
                                    const std::string& given)
{
    switch (GetEffectiveEncodeType(material, target)) {
    case EncodeType::ZEL: return ".zel";
    case EncodeType::XPA: return ".xpa";
    case EncodeType::XPA_MX: return ".xpamx";
    case EncodeType::WAV16:
    case EncodeType::WAV24:
    case EncodeType::WAV32f: return ".wav";
    case EncodeType::RAW32_LITTLE:
    case EncodeType::RAW32_BIG: return ".raw";
    case EncodeType::SwLPCM: return ".swlpcm";
    case EncodeType::SwitchOpus: return ".switchopus";
    case EncodeType::Ps4Atrac9: return ".at9";
    case EncodeType::AAC_M4A: return ".m4a";
    default: return given;
    }
}

int GetCodecNumber(EncodeType type)
{
    switch (type) {
    case EncodeType::XPA: return 1;
    case EncodeType::XPA_MX: return 2;
    case EncodeType::WAV16:
    case EncodeType::WAV24: return 3;
    case EncodeType::WAV32f: return 4;
    case EncodeType::SwitchOpus: return 8;
    case EncodeType::Ps4Atrac9: return 11;
    case EncodeType::AAC_M4A: return 13;
    default: return 0;
    }
}

int AdjustXpaCutOffFrequency(int sourceRate, int encodeRate, int cutOff)
{
    if (cutOff <= 0 || cutOff >= int(double(std::min(sourceRate, encodeRate)) * 0.5)) {
        return 0;
    }
    return cutOff < 400 ? 400 : cutOff;
}

int GetEncoderQualityCode(int quality) { return quality == 1 || quality == 2 || quality == 3 || quality == 5 ? quality : 4; }

int GetAtrac9Bitrate(int quality, int channels)
{
    // Columns: 1, 2, 4, 6 and 8 channels.
    static constexpr int kRates[5][5] = {
        {48, 96, 192, 240, 336}, {60, 120, 192, 240, 336}, {72, 144, 240, 300, 420},
        {96, 192, 288, 360, 504}, {84, 168, 288, 360, 504}};
    int row = quality == 1 ? 0 : quality == 2 ? 1 : quality == 3 ? 2 : quality == 5 ? 3 : 4;
    int column = channels == 1 ? 0 : channels == 2 ? 1 : channels == 4 ? 2 : channels == 6 ? 3 : channels == 8 ? 4 : -1;
    return column < 0 ? 0 : kRates[row][column];
}

int GetOpusBitrate(int quality, int channels)
{
    if (channels == 1) {
        return quality == 1 ? 32000 : quality == 2 ? 48000 : quality == 4 ? 80000 : quality == 5 ? 96000 : 64000;
    }
    int p = quality == 1 ? 64 : quality == 2 ? 72 : quality == 4 ? 96 : quality == 5 ? 128 : 80;
    return channels == 0 ? p * 1000 : (p / 2) * channels * 1000;
}

bool IsXpamxLoopAdjusted(const KfOoWaveform& material, const KfOoTargetConfigBase& target)
{
    KfOoWaveformEncodeParam::LoopType type = KfOoWaveformEncodeParam::LoopType::OneShot;
    long long start = 0, end = 0;
    material.GetLoopRange(type, start, end);
    return type == KfOoWaveformEncodeParam::LoopType::Loop && target.GetXpamxLoopAdjustFlag();
}

double GetXpamxLoopAdjustRatio(std::int64_t loopStart, std::int64_t loopEnd, std::int64_t block)
{
    std::int64_t length = loopEnd - loopStart;
    if (loopStart >= 0 && length >= 0 && block > 0 && length % block != 0) {
        return double(length + block - length % block) / double(length);
    }
    return 1.0;
}

namespace {

std::mutex gSourceReadHookMutex;
std::function<void(const std::string&)> gSourceReadHook;

} // namespace

void SetSourceReadHookForTests(std::function<void(const std::string&)> hook)
{
    std::lock_guard lock(gSourceReadHookMutex);
    gSourceReadHook = std::move(hook);
}

bool IsBuildInterrupted() { return Platform::PendingInterrupt() != 0; }

namespace {

// Gives `take` the file's bytes a block at a time; false when the file
// cannot be read whole or the build is being ended.
template <class Take> bool ReadSourceBlocks(const std::string& path, Take&& take)
{
    Platform::ReadingFile file;
    if (!file.Open(path, ~0ULL)) {
        return false;
    }
    // Blocks of 4 MiB: a few milliseconds each, so that an interrupt is
    // taken at once.
    constexpr std::uint64_t kBlock = 4u << 20;
    std::vector<char> block(std::size_t(std::min<std::uint64_t>(kBlock, std::max<std::uint64_t>(file.Size(), 1))));
    for (std::uint64_t at = 0;; at += block.size()) {
        if (IsBuildInterrupted()) {
            return false;
        }
        if (at >= file.Size()) {
            return true;
        }
        const std::size_t size = std::size_t(std::min<std::uint64_t>(block.size(), file.Size() - at));
        {
            std::lock_guard lock(gSourceReadHookMutex);
            if (gSourceReadHook) {
                gSourceReadHook(path);
            }
        }
        if (!file.ReadAt(at, block.data(), size)) {
            return false;
        }
        take(block.data(), size);
    }
}

} // namespace

std::string GetSourceFileMd5Hash(const std::string& path)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!ReadSourceBlocks(path, [&hash](const char* data, std::size_t size) { hash.addData(data, int(size)); })) {
        return {};
    }
    return hash.result().toHex().toStdString();
}

std::string GetSourceFileQuickDigest(const std::string& path)
{
    Sprock::QuickDigest digest;
    if (!ReadSourceBlocks(path, [&digest](const char* data, std::size_t size) {
            digest.Add(std::string_view(data, size));
        })) {
        return {};
    }
    return "q" + digest.Hex();
}

} // namespace Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility
