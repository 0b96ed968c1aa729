#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "WaveTestImages.h"
#include "build/encode/MaterialEncoder.h"
#include "build/encode/QivKestoCodecs.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoWaveformRegion.h"
#include "platform/process/ProcessRunner.h"
#include "platform/signal/Interrupts.h"
#include "tests/support/FixturePath.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using Qivx::SprockQt::FileUtility;
using QivTest::AddNode;
using Lines = std::vector<std::string>;

std::int32_t Ramp(std::int64_t frame, std::int32_t channel)
{
    return std::int32_t(((frame + 1) * 2 + channel) % 30000) << 16;
}

// A source file in a project folder and its encode cache folder beside it.
class PreEncode : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        source = dir.path().toStdString() + "/source/tone.wav";
        QDir().mkpath(dir.path() + "/source");
        cache = dir.path().toStdString() + "/Game_Cache";
        QivTest::UsePlainEncodeSettings(*target, EncodeType::ZEL, {folder, wave});
        wave->SetSrcFileAbsolutePath(source);
    }

    void WriteSource(std::int32_t rate, std::int32_t channels, std::int64_t frames,
                     const std::function<std::int32_t(std::int64_t, std::int32_t)>& sample = Ramp)
    {
        ASSERT_TRUE(FileUtility::WriteAllBytes(source, QivTest::MakeWaveImage(rate, channels, 16, frames, sample)));
        wave->SetSamplingRate(std::uint32_t(rate));
        wave->SetChannels(std::uint16_t(channels));
        wave->SetSampleFrames(frames);
        wave->SetChannelConfiguration(channels == 1 ? ChannelConfiguration::Mono : ChannelConfiguration::Stereo);
    }
    void Loop(std::int64_t start, std::int64_t end)
    {
        wave->SetReloopEnableFlag(true);
        wave->SetReloopType(KfOoWaveformEncodeParam::LoopType::Loop);
        wave->SetReloopStart(start);
        wave->SetReloopEnd(end);
    }
    // A region of a looped source of 10,000 frames at 48 kHz, its loop
    // from frame 1,000 to 5,000.
    KfOoCueSynthWaveform* LoopedRegion()
    {
        WriteSource(48000, 1, 10000);
        Loop(1000, 5000);
        auto* region = AddNode<KfOoCueSynthWaveform>(tree.get(), "Region");
        region->SetLinkWaveform(wave);
        wave->SetSourceFileSize(1);
        return region;
    }
    WaveformEncodeSetting Setting(KfOoCueSynthWaveform* region = nullptr, KfOoEncodeJob* job = nullptr)
    {
        WaveformEncodeSetting setting(wave, region, job, target.get());
        UpdateWaveformEncodeSetting(setting, project, nullptr, cache, false);
        return setting;
    }
    // The cache folder's files, which only the answered file may be among.
    QStringList CacheFiles() const { return QDir(QString::fromStdString(cache)).entryList(QDir::Files); }

    PreEncodeResult Run(const WaveformEncodeSetting& setting)
    {
        lines.clear();
        PreEncodeResult result = encoder.PreEncode(setting, lines);
        EXPECT_EQ(FileUtility::GetDirectoryPath(result.PreEncodedPath), cache);
        produced = QivTest::ReadWaveSamples(FileUtility::ReadAllBytes(result.PreEncodedPath), &channels, &rate);
        EXPECT_TRUE(FileUtility::DeleteFile(result.PreEncodedPath, false));
        return result;
    }
    int Refusal(const WaveformEncodeSetting& setting)
    {
        lines.clear();
        try {
            encoder.PreEncode(setting, lines);
        } catch (EncodeResult result) {
            EXPECT_TRUE(CacheFiles().isEmpty()) << CacheFiles().join(",").toStdString();
            return static_cast<int>(result);
        }
        ADD_FAILURE() << "no refusal";
        return -1;
    }
    bool HasLine(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    QTemporaryDir dir;
    std::string source;
    std::string cache;
    QivTest::OwnedTree tree{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    KfOoProjectV2* project = AddNode<KfOoProjectV2>(tree.get(), "Project");
    KfOoWaveformFolder* folder = AddNode<KfOoWaveformFolder>(tree.get(), "Materials");
    KfOoWaveform* wave = AddNode<KfOoWaveform>(folder, "tone.wav");
    std::unique_ptr<KfOoTargetConfigBase> target = std::make_unique<KfOoTargetConfigPc>();
    MaterialEncoder encoder;
    Lines lines;
    std::vector<std::int32_t> produced;
    std::int32_t channels = 0;
    std::int32_t rate = 0;
};

TEST_F(PreEncode, FirstChannelOnlyKeepsTheLeftChannel)
{
    WriteSource(44100, 2, 1000);
    wave->SetInputChannelType(InputChannelType::Channel0);
    Run(Setting());
    EXPECT_EQ(channels, 1);
    ASSERT_EQ(produced.size(), 1000u);
    EXPECT_EQ(produced[10], Ramp(10, 0));
    EXPECT_TRUE(HasLine("Channel : 2 -> Mono"));
    EXPECT_TRUE(CacheFiles().isEmpty());
    EXPECT_EQ(QDir(dir.path() + "/source").entryList(QDir::Files).size(), 1) << "nothing beside the source";
}

TEST_F(PreEncode, StereoDownMixToMonoIsTheHalfPowerSum)
{
    WriteSource(44100, 2, 100, [](std::int64_t, std::int32_t c) { return c == 0 ? 8000 << 16 : 4000 << 16; });
    target->SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::MonauralDownMix);
    Run(Setting());
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(produced[50] >> 16, std::lround(0.70710678 * 12000));
}

