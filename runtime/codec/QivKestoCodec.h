#pragma once

#include <cstdint>

// Codec plug-ins: constant tables of plain functions that recognise a stream
// header, size and create a decoder in caller memory and turn compressed
// bytes into per-channel float samples. Input arrives in two pieces because
// the caller's input is a ring buffer: the second piece continues the first.

using QivKestoCodecHn = void*;

inline constexpr std::uint32_t QIVKESTO_CODEC_CONFIG_VERSION = 0x20002;

inline constexpr std::int32_t QIVKESTO_CODEC_TYPE_ZEL = 1;
inline constexpr std::int32_t QIVKESTO_CODEC_TYPE_XPA = 3;
inline constexpr std::int32_t QIVKESTO_CODEC_TYPE_XPAMX = 4;
inline constexpr std::int32_t QIVKESTO_CODEC_TYPE_WAVE = 5;
inline constexpr std::int32_t QIVKESTO_CODEC_TYPE_AIFF = 7;
inline constexpr std::int32_t QIVKESTO_CODEC_TYPE_SOUND_GENERATOR = 10;
inline constexpr std::int32_t QIVKESTO_CODEC_TYPE_INSTRUMENT = 12;

// Zero-filled by the caller; the plug-ins read only the channel maximum.
struct QivKestoCodecConfig {
    std::uint32_t version = QIVKESTO_CODEC_CONFIG_VERSION;
    std::int32_t maxChannels = 0;
    std::int32_t maxSamplingRate = 0;
    std::int32_t reserved[5] = {};
};

struct QivKestoCodecHeaderInfo {
    std::int32_t codecType;
    std::int32_t numChannels;
    std::int32_t samplingRate;
    std::uint32_t totalSamples;
    std::int32_t headerSize;
    std::int32_t dataRate; // ZEL, XPA: bits per second; WAVE, AIFF: bytes per second
    std::uint32_t loopFlag; // all ones when the stream loops
    std::uint32_t loopStartByte;
    std::uint32_t loopEndByte;
    std::uint32_t loopStartSample;
    std::uint32_t loopEndSample;
    std::int32_t dataRequests;
    float volume;
    std::int32_t dataOffset;
    std::int32_t unitBytes;
    std::uint32_t unitSamples; // 0: the stream cannot be sought
    std::uint32_t seekGranularity;
};

// Three ZEL key parameters and whether a key is present; the XPA plug-in
// hands the whole record on.
struct QivKestoDecrypter {
    std::int16_t zelStart;
    std::int16_t zelMultiplier;
    std::int16_t zelAddend;
    std::int16_t keyPresent;
};

struct QivKestoCodecInterface {
    std::int32_t (*GetVersionString)(const char** version);
    std::int32_t (*AnalyzeHeader)(const void* header, std::int32_t length, std::int32_t unused1,
                                  std::int32_t unused2, QivKestoCodecHeaderInfo* info,
                                  std::int32_t* headerLength);
    std::int32_t (*CalculateWorkSize)(const QivKestoCodecConfig* config, std::int32_t* workSize);
    std::int32_t (*Create)(const QivKestoCodecConfig* config, void* work, std::int32_t workSize,
                           QivKestoCodecHn* handle);
    std::int32_t (*Destroy)(QivKestoCodecHn handle);
    std::int32_t (*Decode)(QivKestoCodecHn handle, const void* piece1, std::int32_t length1, const void* piece2,
                           std::int32_t length2, float** buffers, std::int32_t maxSamples,
                           std::int32_t* bytesConsumed, std::int32_t* samplesProduced);
    std::int32_t (*SetStartSample)(QivKestoCodecHn handle, std::int64_t sample);
    std::int32_t (*Reset)(QivKestoCodecHn handle);
    std::int32_t (*Reserved)(QivKestoCodecHn handle);
    std::int32_t (*IgnoreLoop)(QivKestoCodecHn handle);
    std::int32_t (*SetDecrypter)(QivKestoCodecHn handle, const QivKestoDecrypter* decrypter);
    std::int32_t (*SetExternalParameter)(QivKestoCodecHn handle, std::int64_t value);
    std::int32_t (*SetLoopPlayback)(QivKestoCodecHn handle, std::int32_t flag);
};

// A decoder in caller memory: the interface, the decoder handle, then the
// plug-in's own work area.
struct QivKestoCodecInstance {
    const QivKestoCodecInterface* codecInterface;
    QivKestoCodecHn handle;
};

