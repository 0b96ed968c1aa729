#include <QTemporaryDir>
#include <fstream>

#include "build/convert/KfMakeKcbAction.h"
#include "build/convert/KfMakeKcbCue.h"
#include "build/convert/KfMakeKcbCueSheet.h"
#include "build/convert/KfMakeKcbStageSet.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/tables/KcbHeaderTable.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoParameterAction.h"
#include "model/KfOoTrack.h"
#include "model/KfOoVoiceParam.h"
#include "tests/build/convert/KcbConversionFixture.h"
#include "tests/build/support/UtfTableReader.h"

namespace KcbTest {
namespace {

using KfCore::KfOoCueSynthCue;

class KfMakeKcbTest : public KcbConversionTest {};

// The conversion's stages for cues that play something, for one test.
struct StagesInstalled {
    StagesInstalled() { Kcb::InstallKcbStages(); }
    ~StagesInstalled() { Kcb::KfMakeKcbStages::Installed() = {}; }
    StagesInstalled(const StagesInstalled&) = delete;
    StagesInstalled& operator=(const StagesInstalled&) = delete;
};

TEST_F(KfMakeKcbTest, CueSheetWithoutCuesGivesItsHeaderAndAValidBinary)
{
    sheet->SetVolume(0.25f);
    project->SetEmbedKcfInfoInKcb(false);
    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    EXPECT_EQ(result->GetName(), "Sheet");
    EXPECT_EQ(result->GetKcbGuid(), sheet->GetOoUniqId());
    EXPECT_FLOAT_EQ(result->GetKcbVolume(), 0.25f);
    EXPECT_EQ(result->GetSourceCueSheet(), result.get());
    EXPECT_EQ(result->GetKcfMd5Hash(), Tom::ByteVector(16, 0xFF));
    EXPECT_TRUE(result->GetCues().empty());
    EXPECT_EQ(result->GetCuePriorityType(), 255);
    EXPECT_EQ(result->GetNumCueLimit(), 0);

    const auto bytes = WriteKcb(result);
    ASSERT_FALSE(bytes.empty()) << ::testing::PrintToString(tableErrors);
    const QivTest::UtfReadTable header = QivTest::ReadUtfTable(bytes);
    EXPECT_EQ(header.At(0, "Name").text, "Sheet");
    EXPECT_EQ(header.RowCount(), 1u);
}

TEST_F(KfMakeKcbTest, EmbeddedConfigurationDigestIsCopiedWhole)
{
    project->SetEmbedKcfInfoInKcb(true);
    config->SetMd5Hash({1, 2, 3});
    auto result = Build();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetKcfMd5Hash(), (Tom::ByteVector{1, 2, 3}));
}

TEST_F(KfMakeKcbTest, DuplicateCueIdReportsOnceAndGivesNoCueSheet)
{
    auto* folder = Add<KfCore::KfOoCueFolder>(sheet, "Folder");
    AddCue(sheet, "A", 3);
    AddCue(folder, "B", 3);
    AddCue(folder, "C", 3);
    EXPECT_FALSE(Build());
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "ERR#KCB file build process failed. A CueID in the \"Sheet\" CueSheet is duplicated."}));
}

// A project file may carry an id the editor never gives: past 2147483646 it
// is the id of the conversion's own cues, whose rows a game's binary leaves
// out, or a negative one.
TEST_F(KfMakeKcbTest, CueIdPastTheHighestFailsTheBuildNamingTheCue)
{
    KfOoCueSynthCue* cue = AddCue(sheet, "Top", 2147483646u);
    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    ASSERT_EQ(result->GetCues().size(), 1u);
    EXPECT_EQ(result->GetCues()[0]->GetCueId(), 2147483646);
    for (const unsigned int id : {2147483647u, 4294967295u}) {
        cue->SetCueID(id);
        errors.clear();
        EXPECT_FALSE(Build()) << id;
        EXPECT_EQ(errors, (std::vector<std::string>{"ERR#The cue \"/Root/Sheet/Top\" has the cue id " +
                                                    std::to_string(id) + "; cue ids go from 0 to 2147483646."}));
    }
}

