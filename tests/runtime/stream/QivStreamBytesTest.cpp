#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/stream/QivStreamBytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutBe(Bytes& b, std::size_t at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        b[at + std::size_t(i)] = std::uint8_t(value >> (8 * (bytes - 1 - i)));
    }
}

void PutLe(Bytes& b, std::size_t at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        b[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    }
}

// 2 channels at 32000 Hz, 18-byte frames of 4-bit codes, a 48-byte header.
Bytes ZelHead()
{
    Bytes b(2048, 0);
    PutBe(b, 0, 0x8000, 2);
    PutBe(b, 2, 44, 2);
    b[5] = 18;
    b[6] = 4;
    b[7] = 2;
    PutBe(b, 8, 32000, 4);
    return b;
}

// 1 channel at 44100 Hz, frames of 256 bytes, a 96-byte header.
Bytes XpaHead()
{
    Bytes b(2048, 0);
    b[0] = 'X' | 0x80;
    b[1] = 'P' | 0x80;
    b[2] = 'A' | 0x80;
    b[3] = 0x80;
    PutBe(b, 6, 96, 2);
    b[12] = 1;
    PutBe(b, 13, 44100, 3);
    PutBe(b, 28, 256, 2);
    return b;
}

// 16-bit stereo at 48000 Hz with a "LIST" chunk before "data".
Bytes RiffHead()
{
    Bytes b(2048, 0);
    const char* tags[] = {"RIFF", "WAVE", "fmt ", "LIST", "data"};
    std::copy(tags[0], tags[0] + 4, b.begin());
    PutLe(b, 4, 100000, 4);
    std::copy(tags[1], tags[1] + 4, b.begin() + 8);
    std::copy(tags[2], tags[2] + 4, b.begin() + 12);
    PutLe(b, 16, 16, 4);
    PutLe(b, 20, 1, 2);
    PutLe(b, 22, 2, 2);
    PutLe(b, 24, 48000, 4);
    PutLe(b, 32, 4, 2);
    PutLe(b, 34, 16, 2);
    std::copy(tags[3], tags[3] + 4, b.begin() + 36);
    PutLe(b, 40, 5, 4); // odd: one pad byte follows
    std::copy(tags[4], tags[4] + 4, b.begin() + 50);
    PutLe(b, 54, 90000, 4);
    return b;
}

std::int32_t Calc(const Bytes& b, std::int32_t milliseconds, std::int32_t length = 2048)
{
    return CalcStreamBytesForTime(b.data(), length, milliseconds);
}

TEST(QivStreamBytes, HeaderAndWholeBlocksOfEachFormat)
{
    EXPECT_EQ(Calc(ZelHead(), 10), 48 + 10 * 36) << "320 samples, 32 per frame";
    EXPECT_EQ(Calc(ZelHead(), 11), 48 + 11 * 36) << "352 samples";
    EXPECT_EQ(Calc(ZelHead(), 0), 48);
    EXPECT_EQ(Calc(ZelHead(), -5), 48) << "a negative time covers nothing";
    EXPECT_EQ(Calc(XpaHead(), 100), 96 + 5 * 256) << "4410 samples, 1024 per frame";
    Bytes plainXpa = XpaHead();
    plainXpa[0] = 'X';
    plainXpa[1] = 'P';
    plainXpa[2] = 'A';
    plainXpa[3] = 0;
    EXPECT_EQ(Calc(plainXpa, 100), 96 + 5 * 256);
    EXPECT_EQ(Calc(RiffHead(), 100), 58 + 4800 * 4);
    EXPECT_EQ(Calc(RiffHead(), 1), 58 + 48 * 4);
}

TEST(QivStreamBytes, UnknownOrShortHeadersGiveMinusOne)
{
    Bytes opus(2048, 0);
    std::copy_n("OggS", 4, opus.begin());
    EXPECT_EQ(Calc(opus, 100), -1);
    EXPECT_EQ(Calc(ZelHead(), 100, 43), -1);
    EXPECT_EQ(Calc(ZelHead(), 100, 44), 48 + 100 * 36);
    EXPECT_EQ(CalcStreamBytesForTime(nullptr, 2048, 100), -1);
    Bytes noRate = ZelHead();
    PutBe(noRate, 8, 0, 4);
    EXPECT_EQ(Calc(noRate, 100), -1);
    EXPECT_EQ(Calc(RiffHead(), 100, 50), -1) << "the data chunk lies beyond the bytes given";
    Bytes huge = XpaHead();
    PutBe(huge, 28, 0xFFFF, 2);
    EXPECT_EQ(Calc(huge, 2000000000), -1) << "a count beyond 32 bits";
}

} // namespace
