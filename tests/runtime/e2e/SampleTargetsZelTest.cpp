#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/codec/QivKestoCodec.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/wave/QivWaveStream.h"
#include "tests/runtime/DecodedSound.h"
#include "tests/runtime/codec/CodecTestDriver.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/runtime/e2e/SampleSession.h"

namespace {

namespace fs = std::filesystem;
using QivTest::SampleProjectBuild;

std::string ZelTargetsText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A target configuration added to the copy: name, class suffix, the fields
// it sets beyond its class's defaults.
struct ZelTarget {
    const char* name;
    const char* kind;
    const char* fields;
};

// Every target class the build implements that encodes ZEL (WebGL encodes
// AAC), and the settings of a target that change what the encoder is given:
// a forced rate below and above the source's, each down-mix.
const ZelTarget kZelTargets[] = {
    {"Android", "Android", ""},
    {"iPhone", "iPhone", ""},
    {"Xbox_One_Series", "XboxOne", ""},
    {"PS4_PS5", "Ps4", ""},
    {"PublicForcedMono", "Public",
     R"( ForceResamplingRateEnableFlag="true" DownMixMode="MonauralDownMix" EncryptionKeyType="CompositeKey")"},
    {"PcForcedLow", "Pc", R"( ForceResamplingRateEnableFlag="true" ForceResamplingRate="16000")"},
    {"PcForcedHigh", "Pc",
     R"( ForceResamplingRateEnableFlag="true" ForceResamplingRate="48000" DownMixMode="StereoDownMix")"},
};

const char* const kZelBuiltTargets[] = {"PC",          "Public",          "Switch",  "Android",
                                        "iPhone",      "Xbox_One_Series", "PS4_PS5", "PublicForcedMono",
                                        "PcForcedLow", "PcForcedHigh"};

// The sample with a target of every class, built for all of them.
const SampleProjectBuild& ZelTargetsBuild()
{
    return SampleProjectBuild::GetPrepared("targets", [](SampleProjectBuild& build) {
        const fs::path global = build.project / "SampleGame.ksfgglobal";
        std::string text = ZelTargetsText(global);
        const std::string folderEnd = "      </Selka>\n      <Selka SelkaName=\"SpeakerSettings\"";
        const std::size_t at = text.find(folderEnd);
        if (at == std::string::npos) {
            build.log += "no target folder in " + global.string();
            return false;
        }
        std::string added;
        int id = 0;
        for (const ZelTarget& target : kZelTargets)
            added += std::string("        <Selka SelkaName=\"") + target.name +
                "\" OoUniqId=\"7e0c1d2a-0000-4000-8000-00000000000" + std::to_string(id++) + "\"" + target.fields +
                " SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoTargetConfig" + target.kind + "\"/>\n";
        text.insert(at, added);
        std::ofstream(global, std::ios::binary | std::ios::trunc) << text;
        std::string targets;
        for (const char* name : kZelBuiltTargets)
            targets += std::string(targets.empty() ? "" : ",") + name;
        const int status = build.RunProgram("-workunitall -target " + targets + " -outdir " +
                                            SampleProjectBuild::Quoted(build.folder / "targets"));
        if (status != 0)
            build.log += "\nthe build for every target failed";
        return status == 0;
    });
}

struct ZelSound {
    std::int32_t rate = 0;
    std::vector<float> samples; // the first channel
};

ZelSound ZelSourceSound(const fs::path& path)
{
    ZelSound sound;
    WSTM_Initialize();
    if (WstmHn wave = WSTM_OpenFileStream(path.string().c_str())) {
        sound.rate = WSTM_GetSamplingRate(wave);
        const std::int32_t channels = WSTM_GetNumChannels(wave);
        std::vector<float> frames(static_cast<std::size_t>(WSTM_GetNumSamples(wave) * channels));
        const std::int64_t read = WSTM_GetFloatFrames(wave, frames.data(), WSTM_GetNumSamples(wave));
        for (std::int64_t f = 0; f < read; ++f)
            sound.samples.push_back(frames[static_cast<std::size_t>(f * channels)]);
        WSTM_Close(wave);
    }
    WSTM_Finalize();
    return sound;
}

// The ZEL file as the runtime decodes it with no key (no game set one).
ZelSound ZelDecodedSound(const fs::path& path)
{
    const QivKestoCodecInterface* codec = nullptr;
    qivKestoCodecZel_GetInterface(&codec);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ZelSound sound;
    if (bytes.size() > 12)
        sound.rate = static_cast<std::int32_t>(bytes[8] << 24 | bytes[9] << 16 | bytes[10] << 8 | bytes[11]);
    CodecDriveOptions options;
    options.maxChannels = 8;
    options.ignoreLoop = true;
    const CodecDriveResult decoded = DriveCodec(codec, bytes, options);
    EXPECT_EQ(decoded.result, 0) << path;
    if (!decoded.samples.empty())
        sound.samples = decoded.samples[0];
    return sound;
}

double ZelPeakDb(const std::vector<float>& samples)
{
    float peak = 0.0F;
    for (const float v : samples)
        peak = std::max(peak, std::fabs(v));
    return 20.0 * std::log10(std::max(double(peak), 1e-9));
}

double ZelRmsDb(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float v : samples)
        sum += double(v) * v;
    return 10.0 * std::log10(std::max(sum / double(std::max<std::size_t>(samples.size(), 1)), 1e-18));
}

