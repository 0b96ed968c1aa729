#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/utilities/QuickDigest.h"

namespace {

using Qivx::Sprock::QuickDigest;

std::string DigestInPieces(std::string_view bytes, std::size_t piece)
{
    QuickDigest digest;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        digest.Add(bytes.substr(at, piece));
    return digest.Hex();
}

std::string Bytes(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return text;
}

// Short values are copied, long runs mixed where they lie: however the
// stream is cut, and at every length around the buffer's and a block's
// edges, the digest is that of the bytes.
TEST(QuickDigest, TheDigestIsTheBytesWhereverTheStreamIsCut)
{
    for (const std::size_t size : {0, 1, 31, 32, 33, 2047, 2048, 2049, 4096 + 5, 100000}) {
        const std::string bytes = Bytes(size);
        const std::string whole = DigestInPieces(bytes, bytes.size() + 1);
        EXPECT_EQ(whole.size(), 32u);
        for (const std::size_t piece : {1, 3, 16, 17, 32, 2048, 5000})
            EXPECT_EQ(DigestInPieces(bytes, piece), whole) << size << " bytes in pieces of " << piece;
        QuickDigest byBytes;
        for (const char byte : bytes)
            byBytes.AddByte(byte);
        EXPECT_EQ(byBytes.Hex(), whole) << size << " bytes one by one";
        // Copied into its room a whole word at a time, the word's tail
        // beyond each piece left untaken; added where no room is given.
        for (const std::size_t piece : {1, 5, 16}) {
            QuickDigest byRoom;
            const std::string padded = bytes + std::string(QuickDigest::kSlack, '\x5a');
            for (std::size_t at = 0; at < bytes.size(); at += piece) {
                const std::size_t taken = std::min(piece, bytes.size() - at);
                if (char* to = byRoom.Room(taken)) {
                    std::memcpy(to, padded.data() + at, QuickDigest::kSlack);
                    byRoom.Took(taken);
                } else {
                    byRoom.Add(std::string_view(bytes).substr(at, taken));
                }
            }
            EXPECT_EQ(byRoom.Hex(), whole) << size << " bytes through its room in pieces of " << piece;
        }
    }
}

// The tail is filled with zeros before it is mixed: the length tells a
// stream from the same one with zeros after it; one bit anywhere tells two
// streams apart.
TEST(QuickDigest, TrailingZerosAndOneBitChangeTheDigest)
{
    const std::string bytes = Bytes(5000);
    const std::string digest = DigestInPieces(bytes, 5000);
    EXPECT_NE(DigestInPieces(bytes + std::string(1, '\0'), 5001), digest);
    EXPECT_NE(DigestInPieces(std::string(), 1), DigestInPieces(std::string(1, '\0'), 1));
    for (const std::size_t at : {0, 31, 2048, 4999}) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 1);
        EXPECT_NE(DigestInPieces(changed, 5000), digest) << "bit 0 of byte " << at;
    }
}

} // namespace
