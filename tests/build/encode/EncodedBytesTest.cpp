#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WaveTestImages.h"
#include "build/encode/EncoderCalls.h"
#include "build/encode/MaterialEncoder.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "tests/support/TreeBuilder.h"
#include "zel/ZelEncoderCore.h"

// The files that the encoders write through the material encode entry, and
// the ZEL frame encoder's own bytes, compared with pinned digests, so that
// no change to how the encoders read their input or search their frames
// changes what they write. With QIV_PRINT_ENCODED_DIGESTS set the test
// prints its table instead.
namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using namespace Qivx::Zel2::Codecs;
using QivTest::AddNode;
using Qivx::SprockQt::FileUtility;

bool Printing() { return std::getenv("QIV_PRINT_ENCODED_DIGESTS") != nullptr; }

std::string Digest(const QByteArray& bytes)
{
    return std::to_string(bytes.size()) + ":" +
           QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16).toStdString();
}

// A signal of one kind, as a left-aligned sample.
std::int32_t Signal(int kind, std::int64_t frame, std::int32_t channel)
{
    const double t = double(frame) / 48000.0;
    std::uint32_t noise = std::uint32_t(frame * 2654435761u + std::uint32_t(channel) * 40503u);
    noise ^= noise >> 13;
    noise *= 0x5bd1e995u;
    noise ^= noise >> 15;
    const double white = double(noise) / 4294967296.0 - 0.5;
    double v = 0.0;
    switch (kind) {
    case 0: // two tones
        v = 0.5 * std::sin(2 * M_PI * (220.0 + 110.0 * channel) * t) + 0.25 * std::sin(2 * M_PI * 3300.0 * t);
        break;
    case 1: // quiet, with silent stretches
        v = (frame / 4000) % 2 == 0 ? 0.0 : 0.0004 * std::sin(2 * M_PI * 700.0 * t) + 0.00002 * white;
        break;
    case 2: // loud noise and clipping
        v = std::clamp(2.2 * white + 0.8 * std::sin(2 * M_PI * 50.0 * t), -1.0, 0.99999);
        break;
    default: // a sweep
        v = 0.7 * std::sin(2 * M_PI * (100.0 + 9000.0 * t / 3.0) * t);
        break;
    }
    return std::int32_t(std::lround(v * 2147483647.0)) & ~0xFFFF;
}

struct EncodeCase {
    const char* Name;
    EncodeType Type;
    int Channels;
    int Rate;
    int Kind;
    bool Loop;
};

const EncodeCase kEncodes[] = {
    {"zel/2ch/48000/tones", EncodeType::ZEL, 2, 48000, 0, false},
    {"zel/1ch/44100/quiet+loop", EncodeType::ZEL, 1, 44100, 1, true},
    {"zel/2ch/44100/loud", EncodeType::ZEL, 2, 44100, 2, false},
    {"zel/1ch/48000/sweep+loop", EncodeType::ZEL, 1, 48000, 3, true},
    {"opus/2ch/48000/tones", EncodeType::SwitchOpus, 2, 48000, 0, false},
    {"opus/1ch/48000/sweep+loop", EncodeType::SwitchOpus, 1, 48000, 3, true},
    {"opus/2ch/44100/loud", EncodeType::SwitchOpus, 2, 44100, 2, false},
    {"opus/1ch/44100/quiet", EncodeType::SwitchOpus, 1, 44100, 1, false},
    {"aac/2ch/48000/tones", EncodeType::AAC_M4A, 2, 48000, 0, false},
    {"aac/1ch/44100/sweep", EncodeType::AAC_M4A, 1, 44100, 3, false},
    {"aac/2ch/44100/loud+loop", EncodeType::AAC_M4A, 2, 44100, 2, true},
    {"wav16/2ch/48000/tones+loop", EncodeType::WAV16, 2, 48000, 0, true},
    {"wav24/1ch/44100/sweep", EncodeType::WAV24, 1, 44100, 3, false},
    {"wav32f/2ch/48000/loud", EncodeType::WAV32f, 2, 48000, 2, false},
};

