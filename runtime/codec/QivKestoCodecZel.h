#pragma once

#include <cstdint>

// ZEL: an ADPCM stream of a big-endian header and 18-byte frames per
// channel, each 32 samples of 4-bit codes under a 13-bit scale word that a
// 16-bit key sequence scrambles, through a second-order prediction filter.

inline constexpr std::int32_t QIVKESTO_ZEL_FRAME_BYTES = 18;
inline constexpr std::int32_t QIVKESTO_ZEL_FRAME_SAMPLES = 32;
inline constexpr std::int32_t QIVKESTO_ZEL_MAX_CHANNELS = 8;
// The most header bytes the parser ever looks at (version 4, 8 channels).
inline constexpr std::int32_t QIVKESTO_ZEL_PARSE_BYTES = 4 * QIVKESTO_ZEL_MAX_CHANNELS + 64;

struct QivKestoZelHeader {
    std::int32_t headerSize; // 0: no header
    std::int32_t version;
    std::int32_t flags;
    std::int32_t encodingType;
    std::int32_t bitsPerSample;
    std::int32_t frameSize;
    std::int32_t numChannels;
    std::uint32_t samplingRate;
    std::uint32_t totalSamples;
    std::int32_t samplesPerFrame;
    std::int32_t cutoffFrequency;
    float history1[QIVKESTO_ZEL_MAX_CHANNELS];
    float history2[QIVKESTO_ZEL_MAX_CHANNELS];
    std::int32_t loopAlignment;
    std::int32_t loopFlag;
    std::int32_t loopType;
    std::uint32_t loopStartSample;
    std::uint32_t loopStartByte;
    std::uint32_t loopEndSample;
    std::uint32_t loopEndByte;
    std::uint8_t infoId[16];
    std::int32_t volume; // tenths of a decibel
    std::int32_t pan[2];
};

// The header size, or 0 when the bytes are not a ZEL header this decoder
// can play: too short, no magic, no channels or more than 8, no sampling
// rate, or a loop that does not lie within the samples.
std::int32_t qivKestoZel_ParseHeader(const void* bytes, std::int32_t length, QivKestoZelHeader* header);

// The running key after `steps` channel frames from `start`.
std::uint16_t qivKestoZel_AdvanceKey(std::uint16_t start, std::uint16_t multiplier, std::uint16_t addend,
                                     std::uint64_t steps);
