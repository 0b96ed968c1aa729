#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoCueSynthWaveform;
class KfOoCueSynthWaveformFade;
class KfOoCueSynthWaveformTrimmer;
class KfOoEncodeJob;
class KfOoProjectV2;
class KfOoTargetConfigBase;
class KfOoWaveform;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

class SourceDigestMemo;

// One encode of a material for a target, as played by one region, with every
// encode parameter resolved. Naming completes it with the files it produces
// in the encode cache.
class WaveformEncodeSetting {
public:
    // Why an encode ended; 0 is success.
    enum class EncodeResult : int {
        NoError = 0,
        Canceled = 1,
        UnsupportedFormat = 2,
        FileTooLarge = 3,
        CannotOpenInput = 4,
        ChannelConvertFailed = 6,
        InsertIntroFailed = 7,
        LoopEndTrimFailed = 8,
        InsertOutroFailed = 9,
        TrimFailed = 10,
        FadeFailed = 11,
        ResamplingFailed = 12,
        BitDepthFailed = 13,
        LoopProcessFailed = 14,
        PreEncodedFileNotWritten = 15,
        TooManyChannels = 23,
        AmbisonicsNeedXpa = 24,
    };

    WaveformEncodeSetting() = default;
    WaveformEncodeSetting(KfCore::KfOoWaveform* material, KfCore::KfOoCueSynthWaveform* region,
                          KfCore::KfOoEncodeJob* encodeJob, KfCore::KfOoTargetConfigBase* target);
    WaveformEncodeSetting(const WaveformEncodeSetting&) = default;
    WaveformEncodeSetting& operator=(const WaveformEncodeSetting&) = default;
    // A move leaves the source without pointers, key, texts and lists.
    WaveformEncodeSetting(WaveformEncodeSetting&& other) noexcept;
    WaveformEncodeSetting& operator=(WaveformEncodeSetting&& other) noexcept;

    KfCore::KfOoWaveform* Material = nullptr;
    KfCore::KfOoTargetConfigBase* Target = nullptr;
    KfCore::KfOoCueSynthWaveform* Region = nullptr;
    KfCore::KfOoEncodeJob* EncodeJob = nullptr;
    KfCore::KfOoCueSynthWaveformFade* Fade = nullptr;
    KfCore::KfOoCueSynthWaveformTrimmer* Trimmer = nullptr;
    std::int32_t SamplingRate = 0;
    std::int32_t ChannelCount = 0;
    double PlaybackLength = 0.0; // ms
    std::int32_t PrefetchTime = 0; // ms
    std::int32_t CutOffFrequency = 0;
    bool CutOffFlag = false;
    bool LiteEncoderFlag = false;
    bool OutroAllowedFlag = false;
    bool KeepAfterLoopEndFlag = false;
    bool RegistrationFlag = true;
    bool AmbisonicFlag = false;
    std::int32_t EncodeQuality = 0;
    std::int32_t CodecNumber = 14;
    std::int32_t StreamingType = 0;
    std::int32_t InputChannelMode = 0;
    std::int32_t ChannelLayoutCode = 0x7FFFFFFF;
    float Volume = 1.0f;
    // Never written to a log or a message.
    std::uint64_t Key = 0;
    std::int32_t ChannelConversionMode = 0;
    std::int32_t LoopType = 0; // 1 = the encoded file loops
    std::int64_t LoopStart = 0;
    std::int64_t LoopEnd = 0;
    std::string OutputPath;
    std::string PrefetchPath;
    std::string FadeDescription;
    std::string TrimDescription;
    std::string UnhashCacheName;
    std::vector<KfCore::KfOoCueSynthWaveform*> SharedRegions;
    std::vector<KfCore::KfOoWaveform*> SharedUses;
};

// Completes the setting with its cache names and paths under `baseFolder`
// (or its cue sheet's sub folder). With `asynchronous` the source digest is
// computed on a task while the rest of the name is made; with `digests` it
// comes from there instead, read only when the memo does not hold it. Always
// true.
bool UpdateWaveformEncodeSetting(WaveformEncodeSetting& setting, const KfCore::KfOoProjectV2* project,
                                 const KfCore::KfOoCueSheet* cueSheet, const std::string& baseFolder,
                                 bool asynchronous, SourceDigestMemo* digests = nullptr);
bool IsSameEncode(const WaveformEncodeSetting& a, const WaveformEncodeSetting& b);
// Fills the values the model caches on first read that naming and encoding
// ask of the setting's objects, so that parallel tasks only read them.
void PrimeCachedValues(const WaveformEncodeSetting& setting);
std::string GetCacheSubFolderName(const KfCore::KfOoCueSheet* cueSheet);
std::string GetCacheFolder(const KfCore::KfOoProjectV2& project);

// Marker placed after the channel part of a cache name when the channel count
// changes by keeping the first channel alone, or by dropping channels without
// a down-mix: those encodes differ in sound from a down-mix to the same count.
inline constexpr const char* kFirstChannelMarker = "_ch:first";
inline constexpr const char* kNoDownMixMarker = "_ch:nomix";
// Placed after the job part when the region's ignored loop leaves out the
// job's outro silence.
inline constexpr const char* kNoOutroMarker = "_outro:off";
// Placed after the fade part, with the fade-in and fade-out lengths the
// encode applies, when a trimmer that trims nothing bounds them otherwise
// than the material's length would.
inline constexpr const char* kFadeLengthsMarker = "_fade:";

// "%f"-style text that no process locale changes.
std::string FormatFixed(double value, int decimals);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
