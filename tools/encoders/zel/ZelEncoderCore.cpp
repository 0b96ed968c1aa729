#include "ZelEncoderCore.h"

#include "runtime/base/QivRound.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QivEncoders::Zel {

// The predictor and the decoder state that a frame coder keeps between
// blocks.
struct Filter {
    float A1 = 0.0f;
    float A2 = 0.0f;
};

struct ChannelState {
    float S1 = 0.0f;
    float S2 = 0.0f;
};

namespace {

constexpr float kHistoryOffset = 32769.0f / 17179869184.0f; // 32769 / 2^34
constexpr int kCutoffCandidates[] = {0, 150, 400, 1000, 2500};

Filter MakeFilter(int cutoff, int rate)
{
    const double root2 = std::sqrt(2.0);
    double x = root2 - std::cos(2.0 * M_PI * cutoff / std::max(rate, 1));
    double y = std::sqrt(std::max(0.0, (x - (root2 - 1.0)) * (x + (root2 - 1.0))));
    double z = (x - y) / (root2 - 1.0);
    auto c1 = static_cast<std::int16_t>(static_cast<int>(z * 2.0 * 4096.0));
    auto c2 = static_cast<std::int16_t>(static_cast<int>(-z * z * 4096.0));
    return {c1 / 4096.0f, c2 / 4096.0f};
}

// The scales a frame tries: the peak's estimate at 2^(k/4) for k from -10
// to 6, in that order.
constexpr int kTrials = 17;

const std::array<double, kTrials>& TrialSteps()
{
    static const std::array<double, kTrials> steps = [] {
        std::array<double, kTrials> values{};
        for (int k = -10; k <= 6; ++k) {
            values[std::size_t(k + 10)] = std::pow(2.0, k / 4.0);
        }
        return values;
    }();
    return steps;
}

// std::lround of a double, without the library call where the value is
// small enough to round exactly.
long RoundToLong(double value)
{
    if (value < 4503599627370496.0 && value > -4503599627370496.0) {
        return long(qivRound_HalfAway(value));
    }
    return std::lround(value);
}

// Quantizes one frame with a given scale; answers the squared error and
// leaves codes and outputs.
double TryScale(const float* x, int scale, const Filter& f, ChannelState state, int* codes, float* out)
{
    double error = 0.0;
    float s1 = state.S1;
    float s2 = state.S2;
    for (int i = 0; i < kSamplesPerFrame; ++i) {
        float prediction = f.A1 * s1 + f.A2 * s2;
        long n = std::lround((x[i] - prediction) * 32768.0f / float(scale));
        n = std::clamp(n, -8L, 7L);
        float s = float(int(n) * scale) / 32768.0f + f.A1 * s1 + f.A2 * s2;
        codes[i] = int(n);
        out[i] = s;
        double d = double(x[i]) - double(s);
        error += d * d;
        s2 = s1;
        s1 = s;
    }
    return error;
}

// The trials of one frame: each scale's codes, outputs and squared error.
// Only the first Count trials are ever read.
struct Trials {
    int Count = 0;
    int Scales[kTrials + 3];
    double Errors[kTrials + 3];
    int Codes[kTrials][kSamplesPerFrame];
    float Out[kTrials][kSamplesPerFrame];
};

void TryScalesScalar(const float* x, const Filter& f, ChannelState state, Trials& trials)
{
    for (int t = 0; t < trials.Count; ++t) {
        trials.Errors[t] = TryScale(x, trials.Scales[t], f, state, trials.Codes[t], trials.Out[t]);
    }
}

#if defined(__SSE2__)
// Four scales to a register, lane by lane the same operations as TryScale:
// the rounding is lround's (half away from zero; a value past 2^63 or NaN
// gives LONG_MIN, which clamps to -8), the output keeps TryScale's order of
// additions, and each lane adds its squared errors in double in sample
// order. The G registers of a frame are worked on side by side, as each
// one's samples depend on the one before.
template <int G>
void TryScalesSse2(const float* x, const Filter& f, ChannelState state, Trials& trials)
{
    const __m128 a1 = _mm_set1_ps(f.A1);
    const __m128 a2 = _mm_set1_ps(f.A2);
    const __m128 full = _mm_set1_ps(32768.0f);
    const __m128 inverseFull = _mm_set1_ps(1.0f / 32768.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 minusHalf = _mm_set1_ps(-0.5f);
    const __m128 bound = _mm_set1_ps(9.0f);
    const __m128 minusBound = _mm_set1_ps(-9.0f);
    const __m128 huge = _mm_set1_ps(9223372036854775808.0f);
    const __m128 signBits = _mm_set1_ps(-0.0f);
    const __m128i lowest = _mm_set1_epi32(-8);
    const __m128i highest = _mm_set1_epi32(7);
    __m128 scale[G], s1[G], s2[G];
    __m128d errorLow[G], errorHigh[G];
    alignas(16) std::int32_t codes[G][kSamplesPerFrame][4];
    alignas(16) float out[G][kSamplesPerFrame][4];
    for (int g = 0; g < G; ++g) {
        scale[g] = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(trials.Scales + 4 * g)));
        s1[g] = _mm_set1_ps(state.S1);
        s2[g] = _mm_set1_ps(state.S2);
        errorLow[g] = _mm_setzero_pd();
        errorHigh[g] = _mm_setzero_pd();
    }
    for (int i = 0; i < kSamplesPerFrame; ++i) {
        const __m128 xi = _mm_set1_ps(x[i]);
        const __m128d xd = _mm_set1_pd(double(x[i]));
        for (int g = 0; g < G; ++g) {
            const __m128 p1 = _mm_mul_ps(a1, s1[g]);
            const __m128 p2 = _mm_mul_ps(a2, s2[g]);
            const __m128 v = _mm_div_ps(_mm_mul_ps(_mm_sub_ps(xi, _mm_add_ps(p1, p2)), full), scale[g]);
            // Rounded half away from zero within [-9, 9], which the clamp
            // below takes to the same codes as the unbounded value.
            const __m128 bounded = _mm_min_ps(_mm_max_ps(v, minusBound), bound);
            __m128i n = _mm_cvttps_epi32(bounded);
            const __m128 rest = _mm_sub_ps(bounded, _mm_cvtepi32_ps(n));
            n = _mm_sub_epi32(n, _mm_castps_si128(_mm_cmpge_ps(rest, half)));
            n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmple_ps(rest, minusHalf)));
            const __m128i finite = _mm_castps_si128(_mm_cmplt_ps(_mm_andnot_ps(signBits, v), huge));
            n = _mm_or_si128(_mm_and_si128(finite, n), _mm_andnot_si128(finite, lowest));
            const __m128i above = _mm_cmpgt_epi32(n, highest);
            n = _mm_or_si128(_mm_and_si128(above, highest), _mm_andnot_si128(above, n));
            const __m128i below = _mm_cmplt_epi32(n, lowest);
            n = _mm_or_si128(_mm_and_si128(below, lowest), _mm_andnot_si128(below, n));
            // n * scale is at most 65536 in size: the float product is exact.
            const __m128 step = _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(n), scale[g]), inverseFull);
            const __m128 s = _mm_add_ps(_mm_add_ps(step, p1), p2);
            _mm_store_si128(reinterpret_cast<__m128i*>(codes[g][i]), n);
            _mm_store_ps(out[g][i], s);
            const __m128d dLow = _mm_sub_pd(xd, _mm_cvtps_pd(s));
            const __m128d dHigh = _mm_sub_pd(xd, _mm_cvtps_pd(_mm_movehl_ps(s, s)));
            errorLow[g] = _mm_add_pd(errorLow[g], _mm_mul_pd(dLow, dLow));
            errorHigh[g] = _mm_add_pd(errorHigh[g], _mm_mul_pd(dHigh, dHigh));
            s2[g] = s1[g];
            s1[g] = s;
        }
    }
    for (int g = 0; g < G; ++g) {
        alignas(16) double errors[4];
        _mm_store_pd(errors, errorLow[g]);
        _mm_store_pd(errors + 2, errorHigh[g]);
        for (int lane = 0; lane < 4 && 4 * g + lane < trials.Count; ++lane) {
            const int t = 4 * g + lane;
            trials.Errors[t] = errors[lane];
            for (int i = 0; i < kSamplesPerFrame; ++i) {
                trials.Codes[t][i] = codes[g][i][lane];
                trials.Out[t][i] = out[g][i][lane];
            }
        }
    }
}

