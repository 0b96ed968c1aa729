#include <algorithm>
#include <string>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "editing/KfBlockTrackItems.h"
#include "editing/KfDspFxCreation.h"
#include "editing/KfCopyPaste.h"
#include "editing/KfCopyRepairs.h"
#include "editing/KfCueCreation.h"
#include "editing/KfObjectCopy.h"
#include "editing/KfObjectMove.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/ISelka2UndoCommand.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "model/KfObjectTreeQuery.h"
#include "project/KfModelIncludes.h"
#include "project/core/EffectPluginManager.h"
#include "tests/editing/EditingTestTree.h"
#include "tests/project/ObjectEventRecorder.h"
#include "tests/support/FakeEffectPlugin.h"
#include "tests/support/NumberedName.h"
#include "tests/support/ScriptedQuestionPrompt.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

// Every object event in the order heard.
class EventSequence : public QivTest::ObjectEventRecorder {
public:
    void OnCreateObjects(Qivx::Core::ComponentBase* sender, Qivx::Core::CreateObjectsEventArgs* args) override
    {
        kinds.push_back("create " + std::to_string(args->GetObjects().size()));
        ObjectEventRecorder::OnCreateObjects(sender, args);
    }
    void OnMoveObjects(Qivx::Core::ComponentBase*, Qivx::Core::MoveObjectsEventArgs* args) override
    {
        kinds.push_back("move " + std::to_string(args->GetMoves().size()));
    }
    void OnUpdateObjects(Qivx::Core::ComponentBase*, Qivx::Core::UpdateObjectsEventArgs*) override
    {
        kinds.push_back("update");
    }
    void OnDeleteObjects(Qivx::Core::ComponentBase*, Qivx::Core::DeleteObjectsEventArgs*) override
    {
        kinds.push_back("delete");
    }
    std::vector<std::string> kinds;
};

class CopyMoveTest : public ::testing::Test, protected QivTest::CueSheetTree {
protected:
    KfCoreManager& Core() { return tree.Core(); }
    Qivx::Selka::Undo::Selka2UndoManager& Undo() { return *Core().GetSelka2Manager()->GetUndoManager(); }
    size_t Steps() { return Undo().GetHistory().size(); }
    std::string LastStep() { return Undo().GetCurrentCommand() ? Undo().GetCurrentCommand()->GetName() : ""; }
    void UndoLast() { Undo().GetCurrentCommand()->Undo(); }

    KfOoCueSynthCue* AddCue(Selka2Object* parent, const std::string& name, unsigned int id)
    {
        auto* added = tree.Add<KfOoCueSynthCue>(parent, name);
        added->SetCueID(id);
        return added;
    }
    KfOoCueSheet* AddSheet(const std::string& name)
    {
        return tree.Add<KfOoCueSheet>(sheet->GetParent(), name);
    }
};

// Three blocks of 1000, 2000 and 3000 ms; a region in each of the first two
// blocks, a loop event and a callback in the third.
class BlockMoveTest : public CopyMoveTest {
protected:
    void SetUp() override
    {
        for (double length : {1000.0, 2000.0, 3000.0}) {
            blocks.push_back(tree.Add<KfOoBlock>(cue, "Block" + std::to_string(blocks.size())));
            blocks.back()->SetBlockDuration(length);
        }
        auto* track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
        first = tree.Add<KfOoCueSynthWaveform>(track, "First");
        first->SetDelayTimeMS(500);
        second = tree.Add<KfOoCueSynthWaveform>(track, "Second");
        second->SetDelayTimeMS(1500);
        loop = tree.Add<KfOoEventLoop>(cue, "Loop");
        loop->SetEventType(EventTypes::Loop);
        loop->SetEventStartTime(3200);
        loop->SetEventEndTime(3600);
        callback = tree.Add<KfOoEventCallback>(cue, "Callback");
        callback->SetEventStartTime(3200);
        callback->SetEventEndTime(3900);
    }

    std::vector<KfOoBlock*> blocks;
    KfOoCueSynthWaveform* first = nullptr;
    KfOoCueSynthWaveform* second = nullptr;
    KfOoEventBase* loop = nullptr;
    KfOoEventBase* callback = nullptr;
};

