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

inline void QuarterRound(std::uint32_t* x, int a, int b, int c, int d)
{
    x[a] += x[b];
    x[d] = Rotate(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = Rotate(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = Rotate(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = Rotate(x[b] ^ x[c], 7);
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

// One 64-byte block of the ChaCha20 stream for a key, a block counter and a
// zero nonce (every key is used for one buffer only).
void ChaChaBlock(const std::uint32_t key[8], std::uint32_t counter, unsigned char out[64])
{
    const std::uint32_t input[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, key[0], key[1], key[2], key[3],
                                     key[4],     key[5],     key[6],     key[7],     counter, 0,     0,     0};
    std::uint32_t x[16];
    std::memcpy(x, input, sizeof x);
    for (int round = 0; round < 10; ++round) {
        QuarterRound(x, 0, 4, 8, 12);
        QuarterRound(x, 1, 5, 9, 13);
        QuarterRound(x, 2, 6, 10, 14);
        QuarterRound(x, 3, 7, 11, 15);
        QuarterRound(x, 0, 5, 10, 15);
        QuarterRound(x, 1, 6, 11, 12);
        QuarterRound(x, 2, 7, 8, 13);
        QuarterRound(x, 3, 4, 9, 14);
    }
    for (int i = 0; i < 16; ++i)
        StoreLittleEndian(out + 4 * i, x[i] + input[i]);
}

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
        for (std::size_t block = 0; block < kBlocks; ++block)
            ChaChaBlock(key_, static_cast<std::uint32_t>(block), buffer_ + 64 * block);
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
