#include "model/KfObjectQueries.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/KfOoBusMap.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoVoiceParam.h"
#include "model/KfOoWaveformRegion.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
namespace Q = KfObjectQueries;
using Qivx::Selka::Selka2Object;
using LoopType = KfOoWaveformEncodeParam::LoopType;

template <class T>
T* Add(Selka2Object* parent, const std::string& name = "")
{
    auto* object = new T();
    object->SetName(name);
    Qivx::Selka::AppendChild(parent, object);
    return object;
}

// Plays every waveform as linked.
class Identity : public IKfWaveformResolver {
public:
    KfOoWaveform* ResolveWaveform(KfOoWaveform* waveform) const override { return waveform; }
};

// A material folder with one 48 kHz waveform and a cue whose track plays it.
class RegionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = new KfOoWaveformFolder();
        waveform_ = Add<KfOoWaveform>(folder_, "w.wav");
        waveform_->SetSamplingRate(48000);
        waveform_->SetSourceFileSize(1000);
        cue_ = new KfOoCueSynthCue();
        track_ = Add<KfOoCueSynthTrack>(cue_, "Track");
        region_ = Add<KfOoCueSynthWaveform>(track_, "w.wav");
        region_->SetLinkWaveform(waveform_);
    }
    void TearDown() override
    {
        Qivx::Selka::DeleteTree(cue_);
        Qivx::Selka::DeleteTree(folder_);
    }

    void SetLengthMs(long long milliseconds) { waveform_->SetSampleFrames(milliseconds * 48); }
    void SetLoop(long long start, long long end)
    {
        waveform_->SetSampleFrames(480000);
        waveform_->SetLoopType(LoopType::Loop);
        waveform_->SetLoopStart(start);
        waveform_->SetLoopEnd(end);
    }
    KfOoCueSynthWaveformTrimmer* Trim(double startMs, double endMs)
    {
        auto* trimmer = Add<KfOoCueSynthWaveformTrimmer>(region_, "Trim");
        trimmer->SetTrimmingStartPosition(startMs);
        trimmer->SetTrimmingEndPosition(endMs);
        return trimmer;
    }

    KfOoWaveformFolder* folder_ = nullptr;
    KfOoWaveform* waveform_ = nullptr;
    KfOoCueSynthCue* cue_ = nullptr;
    KfOoCueSynthTrack* track_ = nullptr;
    KfOoCueSynthWaveform* region_ = nullptr;
};

TEST_F(RegionTest, FadesShareWhatTheRegionPlaysInTheirRatio)
{
    struct Case {
        double in, out, lengthMs;
        double expectedOut, expectedIn;
    };
    const Case cases[] = {
        {300, 100, 200, 50, 150},   // too long: scaled down to the 200 ms played
        {300, 100, 500, 100, 300},  // fits: unchanged
        {300, 100, 400, 100, 300},  // exactly the length: scaled, which keeps them
        {0, 0, 0, 0, 0},
        {100, 0, 0, 0, 0},          // nothing played: no room for a fade
    };
    auto* fade = Add<KfOoCueSynthWaveformFade>(region_, "Fade");
    for (const Case& c : cases) {
        fade->SetFadeInTime(c.in);
        fade->SetFadeOutTime(c.out);
        SetLengthMs(static_cast<long long>(c.lengthMs));
        const KfFadeTimes times = Q::GetEffectiveFadeTimes(region_, nullptr, Identity());
        EXPECT_DOUBLE_EQ(times.fadeOut, c.expectedOut) << c.in << "/" << c.out << " on " << c.lengthMs;
        EXPECT_DOUBLE_EQ(times.fadeIn, c.expectedIn) << c.in << "/" << c.out << " on " << c.lengthMs;
    }

    // A trimmer decides the room, whatever the waveform's length.
    SetLengthMs(10000);
    Trim(100, 300);
    fade->SetFadeInTime(300);
    fade->SetFadeOutTime(100);
    const KfFadeTimes trimmed = Q::GetEffectiveFadeTimes(region_, nullptr, Identity());
    EXPECT_DOUBLE_EQ(trimmed.fadeOut, 50);
    EXPECT_DOUBLE_EQ(trimmed.fadeIn, 150);

    // No fade and no region give nothing.
    Qivx::Selka::Detach(fade);
    Qivx::Selka::DeleteTree(fade);
    EXPECT_DOUBLE_EQ(Q::GetEffectiveFadeTimes(region_, nullptr, Identity()).fadeIn, 0);
    KfOoCueSynthWaveformFade loose;
    loose.SetFadeInTime(10);
    EXPECT_DOUBLE_EQ(Q::GetEffectiveFadeTimes(nullptr, &loose, Identity()).fadeIn, 0);
    EXPECT_DOUBLE_EQ(Q::GetEffectiveFadeTimes(region_, &loose, Identity()).fadeIn, 10);
}

