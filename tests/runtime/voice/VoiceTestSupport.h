#pragma once

#include "runtime/codec/QivKestoCodec.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// A voice interface that records every sample handed to it, registered for
// one renderer type while the object lives.
struct CapturedVoice {
    std::int32_t channels = 0;
    std::int32_t samplingRate = 0;
    bool started = false;
    bool endOfData = false;
    bool finished = false;
    bool refuse = false; // give packets back untaken
    std::int32_t setUps = 0;
    std::vector<std::vector<float>> samples;
    std::vector<std::pair<std::int32_t, float>> parameters;
};

class CaptureOutput {
public:
    explicit CaptureOutput(std::int32_t type = 2);
    ~CaptureOutput();
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;
    static CapturedVoice* Of(QivKestoVoice* voice);

private:
    std::int32_t type_;
};

// The runtime allocator counts its live blocks while the object lives; the
// core runs with a thread model the test drives (1), or on the server
// manager's own thread (0).
class CoreSession {
public:
    explicit CoreSession(std::int32_t threadModel = 1);
    ~CoreSession();
    CoreSession(const CoreSession&) = delete;
    CoreSession& operator=(const CoreSession&) = delete;
    static std::int64_t LiveBlocks();
    // Runs server steps until the condition holds or the limit is reached
    // (a stream waits on its loader's reads).
    template <typename Done>
    static bool StepUntil(Done done, int limit = 20000);
    static void Step();
};

// Voices of every voice pool whose player's status matches, counted under
// the server lock.
std::int32_t CountPoolVoices(bool (*matches)(std::int32_t status));

// Audio fixtures.
// Writes the low `width` bytes of `value` at `at`, least significant first.
void PutLittle(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int width);
std::vector<std::uint8_t> MakeWav16(int channels, int rate, const std::vector<std::vector<std::int16_t>>& samples);
// 32-bit IEEE float samples (format 3), stored as they are given.
std::vector<std::uint8_t> MakeWavFloat(int channels, int rate, const std::vector<std::vector<float>>& samples);
std::vector<std::vector<std::int16_t>> Ramp(int channels, int frames, int seed);
std::vector<std::uint8_t> MakeZel(int channels, int frames);
// A KWB bank holding the contents with the given ids, aligned to 32 bytes.
std::vector<std::uint8_t> MakeKwb(const std::vector<std::uint32_t>& ids,
                                  const std::vector<std::vector<std::uint8_t>>& contents);
std::string WriteTempFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
// Polls a bank's status until its table is read (2) or cannot be (3).
std::int32_t AwaitBank(QivKestoKwbHn bank);
// A streamed bank over the file, once its table is read.
QivKestoKwbHn OpenStreamedBank(const std::string& path);

template <typename Done>
bool CoreSession::StepUntil(Done done, int limit)
{
    // Streamed reads land on the loader's thread: once the quick steps are
    // spent, keep stepping with short pauses so a loaded machine still
    // finishes, bounded by wall time rather than by a step count.
    for (int i = 0; i < limit; ++i) {
        if (done())
            return true;
        Step();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        Step();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

// The WAVE or ZEL codec.
inline const QivKestoCodecInterface* Codec(std::int32_t type)
{
    const QivKestoCodecInterface* codec = nullptr;
    if (type == QIVKESTO_CODEC_TYPE_ZEL)
        qivKestoCodecZel_GetInterface(&codec);
    else
        qivKestoCodecWave_GetInterface(&codec);
    return codec;
}

// A player with one decoder in memory the test owns.
struct TestPlayer {
    explicit TestPlayer(std::int32_t codecType, bool streaming = false)
    {
        QivKestoPlayerConfig config;
        config.streamingFlag = streaming ? 1 : 0;
        const std::int32_t size = qivKestoPlayer_CalculateDefaultWorkSize(&config);
        work.resize(std::size_t(size) + 16);
        player = qivKestoPlayer_CreateDefaultInWork(&config, Aligned(work), size);
        qivKestoPlayer_SetCodecType(player, codecType);
        const std::int32_t decoderSize = qivKestoPlayer_CalculateDecoderWorkSize(Codec(codecType), 2);
        decoderWork.resize(std::size_t(decoderSize) + 16);
        qivKestoPlayer_AttachDecoder(player, Codec(codecType), 2, Aligned(decoderWork), decoderSize);
    }
    ~TestPlayer() { qivKestoPlayer_Destroy(player); }
    static void* Aligned(std::vector<std::uint8_t>& bytes)
    {
        auto address = (reinterpret_cast<std::uintptr_t>(bytes.data()) + 15) & ~std::uintptr_t{15};
        return reinterpret_cast<void*>(address);
    }
    CapturedVoice* Voice() const { return CaptureOutput::Of(qivKestoPlayer_GetVoice(player)); }
    bool PlayToEnd() const
    {
        return CoreSession::StepUntil([this] {
            const std::int32_t status = qivKestoPlayer_GetStatus(player);
            return status == QIVKESTO_PLAYER_STATUS_PLAYEND || status == QIVKESTO_PLAYER_STATUS_ERROR ||
                   status == QIVKESTO_PLAYER_STATUS_STOP;
        });
    }
    std::vector<std::uint8_t> work;
    std::vector<std::uint8_t> decoderWork;
    QivKestoPlayerHn player = nullptr;
};