TEST_F(KfMakeKcbTest, CuesInFoldersAreSortedByIdWithNamesAndLimits)
{
    sheet->SetPlaybackLimitEnableFlag(true);
    sheet->SetPlaybackLimits(7);
    auto* folder = Add<KfCore::KfOoCueFolder>(sheet, "Folder");
    auto* hidden = Add<KfCore::KfOoCueFolderPrivate>(sheet, "Private");
    AddCue(folder, "Late", 20);
    AddCue(hidden, "Early", 5);
    AddCue(Add<KfCore::KfOoCueFolder>(hidden, "Inner"), "Middle", 10);

    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    std::vector<std::int32_t> ids;
    std::vector<int> visible;
    for (const Tom::KfTomCue* cue : result->GetCues()) {
        ids.push_back(cue->GetCueId());
        visible.push_back(cue->GetHeaderVisibility());
    }
    EXPECT_EQ(ids, (std::vector<std::int32_t>{5, 10, 20}));
    // Only a cue directly in a private folder is left out of the header.
    EXPECT_EQ(visible, (std::vector<int>{0, 1, 1}));
    std::vector<std::string> names;
    for (const Tom::KfTomCueName* name : result->GetCueNames()) {
        names.push_back(name->GetCueName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Early", "Late", "Middle"}));
    EXPECT_EQ(result->GetNumCueLimit(), 7);
    EXPECT_EQ(result->GetNumCueLimitListWorks(), 1);
}

TEST_F(KfMakeKcbTest, CueLimitNodesPastSixteenBitsRefuseTheBinary)
{
    // Each limited cue reserves its limit's nodes: 257 cues of 255 need
    // 65535, one more 65790, past the header's 16-bit count.
    const StagesInstalled stages;
    unsigned int cues = 0;
    for (const unsigned int total : {257u, 258u}) {
        while (cues < total) {
            ++cues;
            KfOoCueSynthCue* cue = AddCue(sheet, "Limited" + std::to_string(cues), cues);
            cue->SetPlaybackLimitEnableFlag(true);
            cue->SetPlaybackLimits(255);
        }
        auto result = Build();
        ASSERT_TRUE(result) << ::testing::PrintToString(errors);
        tableErrors.clear();
        const auto bytes = WriteKcb(result);
        if (total == 257u) {
            ASSERT_FALSE(bytes.empty()) << ::testing::PrintToString(tableErrors);
            EXPECT_EQ(QivTest::ReadUtfTable(bytes).At(0, "NumCueLimitNodeWorks").Uint(), 65535u);
        } else {
            EXPECT_TRUE(bytes.empty());
            ASSERT_EQ(tableErrors.size(), 1u) << ::testing::PrintToString(tableErrors);
            EXPECT_NE(tableErrors[0].find("\"Sheet\""), std::string::npos) << tableErrors[0];
            EXPECT_NE(tableErrors[0].find("65790"), std::string::npos) << tableErrors[0];
        }
    }
}

TEST_F(KfMakeKcbTest, DuplicateCueNameFailsAfterTheFirstCue)
{
    AddCue(sheet, "Same", 1);
    AddCue(Add<KfCore::KfOoCueFolder>(sheet, "Folder"), "Same", 2);
    Kcb::KfMakeKcb maker = Maker();
    EXPECT_FALSE(Build(maker));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "ERR#The Cue name is duplicated. \"/Root/Sheet/Folder/Same\"");
    // The maker still holds what it built: the first cue only.
    EXPECT_EQ(maker.GetProperties().GetCueSheet()->GetCues().size(), 1u);
}

TEST_F(KfMakeKcbTest, UnsetCallbacksPrintEachMessageOnItsOwnLine)
{
    AddCue(sheet, "A", 1);
    AddCue(sheet, "B", 1);
    Kcb::KfMakeKcb maker(project);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(Build(maker));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "ERR#KCB file build process failed. A CueID in the \"Sheet\" CueSheet is duplicated.\n");
}

TEST_F(KfMakeKcbTest, StreamBankIsHashedAndAMissingOneFailsTheBuild)
{
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/voices.kwb";
    std::ofstream(path, std::ios::binary) << "abc";
    sheet->SetKwbStreamFilePath(path);
    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    ASSERT_EQ(result->GetStreamKwbs().size(), 1u);
    const Tom::KfTomStreamKwb& bank = *result->GetStreamKwbs()[0];
    EXPECT_EQ(bank.GetName(), "voices");
    // The digest of "abc".
    EXPECT_EQ(bank.GetHash(), (Tom::ByteVector{0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6, 0x96, 0x3f, 0x7d,
                                               0x28, 0xe1, 0x7f, 0x72}));

    sheet->SetKwbStreamFilePath(folder.path().toStdString() + "/missing.kwb");
    EXPECT_FALSE(Build());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("missing.kwb"), std::string::npos);
}

