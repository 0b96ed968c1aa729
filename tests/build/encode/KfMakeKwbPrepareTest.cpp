#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "WaveTestImages.h"
#include "build/encode/KfMakeKwb.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfLanguageMaterialResolver.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/build/support/BuildMetaEnvironment.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using QivTest::AddNode;
using Qivx::SprockQt::FileUtility;

std::int32_t SilentSample(std::int64_t, std::int32_t) { return 0; }

// A project with its file in a temporary folder, materials whose files lie
// there too, languages en and ja (en falls back to ja) over the language
// folder Voice, and one cue sheet.
class WaveBankPreparation : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivBuildTest::InitializeMetaOnce();
        ASSERT_TRUE(dir.isValid());
        project->SetProjectFilePath(Folder() + "/Game.ksfgproject");
        en->SetReferenceFolderName("en");
        en->SetSuffix("_en");
        ja->SetReferenceFolderName("ja");
        ja->SetSuffix("_ja");
        for (KfOoWaveformSubFolder* language : {voice, enFolder, jaFolder}) {
            language->SetLanguageUseFlag(true);
        }
        target->SetEncodeType(EncodeType::WAV16);
        target->SetStreamType(StreamType::Memory);
    }

    std::string Folder() const { return dir.path().toStdString(); }
    KfOoWaveform* Material(Qivx::Selka::Selka2Object* in, const std::string& name)
    {
        auto* waveform = AddNode<KfOoWaveform>(in, name);
        const std::string path = Folder() + "/" + name;
        EXPECT_TRUE(FileUtility::WriteAllBytes(path, QivTest::MakeWaveImage(32000, 1, 16, 3200, SilentSample)));
        waveform->SetSrcFileAbsolutePath(path);
        qiv_uuid id;
        qiv_uuid::Create(id);
        waveform->SetOoUniqId(id);
        return waveform;
    }
    KfOoCueSynthCue* Cue(const std::string& name) { return AddNode<KfOoCueSynthCue>(sheet, name); }
    KfOoCueSynthWaveform* Region(KfOoCueSynthCue* cue, KfOoWaveform* waveform, const std::string& name)
    {
        auto* region = AddNode<KfOoCueSynthWaveform>(AddNode<KfOoCueSynthTrack>(cue, "Track"), name);
        region->SetLinkWaveform(waveform);
        return region;
    }
    std::string Key(const KfOoWaveform* waveform) const
    {
        std::string key;
        qiv_uuid::ToString(waveform->GetOoUniqId(), key);
        return key;
    }
    std::vector<std::string> Texts(const KfBuildMessageList& list, LogType level) const
    {
        std::vector<std::string> texts;
        for (const Qivx::Zel2::QivKestoForge::BuildMessage& message : list.Messages) {
            if (message.Level == level) {
                texts.push_back(message.MainText);
            }
        }
        return texts;
    }

    QTemporaryDir dir;
    QivTest::OwnedTree tree{AddNode<KfOoKestoForgeV2Root>(nullptr, "QivKestoForgeV2Root")};
    KfOoProjectV2* project = AddNode<KfOoProjectV2>(tree.get(), "Game");
    KfOoGlobalFolder* global = AddNode<KfOoGlobalFolder>(tree.get(), "GlobalSettings");
    KfOoLanguageSettingFolder* languages = AddNode<KfOoLanguageSettingFolder>(global, "Languages");
    KfOoLanguageSetting* en = AddNode<KfOoLanguageSetting>(languages, "English");
    KfOoLanguageSetting* ja = AddNode<KfOoLanguageSetting>(languages, "Japanese");
    KfOoTargetConfigPc* target = AddNode<KfOoTargetConfigPc>(global, "PC");
    KfOoMaterialInfoFile* info =
        AddNode<KfOoMaterialInfoFile>(AddNode<KfOoMaterialInfoFolder>(tree.get(), "MaterialInfoFolder"), "Game");
    KfOoWaveformFolder* materials = AddNode<KfOoWaveformFolder>(info, "MaterialRootFolder");
    KfOoWaveformSubFolder* voice = AddNode<KfOoWaveformSubFolder>(materials, "Voice");
    KfOoWaveformSubFolder* enFolder = AddNode<KfOoWaveformSubFolder>(voice, "en");
    KfOoWaveformSubFolder* jaFolder = AddNode<KfOoWaveformSubFolder>(voice, "ja");
    KfOoCueSheet* sheet = AddNode<KfOoCueSheet>(
        AddNode<KfOoCueSheetFolder>(AddNode<KfOoWorkUnit>(AddNode<KfOoWorkUnitFolder>(tree.get(), "WorkUnits"), "Unit"),
                                    "CueSheetFolder"),
        "Sheet");
};