std::int32_t qivKestoCodecZel_GetInterface(const QivKestoCodecInterface** codecInterface);
std::int32_t qivKestoCodecXpa_GetInterface(const QivKestoCodecInterface** codecInterface);
std::int32_t qivKestoCodecWave_GetInterface(const QivKestoCodecInterface** codecInterface);
std::int32_t qivKestoCodecInstrument_GetInterface(const QivKestoCodecInterface** codecInterface);
std::int32_t qivKestoCodecXpaMx_GetInterface(const QivKestoCodecInterface** codecInterface);
// The stream behind an XPA-MX decoder instance (null for other codecs): the
// mixer decodes it, the plug-in itself does not.
struct QivKestoXpaMxStream;
QivKestoXpaMxStream* qivKestoCodecXpaMx_GetStream(const QivKestoCodecInstance* instance);
std::int32_t qivKestoCodecAiff_GetInterface(const QivKestoCodecInterface** codecInterface);
std::int32_t qivKestoCodecSoundGenerator_GetInterface(const QivKestoCodecInterface** codecInterface);

// Process-wide default keys, all zero until set; the ZEL decoder copies its
// six slots on every reset, the XPA decoder hands its two values to a key
// setting that ignores them.
void qivKestoCodecZel_SetDefaultKey(std::int16_t start, std::int16_t multiplier, std::int16_t addend);
void qivKestoCodecZel_GetDefaultKey(std::int16_t slots[6]);
void qivKestoCodecXpa_SetDefaultKey(std::uintptr_t value1, std::uintptr_t value2);
void qivKestoCodecXpa_GetDefaultKey(std::uintptr_t values[2]);

std::int32_t qivKestoCodecInstance_CalculateWorkSize(const QivKestoCodecInterface* codecInterface,
                                                     const QivKestoCodecConfig* config, std::int32_t* workSize);
std::int32_t qivKestoCodecInstance_Create(const QivKestoCodecInterface* codecInterface,
                                          const QivKestoCodecConfig* config, void* work, std::int32_t workSize,
                                          QivKestoCodecInstance** instance);
std::int32_t qivKestoCodecInstance_Destroy(QivKestoCodecInstance* instance);
std::int32_t qivKestoCodecInstance_Decode(QivKestoCodecInstance* instance, const void* piece1, std::int32_t length1,
                                          const void* piece2, std::int32_t length2, float** buffers,
                                          std::int32_t maxSamples, std::int32_t* bytesConsumed,
                                          std::int32_t* samplesProduced);
std::int32_t qivKestoCodecInstance_IgnoreLoop(QivKestoCodecInstance* instance);
std::int32_t qivKestoCodecInstance_Reset(QivKestoCodecInstance* instance);
std::int32_t qivKestoCodecInstance_SetDecrypter(QivKestoCodecInstance* instance, const QivKestoDecrypter* decrypter);
std::int32_t qivKestoCodecInstance_SetStartSample(QivKestoCodecInstance* instance, std::int64_t sample);
std::int32_t qivKestoCodecInstance_SetLoopPlayback(QivKestoCodecInstance* instance, std::int32_t flag);

// Calls on a bare interface, for header probing.
std::int32_t qivKestoCodecInterface_GetVersionString(const QivKestoCodecInterface* codecInterface,
                                                     const char** version);
std::int32_t qivKestoCodecInterface_AnalyzeHeader(const QivKestoCodecInterface* codecInterface, const void* header,
                                                  std::int32_t length, std::int32_t unused1, std::int32_t unused2,
                                                  QivKestoCodecHeaderInfo* info, std::int32_t* headerLength);
std::int32_t qivKestoCodecInterface_SetExternalParameter(const QivKestoCodecInterface* codecInterface,
                                                         QivKestoCodecHn handle, std::int64_t value);

// The sample and byte at which decoding of a stream starts for a wanted
// start sample: rounded down to the seek granularity and wrapped into the
// loop. 0, or -1 with "E2010012801" for a stream that cannot be sought and
// "E2010011910" for a byte position of 2^31 or more.
std::int32_t qivKestoCodec_ResolveStartPosition(const QivKestoCodecHeaderInfo* info, std::int64_t wanted,
                                                std::int64_t* sample, std::int64_t* byte);

// Picks ZEL, XPA or WAVE by the first bytes of at least 44 and fills the
// record; 1 when recognised, 0 otherwise ("E2010120725" with code -2 for no
// data).
std::int32_t qivKesto_ParseHeaderInfo(const void* data, std::int32_t size, QivKestoCodecHeaderInfo* info);

// The decrypter record of a 64-bit key: key 0 scrambles nothing; otherwise
// the low 16 bits folded with the top 16 give the start value, bits 16-31
// the multiplier (made 1 modulo 4) and bits 32-47 the addend (made odd), the
// mapping the project's ZEL encoder uses.
std::int32_t qivKestoDecrypter_Create(std::uint64_t key, QivKestoDecrypter* decrypter);
// Clears the record and sets both codecs' default keys back to zero.
std::int32_t qivKestoDecrypter_Destroy(QivKestoDecrypter* decrypter);
