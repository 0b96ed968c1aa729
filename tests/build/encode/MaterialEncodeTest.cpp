#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <regex>

#include "WaveTestImages.h"
#include "ZelRuntimeDecode.h"
#include "build/encode/EncoderCalls.h"
#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/KfMakeKwb.h"
#include "build/encode/MaterialEncoder.h"
#include "build/encode/SourceDigestMemo.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoWaveformRegion.h"
#include "platform/file/ReplacingFile.h"
#include "platform/process/ProcessRunner.h"
#include "tests/support/Patience.h"
#include "tests/support/TreeBuilder.h"
#include "zel/ZelEncoderCore.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using namespace Qivx::Zel2::Codecs;
using QivTest::AddNode;
using Qivx::SprockQt::FileUtility;
using Lines = std::vector<std::string>;

std::int32_t ToneSample(std::int64_t frame, std::int32_t channel)
{
    return std::int32_t(std::lround(std::sin(double(frame) * (0.05 + 0.01 * channel)) * 12000.0)) << 16;
}

// A material in a project folder, its encode cache beside it, and an encoder
// folder of its own for fake programs.
class MaterialEncode : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + "/source");
        QDir().mkpath(dir.path() + "/fakes");
        source = dir.path().toStdString() + "/source/tone.wav";
        cache = dir.path().toStdString() + "/Game_Cache";
        fakes = dir.path().toStdString() + "/fakes";
        target->SetStreamType(StreamType::Memory);
        target->SetForceResamplingRateEnableFlag(false);
        target->SetForeceResamplingRateTargetComfortableEnableFlag(false);
        target->SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::None);
        for (KfOoWaveformEncodeParamCommon* node :
             {static_cast<KfOoWaveformEncodeParamCommon*>(folder), static_cast<KfOoWaveformEncodeParamCommon*>(wave)}) {
            node->SetEncodeType(EncodeType::Default);
            node->SetStreamType(StreamType::Default);
            node->SetInputChannelType(InputChannelType::Default);
        }
        wave->SetSrcFileAbsolutePath(source);
        wave->SetSrcFilePath("source/tone.wav");
        ASSERT_TRUE(FileUtility::WriteAllBytes(source, QivTest::MakeWaveImage(44100, 2, 16, 44100, ToneSample)));
        wave->SetSamplingRate(44100);
        wave->SetChannels(2);
        wave->SetSampleFrames(44100);
        wave->SetChannelConfiguration(ChannelConfiguration::Stereo);
        SetEncoderTimeLimitMs(0);
    }
    void TearDown() override { SetEncoderPluginFolder({}); }

    WaveformEncodeSetting Setting(EncodeType type)
    {
        target->SetEncodeType(type);
        WaveformEncodeSetting setting(wave, nullptr, nullptr, target.get());
        UpdateWaveformEncodeSetting(setting, project, nullptr, cache, false);
        return setting;
    }
    QStringList CacheFiles() const { return QDir(QString::fromStdString(cache)).entryList(QDir::Files); }
    // A fake encoder program that keeps its arguments and standard input.
    void Fake(const std::string& name, const std::string& body)
    {
        std::string path = fakes + "/" + name;
        std::string script = "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + fakes + "/args\"\ncat > \"" +
            fakes + "/stdin\"\n" + body + "\n";
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.c_str());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetEncoderPluginFolder(fakes);
    }
    Lines Recorded(const std::string& what) const
    {
        Lines lines;
        QFile file(QString::fromStdString(fakes + "/" + what));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                lines.push_back(line.toStdString());
            }
            lines.pop_back();
        }
        return lines;
    }
    bool Logged(const std::string& line) const
    {
        Lines log = encoder.LogStore.Lines();
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    QTemporaryDir dir;
    std::string source, cache, fakes;
    QivTest::OwnedTree tree{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    KfOoProjectV2* project = AddNode<KfOoProjectV2>(tree.get(), "Project");
    KfOoWaveformFolder* folder = AddNode<KfOoWaveformFolder>(tree.get(), "Materials");
    KfOoWaveform* wave = AddNode<KfOoWaveform>(folder, "tone.wav");
    std::unique_ptr<KfOoTargetConfigBase> target = std::make_unique<KfOoTargetConfigPc>();
    MaterialEncoder encoder;
};

TEST_F(MaterialEncode, WavZelAndOpusEncodeAndTheSecondRunIsACacheHit)
{
    for (EncodeType type : {EncodeType::WAV16, EncodeType::ZEL, EncodeType::SwitchOpus}) {
        SCOPED_TRACE(int(type));
        SetEncoderPluginFolder({});
        WaveformEncodeSetting setting = Setting(type);
        setting.Key = 0xA5A5F00D12345678ull; // reaches the ZEL program on its standard input
        EncodeResultPair result = encoder.EncodeMaterial(setting);
        ASSERT_EQ(result.Type, 0) << result.Code << " " << GetEncodeResultText(result);
        EXPECT_EQ(CacheFiles().filter(".part").size(), 0) << "no temporary or pre-encoded file is left";
        std::vector<unsigned char> bytes = FileUtility::ReadAllBytes(setting.OutputPath);
        ASSERT_FALSE(bytes.empty());
        if (type == EncodeType::WAV16) {
            std::int32_t channels = 0, rate = 0;
            std::vector<std::int32_t> samples = QivTest::ReadWaveSamples(bytes, &channels, &rate);
            EXPECT_EQ(channels, 2);
            EXPECT_EQ(rate, 44100);
            ASSERT_EQ(samples.size(), 2u * 44100u);
            EXPECT_EQ(samples[2 * 500 + 1], ToneSample(500, 1));
        } else if (type == EncodeType::ZEL) {
            QivTest::ZelDecoded decoded =
                QivTest::DecodeZel(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), setting.Key);
            ASSERT_TRUE(decoded.Valid);
            EXPECT_EQ(decoded.Channels, 2);
            EXPECT_EQ(decoded.TotalSamples, 44100u);
            EXPECT_NEAR(decoded.Samples[0][500], ToneSample(500, 0) / 2147483648.0, 0.01);
        } else {
            Qivx::Platform::ProcessResult info =
                Qivx::Platform::RunProcess({"/usr/bin/opusinfo", {setting.OutputPath}, "",
                                            int(std::chrono::milliseconds(QivTest::kPatience).count()), {}});
            ASSERT_TRUE(info.Succeeded()) << info.StandardOutput;
            std::smatch match;
            std::regex average("w/o overhead: ([0-9.]+) kbit/s");
            ASSERT_TRUE(std::regex_search(info.StandardOutput, match, average)) << info.StandardOutput;
            double expected = Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility::GetOpusBitrate(setting.EncodeQuality,
                                                                                              setting.ChannelCount) /
                1000.0;
            EXPECT_NEAR(std::stod(match[1]), expected, expected * 0.1) << info.StandardOutput;
            EXPECT_NE(info.StandardOutput.find("Channels: 2"), std::string::npos);
        }

        // Again, with no encoder to run: the file in the cache is used.
        SetEncoderPluginFolder(fakes);
        encoder.LogStore.Clear();
        result = encoder.EncodeMaterial(setting);
        EXPECT_EQ(result.Type, 0);
        EXPECT_TRUE(Logged("Use cache. \"" + setting.OutputPath + "\""));
        EXPECT_TRUE(Logged("Unhash : " + setting.UnhashCacheName));
        EXPECT_FALSE(Logged("Start Encoding..."));
        EXPECT_EQ(wave->GetEncodeFilePath(), setting.OutputPath);
    }
}