TEST_F(BlockMoveTest, ItemsTravelWithTheirBlockBothWays)
{
    struct Case {
        int block;
        int before; // -1: last
        double first, second, loopStart, loopEnd, callbackStart, callbackEnd;
    };
    const std::vector<Case> cases = {
        {0, 2, 2500, 500, 3200, 3600, 3200, 3900},    // later over the second block
        {2, 0, 3500, 4500, 200, 600, 200, 3900},      // earlier over both
        {0, -1, 5500, 500, 2200, 2600, 2200, 3900},   // appended: by the range rule
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block * 10 + c.before);
        const size_t steps = Steps();
        ASSERT_TRUE(Utils::MoveObject(&Core(), blocks[c.block], cue, c.before < 0 ? nullptr : blocks[c.before], nullptr,
                                      nullptr));
        EXPECT_DOUBLE_EQ(first->GetDelayTimeMS(), c.first);
        EXPECT_DOUBLE_EQ(second->GetDelayTimeMS(), c.second);
        EXPECT_DOUBLE_EQ(loop->GetEventStartTime(), c.loopStart);
        EXPECT_DOUBLE_EQ(loop->GetEventEndTime(), c.loopEnd);
        EXPECT_DOUBLE_EQ(callback->GetEventStartTime(), c.callbackStart);
        EXPECT_DOUBLE_EQ(callback->GetEventEndTime(), c.callbackEnd);
        ASSERT_EQ(Steps(), steps + 1);
        EXPECT_EQ(LastStep(), "Move Block");
        UndoLast();
        EXPECT_EQ(blocks[0]->GetNextSibling(), blocks[1]);
        EXPECT_DOUBLE_EQ(first->GetDelayTimeMS(), 500);
        EXPECT_DOUBLE_EQ(second->GetDelayTimeMS(), 1500);
        EXPECT_DOUBLE_EQ(loop->GetEventEndTime(), 3600);
    }
}

TEST_F(BlockMoveTest, LengtheningShiftsOnlyWhatLiesBehind)
{
    ShiftTrackItemsAfterBlock(&Core(), blocks[0], 250, nullptr);
    EXPECT_DOUBLE_EQ(first->GetDelayTimeMS(), 500);
    EXPECT_DOUBLE_EQ(second->GetDelayTimeMS(), 1750);
    EXPECT_DOUBLE_EQ(loop->GetEventEndTime(), 3850);
}

TEST_F(BlockMoveTest, TransitionListsFollowTheirBlocks)
{
    blocks[0]->SetNoTransitionAllowedBlock({2});
    blocks[1]->SetNoTransitionAllowedBlock({0, 7}); // 7 names no block
    ASSERT_TRUE(Utils::MoveObject(&Core(), blocks[2], cue, blocks[0], nullptr, nullptr));
    EXPECT_EQ(blocks[0]->GetNoTransitionAllowedBlock(), std::vector<int>{0});
    EXPECT_EQ(blocks[1]->GetNoTransitionAllowedBlock(), std::vector<int>{1});
}

TEST_F(BlockMoveTest, MovesInPlaceOrToAnotherParentChangeNothing)
{
    const size_t steps = Steps();
    EXPECT_TRUE(Utils::MoveObject(&Core(), blocks[0], cue, blocks[1], nullptr, nullptr));
    EXPECT_TRUE(Utils::MoveObject(&Core(), blocks[1], cue, blocks[1], nullptr, nullptr));
    auto* other = AddCue(sheet, "Other", 9);
    EXPECT_FALSE(MoveBlock(&Core(), blocks[0], other, nullptr, nullptr));
    EXPECT_EQ(Steps(), steps);
    EXPECT_DOUBLE_EQ(second->GetDelayTimeMS(), 1500);
}

// A mixer with buses A and B, two snapshots with the same buses, and the
// effect "Comp" on every A.
class DspFxTest : public CopyMoveTest {
protected:
    void SetUp() override
    {
        setting = tree.Add<KfOoDspSetting>(tree.GlobalFolder<KfOoDspSettingFolder>(), "Mixer");
        parents = {setting, tree.Add<KfOoDspSettingSnapshot>(setting, "Snap1"),
                   tree.Add<KfOoDspSettingSnapshot>(setting, "Snap2")};
        for (Selka2Object* parent : parents) {
            a.push_back(tree.Add<KfOoDspBus>(parent, "A"));
            b.push_back(tree.Add<KfOoDspBus>(parent, "B"));
            effects.push_back(AddEffect(a.back(), "Comp"));
        }
        Core().RegisterComponent(&events);
    }
    void TearDown() override { Core().UnregisterComponent(&events); }

    KfOoDspFxBase* AddEffect(Selka2Object* bus, const std::string& name)
    {
        auto* effect = tree.Add<KfOoDspFxEcho>(bus, name);
        effect->SetEffectName(name);
        return effect;
    }

    KfOoDspSetting* setting = nullptr;
    std::vector<Selka2Object*> parents;
    std::vector<KfOoDspBus*> a;
    std::vector<KfOoDspBus*> b;
    std::vector<KfOoDspFxBase*> effects;
    EventSequence events;
};

TEST_F(DspFxTest, EffectMovesInEverySnapshotAsOneStepAnnouncedAtTheEnd)
{
    const size_t steps = Steps();
    ASSERT_TRUE(Utils::MoveObject(&Core(), effects[0], b[0], nullptr, nullptr, nullptr));
    for (size_t i = 0; i < parents.size(); ++i)
        EXPECT_EQ(effects[i]->GetParent(), b[i]) << i;
    EXPECT_EQ(events.kinds, (std::vector<std::string>{"create 0", "move 3"}));
    ASSERT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastStep(), "Move Dsp Fx");
    UndoLast();
    for (size_t i = 0; i < parents.size(); ++i)
        EXPECT_EQ(effects[i]->GetParent(), a[i]) << i;
}

