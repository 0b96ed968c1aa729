#include "runtime/codec/QivKestoXpaMxStream.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>

struct alignas(8) QivKestoXpaMxStream {
    QivXpaHn decoder;
    // Data in memory.
    const std::uint8_t* data;
    std::int64_t size;
    std::int64_t position;
    std::int64_t loopStart;
    std::int64_t loopEnd; // above loopStart while looping
    // Streamed data: `written` moves on the owner's side only, `read` on the
    // mixing side only.
    bool streamed;
    std::uint8_t* ring;
    std::int32_t ringCapacity;
    std::atomic<std::int64_t> written;
    std::atomic<std::int64_t> read;
    std::atomic<bool> inputEnded;
    // Mixing side.
    std::int64_t framesFed;
    std::atomic<bool> ended;
    std::atomic<std::int64_t> decoded; // kept by Clear, so it outlives the connection
};

namespace {

constexpr int kXpaMxStreamAttemptsPerCall = 16;
constexpr std::int32_t kXpaMxStreamRecord = std::int32_t(qivAlign_Up8(std::int64_t(sizeof(QivKestoXpaMxStream))));

std::int32_t XpaMxStreamPiece(std::int64_t remaining)
{
    return std::int32_t(std::min<std::int64_t>(remaining, std::numeric_limits<std::int32_t>::max()));
}

// The largest frame a decoder of that many channels accepts: its assembly
// buffer.
std::int64_t XpaMxStreamRingBytes(std::int32_t maxChannels)
{
    return std::int64_t(QIVKESTO_XPAMX_STREAM_RING_FRAMES) * (512 * std::int64_t(maxChannels) + 96);
}

bool XpaMxStreamHasData(const QivKestoXpaMxStream* s) { return s->data != nullptr || s->streamed; }

void XpaMxStreamRefused(QivKestoXpaMxStream* s)
{
    qivXpa_Reset(s->decoder);
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009100101:Failed to decode XPA header.");
}

// One attempt to hand the decoder a frame from memory; false when nothing
// more can come.
bool XpaMxStreamFeedFromMemory(QivKestoXpaMxStream* s)
{
    const bool loops = s->loopEnd > s->loopStart;
    const std::int64_t end = loops ? std::min(s->loopEnd, s->size) : s->size;
    if (loops && s->position >= end)
        s->position = s->loopStart;
    if (s->position >= end)
        return false;
    std::int32_t taken = 0;
    const int result =
        qivXpa_FeedFrame(s->decoder, s->data + s->position, XpaMxStreamPiece(end - s->position), nullptr, 0, &taken);
    if (result == QIVXPA_OK) {
        s->position += taken;
        ++s->framesFed;
    } else if (result == QIVXPA_NEED_MORE_DATA) {
        s->position = end; // a cut-off last frame ends the data (or the pass)
    } else {
        s->position += std::max(taken, 1);
    }
    return true;
}

// One attempt from the ring; false when it is empty.
bool XpaMxStreamFeedFromRing(QivKestoXpaMxStream* s)
{
    // The end mark is read before the write position: once set, every byte
    // is in.
    const bool inputEnded = s->inputEnded.load(std::memory_order_acquire);
    const std::int64_t written = s->written.load(std::memory_order_acquire);
    const std::int64_t read = s->read.load(std::memory_order_relaxed);
    const std::int64_t available = written - read;
    if (available <= 0)
        return false;
    const std::int32_t at = std::int32_t(read % s->ringCapacity);
    const std::int32_t first = std::int32_t(std::min<std::int64_t>(available, s->ringCapacity - at));
    const std::int32_t second = std::int32_t(available - first);
    std::int32_t taken = 0;
    const int result =
        qivXpa_FeedFrame(s->decoder, s->ring + at, first, second > 0 ? s->ring : nullptr, second, &taken);
    if (result == QIVXPA_OK) {
        s->read.store(read + taken, std::memory_order_release);
        ++s->framesFed;
        return true;
    }
    if (result == QIVXPA_NEED_MORE_DATA) {
        if (inputEnded)
            s->read.store(written, std::memory_order_release); // a cut-off last frame
        return false;
    }
    s->read.store(read + std::min<std::int64_t>(std::max(taken, 1), available), std::memory_order_release);
    return true;
}

} // namespace

