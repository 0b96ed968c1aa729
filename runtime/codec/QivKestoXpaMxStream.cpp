#include "runtime/codec/QivKestoXpaMxStream.h"

#include "runtime/base/QivErr.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

struct alignas(8) QivKestoXpaMxStream {
    QivXpaHn decoder;
    const std::uint8_t* data;
    std::int64_t size;
    std::int64_t position;
};

namespace {

constexpr int kAttemptsPerCall = 16;
constexpr std::int32_t kRecord = std::int32_t((sizeof(QivKestoXpaMxStream) + 7) & ~std::size_t(7));

std::int32_t PieceSize(std::int64_t remaining)
{
    return std::int32_t(std::min<std::int64_t>(remaining, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::int32_t qivKestoXpaMxStream_CalculateWorkSize(std::int32_t maxChannels)
{
    std::int32_t decoder = 0;
    if (qivXpa_CalculateWorkSize(maxChannels, 1, &decoder) != QIVXPA_OK)
        return -1;
    return 7 + kRecord + decoder;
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
    const std::int32_t rest = workSize - std::int32_t(base - static_cast<std::uint8_t*>(work)) - kRecord;
    qivXpa_InitializeLibrary();
    if (qivXpa_Create(maxChannels, 1, base + kRecord, rest, &stream->decoder) != QIVXPA_OK) {
        qivXpa_FinalizeLibrary();
        return nullptr;
    }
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
        qivXpa_DecodeHeader(stream->decoder, data, PieceSize(size), nullptr, 0, &headerSize) != QIVXPA_OK) {
        qivXpa_Reset(stream->decoder);
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009100101:Failed to decode XPA header.");
        return -2;
    }
    stream->data = static_cast<const std::uint8_t*>(data);
    stream->size = size;
    stream->position = headerSize;
    return 0;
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
}

std::int32_t qivKestoXpaMxStream_IsActive(QivKestoXpaMxStream* stream)
{
    if (stream == nullptr || stream->data == nullptr)
        return 0;
    std::int32_t needs = 1;
    qivXpa_NeedsFrame(stream->decoder, &needs);
    // Every refused attempt moves past at least one byte, and a call makes
    // only a few, so damaged data costs a bounded time per block and ends
    // the stream by running out.
    for (int attempt = 0; needs != 0 && stream->position < stream->size && attempt < kAttemptsPerCall; ++attempt) {
        std::int32_t taken = 0;
        const int result = qivXpa_FeedFrame(stream->decoder, stream->data + stream->position,
                                            PieceSize(stream->size - stream->position), nullptr, 0, &taken);
        if (result == QIVXPA_OK) {
            stream->position += taken;
        } else if (result == QIVXPA_NEED_MORE_DATA) {
            stream->position = stream->size; // a cut-off last frame ends the stream
        } else {
            stream->position += std::max(taken, 1);
        }
        qivXpa_NeedsFrame(stream->decoder, &needs);
    }
    return needs == 0 ? 1 : 0;
}

std::int32_t qivKestoXpaMxStream_IsAtEnd(QivKestoXpaMxStream* stream)
{
    if (stream == nullptr || stream->data == nullptr || stream->decoder == nullptr)
        return 1;
    std::int32_t needs = 1;
    qivXpa_NeedsFrame(stream->decoder, &needs);
    return needs != 0 && stream->position >= stream->size ? 1 : 0;
}

QivXpaHn qivKestoXpaMxStream_GetDecoder(QivKestoXpaMxStream* stream)
{
    return stream != nullptr ? stream->decoder : nullptr;
}