TEST_F(WaveBankPreparation, OnlyLiveCuesGiveRegionsAndAllOmittedFails)
{
    KfOoWaveform* quiet = Material(materials, "quiet.wav");
    KfOoWaveform* loud = Material(materials, "loud.wav");
    KfOoCueSynthCue* omitted = Cue("Omitted");
    omitted->SetOmit(true);
    Region(omitted, quiet, "Quiet");
    KfOoCueSynthCue* live = Cue("Live");
    Region(live, loud, "Loud");
    const QString cache = QString::fromStdString(Folder() + "/Game_Cache");
    ASSERT_FALSE(QDir(cache).exists());

    KfMakeKwb converter(nullptr, sheet, target, nullptr);
    auto [ok, jobs] = converter.CollectEncodeJobs();
    ASSERT_TRUE(ok) << ::testing::PrintToString(converter.Errors);
    EXPECT_TRUE(converter.Errors.empty());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Setting.Material, loud);
    EXPECT_EQ(jobs[0].Key, Key(loud));
    EXPECT_TRUE(jobs[0].Setting.RegistrationFlag);
    EXPECT_EQ(FileUtility::GetDirectoryPath(jobs[0].Setting.OutputPath), cache.toStdString() + "/Unit_Sheet");
    EXPECT_TRUE(QDir(cache).exists());
    EXPECT_EQ(loud->GetSamplingRate(), 32000u) << "analysed on the way";
    EXPECT_EQ(quiet->GetSamplingRate(), 0u);

    live->SetOmit(true);
    KfMakeKwb allOmitted(nullptr, sheet, target, nullptr);
    auto [omittedOk, none] = allOmitted.CollectEncodeJobs();
    EXPECT_FALSE(omittedOk);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(allOmitted.Errors, std::vector<std::string>{"All Cue are omitted.\"" + sheet->GetPath() + "\""});

    KfOoCueSheet* empty = AddNode<KfOoCueSheet>(sheet->GetParent(), "Empty");
    KfMakeKwb nothing(nullptr, empty, target, nullptr);
    EXPECT_FALSE(nothing.CollectEncodeJobs().first);
    EXPECT_EQ(nothing.Errors, std::vector<std::string>{"Not found Cue. \"" + empty->GetPath() + "\""});

    // A cue without regions registers nothing: no job, and no failure.
    KfOoCueSheet* bare = AddNode<KfOoCueSheet>(sheet->GetParent(), "Bare");
    AddNode<KfOoCueSynthCue>(bare, "Silent");
    KfMakeKwb silent(nullptr, bare, target, nullptr);
    auto [silentOk, noJobs] = silent.CollectEncodeJobs();
    EXPECT_TRUE(silentOk);
    EXPECT_TRUE(noJobs.empty());

    // A region without its material fails the preparation but the others
    // are still registered.
    live->SetOmit(false);
    KfOoCueSynthWaveform* unlinked = Region(live, nullptr, "Unlinked");
    KfMakeKwb missing(nullptr, sheet, target, nullptr);
    EXPECT_FALSE(missing.CollectEncodeJobs().first);
    EXPECT_EQ(missing.Errors, std::vector<std::string>{"There is no reference Material for the waveform region. \"" +
                                                       unlinked->GetPath() + "\""});
    EXPECT_EQ(missing.RegisteredSettings.count(Key(loud)), 1u);

    // A reference the reader could not resolve is a missing material too,
    // named by its path.
    std::unique_ptr<KfOoWaveform> placeholder = std::make_unique<KfOoWaveform>();
    placeholder->SetName(materials->GetPath() + "/gone.wav");
    unlinked->SetLinkWaveform(placeholder.get());
    KfMakeKwb unresolved(nullptr, sheet, target, nullptr);
    EXPECT_FALSE(unresolved.CollectEncodeJobs().first);
    EXPECT_EQ(unresolved.Errors,
              std::vector<std::string>{"There is no reference Material for the waveform region. \"" +
                                       unlinked->GetPath() + "\" material path: \"" + placeholder->GetName() + "\""});
    unlinked->SetLinkWaveform(nullptr);
}

