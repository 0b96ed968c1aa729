#include "platform/audio/AudioOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qivx::Platform {

namespace {

constexpr std::int32_t kHeaderBytes = 44;
constexpr std::uint16_t kFloatFormat = 3;

void Put16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void Put32(unsigned char* p, std::uint32_t v)
{
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

std::uint32_t Le32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t BytesPerSample(std::int32_t sampleType) { return sampleType == kAudioSampleInt16 ? 2U : 4U; }

// Unbuffered: each write reaches the file when the device takes the frames,
// so a reader of the growing file sees when the runtime handed them over.
std::FILE* OpenUnbuffered(const std::string& path, const char* mode)
{
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file != nullptr)
        std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// The file created (or emptied) for writing, unbuffered; null with the
// reason when it cannot be. The open never waits: a FIFO that nobody reads
// would block it, and a FIFO, a device or a folder is no file whose header
// can be written back, so anything but a regular file is refused.
std::FILE* CreateRegularFile(const std::string& path, std::string* failure)
{
    const std::string notRegular = "cannot create \"" + path + "\": it is not a regular file";
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        *failure = notRegular;
        return nullptr;
    }
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        // A FIFO put there meanwhile, with no reader.
        *failure = errno == ENXIO ? notRegular : "cannot create \"" + path + "\": " + std::strerror(errno);
        return nullptr;
    }
    struct stat opened {};
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || flags < 0 ||
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *failure = notRegular;
        ::close(descriptor);
        return nullptr;
    }
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (file == nullptr) {
        *failure = "cannot create \"" + path + "\": " + std::strerror(errno);
        ::close(descriptor);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// The RIFF header of a file of `frames` frames of the sample type.
void MakeHeader(unsigned char (&h)[kHeaderBytes], std::int32_t channels, std::int32_t rate, std::int64_t frames,
                std::int32_t sampleType)
{
    const std::uint32_t block = static_cast<std::uint32_t>(channels) * BytesPerSample(sampleType);
    const std::uint64_t data = static_cast<std::uint64_t>(frames) * block;
    const std::uint32_t dataBytes = data > 0xFFFFFFFFull - kHeaderBytes ? 0xFFFFFFFFu - kHeaderBytes
                                                                          : static_cast<std::uint32_t>(data);
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, dataBytes + kHeaderBytes - 8);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, sampleType == kAudioSampleFloat32 ? kFloatFormat : kAudioFormatPcm);
    Put16(h + 22, static_cast<std::uint32_t>(channels));
    Put32(h + 24, static_cast<std::uint32_t>(rate));
    Put32(h + 28, static_cast<std::uint32_t>(rate) * block);
    Put16(h + 32, block);
    Put16(h + 34, BytesPerSample(sampleType) * 8U);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

} // namespace

WavFileAudioOutput::WavFileAudioOutput(std::string path) : path_(std::move(path))
{
    file_ = CreateRegularFile(path_, &failure_);
}

WavFileAudioOutput::WavFileAudioOutput(std::string path, std::int32_t endpointChannels, std::int32_t sampleType)
    : WavFileAudioOutput(std::move(path))
{
    endpointChannels_ = std::max(endpointChannels, 0);
    sampleType_ = sampleType == kAudioSampleInt16 || sampleType == kAudioSampleInt24In32 ? sampleType
                                                                                           : kAudioSampleFloat32;
}

WavFileAudioOutput::~WavFileAudioOutput() { Close(); }

bool WavFileAudioOutput::GetMixFormat(std::int32_t preferredRate, AudioEndpointFormat* format)
{
    if (!AudioOutputDevice::GetMixFormat(preferredRate, format))
        return false;
    if (endpointChannels_ > 0)
        format->channels = endpointChannels_;
    format->subFormat = sampleType_ == kAudioSampleFloat32 ? kAudioFormatFloat : kAudioFormatPcm;
    format->bitsPerSample = sampleType_ == kAudioSampleInt16 ? 16 : 32;
    format->validBits = sampleType_ == kAudioSampleInt24In32 ? 24 : format->bitsPerSample;
    *format = WithDerivedSizes(*format);
    return true;
}

std::int32_t WavFileAudioOutput::CheckFormat(const AudioEndpointFormat& wanted, AudioEndpointFormat* closest)
{
    AudioEndpointFormat own;
    GetMixFormat(wanted.samplingRate, &own);
    if (wanted.channels == own.channels && GetAudioSampleType(wanted) == sampleType_)
        return 0;
    if (endpointChannels_ == 0)
        own.channels = wanted.channels;
    *closest = WithDerivedSizes(own);
    return 1;
}

std::int32_t WavFileAudioOutput::WriteSamples(const void* samples, std::int32_t frames)
{
    if (sampleType_ == kAudioSampleFloat32)
        return Write(static_cast<const float*>(samples), frames);
    const std::lock_guard<std::mutex> guard(lock_);
    if (file_ == nullptr || frames <= 0 || samples == nullptr)
        return frames > 0 ? frames : 0;
    const std::size_t size = BytesPerSample(sampleType_);
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    if (failure_.empty() && std::fwrite(samples, size, count, file_) != count)
        failure_ = "cannot write \"" + path_ + "\": " + std::strerror(errno);
    else if (failure_.empty())
        CountWritten(frames);
    return frames;
}