TEST_F(PreEncode, TrimIntroAndLoopEndCutMoveTheLoop)
{
    KfOoCueSynthWaveform* region = LoopedRegion();
    auto* trimmer = AddNode<KfOoCueSynthWaveformTrimmer>(region, "Trim");
    trimmer->SetTrimmingStartPosition(400.0 / 48.0);
    trimmer->SetTrimmingEndPosition(9000.0 / 48.0);
    auto* job = AddNode<KfOoEncodeJob>(tree.get(), "Job");
    AddNode<KfOoEncodeJobParamInsertSilenceIntro>(job, "Intro")->SetSilenceSamples(100);

    WaveformEncodeSetting setting = Setting(region, job);
    ASSERT_EQ(setting.LoopStart, 1000);
    PreEncodeResult kept = Run(setting);
    EXPECT_EQ(kept.LoopStart, 700);
    EXPECT_EQ(kept.LoopEnd, 4700);
    // 100 silent frames, the window from frame 400 to the loop end, then the
    // loop body again up to the next block of 32 frames plus 96.
    ASSERT_EQ(produced.size(), 100u + 4600 / 32 * 32 + 96);
    EXPECT_EQ(produced[99], 0);
    EXPECT_EQ(produced[100], Ramp(400, 0));
    EXPECT_EQ(produced[4699], Ramp(4999, 0));
    EXPECT_EQ(produced[4700], Ramp(1000, 0));
    EXPECT_TRUE(HasLine("Intro Silence  : 100 Sample"));
    EXPECT_TRUE(HasLine("BeenLoopEndTriming  : true"));
    EXPECT_TRUE(HasLine("Trimming : [8.33333-187.5](msec), [400-9000](sample)"));

    target->SetForceResamplingRateEnableFlag(true);
    target->SetForceResamplingRate(24000);
    PreEncodeResult halved = Run(Setting(region, job));
    EXPECT_EQ(halved.LoopEnd, 2350);
    EXPECT_EQ(halved.LoopStart, 350);
    EXPECT_EQ(rate, 24000);
    EXPECT_TRUE(HasLine("Resampling  : 48000 -> 24000"));

    trimmer->SetTrimmingStartPosition(2000.0 / 48.0);
    PreEncodeResult cutAway = Run(Setting(region, job));
    EXPECT_EQ(cutAway.LoopStart, (0 + 100) / 2) << "a loop start before the trim start becomes 0, never negative";
    EXPECT_TRUE(CacheFiles().isEmpty());
}

