#pragma once

#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/mixer/KsrRenderHarness.h"

#include <cstdint>
#include <memory>
#include <vector>

// The library started on the offline device with the sample's mixer KCF
// (tests/fixtures/kcf/SampleGameMixer.kcf): "Mixer" has eight buses, the
// reverb bus (1) sends to the master, the bus "EQ" (2) carries a peaking
// Biquad (+6 dB at 1 kHz), the snapshot "Indoor" halves the reverb bus and
// TAVEN control 3 drives the EQ bus's volume. Server steps are run here and
// the device's frames collected.
class MixerSession {
public:
    explicit MixerSession(std::int32_t outputChannels = 2, std::int32_t maxRacks = 8);
    // The same with other KCF bytes.
    MixerSession(std::vector<std::uint8_t> kcf, std::int32_t outputChannels, std::int32_t maxRacks);
    ~MixerSession();
    MixerSession(const MixerSession&) = delete;
    MixerSession& operator=(const MixerSession&) = delete;

    bool Started() const { return started_; }
    // Steps; the frames taken are appended to Frames().
    void Execute(std::int32_t steps);
    const std::vector<float>& Frames() const { return frames_; }
    std::vector<float> Channel(std::int32_t channel, std::int64_t fromFrame = 0) const;
    std::int32_t Channels() const { return channels_; }
    void ClearFrames() { frames_.clear(); }
    OfflineHarness& Harness() { return harness_; }

    // A voice on rack 0 that plays the channels through one bus.
    FedVoice& Play(const std::vector<std::vector<float>>& channels, std::int32_t bus, std::int32_t rack = 0);

private:
    OfflineHarness harness_;
    std::vector<std::uint8_t> kcf_;
    std::vector<std::unique_ptr<FedVoice>> voices_;
    // The voices play from these copies.
    std::vector<std::unique_ptr<std::vector<std::vector<float>>>> signals_;
    std::vector<float> frames_;
    std::int32_t channels_ = 2;
    bool started_ = false;
};

// `seconds` of a sine, the same on every channel of `channels` (a silent
// channel where `mask` has no bit).
std::vector<std::vector<float>> MixerSine(double hz, float amplitude, double seconds, std::int32_t channels,
                                          std::uint32_t mask = 0xFFFF, double phase = 0.0);
// The RMS level in dB of samples [from, to).
double MixerLevelDb(const std::vector<float>& samples, std::size_t from, std::size_t to);
