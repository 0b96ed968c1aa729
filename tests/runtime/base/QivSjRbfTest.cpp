#include <gtest/gtest.h>

#include "runtime/base/QivSjRbf.h"

#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Ring {
    explicit Ring(QivSjRbfConfig config) : work(static_cast<std::size_t>(qivSjRbf_CalculateWorkSize(&config)) + 1)
    {
        rbf = qivSjRbf_Create(&config, work.data() + 1, work.size() - 1);
    }
    ~Ring() { qivSjRbf_Destroy(rbf); }
    std::vector<std::uint8_t> work;
    QivSjRbf* rbf = nullptr;
};

} // namespace

TEST(QivSjRbfTest, WorkSizeAddsHeaderAlignmentCapacityAndExtra)
{
    QivSjRbfConfig config{0, 1000, 24, 32, "rbf"};
    EXPECT_EQ(qivSjRbf_CalculateWorkSize(&config), 88 + 32 + 1000 + 24);
    config.useLock = 1;
    EXPECT_EQ(qivSjRbf_CalculateWorkSize(&config), 160 + 32 + 1000 + 24);
    config.alignment = 3;
    EXPECT_EQ(qivSjRbf_CalculateWorkSize(&config), -1);
    config.alignment = 32;
    std::vector<std::uint8_t> small(160 + 32 + 1000 + 23);
    EXPECT_EQ(qivSjRbf_Create(&config, small.data(), small.size()), nullptr);
}

TEST(QivSjRbfTest, ChunksWrapThroughTheExtraRoomAndStayContiguous)
{
    Ring ring(QivSjRbfConfig{0, 16, 8, 16, "wrap"});
    ASSERT_NE(ring.rbf, nullptr);
    QivSjChunk chunk;
    std::uint8_t next = 0, expect = 0;
    auto write = [&](std::int32_t n) {
        qivSjRbf_GetChunk(ring.rbf, QIVSJ_LINE_FREE, n, &chunk);
        ASSERT_EQ(chunk.size, n);
        for (std::int32_t i = 0; i < n; ++i)
            chunk.data[i] = next++;
        qivSjRbf_PutChunk(ring.rbf, QIVSJ_LINE_DATA, &chunk);
    };
    auto read = [&](std::int32_t n) {
        qivSjRbf_GetChunk(ring.rbf, QIVSJ_LINE_DATA, n, &chunk);
        ASSERT_EQ(chunk.size, n);
        for (std::int32_t i = 0; i < n; ++i)
            EXPECT_EQ(chunk.data[i], expect++);
        qivSjRbf_PutChunk(ring.rbf, QIVSJ_LINE_FREE, &chunk);
    };
    write(12);
    read(12);
    write(8); // crosses the end: 4 bytes mirrored to the start
    write(4);
    EXPECT_EQ(qivSjRbf_GetNumData(ring.rbf, QIVSJ_LINE_DATA), 12);
    EXPECT_EQ(qivSjRbf_GetNumData(ring.rbf, QIVSJ_LINE_FREE), 4);
    read(10); // crosses the end again
    read(2);
    qivSjRbf_Reset(ring.rbf);
    EXPECT_EQ(qivSjRbf_GetNumData(ring.rbf, QIVSJ_LINE_FREE), 16);
    EXPECT_EQ(qivSjRbf_GetNumData(ring.rbf, QIVSJ_LINE_DATA), 0);
}

TEST(QivSjRbfTest, GetIsLimitedUngetRestoresAndSplitDivides)
{
    Ring ring(QivSjRbfConfig{1, 64, 0, 8, "lim"});
    ASSERT_NE(ring.rbf, nullptr);
    EXPECT_STREQ(qivSjRbf_GetName(ring.rbf), "lim");
    QivSjChunk chunk, first, second;
    qivSjRbf_GetChunk(ring.rbf, QIVSJ_LINE_DATA, 10, &chunk);
    EXPECT_EQ(chunk.size, 0);
    qivSjRbf_GetChunk(ring.rbf, QIVSJ_LINE_FREE, 100, &chunk);
    EXPECT_EQ(chunk.size, 64);
    qivSjChunk_Split(&chunk, 40, &first, &second);
    EXPECT_EQ(first.size, 40);
    EXPECT_EQ(second.data, chunk.data + 40);
    EXPECT_EQ(second.size, 24);
    qivSjRbf_PutChunk(ring.rbf, QIVSJ_LINE_DATA, &first);
    qivSjRbf_UngetChunk(ring.rbf, QIVSJ_LINE_FREE, &second);
    EXPECT_EQ(qivSjRbf_GetNumData(ring.rbf, QIVSJ_LINE_FREE), 24);
    EXPECT_EQ(qivSjRbf_GetNumData(ring.rbf, QIVSJ_LINE_DATA), 40);
    qivSjRbf_GetChunk(ring.rbf, QIVSJ_LINE_FREE, 100, &chunk);
    EXPECT_EQ(chunk.data, second.data);
    EXPECT_EQ(chunk.size, 24);
}

