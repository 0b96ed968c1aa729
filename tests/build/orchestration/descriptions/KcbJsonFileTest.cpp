#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonDocument>

#include "build/orchestration/descriptions/KfMakeKcbJsonFile.h"
#include "build/orchestration/descriptions/KfMakeKcfJsonFile.h"
#include "build/tom/KfTomCueSheet.h"
#include "project/KfModelIncludes.h"
#include "tests/build/orchestration/DescriptionTestSupport.h"
#include "tests/build/orchestration/descriptions/JsonTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivBuildTest::ParseJsonFile;
using QivTest::AddChild;
using KcbJsonFile = Qivx::Zel2::QivKestoForge::KfMakeBinary::KfMakeKestoFile::KfMakeKcbJsonFile;
using SynthType = KfOoCueSynth::SynthType;

class KcbJsonFileTest : public ::testing::Test {
protected:
    KcbJsonFileTest() { std::filesystem::create_directories(tree.Path("/out/PC")); }

    bool Write(KfOoCueSheet* cueSheet, KfOoLanguageSetting* language = nullptr)
    {
        KcbJsonFile file(&tree.context.Core());
        const bool written = file.CreateKcbJsonFile(path, cueSheet, built, language);
        error = file.GetErrorText();
        return written;
    }

    // The build object's cue for the project cue, with the target's length.
    void AddBuiltCue(const KfOoCueSynthCue* cue, std::int64_t length)
    {
        auto target = std::make_unique<KfTomObjectBase>();
        target->SetLength(length);
        auto builtCue = std::make_unique<KfTomCue>();
        builtCue->SetGuid(cue->GetOoUniqId());
        builtCue->SetTarget(target.get());
        built->GetCues().push_back(builtCue.get());
        targets.push_back(std::move(target));
        cues.push_back(std::move(builtCue));
    }

    // The cues are written one at a time: the file must still be the text
    // that the whole document would have given.
    void ExpectWholeDocumentText()
    {
        const std::string bytes = QivBuildTest::ReadFileBytes(path);
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(bytes));
        ASSERT_FALSE(document.isNull());
        EXPECT_EQ(document.toJson(QJsonDocument::Indented).toStdString(), bytes);
    }

    QivBuildTest::WorkerProject tree;
    const std::string path = tree.Path("/out/PC/Voice_kcb.json");
    std::shared_ptr<KfTomCueSheet> built = std::make_shared<KfTomCueSheet>();
    std::vector<std::unique_ptr<KfTomObjectBase>> targets;
    std::vector<std::unique_ptr<KfTomCue>> cues;
    std::string error;
};

