#include "tests/profiler/RuntimeRecordMix.h"

#include "runtime/base/QivSjRbf.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/playback/player/QivKestoExPlayerLog.h"
#include "tests/runtime/LogCapture.h"

namespace QivProfilerTest {

namespace {

constexpr std::uint8_t kPlayerCategory = 1;
constexpr std::uint8_t kLibraryCategory = 4;
constexpr std::uint8_t kVoiceCategory = 7;
constexpr std::uint8_t kSetterCategory = 10;
// The monitor's buffer is drained after this many records.
constexpr std::size_t kBatch = 4096;

void WriteOne(std::size_t i)
{
    const auto n = static_cast<std::int64_t>(i);
    const void* player = reinterpret_cast<const void*>(std::uintptr_t(0x7F3A10000000) + 0x400 * (i % 64));
    switch (i % 8) {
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
    case 6:
        QivKestoLogRecord(kLibraryCategory)
            .Int("RackId", std::int64_t(i % 4))
            .Text("BusName", "Master")
            .Float("volume", 0.5)
            .Write("ExKsrRack_SetBusVolumeByName");
        break;
    case 7:
        // As the player's setters write it.
        qivKestoExPlayer_WriteLogRecord(QIVKESTOEX_PLAYER_LOG_CATEGORY, "ExPlayer_SetVolume",
                                        {{"QivKestoExPlayerHn", player}, {"volume", float(i % 100) / 100.0F}});
        break;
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

void WriteWithVectors(std::int32_t api, std::initializer_list<QivKestoLogParam> params)
{
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kSetterCategory, 0, 1, qivKestoLog_GetTimeStamp(), api,
                            static_cast<std::int32_t>(params.size()), params.begin());
}

void WriteFamilySamples()
{
    const void* handle = reinterpret_cast<const void*>(std::uintptr_t(0x7F3A20000000));
    const std::uint32_t matrix[] = {1, 0, 0, 1};
    QivKestoLogRecord(kLibraryCategory)
        .Int("RackId", 1)
        .Text("BusName", "Master")
        .Int("InpuChannels", 2)
        .Int("output_channels", 2)
        .Array("BusMatrix", 4, matrix)
        .Write("ExKsrRack_SetBusMatrixByName");
    QivKestoLogRecord(kLibraryCategory)
        .Pointer("QivKestoExKsrConfig", handle)
        .Float("server_frequency", 60)
        .Int("num_buses", 8)
        .Int("output_channels", 2)
        .Int("SpeakerMapping", 1)
        .Int("output_sampling_rate", 48000)
        .Int("max_racks", 4)
        .Write("ExKsr_Initialize");
    const float positions[2][3] = {{1, 2, 3}, {4, 5, 6}};
    QivKestoLogRecord(kSetterCategory)
        .Pointer("QivKestoEx3dSourceHn", handle)
        .Array("ExVectorArray", 2, positions)
        .Write("Ex3dSource_SetRandomPositionList");
    const float position[3] = {1, 0, 0}, forward[3] = {0, 0, 1}, upward[3] = {0, 1, 0};
    const float radius = 2.5F, distance = 1.0F;
    WriteWithVectors(181, {{232, &handle}, {164, position}, {166, forward}, {167, upward}, {235, &radius}, {236, &distance}});
    QivKestoLogRecord(kLibraryCategory)
        .Pointer("QivKestoExKcbHn", handle)
        .Pointer("KWBBinderHn", handle)
        .Pointer("KCBBinderHn", handle)
        .Text("kcb_path", "Sound/BGM.kcb")
        .Text("kwb_path", "Sound/BGM.kwb")
        .Int("work_size", 4096)
        .Write("ExKcb_LoadKcbFile_Success");
    QivKestoLogRecord(kLibraryCategory)
        .Text("KavunName", "Voice")
        .Float("DuckerLevel", 0.5)
        .Int("HoldTimeMs", 500)
        .Int("HoldTime", 700)
        .Int("EnablePausingCue", 1)
        .Write("ExCategory_SetKavunParameter");
    const std::uint32_t config[] = {3, 1, 4}, defaults[] = {1, 5, 9, 2, 6};
    QivKestoLogRecord(kLibraryCategory)
        .Pointer("QivKestoExVoicePoolHn", handle)
        .Int("max_channels", 2)
        .Array("ConfigParameters", 3, config)
        .Array("DefaultParameters", 5, defaults)
        .Write("ExVoicePool_AttachDspKfx");
    const std::uint32_t racks[] = {0, 1, 2};
    QivKestoLogRecord(kPlayerCategory)
        .Pointer("QivKestoExPlayerHn", handle)
        .Array("KsrRackIdArray", 3, racks)
        .Write("ExPlayer_SetKsrRackIdArray");
    QivKestoLogRecord(kPlayerCategory)
        .Int("MaxTavens", 4)
        .Int("max_path", 256)
        .Int("max_path_strings", 16)
        .Pointer("QivKestoExPlayerHn", handle)
        .Write("ExPlayer_Create_Success");
    QivKestoLogRecord(kLibraryCategory)
        .Int("num_voices", 8)
        .Text("InterfaceName", "Synth")
        .Text("InstrumentName", "Piano")
        .Pointer("QivKestoExVoicePoolHn", handle)
        .Write("ExVoicePool_InstrumentVoicePoolConfig");
    QivKestoLogRecord(kLibraryCategory)
        .Pointer("ExOutputPortConfig", handle)
        .Text("ExOutputPortName", "Pad")
        .Int("ExOutputPortType", 1)
        .Write("ExOutputPort_Create");
    QivKestoLogRecord(kPlayerCategory)
        .Pointer("SoundObjectHn", handle)
        .Pointer("QivKestoExPlayerHn", handle)
        .Write("ExSoundObject_AddPlayer");
    QivKestoLogRecord(kLibraryCategory)
        .Float("left_speaker_angle", -30)
        .Float("right_speaker_angle", 30)
        .Float("center_speaker_angle", 0)
        .Float("surround_left_speaker_angle", -110)
        .Float("surround_right_speaker_angle", 110)
        .Write("Ex_SetSpeakerAngles");
    QivKestoLogRecord(kLibraryCategory)
        .Int("thread_model", 4)
        .Float("server_frequency", 60)
        .Int("max_path", 260)
        .Int("max_files", 100000)
        .Text("FsVersionString", "2.1")
        .Text("path", "Sound/Sample.kcf")
        .Text("VersionString", "")
        .Int("work_size", 65536)
        .Write("Ex_AddResource");
}

} // namespace

std::vector<std::vector<std::uint8_t>> SplitRecords(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::vector<std::uint8_t>> records;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        const std::size_t length = QivTest::ReadBigEndian(&bytes[at], 4);
        if (length == 0 || length > bytes.size() - at)
            break;
        records.emplace_back(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
        at += length;
    }
    return records;
}

std::vector<std::uint8_t> TakeMonitorBytes()
{
    std::vector<std::uint8_t> bytes = QivTest::DrainMonitorSendBuffer();
    qivKestoMonitor_LockSendBuffer();
    qivSjRbf_Reset(qivKestoExMonitor_GetMonitor()->GetSendRingBuffer());
    qivKestoMonitor_UnlockSendBuffer();
    return bytes;
}

std::vector<std::vector<std::uint8_t>> WriteCommandFamilySamples()
{
    LogCapture log(0xFFFFFFFFU);
    WriteFamilySamples();
    return SplitRecords(QivTest::DrainMonitorSendBuffer());
}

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

namespace {

// The mix after what the capture kept, drained every batch; `advance` runs
// before each record.
template <typename Advance>
std::vector<std::uint8_t> WriteMix(std::size_t count, Advance&& advance)
{
    std::vector<std::uint8_t> bytes = TakeMonitorBytes();
    for (std::size_t i = 0; i < count; ++i) {
        advance(i);
        WriteOne(i);
        if ((i + 1) % kBatch == 0 || i + 1 == count) {
            const std::vector<std::uint8_t> batch = TakeMonitorBytes();
            bytes.insert(bytes.end(), batch.begin(), batch.end());
        }
    }
    return bytes;
}

} // namespace

std::vector<std::uint8_t> WriteRuntimeRecordMix(std::size_t count)
{
    LogCapture log(0xFFFFFFFFU);
    return WriteMix(count, [](std::size_t) {});
}

std::vector<std::uint8_t> WriteTimedRuntimeRecordMix(std::size_t count, std::uint64_t firstTime,
                                                     std::uint64_t microsecondsApart)
{
    std::uint64_t now = firstTime;
    qivKestoLog_SetTimerCallback([](void* clock) { return *static_cast<std::uint64_t*>(clock); }, &now);
    qivKestoLog_UpdateTimeStamp();
    std::vector<std::uint8_t> bytes;
    {
        LogCapture log(0xFFFFFFFFU, true);
        bytes = WriteMix(count, [&](std::size_t i) {
            now = firstTime + std::uint64_t(i) * microsecondsApart;
            qivKestoLog_UpdateTimeStamp();
        });
    }
    qivKestoLog_SetTimerCallback(nullptr, nullptr);
    return bytes;
}

} // namespace QivProfilerTest
