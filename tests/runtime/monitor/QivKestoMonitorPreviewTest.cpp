#include <gtest/gtest.h>

#include "runtime/base/QivSjRbf.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/monitor/QivKestoExMonitor.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "runtime/monitor/QivKestoMonitorPreview.h"
#include "runtime/playback/QivKestoEx.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/SampleKcf.h"

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A preview command or upload packet, written by the shared writer.
Bytes Packet(std::uint16_t kind, std::uint16_t code, std::uint32_t target,
             std::initializer_list<std::pair<std::uint16_t, std::uint64_t>> integers = {})
{
    std::int64_t bytes = 0;
    for (const auto& item : integers)
        bytes += qivKestoPacket_ItemBytes(item.first);
    Bytes out(static_cast<std::size_t>(qivKestoPacket_SizeFor(bytes)));
    QivKestoPacketWriter writer(out.data(), static_cast<std::int64_t>(out.size()));
    for (const auto& item : integers)
        writer.Integer(item.first, item.second);
    QivKestoPacketHeader header;
    header.kind = kind;
    header.code = code;
    header.targetId = target;
    header.handleWidth = QIVKESTO_PACKET_HANDLE_WIDTH;
    writer.Finish(header);
    return out;
}

Bytes Chunk(std::uint16_t kind, std::uint32_t target, const Bytes& data)
{
    Bytes out(32 + data.size());
    qivKestoPacket_PutChunkHeader(out.data(), kind, target, static_cast<std::int64_t>(data.size()));
    std::copy(data.begin(), data.end(), out.begin() + 32);
    return out;
}

class QivKestoMonitorPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivKestoExMonitorConfig config;
        config.communicationBufferSize = 65536;
        ASSERT_TRUE(qivKestoExMonitor_Initialize(&config, nullptr, 0, true));
        monitor = qivKestoExMonitor_GetMonitor();
        qivKestoMonitor_SetPreviewDevice(&harness.Device());
    }
    void TearDown() override
    {
        monitor->TearDownPreview();
        qivKestoMonitor_SetPreviewDevice(nullptr);
        qivKestoExMonitor_Finalize();
    }
    int Execute(Bytes packet, bool fromSocket = false)
    {
        return qivKestoMonitor_ExecutePacket(monitor, packet.data(), static_cast<std::int64_t>(packet.size()),
                                             fromSocket);
    }
    // The kinds the monitor has written since the last call, in order.
    std::vector<std::uint16_t> Written()
    {
        std::vector<std::uint16_t> kinds;
        QivSjChunk chunk;
        qivSjRbf_GetChunk(monitor->GetSendRingBuffer(), QIVSJ_LINE_DATA, 0x7FFFFFFF, &chunk);
        for (std::int32_t at = 0; at + 32 <= chunk.size;) {
            const QivKestoPacketReader reader(chunk.data + at, chunk.size - at);
            if (!reader.Valid())
                break;
            kinds.push_back(reader.Header().kind);
            if (reader.Header().kind == QIVKESTO_PACKET_VERSION)
                versionTarget = reader.Header().targetId;
            if (reader.Header().kind == QIVKESTO_PACKET_TRANSFER_RESULT) {
                std::int64_t result = -1;
                reader.Integer(QIVKESTO_PARAM_RESULT, &result);
                results.push_back(static_cast<int>(result));
            }
            at += static_cast<std::int32_t>(reader.Header().size);
        }
        if (chunk.size > 0)
            qivSjRbf_PutChunk(monitor->GetSendRingBuffer(), QIVSJ_LINE_FREE, &chunk);
        return kinds;
    }
    void SetUpPreview()
    {
        ASSERT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1000, 0, {{QIVKESTO_PARAM_THREAD_MODEL, 2}})), 1);
        ASSERT_TRUE(qivKestoMonitor_IsPreviewSetUp());
        Written();
    }
    OfflineHarness harness;
    QivKestoMonitorLoc* monitor = nullptr;
    std::uint32_t versionTarget = 0;
    std::vector<int> results;
};

} // namespace

