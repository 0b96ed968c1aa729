// kfx_render <effect name> <input WAV> <output WAV> [c<i>=<value>]... [<index>=<value>]... [ir=<WAV>]...
//
// Runs one registered effect over the input in blocks of 256 samples, as a
// bus would: creation values c0, c1, ..., parameters by index, the silent
// flag for all-zero blocks, and silent blocks after the input until the
// effect reports that its tail has rung out. Writes a 32-bit float WAV of
// the input's rate and channel count, whole blocks long. Float samples pass
// as they are, in and out, beyond full scale too; integer ones are scaled
// to [-1, 1). The effect sees the speaker layout of a bus with the input's
// channels. Each ir= names an impulse response (one or two channels, at the
// input's rate) for the IR reverb's list, entry 0 first; without c0 and c1
// the reverb takes partitions of 512 samples and room for the longest one.
// The runtime's errors and warnings (the wave files' too) go to standard
// error as it reports them.

#include "framework/utilities/HelpOption.h"
#include "runtime/base/QivErr.h"
#include "platform/signal/FileSizeLimit.h"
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

// Each message carries its own "E" or "W" id.
void PrintRuntimeMessage(const char* message, std::int64_t, std::int64_t, const void*)
{
    std::fprintf(stderr, "%s\n", message);
}

void PrintWaveMessage(const char* message, void*) { PrintRuntimeMessage(message, 0, 0, nullptr); }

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

constexpr std::uint32_t kIrPartition = 512;

// An IR list made from impulse-response files; the spectra stay here while
// the list is installed.
struct IrList {
    std::vector<std::vector<float>> spectra;
    std::vector<QivKfxIrEntry> entries;
    std::uint32_t longest = 0; // frames
};

bool ReadWave(const std::string& path, std::int32_t& rate, std::vector<std::vector<float>>& channels,
              std::string& error)
{
    WstmHn input = WSTM_Open(path.c_str());
    if (input == nullptr) {
        error = "cannot read the WAV file " + path;
        return false;
    }
    rate = WSTM_GetSamplingRate(input);
    const std::int32_t count = WSTM_GetNumChannels(input);
    const std::int64_t frames = WSTM_GetNumSamples(input);
    if (count < 1 || count > std::int32_t(kMaxChannels) || rate <= 0 || frames < 0 || frames > 0x7FFFFFFF) {
        WSTM_Close(input);
        error = "unsupported channel count, rate or length in " + path;
        return false;
    }
    // A frame stride wider than the channels' samples would be read as it
    // stands and turn the sound into noise.
    const std::int32_t bits = WSTM_GetBitsPerSample(input);
    const std::int64_t frameBytes = std::int64_t(count) * ((bits + 7) / 8);
    if (WSTM_GetFrameSize(input) != frameBytes) {
        const std::int64_t blockAlign = WSTM_GetFrameSize(input);
        WSTM_Close(input);
        error = "the block align of " + path + " is " + std::to_string(blockAlign) + " bytes, not the " +
                std::to_string(frameBytes) + " of its channels and bits";
        return false;
    }
    // Read as floats: the integer interface would hold a float file's
    // samples to full scale.
    std::vector<float> interleaved(std::size_t(frames) * std::size_t(count));
    const std::int64_t read = WSTM_GetFloatFrames(input, interleaved.data(), frames);
    WSTM_Close(input);
    if (read != frames) {
        error = "cannot read the samples of the WAV file " + path;
        return false;
    }
    channels.assign(std::size_t(count), std::vector<float>(std::size_t(frames), 0.0F));
    for (std::size_t f = 0; f < std::size_t(frames); ++f)
        for (std::size_t c = 0; c < std::size_t(count); ++c)
            channels[c][f] = interleaved[f * std::size_t(count) + c];
    return true;
}

// The responses transformed for partitions of n samples.
void TransformResponses(const std::vector<std::vector<std::vector<float>>>& responses, std::uint32_t n, IrList& list)
{
    for (const auto& channels : responses) {
        const auto frames = std::uint32_t(channels[0].size());
        const std::uint32_t partitions = std::max<std::uint32_t>((frames + n - 1) / n, 1);
        std::vector<float>& spectra = list.spectra.emplace_back(std::size_t(2) * n * partitions * channels.size());
        for (std::size_t c = 0; c < channels.size(); ++c)
            qivKfxIrReverb_TransformResponse(channels[c].data(), frames, n, partitions,
                                             spectra.data() + 2 * c * partitions * std::size_t(n));
        list.entries.push_back({std::uint32_t(channels.size()), partitions, spectra.data(),
                                spectra.size() * sizeof(float)});
    }
}

} // namespace

