#include "runtime/mixer/QivKsrVoice.h"

#include "runtime/base/QivWorkArea.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrSendRouter.h"

#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/output/FilterResponse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One software voice on bus 0 of a stereo bus mixer at 48 kHz, processed
// block by block as a rack's cycle does; each block gives what the master
// bus received.
class VoiceRig {
public:
    VoiceRig(std::int32_t channels, std::int32_t sourceRate, std::uint64_t ownerData = 0,
             QivWorkArea* records = nullptr)
        : mixerWork_(std::size_t(qivKsrBusMixer_CalculateWorkSize(2, 48000, 1)) + 16),
          voiceWork_(std::size_t(qivKsrVoice_CalculateWorkSize(channels, sourceRate, 8)) + 16)
    {
        mixer_ = qivKsrBusMixer_Create(2, 48000, 1, mixerWork_.data(), std::int32_t(mixerWork_.size()));
        voice = qivKsrVoice_Create(channels, sourceRate, 8, ownerData, voiceWork_.data(),
                                   std::int32_t(voiceWork_.size()), records);
        qivKsrVoice_AddRoute(voice, 0, QIVKSR_SEND_POST_PAN, 1.0F);
        qivKsrVoice_Prepare(voice, channels, 2, 48000);
        qivKsrVoice_SetFrequency(voice, sourceRate);
        qivKsrVoiceList_Add(&mixer_->voices, voice);
    }
    ~VoiceRig()
    {
        if (voice != nullptr)
            qivKsrVoice_Destroy(voice);
        qivKsrBusMixer_Destroy(mixer_);
    }
    VoiceRig(const VoiceRig&) = delete;
    VoiceRig& operator=(const VoiceRig&) = delete;

    // Queues channel-major samples as one packet with the flags.
    void Feed(std::vector<std::vector<float>> channels, std::uint64_t flags = 0)
    {
        data_.push_back(std::move(channels));
        packets_.push_back(std::make_unique<QivKestoStreamBufferN<16>>());
        QivKestoStreamBuffer* packet = packets_.back()->get();
        const auto& stored = data_.back();
        qivKestoStreamBuffer_Initialize(packet, std::int32_t(stored.size()));
        for (std::size_t c = 0; c < stored.size(); ++c)
            qivKestoStreamBuffer_SetChannel(packet, std::int32_t(c), const_cast<float*>(stored[c].data()));
        qivKestoStreamBuffer_SetSize(packet, std::int32_t(stored[0].size() * 4));
        packet->flags = flags;
        qivKsrVoice_AddPacket(voice, packet);
    }
    // One block; the master bus's two channels, interleaved.
    std::vector<float> Block(std::int32_t samples = 256)
    {
        qivKsrBusMixer_Process(mixer_, samples, time_);
        time_ += samples;
        const QivKsrBus* master = qivKsrBusMixer_GetBus(mixer_, 0);
        std::vector<float> out(std::size_t(samples) * 2);
        for (std::int32_t i = 0; i < samples; ++i) {
            out[std::size_t(i) * 2] = master->channels[0][i];
            out[std::size_t(i) * 2 + 1] = master->channels[1][i];
        }
        return out;
    }
    // Channel 0 of `blocks` blocks.
    std::vector<float> Left(int blocks)
    {
        std::vector<float> left;
        for (int b = 0; b < blocks; ++b) {
            const std::vector<float> block = Block();
            for (std::size_t i = 0; i < block.size(); i += 2)
                left.push_back(block[i]);
        }
        return left;
    }
    bool Playing() const { return (voice->status & QIVKSR_VOICE_PLAYING) != 0; }
    bool InWork(const void* p) const
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        return b >= voiceWork_.data() && b < voiceWork_.data() + voiceWork_.size();
    }
    QivKsrBusMixer* Mixer() { return mixer_; }
    void DropWork() { voiceWork_ = {}; }

    QivKsrVoice* voice = nullptr;