void TryScalesSse2(const float* x, const Filter& f, ChannelState state, Trials& trials)
{
    switch ((trials.Count + 3) / 4) {
    case 1: TryScalesSse2<1>(x, f, state, trials); break;
    case 2: TryScalesSse2<2>(x, f, state, trials); break;
    case 3: TryScalesSse2<3>(x, f, state, trials); break;
    case 4: TryScalesSse2<4>(x, f, state, trials); break;
    default: TryScalesSse2<5>(x, f, state, trials); break;
    }
}
#endif

// Chooses the scale of one frame and writes its codes; updates the state the
// way a decoder does. The first scale with the least error wins; a scale
// that an earlier step already gave is not tried again, as it could not win.
int EncodeFrame(const float* x, const Filter& f, ChannelState& state, int* codes, float* out, ZelSearch search)
{
    float peak = 0.0f;
    float p1 = state.S1;
    float p2 = state.S2;
    for (int i = 0; i < kSamplesPerFrame; ++i) {
        peak = std::max(peak, std::fabs(x[i] - f.A1 * p1 - f.A2 * p2));
        p2 = p1;
        p1 = x[i];
    }
    double estimate = peak * 32768.0 / 7.0;
    Trials trials;
    int trialOf[kTrials];
    for (int k = 0; k < kTrials; ++k) {
        const int scale = std::clamp(int(RoundToLong(estimate * TrialSteps()[std::size_t(k)])), 1, 8192);
        int found = 0;
        while (found < trials.Count && trials.Scales[found] != scale) {
            ++found;
        }
        if (found == trials.Count) {
            trials.Scales[trials.Count++] = scale;
        }
        trialOf[k] = found;
    }
    // Lanes past the last trial repeat it.
    for (int t = trials.Count; t < kTrials + 3; ++t) {
        trials.Scales[t] = trials.Scales[trials.Count - 1];
    }
#if defined(__SSE2__)
    if (search == ZelSearch::Fastest) {
        TryScalesSse2(x, f, state, trials);
    } else {
        TryScalesScalar(x, f, state, trials);
    }
#else
    (void)search;
    TryScalesScalar(x, f, state, trials);
#endif
    int best = 0;
    double bestError = -1.0;
    for (int k = 0; k < kTrials; ++k) {
        const double error = trials.Errors[trialOf[k]];
        if (bestError < 0.0 || error < bestError) {
            bestError = error;
            best = trialOf[k];
        }
    }
    std::copy(trials.Codes[best], trials.Codes[best] + kSamplesPerFrame, codes);
    std::copy(trials.Out[best], trials.Out[best] + kSamplesPerFrame, out);
    state.S1 = out[kSamplesPerFrame - 1] + kHistoryOffset;
    state.S2 = out[kSamplesPerFrame - 2] + kHistoryOffset;
    return trials.Scales[best];
}

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = std::uint8_t(value >> 8);
    bytes[at + 1] = std::uint8_t(value);
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    Put16(bytes, at, value >> 16);
    Put16(bytes, at + 2, value & 0xFFFF);
}

} // namespace

