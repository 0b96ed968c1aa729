#include "tests/runtime/LogCapture.h"

#include "runtime/base/QivSjRbf.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"

#include <gtest/gtest.h>

namespace QivTest {

std::uint64_t ReadBigEndian(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

std::vector<std::uint8_t> DrainMonitorSendBuffer()
{
    std::vector<std::uint8_t> bytes;
    QivSjRbf* ring = qivKestoExMonitor_GetMonitor()->GetSendRingBuffer();
    for (;;) {
        QivSjChunk chunk;
        qivSjRbf_GetChunk(ring, QIVSJ_LINE_DATA, 1 << 20, &chunk);
        if (chunk.size == 0)
            return bytes;
        bytes.insert(bytes.end(), chunk.data, chunk.data + chunk.size);
        qivSjRbf_PutChunk(ring, QIVSJ_LINE_FREE, &chunk);
    }
}

} // namespace QivTest

LogCapture::LogCapture(std::uint32_t categoryMask, bool keepStart)
{
    QivKestoExMonitorConfig config;
    config.communicationBufferSize = 1 << 20;
    EXPECT_TRUE(qivKestoExMonitor_Initialize(&config, nullptr, 0, true));
    // The command that starts a logging session in record mode.
    std::vector<std::uint8_t> start(40, 0);
    start[3] = 40;
    start[5] = QIVKESTO_PACKET_LOG_START;
    start[6] = 8;
    start[19] = 2;
    start[33] = 129;
    for (int i = 0; i < 4; ++i)
        start[34 + std::size_t(i)] = std::uint8_t(categoryMask >> (24 - 8 * i));
    EXPECT_EQ(qivKestoExMonitor_GetMonitor()->ExecuteCommand(start.data(), std::int64_t(start.size())), 1);
    if (!keepStart)
        QivTest::DrainMonitorSendBuffer();
}

LogCapture::~LogCapture() { qivKestoExMonitor_Finalize(); }

std::vector<LogCapture::Record> LogCapture::TakeRecords()
{
    const std::vector<std::uint8_t> bytes = QivTest::DrainMonitorSendBuffer();
    std::vector<Record> records;
    for (std::size_t at = 0; at + 32 <= bytes.size();) {
        const std::size_t size = QivTest::ReadBigEndian(&bytes[at], 4);
        if (size < 32 || at + size > bytes.size())
            break;
        if (QivTest::ReadBigEndian(&bytes[at + 4], 2) == QIVKESTO_PACKET_LOG_RECORD)
            records.push_back({static_cast<std::int32_t>(QivTest::ReadBigEndian(&bytes[at + 16], 2)) - QIVKESTO_LOG_CODE_BASE,
                               QivTest::ReadBigEndian(&bytes[at + 8], 8), QivTest::ReadBigEndian(&bytes[at + 24], 8)});
        at += size;
    }
    return records;
}

std::vector<LogCapture::PlaybackIdRecord> LogCapture::TakePlaybackIds()
{
    constexpr std::int32_t kPlaybackIdApi = 86;
    const std::vector<std::uint8_t> bytes = QivTest::DrainMonitorSendBuffer();
    std::vector<PlaybackIdRecord> records;
    for (std::size_t at = 0; at + 32 <= bytes.size();) {
        const std::size_t size = QivTest::ReadBigEndian(&bytes[at], 4);
        if (size < 32 || at + size > bytes.size())
            break;
        const QivKestoPacketReader reader(&bytes[at], static_cast<std::int64_t>(size));
        if (reader.Valid() && reader.Header().kind == QIVKESTO_PACKET_LOG_RECORD &&
            reader.Header().code == QIVKESTO_LOG_CODE_BASE + kPlaybackIdApi) {
            std::int64_t id = -1;
            std::int64_t parent = -1;
            char text[256];
            EXPECT_TRUE(reader.Integer(51, &id));
            EXPECT_TRUE(reader.Integer(110, &parent));
            PlaybackIdRecord r{static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(parent), {}, {}};
            EXPECT_TRUE(reader.Text(123, text, sizeof text));
            r.kcbName = text;
            EXPECT_TRUE(reader.Text(72, text, sizeof text));
            r.cueName = text;
            records.push_back(std::move(r));
        }
        at += size;
    }
    return records;
}

std::vector<std::int32_t> LogCapture::TakeApiIds()
{
    std::vector<std::int32_t> ids;
    for (const Record& r : TakeRecords())
        ids.push_back(r.apiId);
    return ids;
}
