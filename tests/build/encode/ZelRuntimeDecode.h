#pragma once

#include <cstdint>
#include <vector>

namespace QivTest {

// A ZEL stream as the runtime's decoder reads it: its header fields and
// every sample to the end of the stream, the loop played through once.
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
    bool EndMarkerSeen = false; // every byte up to the end marker consumed
    std::vector<std::vector<float>> Samples;
};

// `key` is the 64-bit encode key, mapped as the runtime's decrypter does.
ZelDecoded DecodeZel(const std::vector<std::uint8_t>& bytes, std::uint64_t key);

} // namespace QivTest