// Encodes frames of every channel in stream order, block after block: the
// channel states and the key's running value carry from one block to the
// next, so the blocks of a material give the bytes of the whole.
class FrameCoder {
public:
    FrameCoder(std::size_t channels, const Filter& filter, ZelKey key, ZelSearch search)
        : mFilter(filter), mKey(key), mSearch(search), mStates(channels), mRunning(key.Start)
    {
    }

    // `frames` frames of `block` (each channel's samples from the frame
    // boundary the last call ended on; a sample past a list's end is 0),
    // appended to `bytes` and `reconstruction` when given. Answers the
    // squared error of the frames.
    double Encode(const std::vector<std::vector<float>>& block, std::int64_t frames, std::vector<std::uint8_t>* bytes,
                  std::vector<std::vector<float>>* reconstruction)
    {
        double error = 0.0;
        float x[kSamplesPerFrame];
        int codes[kSamplesPerFrame];
        float out[kSamplesPerFrame];
        for (std::int64_t frame = 0; frame < frames; ++frame) {
            for (std::size_t c = 0; c < block.size(); ++c) {
                const std::vector<float>& source = block[c];
                for (int i = 0; i < kSamplesPerFrame; ++i) {
                    std::size_t at = std::size_t(frame * kSamplesPerFrame + i);
                    x[i] = at < source.size() ? source[at] : 0.0f;
                }
                int scale = EncodeFrame(x, mFilter, mStates[c], codes, out, mSearch);
                for (int i = 0; i < kSamplesPerFrame; ++i) {
                    double d = double(x[i]) - double(out[i]);
                    error += d * d;
                }
                if (bytes != nullptr) {
                    std::uint16_t word = std::uint16_t((std::uint32_t(scale - 1) ^ mRunning) & 0x1FFF);
                    bytes->push_back(std::uint8_t(word >> 8));
                    bytes->push_back(std::uint8_t(word));
                    for (int i = 0; i < kSamplesPerFrame; i += 2) {
                        bytes->push_back(std::uint8_t(((codes[i] & 0xF) << 4) | (codes[i + 1] & 0xF)));
                    }
                }
                if (reconstruction != nullptr) {
                    (*reconstruction)[c].insert((*reconstruction)[c].end(), out, out + kSamplesPerFrame);
                }
                mRunning = std::uint16_t(std::uint32_t(mRunning) * mKey.Multiplier + mKey.Addend); // wraps in 16 bits
            }
        }
        return error;
    }

private:
    Filter mFilter;
    ZelKey mKey;
    ZelSearch mSearch;
    std::vector<ChannelState> mStates;
    std::uint16_t mRunning;
};