TEST_F(RegionTest, LoopIsCutByTheTrimWindowOnlyWhereItOverlaps)
{
    // Frames at 48 kHz: 1 ms = 48 frames. Loop 48000..96000 (1 s to 2 s).
    struct Case {
        const char* what;
        double trimStartMs, trimEndMs;
        long long end, start;
        LoopType type;
    };
    const Case cases[] = {
        {"window inside the loop", 1500, 1800, 86400, 72000, LoopType::Loop},
        {"window around the loop", 500, 2500, 96000, 48000, LoopType::Loop},
        {"window before the loop", 100, 500, 96000, 48000, LoopType::OneShot},
        {"window after the loop", 2500, 3000, 96000, 48000, LoopType::OneShot},
        {"window from inside the loop to past it", 1500, 5000, 96000, 72000, LoopType::Loop},
    };
    SetLoop(48000, 96000);
    for (const Case& c : cases) {
        auto* trimmer = Trim(c.trimStartMs, c.trimEndMs);
        const KfRegionLoop loop = Q::GetEffectiveLoop(waveform_, region_, trimmer, false);
        EXPECT_EQ(loop.end, c.end) << c.what;
        EXPECT_EQ(loop.start, c.start) << c.what;
        EXPECT_EQ(loop.type, c.type) << c.what;
        Qivx::Selka::Detach(trimmer);
        Qivx::Selka::DeleteTree(trimmer);
    }
}

TEST_F(RegionTest, LoopIgnoresTheTrimmerWhereTheRegionCannotTrimItsMaterial)
{
    SetLoop(48000, 96000);
    auto* trimmer = Trim(1500, 1800);
    const auto loopOf = [&] { return Q::GetEffectiveLoop(waveform_, region_, trimmer, false); };
    EXPECT_EQ(loopOf().start, 72000);

    KfOoEncodeJob job;
    region_->SetEncodeJob(&job);
    EXPECT_EQ(loopOf().start, 48000) << "a region with its own encode job";
    region_->SetEncodeJob(nullptr);

    folder_->SetLanguageUseFlag(true);
    EXPECT_EQ(loopOf().start, 48000) << "a material in a language folder";
    folder_->SetLanguageUseFlag(false);

    waveform_->SetSourceFileSize(0);
    EXPECT_EQ(loopOf().start, 48000) << "a material without a source file";
}

TEST_F(RegionTest, LoopTypeFollowsIgnoreLoopUnlessKept)
{
    SetLoop(48000, 96000);
    region_->SetIgnoreLoop(true);
    EXPECT_EQ(Q::GetEffectiveLoop(waveform_, region_, nullptr, false).type, LoopType::OneShot);
    const KfRegionLoop kept = Q::GetEffectiveLoop(waveform_, region_, nullptr, true);
    EXPECT_EQ(kept.type, LoopType::Loop);
    EXPECT_EQ(kept.end, 96000);

    // A waveform without a loop stays without one whatever the trimming.
    waveform_->SetLoopType(LoopType::OneShot);
    region_->SetIgnoreLoop(false);
    for (auto [start, end] : {std::pair{0.0, 0.0}, {100.0, 2000.0}, {3000.0, 500.0}}) {
        auto* trimmer = Trim(start, end);
        const KfRegionLoop loop = Q::GetEffectiveLoop(waveform_, region_, trimmer, false);
        EXPECT_EQ(std::tuple(loop.end, loop.start, loop.type), std::tuple(0LL, 0LL, LoopType::OneShot));
        Qivx::Selka::Detach(trimmer);
        Qivx::Selka::DeleteTree(trimmer);
    }
    const KfRegionLoop none = Q::GetEffectiveLoop(nullptr, region_, nullptr, false);
    EXPECT_EQ(std::tuple(none.end, none.start, none.type), std::tuple(0LL, 0LL, LoopType::OneShot));
}

