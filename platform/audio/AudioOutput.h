#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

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

// A device that writes every frame it is given into a WAV file (32-bit
// float samples, the format it was opened with) and, like the offline
// device, consumes them at the pace of the runtime's server steps. The file
// is created with the device (IsHealthy tells whether it could be); its
// header holds the final sizes once the device is closed, and the close
// waits until every byte is on the disk.
class WavFileAudioOutput : public AudioOutputDevice {
public:
    explicit WavFileAudioOutput(std::string path);
    ~WavFileAudioOutput() override;
    bool Open(std::int32_t samplingRate, std::int32_t channels) override;
    void Close() override;
    bool Start() override { return true; }
    void Stop() override {}
    bool PlaysBySelf() const override { return false; }
    std::int32_t Write(const float* interleaved, std::int32_t frames) override;
    std::int32_t GetChannels() const override;
    std::int32_t GetSamplingRate() const override;

    const std::string& GetPath() const { return path_; }
    // False once a write or the close failed; the message says why.
    bool IsHealthy() const;
    std::string GetFailure() const;
    std::int64_t GetFramesWritten() const;

private:
    bool Finish();

    mutable std::mutex lock_;
    std::string path_;
    std::FILE* file_ = nullptr;
    std::int32_t channels_ = 0;
    std::int32_t samplingRate_ = 0;
    std::int64_t frames_ = 0;
    std::string failure_;
};

// The name of the variable that chooses the output of the programs and
// tests that play: "null" (or unset) discards the sound, "wav:<path>"
// writes it into that WAV file.
inline constexpr const char* kAudioOutputVariable = "QIV_AUDIO_OUT";

// The device a value of that variable names; null, with a message naming
// the value, for one that names no device.
std::unique_ptr<AudioOutputDevice> CreateAudioOutput(const char* value, std::string* error);
// The same for the variable as the environment sets it.
std::unique_ptr<AudioOutputDevice> CreateAudioOutputFromEnvironment(std::string* error);

} // namespace Qivx::Platform
