#include "tests/runtime/SampleKcf.h"
#include "tests/runtime/CueRender.h"

#include <algorithm>
#include <cmath>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/wave/QivWaveStream.h"

namespace QivTest {

bool WriteFramesAsWav(const std::string& path, const std::vector<float>& frames, std::int32_t channels,
                      std::int32_t samplingRate)
{
    if (channels <= 0)
        return false;
    WSTM_Initialize();
    const auto count = static_cast<std::int64_t>(frames.size()) / channels;
    WstmHn out = WSTM_Create(path.c_str(), samplingRate, channels, 16, 0);
    bool ok = out != nullptr;
    std::vector<std::int32_t> frame(static_cast<std::size_t>(channels));
    for (std::int64_t f = 0; ok && f < count; ++f) {
        for (std::int32_t c = 0; c < channels; ++c) {
            const float v = std::clamp(frames[static_cast<std::size_t>(f * channels + c)], -1.0F, 32767.0F / 32768.0F);
            // The wave-file module takes samples left-aligned in 32 bits.
            frame[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(std::lround(v * 32768.0F)) * 65536;
        }
        ok = WSTM_PutSamples(out, frame.data(), channels) >= 0;
    }
    if (out != nullptr)
        WSTM_Close(out);
    WSTM_Finalize();
    return ok;
}

CueRenderResult RenderCue(OfflineHarness& harness, const CueRenderRequest& request)
{
    CueRenderResult result;
    harness.ClearErrors();
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    QivKestoExKcfLocation location{};
    std::vector<std::uint8_t> kcf = request.kcf;
    if (!kcf.empty()) {
        location = QivTest::KcfInMemory(kcf);
        config.kesto_ex.kcf_info = &location;
    }
    harness.StartPlatform(&config);
    if (qivKestoEx_IsInitialized() == 0) {
        result.errors = harness.ErrorIds();
        return result;
    }
    QivKestoExWaveVoicePoolConfig pool;
    pool.num_voices = request.wave_voices;
    pool.player_config.max_sampling_rate = 48000;
    pool.player_config.streaming_flag = 1;
    qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0);
    QivKestoExZelVoicePoolConfig zel;
    zel.num_voices = request.wave_voices;
    zel.player_config.max_sampling_rate = 48000;
    zel.player_config.streaming_flag = 1;
    qivKestoExVoicePool_AllocateZelVoicePool(&zel, nullptr, 0);

    std::vector<std::uint8_t> kcbBytes = request.kcb;
    const auto size = static_cast<std::int64_t>(kcbBytes.size());
    std::vector<unsigned char> work(
        static_cast<std::size_t>(std::max(qivKestoExKcb_CalculateWorkSize(kcbBytes.data(), size), 0)));
    QivKestoExKcbHn kcb =
        qivKestoExKcb_LoadKcbData(kcbBytes.data(), size, nullptr,
                                  request.kwb_path.empty() ? nullptr : request.kwb_path.c_str(), work.data(),
                                  static_cast<std::int32_t>(work.size()));
    QivKestoExPlayerHn player = kcb != nullptr ? qivKestoExPlayer_Create(nullptr, nullptr, 0) : nullptr;
    if (player != nullptr) {
        switch (request.cue.by) {
        case CueRenderSelection::By::Name:
            qivKestoExPlayer_SetCueName(player, kcb, request.cue.name.c_str());
            break;
        case CueRenderSelection::By::Id:
            qivKestoExPlayer_SetCueId(player, kcb, request.cue.value);
            break;
        case CueRenderSelection::By::Index:
            qivKestoExPlayer_SetCueIndex(player, kcb, request.cue.value);
            break;
        }
        harness.Execute(2);
        result.channels = harness.Device().GetChannels();
        result.sampling_rate = 48000;
        const auto out = static_cast<std::size_t>(std::max(result.channels, 1));
        std::vector<float> block(48000 * out);
        while (harness.Device().Take(block.data(), 48000) > 0) {
        }
        result.start_frame = 0;
        result.started = qivKestoExPlayer_Start(player) != QIVKESTOEX_INVALID_PLAYBACK_ID;
        for (std::int32_t step = 0; step < request.server_frames; ++step) {
            harness.Execute(1);
            const std::int32_t got = harness.Device().Take(block.data(), 48000);
            result.frames.insert(result.frames.end(), block.begin(),
                                 block.begin() + static_cast<std::ptrdiff_t>(got) * static_cast<std::ptrdiff_t>(out));
        }
        qivKestoExPlayer_Destroy(player);
    }
    if (kcb != nullptr)
        qivKestoExKcb_Release(kcb);
    result.errors = harness.ErrorIds();
    harness.StopPlatform();
    if (!request.wav_path.empty())
        result.written = WriteFramesAsWav(request.wav_path, result.frames, result.channels, result.sampling_rate);
    return result;
}

} // namespace QivTest