TEST_F(DspFxTest, InsertBeforeGoesLastWhereTheBusLacksThePosition)
{
    auto* delay = AddEffect(b[0], "Delay");
    auto* delay1 = AddEffect(b[1], "Delay");
    AddEffect(b[2], "Other");
    ASSERT_TRUE(Utils::MoveObject(&Core(), effects[0], b[0], delay, nullptr, nullptr));
    EXPECT_EQ(effects[0]->GetNextSibling(), delay);
    EXPECT_EQ(effects[1]->GetNextSibling(), delay1);
    EXPECT_EQ(effects[2]->GetParent(), b[2]);
    EXPECT_EQ(effects[2]->GetNextSibling(), nullptr);
}

// Two effects of one kind on a bus: the one moved is the one asked for, and
// each snapshot moves its copy of it (the same of its kind), placed before
// its copy of the position effect.
TEST_F(DspFxTest, OfTwoEffectsOfOneKindTheOneAskedForMovesInEverySnapshot)
{
    std::vector<KfOoDspFxBase*> second, firstDelay, secondDelay;
    for (size_t i = 0; i < parents.size(); ++i) {
        second.push_back(AddEffect(a[i], "Comp"));
        firstDelay.push_back(AddEffect(b[i], "Delay"));
        secondDelay.push_back(AddEffect(b[i], "Delay"));
    }
    ASSERT_TRUE(Utils::MoveObject(&Core(), second[0], b[0], secondDelay[0], nullptr, nullptr));
    for (size_t i = 0; i < parents.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(effects[i]->GetParent(), a[i]);
        EXPECT_EQ(second[i]->GetParent(), b[i]);
        EXPECT_EQ(firstDelay[i]->GetNextSibling(), second[i]);
        EXPECT_EQ(second[i]->GetNextSibling(), secondDelay[i]);
    }
}

TEST_F(DspFxTest, RefusedMovesChangeNothing)
{
    auto* otherSetting = tree.Add<KfOoDspSetting>(setting->GetParent(), "Other");
    auto* otherBus = tree.Add<KfOoDspBus>(otherSetting, "A");
    for (int i = 0; i < 8; ++i)
        AddEffect(b[0], "Fx" + std::to_string(i));
    const size_t steps = Steps();
    EXPECT_FALSE(Utils::MoveObject(&Core(), effects[0], otherBus, nullptr, nullptr, nullptr));
    EXPECT_FALSE(Utils::MoveObject(&Core(), effects[0], b[0], nullptr, nullptr, nullptr));
    EXPECT_EQ(Steps(), steps);
    for (size_t i = 0; i < parents.size(); ++i)
        EXPECT_EQ(effects[i]->GetParent(), a[i]) << i;
}

TEST_F(DspFxTest, PastedEffectGivesACopyPerBusInOneStepAndOneEvent)
{
    const size_t steps = Steps();
    Selka2Object* copy = Utils::CopyObject(&Core(), effects[0], b[0], nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParent(), b[0]);
    for (size_t i = 0; i < parents.size(); ++i) {
        auto* each = dynamic_cast<KfOoDspFxBase*>(b[i]->GetFirstChild());
        ASSERT_NE(each, nullptr) << i;
        EXPECT_EQ(each->GetEffectName(), "Comp");
        EXPECT_NE(each->GetOoUniqId(), effects[i]->GetOoUniqId());
    }
    EXPECT_EQ(events.kinds, std::vector<std::string>{"create 3"});
    ASSERT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastStep(), "Copy DSP Fx");
}

TEST_F(DspFxTest, EachCopiedPluginEffectHasAnInstanceOfItsOwn)
{
    EffectPluginManager& manager = *Core().GetEffectPluginManager();
    auto kind = QivTest::InstallFakePluginKind(manager);
    manager.RegisterPlugin(QivTest::FakePluginDescription("Echo", "Maker", 2));
    KfOoDspFxCustomPlugin* plugin = Utils::CreateObject_KfOoDspFxCustomPlugin(
        &Core(), setting, "A", Qivx::TypeInfoOf<KfOoDspFxCustomPlugin>(), "Maker", "Echo", nullptr);
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(Utils::CopyObject(&Core(), plugin, b[0], nullptr, nullptr, nullptr), nullptr);
    std::vector<int> instances{plugin->GetFxInstanceID()};
    for (KfOoDspBus* bus : b) {
        auto* copy = dynamic_cast<KfOoDspFxCustomPlugin*>(bus->GetFirstChild());
        ASSERT_NE(copy, nullptr);
        instances.push_back(copy->GetFxInstanceID());
    }
    EXPECT_EQ(std::count(instances.begin(), instances.end(), 0), 0);
    std::sort(instances.begin(), instances.end());
    EXPECT_EQ(std::adjacent_find(instances.begin(), instances.end()), instances.end());
}

TEST_F(DspFxTest, SnapshotPastesOnlyIntoItsOwnSetting)
{
    auto* other = tree.Add<KfOoDspSetting>(setting->GetParent(), "Other");
    EXPECT_TRUE(Utils::CanPasteObject(&Core(), parents[1], setting, nullptr));
    EXPECT_FALSE(Utils::CanPasteObject(&Core(), parents[1], other, nullptr));
}

