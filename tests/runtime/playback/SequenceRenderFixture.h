#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SequenceTrackSupport.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"

// The platform runs offline and every waveform voice request is recorded
// (the waveform's row and the cue sheet it comes from) instead of playing,
// so tests of sequences see what their tracks start, frame by frame.
namespace QivTest {

struct RecordedWave {
    std::int32_t index;
    QivKestoExKcbObj* cueSheet;
};

inline std::vector<RecordedWave>& RecordedWaves()
{
    static std::vector<RecordedWave> waves;
    return waves;
}

inline std::int32_t RecordWaveRequest(std::int32_t kind, void* record, QivKestoExPlaybackInfo*)
{
    if (kind == QIVKESTO_VOICE_REQUEST_WAVEFORM) {
        const auto* request = static_cast<const QivKestoCueWaveformRequest*>(record);
        RecordedWaves().push_back({request->item_index, request->cue_sheet});
    }
    return kind == QIVKESTO_VOICE_REQUEST_COMMIT ? 0 : static_cast<std::int32_t>(RecordedWaves().size());
}

// Track events as the TrackEventTable keeps them.
inline std::string EventBlob(CommandBytes& commands)
{
    return std::string(commands.Bytes().begin(), commands.Bytes().end());
}

// Three mono waveforms of 0.1 s.
inline std::pair<const char*, std::vector<std::uint8_t>> ThreeWaveforms()
{
    return {"WaveformTable",
            WriteTable("Waveform", {IntColumn("MemoryKwbId", QIVUTF_TYPE_U16, {0, 1, 2}),
                                    IntColumn("Streaming", QIVUTF_TYPE_U8, {0, 0, 0}),
                                    IntColumn("NumChannels", QIVUTF_TYPE_U8, {1, 1, 1}),
                                    IntColumn("SamplingRate", QIVUTF_TYPE_U32, {48000, 48000, 48000}),
                                    IntColumn("NumSamples", QIVUTF_TYPE_U32, {4800, 4800, 4800})},
                       3)};
}

class SequenceRenderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        harness_.StartPlatform(&config);
        ASSERT_NE(qivKestoEx_IsInitialized(), 0);
        RecordedWaves().clear();
        qivKestoCue_SetVoiceRequest(RecordWaveRequest);
    }
    void TearDown() override
    {
        qivKestoCue_SetVoiceRequest(nullptr);
        if (player_ != nullptr)
            qivKestoExPlayer_Destroy(player_);
        sheets_.clear();
        harness_.StopPlatform();
    }
    QivKestoExKcbHn Load(const char* name, const std::vector<std::pair<const char*, std::vector<std::uint8_t>>>& tables)
    {
        sheets_.push_back(std::make_unique<SyntheticCueSheet>(name, tables));
        return sheets_.back()->Get();
    }
    // Releases a loaded cue sheet through the runtime's idle wait, so that
    // the teardown does not release it a second time.
    void ReleaseWhenIdle(QivKestoExKcbHn kcb)
    {
        qivKestoExKcb_ReleaseWhenIdle(kcb);
        for (const auto& sheet : sheets_)
            if (sheet->Get() == kcb)
                sheet->Forget();
    }
    QivKestoExPlaybackId StartCue(QivKestoExKcbHn kcb, std::int32_t cueId)
    {
        if (player_ == nullptr)
            player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        qivKestoExPlayer_SetCueId(player_, kcb, cueId);
        return qivKestoExPlayer_Start(player_);
    }
    void Render(std::int32_t frames)
    {
        std::vector<float> block(48000 * 8);
        for (std::int32_t i = 0; i < frames; ++i) {
            harness_.Execute(1);
            while (harness_.Device().Take(block.data(), 48000) > 0) {
            }
        }
    }
    std::vector<std::int32_t> WaveIndexes() const
    {
        std::vector<std::int32_t> indexes;
        for (const RecordedWave& wave : RecordedWaves())
            indexes.push_back(wave.index);
        return indexes;
    }

    OfflineHarness harness_;
    QivKestoExPlayerHn player_ = nullptr;
    std::vector<std::unique_ptr<SyntheticCueSheet>> sheets_;
};

} // namespace QivTest
