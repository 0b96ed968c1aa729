#include "runtime/effects/QivKfxInterface.h"

#include "runtime/base/QivErr.h"
#include "runtime/dsp/QivKfxVirtualSurround.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cmath>
#include <cstring>

// "QIVTONE/HeadphoneVirtualSurround": up to 16 speaker channels to a stereo
// headphone signal through the virtual surround kernel, which works in
// frames of 128 samples; the effect collects its input and hands out the
// previous frame's result, 128 samples late. Heights the kernel has no
// place for are folded onto its height pairs.

namespace QivKfxHeadphoneSurround {

using namespace QivKfx;

constexpr std::uint32_t kFrame = QIVKFX_VIRTUAL_SURROUND_FRAME;
constexpr std::uint32_t kMaxInputs = 16;
constexpr std::uint32_t kTail = 512;
constexpr float kHalfRoot = 0.70710677F;

struct SurroundHandle {
    QivKfxVirtualSurround* renderer;
    float* frames[kMaxInputs]; // one 128-sample frame per input
    float* rendered[2];        // the previous frame's ears
    std::uint32_t inputs;
    std::uint32_t rendererChannels;
    std::uint32_t position; // within the current frame
    std::uint32_t silentSamples;
    float pendingGain[2]; // output, input
    float gain[2];
    std::uint8_t started;
    std::uint8_t centre; // the input gain weighs the centre too
};
static_assert(sizeof(SurroundHandle) + 15 <= 1232 - 2 * kFrame * 4);

std::uint32_t Inputs(const KfxConfig& c) { return std::min(c.num_input_channels, kMaxInputs); }

// The kernel's channels and height flag for the bus.
QivKfxVirtualSurroundConfig RendererConfig(const KfxConfig& c)
{
    const std::uint32_t inputs = Inputs(c);
    const std::uint32_t layout = c.channel_layout;
    QivKfxVirtualSurroundConfig r{};
    if (inputs < 8 || layout == 3087) {
        r.num_channels = 6;
    } else if (layout == 789519) {
        r.num_channels = 8;
        r.height_flag = 1;
    } else if (inputs >= 10 && layout != 3135) {
        r.height_flag = 1;
        r.num_channels = inputs < 16 || layout == 789567 || layout == 212031 ? 10 : 12;
    } else {
        r.num_channels = 8;
    }
    r.sampling_rate = c.sampling_rate;
    r.center_flag = c.num_config_values >= 1 && c.config_values != nullptr ? std::uint32_t(c.config_values[0]) : 0;
    r.lfe_flag = c.num_config_values >= 2 && c.config_values != nullptr ? std::uint32_t(c.config_values[1]) : 0;
    return r;
}

const char* Name() { return "QIVTONE/HeadphoneVirtualSurround"; }

std::int32_t WorkSize(const KfxConfig* c)
{
    if (c == nullptr)
        return -1;
    if (c->sampling_rate != 48000) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2018072699:Virtual Surround Effect is usable only at 48 kHz output.");
        return -1;
    }
    if (c->num_output_channels <= 1) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2018072698:Virtual Surround Effect requires stereo output.");
        return -1;
    }
    const QivKfxVirtualSurroundConfig renderer = RendererConfig(*c);
    return qivkfx_virtual_surround_calc_work_size(&renderer) + std::int32_t(512 * Inputs(*c) + 1232);
}

SurroundHandle* Of(KfxHn h) { return static_cast<SurroundHandle*>(h); }

void ClearFrames(SurroundHandle& h)
{
    for (std::uint32_t c = 0; c < h.inputs; ++c)
        std::fill(h.frames[c], h.frames[c] + kFrame, 0.0F);
    for (float* ear : h.rendered)
        std::fill(ear, ear + kFrame, 0.0F);
    h.position = 0;
}