bool WavFileAudioOutput::Open(std::int32_t samplingRate, std::int32_t channels)
{
    if (samplingRate <= 0 || channels <= 0)
        return false;
    const std::lock_guard<std::mutex> guard(lock_);
    if (channels_ != 0) {
        // A device that opens again (after an endpoint change) goes on in
        // the same file when the format is the same.
        if (channels != channels_ || samplingRate != samplingRate_ || !failure_.empty())
            return false;
        if (file_ == nullptr) {
            file_ = OpenUnbuffered(path_, "r+b");
            if (file_ == nullptr || std::fseek(file_, 0, SEEK_END) != 0) {
                failure_ = "cannot open \"" + path_ + "\" again: " + std::strerror(errno);
                if (file_ != nullptr)
                    std::fclose(file_);
                file_ = nullptr;
            }
        }
        return file_ != nullptr;
    }
    if (file_ == nullptr)
        return false;
    channels_ = channels;
    samplingRate_ = samplingRate;
    frames_ = 0;
    unsigned char header[kHeaderBytes];
    MakeHeader(header, channels_, samplingRate_, 0, sampleType_);
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
        failure_ = "cannot write \"" + path_ + "\": " + std::strerror(errno);
        // A file without its whole header is no WAV file: none is left.
        std::fclose(file_);
        file_ = nullptr;
        ::unlink(path_.c_str());
        return false;
    }
    return true;
}

void WavFileAudioOutput::CountWritten(std::int32_t frames)
{
    frames_ += frames;
    // The header counts the frames as they are written, so a program that
    // ends without closing the device (Ctrl+C, a kill) leaves a file that
    // readers take with every frame it holds.
    unsigned char header[kHeaderBytes];
    MakeHeader(header, channels_, samplingRate_, frames_, sampleType_);
    if (::pwrite(::fileno(file_), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        failure_ = "cannot write \"" + path_ + "\": " + std::strerror(errno);
}

std::int32_t WavFileAudioOutput::Write(const float* interleaved, std::int32_t frames)
{
    const std::lock_guard<std::mutex> guard(lock_);
    if (file_ == nullptr || frames <= 0 || interleaved == nullptr)
        return frames > 0 ? frames : 0;
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    if (failure_.empty() && std::fwrite(interleaved, sizeof(float), count, file_) != count)
        failure_ = "cannot write \"" + path_ + "\": " + std::strerror(errno);
    else if (failure_.empty())
        CountWritten(frames);
    // Taken either way: the output keeps its pace whatever the disk does.
    return frames;
}

bool WavFileAudioOutput::Finish()
{
    // A device the runtime never opened still leaves a file that readers
    // open: an empty one in the format the device offers.
    std::int32_t channels = channels_;
    std::int32_t rate = samplingRate_;
    if (channels == 0) {
        AudioEndpointFormat offered;
        GetMixFormat(0, &offered);
        channels = std::max(offered.channels, 1);
        rate = offered.samplingRate;
    }
    unsigned char header[kHeaderBytes];
    MakeHeader(header, channels, rate, frames_, sampleType_);
    // A write cut short (the file-size limit, a full disk) may have left part
    // of its frames behind the ones counted: the file ends where its header
    // says.
    const auto length = static_cast<off_t>(kHeaderBytes + static_cast<std::int64_t>(Le32(header + 40)));
    const bool ok = std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0 &&
                    std::fwrite(header, 1, sizeof header, file_) == sizeof header && std::fflush(file_) == 0 &&
                    ::ftruncate(::fileno(file_), length) == 0 && ::fsync(::fileno(file_)) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    // Nothing written at all (the header could not be): no file is left.
    if (!ok && channels_ == 0)
        ::unlink(path_.c_str());
    return ok && closed;
}

void WavFileAudioOutput::Close()
{
    const std::lock_guard<std::mutex> guard(lock_);
    if (file_ == nullptr)
        return;
    if (!Finish() && failure_.empty())
        failure_ = "cannot finish \"" + path_ + "\": " + std::strerror(errno);
}

std::int32_t WavFileAudioOutput::GetChannels() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return channels_;
}

std::int32_t WavFileAudioOutput::GetSamplingRate() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return samplingRate_;
}

bool WavFileAudioOutput::IsHealthy() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return failure_.empty();
}

std::string WavFileAudioOutput::GetFailure() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return failure_;
}

std::int64_t WavFileAudioOutput::GetFramesWritten() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return frames_;
}

std::unique_ptr<AudioOutputDevice> CreateAudioOutput(const char* value, std::string* error,
                                                     const std::string& baseFolder)
{
    const std::string text = value != nullptr ? value : "";
    if (text.empty() || text == "null")
        return CreateNullAudioOutput();
    if (text.rfind("wav:", 0) == 0 && text.size() > 4) {
        std::string path = text.substr(4);
        if (path.front() != '/' && !baseFolder.empty())
            path = baseFolder + (baseFolder.back() == '/' ? "" : "/") + path;
        auto device = std::make_unique<WavFileAudioOutput>(std::move(path));
        if (device->IsHealthy())
            return device;
        if (error != nullptr)
            *error = std::string(kAudioOutputVariable) + "=\"" + text + "\": " + device->GetFailure();
        return nullptr;
    }
    if (text == "alsa" || text.rfind("alsa:", 0) == 0) {
        std::string reason;
        auto device = CreateAlsaAudioOutput(text.size() > 5 ? text.substr(5) : std::string(), &reason);
        if (device == nullptr && error != nullptr)
            *error = std::string(kAudioOutputVariable) + "=\"" + text + "\": " + reason;
        return device;
    }
    if (error != nullptr)
        *error = std::string(kAudioOutputVariable) + "=\"" + text +
                 "\" names no audio output (use \"null\", \"wav:<path>\" or \"alsa[:<pcm name>]\")";
    return nullptr;
}

std::unique_ptr<AudioOutputDevice> CreateAudioOutputFromEnvironment(std::string* error, const std::string& baseFolder)
{
    return CreateAudioOutput(std::getenv(kAudioOutputVariable), error, baseFolder);
}

} // namespace Qivx::Platform
