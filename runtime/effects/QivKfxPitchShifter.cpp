#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxFft.h"
#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cmath>
#include <cstring>

// "QIVTONE/PitchShifter": a phase vocoder. Every hop (N / O samples) the
// last N input samples are windowed and transformed; each bin's magnitude
// and true frequency move to the bin of the shifted pitch, optionally with
// the spectral envelope (cepstrally smoothed) kept where it was, and the
// resynthesised frame is overlap-added N samples later. Channel pairs can
// be shifted as mid and side.

namespace QivKfxPitchShifterImpl {

using namespace QivKfx;
using Qivx::Kfx::BlockedRealIndex;
using Qivx::Kfx::qivkfx_fft_execute;

constexpr std::uint32_t kMaxSize = 2048;
constexpr std::uint32_t kParameters = 4;
constexpr float kTwoPi = 6.2831855F;
constexpr float kPi = 3.14159265F;
constexpr float kTiny = 1.1754944e-37F;
constexpr float kEnvelopeFloor = 1.1754944e-38F; // 2^-126
constexpr float kDefaultFormantHz = 459.375F;

// 7172 floats a channel.
struct PitchChannel {
    float ring[kMaxSize];
    float analysisPhase[kMaxSize / 2];
    float synthesisPhase[kMaxSize / 2];
    float magnitude[kMaxSize / 2];
    float accumulator[kMaxSize];
    std::uint32_t position;
    std::uint32_t boundary;
    float gain;
    float unused;
};
static_assert(sizeof(PitchChannel) == 4 * 7172);

constexpr std::size_t kScratchBytes = 65536; // four transforms of 2048 complex values

struct PitchHandle {
    float params[kParameters];
    float* window;
    float* scratch;
    PitchChannel* channels;
    Tail tail;
    std::uint32_t size;
    std::uint32_t overlap;
    std::uint32_t hop;
    std::uint32_t numChannels;
    std::uint32_t inputs;
    float rate;
    float pitch;
    float formant;
    std::int32_t mode;
    std::uint32_t lifter;
};
static_assert(sizeof(PitchHandle) + 15 <= 65696 - kScratchBytes);

bool PowerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

std::uint32_t FrameSize(const KfxConfig& c)
{
    const float v = ConfigValue(c, 1, 0.0F);
    return v == 0.0F ? 1024U : static_cast<std::uint32_t>(v);
}

std::uint32_t Overlap(const KfxConfig& c)
{
    const float v = ConfigValue(c, 2, 0.0F);
    return v == 0.0F ? 4U : static_cast<std::uint32_t>(v);
}

// The rings hold at most 2048 samples and the transform needs 16 points.
bool Supported(const KfxConfig& c)
{
    const std::uint32_t n = FrameSize(c);
    const std::uint32_t o = Overlap(c);
    return PowerOfTwo(n) && n >= 16 && n <= kMaxSize && o >= 1 && o <= n / 2;
}

const char* Name() { return "QIVTONE/PitchShifter"; }

std::int32_t WorkSize(const KfxConfig* c)
{
    if (!Usable(c) || !Supported(*c))
        return -1;
    return SizeOrFail(4 * (std::uint64_t(FrameSize(*c)) + 7172 * std::uint64_t(MaxChannels(*c))) + 65696);
}

PitchHandle* Of(KfxHn h) { return static_cast<PitchHandle*>(h); }

void Apply(KfxHn handle)
{
    PitchHandle& h = *Of(handle);
    h.pitch = Clamp(h.params[0], 0.25F, 4.0F);
    h.formant = Clamp(h.params[1], 0.25F, 4.0F);
    h.mode = static_cast<std::int32_t>(h.params[2]);
    float f = h.params[3];
    if (!(f > 0.0F) || f > h.rate / 2.0F)
        f = kDefaultFormantHz;
    std::uint32_t lifter = static_cast<std::uint32_t>(h.rate / f);
    if (lifter >= h.size / 2)
        lifter = h.size / 2 - 1;
    else if (lifter >= 11)
        lifter -= 10;
    h.lifter = lifter;
}

void ClearChannel(PitchHandle& h, PitchChannel& c)
{
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.boundary = h.hop;
    c.gain = 1.0F;
}

void ClearMemory(PitchHandle& h)
{
    for (std::uint32_t c = 0; c < h.numChannels; ++c)
        ClearChannel(h, h.channels[c]);
}

KfxHn Create(const KfxConfig* config, void* work, std::int32_t size)
{
    Carve carve(work);
    PitchHandle* h = TakeHandle<PitchHandle>(carve, size, WorkSize(config));
    if (h == nullptr)
        return nullptr;
    h->size = FrameSize(*config);
    h->overlap = Overlap(*config);
    h->hop = h->size / h->overlap;
    h->numChannels = MaxChannels(*config);
    h->inputs = config->num_input_channels;
    h->rate = static_cast<float>(config->sampling_rate);
    h->scratch = static_cast<float*>(carve.TakeBytes(kScratchBytes));
    h->window = carve.Take<float>(h->size);
    h->channels = carve.Take<PitchChannel>(h->numChannels);
    for (std::uint32_t i = 0; i < h->size; ++i)
        h->window[i] = std::sin(kPi * float(i) / float(h->size));
    h->tail.length = h->size * h->overlap;
    h->tail.deferClear = 1;
    h->params[0] = 1.0F;
    h->params[1] = 1.0F;
    h->params[2] = ConfigValue(*config, 0, 0.0F);
    h->params[3] = kDefaultFormantHz;
    Apply(h);
    ClearMemory(*h);
    return h;
}

void Destroy(KfxHn) {}

// The spectra of one frame; all of them in the scratch area.
struct Frame {
    float* a;         // transform buffers of N complex values
    float* b;
    float* magnitude; // N/2 each
    float* frequency;
    float* phase;
    float* shiftedMagnitude;
    float* shiftedFrequency;
    float* envelope;
};

Frame FrameOf(const PitchHandle& h)
{
    const std::uint32_t n = h.size;
    float* s = h.scratch;
    return {s, s + 2 * n, s + 4 * n, s + 4 * n + n / 2, s + 5 * n, s + 5 * n + n / 2, s + 6 * n, s + 6 * n + n / 2};
}

// Bins below min(N/2, N/2 / ratio) move to round(k ratio) with their
// magnitude and their frequency times the ratio; a later bin overwrites an
// earlier one on the same target.
void Shift(std::uint32_t half, float ratio, const float* mag, const float* freq, float* toMag, float* toFreq)
{
    std::fill(toMag, toMag + half, 0.0F);
    std::fill(toFreq, toFreq + half, 0.0F);
    const auto limit = std::min(half, static_cast<std::uint32_t>(float(half) / ratio));
    for (std::uint32_t k = 0; k < limit; ++k) {
        const auto j = static_cast<std::uint32_t>(float(k) * ratio + 0.5F);
        if (j >= half)
            continue;
        toMag[j] = mag[k];
        toFreq[j] = freq[k] * ratio;
    }
}

// The cepstrally smoothed magnitude of the frame, as a gain per bin.
void Envelope(const PitchHandle& h, const Frame& f)
{
    const std::uint32_t n = h.size;
    const std::uint32_t half = n / 2;
    std::fill(f.a, f.a + 2 * n, 0.0F);
    for (std::uint32_t k = 0; k < n; ++k) {
        // The real, even spectrum of the log magnitude (bin N/2 repeats its
        // neighbour).
        const std::uint32_t bin = k <= half ? std::min(k, half - 1) : n - k;
        f.a[BlockedRealIndex(int(k))] = 20.0F * std::log10(f.magnitude[bin] + kTiny);
    }
    qivkfx_fft_execute(f.b, f.a, int(n), 1);
    for (std::uint32_t i = 0; i < n; ++i) {
        const bool kept = i < h.lifter || (i > n - h.lifter && i > 0);
        f.b[BlockedRealIndex(int(i))] = kept ? f.b[BlockedRealIndex(int(i))] : 0.0F;
        f.b[BlockedRealIndex(int(i)) + 4] = kept ? f.b[BlockedRealIndex(int(i)) + 4] : 0.0F;
    }
    qivkfx_fft_execute(f.a, f.b, int(n), -1);
    for (std::uint32_t k = 0; k < half; ++k)
        f.envelope[k] = std::pow(10.0F, f.a[BlockedRealIndex(int(k))] / float(n) * 0.05F) + kEnvelopeFloor;
}

float EnvelopeAt(const float* envelope, std::uint32_t half, float at)
{
    const auto i = static_cast<std::uint32_t>(at);
    if (i + 1 >= half)
        return envelope[std::min(i, half - 1)];
    const float frac = at - float(i);
    return (1.0F - frac) * envelope[i] + frac * envelope[i + 1];
}

void FormantShift(const PitchHandle& h, const Frame& f)
{
    const std::uint32_t half = h.size / 2;
    Envelope(h, f);
    for (std::uint32_t k = 0; k < half; ++k)
        f.magnitude[k] /= f.envelope[k];
    if (h.pitch == 1.0F) {
        std::copy(f.magnitude, f.magnitude + half, f.shiftedMagnitude);
        std::copy(f.frequency, f.frequency + half, f.shiftedFrequency);
    } else {
        Shift(half, h.pitch, f.magnitude, f.frequency, f.shiftedMagnitude, f.shiftedFrequency);
    }
    if (h.formant == 1.0F) {
        for (std::uint32_t k = 0; k < half; ++k)
            f.shiftedMagnitude[k] *= f.envelope[k];
        return;
    }
    const std::uint32_t m = std::min(half, static_cast<std::uint32_t>(float(half) * h.formant));
    const std::uint32_t low = std::min(half / 2, m) & ~3U;
    for (std::uint32_t k = 0; k < half; ++k) {
        if (k < low)
            f.shiftedMagnitude[k] *= EnvelopeAt(f.envelope, half, float(k) / h.formant);
        else if (k < m)
            f.shiftedMagnitude[k] *= f.envelope[k];
        else
            f.shiftedMagnitude[k] = 0.0F;
    }
}

float MeanSquare(const float* x, std::uint32_t n)
{
    float sum = 0.0F;
    for (std::uint32_t i = 0; i < n; ++i)
        sum += x[i] * x[i];
    return sum / float(n);
}

// One frame at a hop boundary; `position` is where the frame's oldest sample
// lies in the ring (and where its output starts in the accumulator).
void ProcessFrame(PitchHandle& h, PitchChannel& c, std::uint32_t justOutput)
{
    const std::uint32_t n = h.size;
    const std::uint32_t half = n / 2;
    const Frame f = FrameOf(h);
    const float expected = kTwoPi * float(h.hop) / float(n);

    // The level the listener heard over the hop just output.
    const float heard = MeanSquare(c.accumulator + justOutput, h.hop);
    std::fill(c.accumulator + justOutput, c.accumulator + justOutput + h.hop, 0.0F);

    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t at = (c.position + i) % n;
        f.a[BlockedRealIndex(int(i))] = c.ring[at] * h.window[i];
        f.a[BlockedRealIndex(int(i)) + 4] = 0.0F;
    }
    qivkfx_fft_execute(f.b, f.a, int(n), -1);
    for (std::uint32_t k = 0; k < half; ++k) {
        const float re = f.b[BlockedRealIndex(int(k))];
        const float im = f.b[BlockedRealIndex(int(k)) + 4];
        f.magnitude[k] = 2.0F * std::sqrt(re * re + im * im);
        const float phase = std::atan2(im, re);
        const float advance = qivkfx_wrap_phase(phase - c.analysisPhase[k] - float(k) * expected);
        f.frequency[k] = float(k) * expected + advance;
        f.phase[k] = phase;
        c.analysisPhase[k] = phase;
    }