TEST_F(RegionTest, TrimRangeUsesTheLinkedWaveformOfTheRegionOrOfTheTrimmersOwnRegion)
{
    auto* trimmer = Trim(10.01, 20.5);
    const KfTrimSamples own = Q::GetTrimRangeSamples(trimmer, nullptr);
    EXPECT_EQ(own.start, 480);  // 480.48 frames
    EXPECT_EQ(own.end, 984);

    KfOoWaveform other;
    other.SetSamplingRate(1000);
    KfOoCueSynthWaveform elsewhere;
    elsewhere.SetLinkWaveform(&other);
    const KfTrimSamples given = Q::GetTrimRangeSamples(trimmer, &elsewhere);
    EXPECT_EQ(given.start, 10);
    EXPECT_EQ(given.end, 21);  // 20.5 rounds away from zero

    region_->SetLinkWaveform(nullptr);
    EXPECT_EQ(Q::GetTrimRangeSamples(trimmer, nullptr).end, 0);
    EXPECT_EQ(Q::GetTrimRangeSamples(nullptr, &elsewhere).end, 0);
}

TEST(ObjectQueries, InsertedSilenceComesFromTheFirstEncodeJob)
{
    auto* folder = new KfOoWaveformFolder();
    auto* waveform = Add<KfOoWaveform>(folder, "w");
    auto* job = Add<KfOoEncodeJob>(waveform, "Job");
    Add<KfOoEncodeJobParamInsertSilenceIntro>(job)->SetSilenceSamples(100);
    Add<KfOoEncodeJobParamInsertSilenceOutro>(job)->SetSilenceSamples(250);
    Add<KfOoEncodeJobParamInsertSilenceIntro>(job)->SetSilenceSamples(999);  // not the first

    for (Selka2Object* start : {static_cast<Selka2Object*>(folder), static_cast<Selka2Object*>(job)}) {
        const KfSilenceSamples silence = Q::GetInsertSilenceSamples(start);
        EXPECT_EQ(silence.outro, 250u);
        EXPECT_EQ(silence.intro, 100u);
    }
    EXPECT_EQ(Q::GetInsertSilenceIntroSamples(job), 100u);
    EXPECT_EQ(Q::GetInsertSilenceOutroSamples(job), 250u);
    // The single reads look at the given object's own steps only.
    EXPECT_EQ(Q::GetInsertSilenceIntroSamples(folder), 0u);

    auto* bare = Add<KfOoEncodeJob>(folder, "Bare");
    EXPECT_EQ(Q::GetInsertSilenceSamples(bare).outro, 0u);
    EXPECT_EQ(Q::GetInsertSilenceSamples(nullptr).intro, 0u);
    Qivx::Selka::DeleteTree(folder);
}

// A TAVEN of that type with one pitch graph holding the points.
KfOoTaven* AddPitchTaven(Selka2Object* owner, int tavenType, std::vector<float> points)
{
    auto* taven = Add<KfOoTaven>(owner, "Taven");
    taven->SetTavenType(static_cast<TavenType>(tavenType));
    auto* volume = Add<KfOoTavenGraph>(taven, "Volume");  // not a pitch graph
    volume->SetControlDestinationType(static_cast<TavenControlGraphType>(1));
    Add<KfOoTavenPoint>(volume)->SetDestinationValue(5000);
    Add<KfOoTavenGraph>(taven, "EmptyPitch")->SetControlDestinationType(static_cast<TavenControlGraphType>(2));
    auto* pitch = Add<KfOoTavenGraph>(taven, "Pitch");
    pitch->SetControlDestinationType(static_cast<TavenControlGraphType>(2));
    for (float value : points)
        Add<KfOoTavenPoint>(pitch)->SetDestinationValue(value);
    return taven;
}