// A region that ignores the loop takes no outro silence from its encode job:
// turning that on (or off) must not give the region the file cached for the
// other choice, as a fresh cache would not. Two regions that differ so are
// no one encode either.
TEST_F(MaterialEncode, IgnoringTheLoopIsNotAnsweredWithTheOutroEncodeFromTheCache)
{
    target->SetEncodeType(EncodeType::WAV16);
    auto* region = AddNode<KfOoCueSynthWaveform>(tree.get(), "Region");
    region->SetLinkWaveform(wave);
    auto* job = AddNode<KfOoEncodeJob>(tree.get(), "Job");
    AddNode<KfOoEncodeJobParamInsertSilenceOutro>(job, "Outro")->SetSilenceSamples(1000);
    const auto encodedFrames = [&] {
        WaveformEncodeSetting setting(wave, region, job, target.get());
        UpdateWaveformEncodeSetting(setting, project, nullptr, cache, false);
        EncodeResultPair result = encoder.EncodeMaterial(setting);
        EXPECT_EQ(result.Type, 0) << GetEncodeResultText(result);
        std::int32_t channels = 0;
        const std::size_t samples = QivTest::ReadWaveSamples(FileUtility::ReadAllBytes(setting.OutputPath), &channels).size();
        return channels == 0 ? std::size_t(0) : samples / std::size_t(channels);
    };
    SetEncoderPluginFolder({});
    EXPECT_EQ(encodedFrames(), 44100u + 1000u);
    region->SetIgnoreLoop(true);
    EXPECT_EQ(encodedFrames(), 44100u) << "the outro is left out, as an encode without a cache leaves it";
    region->SetIgnoreLoop(false);
    EXPECT_EQ(encodedFrames(), 44100u + 1000u);

    auto* ignoring = AddNode<KfOoCueSynthWaveform>(tree.get(), "Ignoring");
    ignoring->SetLinkWaveform(wave);
    ignoring->SetIgnoreLoop(true);
    EXPECT_FALSE(IsSameEncode(WaveformEncodeSetting(wave, region, job, target.get()),
                              WaveformEncodeSetting(wave, ignoring, job, target.get())));
}

