// kfx_render <effect name> <input WAV> <output WAV> [c<i>=<value>]... [<index>=<value>]...
//
// Runs one registered effect over the input in blocks of 256 samples, as a
// bus would: creation values c0, c1, ..., parameters by index, the silent
// flag for all-zero blocks, and silent blocks after the input until the
// effect reports that its tail has rung out. Writes a 32-bit float WAV of
// the input's rate and channel count, whole blocks long, with samples held to
// [-1, 1]. The effect sees the speaker layout of a bus with the input's
// channels.

#include "runtime/effects/QivKfxInterface.h"
#include "runtime/effects/QivKfxIrReverb.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrDspRegistry.h"
#include "runtime/wave/QivWaveStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kBlock = 256;
// Tails longer than this many seconds are cut.
constexpr std::int64_t kMaxTailSeconds = 120;
constexpr std::uint32_t kMaxChannels = 16;

int Fail(const std::string& text)
{
    std::fprintf(stderr, "kfx_render: %s\n", text.c_str());
    return 1;
}

bool ParseNumber(const char* text, float& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtof(text, &end);
    return end != text && *end == '\0' && errno == 0;
}

bool ParseIndex(const std::string& text, std::uint32_t& index)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    index = static_cast<std::uint32_t>(std::stoul(text));
    return true;
}

