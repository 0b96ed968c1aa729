#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WaveTestImages.h"
#include "build/encode/MaterialEncoder.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/support/TreeBuilder.h"

// The prepared files of a table of sources and settings, byte for byte: each
// case's file, loop and log lines are compared with pinned digests, so that
// no change to how the pre-encode works changes what it writes. With
// QIV_PRINT_PREENCODE_DIGESTS set the test prints the table's rows as it
// finds them instead.
namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using Qivx::SprockQt::FileUtility;
using QivTest::AddNode;

// How a source stores its samples.
struct Format {
    const char* Name;
    int Bits;
    bool Float;
};
constexpr Format kFormats[] = {{"u8", 8, false}, {"s16", 16, false}, {"s24", 24, false}, {"s32", 32, false},
                               {"f32", 32, true}};

// The header around the samples: a plain 16-byte "fmt ", an extensible one
// with a LIST chunk of odd size before the samples and a "smpl" chunk after
// them, or frames padded beyond their samples.
enum class Header { Plain, Extensible, Padded };

void Put16(std::vector<unsigned char>& bytes, std::uint32_t value)
{
    bytes.push_back(std::uint8_t(value));
    bytes.push_back(std::uint8_t(value >> 8));
}
void Put32(std::vector<unsigned char>& bytes, std::uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}
void PutTag(std::vector<unsigned char>& bytes, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(tag[i]));
}

// A sample in [-1.2, 1.2]: two tones, a little noise and, now and then, a
// value past full scale or a very small one, different per channel.
double Sample(std::int64_t frame, int channel, std::uint32_t& noise)
{
    noise = noise * 1664525u + 1013904223u;
    const double t = double(frame) / 1000.0;
    double v = 0.6 * std::sin(2.0 * M_PI * (3.0 + channel) * t) + 0.3 * std::sin(2.0 * M_PI * 17.0 * t + channel) +
               0.05 * (double(noise >> 8) / double(1u << 24) - 0.5);
    if (frame % 997 == 5) {
        v = channel == 0 ? 1.2 : -1.2;
    } else if (frame % 541 == 7) {
        v = 1.0e-7 * (channel + 1);
    }
    return v;
}

