#include "build/convert/KfMakeKcbWaveform.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfFadeTrimQueries.h"
#include "model/KfObjectQueries.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTrack.h"
#include "model/KfOoVoiceParam.h"
#include "model/KfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
using KfCore::ChannelConfiguration;
using PortType = KfCore::KfOoWaveformEncodeParamCommon::MaterialOutputPortType;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

struct Codec {
    std::int32_t id;
    const char* name;
    std::int32_t code;
};
constexpr Codec kCodecs[] = {{1, "ZEL", 0},        {2, "XPA", 2},      {3, "XPA_MX", 6},         {4, "WAV16", 20},
                             {5, "WAV24", 20},     {6, "WAV32f", 21},  {14, "SwLPCM", 3},        {22, "SwitchOpus", 24},
                             {25, "Ps4Atrac9", 18}, {27, "AAC_M4A", 19}};
constexpr std::int32_t kXpaCodec = 2;
constexpr std::int32_t kXpaMxCode = 6;
constexpr std::int64_t kLoopAlignment = 128;
constexpr std::int64_t kMaxLoopPoint = 0xFFFFFFFFLL;
constexpr int kMaxChannelsWithoutPool = 8;

enum OutputPortKind { kNormalPort = 0, kAmbisonicsPort, k714Port, kObjectBasedPort, kPassThroughPort, kRirivaPort };

std::string CodecName(std::int32_t codecId)
{
    for (const Codec& codec : kCodecs) {
        if (codec.id == codecId) {
            return codec.name;
        }
    }
    return std::to_string(codecId);
}

std::string GuidBytesKey(const Guid& id)
{
    std::string key(sizeof id, '\0');
    std::memcpy(key.data(), &id, sizeof id);
    return key;
}

OutputPortKind PortKindOf(const KfCore::KfOoCueSynthWaveform& region)
{
    const auto* track = dynamic_cast<const KfCore::KfOoCueSynthTrack*>(region.GetParent());
    if (track == nullptr || track->GetOutputPort() == nullptr) {
        return kNormalPort;
    }
    const std::string& name = track->GetOutputPort()->GetName();
    if (name == "_ambisonics" || name == "_reserverd_outputport_ambisonics") {
        return kAmbisonicsPort;
    }
    if (name == "_7_1_4") {
        return k714Port;
    }
    if (name == "_object_based_audio") {
        return kObjectBasedPort;
    }
    if (name == "_pass_through") {
        return kPassThroughPort;
    }
    return name == "_ririva" ? kRirivaPort : kNormalPort;
}

std::string PortText(PortType port)
{
    switch (port) {
    case PortType::OBA: return "_object_based_audio";
    case PortType::PassThrough: return "_pass_through";
    default: return std::to_string(static_cast<int>(port));
    }
}

std::string LayoutText(std::int32_t layout) { return std::to_string(layout); }