TEST_F(QivKestoMonitorPreviewTest, WithoutAPreviewCommandsAreRefusedAndTheSessionEnds)
{
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION)), 1);
    EXPECT_EQ(Written(), std::vector<std::uint16_t>{QIVKESTO_PACKET_VERSION});
    EXPECT_EQ(versionTarget, QIVKESTO_PROTOCOL_VERSION);

    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1006, 0x80000001u)), 0);
    EXPECT_EQ(harness.ErrorIds(), std::vector<std::string>{"W2025011510"});
    EXPECT_EQ(Written(), (std::vector<std::uint16_t>{QIVKESTO_PACKET_CLOSE, QIVKESTO_PACKET_CLOSE_SECOND}));
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION)), 0)
        << "once refused, the session takes nothing more";
    monitor->SetPeerDetached(0);
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION)), 1) << "a new session";
}

TEST_F(QivKestoMonitorPreviewTest, OperationsTheRuntimeLacksAndAddressesFromAfarAreRefusedByCode)
{
    SetUpPreview();
    EXPECT_EQ(qivKestoMonitor_GetPreviewCommandState(1017), QivKestoPreviewCommandState::NotYet);
    EXPECT_EQ(qivKestoMonitor_GetPreviewCommandState(1026), QivKestoPreviewCommandState::Executed);
    EXPECT_EQ(qivKestoMonitor_GetPreviewCommandState(1019), QivKestoPreviewCommandState::Unknown);
    harness.ClearErrors();
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1017, 0)), 0);
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1094, 0, {{QIVKESTO_PARAM_DSP_OBJECT, 0x1234}}), true), 0);
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1021, 0x80000001u)), 0);
    EXPECT_EQ(harness.ErrorIds(), (std::vector<std::string>{"W2025011513", "W2025011512", "W2025011514"}));
    // Refusals of what cannot be done leave the session open.
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1006, 0x80000001u)), 1);
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_COMMAND, 1026, 0x80000009u)), 0) << "no such player";
}

TEST_F(QivKestoMonitorPreviewTest, UploadsAreAnsweredAndAConfigurationUpdatesInPlace)
{
    SetUpPreview();
    Bytes kcf = QivTest::ReadSampleKcf();
    ASSERT_FALSE(kcf.empty());
    const auto size = static_cast<std::uint64_t>(kcf.size());
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_KCF_DATA, 0, 0, {{QIVKESTO_PARAM_SIZE, size}})), 1);
    // Over a socket the last chunk comes filled to a multiple of 32.
    Bytes filled = kcf;
    filled.resize((kcf.size() + 31) / 32 * 32, 0);
    EXPECT_EQ(Execute(Chunk(QIVKESTO_PACKET_KCF_DATA + 2, 0, filled)), 1);
    EXPECT_EQ(qivKestoExKcf_IsRegistered(0), 1);

    // The same tables again: read in place.
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_KCF_UPDATE, 1015, 0x80000000u, {{QIVKESTO_PARAM_SIZE, size}})), 1);
    EXPECT_EQ(Execute(Chunk(QIVKESTO_PACKET_KCF_UPDATE + 2, 0x80000000u, kcf)), 1);
    EXPECT_EQ(qivKestoExKcf_IsRegistered(0), 1);

    // Nothing announced, far too much announced, a chunk of another upload.
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_NEW_KCB_DATA, 1015, 0x80000001u, {{QIVKESTO_PARAM_SIZE, 0}})), 0);
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_NEW_KCB_DATA, 1015, 0x80000001u, {{QIVKESTO_PARAM_SIZE, 0x7FFFFFFF}})), 0);
    EXPECT_EQ(Execute(Chunk(QIVKESTO_PACKET_NEW_KCB_DATA + 2, 0x80000002u, Bytes(32, 0))), 0);
    // Damaged cue-sheet bytes are refused with a failed transfer.
    EXPECT_EQ(Execute(Packet(QIVKESTO_PACKET_NEW_KCB_DATA, 1015, 0x80000001u, {{QIVKESTO_PARAM_SIZE, 64}})), 1);
    EXPECT_EQ(Execute(Chunk(QIVKESTO_PACKET_NEW_KCB_DATA + 2, 0x80000001u, Bytes(64, 0x55))), 0);
    Written();
    EXPECT_EQ(results, (std::vector<int>{1, 1, 0, 0, 0}));
}
