#include <gtest/gtest.h>

#include "runtime/codec/QivKestoMorna.h"

#include <cstring>
#include <vector>

namespace {

// Lays out bits in the order the decoder reads them: the stream's last byte
// first, most significant bit first.
class StreamBuilder {
public:
    StreamBuilder& Bits(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bits_.push_back(((value >> i) & 1) != 0);
        return *this;
    }
    StreamBuilder& Literal(std::uint8_t byte) { return Bits(0, 1).Bits(byte, 8); }
    StreamBuilder& Reference(std::uint32_t distance) { return Bits(1, 1).Bits(distance, 13); }

    std::vector<std::uint8_t> Build() const
    {
        std::vector<std::uint8_t> bytes((bits_.size() + 7) / 8);
        for (std::size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i])
                bytes[bytes.size() - 1 - i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        return bytes;
    }

private:
    std::vector<bool> bits_;
};

std::vector<std::uint8_t> Block(const std::vector<std::uint8_t>& stream, std::uint32_t body,
                                const std::vector<std::uint8_t>& head)
{
    std::vector<std::uint8_t> block = {'Q', 'I', 'V', 'M', 'O', 'R', 'N', 'A'};
    for (int i = 0; i < 4; ++i)
        block.push_back(static_cast<std::uint8_t>(body >> (8 * i)));
    block.insert(block.end(), stream.begin(), stream.end());
    block.insert(block.end(), head.begin(), head.end());
    return block;
}

} // namespace

TEST(QivKestoMornaTest, DetectsTheMagicAndReadsTheSize)
{
    const char seven[] = "QIVMORN";
    EXPECT_EQ(qivKestoMorna_IsCompressed(seven, 7), 0);
    EXPECT_EQ(qivKestoMorna_IsCompressed("QIVMORNA", 8), 1);
    const std::uint8_t header[12] = {'Q', 'I', 'V', 'M', 'O', 'R', 'N', 'A', 0x34, 0x12, 0, 0};
    EXPECT_EQ(qivKestoMorna_GetBodySize(header, 12), 0x1234);
    EXPECT_EQ(qivKestoMorna_GetBodySize(header, 11), -1);
}

TEST(QivKestoMornaTest, ReferencesRepeatTheOutputAboveThem)
{
    // Output is produced back to front: "abc" first, then a copy of it.
    const auto stream = StreamBuilder().Literal('c').Literal('b').Literal('a').Reference(0).Bits(0, 2).Build();
    std::vector<std::uint8_t> out(6);
    ASSERT_EQ(qivKestoMorna_Decompress(stream.data(), static_cast<std::int64_t>(stream.size()), out.data(), 6), 6);
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcabc");
}

TEST(QivKestoMornaTest, LongLengthsAddUpTheirBytes)
{
    // Lengths 3, 7, 31, then 255, 255, 10: 44 + 520.
    const auto stream = StreamBuilder()
                            .Literal('z')
                            .Literal('y')
                            .Literal('x')
                            .Reference(0)
                            .Bits(3, 2)
                            .Bits(7, 3)
                            .Bits(31, 5)
                            .Bits(255, 8)
                            .Bits(255, 8)
                            .Bits(10, 8)
                            .Build();
    std::vector<std::uint8_t> out(567);
    ASSERT_EQ(qivKestoMorna_Decompress(stream.data(), static_cast<std::int64_t>(stream.size()), out.data(), 567), 567);
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], "xyz"[i % 3]) << i;
}

TEST(QivKestoMornaTest, CorruptStreamsFailWithZero)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> stream;
        std::int64_t outputLength;
    };
    const Case cases[] = {
        {"reference before any output", StreamBuilder().Reference(0).Bits(0, 2).Build(), 3},
        {"reference above the output end", StreamBuilder().Literal('a').Reference(5).Bits(0, 2).Build(), 4},
        {"copy longer than the room left", StreamBuilder().Literal('a').Literal('b').Literal('c').Reference(0).Bits(2, 2).Build(), 6},
        {"stream ends before the output is full", StreamBuilder().Literal('a').Build(), 2},
        {"empty stream", {}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(c.outputLength));
        EXPECT_EQ(qivKestoMorna_Decompress(c.stream.data(), static_cast<std::int64_t>(c.stream.size()), out.data(),
                                           c.outputLength),
                  0)
            << c.what;
    }
}

TEST(QivKestoMornaTest, HeadWrapperPutsTheRawTailFirst)
{
    std::vector<std::uint8_t> head(256);
    for (std::size_t i = 0; i < head.size(); ++i)
        head[i] = static_cast<std::uint8_t>(255 - i);
    QivKestoMornaHeadState state;

    const auto empty = Block({}, 0, head);
    std::vector<std::uint8_t> target(256);
    EXPECT_EQ(qivKestoMorna_GetSizeWithHead(&state, empty.data(), static_cast<std::int64_t>(empty.size()), nullptr), 256);
    EXPECT_EQ(qivKestoMorna_DecompressWithHead(&state, empty.data(), static_cast<std::int64_t>(empty.size()),
                                               target.data(), 256),
              256);
    EXPECT_EQ(target, head);

    const auto block = Block(StreamBuilder().Literal('q').Literal('p').Build(), 2, head);
    std::vector<std::uint8_t> out(258);
    std::int64_t size = 0;
    EXPECT_EQ(qivKestoMorna_GetSizeWithHead(&state, block.data(), static_cast<std::int64_t>(block.size()), &size), 258);
    EXPECT_EQ(size, 258);
    ASSERT_EQ(qivKestoMorna_DecompressWithHead(&state, block.data(), static_cast<std::int64_t>(block.size()),
                                               out.data(), 258),
              258);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
    EXPECT_EQ(out[256], 'p');
    EXPECT_EQ(out[257], 'q');
    // A target too small for the declared size is refused, not overrun.
    EXPECT_EQ(qivKestoMorna_DecompressWithHead(&state, block.data(), static_cast<std::int64_t>(block.size()),
                                               out.data(), 257),
              0);
}
