#pragma once

#include "runtime/dsp/QivKfxFft.h"
#include "runtime/effects/QivKfxIrReverb.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

// The IR reverb's worker pumped by the test (no thread) while the object
// lives; switch it before any instance exists.
class PumpedIrWorker {
public:
    PumpedIrWorker() { qivKfxIrReverb_SetWorkerPumped(true); }
    ~PumpedIrWorker() { qivKfxIrReverb_SetWorkerPumped(false); }
    PumpedIrWorker(const PumpedIrWorker&) = delete;
    PumpedIrWorker& operator=(const PumpedIrWorker&) = delete;
};

// An IR list as the tool builds it from impulse responses: per channel and
// partition the spectrum of n samples zero-padded to 2n, bins 0 .. n-1 as
// (real, imaginary) pairs, bin n's real part in bin 0's imaginary place.
// Installed while the object lives.
class TestIrList {
public:
    explicit TestIrList(std::uint32_t partitionSize) : n_(partitionSize) {}
    ~TestIrList() { qivKfxIrReverb_SetIrList(nullptr, 0); }
    TestIrList(const TestIrList&) = delete;
    TestIrList& operator=(const TestIrList&) = delete;

    // One response of one or two channels (each a multiple of n samples
    // long, or shorter and padded); `regionPartitions` > partitions lays the
    // channels out with room between them, as a trimmed response has.
    void Add(const std::vector<std::vector<float>>& channels, std::uint32_t regionPartitions = 0)
    {
        const std::uint32_t partitions = std::uint32_t((channels[0].size() + n_ - 1) / n_);
        const std::uint32_t region = std::max(partitions, regionPartitions);
        std::vector<float>& spectra = spectra_.emplace_back(std::size_t(2) * n_ * region * channels.size(), 0.0F);
        std::vector<float> input(std::size_t(4) * n_);
        std::vector<float> output(input.size());
        for (std::size_t c = 0; c < channels.size(); ++c)
            for (std::uint32_t k = 0; k < partitions; ++k) {
                std::fill(input.begin(), input.end(), 0.0F);
                for (std::uint32_t i = 0; i < n_ && k * n_ + i < channels[c].size(); ++i)
                    input[Qivx::Kfx::BlockedRealIndex(int(i))] = channels[c][k * n_ + i];
                Qivx::Kfx::qivkfx_fft_execute(output.data(), input.data(), int(2 * n_), -1);
                float* at = spectra.data() + 2 * (c * region + k) * std::size_t(n_);
                for (std::uint32_t b = 0; b < n_; ++b) {
                    at[2 * b] = output[Qivx::Kfx::BlockedRealIndex(int(b))];
                    at[2 * b + 1] = output[Qivx::Kfx::BlockedRealIndex(int(b)) + 4];
                }
                at[1] = output[Qivx::Kfx::BlockedRealIndex(int(n_))];
            }
        entries_.push_back({std::uint32_t(channels.size()), partitions, spectra.data(), spectra.size() * sizeof(float)});
    }
    // An entry with a channel count the reverb cannot take.
    void AddInvalid(std::uint32_t channels)
    {
        std::vector<float>& spectra = spectra_.emplace_back(std::size_t(2) * n_, 0.0F);
        entries_.push_back({channels, 1, spectra.data(), 0});
    }
    void Install() const { qivKfxIrReverb_SetIrList(entries_.data(), std::uint32_t(entries_.size())); }

private:
    std::uint32_t n_;
    std::deque<std::vector<float>> spectra_;
    std::vector<QivKfxIrEntry> entries_;
};