ZelKey KeyFromU64(std::uint64_t key)
{
    if (key == 0) {
        return {};
    }
    return {std::uint16_t((key ^ (key >> 48)) & 0xFFFF), std::uint16_t((((key >> 16) & 0xFFFF) & 0xFFFC) | 1),
            std::uint16_t(((key >> 32) & 0xFFFF) | 1)};
}

ZelLayout PlanZel(std::int64_t length, bool loop, std::int64_t loopStart, std::int64_t loopEnd, bool cutAfterLoopEnd)
{
    ZelLayout layout;
    layout.Loop = loop && loopStart >= 0 && loopStart < loopEnd;
    layout.Pad = layout.Loop ? (kSamplesPerFrame - loopStart % kSamplesPerFrame) % kSamplesPerFrame : 0;
    layout.LoopStart = layout.Loop ? loopStart + layout.Pad : 0;
    layout.LoopEnd = layout.Loop ? std::min(loopEnd, length) + layout.Pad : 0;
    layout.Total = layout.Loop && cutAfterLoopEnd ? layout.LoopEnd : length + layout.Pad;
    layout.Frames = (layout.Total + kSamplesPerFrame - 1) / kSamplesPerFrame;
    return layout;
}

ZelBlockEncoder::ZelBlockEncoder(std::size_t channels, std::int32_t samplingRate, const ZelLayout& layout, ZelKey key,
                                 ZelSearch search)
    : mChannels(channels), mSamplingRate(samplingRate), mLayout(layout), mKey(key), mSearch(search)
{
}

ZelBlockEncoder::~ZelBlockEncoder() = default;

std::int64_t ZelBlockEncoder::TrialSamples() const
{
    return std::min<std::int64_t>(mLayout.Frames, std::int64_t(mSamplingRate) * 2 / kSamplesPerFrame + 1) *
           kSamplesPerFrame;
}