    if (h.pitch == 1.0F && h.formant == 1.0F) {
        std::copy(f.magnitude, f.magnitude + half, f.shiftedMagnitude);
        std::copy(f.frequency, f.frequency + half, f.shiftedFrequency);
    } else if (h.mode != 0 && h.mode != 2 && h.pitch != h.formant) {
        FormantShift(h, f);
    } else {
        Shift(half, h.pitch, f.magnitude, f.frequency, f.shiftedMagnitude, f.shiftedFrequency);
    }

    // Onsets restart a bin's phase from the analysis; otherwise it turns by
    // the bin's frequency over one hop.
    const float onset = 409.6F / float(n) + 1.0F;
    std::fill(f.a, f.a + 2 * n, 0.0F);
    for (std::uint32_t k = 0; k < half; ++k) {
        const float mag = f.shiftedMagnitude[k];
        if (mag >= onset * c.magnitude[k])
            c.synthesisPhase[k] = f.phase[k];
        else
            c.synthesisPhase[k] = qivkfx_wrap_phase(c.synthesisPhase[k] + f.shiftedFrequency[k]);
        c.magnitude[k] = mag;
        f.a[BlockedRealIndex(int(k))] = mag * std::cos(c.synthesisPhase[k]);
        f.a[BlockedRealIndex(int(k)) + 4] = mag * std::sin(c.synthesisPhase[k]);
    }
    qivkfx_fft_execute(f.b, f.a, int(n), 1);
    // The doubled magnitudes of half a spectrum give the real signal; the
    // squared sine windows of O frames add up to O / 2.
    const float scale = 2.0F / (float(n) * float(h.overlap)) * c.gain;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t at = (c.position + i) % n;
        c.accumulator[at] += f.b[BlockedRealIndex(int(i))] * h.window[i] * scale;
    }

    // Loudness follows the input: what was heard against what came in.
    if (heard > 0.01F) {
        const float ratio = Clamp(std::sqrt(MeanSquare(c.ring, n)) / std::sqrt(heard), 0.7F, 1.4F);
        c.gain += (ratio - c.gain) * 0.1F;
    }
}