const std::vector<std::pair<std::string, std::string>> kEncodedExpected = {
    {"zel/2ch/48000/tones", "135174:bd001397d0b50f98"},
    {"zel/1ch/44100/quiet+loop", "49692:0f002f1a604ba1c7"},
    {"zel/2ch/44100/loud", "124194:f4ca9def5a33d0ba"},
    {"zel/1ch/48000/sweep+loop", "54066:70264bbcb12c567b"},
    {"opus/2ch/48000/tones", "31288:19345b8eb1fa62c9"},
    {"opus/1ch/48000/sweep+loop", "21223:5ea8dc19e3081eef"},
    {"opus/2ch/44100/loud", "31288:81c7d4887f238369"},
    {"opus/1ch/44100/quiet", "26248:bf163c92e4dcd00d"},
    {"aac/2ch/48000/tones", "62166:e254cf7bd56ece3c"},
    {"aac/1ch/44100/sweep", "31917:34f972adff4c462c"},
    {"aac/2ch/44100/loud+loop", "49431:dbddbeced25ba54f"},
    {"wav16/2ch/48000/tones+loop", "385060:4df57060b3073363"},
    {"wav24/1ch/44100/sweep", "332041:b76cc80cce4ed8b4"},
    {"wav32f/2ch/48000/loud", "961676:cd70e75214b4f519"},
};

// libopus's band search divides by the processor's approximate reciprocal,
// whose last bits differ between processor makers, so its encodes differ
// too: the Opus rows have one set of bytes per kind of processor met, and a
// run matches one set in every row.
const std::map<std::string, std::string> kOpusOnOtherProcessors = {
    {"opus/2ch/48000/tones", "31288:abcfbc2ee67a2d65"},
    {"opus/1ch/48000/sweep+loop", "21223:79ef7c492ad9e05f"},
    {"opus/2ch/44100/loud", "31288:d1f1d83453ea0d3c"},
    {"opus/1ch/44100/quiet", "26248:c0a1fcbd7d2d22a0"},
};

class EncodedBytes : public ::testing::Test {
protected:
    void SetUp() override { LoadEncoderLibraries(); }