TEST(QivSjRbfTest, ConcurrencyProducerAndConsumerSeeEveryByteInOrder)
{
    Ring ring(QivSjRbfConfig{1, 256, 32, 16, "pc"});
    ASSERT_NE(ring.rbf, nullptr);
    constexpr int total = 20000;
    std::thread producer([&] {
        int sent = 0;
        while (sent < total) {
            QivSjChunk chunk;
            qivSjRbf_GetChunk(ring.rbf, QIVSJ_LINE_FREE, 32, &chunk);
            const std::int32_t n = std::min(chunk.size, total - sent);
            for (std::int32_t i = 0; i < n; ++i)
                chunk.data[i] = static_cast<std::uint8_t>(sent + i);
            QivSjChunk used, rest;
            qivSjChunk_Split(&chunk, n, &used, &rest);
            qivSjRbf_PutChunk(ring.rbf, QIVSJ_LINE_DATA, &used);
            if (rest.size > 0)
                qivSjRbf_UngetChunk(ring.rbf, QIVSJ_LINE_FREE, &rest);
            sent += n;
            if (n == 0)
                std::this_thread::yield();
        }
    });
    int received = 0;
    bool inOrder = true;
    while (received < total) {
        QivSjChunk chunk;
        qivSjRbf_GetChunk(ring.rbf, QIVSJ_LINE_DATA, 24, &chunk);
        for (std::int32_t i = 0; i < chunk.size; ++i)
            inOrder = inOrder && chunk.data[i] == static_cast<std::uint8_t>(received + i);
        received += chunk.size;
        if (chunk.size > 0)
            qivSjRbf_PutChunk(ring.rbf, QIVSJ_LINE_FREE, &chunk);
        else
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, total);
}

TEST(QivSjRbfTest, TheRestOfAChunkSplitBehindTheRingsEndGoesBackAndReadsOnInOrder)
{
    // Records of 6 bytes through a ring of 16: every few records one
    // crosses the end, and the reader gives back the rest of what it took,
    // which then begins in the extra room.
    Ring ring(QivSjRbfConfig{0, 16, 16, 16, "split"});
    ASSERT_NE(ring.rbf, nullptr);
    std::uint8_t next = 0;
    std::uint8_t expected = 0;
    int records = 0;
    for (int round = 0; round < 40; ++round) {
        QivSjChunk chunk;
        qivSjRbf_GetChunk(ring.rbf, QIVSJ_LINE_FREE, 7, &chunk);
        for (std::int32_t i = 0; i < chunk.size; ++i)
            chunk.data[i] = next++;
        qivSjRbf_PutChunk(ring.rbf, QIVSJ_LINE_DATA, &chunk);
        for (;;) {
            qivSjRbf_GetChunk(ring.rbf, QIVSJ_LINE_DATA, 1000, &chunk);
            if (chunk.size < 6) {
                qivSjRbf_UngetChunk(ring.rbf, QIVSJ_LINE_DATA, &chunk);
                break;
            }
            QivSjChunk record;
            QivSjChunk rest;
            qivSjChunk_Split(&chunk, 6, &record, &rest);
            qivSjRbf_UngetChunk(ring.rbf, QIVSJ_LINE_DATA, &rest);
            for (std::int32_t i = 0; i < 6; ++i)
                ASSERT_EQ(record.data[i], expected++) << "round " << round;
            qivSjRbf_PutChunk(ring.rbf, QIVSJ_LINE_FREE, &record);
            ++records;
        }
    }
    EXPECT_EQ(records, 40 * 7 / 6);
}
