#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

// The sound card as the runtime's device output sees it: opened with a
// format, started and stopped, fed interleaved 32-bit float frames.
namespace Qivx::Platform {

class AudioOutputDevice {
public:
    virtual ~AudioOutputDevice() = default;
    // Looks the endpoint up and prepares it for the format; false when it
    // cannot play (no endpoint, format refused).
    virtual bool Open(std::int32_t samplingRate, std::int32_t channels) = 0;
    virtual void Close() = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // False for an endpoint that does not consume frames by itself: the
    // runtime then consumes them at the pace of its server steps.
    virtual bool PlaysBySelf() const = 0;
    // Frames the device accepts now, at most `frames`.
    virtual std::int32_t Write(const float* interleaved, std::int32_t frames) = 0;
    virtual std::int32_t GetChannels() const = 0;
    virtual std::int32_t GetSamplingRate() const = 0;
};

// A device with no endpoint: every frame written is discarded.
std::unique_ptr<AudioOutputDevice> CreateNullAudioOutput();

// A device whose frames the caller takes, for rendering without a sound
// card. It holds at most `capacityFrames` frames; the memory is taken when
// it is opened, never while frames flow.
class OfflineAudioOutput : public AudioOutputDevice {
public:
    explicit OfflineAudioOutput(std::int32_t capacityFrames = 48000);
    ~OfflineAudioOutput() override;
    bool Open(std::int32_t samplingRate, std::int32_t channels) override;
    void Close() override;
    bool Start() override;
    void Stop() override;
    bool PlaysBySelf() const override { return false; }
    std::int32_t Write(const float* interleaved, std::int32_t frames) override;
    std::int32_t GetChannels() const override;
    std::int32_t GetSamplingRate() const override;

    // Frames waiting to be taken.
    std::int32_t GetAvailableFrames() const;
    // Moves up to `frames` frames (oldest first) into `interleaved`; the
    // number moved.
    std::int32_t Take(float* interleaved, std::int32_t frames);
    // Times the device was opened, for tests of device recovery.
    std::int32_t GetOpenCount() const;

private:
    // A server thread writes while the application takes.
    mutable std::mutex lock_;
    std::unique_ptr<float[]> frames_;
    std::int32_t capacity_;
    std::int32_t channels_ = 0;
    std::int32_t samplingRate_ = 0;
    std::int32_t read_ = 0;
    std::int32_t fill_ = 0;
    std::int32_t openCount_ = 0;
};

} // namespace Qivx::Platform
