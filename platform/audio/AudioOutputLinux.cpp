#include "platform/audio/AudioOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace Qivx::Platform {

namespace {

std::atomic<bool> g_warmUpEnabled{true};

// One timed batch of the warm-up: enough arithmetic on unpredictable
// arguments that a core still clocked down shows it.
double WarmUpBatch(std::minstd_rand& random)
{
    std::uniform_real_distribution<float> argument(0.0F, 1.0F);
    volatile float sink = 0.0F;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4096; ++i)
        sink = sink + std::sqrt(argument(random)) * std::sin(argument(random));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

std::int32_t GetAudioSampleType(const AudioEndpointFormat& f)
{
    if (f.formatTag == kAudioFormatPcm && f.bitsPerSample == 16)
        return kAudioSampleInt16;
    if (f.formatTag == kAudioFormatFloat && f.bitsPerSample == 32)
        return kAudioSampleFloat32;
    if (f.formatTag == kAudioFormatExtensible) {
        if (f.bitsPerSample == 32 && f.subFormat == kAudioFormatFloat)
            return kAudioSampleFloat32;
        if (f.bitsPerSample == 32 && f.subFormat == kAudioFormatPcm && f.validBits == 24)
            return kAudioSampleInt24In32;
        if (f.bitsPerSample == 16 && f.subFormat == kAudioFormatPcm)
            return kAudioSampleInt16;
    }
    return 0;
}

AudioEndpointFormat WithDerivedSizes(AudioEndpointFormat format)
{
    format.blockAlign = format.channels * format.bitsPerSample / 8;
    format.bytesPerSecond = format.blockAlign * format.samplingRate;
    return format;
}

bool AudioOutputDevice::GetMixFormat(std::int32_t preferredRate, AudioEndpointFormat* format)
{
    AudioEndpointFormat f;
    f.samplingRate = preferredRate > 0 ? preferredRate : 48000;
    *format = WithDerivedSizes(f);
    return true;
}

std::int32_t AudioOutputDevice::CheckFormat(const AudioEndpointFormat&, AudioEndpointFormat*) { return 0; }

bool AudioOutputDevice::InitializeStream(const AudioEndpointFormat& format, bool eventDriven,
                                         std::int64_t bufferDuration)
{
    if (!Open(format.samplingRate, format.channels))
        return false;
    streamFormat_ = format;
    // An event-driven stream of a device that takes any format has no
    // period of its own: ten milliseconds.
    const std::int64_t duration = eventDriven || bufferDuration <= 0 ? 100000 : bufferDuration;
    bufferFrames_ = std::int32_t(duration * format.samplingRate / 10000000);
    return true;
}

std::int32_t AudioOutputDevice::GetBufferFrames() const { return bufferFrames_; }

std::int32_t AudioOutputDevice::GetPadding() { return 0; }

std::int32_t AudioOutputDevice::WriteSamples(const void* samples, std::int32_t frames)
{
    const std::int32_t type = GetAudioSampleType(streamFormat_);
    if (type == kAudioSampleFloat32)
        return Write(static_cast<const float*>(samples), frames);
    // Other types reach a float device through a small bounce buffer.
    const std::int32_t channels = std::max(streamFormat_.channels, 1);
    const std::int32_t chunk = std::max(1024 / channels, 1);
    float bounce[1024];
    std::int32_t done = 0;
    while (done < frames) {
        const std::int32_t n = std::min(chunk, frames - done);
        for (std::int32_t i = 0; i < n * channels; ++i) {
            const std::size_t at = std::size_t(done) * std::size_t(channels) + std::size_t(i);
            if (type == kAudioSampleInt16)
                bounce[i] = float(static_cast<const std::int16_t*>(samples)[at]) / 32768.0F;
            else
                bounce[i] = float(static_cast<const std::int32_t*>(samples)[at] >> 8) / 8388608.0F;
        }
        const std::int32_t taken = Write(bounce, n);
        done += taken;
        if (taken < n)
            break;
    }
    return done;
}

std::string AudioOutputDevice::DescribeFailure() const { return {}; }

std::string AudioOutputDevice::GetWriteFailure() const { return {}; }

void AudioOutputDevice::SetDeviceChangeHook(DeviceChangeHook hook, void* data)
{
    const std::lock_guard<std::mutex> guard(hookLock_);
    hook_ = hook;
    hookData_ = data;
}

void AudioOutputDevice::NotifyDeviceChanged()
{
    const std::lock_guard<std::mutex> guard(hookLock_);
    if (hook_ != nullptr)
        hook_(hookData_);
}

void SetOutputWarmUpEnabled(bool enabled) { g_warmUpEnabled.store(enabled); }

bool IsOutputWarmUpEnabled() { return g_warmUpEnabled.load(); }

void RunOutputWarmUp()
{
    if (!IsOutputWarmUpEnabled())
        return;
    std::minstd_rand random(static_cast<std::uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    const double first = WarmUpBatch(random);
    for (int round = 0; round < 128; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (WarmUpBatch(random) < first / 10.0)
            break;
    }
}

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