int main(int argc, char** argv)
{
    Qivx::Platform::FailWritesPastFileSizeLimit();  // a write past `ulimit -f` fails, not the program
    const char* usage = "usage: kfx_render <effect name> <input WAV> <output WAV> [c<i>=<value>]... "
                        "[<index>=<value>]... [ir=<WAV>]...";
    const std::string usageLine = std::string(usage) + "\n";
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(argc, argv, usageLine.c_str()); answer >= 0)
        return answer;
    if (argc < 4)
        return Fail(usage);
    const std::string name = argv[1];
    std::vector<float> configValues;
    std::vector<bool> configGiven;
    std::vector<std::pair<std::uint32_t, float>> parameters;
    std::vector<std::string> irFiles;
    for (int i = 4; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::size_t equals = argument.find('=');
        const std::string key = argument.substr(0, equals);
        if (equals != std::string::npos && key == "ir") {
            irFiles.push_back(argument.substr(equals + 1));
            continue;
        }
        float value = 0.0F;
        std::uint32_t index = 0;
        if (equals == std::string::npos || !ParseNumber(argument.c_str() + equals + 1, value))
            return Fail("not a <name>=<value> argument: " + argument);
        if (key.size() > 1 && key[0] == 'c' && ParseIndex(key.substr(1), index)) {
            if (configValues.size() <= index) {
                configValues.resize(index + 1, 0.0F);
                configGiven.resize(index + 1, false);
            }
            configValues[index] = value;
            configGiven[index] = true;
        } else if (ParseIndex(key, index)) {
            parameters.emplace_back(index, value);
        } else {
            return Fail("not a creation value or parameter index: " + key);
        }
    }

    qivErr_SetCallback(PrintRuntimeMessage);
    qivKsrDsp_InitializeRegistry();
    const KfxInterface* ops = qivKsrDsp_FindInterface(name.c_str());
    if (ops == nullptr)
        return Fail("unknown effect " + name);
    const bool irReverb = ops == qivkfx_GetIrReverbInterface();
    if (!irFiles.empty() && !irReverb)
        return Fail("ir= gives an impulse response to QIVTONE/IRReverb, not to " + name);

    WSTM_Initialize();
    WSTM_SetErrorHandler(PrintWaveMessage, nullptr);
    std::string error;
    std::int32_t rate = 0;
    std::vector<std::vector<float>> source;
    if (!ReadWave(argv[2], rate, source, error)) {
        WSTM_Finalize();
        return Fail(error);
    }
    const auto channels = std::int32_t(source.size());
    const auto frames = std::int64_t(source[0].size());
    std::vector<std::vector<std::vector<float>>> responses;
    IrList irs;
    for (const std::string& file : irFiles) {
        std::int32_t irRate = 0;
        std::vector<std::vector<float>>& response = responses.emplace_back();
        if (!ReadWave(file, irRate, response, error)) {
            WSTM_Finalize();
            return Fail(error);
        }
        if (response.size() > 2 || irRate != rate) {
            WSTM_Finalize();
            return Fail("the impulse response " + file + " has " + std::to_string(response.size()) +
                        " channels at " + std::to_string(irRate) + " Hz; the IR reverb takes one or two at the "
                        "input's " + std::to_string(rate) + " Hz");
        }
        irs.longest = std::max(irs.longest, std::uint32_t(response[0].size()));
    }
    if (irReverb) {
        // Partitions of 512 samples and room for the longest response,
        // unless the creation values say otherwise.
        configValues.resize(std::max<std::size_t>(configValues.size(), 2), 0.0F);
        configGiven.resize(configValues.size(), false);
        if (!configGiven[0])
            configValues[0] = float(kIrPartition);
        const std::uint32_t n =
            configValues[0] > 0.0F && configValues[0] < 65536.0F ? std::uint32_t(configValues[0]) : 0;
        if (!configGiven[1])
            configValues[1] = float(n > 0 ? std::max<std::uint32_t>((irs.longest + n - 1) / n, 1) : 1);
        if (n > 0)
            TransformResponses(responses, n, irs);
        qivKfxIrReverb_SetIrList(irs.entries.empty() ? nullptr : irs.entries.data(), std::uint32_t(irs.entries.size()));
    }
    const auto finish = [irReverb] {
        if (irReverb)
            qivKfxIrReverb_SetIrList(nullptr, 0);
        WSTM_Finalize();
    };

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
        finish();
        return Fail("the effect " + name + " cannot be created with these creation values");
    }
    ops->Reset(handle);
    // Some effects hold or convert what they store, so an index is judged by
    // the effect's count, not by reading a value back.
    const std::int32_t count = qivkfx_GetParameterCount(ops, &config);
    for (const auto& [index, value] : parameters) {
        if (count >= 0 && index >= std::uint32_t(count)) {
            ops->Destroy(handle);
            finish();
            return Fail("parameter index " + std::to_string(index) + " is outside the parameters of " + name + " (" +
                        std::to_string(count) + ")");
        }
        ops->SetParameter(handle, index, value);
    }
    ops->ApplyParameters(handle);

    WstmHn output = WSTM_Create(argv[3], rate, channels, 32, WSTM_FORMAT_FLOAT);
    if (output == nullptr) {
        ops->Destroy(handle);
        finish();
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
    std::vector<float> block(std::size_t(kBlock) * std::size_t(channels));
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
        // As on a bus: an effect that leaves the result word as it was wrote
        // nothing (a preview bridge without its plug-in), and its input goes on.
        std::int32_t result = -1;
        ops->Process(handle, inputs, outputs, kBlock, silent ? 1 : 0, &result);
        qivKfxIrReverb_PumpWorker();
        const bool passed = result < 0;
        if (passed) {
            for (std::int32_t c = 0; c < channels; ++c)
                std::copy(in[c], in[c] + kBlock, out[c]);
            result = silent ? 1 : 0;
        }
        std::int32_t reportedIn = channels;
        std::int32_t reportedOut = channels;
        if (!passed)
            ops->GetChannels(handle, &reportedIn, &reportedOut);
        for (std::int32_t c = 0; c < channels; ++c)
            if (result != 0 || c >= reportedOut)
                std::fill(out[c], out[c] + kBlock, 0.0F);
        // After the input, the output ends with the effect's tail.
        if (at >= frames && result != 0)
            break;
        for (std::uint32_t i = 0; i < kBlock; ++i)
            for (std::int32_t c = 0; c < channels; ++c)
                block[std::size_t(i) * std::size_t(channels) + std::size_t(c)] = out[c][i];
        failed = WSTM_PutFloatFrames(output, block.data(), kBlock) != kBlock;
    }
    ops->Destroy(handle);
    // The last bytes reach the file only when it is closed.
    failed = WSTM_CloseChecked(output) != 0 || failed;
    finish();
    return failed ? Fail(std::string("cannot write the WAV file ") + argv[3]) : 0;
}
