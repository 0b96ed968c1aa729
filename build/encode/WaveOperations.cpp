#include "build/encode/WaveOperations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "build/encode/QivSamplingRateConverter.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace {

using Frame = std::array<std::int32_t, kMaxFrameChannels>;

int ClampBits(int bits) { return std::clamp(bits, 1, 32); }

// Keeps a module use count for the length of one operation.
struct ScopedUse {
    ScopedUse()
    {
        InitializeSamplingRateConverterLibrary();
        WSTM_Initialize();
    }
    ~ScopedUse()
    {
        WSTM_Finalize();
        FinalizeSamplingRateConverterLibrary();
    }
};

struct HandleCloser {
    void operator()(WstmObj* handle) const { WSTM_Close(handle); }
};
using RawHandle = std::unique_ptr<WstmObj, HandleCloser>;

} // namespace

double SampleToReal(std::int32_t sample, int bits)
{
    bits = ClampBits(bits);
    return double(sample >> (32 - bits)) / std::ldexp(1.0, bits - 1);
}

std::int32_t RealToSample(double value, int bits)
{
    bits = ClampBits(bits);
    double scaled = std::round(value * std::ldexp(1.0, bits - 1)) * std::ldexp(1.0, 32 - bits);
    if (!(scaled == scaled)) {
        return 0;
    }
    return std::int32_t(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

WaveImage ApplyGain(WstmObj* input, double gain)
{
    std::int32_t rate = WSTM_GetSamplingRate(input);
    std::int32_t bits = WSTM_GetBitsPerSample(input);
    std::int32_t channels = WSTM_GetNumChannels(input);
    std::int64_t frames = WSTM_GetNumSamples(input);
    std::int32_t flags = WSTM_GetFormatFlags(input);
    WaveImage image(std::size_t(WaveImageSize(WSTM_GetDataOffset(input), channels, bits, frames)), 0);
    RawHandle output(WSTM_CreateRefMem(image.data(), std::int64_t(image.size()), rate, channels, bits | flags,
                                       frames, WSTM_FILETYPE_WAV));
    if (!output) {
        throw WaveOperationError{"Can not create output file."};
    }
    WSTM_Seek(input, 0, 0);
    std::vector<std::int32_t> values(std::size_t(std::max(channels, 1)));
    for (std::int64_t f = 0; f < frames; ++f) {
        std::int32_t read = WSTM_GetSamples(input, values.data(), channels);
        for (std::int32_t c = 0; c < std::max(read, 0); ++c) {
            values[std::size_t(c)] = RealToSample(SampleToReal(values[std::size_t(c)], bits) * gain, bits);
        }
        WSTM_PutSamples(output.get(), values.data(), std::max(read, 0));
    }
    return image;
}

WaveImage ApplyVolumeAndResample(const WaveImage& image, std::int32_t rate, double volume)
{
    ScopedUse use;
    RawHandle input(WSTM_OpenRefMem(image.data(), std::int64_t(image.size())));
    if (!input) {
        throw WaveOperationError{"Can not open input file."};
    }
    std::int32_t sourceRate = WSTM_GetSamplingRate(input.get());
    std::int32_t channels = WSTM_GetNumChannels(input.get());
    std::int64_t frames = WSTM_GetNumSamples(input.get());
    std::int32_t bits = WSTM_GetBitsPerSample(input.get());
    std::int32_t flags = WSTM_GetFormatFlags(input.get());
    int n = std::min(channels, kMaxFrameChannels);
    if (rate == sourceRate) {
        return ApplyGain(input.get(), volume);
    }
    std::int32_t outputRate = rate == 0 ? sourceRate : rate;
    if (!IsConvertibleSamplingRate(sourceRate) || !IsConvertibleSamplingRate(outputRate)) {
        throw WaveOperationError{"Can not resample from " + std::to_string(sourceRate) + " Hz to " +
                                 std::to_string(outputRate) + " Hz."};
    }

    std::vector<std::unique_ptr<IQivSamplingRateConverter>> converters;
    converters.emplace_back(CreateSamplingRateConverter());
    converters[0]->SetQuality(3);
    converters[0]->SetSamplingRates(sourceRate, outputRate);
    for (int c = 1; c < n; ++c) {
        converters.emplace_back(converters[0]->Clone());
    }
    const auto channelCount = static_cast<std::size_t>(n);
    std::vector<std::vector<double>> buffers(channelCount, std::vector<double>(static_cast<std::size_t>(sourceRate)));
    std::vector<std::int32_t> outputFrames;
    std::vector<const double*> outputs(channelCount);
    std::vector<std::int32_t> counts(channelCount);
    auto appendOutputs = [&] {
        std::int32_t produced = counts.empty() ? 0 : *std::min_element(counts.begin(), counts.end());
        for (std::int32_t i = 0; i < produced; ++i) {
            for (int c = 0; c < n; ++c) {
                outputFrames.push_back(RealToSample(outputs[std::size_t(c)][i], bits));
            }
        }
    };
    Frame frame{};
    for (std::int64_t done = 0; done < frames;) {
        auto block = std::int32_t(std::min<std::int64_t>(sourceRate, frames - done));
        for (std::int32_t f = 0; f < block; ++f) {
            frame.fill(0);
            WSTM_GetSamples(input.get(), frame.data(), n);
            for (int c = 0; c < n; ++c) {
                buffers[std::size_t(c)][std::size_t(f)] = SampleToReal(frame[std::size_t(c)], bits) * volume;
            }
        }
        for (int c = 0; c < n; ++c) {
            counts[std::size_t(c)] = 0;
            converters[std::size_t(c)]->Process(buffers[std::size_t(c)].data(), block, &outputs[std::size_t(c)],
                                                &counts[std::size_t(c)]);
        }
        appendOutputs();
        done += block;
    }
    for (int c = 0; c < n; ++c) {
        counts[std::size_t(c)] = 0;
        converters[std::size_t(c)]->Flush(&outputs[std::size_t(c)], &counts[std::size_t(c)]);
    }
    appendOutputs();
    std::int64_t offset = WSTM_GetDataOffset(input.get());
    input.reset();
    converters.clear();

    std::int64_t outputFrameCount = n > 0 ? std::int64_t(outputFrames.size()) / n : 0;
    WaveImage result(std::size_t(WaveImageSize(offset, n, bits, outputFrameCount)), 0);
    RawHandle output(WSTM_CreateRefMem(result.data(), std::int64_t(result.size()), outputRate, n, bits | flags,
                                       outputFrameCount, WSTM_FILETYPE_WAV));
    if (!output) {
        throw WaveOperationError{"Can not create output file."};
    }
    for (std::int64_t f = 0; f < outputFrameCount; ++f) {
        WSTM_PutSamples(output.get(), outputFrames.data() + f * n, n);
    }
    return result;
}

int QivWaveformTrimmer::GetRegionLength(std::int64_t totalFrames, const WaveRegion* region, std::int64_t& length)
{
    if (region == nullptr) {
        return 2;
    }
    if (region->RegionType == WaveRegion::SampleRange) {
        if (region->FirstFrame < 0 || region->LastFrame < region->FirstFrame) {
            return 3;
        }
        length = std::int64_t(region->LastFrame) - region->FirstFrame + 1;
    } else if (region->RegionType == WaveRegion::Fraction) {
        if (!(region->Ratio >= 0.0f && region->Ratio <= 1.0f)) {
            return 3;
        }
        length = std::int64_t(std::floor(double(totalFrames) * double(region->Ratio)));
    } else {
        return 3;
    }
    return length > totalFrames ? 3 : 0;
}

int QivWaveformTrimmer::GetRegionLength(WstmObj* input, const WaveRegion* region, std::int64_t& length)
{
    if (input == nullptr || region == nullptr) {
        return 2;
    }
    if (WSTM_GetNumChannels(input) < 1) {
        return 1;
    }
    if (WSTM_GetNumChannels(input) > kMaxFrameChannels) {
        return 3;
    }
    return GetRegionLength(WSTM_GetNumSamples(input), region, length);
}

int QivWaveformTrimmer::CopyRegion(WstmObj* input, WstmObj* output, const WaveRegion* region)
{
    if (input == nullptr || output == nullptr || region == nullptr) {
        return 2;
    }
    std::int64_t length = 0;
    int answer = GetRegionLength(input, region, length);
    if (answer == 1) {
        return 2;
    }
    if (answer != 0 || WSTM_GetNumSamples(output) != length) {
        return 3;
    }
    std::int64_t remembered = WSTM_Tell(input);
    std::int64_t first = region->RegionType == WaveRegion::SampleRange ? region->FirstFrame
                                                                        : WSTM_GetNumSamples(input) - length;
    WSTM_Seek(input, first, 0);
    WSTM_Seek(output, 0, 0);
    Frame frame{};
    for (std::int64_t f = 0; f < length; ++f) {
        std::int32_t read = WSTM_GetSamples(input, frame.data(), kMaxFrameChannels);
        WSTM_PutSamples(output, frame.data(), std::max(read, 0));
    }
    WSTM_Seek(input, remembered, 0);
    return 0;
}

WaveImage QivWaveformTrimmer::Trim(const WaveImage& image, std::int64_t first, std::int64_t last)
{
    auto wrapper = WstmWrapper::GetInstance();
    WstmSharedHandle input = wrapper->OpenRefMem(image.data(), std::int64_t(image.size()));
    if (!input) {
        throw Result::InputNotReadable;
    }
    std::int64_t frames = WSTM_GetNumSamples(input.get());
    last = std::min(frames - 1, last);
    if (first < 0 || first > INT32_MAX || last > INT32_MAX) {
        throw Result::InvalidRegion;
    }
    WaveRegion region{WaveRegion::SampleRange, 0.0f, std::int32_t(first), std::int32_t(last)};
    std::int64_t length = 0;
    if (GetRegionLength(input.get(), &region, length) != 0) {
        throw Result::InvalidRegion;
    }
    std::int32_t channels = WSTM_GetNumChannels(input.get());
    std::int32_t bits = WSTM_GetBitsPerSample(input.get());
    WaveImage result(std::size_t(WaveImageSize(WSTM_GetDataOffset(input.get()), channels, bits, length)), 0);
    WstmSharedHandle output = wrapper->CreateRefMem(result.data(), std::int64_t(result.size()),
                                                    WSTM_GetSamplingRate(input.get()), channels, bits, length,
                                                    WSTM_FILETYPE_WAV);
    if (!output || CopyRegion(input.get(), output.get(), &region) == 3) {
        throw Result::OutputNotCreatable;
    }
    return result;
}

WaveImage QivWaveformTrimmer::TrimAfterLoopEnd(const WaveImage& image, std::int64_t loopStart, std::int64_t loopEnd,
                                               int mode)
{
    std::int64_t target = loopEnd;
    if (mode == 0) {
        target = loopEnd / 32 * 32 + 96;
    } else if (mode == 2 || mode == 4) {
        target = loopEnd / 128 * 128 + 384;
    }
    if (target < loopEnd) {
        throw Result::TargetShorterThanLoopEnd;
    }
    if (loopEnd - loopStart < 1) {
        throw Result::EmptyLoop;
    }
    auto wrapper = WstmWrapper::GetInstance();
    WstmSharedHandle input = wrapper->OpenRefMem(image.data(), std::int64_t(image.size()));
    if (!input) {
        throw Result::InputNotReadable;
    }
    if (loopStart < 0 || loopEnd > WSTM_GetNumSamples(input.get())) {
        throw Result::InvalidRegion;
    }
    std::int32_t channels = WSTM_GetNumChannels(input.get());
    std::int32_t bits = WSTM_GetBitsPerSample(input.get());
    WaveImage result(
        std::size_t(WaveImageSize(WSTM_GetDataOffset(input.get()), channels, bits, loopEnd + target - loopStart)), 0);
    WstmSharedHandle output = wrapper->CreateRefMem(result.data(), std::int64_t(result.size()),
                                                    WSTM_GetSamplingRate(input.get()), channels, bits, target,
                                                    WSTM_FILETYPE_WAV);
    if (!output) {
        throw Result::OutputNotCreatable;
    }
    Frame frame{};
    WSTM_Seek(input.get(), 0, 0);
    for (std::int64_t f = 0; f < loopEnd; ++f) {
        std::int32_t read = WSTM_GetSamples(input.get(), frame.data(), kMaxFrameChannels);
        WSTM_PutSamples(output.get(), frame.data(), std::max(read, 0));
    }
    WSTM_Seek(input.get(), loopStart, 0);
    for (std::int64_t f = loopEnd, inLoop = 0; f < target; ++f) {
        if (inLoop == loopEnd - loopStart) {
            WSTM_Seek(input.get(), loopStart, 0);
            inLoop = 0;
        }
        std::int32_t read = WSTM_GetSamples(input.get(), frame.data(), kMaxFrameChannels);
        WSTM_PutSamples(output.get(), frame.data(), std::max(read, 0));
        ++inLoop;
    }
    return result;
}

void ReadSamplesAsFloat(WstmObj* input, float* const* channels, std::int32_t channelCount, std::int64_t frames)
{
    Frame frame{};
    int n = std::min(channelCount, kMaxFrameChannels);
    for (std::int64_t f = 0; f < frames; ++f) {
        frame.fill(0);
        WSTM_GetSamples(input, frame.data(), kMaxFrameChannels);
        for (int c = 0; c < n; ++c) {
            channels[c][f] = float(double(frame[std::size_t(c)]) * std::ldexp(1.0, -31));
        }
    }
}

bool GetWaveInfo(WstmObj* input, WaveInfo& info)
{
    if (input == nullptr) {
        return false;
    }
    info = {WSTM_GetNumChannels(input), WSTM_GetNumSamples(input), WSTM_GetSamplingRate(input),
            WSTM_GetBitsPerSample(input)};
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