TEST_F(KfMakeKcbTest, ThrownTextsBecomeBuildErrors)
{
    AddCue(sheet, "A", 1);
    Kcb::KfMakeKcbStages& stages = Kcb::KfMakeKcbStages::Installed();
    stages.ConvertSequence = [](auto&&...) -> Tom::KfTomObjectBase* { throw "ERR#thrown as text"; };
    auto result = Build();
    stages = {};
    EXPECT_FALSE(result);
    EXPECT_EQ(errors, (std::vector<std::string>{"ERR#thrown as text"}));
}

TEST_F(KfMakeKcbTest, UpdateConvertsOneCueAgainstTheEarlierCueSheet)
{
    auto* cue = AddCue(sheet, "A", 1);
    Kcb::KfMakeKcb first = Maker();
    auto base = Build(first);
    ASSERT_TRUE(base);

    Kcb::KfMakeKcb update = Maker();
    EXPECT_FALSE(update.UpdateTomCue(cue, sheet, config, nullptr, project, nullptr, {}));
    auto result = update.UpdateTomCue(cue, sheet, config, base, project, nullptr, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetSourceCueSheet(), base.get());
    ASSERT_EQ(result->GetCues().size(), 1u);
    EXPECT_EQ(result->GetCues()[0]->GetSequenceIndex(), Tom::kNoIndex16);
    EXPECT_TRUE(result->GetKcfMd5Hash().empty());
}

TEST_F(KfMakeKcbTest, SubSynthBecomesAHiddenCueNamedByItsId)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    auto* track = Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
    auto* sub = Add<KfCore::KfOoCueSynthSubSynth>(track, "Sub");
    Kcb::KfMakeKcbStages& stages = Kcb::KfMakeKcbStages::Installed();
    Tom::KfTomObjectBase played;
    stages.ConvertSequence = [&played](auto&&...) { return &played; };

    Kcb::KfMakeKcbTomCueSynth converter(Item());
    EXPECT_EQ(converter.Convert(sub, track, {}), &played);
    stages = {};

    ASSERT_EQ(tomSheet->GetCues().size(), 1u);
    const Tom::KfTomCue& hidden = *tomSheet->GetCues()[0];
    EXPECT_EQ(hidden.GetCueId(), 2147483647);
    EXPECT_EQ(hidden.GetHeaderVisibility(), 0);
    EXPECT_FALSE(sub->GetPreviewCueName().empty());
    EXPECT_EQ(hidden.GetInternalName(), sub->GetPreviewCueName());
    ASSERT_EQ(tomSheet->GetCueNames().size(), 1u);
    EXPECT_EQ(tomSheet->GetCueNames()[0]->GetCueName(), sub->GetPreviewCueName());
    EXPECT_EQ(tomSheet->GetCueNames()[0]->GetInternal(), 1);
}

TEST_F(KfMakeKcbTest, ListsLongerThanTheLimitFailTheBuild)
{
    Kcb::KfMakeKcbTomCueSheet converter(Item());
    tomSheet->SetName("Sheet");
    tomSheet->SetSynths(std::vector<Tom::KfTomSynth*>(Kcb::kMaxCueSheetListSize, nullptr));
    converter.CheckListSizes();
    EXPECT_TRUE(Succeeded());
    tomSheet->SetSynths(std::vector<Tom::KfTomSynth*>(Kcb::kMaxCueSheetListSize + 1, nullptr));
    converter.CheckListSizes();
    EXPECT_FALSE(Succeeded());
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "The number of synth(\"65535\") in cuesheet(\"Sheet\") exceeds the upper limit(65534)."}));
}

TEST_F(KfMakeKcbTest, BlockAfterMoreThanAnHourAndAHalfOfMicrosecondsStartsWhereItIs)
{
    // 4,300,000,000 us lies past what 32 bits of microseconds can count.
    const StagesInstalled stages;
    auto* cue = AddCue(sheet, "Long", 1);
    Add<KfCore::KfOoBlock>(cue, "First")->SetBlockDuration(4300000.0);
    Add<KfCore::KfOoBlock>(cue, "Second")->SetBlockDuration(1000.25);
    Add<KfCore::KfOoBlock>(cue, "Third")->SetBlockDuration(1000.0);
    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    const auto bytes = WriteKcb(result);
    ASSERT_FALSE(bytes.empty()) << ::testing::PrintToString(tableErrors);
    const QivTest::UtfReadTable blocks = QivTest::ReadUtfTable(bytes).Nested(0, "BlockTable");
    ASSERT_EQ(blocks.RowCount(), 3u);
    const std::pair<std::uint64_t, std::uint64_t> starts[] = {{0, 0}, {4300000, 0}, {4301000, 250}};
    for (std::size_t row = 0; row < 3; ++row) {
        EXPECT_EQ(blocks.At(row, "StartPosition").Uint(), starts[row].first) << row;
        EXPECT_EQ(blocks.At(row, "StartPositionUs").Uint(), starts[row].second) << row;
    }
}

