#include "build/encode/WaveformEncodeSetting.h"

#include "framework/utilities/KeptThreads.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <future>
#include <utility>

#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/KfRegionQueries.h"
#include "build/encode/SourceDigestMemo.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;
namespace Util = KfEncodeCacheUtility;
namespace Region = KfObjectUtility;
using SprockQt::FileUtility;

namespace {

std::string D(std::int64_t value) { return std::to_string(value); }

std::string F(double value) { return FormatFixed(value, 6); }

std::string Hex(std::uint32_t value)
{
    char text[16];
    auto result = std::to_chars(text, text + sizeof text, value, 16);
    return std::string(text, result.ptr);
}

void SetLoop(WaveformEncodeSetting& s)
{
    if (s.Material == nullptr) {
        return;
    }
    Region::LoopRange range;
    if (s.Region != nullptr) {
        range = Region::GetRegionLoopRange(*s.Material, s.Region, s.Trimmer, true);
    } else {
        long long start = 0, end = 0;
        s.Material->GetLoopRange(range.Type, start, end);
        range.Start = start;
        range.End = end;
    }
    s.LoopType = static_cast<int>(range.Type);
    s.LoopStart = range.Start;
    s.LoopEnd = range.End;
}

const char* QualityWord(int quality)
{
    switch (quality) {
    case 1: return "Lowest";
    case 2: return "Low";
    case 3: return "Middle";
    case 4: return "High";
    case 5: return "Highest";
    default: return "qualityString_Error";
    }
}

const char* ChannelConfigurationText(int code)
{
    switch (code) {
    case 259: return "_chconfg(LRS)";
    case 3083: return "_chconfg(4_1)";
    case 212031: return "_chconfg(7_1_4)";
    case 789519: return "_chconfg(5_1_2)";
    case 789567: return "_chconfg(7_1_2)";
    case 16780351: return "_chconfg(7_1_swap)";
    case 16989247: return "_chconfg(7_1_4_swap)";
    case 17566783: return "_chconfg(7_1_2_swap)";
    case 0x7F000001: return "_chconfg(Amb1FuMa)";
    case 0x7F000002: return "_chconfg(Amb2FuMa)";
    case 0x7F000003: return "_chconfg(Amb3FuMa)";
    case 0x7F000011: return "_chconfg(Amb1ACN)";
    case 0x7F000012: return "_chconfg(Amb2ACN)";
    case 0x7F000013: return "_chconfg(Amb3ACN)";
    default: return "";
    }
}

std::string JobText(const KfOoEncodeJob* job)
{
    if (job == nullptr) {
        return {};
    }
    std::string text = "_" + job->GetName() + "(";
    for (const Selka::Selka2Object* child = job->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        const auto* step = dynamic_cast<const KfOoEncodeJobParamBase*>(child);
        if (step == nullptr) {
            break;
        }
        text += step->GetDescriptor();
    }
    return text + ")";
}

// A region that ignores the loop takes no outro silence from its job: that
// encode differs from the job's own, though the job's text is the same.
bool DropsJobOutro(const WaveformEncodeSetting& s)
{
    return !s.OutroAllowedFlag && Region::GetEncodeJobSilence(s.EncodeJob).first > 0;
}

// The fade lengths the encode applies where a trimmer that the name does not
// tell of (one that trims nothing) bounds them otherwise than the material's
// length would; empty elsewhere.
std::string UntoldFadeWindowText(const WaveformEncodeSetting& s)
{
    if (s.Fade == nullptr || s.Trimmer == nullptr || !Region::IsFadeEffective(s.Fade) ||
        Region::IsTrimInEffect(s.Region)) {
        return {};
    }
    const auto [out, in] = Region::GetRegionFadeLengths(s.Region, *s.Fade);
    if (std::pair(out, in) == Region::FitFadeLengths(*s.Fade, Region::GetRegionFullLength(s.Region))) {
        return {};
    }
    return kFadeLengthsMarker + std::string("(") + F(in) + "," + F(out) + ")";
}

// The fade lengths the encode applies; none without a fade in effect.
std::pair<double, double> AppliedFadeLengths(const WaveformEncodeSetting& s)
{
    return s.Fade != nullptr && Region::IsFadeEffective(s.Fade) ? Region::GetRegionFadeLengths(s.Region, *s.Fade)
                                                                 : std::pair(0.0, 0.0);
}

std::pair<std::string, std::string> SourcePair(const std::string& path)
{
    return {path, Util::GetSourceFileMd5Hash(path)};
}

} // namespace

