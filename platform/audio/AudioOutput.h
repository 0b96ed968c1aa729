#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

// The sound card as the runtime's device output sees it: opened with a
// format, started and stopped, fed interleaved 32-bit float frames. The
// endpoint side (mix format, buffer, padding, samples in the endpoint's own
// type) has defaults that suit a device taking any format.
namespace Qivx::Platform {

// Format tags of an endpoint format.
inline constexpr std::uint16_t kAudioFormatPcm = 1;
inline constexpr std::uint16_t kAudioFormatFloat = 3;
inline constexpr std::uint16_t kAudioFormatExtensible = 0xFFFE;

// Sample types the output converts to.
inline constexpr std::int32_t kAudioSampleInt16 = 1;
inline constexpr std::int32_t kAudioSampleInt24In32 = 2;
inline constexpr std::int32_t kAudioSampleFloat32 = 3;

struct AudioEndpointFormat {
    std::uint16_t formatTag = kAudioFormatExtensible;
    std::int32_t channels = 2;
    std::int32_t samplingRate = 48000;
    std::int32_t bitsPerSample = 32;
    std::int32_t validBits = 32;
    // For the extensible tag: kAudioFormatPcm or kAudioFormatFloat.
    std::uint16_t subFormat = kAudioFormatFloat;
    std::uint32_t channelMask = 0;
    std::int32_t blockAlign = 8;
    std::int32_t bytesPerSecond = 384000;
};

// 16-bit PCM, 24-bit PCM in 32-bit containers or 32-bit float for a
// format, 0 for anything else.
std::int32_t GetAudioSampleType(const AudioEndpointFormat& format);
// The format with its block align and bytes per second recomputed.
AudioEndpointFormat WithDerivedSizes(AudioEndpointFormat format);

class AudioOutputDevice {
public:
    virtual ~AudioOutputDevice() = default;

    // The endpoint's own format; `preferredRate` is what the caller plays
    // at, which a device taking any rate keeps. False when there is no
    // endpoint.
    virtual bool GetMixFormat(std::int32_t preferredRate, AudioEndpointFormat* format);
    // 0 when the device plays `wanted` as it is, 1 with the closest format
    // it can play written to `closest`, -1 when it cannot say.
    virtual std::int32_t CheckFormat(const AudioEndpointFormat& wanted, AudioEndpointFormat* closest);
    // Prepares the stream: event-driven streams ask for a period each time
    // the device wakes them, others are given a buffer of `bufferDuration`
    // (100-ns units). False when the device refuses.
    virtual bool InitializeStream(const AudioEndpointFormat& format, bool eventDriven, std::int64_t bufferDuration);
    // Frames of the stream's buffer, and how many of them wait to be
    // played (-1 when the device is gone).
    virtual std::int32_t GetBufferFrames() const;
    virtual std::int32_t GetPadding();
    // Writes frames in the stream's sample type; the frames taken.
    virtual std::int32_t WriteSamples(const void* samples, std::int32_t frames);
    // Why the device could not be opened or written, naming it; empty when
    // it has nothing to add.
    virtual std::string DescribeFailure() const;
    // Why sound the device took is missing for good from the file it writes
    // (a write or the final header failed), naming the file and the reason;
    // empty while every frame reached it, and for a device without a file.
    virtual std::string GetWriteFailure() const;

    // The endpoint changed or went away: the hook the output installs is
    // called (tests call this to simulate a change).
    using DeviceChangeHook = void (*)(void* data);
    void SetDeviceChangeHook(DeviceChangeHook hook, void* data);
    void NotifyDeviceChanged();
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

protected:
    AudioEndpointFormat streamFormat_;
    std::int32_t bufferFrames_ = 0;

private:
    std::mutex hookLock_;
    DeviceChangeHook hook_ = nullptr;
    void* hookData_ = nullptr;
};

// Whether the first start of the output spends its warm-up (up to 128
// timed batches with 10 ms sleeps). Tests and offline rendering switch it
// off; it is on by default.
void SetOutputWarmUpEnabled(bool enabled);
bool IsOutputWarmUpEnabled();
// Runs the warm-up when it is enabled.
void RunOutputWarmUp();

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
    // An endpoint of a fixed channel count and sample type: the output is
    // told to play that format and the file holds it.
    WavFileAudioOutput(std::string path, std::int32_t endpointChannels, std::int32_t sampleType);
    ~WavFileAudioOutput() override;
    bool GetMixFormat(std::int32_t preferredRate, AudioEndpointFormat* format) override;
    std::int32_t CheckFormat(const AudioEndpointFormat& wanted, AudioEndpointFormat* closest) override;
    std::int32_t WriteSamples(const void* samples, std::int32_t frames) override;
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
    std::string GetWriteFailure() const override { return GetFailure(); }
    // The output names the file when the device cannot be prepared.
    std::string DescribeFailure() const override { return GetFailure(); }
    std::int64_t GetFramesWritten() const;

private:
    bool Finish();
    // Counts the frames just written and writes the header that counts them.
    void CountWritten(std::int32_t frames);

    mutable std::mutex lock_;
    std::string path_;
    std::FILE* file_ = nullptr;
    std::int32_t endpointChannels_ = 0;
    std::int32_t sampleType_ = kAudioSampleFloat32;
    std::int32_t channels_ = 0;
    std::int32_t samplingRate_ = 0;
    std::int64_t frames_ = 0;
    std::string failure_;
};

// A device playing through ALSA on the PCM of that name ("default" when
// empty); null, with the reason, when the program was built without ALSA.
std::unique_ptr<AudioOutputDevice> CreateAlsaAudioOutput(const std::string& pcmName, std::string* error);

// The name of the variable that chooses the output of the programs and
// tests that play: "null" (or unset) discards the sound, "wav:<path>"
// writes it into that WAV file, "alsa[:<pcm name>]" plays through ALSA.
inline constexpr const char* kAudioOutputVariable = "QIV_AUDIO_OUT";

// The device a value of that variable names; null, with a message naming
// the value, for one that names no device. A relative "wav:" path is taken
// below `baseFolder` when one is given (a program that changes its current
// folder passes the one it was started in), else below the current folder.
std::unique_ptr<AudioOutputDevice> CreateAudioOutput(const char* value, std::string* error,
                                                     const std::string& baseFolder = {});
// The same for the variable as the environment sets it.
std::unique_ptr<AudioOutputDevice> CreateAudioOutputFromEnvironment(std::string* error,
                                                                    const std::string& baseFolder = {});

} // namespace Qivx::Platform