// Public ZEL data was once scrambled with the public key, under names that
// carried that key: a cache that still holds such a file never gives it to
// a build, which encodes the material anew, unscrambled.
TEST_F(MaterialEncode, APublicZelFileScrambledUnderTheOldKeyIsNotTakenFromTheCache)
{
    namespace Util = Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility;
    const std::uint64_t oldKey = 0x5A3C96E1D2B4F087ull;
    const std::uint64_t currentKey = Util::GetPublicKeyCode();
    ASSERT_NE(currentKey, oldKey);
    target = std::make_unique<KfOoTargetConfigPublic>();
    target->SetStreamType(StreamType::Memory);
    target->SetForceResamplingRateEnableFlag(false);
    target->SetForeceResamplingRateTargetComfortableEnableFlag(false);
    target->SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::None);
    SetEncoderPluginFolder({});

    Util::SetPublicKeyCode(oldKey);
    WaveformEncodeSetting old = Setting(EncodeType::ZEL);
    Util::SetPublicKeyCode(currentKey);
    ASSERT_EQ(old.Key, oldKey);
    QDir().mkpath(QString::fromStdString(cache));
    ZELEncodeParameters parameters;
    ASSERT_EQ(EncodeZel(source, old.OutputPath, parameters, oldKey, nullptr), 0);
    const std::vector<unsigned char> planted = FileUtility::ReadAllBytes(old.OutputPath);
    QivTest::ZelDecoded noise = QivTest::DecodeZel(std::vector<std::uint8_t>(planted.begin(), planted.end()), 0);
    ASSERT_TRUE(noise.Valid);
    EXPECT_GT(std::fabs(noise.Samples[0][500] - ToneSample(500, 0) / 2147483648.0), 0.01) << "scrambled";

    WaveformEncodeSetting setting = Setting(EncodeType::ZEL);
    EXPECT_NE(setting.OutputPath, old.OutputPath);
    EncodeResultPair result = encoder.EncodeMaterial(setting);
    ASSERT_EQ(result.Type, 0) << GetEncodeResultText(result);
    EXPECT_FALSE(Logged("Use cache. \"" + old.OutputPath + "\""));
    EXPECT_TRUE(Logged("Start Encoding..."));
    const std::vector<unsigned char> bytes = FileUtility::ReadAllBytes(setting.OutputPath);
    QivTest::ZelDecoded decoded = QivTest::DecodeZel(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 0);
    ASSERT_TRUE(decoded.Valid);
    ASSERT_EQ(decoded.TotalSamples, 44100u);
    double worst = 0.0;
    for (std::int64_t frame = 0; frame < 44100; frame += 97) {
        const double expected = ToneSample(frame, 0) / 2147483648.0;
        worst = std::max(worst, std::fabs(decoded.Samples[0][std::size_t(frame)] - expected));
    }
    EXPECT_LT(worst, 0.01) << "the material at its source's level, read with no key";
}

