#include "tests/profiler/RuntimeRecordMix.h"

#include "runtime/base/QivSjRbf.h"
#include "runtime/monitor/QivKestoLog.h"
#include "runtime/monitor/QivKestoLogRecord.h"
#include "runtime/monitor/QivKestoExMonitor.h"
#include "tests/runtime/LogCapture.h"

namespace QivProfilerTest {

namespace {

constexpr std::uint8_t kPlayerCategory = 1;
constexpr std::uint8_t kVoiceCategory = 7;
constexpr std::uint8_t kSetterCategory = 10;
// The monitor's buffer is drained after this many records.
constexpr std::size_t kBatch = 4096;

void WriteOne(std::size_t i)
{
    const auto n = static_cast<std::int64_t>(i);
    const void* player = reinterpret_cast<const void*>(std::uintptr_t(0x7F3A10000000) + 0x400 * (i % 64));
    switch (i % 6) {
    case 0:
        QivKestoLogRecord(kPlayerCategory).Pointer("QivKestoExPlayerHn", player).Write("ExPlayer_Start");
        break;
    case 1:
        QivKestoLogRecord(kPlayerCategory)
            .Int("QivKestoExPlaybackId", n)
            .Int("parent QivKestoExPlaybackId", -1)
            .Pointer("QivKestoExPlayerHn", player)
            .Int("ExPlayback_AllocateModule", 2)
            .Int("ExPlaybackId_unique64", 1000000 + n)
            .Text("Kcb Name", "BGM")
            .Write("ExPlaybackId");
        break;
    case 2:
        QivKestoLogRecord(kVoiceCategory)
            .Int("QivKestoSoundVoiceId_unique64", 5000000 + n)
            .Int("ExPlaybackId_unique64", 1000000 + n)
            .Int("StreamType", 1)
            .Int("Result3dPos", 0)
            .Int("RackId", 0)
            .Pointer("QivKestoEx3dSourceHn", nullptr)
            .Write("SoundVoice_Allocate");
        break;
    case 3:
        QivKestoLogRecord(kVoiceCategory)
            .Int("QivKestoSoundVoiceId_unique64", 5000000 + n)
            .Int("ExPlaybackId_unique64", 1000000 + n)
            .Int("VoiceStopReason", 3)
            .Write("qivkestosoundvoice_FreeVoice");
        break;
    case 4: WritePerformanceSample(kVoiceCategory, 12.5, n % 200); break;
    default: {
        // Vectors go through the writer underneath, as the 3D module writes them.
        const float position[3] = {float(i % 100), 1.5F, -2.0F};
        const float velocity[3] = {0.0F, 0.0F, 1.0F};
        const float cone[3] = {0.0F, 1.0F, 0.0F};
        const float delta = 0.25F;
        const std::int32_t decay = 1;
        const void* none = nullptr;
        const QivKestoLogParam params[] = {{49, &player}, {164, position}, {165, velocity}, {169, cone},
                                           {170, &delta}, {171, &decay},   {234, &none},    {232, &none}};
        qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kSetterCategory, 0, 1, qivKestoLog_GetTimeStamp(), 143,
                                static_cast<std::int32_t>(std::size(params)), params);
        break;
    }
    }
}

} // namespace

void WritePerformanceSample(std::uint8_t category, double cpuLoad, std::int64_t usedVoices)
{
    QivKestoLogRecord(category)
        .Float("CpuLoad", cpuLoad)
        .Int("NumUsedVoices", usedVoices)
        .Int("AverageServerTime", 1500)
        .Int("AverageServerInterval", 16667)
        .Int("MaxServerTime", 2500)
        .Int("MaxServerInterval", 17000)
        .Write("MakePerformanceInfoPacket");
}

std::vector<std::uint8_t> WriteRuntimeRecordMix(std::size_t count)
{
    std::vector<std::uint8_t> bytes;
    LogCapture log(0xFFFFFFFFU);
    for (std::size_t i = 0; i < count; ++i) {
        WriteOne(i);
        if ((i + 1) % kBatch == 0 || i + 1 == count) {
            const std::vector<std::uint8_t> batch = QivTest::DrainMonitorSendBuffer();
            bytes.insert(bytes.end(), batch.begin(), batch.end());
            // The send buffer writes no record across its end, so once
            // drained it starts again at its front.
            qivKestoMonitor_LockSendBuffer();
            qivSjRbf_Reset(qivKestoExMonitor_GetMonitor()->GetSendRingBuffer());
            qivKestoMonitor_UnlockSendBuffer();
        }
    }
    return bytes;
}

} // namespace QivProfilerTest
