// Encoder program: -i input.wav -o output [-c] -ls N -le N [-k -]
// With "-k -" the 64-bit key is read as a decimal number from standard input;
// it never appears on the command line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ZelEncoderCore.h"
#include "runtime/wave/QivWaveStream.h"
#include "platform/signal/FileSizeLimit.h"

namespace {

int Fail(int code, const std::string& text)
{
    std::cerr << "ZEL encoder: " << text << std::endl;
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
    QivEncoders::Zel::ZelInput source;
    source.SamplingRate = WSTM_GetSamplingRate(wave);
    std::int32_t channels = WSTM_GetNumChannels(wave);
    std::int64_t frames = WSTM_GetNumSamples(wave);
    if (channels <= 0 || channels > QivEncoders::Zel::kMaxChannels) {
        WSTM_Close(wave);
        WSTM_Finalize();
        return Fail(4, "channel count " + std::to_string(channels) + " is not supported (1 to 8)");
    }
    // Blocks of frames, each channel's samples into its own list.
    source.Channels.assign(std::size_t(channels), std::vector<float>(std::size_t(frames), 0.0f));
    constexpr std::int64_t kBlock = 16384;
    std::vector<std::int32_t> values(std::size_t(kBlock * channels));
    for (std::int64_t at = 0, read; (read = WSTM_GetFrames(wave, values.data(), kBlock)) > 0; at += read) {
        for (std::int32_t c = 0; c < channels; ++c) {
            float* to = source.Channels[std::size_t(c)].data() + at;
            for (std::int64_t f = 0; f < read; ++f) {
                to[f] = float(double(values[std::size_t(f * channels + c)]) * (1.0 / 2147483648.0));
            }
        }
    }
    const bool whole = WSTM_Tell(wave) == frames;
    WSTM_Close(wave);
    WSTM_Finalize();
    if (!whole) {
        return Fail(2, "cannot read " + input);
    }
    source.Loop = loopStart >= 0 && loopStart < loopEnd;
    source.LoopStart = loopStart;
    source.LoopEnd = loopEnd;
    source.CutAfterLoopEnd = cut;

    QivEncoders::Zel::ZelOutput encoded = QivEncoders::Zel::EncodeZel(source, QivEncoders::Zel::KeyFromU64(key));
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(encoded.Bytes.data()), std::streamsize(encoded.Bytes.size()));
    out.close();
    if (!out) {
        return Fail(3, "cannot write " + output);
    }
    return 0;
}
