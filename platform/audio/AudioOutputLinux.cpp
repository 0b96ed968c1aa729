#include "platform/audio/AudioOutput.h"

#include <algorithm>
#include <cstring>

namespace Qivx::Platform {

namespace {

class NullAudioOutput final : public AudioOutputDevice {
public:
    bool Open(std::int32_t samplingRate, std::int32_t channels) override
    {
        samplingRate_ = samplingRate;
        channels_ = channels;
        return samplingRate > 0 && channels > 0;
    }
    void Close() override {}
    bool Start() override { return true; }
    void Stop() override {}
    bool PlaysBySelf() const override { return false; }
    std::int32_t Write(const float*, std::int32_t frames) override { return std::max(frames, 0); }
    std::int32_t GetChannels() const override { return channels_; }
    std::int32_t GetSamplingRate() const override { return samplingRate_; }

private:
    std::int32_t samplingRate_ = 0;
    std::int32_t channels_ = 0;
};

} // namespace

std::unique_ptr<AudioOutputDevice> CreateNullAudioOutput() { return std::make_unique<NullAudioOutput>(); }

OfflineAudioOutput::OfflineAudioOutput(std::int32_t capacityFrames) : capacity_(std::max(capacityFrames, 1)) {}

OfflineAudioOutput::~OfflineAudioOutput() = default;

bool OfflineAudioOutput::Open(std::int32_t samplingRate, std::int32_t channels)
{
    if (samplingRate <= 0 || channels <= 0)
        return false;
    const std::lock_guard<std::mutex> guard(lock_);
    ++openCount_;
    if (!frames_ || channels != channels_)
        frames_ = std::make_unique<float[]>(std::size_t(capacity_) * std::size_t(channels));
    samplingRate_ = samplingRate;
    channels_ = channels;
    read_ = 0;
    fill_ = 0;
    return true;
}

void OfflineAudioOutput::Close() {}

bool OfflineAudioOutput::Start()
{
    const std::lock_guard<std::mutex> guard(lock_);
    return frames_ != nullptr;
}

void OfflineAudioOutput::Stop() {}

std::int32_t OfflineAudioOutput::Write(const float* interleaved, std::int32_t frames)
{
    const std::lock_guard<std::mutex> guard(lock_);
    if (!frames_ || frames <= 0)
        return 0;
    const std::int32_t n = std::min(frames, capacity_ - fill_);
    std::int32_t write = (read_ + fill_) % capacity_;
    for (std::int32_t done = 0; done < n;) {
        const std::int32_t run = std::min(n - done, capacity_ - write);
        std::memcpy(frames_.get() + std::size_t(write) * std::size_t(channels_),
                    interleaved + std::size_t(done) * std::size_t(channels_),
                    sizeof(float) * std::size_t(run) * std::size_t(channels_));
        done += run;
        write = (write + run) % capacity_;
    }
    fill_ += n;
    return n;
}

std::int32_t OfflineAudioOutput::Take(float* interleaved, std::int32_t frames)
{
    const std::lock_guard<std::mutex> guard(lock_);
    const std::int32_t n = std::min(std::max(frames, 0), fill_);
    for (std::int32_t done = 0; done < n;) {
        const std::int32_t run = std::min(n - done, capacity_ - read_);
        std::memcpy(interleaved + std::size_t(done) * std::size_t(channels_),
                    frames_.get() + std::size_t(read_) * std::size_t(channels_),
                    sizeof(float) * std::size_t(run) * std::size_t(channels_));
        done += run;
        read_ = (read_ + run) % capacity_;
    }
    fill_ -= n;
    return n;
}

std::int32_t OfflineAudioOutput::GetChannels() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return channels_;
}

std::int32_t OfflineAudioOutput::GetSamplingRate() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return samplingRate_;
}

std::int32_t OfflineAudioOutput::GetAvailableFrames() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return fill_;
}

std::int32_t OfflineAudioOutput::GetOpenCount() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return openCount_;
}

} // namespace Qivx::Platform
