#pragma once

#include "runtime/dsp/QivKfxIrReverbInternal.h"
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
        for (std::size_t c = 0; c < channels.size(); ++c)
            qivKfxIrReverb_TransformResponse(channels[c].data(), std::uint32_t(channels[c].size()), n_, partitions,
                                             spectra.data() + 2 * c * region * std::size_t(n_));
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
