#include "build/encode/WaveOperations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "build/encode/WaveStages.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace {

using Frame = std::array<std::int32_t, kMaxFrameChannels>;

} // namespace

WaveImage ApplyVolumeAndResample(const WaveImage& image, std::int32_t rate, double volume)
{
    return WaveStages::ToImage(*WaveStages::ApplyVolumeAndResample(WaveStages::FromImageView(image), rate, volume));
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
    // GetRegionLength has held the input to 16 channels; the output takes
    // its own count, missing channels silent.
    const std::int32_t inChannels = WSTM_GetNumChannels(input);
    const std::int32_t outChannels = WSTM_GetNumChannels(output);
    std::vector<std::int32_t> in(std::size_t(WaveStages::kBlockFrames) * std::size_t(inChannels));
    std::vector<std::int32_t> out(std::size_t(WaveStages::kBlockFrames) * std::size_t(std::max(outChannels, 1)));
    for (std::int64_t done = 0; done < length;) {
        const std::int64_t read = WSTM_GetFrames(input, in.data(), std::min(WaveStages::kBlockFrames, length - done));
        if (read <= 0) {
            break;
        }
        const std::int32_t* frames = in.data();
        if (outChannels != inChannels) {
            for (std::int64_t f = 0; f < read; ++f) {
                for (std::int32_t c = 0; c < outChannels; ++c) {
                    out[std::size_t(f * outChannels + c)] = c < inChannels ? in[std::size_t(f * inChannels + c)] : 0;
                }
            }
            frames = out.data();
        }
        WSTM_PutFrames(output, frames, read);
        done += read;
    }
    WSTM_Seek(input, remembered, 0);
    return 0;
}

WaveImage QivWaveformTrimmer::Trim(const WaveImage& image, std::int64_t first, std::int64_t last)
{
    return WaveStages::ToImage(*WaveStages::Trim(WaveStages::FromImageView(image), first, last));
}

WaveImage QivWaveformTrimmer::TrimAfterLoopEnd(const WaveImage& image, std::int64_t loopStart, std::int64_t loopEnd,
                                               int mode)
{
    return WaveStages::ToImage(
        *WaveStages::TrimAfterLoopEnd(WaveStages::FromImageView(image), loopStart, loopEnd, mode));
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
