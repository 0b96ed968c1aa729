#pragma once

#include "runtime/codec/QivXpa.h"

#include <cstdint>

// One XPA-MX stream as the mixer sees it: a spectrum-only XPA decoder that
// is fed frame by frame, either from stream bytes in memory that the caller
// keeps alive while the stream plays, or from a ring that the owner fills
// from a file as the mixer empties it. The mixer decodes the sub-frames; the
// stream only hands over the next frame when the decoder has finished the
// previous one.
//
// Threads: the mixing side (IsActive, PublishPosition) runs
// under the output voice's mixing lock; the owner's side (SetData,
// SetPosition, SetLoop, SetStreamedHeader, Clear) runs while the stream is
// not connected. Append, GetRoom and EndInput may run on the owner's thread
// while the mixer reads: the ring has one writer and one reader.

struct QivKestoXpaMxStream;

// Frames of the largest size the ring holds: more than a server step mixes
// at any supported rate and frequency.
inline constexpr std::int32_t QIVKESTO_XPAMX_STREAM_RING_FRAMES = 8;

// -1 for a channel count outside 1 to 255.
std::int32_t qivKestoXpaMxStream_CalculateWorkSize(std::int32_t maxChannels);
// Null for a work area that cannot hold the stream.
QivKestoXpaMxStream* qivKestoXpaMxStream_Create(std::int32_t maxChannels, void* work, std::int32_t workSize);
void qivKestoXpaMxStream_Destroy(QivKestoXpaMxStream* stream);
// Decodes the header of the bytes and makes them the stream's data: 0, or -2
// with "E2009100101" when the decoder refuses the header (no data then).
std::int32_t qivKestoXpaMxStream_SetData(QivKestoXpaMxStream* stream, const void* data, std::int64_t size);
// Data in memory: the byte of the frame to start at (the header's end by
// default), and the frames [start byte, end byte) to repeat (none while
// end <= start).
void qivKestoXpaMxStream_SetPosition(QivKestoXpaMxStream* stream, std::int64_t byte);
void qivKestoXpaMxStream_SetLoop(QivKestoXpaMxStream* stream, std::int64_t startByte, std::int64_t endByte);
// Streamed data: decodes the header from the first bytes of the stream
// (two pieces) and empties the ring. 0 with the header's size, 1 when more
// bytes are needed to tell, -2 with "E2009100101" when it is refused.
std::int32_t qivKestoXpaMxStream_SetStreamedHeader(QivKestoXpaMxStream* stream, const void* piece1,
                                                   std::int32_t size1, const void* piece2, std::int32_t size2,
                                                   std::int32_t* headerSize);
// Frame bytes that follow the header (or the start frame); the bytes taken,
// as many as the ring has room for.
std::int32_t qivKestoXpaMxStream_Append(QivKestoXpaMxStream* stream, const void* bytes, std::int32_t size);
std::int32_t qivKestoXpaMxStream_GetRoom(const QivKestoXpaMxStream* stream);
// No more bytes will be appended: the stream ends once the ring is empty.
void qivKestoXpaMxStream_EndInput(QivKestoXpaMxStream* stream);
// Forgets the data; the stream is no longer active.
void qivKestoXpaMxStream_Clear(QivKestoXpaMxStream* stream);
// Hands the next frame to the decoder when it needs one, skipping damaged
// frames; 1 while a frame is in progress. A streamed stream whose ring has
// run dry waits for more bytes.
std::int32_t qivKestoXpaMxStream_IsActive(QivKestoXpaMxStream* stream);
// 1 once every frame of the data has been handed over and decoded (or the
// stream has no data). Safe to ask from the owner's thread.
std::int32_t qivKestoXpaMxStream_IsAtEnd(const QivKestoXpaMxStream* stream);
// The mixing side publishes the samples of the frames decoded so far
// (repetitions of a loop included) after each block; the owner reads the
// last published value from any thread. New data starts it at 0.
void qivKestoXpaMxStream_PublishPosition(QivKestoXpaMxStream* stream);
std::int64_t qivKestoXpaMxStream_GetDecodedSamples(const QivKestoXpaMxStream* stream);
QivXpaHn qivKestoXpaMxStream_GetDecoder(QivKestoXpaMxStream* stream);
