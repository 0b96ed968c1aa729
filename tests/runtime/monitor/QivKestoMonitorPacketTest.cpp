#include <gtest/gtest.h>

#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using ByteList = std::vector<std::uint8_t>;

// One packet written by the shared writer: the items the test adds, then
// Finish with kind 26.
struct Written {
    ByteList bytes;
    bool finished = false;
};

template <typename AddItems>
Written Write(std::int64_t parameterBytes, AddItems&& add)
{
    Written w;
    w.bytes.assign(static_cast<std::size_t>(qivKestoPacket_SizeFor(parameterBytes)), 0xAA);
    QivKestoPacketWriter writer(w.bytes.data(), static_cast<std::int64_t>(w.bytes.size()));
    add(writer);
    QivKestoPacketHeader header;
    header.kind = QIVKESTO_PACKET_COMMAND;
    header.handleWidth = QIVKESTO_PACKET_HANDLE_WIDTH;
    w.finished = writer.Finish(header);
    return w;
}

ByteList Slice(const ByteList& bytes, std::size_t at, std::size_t n)
{
    return ByteList(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
}

} // namespace

TEST(QivKestoMonitorPacketTest, SizesPaddingAndValueEncodingsAreByteExact)
{
    const Written empty = Write(0, [](QivKestoPacketWriter&) {});
    ASSERT_TRUE(empty.finished);
    EXPECT_EQ(empty.bytes.size(), 32u);
    EXPECT_EQ(qivKestoPacket_Be32(empty.bytes.data()), 32u);
    EXPECT_EQ(Slice(empty.bytes, 18, 2), (ByteList{0, 0})) << "no padding";

    // A u8 item is three parameter bytes: 40 bytes in all, 5 of them
    // padding, all zero.
    const Written one = Write(3, [](QivKestoPacketWriter& w) { w.Integer(QIVKESTO_PARAM_SW, 1); });
    ASSERT_TRUE(one.finished);
    ASSERT_EQ(one.bytes.size(), 40u);
    EXPECT_EQ(Slice(one.bytes, 18, 2), (ByteList{0, 5}));
    EXPECT_EQ(Slice(one.bytes, 32, 3), (ByteList{0, 65, 1}));
    EXPECT_EQ(Slice(one.bytes, 35, 5), ByteList(5, 0));

    struct Case {
        const char* what;
        std::int64_t bytes;
        void (*add)(QivKestoPacketWriter&);
        ByteList value; // after the 2-byte id
    };
    const Case cases[] = {
        {"text", 8, [](QivKestoPacketWriter& w) { w.Text(QIVKESTO_PARAM_PATH, "abc", 4); }, {0, 4, 'a', 'b', 'c', 0}},
        {"absent text", 4, [](QivKestoPacketWriter& w) { w.Text(QIVKESTO_PARAM_PATH, nullptr, 0); }, {0, 0}},
        {"-1 as type 2", 6, [](QivKestoPacketWriter& w) { w.Integer(QIVKESTO_PARAM_REQUEST_ID, std::uint64_t(-1)); },
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"1.0", 6, [](QivKestoPacketWriter& w) { w.Float(QIVKESTO_PARAM_VOLUME, 1.0); }, {0x3F, 0x80, 0, 0}},
        {"handle", 10, [](QivKestoPacketWriter& w) { w.Integer(QIVKESTO_PARAM_DSP_OBJECT, 0x0102030405060708ull); },
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"vector", 14, [](QivKestoPacketWriter& w) { w.Vector(QIVKESTO_PARAM_3D_POS_VECTOR_POSITION, 1.0, 0.0, -2.0); },
         {0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0}},
        // Array elements travel as they lie in memory.
        {"float array", 12, [](QivKestoPacketWriter& w) {
             static const std::uint8_t raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
             w.Array(464, 2, raw);
         },
         {0, 2, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        const Written w = Write(c.bytes, c.add);
        EXPECT_TRUE(w.finished) << c.what;
        EXPECT_EQ(Slice(w.bytes, 34, c.value.size()), c.value) << c.what;
    }
}

TEST(QivKestoMonitorPacketTest, ItemsPastTheDeclaredSizeAreRefusedAndNothingIsWrittenBeyond)
{
    // Room for the header and 8 bytes: a second 6-byte item does not fit.
    ByteList bytes(48, 0xAA);
    QivKestoPacketWriter writer(bytes.data(), 40);
    EXPECT_TRUE(writer.Integer(QIVKESTO_PARAM_REQUEST_ID, 7));
    EXPECT_FALSE(writer.Integer(QIVKESTO_PARAM_REQUEST_ID, 8));
    QivKestoPacketHeader header;
    EXPECT_FALSE(writer.Finish(header));
    EXPECT_EQ(Slice(bytes, 40, 8), ByteList(8, 0xAA)) << "the bytes after the packet are untouched";
}

TEST(QivKestoMonitorPacketTest, ReaderSkipsByHandleWidthAndStopsAtTheEndAndAtUnknownIds)
{
    // A 32-bit sender: its handle is 4 bytes, so the item after it lies 6
    // bytes further.
    ByteList p(64, 0);
    p[3] = 48;
    p[6] = 4;
    p[19] = 7; // padding
    std::size_t at = 32;
    auto id = [&](std::uint16_t v) {
        p[at++] = std::uint8_t(v >> 8);
        p[at++] = std::uint8_t(v);
    };
    id(QIVKESTO_PARAM_DSP_OBJECT);
    p[at++] = 1, p[at++] = 2, p[at++] = 3, p[at++] = 4;
    id(QIVKESTO_PARAM_SW);
    p[at++] = 9;
    // Within the padding: never read, although it looks like an item.
    id(QIVKESTO_PARAM_SW);
    p[at++] = 7;
    QivKestoPacketReader reader(p.data(), static_cast<std::int64_t>(p.size()));
    ASSERT_TRUE(reader.Valid());
    EXPECT_EQ(reader.End(), 41);
    QivKestoPacketItem item;
    ASSERT_TRUE(reader.Next(&item));
    EXPECT_EQ(item.id, QIVKESTO_PARAM_DSP_OBJECT);
    EXPECT_EQ(item.Unsigned(), 0x01020304u);
    ASSERT_TRUE(reader.Next(&item));
    EXPECT_EQ(item.id, QIVKESTO_PARAM_SW);
    EXPECT_EQ(item.Unsigned(), 9u);
    EXPECT_FALSE(reader.Next(&item)) << "reading stops at size - padding";

    // Id 478 closes the table: the reader stops there even with bytes left.
    ByteList q(48, 0);
    q[3] = 48;
    q[6] = 8;
    q[32] = 478 >> 8, q[33] = 478 & 0xFF;
    q[38] = 0, q[39] = QIVKESTO_PARAM_SW, q[40] = 1;
    QivKestoPacketReader stop(q.data(), 48);
    EXPECT_FALSE(stop.Next(&item));
    EXPECT_FALSE(stop.Find(QIVKESTO_PARAM_SW, &item));
}

TEST(QivKestoMonitorPacketTest, CountsThatPointPastThePacketStopTheRead)
{
    for (const std::uint16_t id : {QIVKESTO_PARAM_PATH, std::uint16_t{464}, std::uint16_t{454}}) {
        ByteList p(48, 0);
        p[3] = 48;
        p[6] = 8;
        p[32] = std::uint8_t(id >> 8), p[33] = std::uint8_t(id);
        p[34] = 0xFF, p[35] = 0xF0; // far beyond the 48 bytes
        QivKestoPacketReader reader(p.data(), 48);
        QivKestoPacketItem item;
        EXPECT_FALSE(reader.Next(&item)) << id;
        char text[8];
        EXPECT_FALSE(reader.Text(id, text, sizeof text)) << id;
    }
    // Headers that cannot be read as a packet.
    ByteList h(32, 0);
    EXPECT_FALSE(QivKestoPacketReader(h.data(), 32).Valid()) << "size 0";
    h[3] = 40;
    EXPECT_FALSE(QivKestoPacketReader(h.data(), 32).Valid()) << "size beyond the bytes at hand";
    h[3] = 32;
    h[19] = 1;
    EXPECT_FALSE(QivKestoPacketReader(h.data(), 32).Valid()) << "padding beyond the items";
}

TEST(QivKestoMonitorPacketTest, TextsAreCutToTheirBuffersAndEndAtTheirNul)
{
    const Written w = Write(16, [](QivKestoPacketWriter& writer) { writer.Text(QIVKESTO_PARAM_PATH, "abcdefghij", 11); });
    QivKestoPacketReader reader(w.bytes.data(), static_cast<std::int64_t>(w.bytes.size()));
    char small[4];
    ASSERT_TRUE(reader.Text(QIVKESTO_PARAM_PATH, small, sizeof small));
    EXPECT_STREQ(small, "abc");
    // A text whose length field is larger than the text: only its own
    // bytes are written, zeros after them.
    const Written longer = Write(12, [](QivKestoPacketWriter& writer) { writer.Text(QIVKESTO_PARAM_PATH, "ab", 8); });
    EXPECT_EQ(Slice(longer.bytes, 34, 10), (ByteList{0, 8, 'a', 'b', 0, 0, 0, 0, 0, 0}));
}

TEST(QivKestoMonitorPacketTest, ChunksOverASocketAreFullOrRoundedUpToThirtyTwo)
{
    EXPECT_EQ(qivKestoPacket_SocketChunkBytes(1048545), QIVKESTO_PACKET_CHUNK_DATA_SIZE);
    EXPECT_EQ(qivKestoPacket_SocketChunkBytes(1048545 - QIVKESTO_PACKET_CHUNK_DATA_SIZE), 32);
    EXPECT_EQ(qivKestoPacket_SocketChunkBytes(1048544), 1048544);
    EXPECT_EQ(qivKestoPacket_SocketChunkBytes(33), 64);
    std::uint8_t header[32];
    qivKestoPacket_PutChunkHeader(header, 55, 0x80000003u, 32);
    QivKestoPacketHeader h;
    ASSERT_TRUE(qivKestoPacket_GetHeader(header, 32, &h));
    EXPECT_EQ(h.size, 64u);
    EXPECT_EQ(h.kind, 55);
    EXPECT_EQ(h.handleWidth, 0);
    EXPECT_EQ(h.targetId, 0x80000003u);
}