    std::string Encode(const EncodeCase& c)
    {
        QTemporaryDir dir;
        const std::string source = dir.path().toStdString() + "/source/tone.wav";
        QDir().mkpath(dir.path() + "/source");
        const std::string cache = dir.path().toStdString() + "/Game_Cache";
        const std::int64_t frames = c.Rate * 5 / 2 + 77;
        EXPECT_TRUE(FileUtility::WriteAllBytes(
            source, QivTest::MakeWaveImage(c.Rate, c.Channels, 16, frames, [&c](std::int64_t f, std::int32_t ch) {
                return Signal(c.Kind, f, ch);
            })));
        QivTest::OwnedTree tree{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
        auto* project = AddNode<KfOoProjectV2>(tree.get(), "Project");
        auto* folder = AddNode<KfOoWaveformFolder>(tree.get(), "Materials");
        auto* wave = AddNode<KfOoWaveform>(folder, "tone.wav");
        auto target = std::make_unique<KfOoTargetConfigPc>();
        QivTest::UsePlainEncodeSettings(*target, c.Type, {folder, wave});
        wave->SetSrcFileAbsolutePath(source);
        wave->SetSrcFilePath("source/tone.wav");
        wave->SetSamplingRate(std::uint32_t(c.Rate));
        wave->SetChannels(std::uint16_t(c.Channels));
        wave->SetBitsPerSamples(16);
        wave->SetSampleFrames(frames);
        wave->SetChannelConfiguration(c.Channels == 1 ? ChannelConfiguration::Mono : ChannelConfiguration::Stereo);
        if (c.Loop) {
            wave->SetReloopEnableFlag(true);
            wave->SetReloopType(KfOoWaveformEncodeParam::LoopType::Loop);
            wave->SetReloopStart(c.Rate / 3);
            wave->SetReloopEnd(c.Rate * 2);
        }
        WaveformEncodeSetting setting(wave, nullptr, nullptr, target.get());
        UpdateWaveformEncodeSetting(setting, project, nullptr, cache, false);
        setting.Key = c.Type == EncodeType::ZEL ? 0x1234ABCD5678EF01ull : 0;
        MaterialEncoder encoder;
        const EncodeResultPair result = encoder.EncodeMaterial(setting);
        if (result.Type != 0)
            return "failed " + std::to_string(result.Type) + "/" + std::to_string(result.Code);
        QFile file(QString::fromStdString(setting.OutputPath));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return Digest(file.readAll());
    }
};

TEST_F(EncodedBytes, EveryCodecWritesItsPinnedBytes)
{
    ASSERT_TRUE(EncoderLibraryRegistry::Instance().IsLibraryLoaded("QivAACEncoder"));
    if (!Printing()) {
        ASSERT_EQ(kEncodedExpected.size(), std::size(kEncodes));
    }
    std::size_t otherProcessorRows = 0;
    for (std::size_t i = 0; i < std::size(kEncodes); ++i) {
        const std::string answer = Encode(kEncodes[i]);
        if (Printing()) {
            std::printf("    {\"%s\", \"%s\"},\n", kEncodes[i].Name, answer.c_str());
            continue;
        }
        EXPECT_EQ(kEncodedExpected[i].first, kEncodes[i].Name);
        const auto other = kOpusOnOtherProcessors.find(kEncodes[i].Name);
        if (other != kOpusOnOtherProcessors.end() && answer == other->second) {
            ++otherProcessorRows;
            continue;
        }
        EXPECT_EQ(answer, kEncodedExpected[i].second) << kEncodes[i].Name;
    }
    // One processor gives one set: a mix is a change of what is written.
    if (otherProcessorRows != 0) {
        EXPECT_EQ(otherProcessorRows, kOpusOnOtherProcessors.size());
    }
}

// The frame encoder alone, on inputs that reach every branch of its scale
// search: silence, values near zero, full scale, clipping past it, and
// every channel count; its vectorised and scalar searches alike.
const std::vector<std::pair<std::string, std::string>> kZelCoreExpected = {
    {"1ch/kind0", "33530:b8784fc5419c2198"},
    {"1ch/kind1", "33642:262a7e88aeefcaee"},
    {"1ch/kind2", "33822:cb943eaa5981cc84"},
    {"1ch/kind3", "31550:8bf54fc4d28b06f9"},
    {"2ch/kind0", "70002:019c6c00832c5aa8"},
    {"2ch/kind1", "70262:63225d406c32a442"},
    {"2ch/kind2", "70586:db694507426028f3"},
    {"2ch/kind3", "66042:a4abcb1a6b369a94"},
    {"3ch/kind0", "109482:5a1f49b19f13cf2d"},
    {"3ch/kind1", "109872:ba7a4ed41daec303"},
    {"3ch/kind2", "110358:059b523fff6fe2a7"},
    {"3ch/kind3", "103596:26dd2f76e03ad5ea"},
    {"4ch/kind0", "152042:6e6900ca81a65786"},
    {"4ch/kind1", "152490:b192ca7229fc61ba"},
    {"4ch/kind2", "153210:2dd8b654f66334be"},
    {"4ch/kind3", "144122:53937d7b3f4c2177"},
    {"5ch/kind0", "197556:5a33104bacae0bde"},
    {"5ch/kind1", "198206:defad93445bc6859"},
    {"5ch/kind2", "199016:2b3451b444b4ad2b"},
    {"5ch/kind3", "187656:0b46dab0a068284b"},
    {"6ch/kind0", "246078:78022dd318180b94"},
    {"6ch/kind1", "246858:313d233c506ded38"},
    {"6ch/kind2", "247830:3522ca5683d19d92"},
    {"6ch/kind3", "234306:af065b71f67d163f"},
    {"7ch/kind0", "297734:ccf88fd92e25c950"},
    {"7ch/kind1", "298644:2f2d1ba6b0433cee"},
    {"7ch/kind2", "299778:b4bf9c1da36b920c"},
    {"7ch/kind3", "283874:5d075205e78dc97c"},
    {"8ch/kind0", "352290:bb6b1aa35c2bb698"},
    {"8ch/kind1", "353330:759c6d7b2af12b8e"},
    {"8ch/kind2", "354626:8934271a7c0cf2ab"},
    {"8ch/kind3", "336450:252a19fe360812e9"},
};

TEST(ZelCoreBytes, TheFrameEncoderWritesItsPinnedBytes)
{
    std::vector<std::pair<std::string, std::string>> answers;
    for (int channels = 1; channels <= QivEncoders::Zel::kMaxChannels; ++channels) {
        for (int kind = 0; kind < 4; ++kind) {
            QivEncoders::Zel::ZelInput input;
            input.SamplingRate = kind % 2 == 0 ? 48000 : 44100;
            const std::int64_t frames = 7000 + 331 * channels + 17 * kind;
            input.Channels.assign(std::size_t(channels), std::vector<float>(std::size_t(frames)));
            for (int c = 0; c < channels; ++c) {
                for (std::int64_t f = 0; f < frames; ++f) {
                    float v = float(double(Signal(kind, f * (c + 1), c)) / 2147483648.0);
                    if (kind == 2 && f % 1000 < 3)
                        v = f % 2 == 0 ? 1.5f : -1.5f;
                    if (kind == 1 && f % 777 == 0)
                        v = 1.0e-30f;
                    input.Channels[std::size_t(c)][std::size_t(f)] = v;
                }
            }
            input.Loop = kind != 0;
            input.LoopStart = 1000 + 13 * kind;
            input.LoopEnd = frames - 500;
            input.CutAfterLoopEnd = kind == 3;
            const auto digest = [&](QivEncoders::Zel::ZelSearch search) {
                const QivEncoders::Zel::ZelOutput output = QivEncoders::Zel::EncodeZel(
                    input, QivEncoders::Zel::KeyFromU64(kind == 1 ? 0 : 0x9E3779B97F4A7C15ull), search);
                QByteArray bytes(reinterpret_cast<const char*>(output.Bytes.data()), int(output.Bytes.size()));
                for (const auto& channel : output.Reconstruction)
                    bytes.append(reinterpret_cast<const char*>(channel.data()), int(channel.size() * sizeof(float)));
                return Digest(bytes);
            };
            const std::string name = std::to_string(channels) + "ch/kind" + std::to_string(kind);
            const std::string fastest = digest(QivEncoders::Zel::ZelSearch::Fastest);
            EXPECT_EQ(digest(QivEncoders::Zel::ZelSearch::Scalar), fastest) << name << ": the scalar search differs";
            answers.emplace_back(name, fastest);
        }
    }
    if (Printing()) {
        for (const auto& [name, answer] : answers)
            std::printf("    {\"%s\", \"%s\"},\n", name.c_str(), answer.c_str());
        return;
    }
    EXPECT_EQ(answers, kZelCoreExpected);
}

// The encoder program reads and encodes a block at a time: any cut into
// blocks of whole frames gives the bytes of the whole material.
TEST(ZelCoreBytes, BlocksGiveTheBytesOfTheWhole)
{
    struct Case {
        int channels;
        std::int64_t frames;
        bool loop;
        std::int64_t loopStart, loopEnd;
        bool cut;
        std::int64_t block; // stream samples a block, whole frames
    } cases[] = {
        {2, 100000, false, 0, 0, false, 32},    // a frame a block, past the cutoff trial
        {1, 9001, true, 1013, 8000, false, 96}, // padded to the loop, a short last block
        {3, 20000, true, 17, 12345, true, 4096}, // cut after the loop end
        {2, 20, false, 0, 0, false, 64},        // less than a frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + "ch " + std::to_string(c.frames) + " block " +
                     std::to_string(c.block));
        QivEncoders::Zel::ZelInput input;
        input.SamplingRate = 48000;
        input.Channels.assign(std::size_t(c.channels), std::vector<float>(std::size_t(c.frames)));
        for (int ch = 0; ch < c.channels; ++ch)
            for (std::int64_t f = 0; f < c.frames; ++f)
                input.Channels[std::size_t(ch)][std::size_t(f)] = float(double(Signal(1, f, ch)) / 2147483648.0);
        input.Loop = c.loop;
        input.LoopStart = c.loopStart;
        input.LoopEnd = c.loopEnd;
        input.CutAfterLoopEnd = c.cut;
        const QivEncoders::Zel::ZelKey key = QivEncoders::Zel::KeyFromU64(0x9E3779B97F4A7C15ull);
        const QivEncoders::Zel::ZelOutput whole = QivEncoders::Zel::EncodeZel(input, key);

        const QivEncoders::Zel::ZelLayout layout =
            QivEncoders::Zel::PlanZel(c.frames, c.loop, c.loopStart, c.loopEnd, c.cut);
        // The stream's samples: the padding's silence, then the material.
        std::vector<std::vector<float>> stream(std::size_t(c.channels));
        for (int ch = 0; ch < c.channels; ++ch) {
            stream[std::size_t(ch)].assign(std::size_t(layout.Pad), 0.0f);
            const auto& source = input.Channels[std::size_t(ch)];
            stream[std::size_t(ch)].insert(stream[std::size_t(ch)].end(), source.begin(),
                                           source.begin() + (layout.Total - layout.Pad));
        }
        const auto slice = [&](std::int64_t from, std::int64_t count) {
            std::vector<std::vector<float>> block;
            for (const auto& channel : stream) {
                const std::int64_t end = std::min<std::int64_t>(from + count, std::int64_t(channel.size()));
                block.emplace_back(channel.begin() + std::min(from, end), channel.begin() + end);
            }
            return block;
        };
        QivEncoders::Zel::ZelBlockEncoder encoder(std::size_t(c.channels), input.SamplingRate, layout, key);
        std::vector<std::uint8_t> bytes = encoder.Start(slice(0, encoder.TrialSamples()));
        for (std::int64_t at = 0; at < layout.Total; at += c.block)
            encoder.Encode(slice(at, c.block), bytes);
        const std::vector<std::uint8_t> end = encoder.Finish();
        bytes.insert(bytes.end(), end.begin(), end.end());
        EXPECT_EQ(bytes, whole.Bytes);
    }
}

} // namespace
