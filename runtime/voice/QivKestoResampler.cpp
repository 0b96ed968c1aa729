#include "runtime/voice/QivKestoResampler.h"

#include "runtime/base/QivErr.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kHistory = 8;
constexpr int kSlots = kHistory + 1;

float* History(QivKestoResampler* r, std::uint32_t channel) { return r->history + channel * kSlots; }

void ClearHistory(QivKestoResampler* r) { std::memset(r->history, 0, sizeof(float) * kSlots * r->channels); }

inline float Lerp(float a, float b, float f) { return a + f * (b - a); }

// Outputs [begin, end) of one channel; positions below 0 read the history.
void Interpolate(const QivKestoResampler* r, const float* history, const float* in, std::int32_t n,
                 std::int32_t begin, std::int32_t end, float* out)
{
    constexpr float kScale = 1.0F / 4096.0F;
    std::int32_t k = begin;
    for (; k < end; ++k) {
        const std::int32_t x = r->phase + k * r->step;
        if (x >= 0)
            break;
        const std::int32_t i = (x + kHistory * 4096) >> 12;
        out[k] = Lerp(history[i], history[i + 1], float(x & 4095) * kScale);
    }
    // The input region, four outputs per round.
    for (; k + 4 <= end; k += 4) {
        for (int u = 0; u < 4; ++u) {
            const std::int32_t x = r->phase + (k + u) * r->step;
            const std::int32_t i = x >> 12;
            out[k + u] = Lerp(in[i], in[std::min(i + 1, n - 1)], float(x & 4095) * kScale);
        }
    }
    for (; k < end; ++k) {
        const std::int32_t x = r->phase + k * r->step;
        const std::int32_t i = x >> 12;
        out[k] = Lerp(in[i], in[std::min(i + 1, n - 1)], float(x & 4095) * kScale);
    }
}

} // namespace

std::int32_t qivKestoResampler_CalculateWorkSize(std::int32_t channels) { return 36 * channels + 16; }

QivKestoResampler* qivKestoResampler_Initialize(std::int32_t channels, void* work)
{
    if (work == nullptr || channels <= 0)
        return nullptr;
    auto* r = static_cast<QivKestoResampler*>(work);
    r->phase = 0;
    r->step = QIVKESTO_RESAMPLER_UNITY;
    r->outputMargin = 0;
    r->channels = std::uint32_t(channels);
    ClearHistory(r);
    return r;
}

void qivKestoResampler_SetRatio(QivKestoResampler* r, std::int32_t inputRate, std::int32_t outputRate)
{
    if (r == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E20231204395", -2);
        return;
    }
    const std::int64_t in = inputRate < 2 ? 1 : inputRate;
    const std::int64_t out = outputRate < 2 ? 1 : outputRate;
    const std::int64_t step = std::max<std::int64_t>(std::min(in, 8 * out) * 4096 / out, 1);
    r->step = std::int32_t(step);
    if (step >= QIVKESTO_RESAMPLER_UNITY) {
        r->outputMargin = 0;
        if (step == QIVKESTO_RESAMPLER_UNITY) {
            r->phase = 0;
            ClearHistory(r);
        }
    } else {
        r->outputMargin = QIVKESTO_RESAMPLER_UNITY / r->step;
    }
}

void qivKestoResampler_Reset(QivKestoResampler* r)
{
    r->phase = 0;
    ClearHistory(r);
}

std::int32_t qivKestoResampler_IsActive(const QivKestoResampler* r)
{
    return r->step != QIVKESTO_RESAMPLER_UNITY ? 1 : 0;
}

std::int32_t qivKestoResampler_GetInputCount(const QivKestoResampler* r, std::int32_t outputs)
{
    if (r->step == QIVKESTO_RESAMPLER_UNITY)
        return outputs;
    return std::int32_t((std::int64_t(r->phase) + std::int64_t(outputs) * r->step + 32768) >> 12);
}

void qivKestoResampler_Process(QivKestoResampler* r, std::int32_t channels, std::int32_t n,
                               const float* const* inputs, std::int32_t* outChannels, std::int32_t* outputCount,
                               float* const* outputs)
{
    const std::int64_t producible = (std::int64_t(n) * 4096 - r->phase) / r->step - r->outputMargin;
    const std::int32_t m = std::int32_t(std::min<std::int64_t>(*outputCount, producible));
    if (m <= 0 || n <= 0) {
        *outputCount = 0;
        *outChannels = 0;
        return;
    }
    const std::int32_t c = std::min<std::int32_t>(channels, std::int32_t(r->channels));
    for (std::int32_t ch = 0; ch < c; ++ch) {
        float* h = History(r, std::uint32_t(ch));
        const float* in = inputs[ch];
        h[kHistory] = in[0];
        Interpolate(r, h, in, n, 0, m, outputs[ch]);
        if (n >= kHistory) {
            std::memcpy(h, in + n - kHistory, sizeof(float) * kHistory);
        } else {
            std::memmove(h, h + n, sizeof(float) * std::size_t(kHistory - n));
            std::memcpy(h + kHistory - n, in, sizeof(float) * std::size_t(n));
        }
    }
    r->phase = r->phase + m * r->step - n * 4096;
    *outputCount = m;
    *outChannels = c;
}