// Whole milliseconds of a sample count; 0 at a rate of 0.
std::int64_t LengthMilliseconds(std::int64_t samples, std::int32_t rate)
{
    if (rate <= 0 || samples <= 0) {
        return 0;
    }
    const double milliseconds = static_cast<double>(samples) * 1000.0 / rate;
    if (milliseconds >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(milliseconds);
}

std::int64_t ScaleToInt32(std::int64_t value, double factor)
{
    const double scaled = static_cast<double>(value) * factor + 0.5;
    if (scaled >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (scaled <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(scaled);
}

} // namespace

WaveformTargetSettingsProvider& InstalledWaveformTargetSettings()
{
    static WaveformTargetSettingsProvider provider;
    return provider;
}

std::int32_t KcbEncodeType(std::int32_t codecId)
{
    for (const Codec& codec : kCodecs) {
        if (codec.id == codecId) {
            return codec.code;
        }
    }
    return 0;
}

std::int64_t ConvertSamples(std::int64_t count, std::uint32_t from, std::uint32_t to)
{
    if (from == to || from == 0 || to == 0) {
        return count;
    }
    const double converted = static_cast<double>(count) * to / from + 0.5;
    if (converted >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (converted <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(converted);
}

KfWaveformTargetSettings KfMakeKcbWaveform::SettingsOf(const KfCore::KfOoWaveform& waveform,
                                                       const KfCore::KfOoCueSynthWaveform* region) const
{
    if (const auto& provider = InstalledWaveformTargetSettings()) {
        return provider(waveform, region, GetTargetConfig());
    }
    KfWaveformTargetSettings settings;
    settings.CodecId = static_cast<std::int32_t>(waveform.GetEncodeType());
    switch (waveform.GetStreamType()) {
    case KfCore::StreamType::Stream: settings.StreamingType = 2; break;
    case KfCore::StreamType::ZeroLatencyStream: settings.StreamingType = 3; break;
    default: settings.StreamingType = 1; break;
    }
    settings.Channels = waveform.GetChannels();
    settings.SamplingRate = waveform.GetSamplingRate();
    return settings;
}

KfTomWaveform* KfMakeKcbWaveform::NewTomWaveform() const { return NewBuildObject<KfTomWaveform>(); }

bool KfMakeKcbWaveform::CheckOutputPort(const KfCore::KfOoCueSynthWaveform& region,
                                        const KfCore::KfOoWaveform* waveform, std::int32_t layout,
                                        const KfWaveformTargetSettings& settings) const
{
    const auto code = static_cast<ChannelConfiguration>(layout);
    const bool ambisonic = KfCore::IsAmbisonicsChannelLayout(code);
    const bool twelve = KfCore::IsTwelveChannelLayout(code);
    const PortType port = waveform != nullptr ? waveform->GetOutputPortTypeActual() : PortType::Unset;
    // Made only for a message: a path is cached on its object, and a cached
    // path for every region would stay scattered among the build objects.
    const auto regionPath = [&] { return TreeWalk::PathOf(&region); };
    switch (PortKindOf(region)) {
    case kAmbisonicsPort:
        if (!ambisonic) {
            Fail(BuildMessage::RegionOnWrongChannelTrack, {LayoutText(layout), "_ambisonics", regionPath()});
            return false;
        }
        if (settings.CodecId != kXpaCodec) {
            Fail(BuildMessage::CodecNotForChannelConfig,
                 {CodecName(settings.CodecId), "Ambisonics", regionPath(), TreeWalk::PathOf(waveform)});
            return false;
        }
        return true;
    case k714Port:
        if (!twelve) {
            Fail(BuildMessage::RegionOnWrongChannelTrack, {LayoutText(layout), "_7_1_4", regionPath()});
            return false;
        }
        return true;
    case kObjectBasedPort:
        if (port != PortType::OBA) {
            Fail(BuildMessage::RegionOutputPortMismatch, {"Object-based Audio", PortText(port), regionPath()});
            return false;
        }
        if (settings.Channels != 1) {
            Fail(BuildMessage::ObjectBasedNotMono,
                 {"Object-based Audio", std::to_string(settings.Channels), regionPath()});
            return false;
        }
        return true;
    case kPassThroughPort:
        if (port != PortType::PassThrough) {
            Fail(BuildMessage::RegionOutputPortMismatch, {"Passthrough", PortText(port), regionPath()});
            return false;
        }
        return true;
    default:
        if (ambisonic || twelve) {
            Fail(BuildMessage::RegionOnWrongChannelTrack,
                 {LayoutText(layout), ambisonic ? "_ambisonics" : "_7_1_4", regionPath()});
            return false;
        }
        if (port == PortType::OBA || port == PortType::PassThrough) {
            Fail(BuildMessage::RegionNeedsOutputPortTrack,
                 {PortText(port), port == PortType::OBA ? "_object_based_audio" : "_pass_through", regionPath()});
            return false;
        }
        return true;
    }
}

bool KfMakeKcbWaveform::CheckVoicePools(const KfCore::KfOoCueSynthWaveform& region, std::int32_t layout,
                                        const KfWaveformTargetSettings& settings) const
{
    using PoolType = KfCore::KfOoVoicePool::VoicePoolStreamType;
    const int channels = KfCore::GetChannelLayoutChannelCount(static_cast<ChannelConfiguration>(layout));
    if (channels <= kMaxChannelsWithoutPool) {
        return true;
    }
    const Selka::Selka2Object* root = &region;
    while (root->GetParent() != nullptr) {
        root = root->GetParent();
    }
    bool memory = false;
    bool stream = false;
    for (auto* global : TreeWalk::ChildrenOf<KfCore::KfOoGlobalFolder>(root)) {
        for (auto* folder : TreeWalk::ChildrenOf<KfCore::KfOoVoicePoolFolder>(global)) {
            for (const KfCore::KfOoVoicePool* pool : TreeWalk::DescendantsOf<KfCore::KfOoVoicePool>(folder)) {
                if (static_cast<std::uint32_t>(pool->GetMaxSamplingRate()) < settings.SamplingRate ||
                    pool->GetMinChannels() > channels || channels > pool->GetMaxChannels()) {
                    continue;
                }
                switch (pool->GetVoicePoolStreamType()) {
                case PoolType::MemoryAndStream: return true;
                case PoolType::Memory: memory = true; break;
                case PoolType::Stream: stream = true; break;
                }
            }
        }
    }
    // The pool type that is missing; -1 for both.
    int missing = 0;
    bool ok = false;
    switch (settings.StreamingType) {
    case 1: ok = memory; missing = 0; break;
    case 2: ok = stream; missing = 2; break;
    case 3:
        ok = memory && stream;
        missing = memory ? 2 : stream ? 0 : -1;
        break;
    default: missing = -1; break;
    }
    if (ok) {
        return true;
    }
    const std::string rate = std::to_string(settings.SamplingRate);
    if (missing < 0) {
        Fail(BuildMessage::VoicePoolMemoryAndStreamMissing,
             {rate, std::to_string(channels), TreeWalk::PathOf(&region)});
    } else {
        Fail(BuildMessage::VoicePoolStreamTypeMissing,
             {missing == 0 ? "Memory" : "Stream", rate, std::to_string(channels), TreeWalk::PathOf(&region)});
    }
    return false;
}

void KfMakeKcbWaveform::FindStreamKwb(const KfCore::KfOoWaveform& waveform, KfTomWaveform& tom) const
{
    tom.SetStreamKwb(nullptr);
    for (KfTomStreamKwb* bank : GetCueSheet()->GetStreamKwbs()) {
        if (bank != nullptr && bank->GetName() == waveform.GetKwbFileName()) {
            tom.SetStreamKwb(bank);
            return;
        }
    }
}

KfTomWaveform* KfMakeKcbWaveform::ConvertRegion(KfCore::KfOoCueSynthWaveform* region)
{
    if (region == nullptr || !GetCueSheet()) {
        return nullptr;
    }
    KfCore::KfOoWaveform* waveform = ResolveWaveform(region->GetLinkWaveform());
    KfCore::KfOoEncodeJob* job = region->GetEncodeJob();
    if (job != nullptr && waveform != nullptr && KfCore::KfObjectQueries::HasFlaggedWaveformFolderAncestor(waveform)) {
        FailWithText("ERR#Cannot use Multi-Language Settings and an Encode-Job Setting at the same Waveform in a Cue.");
        return nullptr;
    }
    const auto layout = static_cast<std::int32_t>(KfCore::GetEffectiveChannelLayout(waveform, GetProject()));
    if (layout == 0) {
        // A region whose waveform cannot be resolved is reported the same
        // way, with the path it links to.
        Fail(BuildMessage::ChannelConfigNotSet,
             {std::to_string(waveform != nullptr ? waveform->GetChannels() : 0), TreeWalk::PathOf(region),
              waveform != nullptr ? TreeWalk::PathOf(waveform) : region->GetLinkWaveformPathName()});
        return nullptr;
    }
    const KfWaveformTargetSettings settings = SettingsOf(*waveform, region);
    if (!CheckOutputPort(*region, waveform, layout, settings) || !CheckVoicePools(*region, layout, settings)) {
        return nullptr;
    }

    auto& cache = GetHashTables()->WaveformByKey;
    std::string key;
    // The mark of the object the key is made from tells whether this
    // conversion made its waveform: the region's own mark alone would give
    // every further region of a material a waveform of its own.
    const KfCore::IKfOoTom* keyed = job != nullptr ? static_cast<const KfCore::IKfOoTom*>(job) : waveform;
    if (KfCore::HasEffectiveFade(region) || KfCore::HasEffectiveTrimmer(region)) {
        keyed = region;
        key = GuidBytesKey(region->GetOoUniqId());
        for (const auto& [cachedKey, cached] : cache) {
            if (cached != nullptr &&
                static_cast<std::uint16_t>(cached->GetMemoryKwbId()) == static_cast<std::uint32_t>(region->GetKwbId_Memory()) &&
                static_cast<std::uint16_t>(cached->GetStreamKwbId()) == static_cast<std::uint32_t>(region->GetKwbId_Stream())) {
                return cached;
            }
        }
    } else {
        key = GuidBytesKey(job != nullptr ? job->GetOoUniqId() : waveform->GetOoUniqId());
    }
    if (keyed->GetTomConverted()) {
        const auto found = cache.find(key);
        if (found != cache.end() && found->second != nullptr) {
            return found->second;
        }
    }

    KfTomWaveform* tom = NewTomWaveform();
    if (tom == nullptr) {
        return nullptr;
    }
    ConvertPropertys& state = *GetProperties();
    switch (settings.StreamingType) {
    case 1:
        tom->SetMemoryKwbId(static_cast<std::int16_t>(region->GetKwbId_Memory()));
        tom->SetStreaming(0);
        break;
    case 2:
        tom->SetStreamKwbId(static_cast<std::int16_t>(region->GetKwbId_Stream()));
        tom->SetStreaming(1);
        ++state.StreamWaveformCount;
        FindStreamKwb(*waveform, *tom);
        break;
    case 3:
        tom->SetMemoryKwbId(static_cast<std::int16_t>(region->GetKwbId_Memory()));
        tom->SetStreamKwbId(static_cast<std::int16_t>(region->GetKwbId_Stream()));
        ++state.StreamWaveformCount;
        FindStreamKwb(*waveform, *tom);
        tom->SetStreaming(2);
        break;
    default: Fail(BuildMessage::StreamTypeNotSupported, {TreeWalk::PathOf(waveform)}); break;
    }
    tom->SetEncodeType(KcbEncodeType(settings.CodecId));
    tom->SetLipSyncPath(waveform->GetLipSyncJsonFilePath());
    if (!tom->GetLipSyncPath().empty() && GetConfig() && GetConfig()->GetLipSyncFlag() == 1) {
        Fail(BuildMessage::LipSyncFileOutdated, {tom->GetLipSyncPath()});
        return nullptr;
    }
    tom->SetNumChannels(settings.Channels);
    tom->SetSamplingRate(static_cast<std::int32_t>(settings.SamplingRate));
    const KfCore::KfSilenceSamples silence = job != nullptr ? KfCore::KfObjectQueries::GetInsertSilenceSamples(job)
                                                            : KfCore::KfSilenceSamples{};
    const KfCore::KfOoCueSynthWaveformTrimmer* trimmer = KfCore::GetWaveformTrimmer(region);
    std::int64_t regionSamples = waveform->GetSampleFrames();
    if (trimmer != nullptr) {
        const KfCore::KfTrimSamples trim = KfCore::KfObjectQueries::GetTrimRangeSamples(trimmer, region);
        if (trim.end > trim.start) {
            regionSamples = trim.end - trim.start;
        }
    }
    tom->SetNumSamples(ConvertSamples(regionSamples, waveform->GetSamplingRate(), settings.SamplingRate));
    const KfCore::KfRegionLoop loop = KfCore::KfObjectQueries::GetEffectiveLoop(waveform, region, trimmer, true);
    const bool loops = loop.type == KfCore::KfOoWaveformEncodeParam::LoopType::Loop;
    tom->SetLoopFlag(loops ? 2 : 1);
    tom->SetExtensionData(nullptr);
    tom->SetLengthMs(LengthMilliseconds(tom->GetNumSamples(), tom->GetSamplingRate()));
    tom->SetLength(loops ? -1 : tom->GetLengthMs());
    if (waveform->GetOutputPortTypeActual() == PortType::OBA) {
        const auto hrtf = static_cast<int>(waveform->GetHrtfTypeActual());
        tom->SetHrtfType(hrtf >= 2 && hrtf <= 4 ? hrtf - 1 : 0);
    }
    const Guid& id = job != nullptr ? job->GetOoUniqId() : waveform->GetOoUniqId();
    tom->SetGuid(id);
    tom->SetMaterialGuid(id);
    if (job != nullptr) {
        job->SetTomConverted(true);
    } else {
        waveform->SetTomConverted(true);
    }
    region->SetTomConverted(true);
    cache[key] = tom;
    GetCueSheet()->GetWaveforms().push_back(tom);
    if (loops) {
        SetLoopPoints(*waveform, silence.intro, silence.outro, settings.CodecId, *tom);
    }
    return tom;
}

void KfMakeKcbWaveform::SetLoopPoints(const KfCore::KfOoWaveform& waveform, std::int64_t intro, std::int64_t outro,
                                      std::int32_t codecId, KfTomWaveform& tom) const
{
    auto* extension = NewBuildObject<KfTomWaveformExtensionData>();
    if (extension == nullptr) {
        return;
    }
    KfCore::KfOoWaveformEncodeParam::LoopType type{};
    long long start = 0;
    long long end = 0;
    waveform.GetLoopRange(type, start, end);
    const auto to = static_cast<std::uint32_t>(tom.GetSamplingRate());
    std::int64_t loopStart = ConvertSamples(start + intro, waveform.GetSamplingRate(), to);
    std::int64_t loopEnd = ConvertSamples(end + intro, waveform.GetSamplingRate(), to);
    const KfCore::KfOoTargetConfigBase* target = GetTargetConfig();
    if (KcbEncodeType(codecId) == kXpaMxCode && type == KfCore::KfOoWaveformEncodeParam::LoopType::Loop &&
        target != nullptr && target->GetXpamxLoopAdjustFlag()) {
        const auto span = static_cast<std::int32_t>(loopEnd - loopStart);
        double factor = 1.0;
        if (loopStart >= 0 && span > 0 && span % kLoopAlignment != 0) {
            factor = static_cast<double>(span + kLoopAlignment - span % kLoopAlignment) / span;
        }
        tom.SetNumSamples(ScaleToInt32(tom.GetNumSamples(), factor));
        loopStart = ScaleToInt32(loopStart, factor);
        loopEnd = ScaleToInt32(loopEnd, factor);
    }
    if (loopEnd < tom.GetNumSamples() && outro == 0 &&
        static_cast<int>(waveform.GetWaveformAfterLoopEndPosition()) == 0) {
        tom.SetNumSamples(loopEnd);
    }
    if (loopStart > kMaxLoopPoint || loopEnd > kMaxLoopPoint) {
        Fail(BuildMessage::LoopOffsetTooLarge, {waveform.GetName()});
    }
    extension->SetLoopStart(loopStart);
    extension->SetLoopEnd(loopEnd);
    tom.SetExtensionData(extension);
    GetCueSheet()->GetWaveformExtensions().push_back(extension);
}

KfTomWaveform* KfMakeKcbWaveform::ConvertProgramWaveform(KfCore::KfOoWaveform* waveform)
{
    if (waveform == nullptr || !GetCueSheet()) {
        return nullptr;
    }
    auto& cache = GetHashTables()->WaveformByKey;
    const std::string key = GuidBytesKey(waveform->GetOoUniqId());
    if (waveform->GetTomConverted()) {
        const auto found = cache.find(key);
        if (found != cache.end() && found->second != nullptr) {
            return found->second;
        }
    }
    KfTomWaveform* tom = NewTomWaveform();
    if (tom == nullptr) {
        return nullptr;
    }
    const KfWaveformTargetSettings settings = SettingsOf(*waveform, nullptr);
    tom->SetMemoryKwbId(static_cast<std::int16_t>(waveform->GetKwbId_Memory() & 0xFFFF));
    tom->SetStreaming(0);
    tom->SetEncodeType(KcbEncodeType(settings.CodecId));
    tom->SetNumChannels(settings.Channels);
    tom->SetSamplingRate(static_cast<std::int32_t>(settings.SamplingRate));
    tom->SetNumSamples(waveform->GetSampleFrames());
    tom->SetLoopFlag(1);
    tom->SetLengthMs(LengthMilliseconds(tom->GetNumSamples(), tom->GetSamplingRate()));
    tom->SetLength(tom->GetLengthMs());
    tom->SetGuid(waveform->GetOoUniqId());
    tom->SetMaterialGuid(waveform->GetOoUniqId());
    waveform->SetTomConverted(true);
    cache[key] = tom;
    GetCueSheet()->GetWaveforms().push_back(tom);
    return tom;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
