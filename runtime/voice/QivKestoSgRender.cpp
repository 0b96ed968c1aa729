#include "runtime/voice/QivKestoSgRender.h"

#include "runtime/base/QivErr.h"
#include "runtime/voice/QivKestoSgVoice.h"
#include "runtime/voice/QivKestoCore.h"

namespace {

constexpr float kTwoPowMinus30 = 1.0f / 1073741824.0f;
constexpr float kTwoPowMinus31 = 1.0f / 2147483648.0f;

float Oscillator(const QivKestoSgVoice* voice, std::uint32_t phase)
{
    const auto signedPhase = static_cast<std::int32_t>(phase);
    switch (voice->waveform) {
    case QIVKESTO_SG_WAVE_SQUARE: return signedPhase < 0 ? -1.0f : 1.0f;
    case QIVKESTO_SG_WAVE_TRIANGLE: {
        const std::uint32_t u = phase + 0x40000000u;
        const float v = static_cast<float>(u) * kTwoPowMinus30;
        return static_cast<std::int32_t>(u) < 0 ? 3.0f - v : v - 1.0f;
    }
    case QIVKESTO_SG_WAVE_SAW_DOWN: return -static_cast<float>(signedPhase) * kTwoPowMinus31;
    case QIVKESTO_SG_WAVE_SAW_UP: return static_cast<float>(signedPhase) * kTwoPowMinus31;
    default: return voice->sine[(phase >> 20) & 0xFFFu];
    }
}

// Transposed direct form II over the samples in place.
void Filter(QivKestoSgVoice* voice, float* samples, std::int32_t count)
{
    const float a1 = voice->den[1];
    const float a2 = voice->den[2];
    const float b0 = voice->num[0];
    const float b1 = voice->num[1];
    const float b2 = voice->num[2];
    float s1 = voice->filterState[0];
    float s2 = voice->filterState[1];
    for (std::int32_t i = 0; i < count; ++i) {
        const float x = samples[i];
        const float y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        samples[i] = y;
    }
    voice->filterState[0] = s1;
    voice->filterState[1] = s2;
}

QivKestoPlayerConfig GeneratorPlayerConfig(const QivKestoPlayerConfig* config)
{
    QivKestoPlayerConfig playerConfig;
    std::int32_t flag = 0;
    qivKestoSoundGenerator_GetFormat(&playerConfig, &flag);
    if (config != nullptr)
        playerConfig = *config;
    // The player's own voice is the generator's; the generator hands its
    // blocks on to a voice of the renderer it was set up with.
    playerConfig.soundRendererType = QIVKESTO_SG_RENDERER_TYPE;
    playerConfig.maxChannels = 1;
    return playerConfig;
}

const QivKestoCodecInterface* GeneratorSource()
{
    const QivKestoCodecInterface* codec = nullptr;
    qivKestoCodecSoundGenerator_GetInterface(&codec);
    return codec;
}

} // namespace

std::int32_t qivKestoSoundGenerator_Render(QivKestoSgVoice* voice, float* output, std::int32_t count)
{
    const QivKestoSgModule* module = qivKestoSgVoice_GetModule();
    if (voice == nullptr || output == nullptr || module == nullptr || count <= 0)
        return 0;
    const std::int32_t block = module->blockSamples;
    std::uint32_t phase = voice->phase;
    const std::uint32_t step = voice->phaseStep;
    std::int32_t counter = voice->envelopeCounter;
    float gain = voice->gain;
    float gainStep = voice->gainStep;
    bool ended = false;
    std::int32_t written = 0;
    for (; written < count; ++written) {
        float value = Oscillator(voice, phase);
        if (counter >= 0) {
            if (counter == 0) {
                if (!qivKestoSgEnvelope_Step(voice->envelope, block, voice->outputLevel, &gain, &gainStep)) {
                    ended = true;
                    break;
                }
                counter = block;
            }
            --counter;
            value *= gain;
            gain += gainStep;
        }
        output[written] = value;
        phase += step;
    }
    if (voice->filterEnabled == 1)
        Filter(voice, output, written);
    voice->phase = phase;
    voice->envelopeCounter = counter;
    voice->gain = gain;
    voice->gainStep = gainStep;
    if (ended) {
        voice->state = QIVKESTO_SG_STATE_STOPPED;
        QivKestoVoice* real = voice->realVoice;
        if (real != nullptr && real->ops->endOfData != nullptr)
            real->ops->endOfData(real->handle);
    }
    if (voice->state == QIVKESTO_SG_STATE_STOPPED && voice->filterEnabled == 1)
        qivKestoSoundGenerator_ResetFilter(voice);
    return written;
}

