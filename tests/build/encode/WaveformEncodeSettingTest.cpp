#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <locale>
#include <memory>
#include <string>

#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/WaveformEncodeSetting.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/support/FixturePath.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using QivTest::AddNode;

// Worked out by hand: the fixture's MD5 and the CRC-32 of the text "0".
const std::string kDigest = "d1c3a9835c72ceb18329eb7e90ee44bc";
const std::string kKeyZero = "f4dbdf21";

struct Project {
    QivTest::OwnedTree tree{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    KfOoProjectV2* project = AddNode<KfOoProjectV2>(tree.get(), "Project");
    KfOoWaveformFolder* folder = AddNode<KfOoWaveformFolder>(tree.get(), "Materials");
    KfOoWaveform* wave = AddNode<KfOoWaveform>(folder, "stereo_loop.wav");
    std::unique_ptr<KfOoTargetConfigBase> target = std::make_unique<KfOoTargetConfigPc>();

    Project()
    {
        for (KfOoWaveformEncodeParamCommon* node :
             {static_cast<KfOoWaveformEncodeParamCommon*>(folder), static_cast<KfOoWaveformEncodeParamCommon*>(wave)}) {
            node->SetEncodeType(EncodeType::Default);
            node->SetStreamType(StreamType::Default);
            node->SetXpaQuality(XpaQuality::Default);
            node->SetInputChannelType(InputChannelType::Default);
        }
        wave->SetSrcFileAbsolutePath(QivTest::FixturePath("build/encode/stereo_loop.wav"));
        wave->SetChannels(1);
        wave->SetSamplingRate(44100);
        wave->SetSampleFrames(100000);
        wave->SetChannelConfiguration(ChannelConfiguration::Mono);
        UseTarget(std::make_unique<KfOoTargetConfigPc>());
    }
    void UseTarget(std::unique_ptr<KfOoTargetConfigBase> t)
    {
        target = std::move(t);
        target->SetEncodeType(EncodeType::ZEL);
        target->SetEncodeTypeStm(EncodeType::ZEL);
        target->SetStreamType(StreamType::Memory);
        target->SetXpaQuality(XpaQuality::HiQuality);
        target->SetForceResamplingRateEnableFlag(false);
        target->SetForeceResamplingRateTargetComfortableEnableFlag(false);
        target->SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::None);
        target->SetXpaQualityLimit(KfOoTargetConfigBase::XpaQualityLimitType::On);
    }
    WaveformEncodeSetting Name(KfOoCueSynthWaveform* region = nullptr, const KfOoCueSheet* sheet = nullptr,
                               bool asynchronous = false)
    {
        WaveformEncodeSetting setting(wave, region, region ? region->GetEncodeJob() : nullptr, target.get());
        UpdateWaveformEncodeSetting(setting, project, sheet, "/cache", asynchronous);
        return setting;
    }
};

std::string Md5(const std::string& text)
{
    return Qivx::SprockQt::FileUtility::GetMd5Hash(std::vector<unsigned char>(text.begin(), text.end()));
}

struct NameCase {
    const char* what;
    std::function<void(Project&)> change;
    std::string middle; // between "stereo_loop_Enc_" and the digest's underscore
    std::string extension;
};