TEST_F(MaterialEncode, ArgumentListsFollowTheCodecAndTheKeyGoesOnStandardInput)
{
    struct Case {
        EncodeType type;
        int codec; // forced codec number, -1 for the type's own
        const char* program;
        std::uint64_t key;
        Lines expected; // "IN" and "OUT" stand for the paths
    } cases[] = {
        {EncodeType::ZEL, -1, "QivKestoEncoderZel", 0, {"-i", "IN", "-o", "OUT", "-c", "-ls", "0", "-le", "0"}},
        {EncodeType::ZEL,
         -1,
         "QivKestoEncoderZel",
         1234567890123ull,
         {"-i", "IN", "-o", "OUT", "-c", "-ls", "0", "-le", "0", "-k", "-"}},
        {EncodeType::ZEL,
         1,
         "QivKestoEncoderXpa",
         77,
         {"-i", "IN", "-o", "OUT", "-q", "4", "-c", "8000", "-lo", "0", "-ll", "0", "-k", "-"}},
        {EncodeType::SwitchOpus,
         -1,
         "OpusEncoder",
         77,
         {"-o", "OUT", "IN", "--bitrate", "OPUS", "--bitrate-control", "cbr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Fake(c.program, "printf x > \"$(sed -n 's/^-o$//;T;n;p' \"" + fakes + "/args\" | head -1)\"; exit 0");
        WaveformEncodeSetting setting = Setting(c.type);
        setting.Key = c.key;
        if (c.codec >= 0) {
            setting.CodecNumber = c.codec;
        }
        setting.CutOffFlag = c.codec == 1;
        setting.CutOffFrequency = 8000;
        EncodeResultPair result = encoder.EncodeMaterial(setting);
        Lines args = Recorded("args");
        ASSERT_EQ(args.size(), c.expected.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::string want = c.expected[i];
            if (want == "IN") {
                EXPECT_EQ(FileUtility::GetDirectoryPath(args[i]), cache) << "pre-encoded file";
            } else if (want == "OUT") {
                EXPECT_EQ(args[i].rfind(setting.OutputPath + ".part", 0), 0u) << args[i];
            } else if (want == "OPUS") {
                EXPECT_EQ(args[i],
                          std::to_string(Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility::GetOpusBitrate(
                              setting.EncodeQuality, setting.ChannelCount)));
            } else {
                EXPECT_EQ(args[i], want) << i;
            }
        }
        Lines input = Recorded("stdin");
        if (c.key != 0 && c.type == EncodeType::ZEL) {
            EXPECT_EQ(input, Lines{std::to_string(c.key)});
        } else {
            EXPECT_TRUE(input.empty());
        }
        EXPECT_EQ(result.Type, 0);
        EXPECT_EQ(FileUtility::ReadAllBytes(setting.OutputPath), std::vector<unsigned char>{'x'});
        for (const std::string& line : encoder.LogStore.Lines()) {
            EXPECT_EQ(line.find(std::to_string(c.key == 0 ? 1234567890123ull : c.key)), std::string::npos) << line;
        }
        QFile::remove(QString::fromStdString(setting.OutputPath));
    }
}

TEST_F(MaterialEncode, FailedProgramsLeaveNoCacheFileAndDifferFromEachOther)
{
    struct Case {
        const char* body; // none: no program
        int code;
    } cases[] = {
        {nullptr, Qivx::Platform::kProcessNotStartedCode},
        {"printf partial > \"$4\"; kill -SEGV $$", Qivx::Platform::kProcessCrashedCode},
        {"printf partial > \"$4\"; exec sleep 30", Qivx::Platform::kProcessTimedOutCode},
        {"printf partial > \"$4\"; exit 9", 9},
        {"exit 0", -1}, // "succeeded" without writing anything
    };
    // An encode waits for its encoder without a limit unless one is set.
    EXPECT_EQ(GetEncoderTimeLimitMs(), -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The limit only where the program is to run out of it: a slow start
        // of the others is no failure.
        SetEncoderTimeLimitMs(c.code == Qivx::Platform::kProcessTimedOutCode ? 500 : 0);
        QFile::remove(QString::fromStdString(fakes + "/QivKestoEncoderZel"));
        if (c.body != nullptr) {
            Fake("QivKestoEncoderZel", c.body);
        } else {
            SetEncoderPluginFolder(fakes);
        }
        WaveformEncodeSetting setting = Setting(EncodeType::ZEL);
        EncodeResultPair result = encoder.EncodeMaterial(setting);
        EXPECT_EQ(result.Code, c.code);
        EXPECT_EQ(result.Type, 16);
        EXPECT_EQ(GetEncodeResultText(result), "Failed ZEL Encode.(" + std::to_string(c.code) + ")");
        EXPECT_TRUE(CacheFiles().isEmpty()) << CacheFiles().join(",").toStdString();
        EXPECT_TRUE(wave->GetEncodeFilePath().empty());
        if (c.body == nullptr) {
            EXPECT_TRUE(Logged("Encoder Error: Not Started " + fakes + "/QivKestoEncoderZel: No such file or directory"))
                << ::testing::PrintToString(encoder.LogStore.Lines());
        }
        if (c.code == Qivx::Platform::kProcessCrashedCode) {
            EXPECT_TRUE(Logged("Encoder Error: Crashed " + fakes + "/QivKestoEncoderZel (signal 11, Segmentation fault)"))
                << ::testing::PrintToString(encoder.LogStore.Lines());
        }
    }
}

// Another run's cleanup of what killed builds left, while an encode of this
// one is under way (a preview's, which holds no project), leaves the
// encode's temporaries: the encode ends with its file in the cache.
TEST_F(MaterialEncode, ACleanupWhileTheEncoderRunsLeavesItsTemporaries)
{
    const std::string started = fakes + "/started";
    const std::string go = fakes + "/go";
    ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    Fake("QivKestoEncoderZel", "printf zel > \"$4\"; echo started > \"" + started + "\"; read line < \"" + go + "\"");
    const WaveformEncodeSetting setting = Setting(EncodeType::ZEL);
    // Open for reading and writing, it never waits for the program, and what
    // is written in it stays until the program reads it.
    const int release = ::open(go.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(release, 0);
    const int start = ::open(started.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(start, 0);
    std::future<EncodeResultPair> encode = std::async(std::launch::async, [&] { return encoder.EncodeMaterial(setting); });
    // The encoder's start, or the encode's end without it.
    bool running = false;
    const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
    while (!running && std::chrono::steady_clock::now() < deadline &&
           encode.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        pollfd ready{start, POLLIN, 0};
        running = ::poll(&ready, 1, 100) == 1 && (ready.revents & POLLIN) != 0;
    }
    ASSERT_TRUE(running) << "the encoder never started";
    const QStringList held = CacheFiles();
    EXPECT_EQ(held.filter(".part_").size(), 1) << held.join(",").toStdString();
    EXPECT_EQ(held.filter("_preEncode").size(), 1) << held.join(",").toStdString();
    EXPECT_TRUE(RemoveEncodeTemporaries(cache).empty());
    EXPECT_EQ(CacheFiles(), held);

    ASSERT_EQ(::write(release, "go\n", 3), 3);
    const EncodeResultPair result = encode.get();
    ::close(release);
    ::close(start);
    EXPECT_EQ(result.Type, 0) << result.Code << " " << GetEncodeResultText(result);
    EXPECT_EQ(FileUtility::ReadAllBytes(setting.OutputPath), (std::vector<unsigned char>{'z', 'e', 'l'}));
    EXPECT_EQ(CacheFiles().filter(".part_").size() + CacheFiles().filter("_preEncode").size(), 0)
        << CacheFiles().join(",").toStdString();
}

TEST_F(MaterialEncode, AacGoesThroughTheLoadedLibrary)
{
    WaveformEncodeSetting setting = Setting(EncodeType::AAC_M4A);
    EncodeResultPair result;
    // The library, once loaded, stays for the program: a repeated run finds it.
    if (!EncoderLibraryRegistry::Instance().IsLibraryLoaded("QivAACEncoder")) {
        result = encoder.EncodeMaterial(setting);
        EXPECT_EQ(result.Code, -257) << "not loaded yet";
        EXPECT_EQ(result.Type, 17);
        EXPECT_TRUE(Logged("Failed to Load QivAACEncoder.dylib. Please install Tesmar."));
        EXPECT_TRUE(CacheFiles().isEmpty());
    }

    LoadEncoderLibraries();
    ASSERT_TRUE(EncoderLibraryRegistry::Instance().IsLibraryLoaded("QivAACEncoder"));
    result = encoder.EncodeMaterial(setting);
    ASSERT_EQ(result.Type, 0) << result.Code;
    std::vector<unsigned char> bytes = FileUtility::ReadAllBytes(setting.OutputPath);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
}

TEST_F(MaterialEncode, RefusedEncodesSayWhy)
{
    SetEncoderPluginFolder(fakes);
    WaveformEncodeSetting xpa = Setting(EncodeType::ZEL);
    xpa.CodecNumber = 1;
    EncodeResultPair result = encoder.EncodeMaterial(xpa);
    EXPECT_EQ(result.Code, -1);
    EXPECT_EQ(GetEncodeResultText(result), "Failed XPA Encode.(-1)");
    EXPECT_TRUE(Logged("Encoder Error: Not Found " + fakes + "/QivKestoEncoderXpa"));
    // Something there that cannot run is told apart from nothing.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(fakes + "/QivKestoEncoderXpa")));
    encoder.LogStore.Clear();
    EXPECT_EQ(encoder.EncodeMaterial(xpa).Type, 20);
    EXPECT_TRUE(Logged("Encoder Error: Not Found " + fakes + "/QivKestoEncoderXpa (Is a directory)"))
        << ::testing::PrintToString(encoder.LogStore.Lines());
    QDir().rmdir(QString::fromStdString(fakes + "/QivKestoEncoderXpa"));

    WaveformEncodeSetting raw = Setting(EncodeType::RAW32_LITTLE);
    result = encoder.EncodeMaterial(raw);
    EXPECT_EQ(result.Type, 2);
    EXPECT_TRUE(Logged("Encode Error : No encoder for the encode type of \"source/tone.wav\""));
    EXPECT_TRUE(CacheFiles().isEmpty());
}

TEST_F(MaterialEncode, FailureCheckReportsTheEncodersLinesOnce)
{
    // However the writes come in reads, each line is one message, the one
    // the encoder never ended too.
    Fake("QivKestoEncoderZel",
         "echo 'first E2006110767' >&2; echo second >&2; printf 'third\\nlast' >&2; exit 5");
    WaveformEncodeSetting setting = Setting(EncodeType::ZEL);
    EncodeResultPair result = encoder.EncodeMaterial(setting);
    ASSERT_EQ(result.Type, 16);
    KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
    encoder.LogStore.Clear();
    EXPECT_FALSE(EncodeResultCheck(converter, encoder, "/banks/b.kwb")(result.Type, setting, result.Code));
    ASSERT_EQ(converter.Messages.size(), 1u);
    EXPECT_EQ(converter.Messages[0].MainText,
              "Failed to encode. : Failed ZEL Encode.(5) \"/banks/b.kwb\" \"" + setting.OutputPath + "\" (tone.wav)");
    Lines expectedDetails{
        "Error : Encoder first E2006110767",
        "Error : Invalid chunk is embedded. Please delete chunk information with audio editing software.",
        "Error : Encoder second", "Error : Encoder third", "Error : Encoder last"};
    EXPECT_EQ(converter.DetailLines, expectedDetails);
    Lines log = encoder.LogStore.Lines();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "Failed Encoding. (Failed ZEL Encode.(5))");
    EXPECT_EQ(log[3], "\tEncoder second");
}

// A cache folder that cannot be synced once the encoded file took its
// name fails the encode with the folder and the system's reason.
TEST_F(MaterialEncode, AFailedSyncOfTheCacheFolderSaysWhichAndWhy)
{
    SetEncoderPluginFolder({});
    WaveformEncodeSetting setting = Setting(EncodeType::ZEL);
    Qivx::Platform::SetFolderSyncFaultForTests({cache, EIO, {}});
    const EncodeResultPair result = encoder.EncodeMaterial(setting);
    Qivx::Platform::ClearFolderSyncFaultForTests();
    ASSERT_NE(result.Type, 0);
    KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
    EXPECT_FALSE(EncodeResultCheck(converter, encoder, "/banks/b.kwb")(result.Type, setting, result.Code));
    const std::string why =
        "Can't rename the encoded file to \"" + setting.OutputPath + "\": \"" + cache + "\" cannot be synced: Input/output error";
    EXPECT_EQ(converter.DetailLines, (Lines{"Error : " + why}));
    ASSERT_EQ(converter.Errors.size(), 1u);
    EXPECT_EQ(converter.Errors[0], "Failed to encode. : Failed ZEL Encode.(-1) " + why + " \"/banks/b.kwb\" \"" +
                                       setting.OutputPath + "\" (tone.wav)");
}

// An encoder that ends with 0 and writes nothing fails the build, which says
// so in its error.
TEST_F(MaterialEncode, AnEncoderThatEndsWellButWritesNothingSaysSo)
{
    Fake("QivKestoEncoderZel", "exit 0");
    WaveformEncodeSetting setting = Setting(EncodeType::ZEL);
    const EncodeResultPair result = encoder.EncodeMaterial(setting);
    ASSERT_EQ(result.Type, 16);
    KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
    EXPECT_FALSE(EncodeResultCheck(converter, encoder, "/banks/b.kwb")(result.Type, setting, result.Code));
    const std::string why = "The encoder reported success but wrote nothing.";
    EXPECT_EQ(converter.DetailLines, (Lines{"Error : " + why}));
    ASSERT_EQ(converter.Errors.size(), 1u);
    EXPECT_EQ(converter.Errors[0], "Failed to encode. : Failed ZEL Encode.(-1) " + why + " \"/banks/b.kwb\" \"" +
                                       setting.OutputPath + "\" (tone.wav)");
    EXPECT_TRUE(CacheFiles().isEmpty());
}

// An encoded cache file follows the user's umask, as the program's other
// files do, so that a team sharing the project folder can read it.
TEST_F(MaterialEncode, AnEncodedCacheFileFollowsTheUmask)
{
    SetEncoderPluginFolder({});
    for (const mode_t mask : {mode_t{022}, mode_t{027}}) {
        SCOPED_TRACE(mask);
        const mode_t before = ::umask(mask);
        WaveformEncodeSetting setting = Setting(EncodeType::ZEL);
        const EncodeResultPair result = encoder.EncodeMaterial(setting);
        ::umask(before);
        ASSERT_EQ(result.Type, 0) << GetEncodeResultText(result);
        struct stat made {};
        ASSERT_EQ(::stat(setting.OutputPath.c_str(), &made), 0);
        EXPECT_EQ(made.st_mode & 0777, 0666 & ~mask);
        QFile::remove(QString::fromStdString(setting.OutputPath));
    }
}

TEST_F(MaterialEncode, ConcurrentEncodesKeepTheirOwnMessages)
{
    Fake("QivKestoEncoderZel", "echo \"for $4\" >&2; exit 3");
    // Materials of their own, as the encodes of one bank have.
    std::vector<WaveformEncodeSetting> settings;
    for (int i = 0; i < 4; ++i) {
        KfOoWaveform* other = AddNode<KfOoWaveform>(folder, "tone" + std::to_string(i));
        other->SetSrcFileAbsolutePath(source);
        other->SetSamplingRate(44100);
        other->SetChannels(2);
        other->SetSampleFrames(44100);
        other->SetChannelConfiguration(ChannelConfiguration::Stereo);
        other->SetEncodeType(EncodeType::Default);
        other->SetStreamType(StreamType::Default);
        other->SetInputChannelType(InputChannelType::Default);
        target->SetEncodeType(EncodeType::ZEL);
        WaveformEncodeSetting setting(other, nullptr, nullptr, target.get());
        UpdateWaveformEncodeSetting(setting, project, nullptr, cache, false);
        setting.OutputPath = cache + "/out" + std::to_string(i) + ".zel";
        settings.push_back(setting);
    }
    std::vector<std::future<EncodeResultPair>> runs;
    for (const WaveformEncodeSetting& setting : settings) {
        runs.push_back(std::async(std::launch::async, [&] { return encoder.EncodeMaterial(setting); }));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EncodeResultPair result = runs[i].get();
        EXPECT_EQ(result.Code, 3);
        Lines messages = encoder.GetEncoderMessages(settings[i].OutputPath);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("Encoder for " + settings[i].OutputPath + ".part", 0), 0u) << messages[0];
    }
    EXPECT_EQ(encoder.ProgressValue, encoder.ProgressMax);
    EXPECT_TRUE(CacheFiles().isEmpty());
}

TEST_F(MaterialEncode, ShortLoopsWarn)
{
    KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
    wave->SetSamplingRate(2000);
    struct Case {
        int loopType;
        std::int64_t frames;
        bool warns;
    } cases[] = {{1, 200, true}, {1, 201, false}, {0, 10, false}};
    for (const Case& c : cases) {
        WaveformEncodeSetting job;
        job.Material = wave;
        job.LoopType = c.loopType;
        job.LoopStart = 1000;
        job.LoopEnd = 1000 + c.frames;
        job.PlaybackLength = 5000.0;
        converter.Messages.clear();
        EXPECT_TRUE(EncodeResultCheck(converter, encoder, "b")(0, job, 0));
        EXPECT_EQ(converter.Messages.size(), c.warns ? 1u : 0u) << c.frames;
    }
}

TEST_F(MaterialEncode, PrefetchTakesTheHeaderAndWholeBlocks)
{
    QivEncoders::Zel::ZelInput input;
    input.SamplingRate = 32000;
    input.Channels.assign(2, std::vector<float>(32000, 0.25f));
    QivEncoders::Zel::ZelOutput zel = QivEncoders::Zel::EncodeZel(input, {});
    std::string encoded = cache + "/a.zel";
    QDir().mkpath(QString::fromStdString(cache));
    ASSERT_TRUE(FileUtility::WriteAllBytes(encoded, std::vector<unsigned char>(zel.Bytes.begin(), zel.Bytes.end())));
    KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
    WaveformEncodeSetting job;
    job.Material = wave;
    job.StreamingType = 3;
    job.OutputPath = encoded;
    job.PrefetchPath = cache + "/a.prefetch";
    job.PrefetchTime = 10; // 320 samples: 10 blocks
    EXPECT_TRUE(MakePrefetchData(converter, job));
    EXPECT_EQ(FileUtility::ReadAllBytes(job.PrefetchPath).size(), 48u + 10u * 36u);
    job.PrefetchTime = 100000; // longer than the file: kept as it is
    EXPECT_TRUE(MakePrefetchData(converter, job));
    EXPECT_EQ(FileUtility::ReadAllBytes(job.PrefetchPath).size(), 48u + 10u * 36u);
    QFile::remove(QString::fromStdString(job.PrefetchPath));
    EXPECT_FALSE(MakePrefetchData(converter, job));
    ASSERT_EQ(converter.Messages.size(), 1u);
    EXPECT_EQ(converter.Messages[0].Level, LogType::Error);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(job.PrefetchPath)));
}