TEST_F(WaveBankPreparation, AnalysisReportsFollowTheRegionsWhereverTheMaterialsLie)
{
    // Made in an order that is not the regions' either way round, so that
    // an order by where the objects lie in memory is caught whichever way
    // the allocator hands them out.
    std::vector<KfOoWaveform*> made;
    for (const char* name : {"x1.wav", "y1.wav", "x2.wav", "y2.wav"}) {
        made.push_back(Material(materials, name));
        ASSERT_TRUE(FileUtility::WriteAllBytes(Folder() + "/" + name, std::vector<unsigned char>(64, 'x')));
    }
    const std::vector<KfOoWaveform*> played{made[1], made[0], made[2], made[3]};
    for (std::size_t i = 0; i < played.size(); ++i) {
        Region(Cue("Cue" + std::to_string(i)), played[i], "Region");
    }
    // A material played twice is still read and reported once.
    Region(Cue("Again"), made[0], "Region");

    KfMakeKwb converter(nullptr, sheet, target, nullptr);
    EXPECT_FALSE(converter.CollectEncodeJobs().first);
    std::vector<std::string> unreadable;
    for (const std::string& error : converter.Errors) {
        if (error.rfind("[AnalyzeAudio] Error: Failed to analyze", 0) == 0) {
            unreadable.push_back(error);
        }
    }
    std::vector<std::string> expected;
    for (const KfOoWaveform* waveform : played) {
        expected.push_back("[AnalyzeAudio] Error: Failed to analyze wav file header. \"" +
                           waveform->GetSrcFileAbsolutePath() + "\"");
    }
    EXPECT_EQ(unreadable, expected);
}

