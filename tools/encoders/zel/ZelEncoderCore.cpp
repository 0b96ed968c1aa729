#include "ZelEncoderCore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace QivEncoders::Zel {

namespace {

constexpr float kHistoryOffset = 32769.0f / 17179869184.0f; // 32769 / 2^34
constexpr int kCutoffCandidates[] = {0, 150, 400, 1000, 2500};

struct Filter {
    float A1 = 0.0f;
    float A2 = 0.0f;
};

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

struct ChannelState {
    float S1 = 0.0f;
    float S2 = 0.0f;
};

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

// Chooses the scale of one frame and writes its codes; updates the state the
// way a decoder does.
int EncodeFrame(const float* x, const Filter& f, ChannelState& state, int* codes, float* out)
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
    int best = 1;
    double bestError = -1.0;
    int trialCodes[kSamplesPerFrame];
    float trialOut[kSamplesPerFrame];
    for (int k = -10; k <= 6; ++k) {
        int scale = std::clamp(int(std::lround(estimate * std::pow(2.0, k / 4.0))), 1, 8192);
        double error = TryScale(x, scale, f, state, trialCodes, trialOut);
        if (bestError < 0.0 || error < bestError) {
            bestError = error;
            best = scale;
            std::copy(trialCodes, trialCodes + kSamplesPerFrame, codes);
            std::copy(trialOut, trialOut + kSamplesPerFrame, out);
        }
    }
    state.S1 = out[kSamplesPerFrame - 1] + kHistoryOffset;
    state.S2 = out[kSamplesPerFrame - 2] + kHistoryOffset;
    return best;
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

// Frames of every channel in stream order, appended to `bytes` when given.
double EncodeFrames(const std::vector<std::vector<float>>& channels, std::int64_t frames, const Filter& f, ZelKey key,
                    std::vector<std::uint8_t>* bytes, std::vector<std::vector<float>>* reconstruction)
{
    std::vector<ChannelState> states(channels.size());
    std::uint16_t running = key.Start;
    double error = 0.0;
    float x[kSamplesPerFrame];
    int codes[kSamplesPerFrame];
    float out[kSamplesPerFrame];
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const std::vector<float>& source = channels[c];
            for (int i = 0; i < kSamplesPerFrame; ++i) {
                std::size_t at = std::size_t(frame * kSamplesPerFrame + i);
                x[i] = at < source.size() ? source[at] : 0.0f;
            }
            int scale = EncodeFrame(x, f, states[c], codes, out);
            for (int i = 0; i < kSamplesPerFrame; ++i) {
                double d = double(x[i]) - double(out[i]);
                error += d * d;
            }
            if (bytes != nullptr) {
                std::uint16_t word = std::uint16_t((std::uint32_t(scale - 1) ^ running) & 0x1FFF);
                bytes->push_back(std::uint8_t(word >> 8));
                bytes->push_back(std::uint8_t(word));
                for (int i = 0; i < kSamplesPerFrame; i += 2) {
                    bytes->push_back(std::uint8_t(((codes[i] & 0xF) << 4) | (codes[i + 1] & 0xF)));
                }
            }
            if (reconstruction != nullptr) {
                (*reconstruction)[c].insert((*reconstruction)[c].end(), out, out + kSamplesPerFrame);
            }
            running = std::uint16_t(std::uint32_t(running) * key.Multiplier + key.Addend); // wraps in 16 bits
        }
    }
    return error;
}

} // namespace

ZelKey KeyFromU64(std::uint64_t key)
{
    if (key == 0) {
        return {};
    }
    return {std::uint16_t((key ^ (key >> 48)) & 0xFFFF), std::uint16_t((((key >> 16) & 0xFFFF) & 0xFFFC) | 1),
            std::uint16_t(((key >> 32) & 0xFFFF) | 1)};
}

ZelOutput EncodeZel(const ZelInput& input, ZelKey key)
{
    ZelOutput output;
    const std::size_t channelCount = input.Channels.size();
    if (channelCount == 0 || channelCount > std::size_t(kMaxChannels)) {
        return output;
    }
    std::int64_t length = std::int64_t(input.Channels.front().size());
    bool loop = input.Loop && input.LoopStart >= 0 && input.LoopStart < input.LoopEnd;
    std::int64_t pad = loop ? (kSamplesPerFrame - input.LoopStart % kSamplesPerFrame) % kSamplesPerFrame : 0;
    std::int64_t loopStart = loop ? input.LoopStart + pad : 0;
    std::int64_t loopEnd = loop ? std::min(input.LoopEnd, length) + pad : 0;
    std::int64_t total = loop && input.CutAfterLoopEnd ? loopEnd : length + pad;
    std::vector<std::vector<float>> channels(channelCount);
    for (std::size_t c = 0; c < channelCount; ++c) {
        channels[c].assign(std::size_t(pad), 0.0f);
        const std::vector<float>& source = input.Channels[c];
        channels[c].insert(channels[c].end(), source.begin(),
                           source.begin() + std::min<std::int64_t>(std::int64_t(source.size()), total - pad));
    }
    std::int64_t frames = (total + kSamplesPerFrame - 1) / kSamplesPerFrame;

    // The cutoff that suits the material best on its first seconds.
    int cutoff = kCutoffCandidates[0];
    std::int64_t trialFrames =
        std::min<std::int64_t>(frames, std::int64_t(input.SamplingRate) * 2 / kSamplesPerFrame + 1);
    double bestError = -1.0;
    for (int candidate : kCutoffCandidates) {
        double error =
            EncodeFrames(channels, trialFrames, MakeFilter(candidate, input.SamplingRate), {}, nullptr, nullptr);
        if (bestError < 0.0 || error < bestError) {
            bestError = error;
            cutoff = candidate;
        }
    }

    std::vector<std::uint8_t>& bytes = output.Bytes;
    bytes.assign(kHeaderBytes, 0);
    Put16(bytes, 0, 0x8000);
    Put16(bytes, 2, kHeaderBytes - 4);
    bytes[5] = kFrameBytes;
    bytes[6] = 4;
    bytes[7] = std::uint8_t(channelCount);
    Put32(bytes, 8, std::uint32_t(input.SamplingRate));
    Put32(bytes, 12, std::uint32_t(total));
    Put16(bytes, 16, std::uint32_t(cutoff));
    bytes[18] = 3;
    const std::uint32_t blockBytes = std::uint32_t(kFrameBytes * channelCount);
    Put16(bytes, 20, std::uint32_t(pad));
    if (loop) {
        Put16(bytes, 22, 1);
        Put32(bytes, 28, std::uint32_t(loopStart));
        Put32(bytes, 32, std::uint32_t(kHeaderBytes + loopStart / kSamplesPerFrame * blockBytes));
        Put32(bytes, 36, std::uint32_t(loopEnd));
        Put32(bytes, 40,
              std::uint32_t(kHeaderBytes + (loopEnd + kSamplesPerFrame - 1) / kSamplesPerFrame * blockBytes));
    }
    output.Reconstruction.assign(channelCount, {});
    EncodeFrames(channels, frames, MakeFilter(cutoff, input.SamplingRate), key, &bytes, &output.Reconstruction);
    for (auto& channel : output.Reconstruction) {
        channel.resize(std::size_t(total));
    }
    // End marker: a scale word with its top bit set.
    bytes.push_back(0xFF);
    bytes.push_back(0xFF);
    bytes.insert(bytes.end(), kFrameBytes - 2, 0);
    output.LeadingPadding = std::int32_t(pad);
    return output;
}

} // namespace QivEncoders::Zel