TEST_F(PreEncode, ATrimmerThatIsNotAppliedLeavesTheLoopAsItIs)
{
    // A region with an encode job plays its material untrimmed: the loop
    // keeps its end, past the trimmer's end, in the setting and in the file.
    KfOoCueSynthWaveform* region = LoopedRegion();
    auto* trimmer = AddNode<KfOoCueSynthWaveformTrimmer>(region, "Trim");
    trimmer->SetTrimmingEndPosition(3000.0 / 48.0);
    auto* job = AddNode<KfOoEncodeJob>(tree.get(), "Job");
    region->SetEncodeJob(job);

    WaveformEncodeSetting setting = Setting(region, job);
    EXPECT_EQ(setting.LoopStart, 1000);
    EXPECT_EQ(setting.LoopEnd, 5000);
    PreEncodeResult kept = Run(setting);
    EXPECT_EQ(kept.LoopEnd, 5000);
    EXPECT_FALSE(HasLine("Trimming : [0-62.5](msec), [0-3000](sample)"));
    // Cut after the loop's own end: its body again up to the next block of
    // 32 frames plus 96.
    ASSERT_EQ(produced.size(), 5000u / 32 * 32 + 96);
    EXPECT_EQ(produced[4999], Ramp(4999, 0));
    EXPECT_EQ(produced[5000], Ramp(1000, 0));
}

TEST_F(PreEncode, FadesShapeTheEnds)
{
    WriteSource(48000, 1, 4800, [](std::int64_t, std::int32_t) { return 10000 << 16; });
    auto* region = AddNode<KfOoCueSynthWaveform>(tree.get(), "Region");
    region->SetLinkWaveform(wave);
    auto* fade = AddNode<KfOoCueSynthWaveformFade>(region, "Fade");
    fade->SetFadeInTime(10);
    fade->SetFadeInCurveType(CurveType::Linear);
    fade->SetFadeOutTime(20);
    fade->SetFadeOutCurveType(CurveType::Linear);
    wave->SetEncodeVolume(0.5f);
    Run(Setting(region));
    ASSERT_EQ(produced.size(), 4800u);
    EXPECT_EQ(produced[0], 0);
    EXPECT_NEAR(produced[240] >> 16, 2500, 2) << "half way into the fade-in, at half volume";
    EXPECT_EQ(produced[1000] >> 16, 5000);
    EXPECT_NEAR(produced[4800 - 480] >> 16, 2500, 6);
    EXPECT_NEAR(produced[4799] >> 16, 0, 6);
    EXPECT_TRUE(HasLine("FadeIn  : 10 msec, strength 1, type 0"));
    EXPECT_TRUE(HasLine("FadeOut : 20 msec, strength 1, type 0"));
    EXPECT_TRUE(HasLine("Volume  : 0.5"));
}

TEST_F(PreEncode, CodecsThatReadTheLoopGetItInTheFile)
{
    WriteSource(48000, 1, 20000);
    Loop(1000, 9000);
    wave->SetEncodeType(EncodeType::WAV16);
    wave->SetWaveformAfterLoopEndPosition(EncodingWaveformAfterLoopEndPosition::Include);
    target->SetForceResamplingRateEnableFlag(true);
    target->SetForceResamplingRate(24000);
    WaveformEncodeSetting setting = Setting();
    lines.clear();
    PreEncodeResult first = encoder.PreEncode(setting, lines);
    PreEncodeResult second = encoder.PreEncode(setting, lines);
    EXPECT_NE(first.PreEncodedPath, second.PreEncodedPath) << "two encodes of one source share no file";
    EXPECT_EQ(first.PreEncodedPath.substr(first.PreEncodedPath.size() - 16), "_preEncodeLp.wav");
    EXPECT_EQ(CacheFiles().size(), 2);

    auto wrapper = WstmWrapper::GetInstance();
    auto file = wrapper->Open(first.PreEncodedPath);
    ASSERT_TRUE(file);
    std::int64_t start = 0, end = 0;
    ASSERT_EQ(WSTM_GetLoop(file.get(), 0, &start, &end), 0);
    EXPECT_EQ(start, 500);
    EXPECT_EQ(end, 4500);
    EXPECT_EQ(first.LoopStart, 500);
    file.reset();
    FileUtility::DeleteFile(first.PreEncodedPath, false);
    FileUtility::DeleteFile(second.PreEncodedPath, false);
}