std::string FormatFixed(double value, int decimals)
{
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("nan");
}

WaveformEncodeSetting::WaveformEncodeSetting(KfOoWaveform* material, KfOoCueSynthWaveform* region,
                                             KfOoEncodeJob* encodeJob, KfOoTargetConfigBase* target)
    : Material(material), Target(target), Region(region), EncodeJob(encodeJob)
{
    Fade = Region::FindFade(region);
    Trimmer = Region::FindTrimmer(region);
    RegistrationFlag = false;
    OutroAllowedFlag = true;
    if (material == nullptr || target == nullptr) {
        return;
    }
    SamplingRate = Util::GetEffectiveSamplingRate(*material, *target);
    ChannelCount = material->GetChannels();
    PrefetchTime = Util::GetEffectivePrefetchTime(*material, *target);
    CutOffFrequency = material->GetXpaCutOffFrequency();
    CutOffFlag = material->GetXpaCutOffFrequencyFlag();
    KeepAfterLoopEndFlag =
        material->GetWaveformAfterLoopEndPosition() == EncodingWaveformAfterLoopEndPosition::Include;
    EncodeQuality = static_cast<int>(Util::GetEffectiveXpaQuality(*material, *target));
    CodecNumber = Util::GetCodecNumber(Util::GetEffectiveEncodeType(*material, *target));
    StreamingType = static_cast<int>(material->GetStreamType());
    InputChannelMode = static_cast<int>(Util::GetEffectiveInputChannelType(*material));
    Volume = material->GetEncodeVolume();
    ChannelConversionMode = static_cast<int>(target->GetDownMixMode());
    if ((CodecNumber == 1 || CodecNumber == 2) && Util::IsPublicTarget(*target)) {
        LiteEncoderFlag = true;
    }
    if (region != nullptr) {
        OutroAllowedFlag = !region->GetIgnoreLoop();
    }
    SetLoop(*this);
    auto layout = Util::GetEffectiveChannelLayout(*material, FindProjectOfTree(material));
    ChannelLayoutCode = static_cast<int>(layout);
    if (IsAmbisonicsChannelLayout(layout) && CodecNumber == 1) {
        AmbisonicFlag = true;
        ChannelConversionMode = 0;
    }
    if (Fade != nullptr) {
        FadeDescription = "_fadein" + F(Fade->GetFadeInTime()) + "-" + D(static_cast<int>(Fade->GetFadeInCurveType())) +
                          "-" + F(Fade->GetFadeInCurveStrength()) + "-_fadeout" + F(Fade->GetFadeOutTime()) + "-" +
                          D(static_cast<int>(Fade->GetFadeOutCurveType())) + "-" + F(Fade->GetFadeOutCurveStrength());
    }
    if (Trimmer != nullptr) {
        TrimDescription = "_trim" + F(Trimmer->GetTrimmingStartPosition()) + "-" + F(Trimmer->GetTrimmingEndPosition());
        if (Trimmer->GetTargetLanguage() != nullptr) {
            TrimDescription += "-" + Trimmer->GetTargetLanguage()->GetName();
        }
    }
}

WaveformEncodeSetting::WaveformEncodeSetting(WaveformEncodeSetting&& other) noexcept
{
    *this = std::move(other);
}

WaveformEncodeSetting& WaveformEncodeSetting::operator=(WaveformEncodeSetting&& other) noexcept
{
    if (this != &other) {
        *this = static_cast<const WaveformEncodeSetting&>(other);
        other.Material = nullptr;
        other.Target = nullptr;
        other.Region = nullptr;
        other.EncodeJob = nullptr;
        other.Fade = nullptr;
        other.Trimmer = nullptr;
        other.Key = 0;
        for (std::string* text : {&other.OutputPath, &other.PrefetchPath, &other.FadeDescription,
                                  &other.TrimDescription, &other.UnhashCacheName}) {
            text->clear();
        }
        other.SharedRegions.clear();
        other.SharedUses.clear();
    }
    return *this;
}

std::string GetCacheFolder(const KfOoProjectV2& project)
{
    const std::string& file = project.GetProjectFilePath();
    return FileUtility::GetDirectoryPath(file) + "/" + FileUtility::GetFileNameWithoutExtension(file) + "_Cache";
}

