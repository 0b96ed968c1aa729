#pragma once

#include "runtime/codec/QivKestoMixTap.h"

#include <cstdint>

struct QivKestoCodecInstance;

// Uncompressed waveforms: RIFF/WAVE (little-endian, with the extensible
// format) and FORM/AIFF (big-endian; AIFF-C is not accepted). The chunk
// parsers read only the fields the plug-ins report and decode with.

struct QivKestoWaveParseResult {
    std::uint32_t fileSize; // RIFF size + 8
    std::int32_t formatTag;
    std::int32_t numChannels;
    std::int32_t samplingRate;
    std::int32_t blockAlign;
    std::int32_t bitsPerSample;
    std::int32_t validBits;
    std::uint32_t channelMask;
    std::uint32_t subFormat; // first word of the sub-format identifier
    std::uint32_t factSamples;
    std::int32_t hasLoop;
    std::uint32_t loopStart;
    std::uint32_t loopLength;
    std::uint32_t dataOffset; // 0: no "data" chunk in the given bytes
    std::uint32_t dataSize;
    std::uint32_t loopStartByte;
    std::uint32_t loopBytes;
};

struct QivKestoAiffParseResult {
    std::uint32_t fileSize; // FORM size + 8
    std::int32_t numChannels;
    std::uint32_t sampleFrames;
    std::int32_t bitsPerSample;
    std::int32_t samplingRate;
    const std::uint8_t* markers;
    std::int32_t markerSize;
    std::int32_t playMode;
    std::int32_t beginMarker;
    std::int32_t endMarker;
    std::int32_t hasLoop;
    std::uint32_t loopStart;
    std::uint32_t loopLength;
    std::uint32_t dataOffset; // 0: no "SSND" chunk in the given bytes
    std::uint32_t dataSize;
    std::uint32_t loopStartByte;
    std::uint32_t loopBytes;
};

// The bytes examined (positive), or -1 when the header is refused.
std::int32_t qivKestoWave_ParseHeader(const void* bytes, std::int32_t length, QivKestoWaveParseResult* result);
std::int32_t qivKestoAiff_ParseHeader(const void* bytes, std::int32_t length, QivKestoAiffParseResult* result);
// The 80-bit extended rate, truncated to an integer; 0 for values that do
// not fit a positive 32-bit integer.
std::int32_t qivKestoAiff_ReadExtended(const std::uint8_t* bytes);

// What Decode and adding its output into the taps at their gains do, in one
// pass, for a WAVE decoder of 16-bit samples: exactly `samples` samples of
// `piece` (and `samples` returned), or nothing (0) when the decoder cannot
// give that many from it this way (another codec or sample format, no
// header yet, fewer samples left or in the piece).
std::int32_t qivKestoCodecPcm_DecodeMix(const QivKestoCodecInstance* instance, const void* piece, std::int32_t length,
                                        const QivKestoMixTap* taps, std::int32_t tapCount, std::int32_t samples,
                                        std::int32_t* bytesConsumed);
// Up to `maxFrames` whole 16-bit WAVE frames of `piece` handed over as a
// run, the decoder moved past them as a decode moves it; the frames taken,
// 0 (and an empty run) when the decoder cannot give them that way.
std::int32_t qivKestoCodecPcm_TakeRun(const QivKestoCodecInstance* instance, const void* piece, std::int32_t length,
                                      std::int32_t maxFrames, QivKestoMixRun* run);
// Moves the decoder back over `frames` frames of a run it gave.
void qivKestoCodecPcm_ReturnRun(const QivKestoCodecInstance* instance, std::int32_t frames);