std::int32_t qivKestoXpaMxStream_CalculateWorkSize(std::int32_t maxChannels)
{
    std::int32_t decoder = 0;
    if (qivXpa_CalculateWorkSize(maxChannels, 1, &decoder) != QIVXPA_OK)
        return -1;
    const std::int64_t total =
        7 + kXpaMxStreamRecord + qivAlign_Up8(std::int64_t(decoder)) + XpaMxStreamRingBytes(maxChannels);
    return total > std::numeric_limits<std::int32_t>::max() ? -1 : std::int32_t(total);
}

QivKestoXpaMxStream* qivKestoXpaMxStream_Create(std::int32_t maxChannels, void* work, std::int32_t workSize)
{
    const std::int32_t needed = qivKestoXpaMxStream_CalculateWorkSize(maxChannels);
    if (work == nullptr || needed < 0 || workSize < needed)
        return nullptr;
    std::memset(work, 0, std::size_t(workSize));
    const auto address = reinterpret_cast<std::uintptr_t>(work);
    auto* base = reinterpret_cast<std::uint8_t*>((address + 7) & ~std::uintptr_t(7));
    auto* stream = new (base) QivKestoXpaMxStream{};
    std::int32_t decoderSize = 0;
    qivXpa_CalculateWorkSize(maxChannels, 1, &decoderSize);
    stream->ringCapacity = std::int32_t(XpaMxStreamRingBytes(maxChannels));
    stream->ring = base + kXpaMxStreamRecord + qivAlign_Up8(std::int64_t(decoderSize));
    qivXpa_InitializeLibrary();
    if (qivXpa_Create(maxChannels, 1, base + kXpaMxStreamRecord, decoderSize, &stream->decoder) != QIVXPA_OK) {
        qivXpa_FinalizeLibrary();
        return nullptr;
    }
    stream->ended = true;
    return stream;
}

void qivKestoXpaMxStream_Destroy(QivKestoXpaMxStream* stream)
{
    if (stream == nullptr || stream->decoder == nullptr)
        return;
    qivXpa_Destroy(stream->decoder);
    stream->decoder = nullptr;
    qivXpa_FinalizeLibrary();
}

std::int32_t qivKestoXpaMxStream_SetData(QivKestoXpaMxStream* stream, const void* data, std::int64_t size)
{
    if (stream == nullptr || stream->decoder == nullptr)
        return -2;
    qivKestoXpaMxStream_Clear(stream);
    std::int32_t headerSize = 0;
    if (data == nullptr || size <= 0 ||
        qivXpa_DecodeHeader(stream->decoder, data, XpaMxStreamPiece(size), nullptr, 0, &headerSize) != QIVXPA_OK) {
        XpaMxStreamRefused(stream);
        return -2;
    }
    stream->data = static_cast<const std::uint8_t*>(data);
    stream->size = size;
    stream->position = headerSize;
    stream->ended = false;
    stream->decoded = 0;
    return 0;
}

void qivKestoXpaMxStream_SetPosition(QivKestoXpaMxStream* stream, std::int64_t byte)
{
    if (stream != nullptr && stream->data != nullptr)
        stream->position = std::clamp<std::int64_t>(byte, 0, stream->size);
}

void qivKestoXpaMxStream_SetLoop(QivKestoXpaMxStream* stream, std::int64_t startByte, std::int64_t endByte)
{
    if (stream == nullptr)
        return;
    stream->loopStart = std::max<std::int64_t>(startByte, 0);
    stream->loopEnd = endByte;
}

std::int32_t qivKestoXpaMxStream_SetStreamedHeader(QivKestoXpaMxStream* stream, const void* piece1,
                                                   std::int32_t size1, const void* piece2, std::int32_t size2,
                                                   std::int32_t* headerSize)
{
    if (headerSize != nullptr)
        *headerSize = 0;
    if (stream == nullptr || stream->decoder == nullptr)
        return -2;
    qivKestoXpaMxStream_Clear(stream);
    std::int32_t size = 0;
    const int result = qivXpa_DecodeHeader(stream->decoder, piece1, std::max(size1, 0), piece2,
                                           std::max(size2, 0), &size);
    if (result == QIVXPA_NEED_MORE_DATA) {
        qivXpa_Reset(stream->decoder);
        return 1;
    }
    if (result != QIVXPA_OK) {
        XpaMxStreamRefused(stream);
        return -2;
    }
    stream->streamed = true;
    stream->ended = false;
    stream->decoded = 0;
    if (headerSize != nullptr)
        *headerSize = size;
    return 0;
}

