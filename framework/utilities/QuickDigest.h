#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace Qivx::Sprock {

// `size` bytes, from one to two words of them, as the word at each end.
template <class Word> void CopyInTwoWords(char* to, const char* from, std::size_t size)
{
    Word head = 0;
    Word tail = 0;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
}

// A 128-bit digest of a byte stream (its length too), far cheaper than MD5:
// equal digests tell equal bytes wherever no one crafts a collision, which
// is all a build's change test asks. The bytes are gathered a few KB at a
// time and mixed in blocks of four words, each word into a lane of its own,
// so that adding a value is a copy and the lanes' multiplications do not
// wait on each other. However the stream is cut into calls, the digest is
// the same.
class QuickDigest {
public:
    void Add(std::string_view bytes)
    {
        // Most values are a few bytes: copied without a call.
        if (const std::size_t size = bytes.size(); size <= 16 && size < kBufferSize - used_) {
            char* const to = buffer_.data() + used_;
            const char* const from = bytes.data();
            // Two words that may overlap, each loaded before it is stored:
            // a copy byte by byte reads its place again after every byte.
            if (size >= 8) {
                CopyInTwoWords<std::uint64_t>(to, from, size);
            } else if (size >= 4) {
                CopyInTwoWords<std::uint32_t>(to, from, size);
            } else {
                for (std::size_t i = 0; i < size; ++i)
                    to[i] = from[i];
            }
            used_ += size;
            return;
        }
        while (!bytes.empty()) {
            // Whole blocks of a long run are mixed where they lie.
            if (used_ == 0 && bytes.size() >= kBufferSize) {
                const std::size_t blocks = bytes.size() / kBlock;
                MixBlocks(bytes.data(), blocks);
                total_ += blocks * kBlock;
                bytes.remove_prefix(blocks * kBlock);
                continue;
            }
            const std::size_t room = kBufferSize - used_;
            const std::size_t take = std::min(room, bytes.size());
            std::memcpy(buffer_.data() + used_, bytes.data(), take);
            used_ += take;
            bytes.remove_prefix(take);
            if (used_ == kBufferSize)
                MixBuffer();
        }
    }
    // Where the next `size` bytes go when they fit before the buffer must be
    // mixed (null otherwise), with kSlack bytes more that may be written and
    // are not taken: a caller copying many small pieces copies each as a
    // whole word and then tells how many bytes it took.
    char* Room(std::size_t size) { return size <= kBufferSize - used_ ? buffer_.data() + used_ : nullptr; }
    void Took(std::size_t size) { used_ += size; }
    static constexpr std::size_t kSlack = 16;

    void AddByte(char byte)
    {
        if (used_ == kBufferSize)
            MixBuffer();
        buffer_[used_++] = byte;
    }
    // 32 hexadecimal digits.
    std::string Hex()
    {
        // The last block filled with zeros; the count of bytes tells it apart.
        total_ += used_;
        if (const std::size_t tail = used_ % kBlock; tail != 0) {
            std::memset(buffer_.data() + used_, 0, kBlock - tail);
            used_ += kBlock - tail;
        }
        MixBlocks(buffer_.data(), used_ / kBlock);
        used_ = 0;
        MixLane(0, total_);
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            a = Final(a ^ a_[lane]) + lane;
            b = Final(b ^ b_[lane] ^ a);
        }
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string text;
        for (std::uint64_t lane : {a, b})
            for (int shift = 60; shift >= 0; shift -= 4)
                text += kDigits[(lane >> shift) & 15];
        return text;
    }

private:
    static constexpr std::size_t kLanes = 4;
    static constexpr std::size_t kBlock = kLanes * sizeof(std::uint64_t);
    static constexpr std::size_t kBufferSize = 64 * kBlock;
    void MixBuffer()
    {
        total_ += used_;
        MixBlocks(buffer_.data(), used_ / kBlock);
        used_ = 0;
    }
    void MixBlocks(const char* from, std::size_t blocks)
    {
        for (std::size_t block = 0; block < blocks; ++block)
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
                std::uint64_t word = 0;
                std::memcpy(&word, from + block * kBlock + lane * sizeof word, sizeof word);
                MixLane(lane, word);
            }
    }
    void MixLane(std::size_t lane, std::uint64_t word)
    {
        std::uint64_t a = (a_[lane] ^ word) * 0x9E3779B97F4A7C15ull;
        a_[lane] = a ^ (a >> 29);
        const std::uint64_t b = (b_[lane] + word) * 0xC2B2AE3D27D4EB4Full;
        b_[lane] = (b << 31) | (b >> 33);
    }
    static std::uint64_t Final(std::uint64_t value)
    {
        value ^= value >> 33;
        value *= 0xFF51AFD7ED558CCDull;
        value ^= value >> 33;
        value *= 0xC4CEB9FE1A85EC53ull;
        return value ^ (value >> 33);
    }
    std::array<std::uint64_t, kLanes> a_{0x6A09E667F3BCC908ull, 0x3C6EF372FE94F82Bull, 0x510E527FADE682D1ull,
                                         0x1F83D9ABFB41BD6Bull};
    std::array<std::uint64_t, kLanes> b_{0xBB67AE8584CAA73Bull, 0xA54FF53A5F1D36F1ull, 0x9B05688C2B3E6C1Full,
                                         0x5BE0CD19137E2179ull};
    std::array<char, kBufferSize + kSlack> buffer_{};
    std::size_t used_ = 0;
    std::uint64_t total_ = 0;
};

} // namespace Qivx::Sprock