void qivKestoSoundGenerator_ResetFilter(QivKestoSgVoice* voice)
{
    const QivKestoSgModule* module = qivKestoSgVoice_GetModule();
    if (voice == nullptr || module == nullptr)
        return;
    voice->filterQ = 1.0f;
    voice->filterCutoff = static_cast<float>(module->samplingRate) * 0.5f - 100.0f;
    qivKestoSgVoice_DesignFilter(voice);
    voice->filterState[0] = 0.0f;
    voice->filterState[1] = 0.0f;
    voice->filterEnabled = 0;
}

void qivKestoSoundGenerator_Stop(QivKestoSgVoice* voice)
{
    if (voice == nullptr)
        return;
    voice->state = QIVKESTO_SG_STATE_STOPPED;
    QivKestoSgEnvelope* envelope = voice->envelope;
    if (envelope->enabled != 0) {
        envelope->state = QIVKESTO_SG_ENV_FINISHED;
        envelope->elapsed = 0;
        envelope->progress = 0.0f;
        envelope->level = 0.0f;
        voice->envelopeCounter = 0;
        voice->gain = 0.0f;
        voice->gainStep = 0.0f;
    }
    if (voice->filterEnabled != 0)
        qivKestoSoundGenerator_ResetFilter(voice);
    QivKestoVoice* real = voice->realVoice;
    if (real != nullptr && real->ops->stop != nullptr)
        real->ops->stop(real->handle);
}

void qivKestoSoundGenerator_GetFormat(QivKestoPlayerConfig* config, std::int32_t* flag)
{
    if (config != nullptr) {
        *config = QivKestoPlayerConfig{};
        config->maxChannels = 1;
        config->soundRendererType = 2;
        config->maxSamplingRate = 48000;
    }
    if (flag != nullptr)
        *flag = 1;
}

std::int32_t qivKestoSoundGenerator_CalculateWorkSize(const QivKestoPlayerConfig* config)
{
    const QivKestoPlayerConfig playerConfig = GeneratorPlayerConfig(config);
    const std::int32_t player = qivKestoPlayer_CalculateDefaultWorkSize(&playerConfig);
    const std::int32_t source = qivKestoPlayer_CalculateDecoderWorkSize(GeneratorSource(), 1);
    if (player < 0 || source < 0)
        return -1;
    return player + source;
}

QivKestoPlayerHn qivKestoSoundGenerator_Create(const QivKestoPlayerConfig* config, void* work,
                                                     std::int32_t workSize)
{
    const std::int32_t total = qivKestoSoundGenerator_CalculateWorkSize(config);
    if (total < 0)
        return nullptr;
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        allocated = qivKesto_Allocate(static_cast<std::uint64_t>(total));
        work = allocated;
        workSize = allocated != nullptr ? total : 0;
    }
    if (work == nullptr || workSize < total) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017090506", -3);
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    const QivKestoPlayerConfig playerConfig = GeneratorPlayerConfig(config);
    const std::int32_t playerSize = qivKestoPlayer_CalculateDefaultWorkSize(&playerConfig);
    auto* bytes = static_cast<std::uint8_t*>(work);
    QivKestoPlayerHn player = qivKestoPlayer_CreateDefaultInWork(&playerConfig, bytes, playerSize);
    if (player == nullptr) {
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    qivKestoPlayer_SetCodecType(player, QIVKESTO_CODEC_TYPE_SOUND_GENERATOR);
    if (qivKestoPlayer_AttachDecoder(player, GeneratorSource(), 1, bytes + playerSize, total - playerSize) != 1) {
        qivKestoPlayer_Destroy(player);
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    if (allocated != nullptr)
        qivKestoPlayer_SetAllocatedBlock(player, allocated);
    return player;
}