TEST(ObjectQueries, MaxPitchAddsPitchRangesAndPitchCurvesUpToTheCue)
{
    auto* sheet = new KfOoCueSynthTrack();  // above the cue: never counted
    sheet->SetPitch(10000);
    auto* cue = Add<KfOoCueSynthCue>(sheet, "Cue");
    cue->SetPitch(100);
    cue->SetPitchRnd(50);
    auto* track = Add<KfOoCueSynthTrack>(cue, "Track");
    track->SetPitch(-20);
    auto* region = Add<KfOoCueSynthWaveform>(track, "Region");
    region->SetPitchRnd(5);

    EXPECT_FLOAT_EQ(Q::GetMaxPitch(region), 135);
    AddPitchTaven(track, 2, {-300, -100});  // several points: the search starts at 0
    EXPECT_FLOAT_EQ(Q::GetMaxPitch(region), 135);
    AddPitchTaven(track, 1, {-40});  // a single point counts as it is
    EXPECT_FLOAT_EQ(Q::GetMaxPitch(region), 95);
    AddPitchTaven(cue, 2, {30, 200, 70});
    EXPECT_FLOAT_EQ(Q::GetMaxPitch(region), 295);
    AddPitchTaven(cue, 4, {1000});  // another TAVEN type
    EXPECT_FLOAT_EQ(Q::GetMaxPitch(region), 295);

    // A TAVEN link stands for the TAVEN it refers to.
    auto* global = new KfOoTaven();
    global->SetTavenType(static_cast<TavenType>(1));
    auto* graph = Add<KfOoTavenGraph>(global, "Pitch");
    graph->SetControlDestinationType(static_cast<TavenControlGraphType>(2));
    Add<KfOoTavenPoint>(graph)->SetDestinationValue(5);
    Add<KfOoTavenLink>(region, "Link")->SetLinkTaven(global);
    EXPECT_FLOAT_EQ(Q::GetMaxPitch(region), 300);
    EXPECT_FLOAT_EQ(Q::GetMaxPitch(nullptr), 0);
    Qivx::Selka::DeleteTree(global);
    Qivx::Selka::DeleteTree(sheet);
}

TEST(ObjectQueries, PanTypeFallsBackToTheCueThenToOne)
{
    using PanType = KfOoVoiceParam::PanType;
    auto* cue = new KfOoCueSynthCue();
    auto* track = Add<KfOoCueSynthTrack>(cue, "Track");
    struct Case {
        PanType track, cue;
        int expected;
    };
    for (const Case& c : {Case{PanType::Default, PanType::Default, 1}, Case{PanType::Default, PanType::Position3d, 2},
                          Case{PanType::Auto, PanType::Position3d, 3}}) {
        track->SetPanType(c.track);
        cue->SetPanType(c.cue);
        EXPECT_EQ(Q::GetEffectivePanType(track), c.expected);
    }
    EXPECT_EQ(Q::GetEffectivePanType(nullptr), 1);
    Qivx::Selka::DeleteTree(cue);
}

TEST(ObjectQueries, LanguageNamesAreWholeBlankSeparatedWords)
{
    KfOoCueSynthTrack track;
    struct Case {
        const char* names;
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"en ja", "ja", true},  {"en ja", "en", true}, {"en ja", "j", false},
        {"english", "en", false}, {"", "en", false},   {"en  ja", "", true},  // two blanks hold an empty word
        {"EN", "en", false},
    };
    for (const Case& c : cases) {
        track.SetLanguageName(c.names);
        EXPECT_EQ(Q::HasLanguageName(&track, c.name), c.expected) << '"' << c.names << "\" has \"" << c.name << '"';
    }
    Selka2Object language;
    language.SetName("ja");
    track.SetLanguageName("en ja");
    EXPECT_TRUE(Q::HasLanguageName(&track, &language));
    EXPECT_FALSE(Q::HasLanguageName(&track, static_cast<const Selka2Object*>(nullptr)));
    EXPECT_FALSE(Q::HasLanguageName(&language, "ja"));
}

TEST(ObjectQueries, EffectiveCategoriesComeFromTheNearestHolderThatDoesNotFollowItsParent)
{
    auto* cue = new KfOoCueSynthCue();
    auto* track = Add<KfOoCueSynthTrack>(cue, "Track");
    auto* region = Add<KfOoCueSynthWaveform>(track, "Region");
    auto* cueCategory = reinterpret_cast<KfOoCategory*>(0x10);
    auto* regionCategory = reinterpret_cast<KfOoCategory*>(0x20);
    cue->SetCategoryAt(0, cueCategory);
    region->SetCategoryAt(3, regionCategory);
    const auto follow = [](KfOoCategoryHolder* holder, bool on) {
        holder->SetEnableDependedParent(on);
        holder->SetDependingParent(on);
    };

    bool inherited = true;
    EXPECT_EQ(Q::GetEffectiveCategories(region, inherited), std::vector<KfOoCategory*>{regionCategory});
    EXPECT_FALSE(inherited);
    follow(region, true);
    follow(track, true);  // passed over
    EXPECT_EQ(Q::GetEffectiveCategories(region, inherited), std::vector<KfOoCategory*>{cueCategory});
    EXPECT_TRUE(inherited);
    // Only one of the two flags does not follow the parent.
    region->SetDependingParent(false);
    EXPECT_EQ(Q::GetEffectiveCategories(region, inherited), std::vector<KfOoCategory*>{regionCategory});
    region->SetDependingParent(true);
    follow(cue, true);
    EXPECT_TRUE(Q::GetEffectiveCategories(region, inherited).empty());  // the top reached

    KfOoWaveform notAHolder;
    inherited = true;
    EXPECT_TRUE(Q::GetEffectiveCategories(&notAHolder, inherited).empty());
    EXPECT_TRUE(inherited);
    EXPECT_EQ(Q::GetCategories(region), std::vector<KfOoCategory*>{regionCategory});
    EXPECT_TRUE(Q::GetCategories(&notAHolder).empty());
    Qivx::Selka::DeleteTree(cue);
}