// Parameter and stop actions.
class KfMakeKcbActionTest : public KcbConversionTest {
protected:
    KfCore::KfOoParameterAction* AddParameterAction(KfOoCueSynthCue* cue, const std::string& name,
                                                    KfCore::KfOoBase* target)
    {
        auto* action = Add<KfCore::KfOoParameterAction>(cue, name);
        action->SetParameterActionTarget(target);
        return action;
    }
    KfCore::KfOoParameterActionCondition* AddCondition(KfCore::KfOoParameterAction* action, const std::string& name,
                                                       float value, KfCore::CondType type)
    {
        auto* condition = Add<KfCore::KfOoParameterActionCondition>(action, name);
        condition->SetValue(value);
        condition->SetCondType(type);
        return condition;
    }
};

TEST_F(KfMakeKcbActionTest, ConditionsKeepSiblingOrderAndOtherTypesGoToBothLists)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    auto* target = AddCue(sheet, "Target", 2);
    auto* action = AddParameterAction(cue, "Action", target);
    AddCondition(action, "B", 1.0f, KfCore::CondType::Trigger);
    AddCondition(action, "A", 2.0f, KfCore::CondType::Trigger);
    AddCondition(action, "R", 3.0f, KfCore::CondType::Reset);
    AddCondition(action, "X", 4.0f, static_cast<KfCore::CondType>(2));
    auto* disabled = AddParameterAction(cue, "Off", nullptr);
    disabled->SetEnable(false);

    Kcb::KfMakeKcbParameterAction(Item()).Convert(sheet);
    EXPECT_TRUE(Succeeded());
    ASSERT_EQ(tomSheet->GetParameterActions().size(), 1u);
    const Tom::KfTomParameterAction& tom = *tomSheet->GetParameterActions()[0];
    std::vector<float> triggers;
    for (const auto& record : tom.GetTriggerConditions()) {
        triggers.push_back(record.Value);
    }
    std::vector<float> resets;
    for (const auto& record : tom.GetResetConditions()) {
        resets.push_back(record.Value);
    }
    EXPECT_EQ(triggers, (std::vector<float>{1.0f, 2.0f, 4.0f}));
    EXPECT_EQ(resets, (std::vector<float>{3.0f, 4.0f}));
    EXPECT_EQ(tom.GetTargetType(), 1);
    EXPECT_EQ(tom.GetTargetName(), "Target");
    EXPECT_EQ(tom.GetTargetID(), 2);
    EXPECT_EQ(tom.GetTargetKcbName(), "Sheet");
    EXPECT_EQ(tom.GetTargetTrackNo(), -1);
    EXPECT_EQ(tom.GetTargetScope(), 0);
}

TEST_F(KfMakeKcbActionTest, MissingTargetSkipsOneActionAndACategoryEndsTheConversion)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    AddParameterAction(cue, "NoTarget", nullptr);
    AddParameterAction(cue, "Fine", cue);
    Kcb::KfMakeKcbParameterAction(Item()).Convert(sheet);
    EXPECT_FALSE(Succeeded());
    EXPECT_EQ(errors, (std::vector<std::string>{"ERR#No target has been set for the parameter-triggered action "
                                                "\"NoTarget\" for the cue \"Cue\" in cuesheet \"Sheet\"."}));
    EXPECT_EQ(tomSheet->GetParameterActions().size(), 1u);

    auto* category = Add<KfCore::KfOoCategory>(root_.get(), "Category");
    auto* first = Add<KfCore::KfOoStopAction>(cue, "First");
    first->SetStopActionTarget(cue);
    Add<KfCore::KfOoStopAction>(cue, "ToCategory")->SetStopActionTarget(category);
    errors.clear();
    Kcb::KfMakeKcbStopAction(Item()).Convert(sheet);
    EXPECT_EQ(errors, (std::vector<std::string>{"Category cannot be specified for StopAction."}));
    // The action converted before the category is not stored either.
    EXPECT_TRUE(tomSheet->GetStopActions().empty());
}

TEST_F(KfMakeKcbActionTest, ActionErrorsStopTheBuildBeforeTheCues)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    Add<KfCore::KfOoStopAction>(cue, "Stop");
    Kcb::KfMakeKcb maker = Maker();
    EXPECT_FALSE(Build(maker));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(maker.GetProperties().GetCueSheet() == nullptr ||
                maker.GetProperties().GetCueSheet()->GetCues().empty());
}

} // namespace
} // namespace KcbTest