// A ZEL file a build made for a target, as its cue sheet's encode log names
// it, and the material's source in the project.
struct ZelEncoded {
    std::string sheet;
    std::string name;
    fs::path origin;
    fs::path zel;
};

std::vector<ZelEncoded> ZelFilesOf(const SampleProjectBuild& build, const std::string& target)
{
    std::vector<ZelEncoded> files;
    for (const char* sheet : {"BGM", "HeroLines", "ForestSE"}) {
        std::istringstream lines(ZelTargetsText(build.cache / target / (std::string(sheet) + ".kwbTmpencodeLog.txt")));
        for (std::string line; std::getline(lines, line);) {
            const std::string arrow = " => ";
            const std::size_t at = line.find(arrow);
            if (at == std::string::npos || line[0] == '\t' || fs::path(line.substr(at + 4)).extension() != ".zel")
                continue;
            ZelEncoded file{sheet, line.substr(0, at), {}, line.substr(at + arrow.size())};
            for (const auto& entry : fs::recursive_directory_iterator(build.project))
                if (entry.path().filename() == file.name && entry.path().string().find("_Cache") == std::string::npos)
                    file.origin = entry.path();
            files.push_back(file);
        }
    }
    return files;
}

// Each ZEL file the build made for every target, against its source: at
// the source's rate it is the source as closely as PC's file of it is (PC's
// music and voice hold 63-68 dB, the noisy footstep 47; data decoded with
// the wrong key, under 5); resampled, it keeps the source's level.
TEST(SampleTargetsZel, EveryTargetsZelDataDecodesAtItsSourcesLevel)
{
    const SampleProjectBuild& build = ZelTargetsBuild();
    ASSERT_TRUE(build.ok) << build.log;
    int measured = 0;
    std::map<std::string, double> pc; // PC's signal to difference, by material
    for (const char* target : kZelBuiltTargets) {
        for (const ZelEncoded& file : ZelFilesOf(build, target)) {
            SCOPED_TRACE(std::string(target) + " " + file.sheet + " " + file.name);
            const ZelSound from = ZelSourceSound(file.origin);
            const ZelSound got = ZelDecodedSound(file.zel);
            ASSERT_GT(from.samples.size(), 1000u) << file.origin;
            ASSERT_GT(got.samples.size(), 1000u) << file.zel;
            ++measured;
            EXPECT_LT(ZelPeakDb(got.samples), ZelPeakDb(from.samples) + 0.5);
            EXPECT_NEAR(ZelRmsDb(got.samples), ZelRmsDb(from.samples), 0.5);
            if (got.rate != from.rate)
                continue;
            const double snr = QivTest::SignalToDifference(got.samples, 0, from.samples, from.samples.size());
            EXPECT_GT(snr, 40.0);
            if (std::string(target) == "PC") {
                pc[file.name] = snr;
            } else if (pc.count(file.name) != 0) {
                EXPECT_GT(snr, pc[file.name] - 1.0) << "PC: " << pc[file.name];
            }
        }
    }
    EXPECT_GE(measured, 3 * 10);
}

