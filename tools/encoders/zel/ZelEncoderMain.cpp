// Encoder program: -i input.wav -o output [-c] -ls N -le N [-k -]
// With "-k -" the 64-bit key is read as a decimal number from standard input;
// it never appears on the command line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ZelEncoderCore.h"
#include "framework/utilities/HelpOption.h"
#include "runtime/wave/QivWaveStream.h"
#include "platform/signal/FileSizeLimit.h"

namespace {

int Fail(int code, const std::string& text)
{
    // One write: the caller reads the output as it comes.
    std::cerr << "ZEL encoder: " + text + "\n" << std::flush;
    return code;
}

bool ReadNumber(const std::string& text, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && end != nullptr && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
    Qivx::Platform::FailWritesPastFileSizeLimit();  // a write past `ulimit -f` fails, not the program
    std::string input;
    std::string output;
    long long loopStart = 0;
    long long loopEnd = 0;
    bool cut = false;
    bool keyOnInput = false;
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv,
            "usage: QivKestoEncoderZel -i <input.wav> -o <output> [-c] [-ls <loop start>] [-le <loop end>] [-k -]\n"
            "  -k -  reads the 64-bit key as a decimal number from the standard input\n",
            {{"-i", true}, {"-o", true}, {"-c"}, {"-ls", true}, {"-le", true}, {"-k", true}});
        answer >= 0)
        return answer;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        bool hasValue = i + 1 < argc;
        if (option == "-c") {
            cut = true;
        } else if (option == "-i" && hasValue) {
            input = argv[++i];
        } else if (option == "-o" && hasValue) {
            output = argv[++i];
        } else if (option == "-ls" && hasValue && ReadNumber(argv[i + 1], loopStart)) {
            ++i;
        } else if (option == "-le" && hasValue && ReadNumber(argv[i + 1], loopEnd)) {
            ++i;
        } else if (option == "-k" && hasValue && std::string(argv[i + 1]) == "-") {
            keyOnInput = true;
            ++i;
        } else {
            return Fail(1, "unknown or incomplete option " + option);
        }
    }
    if (input.empty() || output.empty()) {
        return Fail(1, "-i and -o are needed");
    }
    std::uint64_t key = 0;
    if (keyOnInput) {
        std::string line;
        std::getline(std::cin, line);
        char* end = nullptr;
        key = std::strtoull(line.c_str(), &end, 10);
        if (line.empty() || end == nullptr || *end != '\0') {
            return Fail(1, "the key on standard input is not a number");
        }
    }

    WSTM_Initialize();
    WstmHn wave = WSTM_OpenFileStream(input.c_str());
    if (wave == nullptr) {
        WSTM_Finalize();
        return Fail(2, "not a wave file: " + input);
    }
    const std::int32_t samplingRate = WSTM_GetSamplingRate(wave);
    const std::int32_t channels = WSTM_GetNumChannels(wave);
    const std::int64_t frames = WSTM_GetNumSamples(wave);
    if (channels <= 0 || channels > QivEncoders::Zel::kMaxChannels) {
        WSTM_Close(wave);
        WSTM_Finalize();
        return Fail(4, "channel count " + std::to_string(channels) + " is not supported (1 to 8)");
    }
    const QivEncoders::Zel::ZelLayout layout =
        QivEncoders::Zel::PlanZel(frames, loopStart >= 0 && loopStart < loopEnd, loopStart, loopEnd, cut);
    QivEncoders::Zel::ZelBlockEncoder encoder(std::size_t(channels), samplingRate, layout,
                                              QivEncoders::Zel::KeyFromU64(key));

    // The material is read and encoded a block at a time and the bytes go
    // out as they are made, so an hour of audio takes no more memory than a
    // block. A failed run leaves no output behind.
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    const auto failWith = [&](int code, const std::string& text) {
        WSTM_Close(wave);
        WSTM_Finalize();
        out.close();
        std::remove(output.c_str());
        return Fail(code, text);
    };
    if (!out) {
        return failWith(3, "cannot write " + output);
    }
    // Stream samples: the padding's silence, then the material up to the
    // stream's end.
    std::int64_t streamed = 0;
    std::int64_t sourceLeft = layout.Total - layout.Pad;
    std::vector<std::int32_t> values;
    const auto readBlock = [&](std::int64_t samples, std::vector<std::vector<float>>& block) {
        samples = std::min(samples, layout.Total - streamed);
        for (auto& channel : block) {
            channel.assign(std::size_t(std::max<std::int64_t>(samples, 0)), 0.0f);
        }
        std::int64_t at = std::max<std::int64_t>(0, std::min(layout.Pad - streamed, samples));
        while (at < samples) {
            const std::int64_t wanted = std::min(samples - at, sourceLeft);
            values.resize(std::size_t(wanted * channels));
            const std::int64_t read = wanted > 0 ? WSTM_GetFrames(wave, values.data(), wanted) : 0;
            if (read <= 0) {
                return false;
            }
            for (std::int32_t c = 0; c < channels; ++c) {
                float* to = block[std::size_t(c)].data() + at;
                for (std::int64_t f = 0; f < read; ++f) {
                    to[f] = float(double(values[std::size_t(f * channels + c)]) * (1.0 / 2147483648.0));
                }
            }
            at += read;
            sourceLeft -= read;
        }
        streamed += samples;
        return true;
    };
    const auto write = [&](const std::vector<std::uint8_t>& bytes) {
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(out);
    };

    // Samples a channel per block: whole frames.
    constexpr std::int64_t kBlock = 2048 * QivEncoders::Zel::kSamplesPerFrame;
    std::vector<std::vector<float>> block(static_cast<std::size_t>(channels));
    std::vector<std::uint8_t> bytes;
    if (!readBlock(std::max(encoder.TrialSamples(), kBlock), block)) {
        return failWith(2, "cannot read " + input);
    }
    if (!write(encoder.Start(block))) {
        return failWith(3, "cannot write " + output);
    }
    while (!block.front().empty()) {
        bytes.clear();
        encoder.Encode(block, bytes);
        if (!write(bytes)) {
            return failWith(3, "cannot write " + output);
        }
        if (!readBlock(kBlock, block)) {
            return failWith(2, "cannot read " + input);
        }
    }
    // What the stream leaves out (cut after the loop) is read all the same,
    // so that a damaged file fails the encode as before.
    values.resize(std::size_t(16384 * channels));
    while (WSTM_GetFrames(wave, values.data(), 16384) > 0) {
    }
    const bool whole = WSTM_Tell(wave) == frames;
    if (!whole) {
        return failWith(2, "cannot read " + input);
    }
    WSTM_Close(wave);
    WSTM_Finalize();
    const bool written = write(encoder.Finish());
    out.close();
    if (!written || !out) {
        std::remove(output.c_str());
        return Fail(3, "cannot write " + output);
    }
    return 0;
}