std::vector<unsigned char> MakeSource(const Format& format, int channels, int rate, std::int64_t frames, Header header)
{
    const int bytesPerSample = format.Bits / 8;
    const int natural = bytesPerSample * channels;
    const int stride = header == Header::Padded ? natural + 2 : natural;
    std::vector<unsigned char> data;
    std::uint32_t noise = 12345u + std::uint32_t(format.Bits * 7 + channels * 3 + rate);
    for (std::int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double v = Sample(f, c, noise);
            if (format.Float) {
                const float value = float(v);
                std::uint32_t raw;
                std::memcpy(&raw, &value, 4);
                Put32(data, raw);
                continue;
            }
            const double top = std::ldexp(1.0, format.Bits - 1);
            const auto q = std::int64_t(std::clamp(std::floor(v * top), -top, top - 1.0));
            const std::uint32_t stored = format.Bits == 8 ? std::uint32_t(q + 128) : std::uint32_t(q);
            for (int b = 0; b < bytesPerSample; ++b) {
                data.push_back(std::uint8_t(stored >> (8 * b)));
            }
        }
        data.insert(data.end(), std::size_t(stride - natural), 0xA5);
    }

    std::vector<unsigned char> body;
    PutTag(body, "WAVE");
    PutTag(body, "fmt ");
    const std::uint16_t tag = format.Float ? 3 : 1;
    if (header == Header::Extensible) {
        Put32(body, 40);
        Put16(body, 0xFFFE);
    } else {
        Put32(body, 16);
        Put16(body, tag);
    }
    Put16(body, std::uint32_t(channels));
    Put32(body, std::uint32_t(rate));
    Put32(body, std::uint32_t(rate * stride));
    Put16(body, std::uint32_t(stride));
    Put16(body, std::uint32_t(format.Bits));
    if (header == Header::Extensible) {
        Put16(body, 22);
        Put16(body, std::uint32_t(format.Bits));
        Put32(body, channels == 1 ? 4 : 3);
        Put16(body, tag);
        const unsigned char guid[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        body.insert(body.end(), guid, guid + 14);
        PutTag(body, "LIST");
        Put32(body, 13);
        PutTag(body, "INFO");
        PutTag(body, "IART");
        Put32(body, 1);
        body.push_back('x');
        body.push_back(0);
    }
    PutTag(body, "data");
    Put32(body, std::uint32_t(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    if ((data.size() & 1) != 0) {
        body.push_back(0);
    }
    if (header == Header::Extensible) {
        PutTag(body, "smpl");
        Put32(body, 36 + 24);
        body.insert(body.end(), 28, 0);
        Put32(body, 1);
        Put32(body, 0);
        Put32(body, 0);
        Put32(body, 0);
        Put32(body, 100);
        Put32(body, 199);
        Put32(body, 0);
        Put32(body, 0);
    }
    std::vector<unsigned char> image;
    PutTag(image, "RIFF");
    Put32(image, std::uint32_t(body.size()));
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

// What a case changes from a plain ZEL encode.
enum Edit : unsigned {
    Loop = 1u << 0,
    Trim = 1u << 1,
    Fade = 1u << 2,
    Silence = 1u << 3,
    Volume = 1u << 4,
    Resample = 1u << 5,
    DownMix = 1u << 6,
    FirstChannel = 1u << 7,
    Wav16 = 1u << 8,
    Opus = 1u << 9,
    Wav32f = 1u << 10,
    Aac = 1u << 11,
    KeepAfterLoop = 1u << 12,
    Xpa = 1u << 13,
    UpMix = 1u << 14,
};

struct Case {
    std::string Name;
    const Format* SourceFormat;
    int Channels;
    int Rate;
    Header SourceHeader;
    unsigned Edits;
};

std::string Hex(const QByteArray& bytes, int length)
{
    return bytes.toHex().left(length).toStdString();
}

class PreEncodeBytes : public ::testing::Test {
protected:
    std::string Run(const Case& c)
    {
        QTemporaryDir dir;
        EXPECT_TRUE(dir.isValid());
        const std::string source = dir.path().toStdString() + "/source/tone.wav";
        QDir().mkpath(dir.path() + "/source");
        const std::string cache = dir.path().toStdString() + "/Game_Cache";
        constexpr std::int64_t kFrames = 3001;
        EXPECT_TRUE(FileUtility::WriteAllBytes(
            source, MakeSource(*c.SourceFormat, c.Channels, c.Rate, kFrames, c.SourceHeader)));

        QivTest::OwnedTree tree{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
        auto* project = AddNode<KfOoProjectV2>(tree.get(), "Project");
        auto* folder = AddNode<KfOoWaveformFolder>(tree.get(), "Materials");
        auto* wave = AddNode<KfOoWaveform>(folder, "tone.wav");
        auto target = std::make_unique<KfOoTargetConfigPc>();
        QivTest::UsePlainEncodeSettings(*target, EncodeType::ZEL, {folder, wave});
        wave->SetSrcFileAbsolutePath(source);
        wave->SetSamplingRate(std::uint32_t(c.Rate));
        wave->SetChannels(std::uint16_t(c.Channels));
        wave->SetBitsPerSamples(std::uint32_t(c.SourceFormat->Bits));
        wave->SetSampleFrames(kFrames);
        wave->SetSourceFileSize(1);
        wave->SetChannelConfiguration(c.Channels == 1 ? ChannelConfiguration::Mono : ChannelConfiguration::Stereo);

        const unsigned e = c.Edits;
        if (e & Loop) {
            wave->SetReloopEnableFlag(true);
            wave->SetReloopType(KfOoWaveformEncodeParam::LoopType::Loop);
            wave->SetReloopStart(1000);
            wave->SetReloopEnd(2500);
        }
        if (e & KeepAfterLoop) {
            wave->SetWaveformAfterLoopEndPosition(EncodingWaveformAfterLoopEndPosition::Include);
        }
        if (e & Wav16)
            wave->SetEncodeType(EncodeType::WAV16);
        if (e & Opus)
            wave->SetEncodeType(EncodeType::SwitchOpus);
        if (e & Wav32f)
            wave->SetEncodeType(EncodeType::WAV32f);
        if (e & Aac)
            wave->SetEncodeType(EncodeType::AAC_M4A);
        if (e & Xpa)
            wave->SetEncodeType(EncodeType::XPA);
        if (e & Volume)
            wave->SetEncodeVolume(0.73f);
        if (e & Resample) {
            target->SetForceResamplingRateEnableFlag(true);
            target->SetForceResamplingRate(c.Rate == 48000 ? 24000 : 32000);
        }
        if (e & DownMix)
            target->SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::MonauralDownMix);
        if (e & FirstChannel)
            wave->SetInputChannelType(InputChannelType::Channel0);
        if (e & UpMix)
            wave->SetChannels(std::uint16_t(c.Channels + 2));

        KfOoCueSynthWaveform* region = nullptr;
        if (e & (Trim | Fade)) {
            region = AddNode<KfOoCueSynthWaveform>(tree.get(), "Region");
            region->SetLinkWaveform(wave);
        }
        const double msPerFrame = 1000.0 / c.Rate;
        if (e & Trim) {
            auto* trimmer = AddNode<KfOoCueSynthWaveformTrimmer>(region, "Trim");
            trimmer->SetTrimmingStartPosition(400 * msPerFrame);
            trimmer->SetTrimmingEndPosition(2700 * msPerFrame);
        }
        if (e & Fade) {
            auto* fade = AddNode<KfOoCueSynthWaveformFade>(region, "Fade");
            fade->SetFadeInTime(300 * msPerFrame);
            fade->SetFadeInCurveType(CurveType::Linear);
            fade->SetFadeOutTime(500 * msPerFrame);
            fade->SetFadeOutCurveType(CurveType::Linear);
        }
        KfOoEncodeJob* job = nullptr;
        if (e & Silence) {
            job = AddNode<KfOoEncodeJob>(tree.get(), "Job");
            AddNode<KfOoEncodeJobParamInsertSilenceIntro>(job, "Intro")->SetSilenceSamples(100);
            AddNode<KfOoEncodeJobParamInsertSilenceOutro>(job, "Outro")->SetSilenceSamples(77);
        }

        WaveformEncodeSetting setting(wave, region, job, target.get());
        UpdateWaveformEncodeSetting(setting, project, nullptr, cache, false);
        MaterialEncoder encoder;
        std::vector<std::string> lines;
        std::string answer;
        std::vector<std::string> messages;
        EncoderMessageList::SetThreadList(&messages);
        try {
            PreEncodeResult result = encoder.PreEncode(setting, lines);
            QFile file(QString::fromStdString(result.PreEncodedPath));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << result.PreEncodedPath;
            const QByteArray bytes = file.readAll();
            file.close();
            EXPECT_TRUE(FileUtility::DeleteFile(result.PreEncodedPath, false));
            answer = std::to_string(bytes.size()) + ":" +
                     Hex(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1), 16) + " loop " +
                     std::to_string(result.LoopStart) + "-" + std::to_string(result.LoopEnd);
        } catch (EncodeResult refused) {
            answer = "refused " + std::to_string(static_cast<int>(refused));
            if (std::getenv("QIV_PRINT_PREENCODE_DIGESTS") != nullptr) {
                for (const std::string& message : messages)
                    std::printf("// %s: %s\n", c.Name.c_str(), message.c_str());
            }
        }
        EncoderMessageList::SetThreadList(nullptr);
        QByteArray text;
        for (const std::string& line : lines) {
            // The cache name holds the temporary folder's path.
            if (line.rfind("unhash cacheName", 0) == 0 || line.rfind("outputName", 0) == 0)
                continue;
            text.append(line.data(), int(line.size()));
            text.append('\n');
        }
        EXPECT_TRUE(QDir(QString::fromStdString(cache)).entryList(QDir::Files).isEmpty()) << c.Name;
        return answer + " lines " + Hex(QCryptographicHash::hash(text, QCryptographicHash::Sha1), 8);
    }
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    const struct {
        const char* Name;
        unsigned Edits;
    } basics[] = {{"plain", 0}, {"loop", Loop}, {"trim", Trim}, {"loop+trim", Loop | Trim}};
    for (const Format& format : kFormats) {
        for (int channels : {1, 2}) {
            for (int rate : {44100, 48000}) {
                for (const auto& basic : basics) {
                    cases.push_back({std::string(format.Name) + "/" + std::to_string(channels) + "ch/" +
                                         std::to_string(rate) + "/" + basic.Name,
                                     &format, channels, rate, Header::Plain, basic.Edits});
                }
            }
        }
    }
    const struct {
        const char* Name;
        unsigned Edits;
    } extras[] = {
        {"fade+volume", Fade | Volume},
        {"silence", Silence},
        {"silence+loop", Silence | Loop},
        {"resample", Resample},
        {"resample+loop+trim", Resample | Loop | Trim},
        {"downmix", DownMix},
        {"first-channel", FirstChannel},
        {"upmix", UpMix | Xpa},
        {"wav16+loop", Wav16 | Loop | KeepAfterLoop},
        {"wav16+loop+cut", Wav16 | Loop},
        {"opus+loop", Opus | Loop},
        {"opus", Opus},
        {"wav32f", Wav32f},
        {"wav32f+loop+trim+fade", Wav32f | Loop | Trim | Fade},
        {"aac+volume", Aac | Volume},
        {"xpa+loop", Xpa | Loop},
        {"everything", Loop | Trim | Fade | Silence | Volume | Resample | Opus},
    };
    const struct {
        const Format* SourceFormat;
        int Channels;
        int Rate;
    } sources[] = {{&kFormats[0], 1, 48000}, {&kFormats[1], 2, 48000}, {&kFormats[2], 1, 44100},
                   {&kFormats[3], 2, 44100}, {&kFormats[4], 2, 48000}, {&kFormats[4], 1, 44100}};
    for (const auto& source : sources) {
        for (const auto& extra : extras) {
            if ((extra.Edits & (DownMix | FirstChannel)) != 0 && source.Channels == 1)
                continue;
            cases.push_back({std::string(source.SourceFormat->Name) + "/" + std::to_string(source.Channels) + "ch/" +
                                 std::to_string(source.Rate) + "/" + extra.Name,
                             source.SourceFormat, source.Channels, source.Rate, Header::Plain, extra.Edits});
        }
    }
    for (Header header : {Header::Extensible, Header::Padded}) {
        const char* name = header == Header::Extensible ? "extensible" : "padded";
        for (const Format& format : kFormats) {
            for (unsigned edits : {0u, unsigned(Loop | Wav16), unsigned(Trim)}) {
                cases.push_back({std::string(format.Name) + "/2ch/48000/" + name + "/" + std::to_string(edits),
                                 &format, 2, 48000, header, edits});
            }
        }
    }
    return cases;
}

struct Expected {
    const char* Name;
    const char* Answer;
};

// The pinned digests, one row per case of Cases().
const std::vector<Expected> kExpected = {
    {"u8/1ch/44100/plain", "3081:6bf6a6e49ced3f75 loop 0-0 lines d27819ee"},
    {"u8/1ch/44100/loop", "2672:8409b26c5ddd39c6 loop 1000-2500 lines ccd5f7f0"},
    {"u8/1ch/44100/trim", "2381:ed064cf9812fffb6 loop 0-0 lines cf48518d"},
    {"u8/1ch/44100/loop+trim", "2256:dc8f7aea244168b3 loop 600-2100 lines 0e52203c"},
    {"u8/1ch/48000/plain", "3081:1b1d222b11c3a423 loop 0-0 lines d27819ee"},
    {"u8/1ch/48000/loop", "2672:2245cbf9e63aadd7 loop 1000-2500 lines ccd5f7f0"},
    {"u8/1ch/48000/trim", "2381:15e02d13de4cbd90 loop 0-0 lines 6f7e5dcb"},
    {"u8/1ch/48000/loop+trim", "2256:e491ea5bb17bcb46 loop 600-2100 lines c55c3c88"},
    {"u8/2ch/44100/plain", "6082:cce751440a6a45ec loop 0-0 lines d27819ee"},
    {"u8/2ch/44100/loop", "5264:c6788f4ecce078d2 loop 1000-2500 lines ccd5f7f0"},
    {"u8/2ch/44100/trim", "4682:d35b74f873c92bb4 loop 0-0 lines cf48518d"},
    {"u8/2ch/44100/loop+trim", "4432:721f89de762e8953 loop 600-2100 lines 0e52203c"},
    {"u8/2ch/48000/plain", "6082:315d372d56d5a3ae loop 0-0 lines d27819ee"},
    {"u8/2ch/48000/loop", "5264:ae5d07078e023f6c loop 1000-2500 lines ccd5f7f0"},
    {"u8/2ch/48000/trim", "4682:60410ff2d14ffb96 loop 0-0 lines 6f7e5dcb"},
    {"u8/2ch/48000/loop+trim", "4432:1e3380a4888e7d0d loop 600-2100 lines c55c3c88"},
    {"s16/1ch/44100/plain", "6082:c25203021c790233 loop 0-0 lines d27819ee"},
    {"s16/1ch/44100/loop", "5264:d29c7f3d34904788 loop 1000-2500 lines ccd5f7f0"},
    {"s16/1ch/44100/trim", "4682:cb37819e618c4cbc loop 0-0 lines cf48518d"},
    {"s16/1ch/44100/loop+trim", "4432:b117bfdebcf1a627 loop 600-2100 lines 0e52203c"},
    {"s16/1ch/48000/plain", "6082:4e5dfa5bfe4029d1 loop 0-0 lines d27819ee"},
    {"s16/1ch/48000/loop", "5264:1bb831d193a66aaf loop 1000-2500 lines ccd5f7f0"},
    {"s16/1ch/48000/trim", "4682:e3c3c37cca18796c loop 0-0 lines 6f7e5dcb"},
    {"s16/1ch/48000/loop+trim", "4432:33df62601da59a3d loop 600-2100 lines c55c3c88"},
    {"s16/2ch/44100/plain", "12084:232c5172b7f0133a loop 0-0 lines d27819ee"},
    {"s16/2ch/44100/loop", "10448:27dfd9f116f97097 loop 1000-2500 lines ccd5f7f0"},
    {"s16/2ch/44100/trim", "9284:618efa918d123125 loop 0-0 lines cf48518d"},
    {"s16/2ch/44100/loop+trim", "8784:881832bbe7e81ebd loop 600-2100 lines 0e52203c"},
    {"s16/2ch/48000/plain", "12084:725da5eec9017472 loop 0-0 lines d27819ee"},
    {"s16/2ch/48000/loop", "10448:b5f061589ce3da1a loop 1000-2500 lines ccd5f7f0"},
    {"s16/2ch/48000/trim", "9284:e712adbb8d2ab4e2 loop 0-0 lines 6f7e5dcb"},
    {"s16/2ch/48000/loop+trim", "8784:d308d8960d1f42f7 loop 600-2100 lines c55c3c88"},
    {"s24/1ch/44100/plain", "9083:01fe1d5b2368927a loop 0-0 lines d27819ee"},
    {"s24/1ch/44100/loop", "7856:67950433cf254c22 loop 1000-2500 lines ccd5f7f0"},
    {"s24/1ch/44100/trim", "6983:801d38c151fe703e loop 0-0 lines cf48518d"},
    {"s24/1ch/44100/loop+trim", "6608:c5d769540796f6e4 loop 600-2100 lines 0e52203c"},
    {"s24/1ch/48000/plain", "9083:f383bdd37e31037f loop 0-0 lines d27819ee"},
    {"s24/1ch/48000/loop", "7856:70ff845e76325242 loop 1000-2500 lines ccd5f7f0"},
    {"s24/1ch/48000/trim", "6983:0d7dba31d3202480 loop 0-0 lines 6f7e5dcb"},
    {"s24/1ch/48000/loop+trim", "6608:63953a60b6198e18 loop 600-2100 lines c55c3c88"},
    {"s24/2ch/44100/plain", "18086:4daa98b2f5ffb497 loop 0-0 lines d27819ee"},
    {"s24/2ch/44100/loop", "15632:659253b0df7d2483 loop 1000-2500 lines ccd5f7f0"},
    {"s24/2ch/44100/trim", "13886:ec71a4da986cd3a5 loop 0-0 lines cf48518d"},
    {"s24/2ch/44100/loop+trim", "13136:2d00a62cb2f7502c loop 600-2100 lines 0e52203c"},
    {"s24/2ch/48000/plain", "18086:f38d577c480b1146 loop 0-0 lines d27819ee"},
    {"s24/2ch/48000/loop", "15632:4f7f3827a92c8e69 loop 1000-2500 lines ccd5f7f0"},
    {"s24/2ch/48000/trim", "13886:1095f7dc836500f9 loop 0-0 lines 6f7e5dcb"},
    {"s24/2ch/48000/loop+trim", "13136:95fc93d4c76dcc1b loop 600-2100 lines c55c3c88"},
    {"s32/1ch/44100/plain", "9083:b21aa68fd989d562 loop 0-0 lines ed3df72a"},
    {"s32/1ch/44100/loop", "7856:603db8fea768f3b7 loop 1000-2500 lines ba2a69fd"},
    {"s32/1ch/44100/trim", "6983:c7e9353cbfd45b71 loop 0-0 lines 27cbbaeb"},
    {"s32/1ch/44100/loop+trim", "6608:76f5a76117a11cdb loop 600-2100 lines 6775c3a6"},
    {"s32/1ch/48000/plain", "9083:9b1b3b20a2cdbe6b loop 0-0 lines ed3df72a"},
    {"s32/1ch/48000/loop", "7856:0a630938c125d9b0 loop 1000-2500 lines ba2a69fd"},
    {"s32/1ch/48000/trim", "6983:e4d131da96e597f3 loop 0-0 lines 1ee62e84"},
    {"s32/1ch/48000/loop+trim", "6608:df97edc8ecde8137 loop 600-2100 lines 1e991caa"},
    {"s32/2ch/44100/plain", "18086:c4436c047360bfbc loop 0-0 lines ed3df72a"},
    {"s32/2ch/44100/loop", "15632:438329cf39ec6e7a loop 1000-2500 lines ba2a69fd"},
    {"s32/2ch/44100/trim", "13886:6ff44a0f6f03afc3 loop 0-0 lines 27cbbaeb"},
    {"s32/2ch/44100/loop+trim", "13136:f9080a7a0df8c725 loop 600-2100 lines 6775c3a6"},
    {"s32/2ch/48000/plain", "18086:bd274821b87eb740 loop 0-0 lines ed3df72a"},
    {"s32/2ch/48000/loop", "15632:9b7f896890afde69 loop 1000-2500 lines ba2a69fd"},
    {"s32/2ch/48000/trim", "13886:df92684ce8a3c0ae loop 0-0 lines 1ee62e84"},
    {"s32/2ch/48000/loop+trim", "13136:eddc9a7ac316cd01 loop 600-2100 lines 1e991caa"},
    {"f32/1ch/44100/plain", "9083:cb8997cab9e9c8df loop 0-0 lines ed3df72a"},
    {"f32/1ch/44100/loop", "7856:4fb37cc303d86357 loop 1000-2500 lines ba2a69fd"},
    {"f32/1ch/44100/trim", "6983:8fe76c28e7f221f8 loop 0-0 lines 27cbbaeb"},
    {"f32/1ch/44100/loop+trim", "6608:e0662bba563bfeb5 loop 600-2100 lines 6775c3a6"},
    {"f32/1ch/48000/plain", "9083:1e0d3f53edb3a1c9 loop 0-0 lines ed3df72a"},
    {"f32/1ch/48000/loop", "7856:c56349fc50e28c6f loop 1000-2500 lines ba2a69fd"},
    {"f32/1ch/48000/trim", "6983:6838b257eda517b2 loop 0-0 lines 1ee62e84"},
    {"f32/1ch/48000/loop+trim", "6608:80c3a67ddee5a0ce loop 600-2100 lines 1e991caa"},
    {"f32/2ch/44100/plain", "18086:14a1a961fdc9f899 loop 0-0 lines ed3df72a"},
    {"f32/2ch/44100/loop", "15632:18ec5613fec51f1e loop 1000-2500 lines ba2a69fd"},
    {"f32/2ch/44100/trim", "13886:998b143be3597ef1 loop 0-0 lines 27cbbaeb"},
    {"f32/2ch/44100/loop+trim", "13136:af43aa3ff347dacc loop 600-2100 lines 6775c3a6"},
    {"f32/2ch/48000/plain", "18086:751b6b19e5989c57 loop 0-0 lines ed3df72a"},
    {"f32/2ch/48000/loop", "15632:38ddc166e75ad317 loop 1000-2500 lines ba2a69fd"},
    {"f32/2ch/48000/trim", "13886:72ffe0568d8c2361 loop 0-0 lines 1ee62e84"},
    {"f32/2ch/48000/loop+trim", "13136:e795c5eaa324a211 loop 600-2100 lines 1e991caa"},
    {"u8/1ch/48000/fade+volume", "3081:f434f41666c185f4 loop 0-0 lines d641afee"},
    {"u8/1ch/48000/silence", "3258:caa3392ba05985f7 loop 100-100 lines b30ddfe2"},
    {"u8/1ch/48000/silence+loop", "2772:21ab8f84a533af24 loop 1100-2600 lines bfcb60a3"},
    {"u8/1ch/48000/resample", "1581:fe6f046751f88b2c loop 0-0 lines 4811be23"},
    {"u8/1ch/48000/resample+loop+trim", "1168:3063c6a6a3601cbe loop 300-1050 lines a8b0eb8c"},
    {"u8/1ch/48000/upmix", "3081:1b1d222b11c3a423 loop 0-0 lines d27819ee"},
    {"u8/1ch/48000/wav16+loop", "3114:fb0abbed3fbf0c1c loop 1000-2500 lines d27819ee"},
    {"u8/1ch/48000/wav16+loop+cut", "2612:d083c556e6051029 loop 1000-2500 lines ccd5f7f0"},
    {"u8/1ch/48000/opus+loop", "2928:94179fefdbe06d9f loop 1000-2500 lines ccd5f7f0"},
    {"u8/1ch/48000/opus", "3046:ede83b98a61dafdd loop 0-0 lines d27819ee"},
    {"u8/1ch/48000/wav32f", "3046:ede83b98a61dafdd loop 0-0 lines d27819ee"},
    {"u8/1ch/48000/wav32f+loop+trim+fade", "2212:951742c69f23385e loop 600-2100 lines 8f2b2b2d"},
    {"u8/1ch/48000/aac+volume", "3046:83ef767df8e90f43 loop 0-0 lines a0df8120"},
    {"u8/1ch/48000/xpa+loop", "2580:783d26b961c5bd27 loop 1000-2500 lines ccd5f7f0"},
    {"u8/1ch/48000/everything", "1378:a1216e2b43a125f7 loop 350-1100 lines 20912113"},
    {"s16/2ch/48000/fade+volume", "12084:aea1863d3f0bf808 loop 0-0 lines d641afee"},
    {"s16/2ch/48000/silence", "12792:f33f389b9794e0a8 loop 100-100 lines b30ddfe2"},
    {"s16/2ch/48000/silence+loop", "10848:0d08c1ff276c6e18 loop 1100-2600 lines bfcb60a3"},
    {"s16/2ch/48000/resample", "6084:7abba1193e168795 loop 0-0 lines 4811be23"},
    {"s16/2ch/48000/resample+loop+trim", "4432:a66b88c7f819360e loop 300-1050 lines a8b0eb8c"},
    {"s16/2ch/48000/downmix", "6082:873296a519242cdf loop 0-0 lines 5cff4032"},
    {"s16/2ch/48000/first-channel", "6082:0afbf3231ec2ad7f loop 0-0 lines 5cff4032"},
    {"s16/2ch/48000/upmix", "12084:725da5eec9017472 loop 0-0 lines d27819ee"},
    {"s16/2ch/48000/wav16+loop", "12116:7636b198663ae799 loop 1000-2500 lines d27819ee"},
    {"s16/2ch/48000/wav16+loop+cut", "10112:e48ff2248fc6625f loop 1000-2500 lines ccd5f7f0"},
    {"s16/2ch/48000/opus+loop", "11376:5172d75b0883973c loop 1000-2500 lines ccd5f7f0"},
    {"s16/2ch/48000/opus", "12048:16d9be52bbc61955 loop 0-0 lines d27819ee"},
    {"s16/2ch/48000/wav32f", "12048:16d9be52bbc61955 loop 0-0 lines d27819ee"},
    {"s16/2ch/48000/wav32f+loop+trim+fade", "8512:0e589ce397f5761f loop 600-2100 lines 8f2b2b2d"},
    {"s16/2ch/48000/aac+volume", "12048:de4fff338e887c36 loop 0-0 lines a0df8120"},
    {"s16/2ch/48000/xpa+loop", "10080:1facab16514ada0c loop 1000-2500 lines ccd5f7f0"},
    {"s16/2ch/48000/everything", "5176:4aad24a57873f361 loop 350-1100 lines 20912113"},
    {"s24/1ch/44100/fade+volume", "9083:eec029f1e37cab43 loop 0-0 lines 64112868"},
    {"s24/1ch/44100/silence", "9614:63219e44dfe592e5 loop 100-100 lines b30ddfe2"},
    {"s24/1ch/44100/silence+loop", "8156:de14e2b52f8249a1 loop 1100-2600 lines bfcb60a3"},
    {"s24/1ch/44100/resample", "6614:53568c44bbf3de8c loop 0-0 lines bc8cbc26"},
    {"s24/1ch/44100/resample+loop+trim", "4817:91d70a21a63c43f7 loop 435-1524 lines 168a2f5e"},
    {"s24/1ch/44100/upmix", "9083:01fe1d5b2368927a loop 0-0 lines d27819ee"},
    {"s24/1ch/44100/wav16+loop", "9116:29ef657714a07345 loop 1000-2500 lines d27819ee"},
    {"s24/1ch/44100/wav16+loop+cut", "7612:43473eba837cbb21 loop 1000-2500 lines ccd5f7f0"},
    {"s24/1ch/44100/opus+loop", "9308:7f3bec2961fe660a loop 1088-2721 lines cc5d54e0"},
    {"s24/1ch/44100/opus", "9842:e31dfc6b00f8a23d loop 0-0 lines a3d8ca45"},
    {"s24/1ch/44100/wav32f", "9048:b594a00aa45120e5 loop 0-0 lines d27819ee"},
    {"s24/1ch/44100/wav32f+loop+trim+fade", "6412:9fb3d61382b0b825 loop 600-2100 lines 1c174989"},
    {"s24/1ch/44100/aac+volume", "9048:6b9c1cf957874780 loop 0-0 lines a0df8120"},
    {"s24/1ch/44100/xpa+loop", "7580:137bd6cf1b88b8e0 loop 1000-2500 lines ccd5f7f0"},
    {"s24/1ch/44100/everything", "4246:e276faee56bee054 loop 381-1197 lines d649fe29"},
    {"s32/2ch/44100/fade+volume", "18086:1bd3a153f642c0c2 loop 0-0 lines a7f8ed12"},
    {"s32/2ch/44100/silence", "19148:2480a008efd746ca loop 100-100 lines e9636930"},
    {"s32/2ch/44100/silence+loop", "16232:2f938345d978af35 loop 1100-2600 lines fad62127"},
    {"s32/2ch/44100/resample", "13148:37351b3a99f499d1 loop 0-0 lines 7b7c2521"},
    {"s32/2ch/44100/resample+loop+trim", "9554:94d72d97b84c29e3 loop 435-1524 lines 50807886"},
    {"s32/2ch/44100/downmix", "9083:24f2fc9f972f23f3 loop 0-0 lines ab8401be"},
    {"s32/2ch/44100/first-channel", "9083:5cf26bdc9c97d800 loop 0-0 lines ab8401be"},
    {"s32/2ch/44100/upmix", "18086:c4436c047360bfbc loop 0-0 lines ed3df72a"},
    {"s32/2ch/44100/wav16+loop", "18118:4192117636559ec1 loop 1000-2500 lines ed3df72a"},
    {"s32/2ch/44100/wav16+loop+cut", "15112:a57000eba4e44e6d loop 1000-2500 lines ba2a69fd"},
    {"s32/2ch/44100/opus+loop", "18502:94200480665dddfc loop 1088-2721 lines 2a63a342"},
    {"s32/2ch/44100/opus", "19640:036f54d07522e6e2 loop 0-0 lines 348dc1ac"},
    {"s32/2ch/44100/wav32f", "24052:9f668d05d9e2b9ae loop 0-0 lines d27819ee"},
    {"s32/2ch/44100/wav32f+loop+trim+fade", "16912:b677e3a5ed8ed559 loop 600-2100 lines 1c174989"},
    {"s32/2ch/44100/aac+volume", "18050:eac18da9f9d662e5 loop 0-0 lines d192a16f"},
    {"s32/2ch/44100/xpa+loop", "15080:4d3ca4d2d3fdbf65 loop 1000-2500 lines ba2a69fd"},
    {"s32/2ch/44100/everything", "8380:c78a9886e39a03dd loop 381-1197 lines e516cd71"},
    {"f32/2ch/48000/fade+volume", "18086:cad4491b44f4df31 loop 0-0 lines 47b09fdd"},
    {"f32/2ch/48000/silence", "19148:9c305204618ce981 loop 100-100 lines e9636930"},
    {"f32/2ch/48000/silence+loop", "16232:d239b725eed52de9 loop 1100-2600 lines fad62127"},
    {"f32/2ch/48000/resample", "9086:9e2f400871debf07 loop 0-0 lines 5e0f1411"},
    {"f32/2ch/48000/resample+loop+trim", "6608:6cc0c81f4cb3dc74 loop 300-1050 lines 7ebc3a9c"},
    {"f32/2ch/48000/downmix", "9083:ff47f74b33258b36 loop 0-0 lines ab8401be"},
    {"f32/2ch/48000/first-channel", "9083:4d43e209bde0f025 loop 0-0 lines ab8401be"},
    {"f32/2ch/48000/upmix", "18086:751b6b19e5989c57 loop 0-0 lines ed3df72a"},
    {"f32/2ch/48000/wav16+loop", "18118:eae8ed1858b994f8 loop 1000-2500 lines ed3df72a"},
    {"f32/2ch/48000/wav16+loop+cut", "15112:c8c20bff40058629 loop 1000-2500 lines ba2a69fd"},
    {"f32/2ch/48000/opus+loop", "17008:3381f8b19d2520e5 loop 1000-2500 lines ba2a69fd"},
    {"f32/2ch/48000/opus", "18050:19d7816dab7d6eae loop 0-0 lines ed3df72a"},
    {"f32/2ch/48000/wav32f", "24052:170d7f3bc675effa loop 0-0 lines d27819ee"},
    {"f32/2ch/48000/wav32f+loop+trim+fade", "16912:720ab4ec9c99eccc loop 600-2100 lines 8f2b2b2d"},
    {"f32/2ch/48000/aac+volume", "18050:10078301b317dfe3 loop 0-0 lines d192a16f"},
    {"f32/2ch/48000/xpa+loop", "15080:38b4c01e5feae7b6 loop 1000-2500 lines ba2a69fd"},
    {"f32/2ch/48000/everything", "7708:bbded11f539e5704 loop 350-1100 lines 24038a33"},
    {"f32/1ch/44100/fade+volume", "9083:c5d3666b144a830f loop 0-0 lines a7f8ed12"},
    {"f32/1ch/44100/silence", "9614:c23c066a06c26842 loop 100-100 lines e9636930"},
    {"f32/1ch/44100/silence+loop", "8156:c6ef7fc76718f2f7 loop 1100-2600 lines fad62127"},
    {"f32/1ch/44100/resample", "6614:372e2e5949a41e07 loop 0-0 lines 7b7c2521"},
    {"f32/1ch/44100/resample+loop+trim", "4817:74e9fd939b293461 loop 435-1524 lines 50807886"},
    {"f32/1ch/44100/upmix", "9083:cb8997cab9e9c8df loop 0-0 lines ed3df72a"},
    {"f32/1ch/44100/wav16+loop", "9116:39dc7e8c859f9c75 loop 1000-2500 lines ed3df72a"},
    {"f32/1ch/44100/wav16+loop+cut", "7612:ae5791298459c35c loop 1000-2500 lines ba2a69fd"},
    {"f32/1ch/44100/opus+loop", "9308:11fce0f5c70f14bc loop 1088-2721 lines 2a63a342"},
    {"f32/1ch/44100/opus", "9842:b1664fc4068fbbaa loop 0-0 lines 348dc1ac"},
    {"f32/1ch/44100/wav32f", "12048:7e3196acd96b5593 loop 0-0 lines d27819ee"},
    {"f32/1ch/44100/wav32f+loop+trim+fade", "8512:1643426212bb2e65 loop 600-2100 lines 1c174989"},
    {"f32/1ch/44100/aac+volume", "9048:aaaaed5436fddce5 loop 0-0 lines d192a16f"},
    {"f32/1ch/44100/xpa+loop", "7580:9cb4658cd687c71b loop 1000-2500 lines ba2a69fd"},
    {"f32/1ch/44100/everything", "4246:c9d69938f4754f6c loop 381-1197 lines e516cd71"},
    {"u8/2ch/48000/extensible/0", "6128:1d4635d22f57fa2b loop 0-0 lines d27819ee"},
    {"u8/2ch/48000/extensible/257", "5112:bb25136805a52756 loop 1000-2500 lines ccd5f7f0"},
    {"u8/2ch/48000/extensible/2", "4682:60410ff2d14ffb96 loop 0-0 lines 6f7e5dcb"},
    {"s16/2ch/48000/extensible/0", "12130:97ac69ba9bbd03c3 loop 0-0 lines d27819ee"},
    {"s16/2ch/48000/extensible/257", "10112:e48ff2248fc6625f loop 1000-2500 lines ccd5f7f0"},
    {"s16/2ch/48000/extensible/2", "9284:e712adbb8d2ab4e2 loop 0-0 lines 6f7e5dcb"},
    {"s24/2ch/48000/extensible/0", "18132:4ae05f68644f7f56 loop 0-0 lines d27819ee"},
    {"s24/2ch/48000/extensible/257", "15112:5cce7de534a56eb6 loop 1000-2500 lines ccd5f7f0"},
    {"s24/2ch/48000/extensible/2", "13886:1095f7dc836500f9 loop 0-0 lines 6f7e5dcb"},
    {"s32/2ch/48000/extensible/0", "18086:bd274821b87eb740 loop 0-0 lines ed3df72a"},
    {"s32/2ch/48000/extensible/257", "15112:d843db6cdb29e176 loop 1000-2500 lines ba2a69fd"},
    {"s32/2ch/48000/extensible/2", "13886:df92684ce8a3c0ae loop 0-0 lines 1ee62e84"},
    {"f32/2ch/48000/extensible/0", "18086:751b6b19e5989c57 loop 0-0 lines ed3df72a"},
    {"f32/2ch/48000/extensible/257", "15112:c8c20bff40058629 loop 1000-2500 lines ba2a69fd"},
    {"f32/2ch/48000/extensible/2", "13886:72ffe0568d8c2361 loop 0-0 lines 1ee62e84"},
    {"u8/2ch/48000/padded/0", "6082:315d372d56d5a3ae loop 0-0 lines d27819ee"},
    {"u8/2ch/48000/padded/257", "5112:bb25136805a52756 loop 1000-2500 lines ccd5f7f0"},
    {"u8/2ch/48000/padded/2", "4682:60410ff2d14ffb96 loop 0-0 lines 6f7e5dcb"},
    {"s16/2ch/48000/padded/0", "12084:725da5eec9017472 loop 0-0 lines d27819ee"},
    {"s16/2ch/48000/padded/257", "10112:e48ff2248fc6625f loop 1000-2500 lines ccd5f7f0"},
    {"s16/2ch/48000/padded/2", "9284:e712adbb8d2ab4e2 loop 0-0 lines 6f7e5dcb"},
    {"s24/2ch/48000/padded/0", "18086:f38d577c480b1146 loop 0-0 lines d27819ee"},
    {"s24/2ch/48000/padded/257", "15112:5cce7de534a56eb6 loop 1000-2500 lines ccd5f7f0"},
    {"s24/2ch/48000/padded/2", "13886:1095f7dc836500f9 loop 0-0 lines 6f7e5dcb"},
    {"s32/2ch/48000/padded/0", "18086:bd274821b87eb740 loop 0-0 lines ed3df72a"},
    {"s32/2ch/48000/padded/257", "15112:d843db6cdb29e176 loop 1000-2500 lines ba2a69fd"},
    {"s32/2ch/48000/padded/2", "13886:df92684ce8a3c0ae loop 0-0 lines 1ee62e84"},
    {"f32/2ch/48000/padded/0", "18086:751b6b19e5989c57 loop 0-0 lines ed3df72a"},
    {"f32/2ch/48000/padded/257", "15112:c8c20bff40058629 loop 1000-2500 lines ba2a69fd"},
    {"f32/2ch/48000/padded/2", "13886:72ffe0568d8c2361 loop 0-0 lines 1ee62e84"},
};

TEST_F(PreEncodeBytes, EveryCaseWritesItsPinnedBytes)
{
    const bool print = std::getenv("QIV_PRINT_PREENCODE_DIGESTS") != nullptr;
    const std::vector<Case> cases = Cases();
    if (!print) {
        ASSERT_EQ(kExpected.size(), cases.size()) << "a case without its digest";
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string answer = Run(cases[i]);
        if (print) {
            std::printf("    {\"%s\", \"%s\"},\n", cases[i].Name.c_str(), answer.c_str());
            continue;
        }
        EXPECT_EQ(cases[i].Name, kExpected[i].Name);
        EXPECT_EQ(answer, kExpected[i].Answer) << cases[i].Name;
    }
}

} // namespace