// A prefetch file of one name that the cache recorded making for another
// cue sheet is linked, not cut again; one changed since its record is no
// twin, and the sheet's own is cut.
TEST_F(MaterialEncode, PrefetchMadeForAnotherSheetIsLinkedWhileIntact)
{
    QivEncoders::Zel::ZelInput input;
    input.SamplingRate = 32000;
    input.Channels.assign(2, std::vector<float>(32000, 0.25f));
    QivEncoders::Zel::ZelOutput zel = QivEncoders::Zel::EncodeZel(input, {});
    const std::vector<unsigned char> bytes(zel.Bytes.begin(), zel.Bytes.end());
    const SourceDigestMemo::SaveBatch batch;
    KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
    converter.CacheRecords().Attach(cache + "/SourceDigests.txt");
    const auto jobIn = [&](const std::string& sheet) {
        QDir().mkpath(QString::fromStdString(cache + "/" + sheet));
        WaveformEncodeSetting job;
        job.Material = wave;
        job.StreamingType = 3;
        job.OutputPath = cache + "/" + sheet + "/a.zel";
        job.PrefetchPath = cache + "/" + sheet + "/a.prefetch";
        job.PrefetchTime = 10;
        EXPECT_TRUE(FileUtility::WriteAllBytes(job.OutputPath, bytes));
        return job;
    };
    const auto inode = [](const std::string& path) {
        struct stat file {};
        return ::stat(path.c_str(), &file) == 0 ? file.st_ino : 0;
    };
    const WaveformEncodeSetting first = jobIn("WU_A");
    ASSERT_TRUE(MakePrefetchData(converter, first));
    const WaveformEncodeSetting second = jobIn("WU_B");
    ASSERT_TRUE(MakePrefetchData(converter, second));
    EXPECT_NE(inode(first.PrefetchPath), 0u);
    EXPECT_EQ(inode(second.PrefetchPath), inode(first.PrefetchPath));

    std::filesystem::remove(second.PrefetchPath);
    ASSERT_TRUE(FileUtility::WriteAllBytes(first.PrefetchPath, std::vector<unsigned char>(7, 1)));
    const WaveformEncodeSetting third = jobIn("WU_C");
    ASSERT_TRUE(MakePrefetchData(converter, third));
    EXPECT_NE(inode(third.PrefetchPath), inode(first.PrefetchPath));
    EXPECT_EQ(FileUtility::ReadAllBytes(third.PrefetchPath).size(), 48u + 10u * 36u);
    EXPECT_TRUE(converter.Messages.empty());
}

