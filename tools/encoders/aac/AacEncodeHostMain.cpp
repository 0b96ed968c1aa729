// Runs one call of an AAC encoder library in a process of its own, so that
// the build can end an encode at once (the library's call cannot be cut
// short) and gets every byte of its memory back.
//
// QivKestoEncoderAac <library> <input.wav> <output> <first> <channels> <third> <fourth> <fifth>
// The sixth setting (64-bit) is read as a decimal number from standard input.
// Once the library has answered, "result <n>" goes to standard output; the
// exit code is 0 when its bytes are in <output>, 4 when they could not be
// written. Before that: 1 bad arguments, 2 the library or one of its
// functions missing, 3 the input not readable.
#include <QLibrary>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "build/encode/AacEncoderInterface.h"
#include "platform/signal/FileSizeLimit.h"
#include "runtime/wave/QivWaveStream.h"

namespace {

using namespace Qivx::Zel2::Codecs;

bool ReadNumber(const char* text, std::int64_t& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return *text != '\0' && end != nullptr && *end == '\0';
}

// Interleaved 16-bit samples of every frame, `channels` to a frame: the
// count the library is told, so neither side reads past the buffer. A file
// with fewer channels leaves the others silent, one with more gives its
// first ones. Read in blocks straight into the one buffer the library gets.
bool ReadPcm16(WstmHn handle, std::int32_t frames, std::int32_t channels, std::vector<std::int16_t>& samples)
{
    const auto fileChannels = static_cast<std::size_t>(std::max(WSTM_GetNumChannels(handle), 1));
    const std::size_t width = static_cast<std::size_t>(std::max(channels, 0));
    const std::size_t kept = std::min(width, fileChannels);
    samples.assign(static_cast<std::size_t>(frames) * width, 0);
    constexpr std::int64_t kBlockFrames = 4096;
    std::vector<std::int32_t> block(static_cast<std::size_t>(kBlockFrames) * fileChannels);
    for (std::int64_t at = 0; at < frames;) {
        const std::int64_t read = WSTM_GetFrames(handle, block.data(), std::min(kBlockFrames, frames - at));
        if (read <= 0)
            break;
        for (std::int64_t f = 0; f < read; ++f)
            for (std::size_t c = 0; c < kept; ++c)
                samples[static_cast<std::size_t>(at + f) * width + c] =
                    static_cast<std::int16_t>(block[static_cast<std::size_t>(f) * fileChannels + c] >> 16);
        at += read;
    }
    return true;
}

bool WriteOutput(const std::string& path, const std::uint16_t* bytes, std::size_t count)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = count == 0 || std::fwrite(bytes, 1, count, file) == count;
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    Qivx::Platform::FailWritesPastFileSizeLimit();
    const char* const usage = "usage: QivKestoEncoderAac <library> <input.wav> <output> <first> <channels> <third> "
                              "<fourth> <fifth>\n  the sixth setting is read as a decimal number from the standard "
                              "input\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << usage;
        return 0;
    }
    std::int64_t values[5] = {};
    bool numbers = argc == 9;
    for (int i = 0; numbers && i < 5; ++i)
        numbers = ReadNumber(argv[4 + i], values[i]);
    std::string line;
    std::getline(std::cin, line);
    char* end = nullptr;
    const std::uint64_t sixth = std::strtoull(line.c_str(), &end, 10);
    if (!numbers || line.empty() || end == nullptr || *end != '\0') {
        std::cerr << usage;
        return 1;
    }
    const std::string input = argv[2];
    const std::string output = argv[3];

    QLibrary library(QString::fromLocal8Bit(argv[1]));
    const auto calcBufferSize = reinterpret_cast<AacCalcBufferSizeFunction>(library.resolve(kAacCalcBufferSizeName));
    const auto encode = reinterpret_cast<AacEncodeFunction>(library.resolve(kAacEncodeName));
    if (calcBufferSize == nullptr || encode == nullptr) {
        std::cerr << "can't load " << argv[1] << ": " << library.errorString().toStdString() << std::endl;
        return 2;
    }

    AacEncodeConfig config;
    config.first = static_cast<std::int32_t>(values[0]);
    config.channels = static_cast<std::int32_t>(values[1]);
    config.third = static_cast<std::int32_t>(values[2]);
    config.fourth = static_cast<std::int32_t>(values[3]);
    config.fifth = static_cast<std::int32_t>(values[4]);
    config.sixth = sixth;

    std::vector<std::int16_t> samples;
    std::int32_t frames = 0;
    {
        WSTM_Initialize();
        const WstmHn handle = WSTM_OpenFileStream(input.c_str());
        if (handle != nullptr) {
            // The library counts frames in 32 bits.
            frames = static_cast<std::int32_t>(std::clamp<std::int64_t>(WSTM_GetNumSamples(handle), 0,
                                                                        std::numeric_limits<std::int32_t>::max()));
            ReadPcm16(handle, frames, config.channels, samples);
            WSTM_Close(handle);
        }
        WSTM_Finalize();
        if (handle == nullptr) {
            std::cerr << "can't open " << input << std::endl;
            return 3;
        }
    }

    const std::int32_t units = std::max(calcBufferSize(&config, frames), 0);
    // Zero pages the system gives only where the library writes: the
    // buffer is sized for the samples, the encoded bytes are far fewer.
    const std::unique_ptr<std::uint16_t, void (*)(void*)> encoded(
        static_cast<std::uint16_t*>(
            std::calloc(std::max<std::size_t>(static_cast<std::size_t>(units), 1), sizeof(std::uint16_t))),
        &std::free);
    if (!encoded) {
        std::cerr << "can't write " << output << std::endl;
        return 4;
    }
    std::int32_t size = 0;
    const std::int32_t result = encode(&config, samples.data(), frames, encoded.get(), units, &size);
    // The samples are done with before the output is written.
    std::vector<std::int16_t>().swap(samples);
    // Never more than the buffer holds, whatever size the library claims.
    const std::size_t bytes =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(size, 0)), static_cast<std::size_t>(units) * 2);
    std::cout << "result " << result << std::endl;
    if (!WriteOutput(output, encoded.get(), bytes)) {
        std::cerr << "can't write " << output << std::endl;
        return 4;
    }
    return 0;
}