TEST_F(DspFxTest, CopiedSnapshotSendsPointAtItsOwnBuses)
{
    auto* send = tree.Add<KfOoDspBusLink>(a[1], "Send");
    send->SetBusSend(b[1]);
    Selka2Object* copy = Utils::CopyObject(&Core(), parents[1], setting, nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    auto* copiedSend = Qivx::Selka::FindChildOf<KfOoDspBusLink>(copy, true);
    ASSERT_NE(copiedSend, nullptr);
    ASSERT_NE(copiedSend->GetBusSend(), nullptr);
    EXPECT_EQ(copiedSend->GetBusSend()->GetParent(), copy);
    EXPECT_EQ(copiedSend->GetBusSend()->GetName(), "B");
}

TEST_F(CopyMoveTest, CueFolderCopyRenumbersDuplicateIds)
{
    AddCue(sheet, "Low", 4);
    cue->SetCueID(1);
    auto* folder = tree.Add<KfOoCueFolder>(AddSheet("Source"), "Folder");
    AddCue(folder, "Five", 5);
    AddCue(folder, "AlsoFive", 5);
    Selka2Object* copy = Utils::CopyObject(&Core(), folder, sheet, nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    const auto copied = Qivx::Zel2::QivKestoForge::CollectChildrenOfType<KfOoCueSynthCue>(copy, true, false);
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0]->GetCueID(), 5u);
    EXPECT_EQ(copied[1]->GetCueID(), 6u);
    EXPECT_EQ(tree.Context().LinesOfLevel(3), std::vector<std::string>{"Cue ID changed due to duplicate cue id."});
    EXPECT_EQ(LastStep(), "Copy Object");
}