// The cleaning after a killed build takes exactly the names that encodes
// give their temporaries, at any depth of the cache, and nothing else.
TEST(EncodeTemporaries, OnlyTheEncodersOwnNamesAreRemoved)
{
    QTemporaryDir dir;
    const std::string cache = dir.path().toStdString();
    QTemporaryFile part(QString::fromStdString(EncodedTemporaryTemplate(cache + "/PC/0123abcd.zel")));
    QDir().mkpath(QString::fromStdString(cache + "/PC"));
    ASSERT_TRUE(part.open());
    part.setAutoRemove(false);
    // Asking for the name gives the file its name on disk, as the encoders do.
    const std::string partPath = part.fileName().toStdString();
    QTemporaryFile prepared(QString::fromStdString(PreEncodedTemporaryTemplate(cache + "/PC", "hero hello", true)));
    ASSERT_TRUE(prepared.open());
    prepared.setAutoRemove(false);
    const std::string preparedPath = prepared.fileName().toStdString();
    // A replacing write's named file, hidden, two folders down.
    QDir().mkpath(QString::fromStdString(cache + "/PC/Sheets/BGM"));
    const std::string replacing = cache + "/PC/Sheets/BGM/.BGM.kwb.qkf-part412-7";
    ASSERT_TRUE(FileUtility::WriteAllBytes(replacing, {1}));
    const std::vector<std::string> kept{"/PC/0123abcd.zel",        "/PC/0123abcd.zel.part_Ab12C",
                                        "/PC/hero_preEncode.wav",  "/PC/BGM.kwbTmpencodeLog.txt",
                                        "/hero_Ab12Cd_preEncode.wave", "/PC/Sheets/BGM/.BGM.kwb.qkf-part412-",
                                        "/PC/Sheets/BGM/BGM.kwb.qkf-part412-7"};
    for (const std::string& name : kept)
        ASSERT_TRUE(FileUtility::WriteAllBytes(cache + name, {1}));
    std::vector<std::string> removed = RemoveEncodeTemporaries(cache);
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected{partPath, preparedPath, replacing};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (const std::string& name : kept)
        EXPECT_TRUE(FileUtility::Exists(cache + name)) << name;
}