std::int32_t qivKestoXpaMxStream_GetRoom(const QivKestoXpaMxStream* stream)
{
    if (stream == nullptr || !stream->streamed || stream->inputEnded.load(std::memory_order_relaxed))
        return 0;
    const std::int64_t used =
        stream->written.load(std::memory_order_relaxed) - stream->read.load(std::memory_order_acquire);
    return std::int32_t(stream->ringCapacity - used);
}

std::int32_t qivKestoXpaMxStream_Append(QivKestoXpaMxStream* stream, const void* bytes, std::int32_t size)
{
    const std::int32_t taken = std::min(qivKestoXpaMxStream_GetRoom(stream), std::max(size, 0));
    if (taken <= 0 || bytes == nullptr)
        return 0;
    const std::int64_t written = stream->written.load(std::memory_order_relaxed);
    const std::int32_t at = std::int32_t(written % stream->ringCapacity);
    const std::int32_t first = std::min(taken, stream->ringCapacity - at);
    const auto* source = static_cast<const std::uint8_t*>(bytes);
    std::memcpy(stream->ring + at, source, std::size_t(first));
    std::memcpy(stream->ring, source + first, std::size_t(taken - first));
    stream->written.store(written + taken, std::memory_order_release);
    return taken;
}

void qivKestoXpaMxStream_EndInput(QivKestoXpaMxStream* stream)
{
    if (stream != nullptr && stream->streamed)
        stream->inputEnded.store(true, std::memory_order_release);
}

void qivKestoXpaMxStream_Clear(QivKestoXpaMxStream* stream)
{
    if (stream == nullptr)
        return;
    if (stream->decoder != nullptr)
        qivXpa_Reset(stream->decoder);
    stream->data = nullptr;
    stream->size = 0;
    stream->position = 0;
    stream->loopStart = 0;
    stream->loopEnd = 0;
    stream->streamed = false;
    stream->written.store(0);
    stream->read.store(0);
    stream->inputEnded.store(false);
    stream->framesFed = 0;
    stream->ended.store(true);
}

std::int32_t qivKestoXpaMxStream_IsActive(QivKestoXpaMxStream* stream)
{
    if (stream == nullptr || !XpaMxStreamHasData(stream))
        return 0;
    std::int32_t needs = 1;
    qivXpa_NeedsFrame(stream->decoder, &needs);
    // Every refused attempt moves past at least one byte, and a call makes
    // only a few, so damaged data costs a bounded time per block and ends
    // the stream by running out (a loop of nothing but damaged frames stays
    // silent until it is stopped).
    bool more = true;
    for (int attempt = 0; needs != 0 && more && attempt < kXpaMxStreamAttemptsPerCall; ++attempt) {
        more = stream->streamed ? XpaMxStreamFeedFromRing(stream) : XpaMxStreamFeedFromMemory(stream);
        qivXpa_NeedsFrame(stream->decoder, &needs);
    }
    if (needs != 0) {
        const bool drained =
            stream->streamed
                ? stream->inputEnded.load(std::memory_order_acquire) &&
                      stream->read.load(std::memory_order_relaxed) >= stream->written.load(std::memory_order_acquire)
                : stream->loopEnd <= stream->loopStart && stream->position >= stream->size;
        if (drained)
            stream->ended.store(true, std::memory_order_release);
    }
    return needs == 0 ? 1 : 0;
}

std::int32_t qivKestoXpaMxStream_IsAtEnd(const QivKestoXpaMxStream* stream)
{
    return stream == nullptr || stream->decoder == nullptr || stream->ended.load(std::memory_order_acquire) ? 1 : 0;
}

void qivKestoXpaMxStream_PublishPosition(QivKestoXpaMxStream* stream)
{
    if (stream == nullptr || stream->decoder == nullptr || stream->framesFed == 0)
        return;
    std::int32_t subFrames = 0;
    qivXpa_GetDecodedSubFrames(stream->decoder, &subFrames);
    stream->decoded.store((stream->framesFed - 1) * QIVXPA_FRAME_SAMPLES +
                              std::int64_t(subFrames) * QIVXPA_SUBFRAME_SAMPLES,
                          std::memory_order_relaxed);
}

std::int64_t qivKestoXpaMxStream_GetDecodedSamples(const QivKestoXpaMxStream* stream)
{
    return stream != nullptr ? stream->decoded.load(std::memory_order_relaxed) : 0;
}

QivXpaHn qivKestoXpaMxStream_GetDecoder(QivKestoXpaMxStream* stream)
{
    return stream != nullptr ? stream->decoder : nullptr;
}
