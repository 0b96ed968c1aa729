#include "tests/runtime/mixer/KsrRenderHarness.h"

#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/output/QivKestoDeviceOutput.h"
#include "runtime/voice/QivKestoVoiceInterface.h"
#include "runtime/wave/QivWaveStream.h"

#include <algorithm>
#include <cmath>

KsrRenderHarness::KsrRenderHarness(std::int32_t channels, std::int32_t samplingRate, Output output,
                                   bool vibrationOutput)
    : device_(samplingRate), channels_(channels), samplingRate_(samplingRate), offline_(output == Output::Offline)
{
    QivKestoCoreConfig core;
    core.threadModel = 2;
    qivKesto_Initialize(&core);
    qivKestoOutput_ResetForTest();
    if (offline_) {
        qivKestoDeviceOutput_SetDevice(&device_);
    } else {
        null_ = Qivx::Platform::CreateNullAudioOutput();
        qivKestoDeviceOutput_SetDevice(null_.get());
    }
    qivKestoDeviceOutput_Initialize();
    if (output == Output::Silent)
        qivKestoOutput_SelectSilent();
    else
        qivKestoDeviceOutput_RegisterInterfaces();
    // The vibration output is silent on this platform, as the platform start
    // registers it.
    if (vibrationOutput)
        qivKestoOutput_SetInterface(5, qivKestoOutput_GetSilentInterface());
    QivKestoExKsrConfig config;
    config.output_channels = channels;
    config.output_sampling_rate = samplingRate;
    work_.resize(std::size_t(qivKestoKsr_CalculateWorkSize(&config)));
    qivKestoKsr_Initialize(&config, work_.data(), std::int32_t(work_.size()));
    scratch_.resize(std::size_t(samplingRate) * std::size_t(channels));
}

KsrRenderHarness::~KsrRenderHarness()
{
    qivKestoKsr_Finalize();
    qivKestoDeviceOutput_Finalize();
    qivKestoDeviceOutput_SetDevice(nullptr);
    qivKestoOutput_ResetForTest();
    qivKesto_Finalize();
}

void KsrRenderHarness::Step()
{
    qivKestoOutput_BeginServerCycle();
    qivKestoOutput_EndServerCycle();
    Take();
}

void KsrRenderHarness::StepCore()
{
    qivKesto_ExecuteServer();
    Take();
}

void KsrRenderHarness::Take()
{
    if (!offline_)
        return;
    const std::int32_t frames = device_.Take(scratch_.data(), samplingRate_ / 60);
    rendered_.insert(rendered_.end(), scratch_.begin(), scratch_.begin() + std::ptrdiff_t(frames) * channels_);
}

FedVoice::FedVoice(std::int32_t channels, std::int32_t sourceRate, std::int32_t rack) : channels_(channels)
{
    QivKestoVoiceConfig config{};
    config.serverFrequency = 60.0F;
    config.channels = channels;
    config.samplingRate = sourceRate;
    config.rendererCode = 0;
    config.deviceIndex = 0;
    const std::int32_t size = qivKestoVoice_CalculateWorkSize(2, &config);
    work_.resize(std::size_t(std::max(size, 0)) + 16);
    voice_ = qivKestoVoice_Create(2, &config, work_.data(), std::int32_t(work_.size()));
    voice_->ops->setUp(voice_->handle, channels, sourceRate, &rack);
    voice_->ops->setFrequency(voice_->handle, float(sourceRate));
}

FedVoice::~FedVoice() { qivKestoVoice_Destroy(voice_); }

void FedVoice::Feed(const std::vector<std::vector<float>>& channels, std::int32_t first, std::int32_t frames,
                    std::int32_t packetFrames)
{
    for (std::int32_t at = first; at < first + frames; at += packetFrames) {
        const std::int32_t n = std::min(packetFrames, first + frames - at);
        packets_.push_back(std::make_unique<QivKestoStreamBufferN<16>>());
        QivKestoStreamBuffer* packet = packets_.back()->get();
        qivKestoStreamBuffer_Initialize(packet, channels_);
        for (std::int32_t c = 0; c < channels_; ++c)
            qivKestoStreamBuffer_SetChannel(packet, c, const_cast<float*>(channels[std::size_t(c)].data() + at));
        qivKestoStreamBuffer_SetSize(packet, n * 4);
        voice_->ops->addPacket(voice_->handle, packet);
    }
}

void FedVoice::Start() { voice_->ops->start(voice_->handle); }
void FedVoice::EndOfData() { voice_->ops->endOfData(voice_->handle); }
void FedVoice::Execute() { voice_->ops->execute(voice_->handle); }
void FedVoice::SetRequestCallback(const QivKestoVoiceRequestCallback* callback)
{
    voice_->ops->setRequestCallback(voice_->handle, callback);
}
void FedVoice::AddSend(std::int32_t bus, std::int32_t type, float level)
{
    voice_->ops->addSend(voice_->handle, bus, type, level);
}
void FedVoice::ClearSends() { voice_->ops->clearSends(voice_->handle); }
bool FedVoice::IsPlaying() const { return voice_->ops->isPlaying(voice_->handle) != 0; }

std::vector<std::vector<float>> ReadWaveChannels(const std::string& path, std::int32_t* samplingRate)
{
    WstmHn wave = WSTM_Open(path.c_str());
    if (wave == nullptr)
        return {};
    const std::int32_t channels = WSTM_GetNumChannels(wave);
    if (samplingRate != nullptr)
        *samplingRate = WSTM_GetSamplingRate(wave);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels));
    std::vector<std::int32_t> frame(static_cast<std::size_t>(channels));
    while (WSTM_GetSamples(wave, frame.data(), channels) > 0)
        for (std::int32_t c = 0; c < channels; ++c)
            out[std::size_t(c)].push_back(float(frame[std::size_t(c)]) / 2147483648.0F);
    WSTM_Close(wave);
    return out;
}

std::int64_t WriteWave(const std::string& path, const std::vector<float>& interleaved, std::int32_t channels,
                       std::int32_t samplingRate)
{
    WstmHn wave = WSTM_Create(path.c_str(), samplingRate, channels, 16, 0);
    if (wave == nullptr)
        return -1;
    std::vector<std::int32_t> frame(static_cast<std::size_t>(channels));
    const std::int64_t frames = std::int64_t(interleaved.size()) / channels;
    for (std::int64_t f = 0; f < frames; ++f) {
        for (std::int32_t c = 0; c < channels; ++c) {
            const double v = std::clamp(double(interleaved[std::size_t(f * channels + c)]), -1.0, 1.0 - 1.0 / 32768);
            frame[std::size_t(c)] = std::int32_t(std::lround(v * 32768.0)) * 65536;
        }
        WSTM_PutSamples(wave, frame.data(), channels);
    }
    WSTM_Close(wave);
    return frames;
}

std::vector<std::vector<float>> TestSignal(std::int32_t channels, std::int32_t frames)
{
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (std::int32_t c = 0; c < channels; ++c)
        for (std::int32_t f = 0; f < frames; ++f) {
            const double v = std::sin(0.01 * f * (c + 1)) * 0.5 + 0.001 * ((f * 7 + c * 13) % 17);
            out[std::size_t(c)][std::size_t(f)] = float(std::lround(v * 32768.0)) / 32768.0F;
        }
    return out;
}