TEST_F(KcbJsonFileTest, DescribesEachCueAsAToolReadsIt)
{
    auto* surface = AddChild<KfOoSelector>(AddChild<KfOoSelectorFolder>(tree.global, "Sel"), "Surface");
    auto* grass = AddChild<KfOoSelectorLabel>(surface, "Grass");
    auto* stone = AddChild<KfOoSelectorLabel>(surface, "Stone");
    auto* speed = AddChild<KfOoTavenControl>(AddChild<KfOoTavenControlFolder>(tree.global, "Controls"), "Speed");
    speed->SetControlId(9);
    tree.voice->SetCuePriorityType(KfOoCueSynth::PriorityType::FirstPriority);

    // A switch cue: selectors apply, one selector from two tracks.
    auto* steps = AddChild<KfOoCueSynthCue>(tree.voice, "Steps");
    steps->SetCueID(3);
    steps->SetSynthType(SynthType::SynthSwitch);
    steps->SetSwitchVariable(surface);
    steps->SetDefaultSelectorLabel(stone);
    steps->SetCuePriorityType(KfOoCueSynth::PriorityType::FirstPriority);
    steps->SetPlaybackProbability(0.3f);
    for (KfOoSelectorLabel* label : {grass, stone})
        AddChild<KfOoCueSynthTrack>(steps, label->GetName())->SetSelectorLabel(label);
    AddChild<KfOoTaven>(steps, "TAVEN")->SetTavenControl(speed);
    for (double duration : {1000.5, 2000.25, 10.0})
        AddChild<KfOoBlock>(steps, "Block")->SetBlockDuration(duration);
    auto* callback = AddChild<KfOoEventCallback>(steps, "Call");
    callback->SetEventType(EventTypes::Callback);
    callback->SetEventStartTime(500.0);
    callback->SetCallbackId(77);
    callback->SetCallbackTag("hit");
    auto* loop = AddChild<KfOoEventLoop>(steps, "Loop");
    loop->SetEventType(EventTypes::Loop);
    loop->SetEventStartTime(100.0);
    loop->SetEventEndTime(900.0);
    loop->SetInfinityLoopFlag(true);
    AddBuiltCue(steps, 1234);

    // A sequential cue: its tracks' labels do not apply.
    auto* walk = AddChild<KfOoCueSynthCue>(AddChild<KfOoCueFolderPrivate>(tree.voice, "Hidden"), "Walk");
    walk->SetSynthType(SynthType::SynthSequential);
    AddChild<KfOoCueSynthTrack>(walk, "T")->SetSelectorLabel(grass);

    ASSERT_TRUE(Write(tree.voice)) << error;
    const auto json = ParseJsonFile(path);
    ASSERT_TRUE(json.parsed);
    EXPECT_EQ(json.unsortedObjects, "");
    EXPECT_EQ(json.At("#"), "1");
    EXPECT_EQ(json.At("[0].Name"), "\"Voice\"");
    EXPECT_EQ(json.At("[0].WorkUnit"), "\"Unit\"");
    EXPECT_EQ(json.At("[0].PriorityType"), "\"First\"");
    EXPECT_EQ(json.At("[0].MarkerType[4].4"), "\"KAVUNEnd\"");
    EXPECT_FALSE(json.Has("[0].Dependencies#"));
    EXPECT_EQ(json.At("[0].Cue#"), "2");

    EXPECT_EQ(json.At("[0].Cue[0].CueId"), "3");
    EXPECT_EQ(json.At("[0].Cue[0].CueTypeIndex"), "7");
    EXPECT_EQ(json.At("[0].Cue[0].CueType"), "\"SwitchSelector\"");
    EXPECT_EQ(json.At("[0].Cue[0].CuePriorityType"), "\"First\"");
    EXPECT_EQ(json.At("[0].Cue[0].CuePriorityTypeIndex"), "1");
    EXPECT_EQ(json.At("[0].Cue[0].Probability"), "0.30000001192092896");
    EXPECT_EQ(json.At("[0].Cue[0].Public"), "true");
    EXPECT_EQ(json.At("[0].Cue[0].Length"), "1234");
    EXPECT_EQ(json.At("[0].Cue[0].Track[1].Selector.Name"), "\"Surface\"");
    EXPECT_EQ(json.At("[0].Cue[0].Track[1].Selector.Label"), "\"Stone\"");
    EXPECT_EQ(json.At("[0].Cue[0].Track[0].OutputPort"), "\"\"");
    EXPECT_EQ(json.At("[0].Cue[0].AttachedSelector#"), "1");
    EXPECT_EQ(json.At("[0].Cue[0].AttachedSelector[0].Name"), "\"Surface\"");
    EXPECT_EQ(json.At("[0].Cue[0].DefaultSelectorLabel.Label"), "\"Stone\"");
    EXPECT_EQ(json.At("[0].Cue[0].AttachedTavenControl[0].Id"), "9");
    // Whole reals are written without a fraction.
    EXPECT_EQ(json.At("[0].Cue[0].Blocks[0].StartPosition"), "0");
    EXPECT_EQ(json.At("[0].Cue[0].Blocks[1].StartPosition"), "1000.5");
    EXPECT_EQ(json.At("[0].Cue[0].Blocks[2].StartPosition"), "3000.75");
    EXPECT_EQ(json.At("[0].Cue[0].Blocks[1].Length"), "2000.25");
    // Markers by start time.
    EXPECT_EQ(json.At("[0].Cue[0].Markers[0].Type"), "0");
    EXPECT_EQ(json.At("[0].Cue[0].Markers[0].NumLoop"), "-1");
    EXPECT_EQ(json.At("[0].Cue[0].Markers[0].EndPositionMs"), "900");
    EXPECT_EQ(json.At("[0].Cue[0].Markers[1].ID"), "77");
    EXPECT_EQ(json.At("[0].Cue[0].Markers[1].Tag"), "\"hit\"");
    EXPECT_EQ(json.At("[0].Cue[0].Markers[1].PositionMs"), "500");

    EXPECT_EQ(json.At("[0].Cue[1].Public"), "false");
    EXPECT_EQ(json.At("[0].Cue[1].CueType"), "\"Sequential\"");
    EXPECT_EQ(json.At("[0].Cue[1].Track[0].Selector.Name"), "\"\"");
    EXPECT_EQ(json.At("[0].Cue[1].Track[0].Selector.Label"), "\"\"");
    EXPECT_EQ(json.At("[0].Cue[1].AttachedSelector#"), "0");
    // No build cue for it: no length at all.
    EXPECT_FALSE(json.Has("[0].Cue[1].Length"));
    for (const char* member : {"Category#", "BusSend#", "Blocks#", "Markers#", "AttachedTavenControl#"})
        EXPECT_EQ(json.At(std::string("[0].Cue[1].") + member), "0") << member;
    ExpectWholeDocumentText();
}

