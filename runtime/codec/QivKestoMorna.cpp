#include "runtime/codec/QivKestoMorna.h"

#include <cstring>

namespace {

constexpr char kMagic[8] = {'Q', 'I', 'V', 'M', 'O', 'R', 'N', 'A'};

// Reads the stream from its last byte towards its first, most significant
// bit first.
class BackwardBits {
public:
    BackwardBits(const std::uint8_t* stream, std::int64_t length) : stream_(stream), position_(length) {}

    // False when the stream would have to be read before its first byte.
    bool Read(int count, std::uint32_t& value)
    {
        while (bits_ < count) {
            if (position_ <= 0)
                return false;
            buffer_ = (buffer_ << 8) | stream_[--position_];
            bits_ += 8;
        }
        bits_ -= count;
        value = static_cast<std::uint32_t>((buffer_ >> bits_) & ((std::uint64_t{1} << count) - 1));
        return true;
    }

    // Input below this position has not been read yet.
    std::int64_t UnreadEnd() const { return position_; }

private:
    const std::uint8_t* stream_;
    std::int64_t position_;
    std::uint64_t buffer_ = 0;
    int bits_ = 0;
};

bool ReadLength(BackwardBits& bits, std::int64_t& length)
{
    std::uint32_t v = 0;
    if (!bits.Read(2, v))
        return false;
    if (v < 3) {
        length = 3 + v;
        return true;
    }
    if (!bits.Read(3, v))
        return false;
    if (v < 7) {
        length = 6 + v;
        return true;
    }
    if (!bits.Read(5, v))
        return false;
    if (v < 31) {
        length = 13 + v;
        return true;
    }
    std::int64_t sum = 0;
    do {
        if (!bits.Read(8, v))
            return false;
        sum += v;
    } while (v == 255);
    length = 44 + sum;
    return true;
}

} // namespace

int qivKestoMorna_IsCompressed(const void* data, std::int64_t length)
{
    return data != nullptr && length >= 8 && std::memcmp(data, kMagic, sizeof kMagic) == 0 ? 1 : 0;
}

std::int64_t qivKestoMorna_GetBodySize(const void* block, std::int64_t length)
{
    if (block == nullptr || length < QIVKESTO_MORNA_HEADER_SIZE)
        return -1;
    const auto* p = static_cast<const std::uint8_t*>(block) + 8;
    return std::int64_t{p[0]} | std::int64_t{p[1]} << 8 | std::int64_t{p[2]} << 16 | std::int64_t{p[3]} << 24;
}

std::int64_t qivKestoMorna_Decompress(const void* stream, std::int64_t streamLength, void* output,
                                      std::int64_t outputLength)
{
    if (stream == nullptr || output == nullptr || streamLength < 0 || outputLength <= 0)
        return 0;
    const auto* in = static_cast<const std::uint8_t*>(stream);
    auto* out = static_cast<std::uint8_t*>(output);
    const auto inAddress = reinterpret_cast<std::uintptr_t>(in);
    const auto outAddress = reinterpret_cast<std::uintptr_t>(out);
    const bool inPlace = outAddress >= inAddress && outAddress < inAddress + static_cast<std::uintptr_t>(streamLength);
    BackwardBits bits(in, streamLength);
    std::int64_t position = outputLength; // bytes below this are still to be produced
    // In place, a write at `first` must stay above the input not yet read.
    auto overlapsInput = [&](std::int64_t first) {
        return inPlace && outAddress + static_cast<std::uintptr_t>(first) <
                              inAddress + static_cast<std::uintptr_t>(bits.UnreadEnd());
    };
    while (position > 0) {
        std::uint32_t flag = 0;
        if (!bits.Read(1, flag))
            return 0;
        if (flag == 0) {
            std::uint32_t literal = 0;
            if (!bits.Read(8, literal) || overlapsInput(position - 1))
                return 0;
            out[--position] = static_cast<std::uint8_t>(literal);
            continue;
        }
        std::uint32_t distance = 0;
        std::int64_t length = 0;
        if (!bits.Read(13, distance) || !ReadLength(bits, length))
            return 0;
        // The source must be output already produced, the copy must fit.
        if (length > position || position - 1 + distance + 3 >= outputLength || overlapsInput(position - length))
            return 0;
        for (std::int64_t i = 0; i < length; ++i) {
            --position;
            out[position] = out[position + distance + 3];
        }
    }
    return outputLength;
}

std::int64_t qivKestoMorna_DecompressWithHead(QivKestoMornaHeadState* state, const void* source,
                                              std::int64_t sourceSize, void* target, std::int64_t targetSize)
{
    if (state == nullptr || source == nullptr || target == nullptr ||
        sourceSize < QIVKESTO_MORNA_HEADER_SIZE + QIVKESTO_MORNA_HEAD_SIZE || targetSize < QIVKESTO_MORNA_HEAD_SIZE)
        return 0;
    const std::int64_t body = qivKestoMorna_GetBodySize(source, sourceSize);
    if (body < 0 || body > targetSize - QIVKESTO_MORNA_HEAD_SIZE)
        return 0;
    const auto* src = static_cast<const std::uint8_t*>(source);
    auto* dst = static_cast<std::uint8_t*>(target);
    // Saved first: in place, the body's output runs over the tail.
    std::memcpy(state->head, src + sourceSize - QIVKESTO_MORNA_HEAD_SIZE, QIVKESTO_MORNA_HEAD_SIZE);
    // An empty body is a block of the raw head alone.
    if (body > 0 &&
        qivKestoMorna_Decompress(source, sourceSize - QIVKESTO_MORNA_HEAD_SIZE, dst + QIVKESTO_MORNA_HEAD_SIZE, body) <= 0)
        return 0;
    std::memmove(dst, state->head, QIVKESTO_MORNA_HEAD_SIZE);
    return body + QIVKESTO_MORNA_HEAD_SIZE;
}

std::int64_t qivKestoMorna_GetSizeWithHead(QivKestoMornaHeadState* state, const void* source, std::int64_t sourceSize,
                                           std::int64_t* size)
{
    static_cast<void>(state);
    const std::int64_t body = qivKestoMorna_GetBodySize(source, sourceSize);
    const std::int64_t total = body < 0 ? -1 : body + QIVKESTO_MORNA_HEAD_SIZE;
    if (size != nullptr)
        *size = total;
    return total;
}
