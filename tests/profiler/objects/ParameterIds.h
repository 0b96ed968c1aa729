#pragma once

#include <cstdint>

// Ids of the monitor's parameter table that the tests write, by the
// table's names.
namespace QivProfilerTest::Id {

inline constexpr std::uint16_t kServerFrequency = 5, kKey = 45, kWork = 47, kWorkSize = 48, kSourceHn = 49,
                               kListenerHn = 50, kPlayerHn = 42, kPlaybackId = 51, kFsBinderHn = 56, kKcbId = 63,
                               kSw = 65, kErrorString = 67, kCueId = 71, kCueName = 72, kBuffer = 74, kVolume = 120,
                               kKcbName = 123, kNumCh = 130, kSpectra = 135, kCpuLoad = 136, kNumUsedVoices = 137,
                               kPeakLevel = 141, kRmsLevel = 142, kPeakHoldLevel = 143, kPosition = 164,
                               kVelocity = 165, kForward = 166, kAverageServerTime = 179,
                               kAverageServerInterval = 180, kMaxServerTime = 181, kMaxServerInterval = 182,
                               kTotalBps = 192, kNumCues = 193, kAllocateModule = 198, kSoundRendererType = 21,
                               kSoundRendererTyoe = 177, kRegionHn = 234, kSpeakerMapping = 246, kRackId = 250,
                               kParamId = 254, kParamName = 255, kParamIndex = 256, kParamFloat32 = 257,
                               kParamSint32 = 258, kLogId = 274, kKsrRackIdArray = 309, kVectorArray = 337,
                               kAngleArray = 346, kBusMatrix = 369, kKcbBinderHn = 473, kKwbBinderHn = 474;

// The mixer, renderer, 3D, registration, voice-pool, player and library
// configuration records.
inline constexpr std::uint16_t kOutputChannels = 19, kMaxPath = 30, kMaxFiles = 31, kNumVoices = 34,
                               kVoicePoolHn = 38, kKcbPath = 62, kSourceConfig = 95, kFaderHn = 108,
                               kBusNo = 160, kUpward = 167, k3dMaxAngleTavenDelta = 170, kBusName = 187,
                               kOutputChannels4Xpamx = 206, kSoundRendererType4Xpamx = 208, kSpeakerSystem = 209,
                               kLeftSpeakerAngle = 210, kRightSpeakerAngle = 211, kCenterSpeakerAngle = 212,
                               kLfeSpeakerAngle = 213, kSurroundLeftSpeakerAngle = 214,
                               kSurroundRightSpeakerAngle = 215, kSurroundBackLeftSpeakerAngle = 216,
                               kSurroundBackRightSpeakerAngle = 217, kTransceiverHn = 232, kChannelsPerTrack = 315,
                               kMaxAngleTavenDelta = 334, kSoundObjectHn = 363, kSendToBusName = 370,
                               kKavunName = 399, kHoldTimeMs = 413, kHoldTime = 414, kFsThreadModel = 425,
                               kFsVersionString = 432, kEnableCrcCheck = 433, kVersionString = 437,
                               kConfigParameters = 464;

} // namespace QivProfilerTest::Id