// Whether the effect keeps a value at the index: one beyond its count reads 0.
bool HasParameter(const KfxInterface* ops, KfxHn handle, std::uint32_t index)
{
    constexpr float kProbe = 1234.5678F;
    const float kept = ops->GetParameter(handle, index);
    ops->SetParameter(handle, index, kProbe);
    const bool has = ops->GetParameter(handle, index) == kProbe;
    ops->SetParameter(handle, index, kept);
    return has;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Fail("usage: kfx_render <effect name> <input WAV> <output WAV> [c<i>=<value>]... [<index>=<value>]...");
    const std::string name = argv[1];
    std::vector<float> configValues;
    std::vector<std::pair<std::uint32_t, float>> parameters;
    for (int i = 4; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::size_t equals = argument.find('=');
        float value = 0.0F;
        std::uint32_t index = 0;
        if (equals == std::string::npos || !ParseNumber(argument.c_str() + equals + 1, value))
            return Fail("not a <name>=<value> argument: " + argument);
        const std::string key = argument.substr(0, equals);
        if (key.size() > 1 && key[0] == 'c' && ParseIndex(key.substr(1), index)) {
            if (configValues.size() <= index)
                configValues.resize(index + 1, 0.0F);
            configValues[index] = value;
        } else if (ParseIndex(key, index)) {
            parameters.emplace_back(index, value);
        } else {
            return Fail("not a creation value or parameter index: " + key);
        }
    }

    qivKsrDsp_InitializeRegistry();
    const KfxInterface* ops = qivKsrDsp_FindInterface(name.c_str());
    if (ops == nullptr)
        return Fail("unknown effect " + name);

    WSTM_Initialize();
    WstmHn input = WSTM_Open(argv[2]);
    if (input == nullptr) {
        WSTM_Finalize();
        return Fail(std::string("cannot read the WAV file ") + argv[2]);
    }
    const std::int32_t rate = WSTM_GetSamplingRate(input);
    const std::int32_t channels = WSTM_GetNumChannels(input);
    const std::int64_t frames = WSTM_GetNumSamples(input);
    if (channels < 1 || channels > std::int32_t(kMaxChannels) || rate <= 0) {
        WSTM_Close(input);
        WSTM_Finalize();
        return Fail(std::string("unsupported channel count or rate in ") + argv[2]);
    }
    std::vector<std::vector<float>> source(std::size_t(channels), std::vector<float>(std::size_t(frames), 0.0F));
    std::vector<std::int32_t> frame(static_cast<std::size_t>(channels), 0);
    for (std::int64_t f = 0; f < frames && WSTM_GetSamples(input, frame.data(), channels) >= 0; ++f)
        for (std::int32_t c = 0; c < channels; ++c)
            source[std::size_t(c)][std::size_t(f)] = float(double(frame[std::size_t(c)]) / 2147483648.0);
    WSTM_Close(input);

    KfxConfig config;
    config.num_input_channels = config.num_output_channels = std::uint32_t(channels);
    config.sampling_rate = std::uint32_t(rate);
    config.max_samples_per_process = kBlock;
    config.num_config_values = std::uint32_t(configValues.size());
    config.config_values = configValues.empty() ? nullptr : configValues.data();
    config.name = name.c_str();
    // The speaker layout a bus of that many channels has.
    config.channel_layout = qivKsr_GetLayoutMask(qivKsr_GetLayoutFromChannels(channels));
    // The IR reverb's worker takes each block in turn, so that a render
    // does not depend on how fast a thread runs.
    qivKfxIrReverb_SetWorkerPumped(true);
    const std::int32_t workSize = ops->CalculateWorkSize(&config);
    std::vector<std::uint8_t> work(std::size_t(std::max(workSize, 0)));
    KfxHn handle = workSize >= 0 ? ops->Create(&config, work.data(), workSize) : nullptr;
    if (handle == nullptr) {
        WSTM_Finalize();
        return Fail("the effect " + name + " cannot be created with these creation values");
    }
    ops->Reset(handle);
    for (const auto& [index, value] : parameters) {
        if (!HasParameter(ops, handle, index)) {
            ops->Destroy(handle);
            WSTM_Finalize();
            return Fail("parameter index " + std::to_string(index) + " is outside the parameters of " + name);
        }
        ops->SetParameter(handle, index, value);
    }
    ops->ApplyParameters(handle);

    WstmHn output = WSTM_Create(argv[3], rate, channels, 32, WSTM_FORMAT_FLOAT);
    if (output == nullptr) {
        ops->Destroy(handle);
        WSTM_Finalize();
        return Fail(std::string("cannot write the WAV file ") + argv[3]);
    }
    alignas(16) float in[kMaxChannels][kBlock];
    alignas(16) float out[kMaxChannels][kBlock];
    const float* inputs[kMaxChannels];
    float* outputs[kMaxChannels];
    for (std::uint32_t c = 0; c < kMaxChannels; ++c) {
        inputs[c] = in[c];
        outputs[c] = out[c];
    }
    const std::int64_t limit = frames + kMaxTailSeconds * rate;
    bool failed = false;
    for (std::int64_t at = 0; at < limit && !failed; at += kBlock) {
        bool silent = true;
        for (std::int32_t c = 0; c < channels; ++c)
            for (std::uint32_t i = 0; i < kBlock; ++i) {
                const std::int64_t f = at + std::int64_t(i);
                in[c][i] = f < frames ? source[std::size_t(c)][std::size_t(f)] : 0.0F;
                silent = silent && in[c][i] == 0.0F;
            }
        std::int32_t result = 1;
        ops->Process(handle, inputs, outputs, kBlock, silent ? 1 : 0, &result);
        qivKfxIrReverb_PumpWorker();
        std::int32_t reportedIn = channels;
        std::int32_t reportedOut = channels;
        ops->GetChannels(handle, &reportedIn, &reportedOut);
        for (std::int32_t c = 0; c < channels; ++c)
            if (result != 0 || c >= reportedOut)
                std::fill(out[c], out[c] + kBlock, 0.0F);
        // After the input, the output ends with the effect's tail.
        if (at >= frames && result != 0)
            break;
        for (std::uint32_t i = 0; i < kBlock && !failed; ++i) {
            for (std::int32_t c = 0; c < channels; ++c) {
                const double v = std::clamp(double(out[c][i]), -1.0, 1.0) * 2147483647.0;
                frame[std::size_t(c)] = std::int32_t(v);
            }
            failed = WSTM_PutSamples(output, frame.data(), channels) < 0;
        }
    }
    ops->Destroy(handle);
    WSTM_Close(output);
    WSTM_Finalize();
    return failed ? Fail(std::string("cannot write the WAV file ") + argv[3]) : 0;
}
