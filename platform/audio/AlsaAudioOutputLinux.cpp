#include "platform/audio/AudioOutput.h"

#include "platform/audio/AlsaChannelOrder.h"

#include <memory>
#include <string>

#if defined(QIV_HAVE_ALSA)

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <utility>
#include <vector>

namespace Qivx::Platform {

namespace {

// The library's own complaints go to stderr; the output reports failures
// itself, naming the PCM.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

#define QIV_ALSA_FUNCTIONS(X)                                                                                  \
    X(snd_lib_error_set_handler) X(snd_pcm_avail) X(snd_pcm_close) X(snd_pcm_drop) X(snd_pcm_hw_params)         \
    X(snd_pcm_hw_params_any) X(snd_pcm_hw_params_get_buffer_size) X(snd_pcm_hw_params_get_channels_min)          \
    X(snd_pcm_hw_params_set_access) X(snd_pcm_hw_params_set_buffer_time_near) X(snd_pcm_hw_params_set_channels) \
    X(snd_pcm_hw_params_set_channels_near) X(snd_pcm_hw_params_set_format)                                      \
    X(snd_pcm_hw_params_set_period_time_near) X(snd_pcm_hw_params_set_rate) X(snd_pcm_hw_params_set_rate_near)  \
    X(snd_pcm_hw_params_sizeof) X(snd_pcm_hw_params_test_channels) X(snd_pcm_hw_params_test_format)             \
    X(snd_pcm_hw_params_test_rate) X(snd_pcm_open) X(snd_pcm_prepare) X(snd_pcm_recover) X(snd_pcm_state)       \
    X(snd_pcm_writei) X(snd_strerror)

// The library's calls, found when the first device is made rather than
// bound when the program starts: most runs play nothing, and loading the
// library with the program made every start slower.
struct Alsa {
#define QIV_ALSA_CALL(name) decltype(&::name) name = nullptr;
    QIV_ALSA_FUNCTIONS(QIV_ALSA_CALL)
#undef QIV_ALSA_CALL
};

// Null, with the reason in `error`, when the library or one of its calls
// cannot be found. Loaded once and kept for the process.
const Alsa* LoadAlsa(std::string& error)
{
    static std::once_flag once;
    static const Alsa* loaded = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = ::dlerror();
            failure = why != nullptr ? why : "libasound.so.2 cannot be loaded";
            return;
        }
        auto calls = std::make_unique<Alsa>();
#define QIV_ALSA_FIND(name)                                                              \
    calls->name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));          \
    if (calls->name == nullptr) {                                                        \
        failure = "libasound.so.2 lacks " #name;                                         \
        return;                                                                          \
    }
        QIV_ALSA_FUNCTIONS(QIV_ALSA_FIND)
#undef QIV_ALSA_FIND
        calls->snd_lib_error_set_handler(QuietAlsa);
        loaded = calls.release();
    });
    error = failure;
    return loaded;
}

// The library's parameter record, of a size only the library knows.
class HwParams {
public:
    explicit HwParams(const Alsa& alsa) : bytes_(alsa.snd_pcm_hw_params_sizeof(), 0) {}
    snd_pcm_hw_params_t* get() { return reinterpret_cast<snd_pcm_hw_params_t*>(bytes_.data()); }

private:
    std::vector<unsigned char> bytes_;
};

struct AlsaSample {
    snd_pcm_format_t format;
    std::int32_t type;
};

constexpr AlsaSample kSamples[] = {
    {SND_PCM_FORMAT_FLOAT_LE, kAudioSampleFloat32},
    {SND_PCM_FORMAT_S16_LE, kAudioSampleInt16},
    {SND_PCM_FORMAT_S32_LE, kAudioSampleInt24In32},
};

snd_pcm_format_t FormatOf(std::int32_t type)
{
    for (const AlsaSample& s : kSamples)
        if (s.type == type)
            return s.format;
    return SND_PCM_FORMAT_UNKNOWN;
}

void DescribeType(std::int32_t type, AudioEndpointFormat* f)
{
    f->formatTag = kAudioFormatExtensible;
    f->subFormat = type == kAudioSampleFloat32 ? kAudioFormatFloat : kAudioFormatPcm;
    f->bitsPerSample = type == kAudioSampleInt16 ? 16 : 32;
    f->validBits = type == kAudioSampleInt24In32 ? 24 : f->bitsPerSample;
}

class AlsaAudioOutput final : public AudioOutputDevice, private PcmFrameWriter {
public:
    explicit AlsaAudioOutput(std::string name)
        : name_(name.empty() ? "default" : std::move(name)), alsa_(LoadAlsa(loadFailure_))
    {
    }
    ~AlsaAudioOutput() override { Close(); }