TEST_F(PreEncode, RefusalsLeaveNoFile)
{
    WriteSource(44100, 1, 100);
    wave->SetChannels(9);
    EXPECT_EQ(Refusal(Setting()), 23);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Encode Error : The \"ZEL\" does not support more than 9 channels.", 0), 0u);
    wave->SetEncodeType(EncodeType::XPA);
    wave->SetChannels(1);
    wave->SetChannelConfiguration(ChannelConfiguration::Ambisonics1P);
    wave->SetEncodeType(EncodeType::ZEL);
    EXPECT_EQ(Refusal(Setting()), 24);
    wave->SetChannelConfiguration(ChannelConfiguration::Mono);

    wave->SetSrcFileAbsolutePath(dir.path().toStdString() + "/source/voice.zel");
    EXPECT_EQ(Refusal(Setting()), 0) << "already encoded";
    wave->SetSrcFileAbsolutePath(dir.path().toStdString() + "/source/voice.mp3");
    EXPECT_EQ(Refusal(Setting()), 2);
    wave->SetSrcFileAbsolutePath(dir.path().toStdString() + "/source/missing.wav");
    EXPECT_EQ(Refusal(Setting()), 4);

    wave->SetSrcFileAbsolutePath(source);
    wave->SetEncodeType(EncodeType::WAV16);
    encoder.ProgressMax = 100;
    int reports = 0;
    encoder.SetProgressCallback([&](std::uint64_t, std::uint64_t, bool& cancel) { cancel = ++reports == 4; });
    EXPECT_EQ(Refusal(Setting()), 1) << "cancelled";
    reports = -100;
    encoder.ProgressValue = 0;
    lines.clear();
    PreEncodeResult done = encoder.PreEncode(Setting(), lines);
    // Steps of (maximum / 2) / (steps + 2) each, in whole numbers: about half.
    EXPECT_EQ(encoder.ProgressValue, 48u);
    FileUtility::DeleteFile(done.PreEncodedPath, false);
}

// Ctrl+C or SIGTERM held back by the program: the prepared file and a WAV
// encode stop before their next block and leave nothing behind.
TEST_F(PreEncode, AHeldInterruptStopsThePreparedFileAndTheWavEncode)
{
    WriteSource(48000, 2, 48000);
    wave->SetEncodeType(EncodeType::WAV16);
    const std::string output = cache + "/out.wav";
    {
        Qivx::Platform::InterruptDeferral deferral;
        std::raise(Qivx::Platform::TerminateSignal());
        EXPECT_EQ(Refusal(Setting()), static_cast<int>(EncodeResult::Canceled));
        EXPECT_EQ(Qivx::Zel2::Codecs::QivKestoCodecWav().Encode(source, output,
                                                                 Qivx::Zel2::Codecs::QivKestoCodecWavEncodeParameters(),
                                                                 nullptr, nullptr),
                  Qivx::Platform::kProcessInterruptedCode);
        EXPECT_EQ(Qivx::Platform::TakePendingInterrupt(), Qivx::Platform::TerminateSignal());
    }
    EXPECT_TRUE(CacheFiles().isEmpty()) << CacheFiles().join(",").toStdString();
}

// A material's name takes up to 255 bytes, as any file's: its prepared file,
// named after it with a suffix, is cut to fit, at a character's start.
TEST_F(PreEncode, AMaterialOfTheLongestNamePreparesAFileThatFits)
{
    WriteSource(8000, 1, 800);
    std::string accented;
    while (accented.size() < 250)
        accented += "\xC3\xA9"; // é
    for (const std::string& name : {std::string(251, 'b'), accented}) {
        const std::string path = dir.path().toStdString() + "/source/" + name + ".wav";
        ASSERT_TRUE(QFile::copy(QString::fromStdString(source), QString::fromStdString(path)));
        wave->SetSrcFileAbsolutePath(path);
        for (const EncodeType type : {EncodeType::ZEL, EncodeType::WAV16}) {
            wave->SetEncodeType(type);
            const PreEncodeResult prepared = encoder.PreEncode(Setting(), lines);
            const std::string file = FileUtility::GetFileName(prepared.PreEncodedPath);
            EXPECT_LE(file.size(), 255u);
            EXPECT_EQ(QString::fromUtf8(file.c_str()).toStdString(), file) << "whole characters";
            EXPECT_TRUE(IsEncodeTemporaryName(file)) << file;
            EXPECT_TRUE(FileUtility::DeleteFile(prepared.PreEncodedPath, false));
        }
    }
}

