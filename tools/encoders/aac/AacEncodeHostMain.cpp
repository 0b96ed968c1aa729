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
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "build/encode/AacEncoderInterface.h"
#include "framework/utilities/HelpOption.h"
#include "platform/file/MappedFile.h"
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

// One mapping for a whole file: the library sees its samples, and writes
// its bytes, in one piece.
constexpr std::uint64_t kWholeFile = std::uint64_t{1} << 40;

std::uint32_t Little(const std::uint8_t* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

// Where a WAV file's data chunk holds interleaved 16-bit PCM of `channels`
// channels; frames -1 when it does not.
struct Pcm16Data {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
    std::int32_t frames = -1;
};

Pcm16Data FindPcm16(const std::string& path, std::int32_t channels)
{
    Pcm16Data found;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return found;
    std::uint8_t head[12] = {};
    bool format = false;
    if (std::fread(head, 1, 12, file) == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
        std::uint64_t at = 12;
        std::uint8_t chunk[8] = {};
        while (std::fseek(file, long(at), SEEK_SET) == 0 && std::fread(chunk, 1, 8, file) == 8) {
            const std::uint64_t size = Little(chunk + 4, 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                std::uint8_t fmt[16] = {};
                const std::uint32_t tag = size >= 16 && std::fread(fmt, 1, 16, file) == 16 ? Little(fmt, 2) : 0;
                format = (tag == 1 || tag == 0xFFFE) && std::int32_t(Little(fmt + 2, 2)) == channels &&
                    Little(fmt + 12, 2) == std::uint32_t(2 * channels) && Little(fmt + 14, 2) == 16;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (format && channels > 0) {
                    found.offset = at + 8;
                    found.frames = std::int32_t(std::min<std::uint64_t>(size / std::uint64_t(2 * channels),
                                                                        std::numeric_limits<std::int32_t>::max()));
                    found.bytes = std::uint64_t(found.frames) * std::uint64_t(2 * channels);
                }
                break;
            }
            // Chunks are padded to an even size.
            at += 8 + size + (size & 1);
        }
    }
    std::fclose(file);
    return found;
}

// While the library's call runs, lets go every little while of the pages
// it has touched; a page it still uses comes back at its next access.
class PageReleaser {
public:
    explicit PageReleaser(std::vector<Qivx::Platform::MappedFile*> files) : files_(std::move(files))
    {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> guard(lock_);
            while (!stop_.wait_for(guard, std::chrono::milliseconds(50), [this] { return stopped_; }))
                for (Qivx::Platform::MappedFile* file : files_)
                    if (file->IsOpen())
                        file->ReleaseResidentPages();
        });
    }
    ~PageReleaser()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopped_ = true;
        }
        stop_.notify_all();
        thread_.join();
    }
    PageReleaser(const PageReleaser&) = delete;
    PageReleaser& operator=(const PageReleaser&) = delete;

private:
    std::vector<Qivx::Platform::MappedFile*> files_;
    std::mutex lock_;
    std::condition_variable stop_;
    bool stopped_ = false;
    std::thread thread_;
};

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
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(argc, argv, usage); answer >= 0)
        return answer;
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

    // The samples straight from the prepared file where it holds them as
    // the library takes them; read into one buffer otherwise.
    std::vector<std::int16_t> read;
    const std::int16_t* samples = nullptr;
    std::int32_t frames = 0;
    Qivx::Platform::MappedFile mappedInput(kWholeFile);
    if (const Pcm16Data data = FindPcm16(input, config.channels); data.frames >= 0 && mappedInput.Open(input, false) &&
                                                                 mappedInput.Size() >= data.offset + data.bytes) {
        frames = data.frames;
        samples = reinterpret_cast<const std::int16_t*>(mappedInput.At(data.offset));
    } else {
        mappedInput.Close();
        WSTM_Initialize();
        const WstmHn handle = WSTM_OpenFileStream(input.c_str());
        if (handle != nullptr) {
            // The library counts frames in 32 bits.
            frames = static_cast<std::int32_t>(std::clamp<std::int64_t>(WSTM_GetNumSamples(handle), 0,
                                                                        std::numeric_limits<std::int32_t>::max()));
            ReadPcm16(handle, frames, config.channels, read);
            WSTM_Close(handle);
        }
        WSTM_Finalize();
        if (handle == nullptr) {
            std::cerr << "can't open " << input << std::endl;
            return 3;
        }
        samples = read.data();
    }

    const std::int32_t units = std::max(calcBufferSize(&config, frames), 0);
    const std::size_t room = std::max<std::size_t>(static_cast<std::size_t>(units), 1) * sizeof(std::uint16_t);
    // The buffer is the output file itself where the disk takes its size,
    // else zero pages the system gives only where the library writes: it
    // is sized for the samples, the encoded bytes are far fewer.
    Qivx::Platform::MappedFile mappedOutput(kWholeFile);
    std::unique_ptr<std::uint16_t, void (*)(void*)> allocated(nullptr, &std::free);
    std::uint16_t* encoded = nullptr;
    const bool opened = mappedOutput.Open(output, true) || mappedOutput.Create(output);
    if (opened && mappedOutput.Size() == 0 && mappedOutput.Grow(room)) {
        encoded = reinterpret_cast<std::uint16_t*>(mappedOutput.At(0));
    } else {
        mappedOutput.Close();
        allocated.reset(static_cast<std::uint16_t*>(std::calloc(room, 1)));
        encoded = allocated.get();
    }
    if (encoded == nullptr) {
        std::cerr << "can't write " << output << std::endl;
        return 4;
    }
    std::int32_t size = 0;
    std::int32_t result = 0;
    {
        // An hour of samples and its encoded bytes stay the files' pages,
        // not this process's memory: what the library has passed over is
        // let go as it goes on.
        PageReleaser releaser({&mappedInput, &mappedOutput});
        result = encode(&config, samples, frames, encoded, units, &size);
    }
    // The samples are done with before the output is written.
    mappedInput.Close();
    std::vector<std::int16_t>().swap(read);
    // Never more than the buffer holds, whatever size the library claims.
    const std::size_t bytes =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(size, 0)), static_cast<std::size_t>(units) * 2);
    std::cout << "result " << result << std::endl;
    const bool written = mappedOutput.IsOpen()
        ? mappedOutput.Truncate(bytes) && mappedOutput.Sync()
        : WriteOutput(output, encoded, bytes);
    if (!written) {
        std::cerr << "can't write " << output << std::endl;
        return 4;
    }
    return 0;
}