void ProcessChannel(PitchHandle& h, PitchChannel& c, const float* in, float* out, std::uint32_t count)
{
    const std::uint32_t n = h.size;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float x = in != nullptr ? in[i] : 0.0F;
        const float y = c.accumulator[c.position];
        c.ring[c.position] = x;
        out[i] = y;
        if (++c.position == c.boundary) {
            const std::uint32_t justOutput = c.position - h.hop;
            c.position %= n;
            c.boundary = c.position + h.hop;
            ProcessFrame(h, c, justOutput);
        }
    }
}

bool MidSide(const PitchHandle& h) { return h.mode == 0 || h.mode == 1; }

// L, R to mid, side (and back) on the output pairs.
void Pairs(const PitchHandle& h, float* const* out, std::uint32_t n, bool encode)
{
    for (std::uint32_t first : {0U, 4U}) {
        if (first + 1 >= h.numChannels || (first == 4 && h.numChannels < 6))
            continue;
        for (std::uint32_t at = 0; at < n; at += 64) {
            const std::uint32_t m = std::min(64U, n - at);
            float l[64];
            float r[64];
            std::memcpy(l, out[first] + at, sizeof(float) * m);
            std::memcpy(r, out[first + 1] + at, sizeof(float) * m);
            const float* from[2] = {l, r};
            float* to[2] = {out[first] + at, out[first + 1] + at};
            if (encode)
                qivkfx_mid_side_encode(to, from, m);
            else
                qivkfx_mid_side_decode(to, from, m);
        }
    }
}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    PitchHandle& h = *Of(handle);
    if (!EnterBlock(h.tail, silent, n, result, [&] { ClearMemory(h); }))
        return;
    // The channels are shifted in the output buffers, mid and side in place
    // of their pairs where the mode asks for it.
    const std::uint32_t copied = silent != 0 ? 0 : std::min(h.inputs, h.numChannels);
    CopyChannels(in, out, copied, n);
    ClearChannels(out, copied, h.numChannels, n);
    if (MidSide(h))
        Pairs(h, out, n, true);
    for (std::uint32_t c = 0; c < h.numChannels; ++c)
        ProcessChannel(h, h.channels[c], out[c], out[c], n);
    if (MidSide(h))
        Pairs(h, out, n, false);
    *result = 0;
}

const KfxInterface kInterface = {Name,
                                 WorkSize,
                                 Create,
                                 Destroy,
                                 ResetTail<PitchHandle, ClearMemory>,
                                 Process,
                                 StoreParameter<PitchHandle, kParameters>,
                                 StoredParameter<PitchHandle, kParameters>,
                                 Apply,
                                 EqualChannels<PitchHandle, &PitchHandle::numChannels>};

} // namespace QivKfxPitchShifterImpl

const KfxInterface* qivkfx_GetPitchShifterInterface() { return &QivKfxPitchShifterImpl::kInterface; }