    bool GetMixFormat(std::int32_t preferredRate, AudioEndpointFormat* format) override
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (!EnsureOpen())
            return false;
        HwParams params(*alsa_);
        snd_pcm_hw_params_t* hw = params.get();
        if (alsa_->snd_pcm_hw_params_any(pcm_, hw) < 0)
            return Fail("cannot read its formats", -EINVAL);
        AudioEndpointFormat f;
        std::int32_t type = 0;
        for (const AlsaSample& s : kSamples)
            if (type == 0 && alsa_->snd_pcm_hw_params_test_format(pcm_, hw, s.format) == 0)
                type = s.type;
        if (type == 0)
            return Fail("plays none of the sample types of the output", -EINVAL);
        DescribeType(type, &f);
        unsigned int channels = 2;
        if (alsa_->snd_pcm_hw_params_test_channels(pcm_, hw, channels) != 0)
            alsa_->snd_pcm_hw_params_get_channels_min(hw, &channels);
        unsigned int rate = unsigned(preferredRate > 0 ? preferredRate : 48000);
        if (alsa_->snd_pcm_hw_params_test_rate(pcm_, hw, rate, 0) != 0)
            alsa_->snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, nullptr);
        f.channels = std::int32_t(channels);
        f.samplingRate = std::int32_t(rate);
        *format = WithDerivedSizes(f);
        return true;
    }

    std::int32_t CheckFormat(const AudioEndpointFormat& wanted, AudioEndpointFormat* closest) override
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (!EnsureOpen())
            return -1;
        HwParams params(*alsa_);
        snd_pcm_hw_params_t* hw = params.get();
        if (alsa_->snd_pcm_hw_params_any(pcm_, hw) < 0)
            return -1;
        const snd_pcm_format_t format = FormatOf(GetAudioSampleType(wanted));
        if (format == SND_PCM_FORMAT_UNKNOWN || alsa_->snd_pcm_hw_params_test_format(pcm_, hw, format) != 0 ||
            alsa_->snd_pcm_hw_params_test_rate(pcm_, hw, unsigned(wanted.samplingRate), 0) != 0)
            return -1;
        if (alsa_->snd_pcm_hw_params_test_channels(pcm_, hw, unsigned(wanted.channels)) == 0)
            return 0;
        unsigned int channels = unsigned(wanted.channels);
        if (alsa_->snd_pcm_hw_params_set_channels_near(pcm_, hw, &channels) < 0)
            return -1;
        AudioEndpointFormat f = wanted;
        f.channels = std::int32_t(channels);
        *closest = WithDerivedSizes(f);
        return 1;
    }

    bool InitializeStream(const AudioEndpointFormat& format, bool eventDriven, std::int64_t bufferDuration) override
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (!EnsureOpen())
            return false;
        const std::int32_t type = GetAudioSampleType(format);
        HwParams params(*alsa_);
        snd_pcm_hw_params_t* hw = params.get();
        // The thread asks every 20 ms at the latest, so an event-driven
        // stream keeps 60 ms; a pushed one the buffer it is given.
        unsigned int bufferUs = eventDriven || bufferDuration <= 0 ? 60000u : unsigned(bufferDuration / 10);
        unsigned int periodUs = eventDriven ? 10000u : std::max(bufferUs / 4, 1000u);
        int dir = 0;
        int r = alsa_->snd_pcm_hw_params_any(pcm_, hw);
        if (r >= 0)
            r = alsa_->snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
        if (r >= 0)
            r = alsa_->snd_pcm_hw_params_set_format(pcm_, hw, FormatOf(type));
        if (r >= 0)
            r = alsa_->snd_pcm_hw_params_set_channels(pcm_, hw, unsigned(format.channels));
        if (r >= 0)
            r = alsa_->snd_pcm_hw_params_set_rate(pcm_, hw, unsigned(format.samplingRate), 0);
        if (r >= 0)
            alsa_->snd_pcm_hw_params_set_buffer_time_near(pcm_, hw, &bufferUs, &dir);
        if (r >= 0)
            alsa_->snd_pcm_hw_params_set_period_time_near(pcm_, hw, &periodUs, &dir);
        if (r >= 0)
            r = alsa_->snd_pcm_hw_params(pcm_, hw);
        snd_pcm_uframes_t frames = 0;
        if (r >= 0)
            r = alsa_->snd_pcm_hw_params_get_buffer_size(hw, &frames);
        if (r >= 0)
            r = alsa_->snd_pcm_prepare(pcm_);
        if (r < 0)
            return Fail("refuses the format", r);
        streamFormat_ = format;
        bufferFrames_ = std::int32_t(frames);
        channels_ = format.channels;
        rate_ = format.samplingRate;
        bytesPerSample_ = format.bitsPerSample / 8;
        return true;
    }

    bool Open(std::int32_t samplingRate, std::int32_t channels) override
    {
        AudioEndpointFormat f;
        f.channels = channels;
        f.samplingRate = samplingRate;
        return InitializeStream(WithDerivedSizes(f), false, 400000);
    }

    void Close() override
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (pcm_ != nullptr)
            alsa_->snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }

    bool Start() override
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (pcm_ == nullptr)
            return false;
        // Playback begins with the first frames written.
        const snd_pcm_state_t state = alsa_->snd_pcm_state(pcm_);
        return state == SND_PCM_STATE_PREPARED || state == SND_PCM_STATE_RUNNING || alsa_->snd_pcm_prepare(pcm_) >= 0;
    }

    void Stop() override
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (pcm_ != nullptr) {
            alsa_->snd_pcm_drop(pcm_);
            alsa_->snd_pcm_prepare(pcm_);
        }
    }

    bool PlaysBySelf() const override { return true; }

    std::int32_t Write(const float* interleaved, std::int32_t frames) override
    {
        return WriteSamples(interleaved, frames);
    }

    std::int32_t WriteSamples(const void* samples, std::int32_t frames) override
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (pcm_ == nullptr || frames <= 0)
            return 0;
        const std::int32_t written = WriteInAlsaChannelOrder(*this, samples, frames, channels_, bytesPerSample_);
        return std::max(written, 0);
    }

    std::int32_t GetPadding() override
    {
        bool lost = false;
        std::int32_t padding = 0;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (pcm_ == nullptr)
                return -1;
            snd_pcm_sframes_t avail = alsa_->snd_pcm_avail(pcm_);
            if (avail == -ENODEV) {
                lost = true;
                Fail("went away", int(avail));
            } else if (avail < 0) {
                // An underrun: start over with an empty buffer.
                alsa_->snd_pcm_recover(pcm_, int(avail), 1);
                avail = bufferFrames_;
            }
            padding = lost ? -1 : std::clamp(bufferFrames_ - std::int32_t(avail), 0, bufferFrames_);
        }
        if (lost)
            NotifyDeviceChanged();
        return padding;
    }

    std::int32_t GetChannels() const override
    {
        const std::lock_guard<std::mutex> guard(lock_);
        return channels_;
    }

    std::int32_t GetSamplingRate() const override
    {
        const std::lock_guard<std::mutex> guard(lock_);
        return rate_;
    }

    std::string DescribeFailure() const override
    {
        const std::lock_guard<std::mutex> guard(lock_);
        return failure_;
    }