// The sample built for a PC target that sets a composite key. The build
// writes platform ZEL data unscrambled (its cache key is 0), and the key
// reaches a game only as the C header's note: a cue sheet plays with no
// key, and one that a game sets on the loaded cue sheet is not applied to
// data that was never scrambled. Each ZEL file is its source read with no
// key, and a game's playback of a memory and a streamed ZEL cue, with and
// without the key set, is that file's sound.
TEST(SampleTargetsZel, AKeyedPcTargetsZelDataPlaysAsItsSourceWithOrWithoutTheKeySet)
{
    const SampleProjectBuild& build = SampleProjectBuild::GetPrepared("keyed", [](SampleProjectBuild& copy) {
        const fs::path global = copy.project / "SampleGame.ksfgglobal";
        std::string text = ZelTargetsText(global);
        const std::string pc = R"(SelkaName="PC" OoUniqId="b0b5925b-9822-4326-b62d-37f5415ee3c2")";
        const std::size_t at = text.find(pc);
        if (at == std::string::npos) {
            copy.log += "no PC target in " + global.string();
            return false;
        }
        text.insert(at + pc.size(), R"( EncryptionKeyType="CompositeKey" KeyCode="81985529216486895")");
        std::ofstream(global, std::ios::binary | std::ios::trunc) << text;
        return true;
    });
    ASSERT_TRUE(build.ok) << build.log;
    // The key applies to the build: the stream bank carries the cue sheet's
    // bank hash, as it does only under a composite key.
    const std::vector<std::uint8_t> bank = build.Read("BGM.kwb");
    ASSERT_GT(bank.size(), 16u);
    EXPECT_NE(bank[14] | bank[15] << 8, 0);
    int measured = 0;
    for (const ZelEncoded& file : ZelFilesOf(build, "PC")) {
        SCOPED_TRACE(file.sheet + " " + file.name);
        const ZelSound from = ZelSourceSound(file.origin);
        const ZelSound got = ZelDecodedSound(file.zel);
        ASSERT_EQ(got.rate, from.rate);
        EXPECT_GT(QivTest::SignalToDifference(got.samples, 0, from.samples, from.samples.size()), 40.0);
        ++measured;
    }
    EXPECT_GE(measured, 3);

    struct Played {
        const char* sheet;
        const char* cue;
        const char* material;
        std::size_t offset; // a streamed sound begins a server frame later
    };
    for (const Played& played : {Played{"HeroLines", "Hello", "hero_hello.wav", 0},
                                 Played{"BGM", "Title", "title_theme.wav", 800}}) {
        SCOPED_TRACE(played.cue);
        const fs::path zel = build.EncodedMaterial(played.sheet, played.material);
        ASSERT_EQ(zel.extension(), ".zel");
        const ZelSound file = ZelDecodedSound(zel);
        const QivKestoCodecInterface* codec = nullptr;
        qivKestoCodecZel_GetInterface(&codec);
        std::ifstream in(zel, std::ios::binary);
        CodecDriveOptions options;
        options.maxChannels = 1;
        options.ignoreLoop = true;
        const std::vector<float> expected = QivTest::DecodeToRackRate(
            codec, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, file.rate, options);
        ASSERT_GT(expected.size(), 1000u);

        for (const bool keySet : {false, true}) {
            SCOPED_TRACE(keySet ? "key set" : "no key");
            QivTest::SampleSession session(build);
            ASSERT_TRUE(session.Started()) << ::testing::PrintToString(session.ErrorIds());
            if (keySet)
                qivKestoExKcb_SetKey(session.CueSheet(played.sheet), 81985529216486895ull);
            QivKestoExPlayerHn player = session.NewPlayer();
            qivKestoExPlayer_SetCueName(player, session.CueSheet(played.sheet), played.cue);
            session.Execute(3);
            const std::int64_t start = session.Now();
            ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
            session.Execute(static_cast<std::int32_t>(expected.size() / 800 + 3));
            EXPECT_GE(QivTest::SignalToDifference(session.Channel(0, start), played.offset, expected, expected.size()),
                      90.0);
        }
    }
}

} // namespace
