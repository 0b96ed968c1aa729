#include "tests/runtime/mixer/MixerSession.h"

#include "tests/runtime/SampleKcf.h"

#include <cmath>

MixerSession::MixerSession(std::int32_t outputChannels, std::int32_t maxRacks)
    : MixerSession(QivTest::ReadSampleKcf("SampleGameMixer.kcf"), outputChannels, maxRacks)
{
}

MixerSession::MixerSession(std::vector<std::uint8_t> kcf, std::int32_t outputChannels, std::int32_t maxRacks)
    : kcf_(std::move(kcf)), channels_(outputChannels)
{
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    QivKestoExKcfLocation location = QivTest::KcfInMemory(kcf_);
    config.kesto_ex.kcf_info = &location;
    config.ksr.output_channels = outputChannels;
    config.ksr.max_racks = maxRacks;
    harness_.StartPlatform(&config);
    started_ = qivKestoEx_IsInitialized() != 0;
    if (started_)
        channels_ = std::max(harness_.Device().GetChannels(), 1);
    // The start's warning that this platform has no spatial sound.
    harness_.ClearErrors();
}

MixerSession::~MixerSession()
{
    voices_.clear();
    harness_.StopPlatform();
}

void MixerSession::Execute(std::int32_t steps)
{
    std::vector<float> block(std::size_t(48000) * std::size_t(channels_));
    for (std::int32_t i = 0; i < steps; ++i) {
        for (auto& voice : voices_)
            voice->Execute();
        harness_.Execute(1);
        const std::int32_t got = harness_.Device().Take(block.data(), 48000);
        frames_.insert(frames_.end(), block.begin(), block.begin() + std::ptrdiff_t(got) * channels_);
    }
}

std::vector<float> MixerSession::Channel(std::int32_t channel, std::int64_t fromFrame) const
{
    std::vector<float> out;
    for (std::size_t i = std::size_t(fromFrame * channels_ + channel); i < frames_.size(); i += std::size_t(channels_))
        out.push_back(frames_[i]);
    return out;
}

FedVoice& MixerSession::Play(const std::vector<std::vector<float>>& channels, std::int32_t bus, std::int32_t rack)
{
    signals_.push_back(std::make_unique<std::vector<std::vector<float>>>(channels));
    voices_.push_back(std::make_unique<FedVoice>(std::int32_t(channels.size()), 48000, rack));
    FedVoice& voice = *voices_.back();
    voice.ClearSends();
    voice.AddSend(bus, 0, 1.0F);
    voice.Feed(*signals_.back(), 0, std::int32_t(channels.front().size()), 1024);
    voice.Start();
    return voice;
}

std::vector<std::vector<float>> MixerSine(double hz, float amplitude, double seconds, std::int32_t channels,
                                          std::uint32_t mask, double phase)
{
    const std::size_t frames = std::size_t(seconds * 48000.0);
    std::vector<std::vector<float>> out(std::size_t(channels), std::vector<float>(frames, 0.0F));
    for (std::int32_t c = 0; c < channels; ++c) {
        if ((mask & (1U << c)) == 0)
            continue;
        for (std::size_t i = 0; i < frames; ++i)
            out[std::size_t(c)][i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / 48000.0 + phase));
    }
    return out;
}

double MixerLevelDb(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    to = std::min(to, samples.size());
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return 10.0 * std::log10(sum / double(std::max<std::size_t>(to - from, 1)) + 1e-30);
}
