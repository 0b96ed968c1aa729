#include "platform/audio/AudioOutput.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// The RIFF header of a float file of `frames` frames.
void MakeHeader(unsigned char (&h)[kHeaderBytes], std::int32_t channels, std::int32_t rate, std::int64_t frames)
{
    const std::uint32_t block = static_cast<std::uint32_t>(channels) * 4U;
    const std::uint64_t data = static_cast<std::uint64_t>(frames) * block;
    const std::uint32_t dataBytes = data > 0xFFFFFFFFull - kHeaderBytes ? 0xFFFFFFFFu - kHeaderBytes
                                                                          : static_cast<std::uint32_t>(data);
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, dataBytes + kHeaderBytes - 8);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, kFloatFormat);
    Put16(h + 22, static_cast<std::uint32_t>(channels));
    Put32(h + 24, static_cast<std::uint32_t>(rate));
    Put32(h + 28, static_cast<std::uint32_t>(rate) * block);
    Put16(h + 32, block);
    Put16(h + 34, 32);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

} // namespace

WavFileAudioOutput::WavFileAudioOutput(std::string path) : path_(std::move(path))
{
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr)
        failure_ = "cannot create \"" + path_ + "\": " + std::strerror(errno);
}

WavFileAudioOutput::~WavFileAudioOutput() { Close(); }

bool WavFileAudioOutput::Open(std::int32_t samplingRate, std::int32_t channels)
{
    if (samplingRate <= 0 || channels <= 0)
        return false;
    const std::lock_guard<std::mutex> guard(lock_);
    if (channels_ != 0) {
        // A device that opens again (after an endpoint change) goes on in
        // the same file when the format is the same.
        return file_ != nullptr && channels == channels_ && samplingRate == samplingRate_;
    }
    if (file_ == nullptr)
        return false;
    channels_ = channels;
    samplingRate_ = samplingRate;
    frames_ = 0;
    unsigned char header[kHeaderBytes];
    MakeHeader(header, channels_, samplingRate_, 0);
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
        failure_ = "cannot write \"" + path_ + "\": " + std::strerror(errno);
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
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
        frames_ += frames;
    // Taken either way: the output keeps its pace whatever the disk does.
    return frames;
}

bool WavFileAudioOutput::Finish()
{
    unsigned char header[kHeaderBytes];
    MakeHeader(header, channels_, samplingRate_, frames_);
    const bool ok = std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0 &&
                    std::fwrite(header, 1, sizeof header, file_) == sizeof header && std::fflush(file_) == 0 &&
                    ::fsync(::fileno(file_)) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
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

std::unique_ptr<AudioOutputDevice> CreateAudioOutput(const char* value, std::string* error)
{
    const std::string text = value != nullptr ? value : "";
    if (text.empty() || text == "null")
        return CreateNullAudioOutput();
    if (text.rfind("wav:", 0) == 0 && text.size() > 4) {
        auto device = std::make_unique<WavFileAudioOutput>(text.substr(4));
        if (device->IsHealthy())
            return device;
        if (error != nullptr)
            *error = std::string(kAudioOutputVariable) + "=\"" + text + "\": " + device->GetFailure();
        return nullptr;
    }
    if (error != nullptr)
        *error = std::string(kAudioOutputVariable) + "=\"" + text +
                 "\" names no audio output (use \"null\" or \"wav:<path>\")";
    return nullptr;
}

std::unique_ptr<AudioOutputDevice> CreateAudioOutputFromEnvironment(std::string* error)
{
    return CreateAudioOutput(std::getenv(kAudioOutputVariable), error);
}

} // namespace Qivx::Platform
