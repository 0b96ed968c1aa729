#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/KfOoTargetConfig.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoProjectV2;
class KfOoCueSynthWaveform;
class KfOoWaveform;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// How a material is encoded for one target: every parameter after the
// inheritance through the material folders, the target's values and the
// platform rules. Pure queries of the project objects.
namespace Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility {

using KfCore::EncodeType;
using KfCore::InputChannelType;
using KfCore::KfOoTargetConfigBase;
using KfCore::KfOoWaveformEncodeParamCommon;
using KfCore::LoopInterpretation;
using KfCore::StreamType;
using KfCore::XpaQuality;

EncodeType GetEffectiveEncodeType(const KfOoWaveformEncodeParamCommon& material, const KfOoTargetConfigBase& target);
StreamType GetEffectiveStreamType(const KfOoWaveformEncodeParamCommon& material, const KfOoTargetConfigBase& target);
// `regionPlaybackMsec` is the region's playback length with its trim applied;
// negative without a region.
StreamType GetEffectiveStreamTypeForRegion(const KfOoWaveformEncodeParamCommon& material, double regionPlaybackMsec,
                                           const KfOoTargetConfigBase& target);
XpaQuality GetEffectiveXpaQuality(const KfOoWaveformEncodeParamCommon& material, const KfOoTargetConfigBase& target);
InputChannelType GetEffectiveInputChannelType(const KfOoWaveformEncodeParamCommon& material);
LoopInterpretation GetEffectiveLoopInterpretation(const KfOoWaveformEncodeParamCommon& material);
int GetEffectivePrefetchTime(const KfOoWaveformEncodeParamCommon& material, const KfOoTargetConfigBase& target);
int GetEffectiveSamplingRate(const KfCore::KfOoWaveform& material, const KfOoTargetConfigBase& target);
int GetEffectiveChannelCount(const KfCore::KfOoWaveform& material, const KfOoTargetConfigBase& target);
KfCore::ChannelConfiguration GetEffectiveChannelLayout(const KfCore::KfOoWaveform& material,
                                                       const KfCore::KfOoProjectV2* project);

// 1 when nothing sets a key type.
int GetEffectiveEncryptionKeyType(const KfCore::KfOoProjectV2* project, const KfCore::KfOoCueSheet* cueSheet,
                                  const KfOoTargetConfigBase* target);
// Keys are never written to a log or a message.
std::uint64_t GetEffectiveKeyCode(const KfCore::KfOoProjectV2* project, const KfOoTargetConfigBase& target,
                                  const KfCore::KfOoCueSheet* cueSheet);
// The key the cache names carry: the public key for the Public target, 0 for
// every other target.
std::uint64_t GetCacheKeyCode(const KfCore::KfOoProjectV2* project, const KfCore::KfOoCueSheet* cueSheet,
                              const KfOoTargetConfigBase& target);
std::uint64_t GetCueSheetKeyModifier(const KfOoTargetConfigBase& target, const KfCore::KfOoCueSheet* cueSheet);
// The key of the generic (Public) target. Its data is written unscrambled
// (the runtime reads it with no key), so the key only names its cache files.
void SetPublicKeyCode(std::uint64_t key);
std::uint64_t GetPublicKeyCode();

// `given` is answered for a type without an encoded file of its own.
std::string GetEncodedFileExtension(const KfOoWaveformEncodeParamCommon& material, const KfOoTargetConfigBase& target,
                                    const std::string& given = {});
int GetCodecNumber(EncodeType type);
int AdjustXpaCutOffFrequency(int sourceRate, int encodeRate, int cutOff);
int GetEncoderQualityCode(int quality);
// kbit/s; 0 for an unsupported channel count.
int GetAtrac9Bitrate(int quality, int channels);
// bit/s.
int GetOpusBitrate(int quality, int channels);
bool IsXpamxLoopAdjusted(const KfCore::KfOoWaveform& material, const KfOoTargetConfigBase& target);
double GetXpamxLoopAdjustRatio(std::int64_t loopStart, std::int64_t loopEnd, std::int64_t block);

// The lowercase hexadecimal MD5 of a source file, read a block at a time.
// Empty when it cannot be read, and when Ctrl+C or SIGTERM is held back
// before or while it is read: the run that asked is ending, and a file of an
// hour of audio must not hold it up.
std::string GetSourceFileMd5Hash(const std::string& path);
// The same for the quick digest (framework/utilities/QuickDigest.h): "q"
// and 32 hexadecimal digits, for files whose digest only a build's change
// test reads.
std::string GetSourceFileQuickDigest(const std::string& path);
// Ctrl+C or SIGTERM is held back by the program: the build is ending.
bool IsBuildInterrupted();
// Tests only: called with the path before each block of a source is read.
void SetSourceReadHookForTests(std::function<void(const std::string&)> hook);

// Target kinds of the platform rules.
bool IsPublicTarget(const KfOoTargetConfigBase& target);
bool IsWebGlTarget(const KfOoTargetConfigBase& target);
bool IsPlatformTarget(const KfOoTargetConfigBase& target);

} // namespace Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility
