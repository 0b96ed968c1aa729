#include "tests/profiler/OfflineCueSheet.h"

#include "runtime/voice/QivKestoExVoicePool.h"
#include "tests/support/FixturePath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace QivProfilerTest {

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
