#include "platform/uuid/Uuid.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

namespace Qivx::Platform {

namespace {

bool ReadDevice(unsigned char* out, std::size_t size)
{
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd, out + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return done == size;
}

// ---------------------------------------------------------------- ChaCha20

inline std::uint32_t Rotate(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

void StoreLittleEndian(unsigned char* out, std::uint32_t value)
{
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

std::uint32_t LoadLittleEndian(const unsigned char* in)
{
    return std::uint32_t{in[0]} | (std::uint32_t{in[1]} << 8) | (std::uint32_t{in[2]} << 16) |
           (std::uint32_t{in[3]} << 24);
}

// `Blocks` consecutive 64-byte blocks of the ChaCha20 stream for a key, from
// block counter 0 with a zero nonce (every key is used for one buffer only).
// The blocks are worked side by side, word by word, which the compiler turns
// into vector operations.
template <std::size_t Blocks>
class ChaChaBlocks {
public:
    static void Make(const std::uint32_t key[8], unsigned char* out)
    {
        std::uint32_t x[16][Blocks];
        for (std::size_t i = 0; i < Blocks; ++i) {
            x[0][i] = 0x61707865;
            x[1][i] = 0x3320646e;
            x[2][i] = 0x79622d32;
            x[3][i] = 0x6b206574;
            for (int word = 0; word < 8; ++word)
                x[4 + word][i] = key[word];
            x[12][i] = static_cast<std::uint32_t>(i);
            x[13][i] = x[14][i] = x[15][i] = 0;
        }
        std::uint32_t input[16][Blocks];
        std::memcpy(input, x, sizeof x);
        for (int round = 0; round < 10; ++round) {
            QuarterRound<0, 4, 8, 12>(x);
            QuarterRound<1, 5, 9, 13>(x);
            QuarterRound<2, 6, 10, 14>(x);
            QuarterRound<3, 7, 11, 15>(x);
            QuarterRound<0, 5, 10, 15>(x);
            QuarterRound<1, 6, 11, 12>(x);
            QuarterRound<2, 7, 8, 13>(x);
            QuarterRound<3, 4, 9, 14>(x);
        }
        for (std::size_t i = 0; i < Blocks; ++i)
            for (int word = 0; word < 16; ++word)
                StoreLittleEndian(out + 64 * i + 4 * word, x[word][i] + input[word][i]);
    }

private:
    template <int A, int B, int C, int D>
    static void QuarterRound(std::uint32_t (&x)[16][Blocks])
    {
        for (std::size_t i = 0; i < Blocks; ++i) {
            x[A][i] += x[B][i];
            x[D][i] = Rotate(x[D][i] ^ x[A][i], 16);
            x[C][i] += x[D][i];
            x[B][i] = Rotate(x[B][i] ^ x[C][i], 12);
            x[A][i] += x[B][i];
            x[D][i] = Rotate(x[D][i] ^ x[A][i], 8);
            x[C][i] += x[D][i];
            x[B][i] = Rotate(x[B][i] ^ x[C][i], 7);
        }
    }
};

// Counts forks, so that a child process never hands out the bytes its parent
// will also hand out.
std::atomic<unsigned> forkGeneration{0};

void OnFork()
{
    forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

// A per-thread stream generator seeded from the system's source. Each buffer
// is made with a fresh key taken from the start of the previous buffer and
// every handed-out byte is wiped, so that the state never reveals earlier
// output.
class StreamGenerator {
public:
    ~StreamGenerator() { Wipe(); }

    bool Fill(unsigned char* out, std::size_t size)
    {
        const unsigned generation = forkGeneration.load(std::memory_order_relaxed);
        if (!seeded_ || generation != generation_) {
            if (!Seed())
                return false;
            generation_ = generation;
        }
        while (size > 0) {
            if (used_ == sizeof buffer_)
                Refill();
            const std::size_t take = std::min(size, sizeof buffer_ - used_);
            std::memcpy(out, buffer_ + used_, take);
            std::memset(buffer_ + used_, 0, take);
            used_ += take;
            out += take;
            size -= take;
        }
        return true;
    }

private:
    static constexpr std::size_t kBlocks = 16;
    static constexpr std::size_t kKeyBytes = 32;

    bool Seed()
    {
        unsigned char seed[kKeyBytes];
        if (!FillRandomBytes(seed, sizeof seed))
            return false;
        for (int i = 0; i < 8; ++i)
            key_[i] = LoadLittleEndian(seed + 4 * i);
        std::memset(seed, 0, sizeof seed);
        seeded_ = true;
        Refill();
        return true;
    }

    void Refill()
    {
        ChaChaBlocks<kBlocks>::Make(key_, buffer_);
        for (int i = 0; i < 8; ++i)
            key_[i] = LoadLittleEndian(buffer_ + 4 * i);
        std::memset(buffer_, 0, kKeyBytes);
        used_ = kKeyBytes;
    }

    void Wipe()
    {
        volatile unsigned char* bytes = buffer_;
        for (std::size_t i = 0; i < sizeof buffer_; ++i)
            bytes[i] = 0;
        volatile std::uint32_t* words = key_;
        for (int i = 0; i < 8; ++i)
            words[i] = 0;
    }

    std::uint32_t key_[8] = {};
    unsigned char buffer_[64 * kBlocks] = {};
    std::size_t used_ = sizeof buffer_;
    unsigned generation_ = 0;
    bool seeded_ = false;
};

} // namespace

bool FillRandomBytes(void* bytes, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::getrandom(out + done, size - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno == ENOSYS && ReadDevice(out + done, size - done);
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool FillFastRandomBytes(void* bytes, std::size_t size)
{
    static const bool registered = [] { return ::pthread_atfork(nullptr, nullptr, &OnFork) == 0; }();
    (void)registered;
    thread_local StreamGenerator generator;
    return generator.Fill(static_cast<unsigned char*>(bytes), size);
}

} // namespace Qivx::Platform