KfxHn Create(const KfxConfig* config, void* work, std::int32_t size)
{
    if (config == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2018072602", -2);
        return nullptr;
    }
    const std::int32_t needed = WorkSize(config);
    if (needed < 0)
        return nullptr;
    if (work == nullptr || size < needed) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2018072603", -3);
        return nullptr;
    }
    Carve carve(work);
    SurroundHandle* h = carve.Take<SurroundHandle>();
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    h->inputs = Inputs(*config);
    const QivKfxVirtualSurroundConfig renderer = RendererConfig(*config);
    h->rendererChannels = renderer.num_channels;
    h->centre = config->num_config_values < 1 || config->config_values == nullptr || config->config_values[0] == 0.0F;
    for (float*& ear : h->rendered)
        ear = carve.Take<float>(kFrame);
    for (std::uint32_t c = 0; c < h->inputs; ++c)
        h->frames[c] = carve.Take<float>(kFrame);
    h->renderer = qivkfx_virtual_surround_init(
        &renderer, carve.TakeBytes(std::size_t(qivkfx_virtual_surround_calc_work_size(&renderer))));
    for (std::uint32_t k = 0; k < 2; ++k)
        h->pendingGain[k] = h->gain[k] = 1.0F;
    ClearFrames(*h);
    return h;
}

void Destroy(KfxHn handle) { Of(handle)->renderer = nullptr; }

void Reset(KfxHn handle) { Of(handle)->started = 1; }

// A frame is complete: fold the heights the kernel has no place for, then
// render it.
void Render(SurroundHandle& h)
{
    const auto fold = [&](std::uint32_t into, std::uint32_t from) {
        for (std::uint32_t i = 0; i < kFrame; ++i)
            h.frames[into][i] = (h.frames[into][i] + h.frames[from][i]) * kHalfRoot;
    };
    if (h.inputs >= 12) {
        fold(8, 10);
        fold(9, 11);
    }
    if (h.inputs >= 16) {
        std::memcpy(h.frames[10], h.frames[12], sizeof(float) * kFrame);
        std::memcpy(h.frames[11], h.frames[13], sizeof(float) * kFrame);
        fold(10, 14);
        fold(11, 15);
    }
    qivkfx_virtual_surround_process_frame(h.renderer, h.frames, std::min(h.inputs, h.rendererChannels), h.rendered);
}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    SurroundHandle& h = *Of(handle);
    if (h.started == 0 || h.renderer == nullptr) {
        *result = 1;
        return;
    }
    if (h.silentSamples < kTail) {
        h.silentSamples = silent != 0 ? h.silentSamples + n : 0;
    } else if (silent != 0) {
        *result = 1;
        return;
    } else {
        qivkfx_virtual_surround_reset(h.renderer);
        ClearFrames(h);
        h.silentSamples = 0;
    }
    const float inputGain = h.gain[1];
    const float outputGain = h.gain[0];
    for (std::uint32_t done = 0; done < n;) {
        const std::uint32_t m = std::min(kFrame - h.position, n - done);
        for (std::uint32_t c = 0; c < h.inputs; ++c) {
            float* frame = h.frames[c] + h.position;
            if (silent != 0) {
                std::fill(frame, frame + m, 0.0F);
                continue;
            }
            const bool weighed = c < 2 || (c == 2 && h.centre != 0);
            const float g = weighed ? inputGain : 1.0F;
            for (std::uint32_t i = 0; i < m; ++i)
                frame[i] = in[c][done + i] * g;
        }
        for (std::uint32_t ear = 0; ear < 2; ++ear)
            for (std::uint32_t i = 0; i < m; ++i)
                out[ear][done + i] = h.rendered[ear][h.position + i] * outputGain;
        h.position += m;
        done += m;
        if (h.position == kFrame) {
            Render(h);
            h.position = 0;
        }
    }
    *result = 0;
}

void SetParameter(KfxHn handle, std::uint32_t index, float value)
{
    if (index < 2)
        Of(handle)->pendingGain[index] = std::pow(10.0F, value / 20.0F);
}

float GetParameter(KfxHn handle, std::uint32_t index)
{
    return index < 2 ? 20.0F * std::log10(Of(handle)->pendingGain[index]) : 0.0F;
}

void Apply(KfxHn handle)
{
    SurroundHandle& h = *Of(handle);
    std::copy(h.pendingGain, h.pendingGain + 2, h.gain);
}

void GetChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    *inputs = static_cast<std::int32_t>(Of(handle)->inputs);
    *outputs = 2;
}

const KfxInterface kInterface = {Name,    WorkSize,     Create,       Destroy, Reset,
                                 Process, SetParameter, GetParameter, Apply,   GetChannels};

} // namespace QivKfxHeadphoneSurround

const KfxInterface* qivkfx_GetHeadphoneVirtualSurroundInterface()
{
    return &QivKfxHeadphoneSurround::kInterface;
}