// The encode log takes its place by one rename over the old one, so that a
// run ended at any moment leaves a log; what an earlier run left between
// the two moves of a replace goes, a folder of that name stays; an
// unchanged log is not rewritten.
TEST(EncodeLog, TakesItsPlaceByOneRenameOverTheOldLog)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string log = folder + "/BGM.kwbTmpencodeLog.txt";
    ASSERT_TRUE(FileUtility::WriteAllBytes(log, {'o', 'l', 'd'}));
    ASSERT_TRUE(FileUtility::WriteAllBytes(log + "_tmp", {'t'}));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(log + "_bak")));
    std::vector<std::string> missingAt;
    FileUtility::SetReplaceStepHookForTests([&](const std::string& target, FileUtility::ReplaceStep) {
        if (!FileUtility::Exists(log))
            missingAt.push_back(target);
    });
    EncodeLogStore store;
    Lines lines{"Encoded \"a\"", "Encoded \"b\""};
    store.Append(lines, "a");
    const bool written = store.WriteToFile(folder, "BGM.kwbTmpencodeLog.txt");
    FileUtility::SetReplaceStepHookForTests({});
    ASSERT_TRUE(written);
    EXPECT_TRUE(missingAt.empty()) << ::testing::PrintToString(missingAt);
    EXPECT_EQ(FileUtility::ReadTextFile(log, "UTF-8"), "Encoded \"a\"\nEncoded \"b\"\n");
    QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    EXPECT_EQ(names, (QStringList{"BGM.kwbTmpencodeLog.txt", "BGM.kwbTmpencodeLog.txt_bak"}));

    struct stat before {};
    ASSERT_EQ(::stat(log.c_str(), &before), 0);
    ASSERT_TRUE(store.WriteToFile(folder, "BGM.kwbTmpencodeLog.txt"));
    struct stat after {};
    ASSERT_EQ(::stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged log is left as it is";
}

} // namespace