TEST_F(CopyMoveTest, CueFolderCopyWithNameAndIdClashRenamesAndRenumbers)
{
    auto* folder = tree.Add<KfOoCueFolder>(sheet, "Folder");
    cue->SetCueID(3);
    AddCue(folder, "Cue_In", 3);
    ASSERT_NE(Utils::CopyObject(&Core(), folder, sheet, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(tree.Context().LinesOfLevel(3),
              std::vector<std::string>{"Cue id and name are duplicated, so both have been changed."});
}

TEST_F(CopyMoveTest, CopiedCueTakesAFreeIdAndAUniqueName)
{
    cue->SetCueID(7);
    auto* folder = tree.Add<KfOoCueFolder>(sheet, "Folder");
    const size_t steps = Steps();
    auto* copy = dynamic_cast<KfOoCueSynthCue*>(Utils::CopyObject(&Core(), cue, folder, nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetName(), "Cue");
    EXPECT_EQ(copy->GetCueID(), 8u);
    EXPECT_EQ(Steps(), steps + 1);
    UndoLast();
    EXPECT_FALSE(Qivx::Selka::IsAttached(copy));
}

TEST_F(CopyMoveTest, CopiedCueKeepsAFreeIdFromTheFolderStart)
{
    auto* folder = tree.Add<KfOoCueFolder>(sheet, "Folder");
    folder->SetStartCueId(100);
    auto* source = AddSheet("Source");
    struct Case {
        unsigned int id;
        unsigned int expected;
    };
    for (const Case& c : std::vector<Case>{{150, 150}, {20, 151}}) {
        auto* original = AddCue(source, QivTest::Numbered("C", c.id), c.id);
        auto* copy = dynamic_cast<KfOoCueSynthCue*>(Utils::CopyObject(&Core(), original, folder, nullptr, nullptr,
                                                                       nullptr));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetCueID(), c.expected);
    }
}

// The id after the highest is the one the build keeps for the cues it makes
// itself, whose rows a KCB leaves out: ids start again from 0 instead.
TEST_F(CopyMoveTest, ArrivingCuesNeverTakeTheIdPastTheHighest)
{
    auto* folder = tree.Add<KfOoCueFolder>(sheet, "Folder");
    folder->SetStartCueId(kHighestCueId);
    sheet->SetStartCueId(kHighestCueId);
    AddCue(folder, "Top", kHighestCueId);
    cue->SetCueID(0);
    auto* source = AddSheet("Source");
    auto* original = AddCue(source, "Copied", 5);
    auto* copy =
        dynamic_cast<KfOoCueSynthCue*>(Utils::CopyObject(&Core(), original, folder, nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetCueID(), 1u);
    auto* sourceFolder = tree.Add<KfOoCueFolder>(source, "Folder");
    AddCue(sourceFolder, "InFolder", 7);
    auto* copiedFolder = Utils::CopyObject(&Core(), sourceFolder, sheet, nullptr, nullptr, nullptr);
    ASSERT_NE(copiedFolder, nullptr);
    const auto copied = Qivx::Zel2::QivKestoForge::CollectChildrenOfType<KfOoCueSynthCue>(copiedFolder, true, false);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0]->GetCueID(), 2u);
}

TEST_F(CopyMoveTest, CopiedSheetRenumbersCuesWhenIdsAreProjectWide)
{
    tree.Add<KfOoProjectV2>(tree.Root(), "Project")->SetCueIdUniqType(KfOoProjectV2::CueIdUniqType::Global);
    cue->SetCueID(1);
    auto* copy = Utils::CopyObject(&Core(), sheet, sheet->GetParent(), nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    auto* copiedCue = Qivx::Selka::FindChildOf<KfOoCueSynthCue>(copy, true);
    ASSERT_NE(copiedCue, nullptr);
    EXPECT_EQ(copiedCue->GetCueID(), 2u);
}

TEST_F(CopyMoveTest, CopiedCueFollowsToItsOwnCustomBusMap)
{
    auto* custom = tree.Add<KfOoBusMap>(cue, "Custom");
    custom->SetDspBusName0("MasterOut");
    cue->SetBusMap(custom);
    auto* copy = dynamic_cast<KfOoCueSynthCue*>(Utils::CopyObject(&Core(), cue, sheet, nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetBusMap(), nullptr);
    EXPECT_EQ(copy->GetBusMap()->GetParent(), copy);
    EXPECT_EQ(cue->GetBusMap(), custom);
}

TEST_F(CopyMoveTest, TargetConfigWithoutPreviewMapCopiesWithoutOne)
{
    auto* folder = tree.GlobalFolder<KfOoTargetConfigFolder>();
    auto* target = tree.Add<KfOoTargetConfigPc>(folder, "PC");
    auto* copy = Utils::CopyObject(&Core(), target, folder, nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetName(), "PC");
}

TEST_F(CopyMoveTest, SecondSequenceEndIsRefusedSilently)
{
    auto* track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
    auto* end = tree.Add<KfOoEventSequenceEndForKavun>(track, "End");
    EXPECT_FALSE(Utils::CanPasteObject(&Core(), end, track, nullptr));
    EXPECT_EQ(Utils::CopyObject(&Core(), end, track, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(tree.Errors().empty());
}

TEST_F(CopyMoveTest, ParameterActionTargetFollowsIntoTheCopiedSheet)
{
    auto* target = AddCue(sheet, "Target", 2);
    auto* actions = tree.Add<KfOoCueSynthActionTrack>(cue, "Actions");
    auto* action = tree.Add<KfOoParameterAction>(actions, "Param");
    action->SetParameterActionTarget(target);
    auto* copy = Utils::CopyObject(&Core(), sheet, sheet->GetParent(), nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    auto* copiedAction = Qivx::Selka::FindChildOf<KfOoParameterAction>(copy, true);
    ASSERT_NE(copiedAction, nullptr);
    ASSERT_NE(copiedAction->GetParameterActionTarget(), nullptr);
    EXPECT_EQ(copiedAction->GetParameterActionTarget()->GetParent(), copy);
    EXPECT_EQ(action->GetParameterActionTarget(), target);
}

TEST_F(CopyMoveTest, PastedEventsStepOffEventsOfTheirClass)
{
    auto* loop = tree.Add<KfOoEventLoop>(cue, "Loop");
    loop->SetEventType(EventTypes::Loop);
    loop->SetEventStartTime(1000);
    loop->SetEventEndTime(3000);
    auto* callback = tree.Add<KfOoEventCallback>(cue, "Callback");
    callback->SetEventStartTime(1000);

    auto* pastedLoop = dynamic_cast<KfOoEventBase*>(Utils::CopyObject(&Core(), loop, cue, nullptr, nullptr, nullptr));
    ASSERT_NE(pastedLoop, nullptr);
    EXPECT_DOUBLE_EQ(pastedLoop->GetEventStartTime(), 3000);
    EXPECT_DOUBLE_EQ(pastedLoop->GetEventEndTime(), 5000);

    auto* pasted = dynamic_cast<KfOoEventBase*>(Utils::CopyObject(&Core(), callback, cue, nullptr, nullptr, nullptr));
    ASSERT_NE(pasted, nullptr);
    EXPECT_DOUBLE_EQ(pasted->GetEventStartTime(), 1500);
    auto* third = dynamic_cast<KfOoEventBase*>(Utils::CopyObject(&Core(), callback, cue, nullptr, nullptr, nullptr));
    ASSERT_NE(third, nullptr);
    EXPECT_DOUBLE_EQ(third->GetEventStartTime(), 2000);
}

TEST_F(CopyMoveTest, CueLinksFollowOnlyOnTheirPathBoundary)
{
    auto* other = AddSheet("Sheet_2");
    auto* otherCue = AddCue(other, "Cue", 1);
    auto* linked = AddCue(sheet, "Linked", 2);
    auto* link = tree.Add<KfOoCueSynthLink>(cue, "Link");
    link->SetLinkCueSynth(linked);
    auto* foreign = tree.Add<KfOoCueSynthLink>(cue, "Foreign");
    foreign->SetLinkCueSynth(otherCue);
    auto* copy = Utils::CopyObject(&Core(), sheet, sheet->GetParent(), nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    auto links = Qivx::Zel2::QivKestoForge::CollectChildrenOfType<KfOoCueSynthLink>(copy, true, false);
    ASSERT_EQ(links.size(), 2u);
    ASSERT_NE(links[0]->GetLinkCueSynth(), nullptr);
    EXPECT_EQ(links[0]->GetLinkCueSynth()->GetParent(), copy);
    EXPECT_EQ(links[1]->GetLinkCueSynth(), otherCue);
}

// A cue folder copied into another sheet brings a cue whose name is taken
// there, so the copy of that cue is renamed: the links and actions copied
// with it still reach that copy, not a cue that has its old path.
TEST_F(CopyMoveTest, ReferencesIntoACopiedFolderFollowTheRenamedCopy)
{
    auto* source = AddSheet("Source");
    auto* folder = tree.Add<KfOoCueFolder>(source, "Folder");
    auto* linked = AddCue(folder, "Cue", 10);
    auto* caller = AddCue(folder, "Caller", 11);
    tree.Add<KfOoCueSynthLink>(caller, "Link")->SetLinkCueSynth(linked);
    auto* actions = tree.Add<KfOoCueSynthActionTrack>(caller, "Actions");
    tree.Add<KfOoStopAction>(actions, "Stop")->SetStopActionTarget(linked);
    tree.Add<KfOoParameterAction>(actions, "Param")->SetParameterActionTarget(linked);

    // The fixture's sheet has a cue "Cue"; this one a folder "Folder" with a
    // cue "Cue" at the path the copied one had.
    auto* other = AddSheet("Other");
    auto* otherCue = AddCue(tree.Add<KfOoCueFolder>(other, "Folder"), "Cue", 1);
    for (KfOoCueSheet* destination : {sheet, other}) {
        SCOPED_TRACE(destination->GetName());
        Selka2Object* copy = Utils::CopyObject(&Core(), folder, destination, nullptr, nullptr, nullptr);
        ASSERT_NE(copy, nullptr);
        auto* copiedCue = dynamic_cast<KfOoCueSynthCue*>(copy->GetFirstChild());
        ASSERT_NE(copiedCue, nullptr);
        ASSERT_NE(copiedCue->GetName(), "Cue");
        auto* copiedLink = Qivx::Selka::FindChildOf<KfOoCueSynthLink>(copy, true);
        auto* copiedStop = Qivx::Selka::FindChildOf<KfOoStopAction>(copy, true);
        auto* copiedParam = Qivx::Selka::FindChildOf<KfOoParameterAction>(copy, true);
        ASSERT_TRUE(copiedLink && copiedStop && copiedParam);
        EXPECT_EQ(copiedLink->GetLinkCueSynth(), copiedCue);
        EXPECT_EQ(copiedStop->GetStopActionTarget(), copiedCue);
        EXPECT_EQ(copiedParam->GetParameterActionTarget(), copiedCue);
    }
    EXPECT_EQ(Qivx::Selka::FindChildOf<KfOoStopAction>(folder, true)->GetStopActionTarget(), linked);
    EXPECT_EQ(otherCue->GetName(), "Cue");
}

TEST_F(CopyMoveTest, CueMovedIntoAClashingSheetIsRenamedAndRenumbered)
{
    auto* other = AddSheet("Other");
    AddCue(other, "Cue", cue->GetCueID());
    auto* actions = tree.Add<KfOoCueSynthActionTrack>(AddCue(sheet, "Trigger", 5), "Actions");
    auto* action = tree.Add<KfOoParameterAction>(actions, "Param");
    action->SetParameterActionTarget(cue);
    const unsigned int id = cue->GetCueID();
    const size_t steps = Steps();
    ASSERT_TRUE(Utils::MoveObject(&Core(), cue, other, nullptr, nullptr, nullptr));
    EXPECT_EQ(cue->GetParent(), other);
    EXPECT_NE(cue->GetName(), "Cue");
    EXPECT_NE(cue->GetCueID(), id);
    EXPECT_EQ(action->GetParameterActionTarget(), nullptr);
    ASSERT_EQ(Steps(), steps + 1);
    UndoLast();
    EXPECT_EQ(cue->GetParent(), sheet);
    EXPECT_EQ(cue->GetName(), "Cue");
    EXPECT_EQ(cue->GetCueID(), id);
    EXPECT_EQ(action->GetParameterActionTarget(), cue);

    ASSERT_TRUE(Utils::MoveObjectInternal(&Core(), cue, other, nullptr, {{"Cue", "Mapped"}}, nullptr, nullptr));
    EXPECT_EQ(cue->GetName(), "Mapped");
}

// Cue names are unique in the whole destination sheet, in any letter case;
// a moved cue folder counts only its siblings.
TEST_F(CopyMoveTest, MovedCuesAvoidCaseVariantsAnywhereInTheSheetAndFoldersOnlySiblings)
{
    auto* other = AddSheet("Other");
    auto* deep = tree.Add<KfOoCueFolder>(other, "Deep");
    AddCue(deep, "VOICE13", 40);
    AddCue(deep, "PACK", 41);
    auto* voice = AddCue(sheet, "Voice13", 42);
    auto* pack = tree.Add<KfOoCueFolder>(sheet, "Pack");
    auto* inner = AddCue(pack, "voice13_0", 43);
    auto* own = AddCue(pack, "Pack", 44);
    AddCue(deep, "VOICE13_0", 45);

    ASSERT_TRUE(Utils::MoveObject(&Core(), voice, other, nullptr, nullptr, nullptr));
    ASSERT_TRUE(Utils::MoveObject(&Core(), pack, other, nullptr, nullptr, nullptr));
    EXPECT_EQ(pack->GetName(), "Pack");
    EXPECT_EQ(own->GetName(), "Pack_0");
    std::vector<std::string> names;
    for (KfOoCueSynthCue* each : Qivx::Zel2::QivKestoForge::CollectChildrenOfType<KfOoCueSynthCue>(other, true, false))
        names.push_back(QString::fromStdString(each->GetName()).toUpper().toStdString());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << ::testing::PrintToString(names);
    EXPECT_NE(QString::fromStdString(voice->GetName()).toUpper(), "VOICE13");
    EXPECT_NE(QString::fromStdString(inner->GetName()).toUpper(), "VOICE13_0");

    // A sibling of the folder's name renames it.
    auto* twin = tree.Add<KfOoCueFolder>(sheet, "Twin");
    tree.Add<KfOoCueFolder>(other, "TWIN");
    ASSERT_TRUE(Utils::MoveObject(&Core(), twin, other, nullptr, nullptr, nullptr));
    EXPECT_NE(QString::fromStdString(twin->GetName()).toUpper(), "TWIN");
}

// Siblings of every class count: a path names one object, and a paste finds
// what it copied.
TEST_F(CopyMoveTest, DuplicatedOrMovedObjectsTakeANameNoSiblingOfAnyClassHas)
{
    Selka2Object* sheets = sheet->GetParent();
    auto* folder = tree.Add<KfOoCueFolder>(sheet, "F");
    auto* duplicatedCue = AddCue(folder, "X_1", 20);
    tree.Add<KfOoCueFolder>(folder, "X_2");
    auto* duplicatedFolder = tree.Add<KfOoCueFolder>(folder, "G_1");
    AddCue(folder, "g_2", 21);
    auto* duplicatedSheet = tree.Add<KfOoCueSheet>(sheets, "S_1");
    tree.Add<KfOoCueSheetSubFolder>(sheets, "S_2");
    auto* movedCue = AddCue(sheet, "Y", 22);
    tree.Add<KfOoCueFolder>(folder, "Y");
    auto* movedFolder = tree.Add<KfOoCueFolder>(folder, "Z");
    AddCue(sheet, "Z", 23);
    auto* movedSheet = tree.Add<KfOoCueSheet>(sheets, "T");
    auto* subFolder = tree.Add<KfOoCueSheetSubFolder>(sheets, "Sub");
    tree.Add<KfOoCueSheetSubFolder>(subFolder, "T");

    auto duplicate = [&](KfOoBase* object) {
        const std::vector<Selka2Object*> made = Utils::DuplicateObject(&Core(), {object}, nullptr);
        return made.empty() ? nullptr : made.front();
    };
    auto move = [&](Selka2Object* object, Selka2Object* to) {
        return Utils::MoveObject(&Core(), object, to, nullptr, nullptr, nullptr) ? object : nullptr;
    };
    const struct {
        const char* what;
        Selka2Object* made;
        const char* name;
    } cases[] = {
        {"a duplicated cue beside a folder", duplicate(duplicatedCue), "X_3"},
        {"a duplicated folder beside a cue", duplicate(duplicatedFolder), "G_3"},
        {"a duplicated cue sheet beside a sub folder", duplicate(duplicatedSheet), "S_3"},
        {"a cue moved beside a folder", move(movedCue, folder), "Y_0"},
        {"a folder moved beside a cue", move(movedFolder, sheet), "Z_0"},
        {"a cue sheet moved beside a sub folder", move(movedSheet, subFolder), "T_0"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.made, nullptr);
        EXPECT_EQ(row.made->GetName(), row.name);
        for (Selka2Object* sibling = row.made->GetParent()->GetFirstChild(); sibling; sibling = sibling->GetNextSibling())
            EXPECT_TRUE(sibling == row.made || sibling->GetName() != row.made->GetName()) << sibling->GetName();
    }
}

// Links on a track are named after the cue they play, so one cue played twice
// on a track gives two links of one name: the second is duplicated itself.
TEST_F(CopyMoveTest, SecondOfTwoSameNamedLinksOnATrackIsDuplicated)
{
    auto* linked = AddCue(sheet, "Linked", 2);
    auto* track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
    KfOoCueSynthLinkBase* first = Utils::CreateCueLinkOnTrack(&Core(), track, linked, 0.0, false, nullptr);
    KfOoCueSynthLinkBase* second = Utils::CreateCueLinkOnTrack(&Core(), track, linked, 500.0, false, nullptr);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->GetName(), second->GetName());

    // The name clash with the original is asked about: go on under a new name.
    QivTest::ScriptedQuestionPrompt prompt;
    prompt.buttons = {0};
    Core().SetPrompt(&prompt);
    const std::vector<Selka2Object*> made = Utils::DuplicateObject(&Core(), {second}, nullptr);
    Core().SetPrompt(nullptr);
    ASSERT_EQ(made.size(), 1u) << tree.Context().Problems();
    auto* copy = dynamic_cast<KfOoCueSynthLinkBase*>(made.front());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParent(), track);
    EXPECT_DOUBLE_EQ(copy->GetDelayTimeMS(), 500.0);
}

TEST_F(CopyMoveTest, RefusalsNameTheirReasonAndChangeNothing)
{
    auto* globalMaterials = tree.Add<KfOoWaveformSubFolder>(tree.Root(), "Stream");
    globalMaterials->SetStreamKwbRoot(true);
    globalMaterials->SetLockEditMaterial(true);
    auto* lockedMaterial = tree.Add<KfOoWaveform>(globalMaterials, "locked.wav");
    auto* plainFolder = tree.Add<KfOoWaveformSubFolder>(tree.Root(), "Plain");
    auto* unitFolder = tree.Add<KfOoWorkUnitSubFolder>(tree.WorkUnits(), "Sub");
    auto* track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
    auto* end = tree.Add<KfOoEventOff>(track, "End");
    tree.Add<KfOoCueSynthWaveform>(track, "After"); // so that appending End reorders it
    auto* folder = tree.Add<KfOoCueFolder>(sheet, "Folder");
    auto* inner = tree.Add<KfOoCueFolder>(folder, "Inner");

    // An action in another work unit that refers to the cue.
    auto* otherUnit = tree.AddWorkUnit("Other");
    auto* otherSheet = tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(otherUnit), "Far");
    auto* otherActions = tree.Add<KfOoCueSynthActionTrack>(AddCue(otherSheet, "FarCue", 3), "Actions");
    tree.Add<KfOoStopAction>(otherActions, "Stop")->SetStopActionTarget(cue);

    struct Case {
        Selka2Object* object;
        Selka2Object* parent;
        std::string error; // in the one error line; empty: silent
    };
    const std::vector<Case> cases = {
        {lockedMaterial, plainFolder, "locked.wav is locked and can not be moved."},
        {end, track, "exists in the"},
        {unitFolder, tree.WorkUnits(), "Movements involving work units that are being edited are not allowed."},
        {folder, inner, "Failed to move."},
        {cue, folder, "Failed to move.There is an item that refered to the moving object. "},
        {otherUnit, unitFolder, ""},
    };
    const size_t steps = Steps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        tree.Context().ClearLines();
        Selka2Object* parent = c.object->GetParent();
        EXPECT_FALSE(Utils::MoveObject(&Core(), c.object, c.parent, nullptr, nullptr, nullptr));
        EXPECT_EQ(c.object->GetParent(), parent);
        const auto errors = tree.Errors();
        if (c.error.empty()) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        }
    }
    EXPECT_EQ(Steps(), steps);
}

TEST_F(CopyMoveTest, RefusedMoveKeepsTheActionTargetsOfItsSheet)
{
    auto* other = AddSheet("Other");
    auto* actions = tree.Add<KfOoCueSynthActionTrack>(AddCue(sheet, "Trigger", 5), "Actions");
    auto* action = tree.Add<KfOoParameterAction>(actions, "Param");
    action->SetParameterActionTarget(cue);
    auto* otherUnit = tree.AddWorkUnit("Far");
    auto* farSheet = tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(otherUnit), "FarSheet");
    auto* farActions = tree.Add<KfOoCueSynthActionTrack>(AddCue(farSheet, "FarCue", 3), "Actions");
    tree.Add<KfOoStopAction>(farActions, "Stop")->SetStopActionTarget(cue);
    const size_t steps = Steps();
    EXPECT_FALSE(Utils::MoveObject(&Core(), cue, other, nullptr, nullptr, nullptr));
    EXPECT_EQ(action->GetParameterActionTarget(), cue);
    EXPECT_EQ(Steps(), steps);
}

TEST_F(CopyMoveTest, CheckRefusesStartMarkersThatDoNotFit)
{
    auto* selector = tree.Add<KfOoSelector>(tree.Root(), "Selector");
    auto* label = tree.Add<KfOoSelectorLabel>(selector, "Label");
    auto* other = AddCue(sheet, "Other", 4);
    auto* marker = tree.Add<KfOoEventOn>(cue, "Start");
    marker->SetSelectorLabel(label);
    tree.Add<KfOoEventOn>(other, "Taken")->SetSelectorLabel(label);
    EXPECT_FALSE(Utils::CheckMoveObject(&Core(), marker, other, nullptr, {}, nullptr));
    other->SetStartMarkerSelector(selector);
    EXPECT_FALSE(Utils::CheckMoveObject(&Core(), marker, other, nullptr, {}, nullptr));
    const auto errors = tree.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("Failed to move. A start marker with the same selector label \"Label\"", 0), 0u);
    EXPECT_EQ(errors[1].rfind("Failed to move. The start marker selectors set for the cue do not match.", 0), 0u);
    EXPECT_TRUE(Utils::CheckMoveObject(&Core(), marker, cue, nullptr, {}, nullptr));
    EXPECT_EQ(marker->GetParent(), cue);
}

} // namespace
