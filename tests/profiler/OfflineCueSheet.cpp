#include "tests/profiler/OfflineCueSheet.h"

#include "profiler/core/Profiler.h"
#include "profiler/core/ProfilerConnector.h"
#include "profiler/objects/CommandRecord.h"
#include "runtime/base/QivSjRbf.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "tests/runtime/LogCapture.h"
#include "tests/support/FixturePath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace QivProfilerTest {

// The buffer lets no record cross its end, so it starts again at its front
// once drained.
std::size_t MoveMonitorRecords(Qivx::Zel2::Profiler::Profiler& profiler)
{
    namespace Objects = Qivx::Zel2::Profiler::Objects;
    const std::vector<std::uint8_t> bytes = QivTest::DrainMonitorSendBuffer();
    qivKestoMonitor_LockSendBuffer();
    qivSjRbf_Reset(qivKestoExMonitor_GetMonitor()->GetSendRingBuffer());
    qivKestoMonitor_UnlockSendBuffer();
    std::vector<const Qivx::Zel2::Profiler::QivTcpLogHeader*> records;
    for (std::size_t at = 0; at + 32 <= bytes.size();) {
        const std::size_t size = Objects::RecordLength(&bytes[at]);
        if (size < 32 || at + size > bytes.size())
            break;
        const auto kind = static_cast<std::uint16_t>(Objects::ReadBigEndian(&bytes[at + 4], 2));
        if (Qivx::Zel2::Profiler::IsLogRecordPacket(kind, Objects::RecordCode(&bytes[at])))
            records.push_back(reinterpret_cast<const Qivx::Zel2::Profiler::QivTcpLogHeader*>(&bytes[at]));
        at += size;
    }
    profiler.PushRecords(records.data(), records.size());
    return records.size();
}

OfflineCueSheet::OfflineCueSheet(std::int32_t voices)
{
    std::ifstream in(QivTest::FixturePath("kcb/BGM-newest.kcb"), std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes_.empty()) << "kcb/BGM-newest.kcb";
    const auto size = static_cast<std::int64_t>(bytes_.size());
    work_.resize(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(bytes_.data(), size)));
    const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    harness_.StartPlatform(&config);
    QivKestoExWaveVoicePoolConfig wave;
    wave.num_voices = voices;
    wave.player_config.max_sampling_rate = 48000;
    EXPECT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&wave, nullptr, 0), nullptr);
    if (!bytes_.empty())
        kcb_ = qivKestoExKcb_LoadKcbData(bytes_.data(), size, nullptr, nullptr, work_.data(),
                                         static_cast<std::int32_t>(work_.size()));
    EXPECT_NE(kcb_, nullptr);
}

OfflineCueSheet::~OfflineCueSheet()
{
    if (kcb_ != nullptr)
        qivKestoExKcb_Release(kcb_);
    harness_.StopPlatform();
}

} // namespace QivProfilerTest
