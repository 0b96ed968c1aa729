#pragma once

#include <cstddef>
#include <cstdint>

// The XPA decoder library: handles in caller memory that decode a stream
// header, take frames from input that may arrive in two pieces and decode
// them sub-frame by sub-frame (128 samples per channel; eight per frame of
// 1024). A library-wide reference count guards the byte-substitution table
// that every accepted frame byte passes through.

struct QivXpaHandle;
using QivXpaHn = QivXpaHandle*;

inline constexpr int QIVXPA_OK = 0;
inline constexpr int QIVXPA_ERR_INVALID = 1;
inline constexpr int QIVXPA_ERR_RANGE = 2;
inline constexpr int QIVXPA_ERR_NOT_REFERENCED = 5;
inline constexpr int QIVXPA_ERR_NO_HEADER = 6;
inline constexpr int QIVXPA_ERR_WORK = 7;
inline constexpr int QIVXPA_ERR_LAYOUT = 8;
inline constexpr int QIVXPA_NEED_MORE_DATA = 9;
inline constexpr int QIVXPA_ERR_NOT_START = 10;
inline constexpr int QIVXPA_ERR_HEADER_REFUSED = 11;
inline constexpr int QIVXPA_ERR_SYNC = 12;
inline constexpr int QIVXPA_ERR_CHECK = 13;
inline constexpr int QIVXPA_ERR_KEY_UNSUPPORTED = 14;

inline constexpr int QIVXPA_SUBFRAME_SAMPLES = 128;
inline constexpr int QIVXPA_FRAME_SAMPLES = 1024;
inline constexpr int QIVXPA_MAX_BANDS = 128;

// The header fields as the stream holds them.
struct QivXpaHeader {
    std::int32_t headerSize;
    std::int32_t version;
    std::int32_t numChannels;
    std::int32_t samplingRate;
    std::uint32_t frameCount;
    std::int32_t insertedSamples;
    std::int32_t appendedSamples;
    std::int32_t frameSize;
    std::int32_t minResolution;
    std::int32_t maxResolution;
    std::int32_t trackCount;
    std::int32_t channelConfig;
    std::int32_t totalBands;
    std::int32_t baseBands;
    std::int32_t stereoBands;
    std::int32_t bandsPerGroup;
    std::int32_t midSide;
    std::int32_t hasLoop;
    std::uint32_t loopStartFrame;
    std::uint32_t loopEndFrame;
    std::int32_t loopStartOffset;
    std::int32_t loopEndOffset; // 1024 without a loop
    std::int32_t cipherType;
    std::int32_t hasVolume;
    float volume;
};

// 1 with the fields read from the given bytes (optional chunks only as far
// as they are given), 0 when more bytes are needed to tell, -1 when the
// bytes are not an XPA header. The check value is not verified.
int qivXpa_ParseHeader(const std::uint8_t* bytes, std::int64_t length, QivXpaHeader* header);

// CRC-16/UMTS: polynomial 0x8005, initial value 0, no reflection, no final
// XOR; a block that ends with its own CRC gives 0.
std::uint16_t qivXpa_Crc16(const std::uint8_t* bytes, std::size_t length, std::uint16_t crc = 0);

int qivXpa_InitializeLibrary();
int qivXpa_FinalizeLibrary();
// The work a handle of that many channels needs, 8-byte alignment included.
int qivXpa_CalculateWorkSize(int numChannels, int spectrumOnly, std::int32_t* workSize);
int qivXpa_Create(int numChannels, int spectrumOnly, void* work, std::int32_t workSize, QivXpaHn* handle);
int qivXpa_Destroy(QivXpaHn handle);
int qivXpa_Reset(QivXpaHn handle);
int qivXpa_SetKey(QivXpaHn handle, const void* key);
int qivXpa_DecodeHeader(QivXpaHn handle, const void* piece1, std::int32_t size1, const void* piece2,
                        std::int32_t size2, std::int32_t* out);
int qivXpa_FeedFrame(QivXpaHn handle, const void* piece1, std::int32_t size1, const void* piece2, std::int32_t size2,
                     std::int32_t* out);
int qivXpa_DecodeSubFrame(QivXpaHn handle, float** buffers, std::int32_t bufferCount, std::int32_t room,
                          std::int32_t* samples);
int qivXpa_DecodeSpectrum(QivXpaHn handle, std::int32_t* samples);
int qivXpa_SetRange(QivXpaHn handle, std::int64_t discard, std::int64_t deliver);
int qivXpa_NeedsFrame(QivXpaHn handle, std::int32_t* flag);
int qivXpa_IsFinished(QivXpaHn handle, std::int32_t* flag);
// Sub-frames of the current frame already decoded: 0 to 8 (8 once it is
// finished, 0 before the first frame).
int qivXpa_GetDecodedSubFrames(QivXpaHn handle, std::int32_t* count);
int qivXpa_GetFrameInfo(QivXpaHn handle, std::int32_t* frameCount, std::int32_t* inserted, std::int32_t* appended);
int qivXpa_GetLoopInfo(QivXpaHn handle, std::int32_t* startFrame, std::int32_t* startOffset, std::int32_t* endFrame,
                       std::int32_t* endOffset);
int qivXpa_GetNumChannels(QivXpaHn handle, std::int32_t* numChannels);
int qivXpa_GetSamplingRate(QivXpaHn handle, std::int32_t* samplingRate);
int qivXpa_GetFrameSize(QivXpaHn handle, std::int32_t* frameSize);
// The windowed inverse transform of one sub-frame: 128 coefficients into 128
// samples, overlap-added with the 128 values kept from the previous call.
void qivXpa_InverseTransform(const float* coefficients, float* overlap, float* out);
int qivXpa_GetSpectra(QivXpaHn handle, float** table, std::int32_t tableSize, std::int32_t* numChannels,
                      std::int32_t* numBands);
