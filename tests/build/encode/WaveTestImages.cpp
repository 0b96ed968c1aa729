#include "WaveTestImages.h"

#include <gtest/gtest.h>

namespace QivTest {

using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;

WaveImage MakeWaveImage(std::int32_t rate, std::int32_t channels, std::int32_t bits, std::int64_t frames,
                        const std::function<std::int32_t(std::int64_t, std::int32_t)>& sample)
{
    WaveImage image(std::size_t(WaveImageSize(44, channels, bits, frames)), 0);
    auto wrapper = WstmWrapper::GetInstance();
    auto out = wrapper->CreateRefMem(image.data(), std::int64_t(image.size()), rate, channels, bits, frames,
                                     WSTM_FILETYPE_WAV);
    EXPECT_TRUE(out);
    std::vector<std::int32_t> frame(static_cast<std::size_t>(channels));
    for (std::int64_t f = 0; f < frames; ++f) {
        for (std::int32_t c = 0; c < channels; ++c) {
            frame[std::size_t(c)] = sample(f, c);
        }
        WSTM_PutSamples(out.get(), frame.data(), channels);
    }
    return image;
}

std::vector<std::int32_t> ReadWaveSamples(const WaveImage& image, std::int32_t* channels, std::int32_t* rate)
{
    auto wrapper = WstmWrapper::GetInstance();
    auto in = wrapper->OpenRefMem(image.data(), std::int64_t(image.size()));
    EXPECT_TRUE(in);
    if (!in) {
        return {};
    }
    std::int32_t n = WSTM_GetNumChannels(in.get());
    if (channels != nullptr) {
        *channels = n;
    }
    if (rate != nullptr) {
        *rate = WSTM_GetSamplingRate(in.get());
    }
    std::vector<std::int32_t> samples(static_cast<std::size_t>(WSTM_GetNumSamples(in.get()) * n));
    for (std::size_t at = 0; at < samples.size(); at += std::size_t(n)) {
        WSTM_GetSamples(in.get(), samples.data() + at, n);
    }
    return samples;
}

void UsePlainEncodeSettings(Qivx::Zel2::QivKestoForge::KfCore::KfOoTargetConfigBase& target,
                            Qivx::Zel2::QivKestoForge::KfCore::EncodeType type,
                            std::initializer_list<Qivx::Zel2::QivKestoForge::KfCore::KfOoWaveformEncodeParamCommon*> nodes)
{
    using namespace Qivx::Zel2::QivKestoForge::KfCore;
    target.SetEncodeType(type);
    target.SetStreamType(StreamType::Memory);
    target.SetForceResamplingRateEnableFlag(false);
    target.SetForeceResamplingRateTargetComfortableEnableFlag(false);
    target.SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::None);
    for (KfOoWaveformEncodeParamCommon* node : nodes) {
        node->SetEncodeType(EncodeType::Default);
        node->SetStreamType(StreamType::Default);
        node->SetInputChannelType(InputChannelType::Default);
    }
}

} // namespace QivTest