private:
    bool EnsureOpen()
    {
        if (pcm_ != nullptr)
            return true;
        if (alsa_ == nullptr) {
            failure_ = "ALSA PCM \"" + name_ + "\" cannot be opened: " + loadFailure_;
            return false;
        }
        const int r = alsa_->snd_pcm_open(&pcm_, name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (r < 0) {
            pcm_ = nullptr;
            return Fail("cannot be opened", r);
        }
        return true;
    }

    bool Fail(const char* what, int code)
    {
        failure_ = "ALSA PCM \"" + name_ + "\" " + what + ": " + alsa_->snd_strerror(code);
        return false;
    }

    std::int32_t WriteFrames(const void* interleaved, std::int32_t frames) override
    {
        snd_pcm_sframes_t r = alsa_->snd_pcm_writei(pcm_, interleaved, snd_pcm_uframes_t(frames));
        if (r == -EPIPE || r == -ESTRPIPE) {
            alsa_->snd_pcm_recover(pcm_, int(r), 1);
            r = alsa_->snd_pcm_writei(pcm_, interleaved, snd_pcm_uframes_t(frames));
        }
        if (r == -EAGAIN)
            return 0;
        if (r < 0) {
            Fail("cannot be written", int(r));
            return std::int32_t(r);
        }
        return std::int32_t(r);
    }

    std::string name_;
    std::string loadFailure_;
    // Null where the library cannot be loaded; then no PCM is ever open.
    const Alsa* alsa_;
    mutable std::mutex lock_;
    snd_pcm_t* pcm_ = nullptr;
    std::string failure_;
    std::int32_t channels_ = 0;
    std::int32_t rate_ = 0;
    std::int32_t bytesPerSample_ = 4;
};

} // namespace

std::unique_ptr<AudioOutputDevice> CreateAlsaAudioOutput(const std::string& pcmName, std::string*)
{
    return std::make_unique<AlsaAudioOutput>(pcmName);
}

} // namespace Qivx::Platform

#else

namespace Qivx::Platform {

std::unique_ptr<AudioOutputDevice> CreateAlsaAudioOutput(const std::string&, std::string* error)
{
    if (error != nullptr)
        *error = "this program was built without ALSA (libasound2-dev was not found)";
    return nullptr;
}

} // namespace Qivx::Platform

#endif