TEST_F(WaveBankPreparation, EqualSettingsShareOneRegistrationAndTrimsSplitIt)
{
    KfOoWaveform* a = Material(materials, "a.wav");
    KfOoWaveform* b = Material(materials, "b.wav");
    KfOoWaveform* c = Material(materials, "c.wav");
    KfOoCueSynthCue* cue = Cue("Cue");
    Region(cue, c, "C");
    KfOoCueSynthWaveform* trimmed = Region(cue, b, "Trimmed");
    auto* trimmer = AddNode<KfOoCueSynthWaveformTrimmer>(trimmed, "Trimmer");
    trimmer->SetTrimmingStartPosition(10.0);
    trimmer->SetTrimmingEndPosition(60.0);
    KfOoCueSynthWaveform* first = Region(cue, b, "First");
    KfOoCueSynthWaveform* second = Region(cue, b, "Second");
    Region(cue, a, "A");

    KfMakeKwb converter(nullptr, sheet, target, nullptr);
    auto [ok, jobs] = converter.CollectEncodeJobs();
    ASSERT_TRUE(ok) << ::testing::PrintToString(converter.Errors);
    EXPECT_EQ(converter.RegisteredSettings.count(Key(b)), 2u);
    auto [from, to] = converter.RegisteredSettings.equal_range(Key(b));
    const WaveformEncodeSetting* plain = nullptr;
    const WaveformEncodeSetting* cut = nullptr;
    for (auto it = from; it != to; ++it) {
        (it->second.Trimmer != nullptr ? cut : plain) = &it->second;
    }
    ASSERT_TRUE(plain && cut);
    EXPECT_EQ(cut->Region, trimmed);
    EXPECT_EQ(plain->Region, first);
    // Each region is registered once however many regions share its
    // material: a repeat per use would make the lists grow as the square.
    EXPECT_EQ(plain->SharedRegions, std::vector<KfOoCueSynthWaveform*>{second});
    EXPECT_TRUE(cut->SharedRegions.empty());

    // Jobs of one source file come out next to each other, the untrimmed one
    // first, whichever preparation finished first.
    std::vector<std::string> order;
    for (const EncodeJobEntry& job : jobs) {
        order.push_back(job.Setting.Material->GetName() + job.Setting.TrimDescription);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a.wav", "b.wav", "b.wav" + cut->TrimDescription, "c.wav"}));
    EXPECT_EQ(converter.ProgressMax, 3u * 5u);
}

// Fades longer than what they fade are scaled down to the trimmer's window,
// whether the trim is in effect or not: a trimmer reaching past the end of
// its 100 ms material trims nothing, yet leaves the fades as long as set,
// where a region without one has them shortened to the material's length.
TEST_F(WaveBankPreparation, FadesBoundByAnotherWindowSplitTheRegistration)
{
    KfOoWaveform* wave = Material(materials, "short.wav");
    KfOoCueSynthCue* cue = Cue("Cue");
    const auto faded = [&](const std::string& name) {
        KfOoCueSynthWaveform* region = Region(cue, wave, name);
        auto* fade = AddNode<KfOoCueSynthWaveformFade>(region, "Fade");
        fade->SetFadeInTime(60.0);
        fade->SetFadeOutTime(60.0);
        return region;
    };
    KfOoCueSynthWaveform* whole = faded("Whole");
    KfOoCueSynthWaveform* loose = faded("Loose");
    auto* trimmer = AddNode<KfOoCueSynthWaveformTrimmer>(loose, "Trimmer");
    trimmer->SetTrimmingStartPosition(0.0);
    trimmer->SetTrimmingEndPosition(200.0);
    // The same window as the material's: the fades come out as the whole's.
    KfOoCueSynthWaveform* fitting = faded("Fitting");
    auto* fits = AddNode<KfOoCueSynthWaveformTrimmer>(fitting, "Trimmer");
    fits->SetTrimmingStartPosition(0.0);
    fits->SetTrimmingEndPosition(100.0);

    KfMakeKwb converter(nullptr, sheet, target, nullptr);
    auto [ok, jobs] = converter.CollectEncodeJobs();
    ASSERT_TRUE(ok) << ::testing::PrintToString(converter.Errors);
    ASSERT_EQ(jobs.size(), 2u);
    std::map<const KfOoCueSynthWaveform*, const WaveformEncodeSetting*> by;
    for (const EncodeJobEntry& job : jobs) {
        by[job.Setting.Region] = &job.Setting;
    }
    ASSERT_TRUE(by.count(whole) && by.count(loose)) << "the first region of each encode is registered";
    EXPECT_EQ(by[whole]->SharedRegions, std::vector<KfOoCueSynthWaveform*>{fitting});
    EXPECT_NE(by[whole]->OutputPath, by[loose]->OutputPath);
    EXPECT_NE(by[whole]->UnhashCacheName, by[loose]->UnhashCacheName);
}

TEST_F(WaveBankPreparation, MissingLanguageMaterialFallsBackToTheReplacement)
{
    KfOoWaveform* common = Material(voice, "hello.wav");
    KfOoWaveform* helloJa = Material(jaFolder, "hello_ja.wav");
    KfOoCueSynthWaveform* region = Region(Cue("Hello"), common, "Hello");
    KfOoCueSynthWaveform* english = Region(Cue("EnglishOnly"), common, "English");
    dynamic_cast<KfOoCueSynth*>(english->GetParent())->SetLanguageName("Japanese French");

    en->SetReplaceLanguage(ja);
    KfMakeKwb converter(nullptr, sheet, target, nullptr);
    converter.SetLanguage(en, {en, ja});
    auto [ok, jobs] = converter.CollectEncodeJobs();
    ASSERT_TRUE(ok) << ::testing::PrintToString(converter.Errors);
    ASSERT_EQ(jobs.size(), 1u) << "the track for other languages is left out";
    EXPECT_EQ(jobs[0].Setting.Material, helloJa);
    EXPECT_EQ(Texts(converter, LogType::Information).front(),
              "An replace language was used. \"" + region->GetPath() + "\" used material path: \"" +
                  helloJa->GetPath() + "\"");

    // Without a replacement the missing material names its candidate.
    en->SetReplaceLanguage(nullptr);
    KfMakeKwb strict(nullptr, sheet, target, nullptr);
    strict.SetLanguage(en, {en, ja});
    EXPECT_FALSE(strict.CollectEncodeJobs().first);
    EXPECT_EQ(strict.Errors,
              std::vector<std::string>{"There is no reference Material for the localization of the waveform region. \"" +
                                       region->GetPath() + "\". Original reference material path: \"" +
                                       common->GetPath() + "\" Candidate localized material path \"English: " +
                                       voice->GetPath() + "/en/hello_en.wav\""});
}

TEST_F(WaveBankPreparation, SoundProgramsAreHeldInMemoryAndSkippingAnalysisCountsTwo)
{
    KfOoWaveform* piano = Material(materials, "piano.wav");
    KfOoWaveform* drum = Material(materials, "drum.wav");
    piano->SetStreamType(StreamType::Stream);
    Region(Cue("Cue"), drum, "Drum");
    auto* bank = AddNode<KfOoSoundProgramBank>(AddNode<KfOoSoundInstrumentFolder>(tree.get(), "Instruments"), "Bank");
    auto* program = AddNode<KfOoSoundProgram>(bank, "Piano");
    for (const char* name : {"Low", "High"}) {
        AddNode<KfOoSoundProgramKeyGroup>(program, name)->SetRefWaveform(piano);
    }
    piano->SetTomConverted(true);

    KfMakeKwb converter(nullptr, sheet, target, nullptr);
    converter.SetSkipAnalysis(true);
    auto [ok, jobs] = converter.CollectSoundProgramEncodeJobs({program});
    ASSERT_TRUE(ok) << ::testing::PrintToString(converter.Errors);
    EXPECT_EQ(jobs.size(), 2u);
    for (const EncodeJobEntry& job : jobs) {
        EXPECT_EQ(job.Setting.StreamingType, 1);
    }
    EXPECT_FALSE(piano->GetTomConverted());
    EXPECT_EQ(converter.ProgressMax, 3u * 1u + 2u * 1u) << "one region, then one program waveform";
    EXPECT_EQ(piano->GetSamplingRate(), 0u) << "nothing analysed";
    EXPECT_EQ(converter.CollectSoundProgramBankWaveforms(), std::vector<KfOoWaveform*>{piano});
}

} // namespace
