#pragma once

#include <cstdint>
#include <vector>

namespace QivTest {

// A ZEL stream decoded from its written layout, independently of the encoder.
struct ZelDecoded {
    bool Valid = false;
    int Version = 0;
    int Channels = 0;
    std::uint32_t SamplingRate = 0;
    std::uint32_t TotalSamples = 0;
    int HeaderBytes = 0;
    int LoopAlignment = 0;
    int LoopFlag = 0;
    std::uint32_t LoopStartSample = 0, LoopStartByte = 0, LoopEndSample = 0, LoopEndByte = 0;
    bool EndMarkerSeen = false;
    std::vector<std::vector<float>> Samples;
};

ZelDecoded DecodeZel(const std::vector<std::uint8_t>& bytes, std::uint16_t keyStart, std::uint16_t multiplier,
                     std::uint16_t addend);

} // namespace QivTest