private:
    std::vector<std::uint8_t> mixerWork_;
    std::vector<std::uint8_t> voiceWork_;
    QivKsrBusMixer* mixer_ = nullptr;
    std::int64_t time_ = 0;
    std::vector<std::vector<std::vector<float>>> data_;
    std::vector<std::unique_ptr<QivKestoStreamBufferN<16>>> packets_;
};

std::vector<float> Sine(double hz, double rate, std::size_t count)
{
    std::vector<float> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = float(std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
    return s;
}

std::size_t FirstNonZero(const std::vector<float>& s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0.0F)
            return i;
    return s.size();
}

} // namespace

TEST(QivKsrVoice, ScheduledStartAndDelayLeadWithSilence)
{
    struct Case {
        const char* name;
        std::int64_t startTime;
        float delayMs, delayUs;
        std::size_t zeros;
    };
    for (const Case& c : {Case{"start 100 samples into the block", 100, 0.0F, 0.0F, 100},
                          Case{"delay 1.5 ms", -1, 1.5F, 0.0F, 72},
                          Case{"delay 1 ms and 500 us", -1, 1.0F, 500.0F, 72},
                          Case{"start and delay add up", 100, 1.5F, 0.0F, 172}}) {
        SCOPED_TRACE(c.name);
        VoiceRig rig(1, 48000);
        std::vector<float> impulse(512, 0.0F);
        impulse[0] = 1.0F;
        rig.Feed({impulse});
        qivKsrVoice_SetParameter(rig.voice, 15, 0, c.delayMs);
        qivKsrVoice_SetParameter(rig.voice, 36, 0, c.delayUs);
        qivKsrVoice_Start(rig.voice);
        rig.voice->startTime = c.startTime;
        const std::vector<float> out = rig.Left(2);
        EXPECT_EQ(FirstNonZero(out), c.zeros);
        EXPECT_EQ(out[c.zeros], 1.0F);
    }
}

TEST(QivKsrVoice, HalfRateSourceKeepsItsPitchOnTheRack)
{
    VoiceRig rig(1, 24000);
    rig.Feed({Sine(1000.0, 24000.0, 24000)});
    qivKsrVoice_Start(rig.voice);
    const std::vector<float> out = rig.Left(100);
    // Rising zero crossings over the last half second: one per millisecond.
    int crossings = 0;
    for (std::size_t i = out.size() - 24000; i < out.size(); ++i)
        crossings += out[i - 1] < 0.0F && out[i] >= 0.0F ? 1 : 0;
    EXPECT_NEAR(crossings, 500, 1);
}

// The records a block reads (the voice, its router, its resampler) go to
// the records area when they all fit there, and stay in the work area
// otherwise; a resampled, routed voice sounds the same either way.
TEST(QivKsrVoice, RecordsApartOrInTheWorkAreaSoundTheSame)
{
    const std::vector<float> tone = Sine(700.0, 44100.0, 8000);
    VoiceRig plain(1, 44100);
    plain.Feed({tone});
    qivKsrVoice_Start(plain.voice);
    const std::vector<float> expected = plain.Left(30);
    ASSERT_NE(FirstNonZero(expected), expected.size());

    const std::int32_t size = qivKsrVoice_CalculateRecordSize(1, 8);
    ASSERT_GT(size, std::int32_t(sizeof(QivKsrVoice)));
    // Room for the voice but not its router: none of them goes there.
    const auto tooSmall = std::int32_t(sizeof(QivKsrVoice) + alignof(QivKsrVoice));
    for (const std::int32_t given : {size, tooSmall}) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(given));
        QivWorkArea records;
        qivWorkArea_Initialize(bytes.data(), bytes.size(), &records);
        VoiceRig rig(1, 44100, 0, &records);
        ASSERT_NE(rig.voice, nullptr) << given;
        const bool apart = given == size;
        EXPECT_EQ(rig.InWork(rig.voice), !apart) << given;
        EXPECT_EQ(rig.InWork(rig.voice->router), !apart) << given;
        EXPECT_EQ(rig.InWork(rig.voice->resampler), !apart) << given;
        rig.Feed({tone});
        qivKsrVoice_Start(rig.voice);
        EXPECT_EQ(rig.Left(30), expected) << given;
    }
}

