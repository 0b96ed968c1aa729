#include "build/encode/AacEncoderBridge.h"

#include <QFile>
#include <QLibrary>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/process/ProcessRunner.h"
#include "platform/signal/Interrupts.h"
#include "runtime/wave/QivWaveStream.h"

namespace Qivx::Zel2::Codecs {

namespace {

// The library and what was resolved from it: once found, a function is kept
// for as long as its library is the one set.
struct Bridge {
    std::mutex mutex;
    QLibrary* library = nullptr;
    AacCalcBufferSizeFunction calcBufferSize = nullptr;
    AacEncodeFunction encode = nullptr;
};

Bridge& TheBridge()
{
    static Bridge bridge;
    return bridge;
}

// The wave-file module for one encode. The samples are read from the file
// as they are converted, so that the file is never held whole beside them.
class WaveReader {
public:
    explicit WaveReader(const std::string& path)
    {
        WSTM_Initialize();
        handle_ = WSTM_OpenFileStream(path.c_str());
    }
    ~WaveReader()
    {
        if (handle_)
            WSTM_Close(handle_);
        WSTM_Finalize();
    }
    WaveReader(const WaveReader&) = delete;
    WaveReader& operator=(const WaveReader&) = delete;

    WstmHn Handle() const { return handle_; }

private:
    WstmHn handle_ = nullptr;
};

// Interleaved 16-bit samples of every frame, `channels` to a frame: the
// count the library is told, so neither side reads past the buffer. A file
// with fewer channels leaves the others silent, one with more gives its
// first ones.
std::vector<std::int16_t> ReadPcm16(WstmHn handle, std::int32_t frames, std::int32_t channels, bool& interrupted)
{
    const auto fileChannels = static_cast<std::size_t>(std::max(WSTM_GetNumChannels(handle), 1));
    const std::size_t width = static_cast<std::size_t>(std::max(channels, 0));
    const std::size_t kept = std::min(width, fileChannels);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * width);
    // Blocks of frames: one call per frame would cost as much as the encode.
    constexpr std::int64_t kBlockFrames = 4096;
    std::vector<std::int32_t> block(static_cast<std::size_t>(kBlockFrames) * fileChannels);
    for (std::int64_t at = 0; at < frames;) {
        // A build that is being ended reads no more of an hour of audio.
        if ((interrupted = Platform::PendingInterrupt() != 0))
            return {};
        const std::int64_t read = WSTM_GetFrames(handle, block.data(), std::min(kBlockFrames, frames - at));
        if (read <= 0)
            break;
        for (std::int64_t f = 0; f < read; ++f)
            for (std::size_t c = 0; c < kept; ++c)
                samples[static_cast<std::size_t>(at + f) * width + c] =
                    static_cast<std::int16_t>(block[static_cast<std::size_t>(f) * fileChannels + c] >> 16);
        at += read;
    }
    return samples;
}

bool WriteOutput(const std::string& path, const std::uint16_t* bytes, std::size_t count)
{
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written =
        count == 0 || file.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(count)) ==
                          static_cast<qint64>(count);
    return file.flush() && written;
}

} // namespace

void SetAacEncoderLibrary(QLibrary* library)
{
    Bridge& bridge = TheBridge();
    std::lock_guard<std::mutex> lock(bridge.mutex);
    if (library != bridge.library) {
        // Addresses from another library may be gone with it.
        bridge.calcBufferSize = nullptr;
        bridge.encode = nullptr;
    }
    bridge.library = library;
}

int EncodeAacFile(const std::string& input, const std::string& output, std::int32_t first, std::int32_t channels,
                  std::int32_t third, std::int32_t fourth, std::int32_t fifth, std::uint64_t sixth,
                  EncoderMessageCallback callback, void* userData)
{
    Bridge& bridge = TheBridge();
    std::unique_lock<std::mutex> lock(bridge.mutex);
    if (!bridge.library) {
        ReportEncoderMessage(callback, userData, "can't load dylib");
        std::cerr << "can't load dylib" << std::endl;
        return -257;
    }
    if (!bridge.calcBufferSize)
        bridge.calcBufferSize =
            reinterpret_cast<AacCalcBufferSizeFunction>(bridge.library->resolve(kAacCalcBufferSizeName));
    if (!bridge.calcBufferSize) {
        ReportEncoderMessage(callback, userData, "can't load dylib : " + bridge.library->errorString().toStdString());
        std::cerr << "can't load " << kAacCalcBufferSizeName << std::endl;
        return -258;
    }
    if (!bridge.encode)
        bridge.encode = reinterpret_cast<AacEncodeFunction>(bridge.library->resolve(kAacEncodeName));
    if (!bridge.encode) {
        std::cerr << "can't load " << kAacEncodeName << std::endl;
        return -259;
    }
    const AacCalcBufferSizeFunction calcBufferSize = bridge.calcBufferSize;
    const AacEncodeFunction encode = bridge.encode;
    lock.unlock();

    const WaveReader wave(input);
    if (!wave.Handle()) {
        std::cerr << "can't open " << input << std::endl;
        return -273;
    }
    // The library counts frames in 32 bits.
    const auto frames = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(WSTM_GetNumSamples(wave.Handle()), 0, std::numeric_limits<std::int32_t>::max()));
    bool interrupted = false;
    const std::vector<std::int16_t> samples = ReadPcm16(wave.Handle(), frames, channels, interrupted);
    if (interrupted) {
        ReportEncoderMessage(callback, userData, "Error: Interrupted");
        return Platform::kProcessInterruptedCode;
    }

    AacEncodeConfig config;
    config.first = first;
    config.channels = channels;
    config.third = third;
    config.fourth = fourth;
    config.fifth = fifth;
    config.sixth = sixth;
    const std::int32_t units = std::max(calcBufferSize(&config, frames), 0);
    // As large as the samples, and mostly never written: zero pages the
    // system gives only where the library writes, not a buffer filled
    // with zeros the size of the material.
    const std::unique_ptr<std::uint16_t, void (*)(void*)> encoded(
        static_cast<std::uint16_t*>(std::calloc(std::max<std::size_t>(static_cast<std::size_t>(units), 1),
                                                sizeof(std::uint16_t))),
        &std::free);
    if (!encoded) {
        std::cerr << "can't write " << output << std::endl;
        return -1;
    }
    std::int32_t size = 0;
    const std::int32_t result = encode(&config, samples.data(), frames, encoded.get(), units, &size);
    // Never more than the buffer holds, whatever size the library claims.
    const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(std::max(size, 0)),
                                                    static_cast<std::size_t>(units) * 2);
    if (!WriteOutput(output, encoded.get(), bytes)) {
        std::cerr << "can't write " << output << std::endl;
        // A file that is not there must not pass for an encode.
        return result != 0 ? result : -1;
    }
    return result;
}

} // namespace Qivx::Zel2::Codecs