std::string GetCacheSubFolderName(const KfOoCueSheet* cueSheet)
{
    if (cueSheet == nullptr) {
        return {};
    }
    // The path below the work unit, built from the names rather than the
    // tree's cached paths, so that naming tasks running at once only read.
    std::string below;
    const Selka::Selka2Object* node = cueSheet;
    for (; node != nullptr && dynamic_cast<const KfOoWorkUnit*>(node) == nullptr; node = node->GetParent()) {
        below = "/" + node->GetName() + below;
    }
    if (node == nullptr) {
        return {};
    }
    constexpr std::size_t kCueSheetFolder = 15; // "/CueSheetFolder"
    std::string name = node->GetName() + (kCueSheetFolder < below.size() ? below.substr(kCueSheetFolder) : std::string());
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

bool IsSameEncode(const WaveformEncodeSetting& a, const WaveformEncodeSetting& b)
{
    if (a.Target != b.Target || a.Material != b.Material) {
        return false;
    }
    if (a.Region == b.Region) {
        return true;
    }
    return Region::AreTrimmersEquivalent(a.Trimmer, b.Trimmer) && a.EncodeJob == b.EncodeJob &&
           Region::AreFadesEquivalent(a.Fade, b.Fade) && AppliedFadeLengths(a) == AppliedFadeLengths(b) &&
           DropsJobOutro(a) == DropsJobOutro(b);
}

void PrimeCachedValues(const WaveformEncodeSetting& s)
{
    for (KfOoWaveform* material : {s.Material, s.Region != nullptr ? s.Region->GetLinkWaveform() : nullptr}) {
        if (material != nullptr) {
            material->GetLengthMsec();
            material->GetIsLoop();
            material->GetToolObjectPath();
            material->GetPath();
        }
    }
    if (s.Region != nullptr) {
        s.Region->GetToolObjectPath();
        s.Region->GetPath();
    }
    if (s.EncodeJob != nullptr) {
        for (const Selka::Selka2Object* child = s.EncodeJob->GetFirstChild(); child != nullptr;
             child = child->GetNextSibling()) {
            if (const auto* step = dynamic_cast<const KfOoEncodeJobParamBase*>(child)) {
                step->GetDescriptor();
            }
        }
    }
}

bool UpdateWaveformEncodeSetting(WaveformEncodeSetting& s, const KfOoProjectV2* project, const KfOoCueSheet* cueSheet,
                                 const std::string& baseFolder, bool asynchronous, SourceDigestMemo* digests)
{
    s.OutputPath.clear();
    s.PrefetchPath.clear();
    if (s.Material == nullptr || s.Target == nullptr) {
        return true;
    }
    const KfOoWaveform& m = *s.Material;
    const KfOoTargetConfigBase& t = *s.Target;
    s.SamplingRate = Util::GetEffectiveSamplingRate(m, t);
    s.PlaybackLength = s.Region != nullptr ? Region::GetRegionPlaybackLength(s.Region, true) : m.GetLengthMsec();

    KeptTask<std::pair<std::string, std::string>> sourceTask;
    // A memo answers at once for a file the change test has read.
    if (asynchronous && digests == nullptr) {
        sourceTask = RunKept([source = m.GetSrcFileAbsolutePath()] { return SourcePair(source); });
    }

    std::string publicText = s.LiteEncoderFlag ? "_Public" : "";
    s.Key = Util::GetCacheKeyCode(project, cueSheet, t);
    std::string keyDecimal = std::to_string(s.Key);
    std::string keyText = Hex(SprockQt::StringUtility::Crc32(keyDecimal.data(), keyDecimal.size(), 0));

    EncodeType type = Util::GetEffectiveEncodeType(m, t);
    std::string bitDepthText = type == EncodeType::WAV16 ? "_16" : type == EncodeType::WAV24 ? "_24"
                               : type == EncodeType::WAV32f ? "_32f" : "";

    SetLoop(s);
    std::string loopText = s.LoopType == 1 ? "lp" + D(s.LoopStart) + "-" + D(s.LoopEnd) : "";
    if (s.KeepAfterLoopEndFlag) {
        loopText += "_with_lpo";
    }

    s.EncodeQuality = static_cast<int>(Util::GetEffectiveXpaQuality(m, t));
    std::string qualityText = std::string("XPA") + QualityWord(s.EncodeQuality);
    bool limited = t.GetXpaQualityLimit() == KfOoTargetConfigBase::XpaQualityLimitType::On;
    if (!limited) {
        qualityText += "NoLimit";
    }
    s.CutOffFlag = limited;
    int sourceRate = int(m.GetSamplingRate());
    if (s.CutOffFlag && s.CutOffFrequency > 0) {
        s.CutOffFrequency = Util::AdjustXpaCutOffFrequency(sourceRate, s.SamplingRate, s.CutOffFrequency);
    }
    if (s.CutOffFrequency > 0) {
        qualityText += "_cof(" + D(s.CutOffFrequency) + ")_";
    }
    if (sourceRate != s.SamplingRate) {
        qualityText.append("(")
            .append(D(std::min(sourceRate, s.SamplingRate)))
            .append("_")
            .append(D(std::max(sourceRate, s.SamplingRate)))
            .append(")");
    }
    if (s.CutOffFrequency == 0) {
        s.CutOffFrequency = std::min(sourceRate, s.SamplingRate) / 2;
    }

    s.ChannelCount = Util::GetEffectiveChannelCount(m, t);
    std::string channelText = s.ChannelCount != 1 ? std::string("_").append(D(s.ChannelCount)).append("ch") : "";
    if (s.ChannelCount != int(m.GetChannels())) {
        if (s.InputChannelMode == 2) {
            channelText += kFirstChannelMarker;
        } else if (s.ChannelConversionMode != 2 && s.ChannelConversionMode != 3) {
            channelText += kNoDownMixMarker;
        }
    }
    std::string configurationText = ChannelConfigurationText(s.ChannelLayoutCode);

    s.Volume = float(std::round(double(m.GetEncodeVolume()) * 100.0)) / 100.0f;
    std::string volumeText;
    if (s.Volume != 1.0f) {
        volumeText = "_v" + FormatFixed(s.Volume, 2);
        for (char& c : volumeText) {
            if (c == '.') {
                c = '_';
            }
        }
    }
    std::string versionText = s.CodecNumber == 1 ? "3" : "";
    std::string rateText = D(s.SamplingRate);
    std::string extension = Util::GetEncodedFileExtension(m, t);
    std::string subFolder = GetCacheSubFolderName(cueSheet);
    std::string folder = subFolder.empty() ? baseFolder : baseFolder + "/" + subFolder;

    auto [sourcePath, sourceDigest] = digests != nullptr ? std::pair(m.GetSrcFileAbsolutePath(),
                                                                     digests->Get(m.GetSrcFileAbsolutePath()))
                                      : asynchronous ? sourceTask.get()
                                                     : SourcePair(m.GetSrcFileAbsolutePath());

    std::string jobText = JobText(s.EncodeJob);
    if (DropsJobOutro(s)) {
        jobText += kNoOutroMarker;
    }
    std::string trimmerText;
    if (s.Trimmer != nullptr && Region::IsTrimInEffect(s.Region)) {
        trimmerText = "Trimmer(" + F(s.Trimmer->GetTrimmingStartPosition()) + "-" +
                      F(s.Trimmer->GetTrimmingEndPosition()) + ")";
    }
    std::string fadeText;
    if (s.Fade != nullptr && Region::IsFadeEffective(s.Fade)) {
        fadeText = "Fade([" + F(s.Fade->GetFadeInTime()) + "," + D(static_cast<int>(s.Fade->GetFadeInCurveType())) +
                   "," + F(s.Fade->GetFadeInCurveStrength()) + "][" + F(s.Fade->GetFadeOutTime()) + "," +
                   D(static_cast<int>(s.Fade->GetFadeOutCurveType())) + "," + F(s.Fade->GetFadeOutCurveStrength()) +
                   "])";
        fadeText += UntoldFadeWindowText(s);
    }

    std::string common = FileUtility::GetFileNameWithoutExtension(sourcePath) + "_Enc_" + rateText + loopText +
                         bitDepthText + qualityText + channelText + configurationText + volumeText + versionText +
                         jobText + trimmerText + fadeText;
    std::string tail = publicText + "_" + sourceDigest + "_" + keyText + extension;
    auto hashed = [&](const std::string& name) {
        return folder + "/" + FileUtility::GetMd5Hash(std::vector<unsigned char>(name.begin(), name.end())) + extension;
    };
    s.UnhashCacheName = common + tail;
    s.OutputPath = hashed(s.UnhashCacheName);

    double regionLength = s.Region != nullptr ? Region::GetRegionPlaybackLength(s.Region, true) : -1.0;
    s.StreamingType = static_cast<int>(Util::GetEffectiveStreamTypeForRegion(m, regionLength, t));
    if (s.StreamingType == 3 && s.PlaybackLength > double(s.PrefetchTime)) {
        s.PrefetchPath = hashed(common + "Pref" + std::to_string(std::uint32_t(s.PrefetchTime)) + tail);
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
