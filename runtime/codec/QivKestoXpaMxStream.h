#pragma once

#include "runtime/codec/QivXpa.h"

#include <cstdint>

// One XPA-MX stream as the mixer sees it: a spectrum-only XPA decoder that
// is fed frame by frame from stream bytes the caller keeps alive while the
// stream plays. The mixer decodes the sub-frames; the stream only hands over
// the next frame when the decoder has finished the previous one.

struct QivKestoXpaMxStream;

// -1 for a channel count outside 1 to 255.
std::int32_t qivKestoXpaMxStream_CalculateWorkSize(std::int32_t maxChannels);
// Null for a work area that cannot hold the stream.
QivKestoXpaMxStream* qivKestoXpaMxStream_Create(std::int32_t maxChannels, void* work, std::int32_t workSize);
void qivKestoXpaMxStream_Destroy(QivKestoXpaMxStream* stream);
// Decodes the header of the bytes and makes them the stream's data: 0, or -2
// with "E2009100101" when the decoder refuses the header (no data then).
std::int32_t qivKestoXpaMxStream_SetData(QivKestoXpaMxStream* stream, const void* data, std::int64_t size);
// Forgets the data; the stream is no longer active.
void qivKestoXpaMxStream_Clear(QivKestoXpaMxStream* stream);
// Hands the next frame to the decoder when it needs one, skipping damaged
// frames; 1 while a frame is in progress.
std::int32_t qivKestoXpaMxStream_IsActive(QivKestoXpaMxStream* stream);
// 1 once every frame of the data has been handed over and decoded (or the
// stream has no data).
std::int32_t qivKestoXpaMxStream_IsAtEnd(QivKestoXpaMxStream* stream);
QivXpaHn qivKestoXpaMxStream_GetDecoder(QivKestoXpaMxStream* stream);