std::vector<std::uint8_t> ZelBlockEncoder::Start(const std::vector<std::vector<float>>& first)
{
    // The cutoff that suits the material best on its first seconds.
    int cutoff = kCutoffCandidates[0];
    const std::int64_t trialFrames = TrialSamples() / kSamplesPerFrame;
    double bestError = -1.0;
    for (int candidate : kCutoffCandidates) {
        double error = FrameCoder(mChannels, MakeFilter(candidate, mSamplingRate), {}, mSearch)
                           .Encode(first, trialFrames, nullptr, nullptr);
        if (bestError < 0.0 || error < bestError) {
            bestError = error;
            cutoff = candidate;
        }
    }
    mCoder = std::make_unique<FrameCoder>(mChannels, MakeFilter(cutoff, mSamplingRate), mKey, mSearch);

    std::vector<std::uint8_t> bytes(kHeaderBytes, 0);
    Put16(bytes, 0, 0x8000);
    Put16(bytes, 2, kHeaderBytes - 4);
    bytes[5] = kFrameBytes;
    bytes[6] = 4;
    bytes[7] = std::uint8_t(mChannels);
    Put32(bytes, 8, std::uint32_t(mSamplingRate));
    Put32(bytes, 12, std::uint32_t(mLayout.Total));
    Put16(bytes, 16, std::uint32_t(cutoff));
    bytes[18] = 3;
    const std::uint32_t blockBytes = std::uint32_t(kFrameBytes * mChannels);
    Put16(bytes, 20, std::uint32_t(mLayout.Pad));
    if (mLayout.Loop) {
        Put16(bytes, 22, 1);
        Put32(bytes, 28, std::uint32_t(mLayout.LoopStart));
        Put32(bytes, 32, std::uint32_t(kHeaderBytes + mLayout.LoopStart / kSamplesPerFrame * blockBytes));
        Put32(bytes, 36, std::uint32_t(mLayout.LoopEnd));
        Put32(bytes, 40, std::uint32_t(kHeaderBytes + (mLayout.LoopEnd + kSamplesPerFrame - 1) / kSamplesPerFrame *
                                                          blockBytes));
    }
    return bytes;
}

void ZelBlockEncoder::Encode(const std::vector<std::vector<float>>& block, std::vector<std::uint8_t>& bytes,
                             std::vector<std::vector<float>>* reconstruction)
{
    if (mCoder == nullptr || block.size() != mChannels) {
        return;
    }
    const std::int64_t samples = block.empty() ? 0 : std::int64_t(block.front().size());
    const std::int64_t frames =
        std::min((samples + kSamplesPerFrame - 1) / kSamplesPerFrame, mLayout.Frames - mEncodedFrames);
    mCoder->Encode(block, frames, &bytes, reconstruction);
    mEncodedFrames += frames;
}

std::vector<std::uint8_t> ZelBlockEncoder::Finish() const
{
    // End marker: a scale word with its top bit set.
    std::vector<std::uint8_t> bytes(kFrameBytes, 0);
    bytes[0] = 0xFF;
    bytes[1] = 0xFF;
    return bytes;
}

ZelOutput EncodeZel(const ZelInput& input, ZelKey key, ZelSearch search)
{
    ZelOutput output;
    const std::size_t channelCount = input.Channels.size();
    if (channelCount == 0 || channelCount > std::size_t(kMaxChannels)) {
        return output;
    }
    const ZelLayout layout = PlanZel(std::int64_t(input.Channels.front().size()), input.Loop, input.LoopStart,
                                     input.LoopEnd, input.CutAfterLoopEnd);
    std::vector<std::vector<float>> channels(channelCount);
    for (std::size_t c = 0; c < channelCount; ++c) {
        channels[c].assign(std::size_t(layout.Pad), 0.0f);
        const std::vector<float>& source = input.Channels[c];
        channels[c].insert(channels[c].end(), source.begin(),
                           source.begin() +
                               std::min<std::int64_t>(std::int64_t(source.size()), layout.Total - layout.Pad));
    }

    ZelBlockEncoder encoder(channelCount, input.SamplingRate, layout, key, search);
    std::vector<std::uint8_t>& bytes = output.Bytes;
    bytes = encoder.Start(channels);
    output.Reconstruction.assign(channelCount, {});
    bytes.reserve(bytes.size() + std::size_t(layout.Frames) * channelCount * kFrameBytes + kFrameBytes);
    for (auto& channel : output.Reconstruction) {
        channel.reserve(std::size_t(layout.Frames) * kSamplesPerFrame);
    }
    encoder.Encode(channels, bytes, &output.Reconstruction);
    for (auto& channel : output.Reconstruction) {
        channel.resize(std::size_t(layout.Total));
    }
    const std::vector<std::uint8_t> end = encoder.Finish();
    bytes.insert(bytes.end(), end.begin(), end.end());
    output.LeadingPadding = std::int32_t(layout.Pad);
    return output;
}

} // namespace QivEncoders::Zel
