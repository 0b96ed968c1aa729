#pragma once

#include "runtime/effects/QivKfxInterface.h"
#include "runtime/mixer/QivKsrDspRegistry.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// One effect instance in a heap block of exactly its work size, driven block
// by block as a bus drives it.
class EffectDriver {
public:
    static constexpr std::uint32_t kBlock = 256;

    EffectDriver(const KfxInterface* ops, std::uint32_t channels, std::vector<float> configValues = {},
                 std::uint32_t rate = 48000, std::uint32_t layout = 0)
        : EffectDriver(ops, Record(channels, channels, rate, layout), std::move(configValues))
    {
    }
    // Any creation record; its values and their count come from
    // `configValues`. Channels up to 16.
    EffectDriver(const KfxInterface* ops, const KfxConfig& config, std::vector<float> configValues)
        : ops_(ops), channels_(std::max(config.num_input_channels, config.num_output_channels)),
          configValues_(std::move(configValues)), config_(config)
    {
        config_.num_config_values = std::uint32_t(configValues_.size());
        config_.config_values = configValues_.empty() ? nullptr : configValues_.data();
        size_ = ops_->CalculateWorkSize(&config_);
        if (size_ < 0)
            return;
        work_.reset(new std::uint8_t[std::size_t(size_)]);
        handle_ = ops_->Create(&config_, work_.get(), size_);
        if (handle_ != nullptr)
            ops_->Reset(handle_);
    }
    static KfxConfig Record(std::uint32_t inputs, std::uint32_t outputs, std::uint32_t rate = 48000,
                            std::uint32_t layout = 0)
    {
        KfxConfig c;
        c.num_input_channels = inputs;
        c.num_output_channels = outputs;
        c.sampling_rate = rate;
        c.max_samples_per_process = kBlock;
        c.channel_layout = layout;
        return c;
    }
    ~EffectDriver()
    {
        if (handle_ != nullptr)
            ops_->Destroy(handle_);
    }
    EffectDriver(const EffectDriver&) = delete;
    EffectDriver& operator=(const EffectDriver&) = delete;

    KfxHn Handle() const { return handle_; }
    std::int32_t WorkSize() const { return size_; }
    const KfxConfig& Config() const { return config_; }
    void Set(std::uint32_t index, float value) { ops_->SetParameter(handle_, index, value); }
    void Apply() { ops_->ApplyParameters(handle_); }
    void Reset() { ops_->Reset(handle_); }

    // One block of every channel (the same samples on each unless `perChannel`
    // gives them); the result word in `result`. Outputs the effect did not
    // write keep the sentinel they were filled with.
    std::vector<std::vector<float>> Process(const std::vector<float>& block, bool silent, std::int32_t& result,
                                            const std::vector<std::vector<float>>* perChannel = nullptr,
                                            float sentinel = 0.0F)
    {
        for (std::uint32_t c = 0; c < channels_; ++c) {
            const std::vector<float>& source = perChannel != nullptr ? (*perChannel)[c] : block;
            std::fill(in_[c], in_[c] + kBlock, 0.0F);
            std::copy(source.begin(), source.begin() + std::ptrdiff_t(std::min<std::size_t>(source.size(), kBlock)),
                      in_[c]);
            std::fill(out_[c], out_[c] + kBlock, sentinel);
            inputs_[c] = in_[c];
            outputs_[c] = out_[c];
        }
        result = -1;
        ops_->Process(handle_, inputs_, outputs_, kBlock, silent ? 1 : 0, &result);
        std::vector<std::vector<float>> out(channels_);
        for (std::uint32_t c = 0; c < channels_; ++c)
            out[c].assign(out_[c], out_[c] + kBlock);
        return out;
    }

private:
    const KfxInterface* ops_;
    std::uint32_t channels_;
    std::vector<float> configValues_;
    KfxConfig config_{};
    std::int32_t size_ = -1;
    std::unique_ptr<std::uint8_t[]> work_;
    KfxHn handle_ = nullptr;
    alignas(16) float in_[16][kBlock] = {};
    alignas(16) float out_[16][kBlock] = {};
    const float* inputs_[16] = {};
    float* outputs_[16] = {};
};

// A signal of one channel as a block sequence: block i of `signal`.
inline std::vector<float> BlockOf(const std::vector<float>& signal, std::size_t i)
{
    std::vector<float> block(EffectDriver::kBlock, 0.0F);
    for (std::size_t k = 0; k < EffectDriver::kBlock && i * EffectDriver::kBlock + k < signal.size(); ++k)
        block[k] = signal[i * EffectDriver::kBlock + k];
    return block;
}