TEST(ObjectQueries, WaveBankIdsAndTargetKinds)
{
    KfOoCueSynthWaveform region;
    region.SetKwbId_Memory(3);
    region.SetKwbId_Stream(7);
    EXPECT_EQ(Q::GetWaveBankWaveformId(1, &region), 3);
    EXPECT_EQ(Q::GetWaveBankWaveformId(0, &region), 7);
    EXPECT_EQ(Q::GetWaveBankWaveformId(2, &region), 7);
    EXPECT_EQ(Q::GetWaveBankWaveformId(1, nullptr), 0);

    KfOoTargetConfigPublic publicTarget;
    KfOoTargetConfigWebGl webGl;
    KfOoTargetConfigPc pc;
    EXPECT_FALSE(Q::IsPlatformTargetConfig(&publicTarget));
    EXPECT_FALSE(Q::IsPlatformTargetConfig(&webGl));
    EXPECT_TRUE(Q::IsPlatformTargetConfig(&pc));
    EXPECT_TRUE(Q::IsPlatformTargetConfig(nullptr));
    EXPECT_FALSE(Q::IsNotPublicTargetConfig(&publicTarget));
    EXPECT_TRUE(Q::IsNotPublicTargetConfig(&webGl));
    EXPECT_TRUE(Q::IsNotPublicTargetConfig(nullptr));
}

TEST(ObjectQueries, FrequencyMapsLogarithmicallyAndSnapsNearTheEnds)
{
    struct Case {
        float hz;
        float expected;
    };
    const Case cases[] = {
        {24.0f, 0.0f},     {10.0f, 0.0f},    {24000.0f, 1.0f}, {96000.0f, 1.0f},
        {23999.0f, 1.0f},  // within 2^-16 of the top
        {24.001f, 0.0f},   // within 2^-16 of the bottom
        {759.0f, 0.50001f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Q::FrequencyToNormalized(c.hz), c.expected, 1e-5f) << c.hz << " Hz";
    EXPECT_EQ(Q::FrequencyToNormalized(24.0f), 0.0f);
    EXPECT_EQ(Q::FrequencyToNormalized(23999.0f), 1.0f);
    EXPECT_EQ(Q::FrequencyToNormalized(24.001f), 0.0f);
    // 240 Hz is a third of the way on the logarithmic scale.
    EXPECT_EQ(Q::FrequencyToNormalized(240.0f), 1.0f / 3.0f);
}

TEST(ObjectQueries, SameNamedObjectIsLookedForInTheEnclosingDspSetting)
{
    auto* setting = new KfOoDspSetting();
    auto* direct = Add<KfOoDspBus>(setting, "Reverb");
    auto* snapshot = Add<KfOoDspSettingSnapshot>(setting, "Snapshot");
    auto* copy = Add<KfOoDspBus>(snapshot, "Reverb");
    auto* lonely = Add<KfOoDspBus>(snapshot, "Lonely");
    EXPECT_EQ(Q::FindSameNamedInDspSetting(copy), direct);
    EXPECT_EQ(Q::FindSameNamedInDspSetting(direct), copy);
    EXPECT_EQ(Q::FindSameNamedInDspSetting(lonely), nullptr);
    KfOoDspBus outside;
    outside.SetName("Reverb");
    EXPECT_EQ(Q::FindSameNamedInDspSetting(&outside), nullptr);
    Qivx::Selka::DeleteTree(setting);
}

} // namespace