std::vector<NameCase> NameCases()
{
    using P = Project;
    return {
        {"mono ZEL", [](P&) {}, "44100XPAHighest", ".zel"},
        {"forced rate",
         [](P& p) {
             p.wave->SetSamplingRate(48000);
             p.target->SetForceResamplingRateEnableFlag(true);
             p.target->SetForceResamplingRate(44100);
         },
         "44100XPAHighest(44100_48000)", ".zel"},
        {"stereo WAV24",
         [](P& p) {
             p.wave->SetChannels(2);
             p.wave->SetChannelConfiguration(ChannelConfiguration::Stereo);
             p.wave->SetEncodeType(EncodeType::WAV24);
         },
         "44100_24XPAHighest_2ch", ".wav"},
        {"loop",
         [](P& p) {
             p.wave->SetReloopEnableFlag(true);
             p.wave->SetReloopType(KfOoWaveformEncodeParam::LoopType::Loop);
             p.wave->SetReloopStart(1000);
             p.wave->SetReloopEnd(50000);
         },
         "44100lp1000-50000XPAHighest", ".zel"},
        {"loop kept after its end",
         [](P& p) { p.wave->SetWaveformAfterLoopEndPosition(EncodingWaveformAfterLoopEndPosition::Include); },
         "44100_with_lpoXPAHighest", ".zel"},
        {"volume rounding to one", [](P& p) { p.wave->SetEncodeVolume(0.999f); }, "44100XPAHighest", ".zel"},
        {"volume 1.5", [](P& p) { p.wave->SetEncodeVolume(1.5f); }, "44100XPAHighest_v1_50", ".zel"},
        {"volume 0.5", [](P& p) { p.wave->SetEncodeVolume(0.5f); }, "44100XPAHighest_v0_50", ".zel"},
        {"quality", [](P& p) { p.wave->SetXpaQuality(XpaQuality::MidiumQuality); }, "44100XPAMiddle", ".zel"},
        {"no bit-rate limit",
         [](P& p) { p.target->SetXpaQualityLimit(KfOoTargetConfigBase::XpaQualityLimitType::Off); },
         "44100XPAHighestNoLimit", ".zel"},
        {"XPA with cut-off",
         [](P& p) {
             p.wave->SetEncodeType(EncodeType::XPA);
             p.wave->SetXpaCutOffFrequency(300);
         },
         "44100XPAHighest_cof(400)_3", ".xpa"},
        {"7.1 layout", [](P& p) {
             p.wave->SetChannels(8);
             p.wave->SetChannelConfiguration(ChannelConfiguration::Ch7_1_4);
         },
         "44100XPAHighest_8ch_chconfg(7_1_4)", ".zel"},
        {"first channel only",
         [](P& p) {
             p.wave->SetChannels(2);
             p.wave->SetInputChannelType(InputChannelType::Channel0);
         },
         "44100XPAHighest_ch:first", ".zel"},
        {"mono down-mix", [](P& p) {
             p.wave->SetChannels(2);
             p.target->SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::MonauralDownMix);
         },
         "44100XPAHighest", ".zel"},
        {"channels dropped without down-mix",
         [](P& p) {
             p.UseTarget(std::make_unique<KfOoTargetConfigiPhone>());
             p.wave->SetChannels(8);
             p.wave->SetEncodeType(EncodeType::SwitchOpus);
         },
         "48000XPAHighest(44100_48000)_6ch_ch:nomix", ".switchopus"},
    };
}

void ExpectNamesOfThePart()
{
    for (const NameCase& c : NameCases()) {
        SCOPED_TRACE(c.what);
        Project p;
        c.change(p);
        WaveformEncodeSetting s = p.Name();
        std::string expected = "stereo_loop_Enc_" + c.middle + "_" + kDigest + "_" + kKeyZero + c.extension;
        EXPECT_EQ(s.UnhashCacheName, expected);
        EXPECT_EQ(s.OutputPath, "/cache/" + Md5(expected) + c.extension);
        EXPECT_TRUE(s.PrefetchPath.empty());
    }
}

TEST(EncodeCacheNames, MatchTheNamesWorkedOutByHand)
{
    ExpectNamesOfThePart();
}

// Decimal commas for the streams of a machine without the German locale.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(EncodeCacheNames, DoNotDependOnTheProcessLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    std::locale savedGlobal;
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
        std::locale::global(std::locale("de_DE.UTF-8"));
        char text[16];
        std::snprintf(text, sizeof text, "%1.2f", 1.5);
        EXPECT_STREQ(text, "1,50") << "the locale is in force";
    } else {
        std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    }

    ExpectNamesOfThePart();
    Project p;
    auto* region = AddNode<KfOoCueSynthWaveform>(p.tree.get(), "Region");
    region->SetLinkWaveform(p.wave);
    auto* trimmer = AddNode<KfOoCueSynthWaveformTrimmer>(region, "Trim");
    trimmer->SetTrimmingStartPosition(12.5);
    trimmer->SetTrimmingEndPosition(1000.25);
    WaveformEncodeSetting s = p.Name(region);
    EXPECT_NE(s.UnhashCacheName.find("Trimmer(12.500000-1000.250000)"), std::string::npos) << s.UnhashCacheName;
    EXPECT_EQ(s.TrimDescription, "_trim12.500000-1000.250000");

    std::locale::global(savedGlobal);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(EncodeCacheNames, RegionJobFadeAndPrefetchParts)
{
    Project p;
    p.wave->SetSampleFrames(44100 * 3);
    p.wave->SetStreamType(StreamType::ZeroLatencyStream);
    p.target->SetPrefetchTime(1000);
    WaveformEncodeSetting whole = p.Name(nullptr, nullptr, true);
    EXPECT_EQ(whole.StreamingType, 3);
    std::string common = "stereo_loop_Enc_44100XPAHighest";
    std::string tail = "_" + kDigest + "_" + kKeyZero + ".zel";
    EXPECT_EQ(whole.UnhashCacheName, common + tail);
    EXPECT_EQ(whole.PrefetchPath, "/cache/" + Md5(common + "Pref1000" + tail) + ".zel");

    auto* job = AddNode<KfOoEncodeJob>(p.tree.get(), "Job");
    AddNode<KfOoEncodeJobParamInsertSilenceIntro>(job, "I")->SetSilenceSamples(100);
    AddNode<KfOoEncodeJobParamTrim>(job, "T")->SetStartPosition(7);
    auto* region = AddNode<KfOoCueSynthWaveform>(p.tree.get(), "Region");
    region->SetLinkWaveform(p.wave);
    region->SetEncodeJob(job);
    auto* trimmer = AddNode<KfOoCueSynthWaveformTrimmer>(region, "Trim");
    trimmer->SetTrimmingStartPosition(0);
    trimmer->SetTrimmingEndPosition(800);
    auto* fade = AddNode<KfOoCueSynthWaveformFade>(region, "Fade");
    fade->SetFadeInTime(10);
    fade->SetFadeInCurveType(CurveType::Linear);
    fade->SetFadeInCurveStrength(1);
    fade->SetFadeOutTime(20);
    fade->SetFadeOutCurveType(CurveType::SCurve);
    fade->SetFadeOutCurveStrength(0.5);
    WaveformEncodeSetting short_ = p.Name(region);
    EXPECT_EQ(short_.UnhashCacheName,
              common + "_Job(intro100trim7)Trimmer(0.000000-800.000000)"
                       "Fade([10.000000,0,1.000000][20.000000,3,0.500000])" + tail);
    // The job keeps the trimmer out of the length, and a material whose
    // source file size is unknown plays 1000 ms.
    EXPECT_EQ(short_.StreamingType, 1) << "a 1000 ms region plays from memory";
    EXPECT_TRUE(short_.PrefetchPath.empty());
    EXPECT_DOUBLE_EQ(short_.PlaybackLength, 1000.0);
    EXPECT_EQ(short_.FadeDescription, "_fadein10.000000-0-1.000000-_fadeout20.000000-3-0.500000");

    WaveformEncodeSetting plain(p.wave, nullptr, nullptr, p.target.get());
    WaveformEncodeSetting sameWindow = short_;
    EXPECT_TRUE(IsSameEncode(short_, sameWindow));
    EXPECT_FALSE(IsSameEncode(short_, plain)) << "another trim, fade and job";
}