TEST(QivKsrVoice, EndOfDataPlaysTheLatencyOutAsSilenceThenFinishes)
{
    VoiceRig rig(1, 48000);
    rig.Feed({std::vector<float>(256, 0.5F)});
    rig.voice->latencyMs = 20.0F;
    qivKsrVoice_Start(rig.voice);
    EXPECT_EQ(rig.voice->latencySamples, 960u);
    qivKsrVoice_SetEndOfData(rig.voice);
    rig.Block();
    int silentBlocks = 0;
    while (rig.Playing() && silentBlocks < 10) {
        const std::vector<float> block = rig.Block();
        if (rig.Playing() || rig.voice->latencySamples > 0)
            ++silentBlocks;
        for (float s : block)
            ASSERT_EQ(s, 0.0F);
    }
    // 960 source samples in blocks of 256: four blocks of silence.
    EXPECT_EQ(silentBlocks, 4);
    EXPECT_FALSE(rig.Playing());
    EXPECT_EQ(rig.voice->latencySamples, 0u);
}

TEST(QivKsrVoice, UnderrunIsReportedOnceUnlessThePacketAsksForQuiet)
{
    for (const std::uint64_t flags : {std::uint64_t{0}, std::uint64_t{QIVKSR_PACKET_NO_UNDERRUN_WARNING}}) {
        SCOPED_TRACE(flags);
        ErrorCapture errors;
        VoiceRig rig(1, 48000);
        rig.Feed({std::vector<float>(100, 0.5F)});
        qivKsrVoice_Start(rig.voice);
        rig.Block();
        EXPECT_NE(rig.voice->status & QIVKSR_VOICE_STARVING, 0u);
        rig.Feed({std::vector<float>(1024, 0.5F)}, flags);
        rig.Block();
        rig.Block();
        EXPECT_EQ(rig.voice->status & QIVKSR_VOICE_STARVING, 0u);
        EXPECT_EQ(errors.Count("W2015080610"), flags == 0 ? 1 : 0);
    }
}

TEST(QivKsrVoice, EnvelopeShapesTheVolumeAndItsReleaseEndsTheVoice)
{
    VoiceRig rig(1, 48000);
    rig.Feed({std::vector<float>(48000, 1.0F)});
    qivKsrVoice_EnableGroup(rig.voice, 14, 1);
    qivKsrVoice_SetParameter(rig.voice, 14, QIVKSR_ENVELOPE_ATTACK_MS, 10.0F);
    qivKsrVoice_SetParameter(rig.voice, 14, QIVKSR_ENVELOPE_RELEASE_MS, 10.0F);
    qivKsrVoice_Start(rig.voice);
    const std::vector<float> attack = rig.Left(3);
    // The voice's volume ramps to the envelope's level at each block's end.
    EXPECT_LT(attack[0], 0.01F);
    EXPECT_NEAR(attack[240], 0.5F, 0.005F);
    EXPECT_NEAR(attack[255], 256.0F / 480.0F, 1e-3F);
    EXPECT_EQ(attack[600], 1.0F);

    qivKsrVoice_Stop(rig.voice);
    qivKsrVoice_Execute(rig.voice);
    EXPECT_TRUE(rig.Playing()); // releasing
    rig.Left(1);
    qivKsrVoice_Execute(rig.voice);
    EXPECT_TRUE(rig.Playing());
    const std::vector<float> tail = rig.Left(1);
    EXPECT_NEAR(tail.back(), 0.0F, 1e-6F);
    EXPECT_FALSE(rig.Playing());
    EXPECT_EQ(rig.voice->finishCode, QIVKSR_FINISH_ENVELOPE);
}

