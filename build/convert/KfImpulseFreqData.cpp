#include "build/convert/KfImpulseFreqData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "build/encode/WaveEdits.h"
#include "build/encode/WstmWrapper.h"
#include "build/tom/KfTomConfig.h"
#include "runtime/dsp/QivKfxIrReverbInternal.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfTomObjects::KfTomIRReverbItem;

namespace {

// Frame count after the cut and the samples of the output channels,
// channel-major. Channels the file lacks and frames it lacks stay silent.
std::vector<float> LoadImpulseSamples(const ImpulseSource& source, std::uint32_t& frames)
{
    frames = source.NumFrames;
    if (source.TrimmingEndPosition >= 0 && source.TrimmingEndPosition < static_cast<std::int64_t>(source.NumFrames)) {
        frames = static_cast<std::uint32_t>(source.TrimmingEndPosition + 1);
    }
    std::vector<float> samples(static_cast<std::size_t>(source.Channels) * frames, 0.0f);
    auto wrapper = WstmWrapper::GetInstance();
    WstmSharedHandle handle = wrapper->Open(source.FilePath);
    if (!handle) {
        return samples;
    }
    // The file's own layout decides how a frame is read.
    const std::int32_t fileChannels = std::max<std::int32_t>(WSTM_GetNumChannels(handle.get()), 1);
    const std::int64_t available = std::min<std::int64_t>(WSTM_GetNumSamples(handle.get()), frames);
    std::vector<std::int32_t> frame(static_cast<std::size_t>(fileChannels));
    const std::uint32_t used = std::min<std::uint32_t>(source.Channels, static_cast<std::uint32_t>(fileChannels));
    for (std::int64_t t = 0; t < available; ++t) {
        if (WSTM_GetSamples(handle.get(), frame.data(), fileChannels) <= 0) {
            break;
        }
        for (std::uint32_t c = 0; c < used; ++c) {
            samples[c * static_cast<std::size_t>(frames) + static_cast<std::size_t>(t)] =
                static_cast<float>(frame[c] * (1.0 / 2147483648.0));
        }
    }
    const double rate = WSTM_GetSamplingRate(handle.get());
    if (source.FadeEnabled != 0 && source.FadeStartRatio < 1.0 && rate > 0.0 && frames > 0) {
        const int curve = source.FadeCurveType >= 1 && source.FadeCurveType <= 4 ? source.FadeCurveType : 0;
        const double lengthMs = frames / rate * 1000.0 * (1.0 - source.FadeStartRatio);
        const std::int64_t fadeFrames =
            std::min<std::int64_t>(frames, std::llround(lengthMs * rate / 1000.0));
        for (std::int64_t t = frames - fadeFrames; t < frames; ++t) {
            const std::int64_t fromEnd = frames - 1 - t;
            const double gain =
                WaveEdits::FadeCurve(curve, std::fabs(source.FadeStrength), double(fromEnd) / double(fadeFrames));
            for (std::uint32_t c = 0; c < source.Channels; ++c) {
                samples[c * static_cast<std::size_t>(frames) + static_cast<std::size_t>(t)] *= static_cast<float>(gain);
            }
        }
    }
    return samples;
}

} // namespace

ImpulseSource MakeImpulseSource(const KfTomIRReverbItem& item)
{
    ImpulseSource source;
    source.FilePath = item.GetName();
    source.Channels = item.GetNumChannels();
    source.NumFrames = static_cast<std::uint32_t>(std::max<std::int64_t>(item.GetNumSamples(), 0));
    source.SamplingRate = static_cast<std::uint32_t>(item.GetSamplingRate());
    source.BitsPerSample = static_cast<std::uint32_t>(item.GetBitsPerSample());
    source.BlockLength = static_cast<std::uint32_t>(std::max<std::int64_t>(item.GetBlockSize(), 0));
    if (item.GetTrimmingEndPosition() >= 0 && item.GetSamplingRate() > 0) {
        source.TrimmingEndPosition = item.GetTrimmingEndPosition() * item.GetSamplingRate() / 1000;
    }
    source.FadeCurveType = item.GetFadeOutCurveType();
    source.FadeStrength = item.GetFadeOutCurveStrength();
    if (item.GetFadeOutTime() > 0.0 && item.GetSamplingRate() > 0 && source.NumFrames > 0) {
        std::uint32_t frames = source.NumFrames;
        if (source.TrimmingEndPosition >= 0 && source.TrimmingEndPosition < static_cast<std::int64_t>(frames)) {
            frames = static_cast<std::uint32_t>(source.TrimmingEndPosition + 1);
        }
        const double lengthMs = frames * 1000.0 / item.GetSamplingRate();
        source.FadeStartRatio = std::clamp(1.0 - item.GetFadeOutTime() / lengthMs, 0.0, 1.0);
    }
    return source;
}

bool MakeImpulseFreqData(ImpulseSource& source, ImpulseFreqData& result, std::string& error)
{
    const std::uint32_t n = source.BlockLength;
    if (n == 0) {
        error = "the block length of \"" + source.FilePath + "\" is 0";
        return false;
    }
    std::uint32_t frames = 0;
    const std::vector<float> samples = LoadImpulseSamples(source, frames);
    const std::uint64_t regionBlocks = (static_cast<std::uint64_t>(frames) + n - 1) / n;
    // Without a trimming end every frame counts; a trimming end beyond the
    // frames read can promise no more blocks than the data holds.
    std::uint64_t blocks = regionBlocks;
    if (source.TrimmingEndPosition >= 0) {
        blocks = std::min<std::uint64_t>(static_cast<std::uint64_t>((source.TrimmingEndPosition - 1 + n) / n), regionBlocks);
    }
    const std::size_t regionBytes = static_cast<std::size_t>(regionBlocks) * n * 8;
    result.Channels = source.Channels;
    result.NumBlocks = static_cast<std::uint32_t>(blocks);
    result.Data.assign(regionBytes * source.Channels, 0);
    // The runtime's own transform, so the build stores what the reverb would
    // make of the same samples; the blocks past `blocks` stay silent.
    std::vector<float> spectra(static_cast<std::size_t>(blocks) * n * 2);
    for (std::uint32_t c = 0; c < source.Channels; ++c) {
        qivKfxIrReverb_TransformResponse(samples.data() + c * std::size_t(frames), frames, n,
                                         static_cast<std::uint32_t>(blocks), spectra.data());
        if (!spectra.empty())
            std::memcpy(result.Data.data() + c * regionBytes, spectra.data(), spectra.size() * sizeof(float));
    }
    source.NumBlocks = result.NumBlocks;
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
