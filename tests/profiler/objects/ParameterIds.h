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

} // namespace QivProfilerTest::Id