TEST(QivKsrVoice, LowPassOnTheVoiceAttenuatesAToneAsDesigned)
{
    VoiceRig rig(1, 48000);
    rig.Feed({Sine(4000.0, 48000.0, 48000)});
    qivKsrVoice_EnableGroup(rig.voice, 1, 1);
    qivKsrVoice_SetParameter(rig.voice, 1, 0, 0.0F);
    qivKsrVoice_SetParameter(rig.voice, 1, 1, 1000.0F);
    qivKsrVoice_SetParameter(rig.voice, 1, 2, 1.0F);
    qivKsrVoice_MarkGroupChanged(rig.voice, 1);
    qivKsrVoice_Start(rig.voice);
    const std::vector<float> out = rig.Left(60);
    double power = 0.0;
    for (std::size_t i = 256 * 20; i < out.size(); ++i)
        power += double(out[i]) * out[i];
    power /= double(out.size() - 256 * 20);
    EXPECT_NEAR(10.0 * std::log10(power / 0.5), LowPassResponseDb(48000.0F, 1000.0F, 1.0F, 4000.0), 0.2);
}

TEST(QivKsrVoice, DestroyingAPlayingVoiceWithOwnerDataLeavesTheList)
{
    VoiceRig rig(1, 48000, /*ownerData=*/0x1234);
    rig.Feed({std::vector<float>(4096, 0.5F)});
    qivKsrVoice_Start(rig.voice);
    rig.Block();
    // The list's own removal keeps such a voice; destruction must not.
    qivKsrVoiceList_Remove(&rig.Mixer()->voices, rig.voice);
    EXPECT_EQ(rig.Mixer()->voices.count, 1);
    qivKsrVoice_Destroy(rig.voice);
    rig.voice = nullptr;
    EXPECT_EQ(rig.Mixer()->voices.count, 0);
    rig.DropWork();
    rig.Block(); // would read the freed voice under AddressSanitizer
}

// The setters of another thread run while blocks render: they wait under
// the voice's lock for the rendering thread, which takes them over at the
// start of its next block and renders without the lock (ThreadSanitizer
// runs this); the last of them hold once the threads are done.
TEST(QivKsrVoiceConcurrency, ChangesFromAnotherThreadReachTheNextBlock)
{
    VoiceRig rig(1, 48000);
    rig.Feed({std::vector<float>(48000 * 10, 0.5F)});
    qivKsrVoice_Start(rig.voice);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int i = 0; i < 500; ++i) {
            const float level = float(i % 10) / 10.0F;
            const float matrix[2] = {level, 1.0F - level};
            qivKsrVoice_SetSendMatrix(rig.voice, 1, 2, matrix);
            qivKsrVoice_SetParameter(rig.voice, 1, 1, 1000.0F + float(i));
            qivKsrVoice_EnableGroup(rig.voice, 1, i % 2);
            qivKsrVoice_MarkGroupChanged(rig.voice, 1);
            qivKsrVoice_SetFrequency(rig.voice, 48000 + (i % 2) * 100);
            qivKsrVoice_ClearRoutes(rig.voice);
            qivKsrVoice_AddRoute(rig.voice, 0, QIVKSR_SEND_POST_PAN, 1.0F);
            qivKsrVoice_SetPcmCallback(rig.voice, nullptr, nullptr);
        }
        const float last[2] = {0.25F, 0.75F};
        qivKsrVoice_SetSendMatrix(rig.voice, 1, 2, last);
        qivKsrVoice_EnableGroup(rig.voice, 1, 0);
        qivKsrVoice_SetFrequency(rig.voice, 48000);
        done = true;
    });
    for (int b = 0; b < 100000 && !done; ++b)
        rig.Block(64);
    setter.join();
    EXPECT_TRUE(rig.Playing());
    // The next block takes the last changes and ramps to them.
    rig.Block(64);
    const std::vector<float> out = rig.Block(64);
    EXPECT_EQ(out[0], 0.5F * 0.25F);
    EXPECT_EQ(out[1], 0.5F * 0.75F);
    EXPECT_EQ(out[126], 0.5F * 0.25F);
    EXPECT_EQ(out[127], 0.5F * 0.75F);
}