// A block starting past what single precision holds to the quarter millisecond.
TEST_F(KcbJsonFileTest, ABlockStartingPastAnHourKeepsItsFractionOfAMillisecond)
{
    auto* cue = AddChild<KfOoCueSynthCue>(tree.voice, "Long");
    cue->SetCueID(4);
    for (double duration : {4300000.0, 1000.25, 1000.0})
        AddChild<KfOoBlock>(cue, "Block")->SetBlockDuration(duration);
    ASSERT_TRUE(Write(tree.voice)) << error;
    const auto json = ParseJsonFile(path);
    ASSERT_TRUE(json.parsed);
    EXPECT_EQ(json.At("[0].Cue[0].Blocks[1].StartPosition"), "4300000");
    EXPECT_EQ(json.At("[0].Cue[0].Blocks[2].StartPosition"), "4301000.25");
}

TEST_F(KcbJsonFileTest, DependenciesLeaveOutTheSheetItselfRepeatsAndOtherLanguages)
{
    auto* other = AddChild<KfOoCueSheet>(tree.cueSheets, "Other");
    auto* third = AddChild<KfOoCueSheet>(tree.cueSheets, "Third");
    auto* english = tree.AddLanguage("English", "en", "", "");
    auto* cue = AddChild<KfOoCueSynthCue>(tree.voice, "Cue");
    auto* track = AddChild<KfOoCueSynthTrack>(cue, "Track");
    for (KfOoCueSheet* linked : {tree.voice, other, other})
        AddChild<KfOoCueSynthExternalSynthLink>(track, "Link")->SetLinkCueSheet(linked);
    auto* japanese = AddChild<KfOoCueSynthTrack>(cue, "JapaneseOnly");
    japanese->SetLanguageName("Japanese");
    AddChild<KfOoCueSynthExternalSynthLink>(japanese, "Link")->SetLinkCueSheet(third);

    ASSERT_TRUE(Write(tree.voice, english)) << error;
    const auto json = ParseJsonFile(path);
    ASSERT_TRUE(json.parsed);
    EXPECT_EQ(json.At("[0].Dependencies.CueSheet#"), "1");
    EXPECT_EQ(json.At("[0].Dependencies.CueSheet[0]"), "\"Other\"");
    ExpectWholeDocumentText();
}

TEST_F(KcbJsonFileTest, AnEmptyCueSheetHasAnEmptyCueList)
{
    ASSERT_TRUE(Write(tree.voice)) << error;
    const auto json = ParseJsonFile(path);
    ASSERT_TRUE(json.parsed);
    EXPECT_EQ(json.At("[0].Cue#"), "0");
    EXPECT_EQ(json.At("[0].Comment"), "\"\"");
    EXPECT_FALSE(json.Has("[0].Dependencies#"));
    ExpectWholeDocumentText();
}

TEST_F(KcbJsonFileTest, ACueSheetOutsideTheProjectWritesNothing)
{
    KfOoCueSheet loose;
    loose.SetName("Loose");
    EXPECT_FALSE(Write(&loose));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(KcbJsonFileTest, ARenamedCueRewritesItsCueSheetsFileAlone)
{
    auto* cue = AddChild<KfOoCueSynthCue>(tree.voice, "Hello");
    const std::string kcfPath = tree.Path("/out/PC/Game_kcf.json");
    auto writeKcf = [&] {
        Qivx::Zel2::QivKestoForge::KfMakeBinary::KfMakeKestoFile::KfMakeKcfJsonFile file(&tree.context.Core());
        return file.CreateKcfJsonFile(kcfPath);
    };
    ASSERT_TRUE(Write(tree.voice)) << error;
    ASSERT_TRUE(writeKcf());
    // Both as an earlier build left them.
    std::map<std::string, std::string> texts;
    for (const std::string& file : {path, kcfPath}) {
        texts[file] = std::regex_replace(QivBuildTest::ReadFileBytes(file), std::regex("\"BuildDate\": \"[0-9]{14}\""),
                                         "\"BuildDate\": \"20010203040506\"");
        std::ofstream(file, std::ios::binary) << texts[file];
        QivBuildTest::SetOldTime(file);
    }
    const QDateTime before = QivBuildTest::ModifiedAt(kcfPath);

    cue->SetName("Hi");
    ASSERT_TRUE(Write(tree.voice)) << error;
    ASSERT_TRUE(writeKcf());
    const auto json = ParseJsonFile(path);
    EXPECT_EQ(json.At("[0].Cue[0].Name"), "\"Hi\"");
    EXPECT_NE(json.At("[0].BuildDate"), "\"20010203040506\"");
    EXPECT_EQ(QivBuildTest::ReadFileBytes(kcfPath), texts[kcfPath]);
    EXPECT_EQ(QivBuildTest::ModifiedAt(kcfPath), before);
}

} // namespace
