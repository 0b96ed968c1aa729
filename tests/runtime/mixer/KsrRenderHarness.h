#pragma once

#include "platform/audio/AudioOutput.h"
#include "runtime/voice/QivKestoStreamBuffer.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The renderer started on an offline device, stepped by the caller (the
// user-driven thread model): after every server step the step's frames are
// taken from the device.
class KsrRenderHarness {
public:
    enum class Output { Offline, Null, Silent };
    // Without the vibration output, as a start of the low-level parts alone
    // has it.
    KsrRenderHarness(std::int32_t channels, std::int32_t samplingRate = 48000, Output output = Output::Offline,
                     bool vibrationOutput = true);
    ~KsrRenderHarness();
    KsrRenderHarness(const KsrRenderHarness&) = delete;
    KsrRenderHarness& operator=(const KsrRenderHarness&) = delete;

    // One server step; with the offline device, takes rate / 60 frames.
    void Step();
    // The same through the low-level core's server step.
    void StepCore();
    const std::vector<float>& Rendered() const { return rendered_; }
    Qivx::Platform::OfflineAudioOutput& Device() { return device_; }
    std::int32_t Channels() const { return channels_; }

private:
    void Take();
    Qivx::Platform::OfflineAudioOutput device_;
    std::unique_ptr<Qivx::Platform::AudioOutputDevice> null_;
    std::vector<std::uint8_t> work_;
    std::vector<float> rendered_;
    std::vector<float> scratch_;
    std::int32_t channels_;
    std::int32_t samplingRate_;
    bool offline_;
};

// A rack voice on rack 0 fed whole float channels as packets of at most
// `packetFrames` frames.
class FedVoice {
public:
    FedVoice(std::int32_t channels, std::int32_t sourceRate, std::int32_t rack = 0);
    ~FedVoice();
    FedVoice(const FedVoice&) = delete;
    FedVoice& operator=(const FedVoice&) = delete;

    // Queues `frames` frames from `first` on (channel-major data).
    void Feed(const std::vector<std::vector<float>>& channels, std::int32_t first, std::int32_t frames,
              std::int32_t packetFrames = 512);
    void Start();
    void EndOfData();
    void Execute();
    bool IsPlaying() const;
    void SetRequestCallback(const QivKestoVoiceRequestCallback* callback);
    // A send of the voice's channels to a bus of its rack.
    void AddSend(std::int32_t bus, std::int32_t type, float level);
    void ClearSends();
    QivKestoVoiceHn Handle() const { return voice_->handle; }

private:
    std::vector<std::uint8_t> work_;
    QivKestoVoice* voice_ = nullptr;
    std::vector<std::unique_ptr<QivKestoStreamBufferN<16>>> packets_;
    std::int32_t channels_;
};

// Channel-major floats of a wave file, scaled from left-aligned 32-bit.
std::vector<std::vector<float>> ReadWaveChannels(const std::string& path, std::int32_t* samplingRate);
// Writes interleaved floats as a 16-bit WAV; the frames written.
std::int64_t WriteWave(const std::string& path, const std::vector<float>& interleaved, std::int32_t channels,
                       std::int32_t samplingRate);
// A deterministic 16-bit test signal, channel-major, exactly representable.
std::vector<std::vector<float>> TestSignal(std::int32_t channels, std::int32_t frames);