// A prepared file that cannot be written whole (a full disk, a shell's
// `ulimit -f`) is refused with the system's reason, the file named, and
// leaves nothing behind. In a child, whose file-size limit the test sets.
TEST_F(PreEncode, AWriteThatFailsIsRefusedWithItsReason)
{
    WriteSource(48000, 2, 48000);
    wave->SetEncodeType(EncodeType::WAV16);
    const auto limitedRun = [this] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<std::string> messages;
        EncoderMessageList::SetThreadList(&messages);
        const int refused = Refusal(Setting());
        for (const std::string& message : messages)
            std::fprintf(stderr, "%s\n", message.c_str());
        std::exit(refused == 15 && CacheFiles().isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(limitedRun(), ::testing::ExitedWithCode(0),
                "Game_Cache/tone_[A-Za-z0-9]+_preEncode(Lp)?\\.wav\" can't be written: File too large");
}

// An AIFF material is prepared from its image in memory, a WAV one from its
// file block by block: the same samples give the same prepared file.
TEST_F(PreEncode, AiffAndWavSourcesOfTheSameSamplesPrepareTheSameFile)
{
    const WaveImage image = ReadMaterialImage(QivTest::FixturePath("build/encode/tone.aiff"));
    const std::string aiff = dir.path().toStdString() + "/source/tone.aiff";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(QivTest::FixturePath("build/encode/tone.aiff")),
                            QString::fromStdString(aiff)));
    ASSERT_TRUE(FileUtility::WriteAllBytes(source, image));
    wave->SetSamplingRate(8000);
    wave->SetChannels(2);
    wave->SetSampleFrames(100);
    wave->SetChannelConfiguration(ChannelConfiguration::Stereo);
    Loop(10, 60);
    wave->SetEncodeType(EncodeType::WAV16);
    auto prepare = [&](const std::string& path) {
        wave->SetSrcFileAbsolutePath(path);
        lines.clear();
        const PreEncodeResult result = encoder.PreEncode(Setting(), lines);
        std::vector<unsigned char> bytes = FileUtility::ReadAllBytes(result.PreEncodedPath);
        EXPECT_TRUE(FileUtility::DeleteFile(result.PreEncodedPath, false));
        return bytes;
    };
    const std::vector<unsigned char> fromWav = prepare(source);
    ASSERT_GT(fromWav.size(), 44u);
    EXPECT_EQ(prepare(aiff), fromWav);
}

TEST(MaterialImages, AiffSourcesBecomeWavImages)
{
    WaveImage image = ReadMaterialImage(QivTest::FixturePath("build/encode/tone.aiff"));
    std::int32_t channels = 0, rate = 0;
    std::vector<std::int32_t> samples = QivTest::ReadWaveSamples(image, &channels, &rate);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 8000);
    ASSERT_EQ(samples.size(), 200u);
    EXPECT_EQ(samples[2 * 7] >> 16, 700);
    EXPECT_EQ(samples[2 * 7 + 1] >> 16, -700);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "RIFF");
}

// A WAV material is read as far as its header names samples, whatever
// follows; a header that names more than the file holds is refused, and
// every refusal names the material.
TEST(MaterialImages, WavSourcesAreReadAsFarAsTheirSamples)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/long.wav";
    // A 44-byte header and 11 KB of samples, nothing after them.
    WaveImage image =
        QivTest::MakeWaveImage(8000, 2, 16, 2816, [](std::int64_t frame, std::int32_t) { return std::int32_t(frame << 16); });
    image.resize(44 + 11264);
    ASSERT_TRUE(FileUtility::WriteAllBytes(path, image));
    // Sparse: the file claims 2 GiB without taking them on disk.
    std::filesystem::resize_file(path, (std::uintmax_t{2} << 30) + 1);
    EXPECT_EQ(ReadMaterialImage(path), image);

    struct Case {
        const char* label;
        std::uintmax_t size;
        EncodeResult result;
        const char* why;
    };
    const Case cases[] = {
        {"samples cut short", image.size() - 100, EncodeResult::CannotOpenInput,
         "names 11264 bytes of samples, but the file holds 11164 after its header."},
        {"no data chunk", 36, EncodeResult::CannotOpenInput, "has no \"data\" chunk."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(FileUtility::WriteAllBytes(path, image));
        std::filesystem::resize_file(path, c.size);
        std::vector<std::string> messages;
        EncoderMessageList::SetThreadList(&messages);
        try {
            ReadMaterialImage(path);
            ADD_FAILURE() << c.label << ": read";
        } catch (EncodeResult result) {
            EXPECT_EQ(result, c.result) << c.label;
        }
        EncoderMessageList::SetThreadList(nullptr);
        EXPECT_EQ(messages, std::vector<std::string>{"\"" + path + "\" " + c.why}) << c.label;
    }
}

} // namespace