TEST(EncodeCacheNames, PublicTargetsCarryTheirKeyAndLiteEncoder)
{
    Project p;
    p.UseTarget(std::make_unique<KfOoTargetConfigPublic>());
    p.wave->SetEncodeType(EncodeType::XPA);
    WaveformEncodeSetting s = p.Name();
    EXPECT_TRUE(s.LiteEncoderFlag);
    std::string key = std::to_string(Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility::GetPublicKeyCode());
    EXPECT_EQ(s.Key, Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility::GetPublicKeyCode());
    std::string name = "stereo_loop_Enc_44100XPAHighest3_Public_" + kDigest + "_";
    EXPECT_EQ(s.UnhashCacheName.substr(0, name.size()), name);
    EXPECT_EQ(s.UnhashCacheName.find(key), std::string::npos) << "the key itself never shows";
}

TEST(EncodeCacheNames, CacheFoldersFollowTheProjectAndCueSheet)
{
    Project p;
    p.project->SetProjectFilePath("/work/Game/Game.ksfgproject");
    EXPECT_EQ(GetCacheFolder(*p.project), "/work/Game/Game_Cache");

    auto* unit = AddNode<KfOoWorkUnit>(p.tree.get(), "WU");
    auto* sheets = AddNode<KfOoCueSheetFolder>(unit, "CueSheetFolder");
    auto* sheet = AddNode<KfOoCueSheet>(sheets, "Sheet1");
    auto* sub = AddNode<KfOoCueSheetFolder>(sheets, "Sub");
    auto* deeper = AddNode<KfOoCueSheet>(sub, "Sheet2");
    EXPECT_EQ(GetCacheSubFolderName(sheet), "WU_Sheet1");
    EXPECT_EQ(GetCacheSubFolderName(deeper), "WU_Sub_Sheet2");
    EXPECT_EQ(GetCacheSubFolderName(nullptr), "");
    EXPECT_EQ(p.Name(nullptr, deeper).OutputPath.rfind("/cache/WU_Sub_Sheet2/", 0), 0u);
}

TEST(EncodeCacheNames, DefaultAndMovedRecords)
{
    WaveformEncodeSetting blank;
    EXPECT_TRUE(blank.RegistrationFlag);
    EXPECT_EQ(blank.CodecNumber, 14);
    EXPECT_EQ(blank.ChannelLayoutCode, 0x7FFFFFFF);
    Project p;
    WaveformEncodeSetting named = p.Name();
    WaveformEncodeSetting moved = std::move(named);
    EXPECT_EQ(named.Material, nullptr);
    EXPECT_TRUE(named.UnhashCacheName.empty());
    EXPECT_EQ(moved.Material, p.wave);
    EXPECT_FALSE(moved.RegistrationFlag);
}

} // namespace
