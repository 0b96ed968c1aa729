#include "editing/KfCreationDialogInputs.h"
#include "editing/KfCreationDialogRunner.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editing/KfObjectCreation.h"
#include "editing/KfTimelineCreation.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "project/KfModelIncludes.h"
#include "tests/editing/EditingTestTree.h"
#include "tests/support/ScriptedCreationDialogRunner.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

class CreationDialogsTest : public ::testing::Test {
protected:
    KfCoreManager& Core() { return tree.tree.Core(); }
    template <class T>
    T* Add(Selka2Object* parent, const std::string& name)
    {
        return tree.tree.Add<T>(parent, name);
    }
    Selka2Object* Create(Selka2Object* parent, const Qivx::TypeInfo& type, const std::string& name,
                         KfCreationDialogs dialogs, double position = 0.0)
    {
        return CreateObjectUtility(&Core(), parent, type, QString::fromStdString(name), -1, position, nullptr, nullptr,
                                   dialogs);
    }
    std::size_t UndoSteps() { return Core().GetSelka2Manager()->GetUndoManager()->GetHistory().size(); }

    QivTest::CueSheetTree tree;
};

// Without a window every dialog kind is refused at once, naming its dialog,
// and nothing is made.
TEST_F(CreationDialogsTest, TheLoggedRunnerRejectsEveryDialogAndNamesIt)
{
    auto* setting = Add<KfOoDspSetting>(tree.tree.Global(), "Mixer");
    auto* mixerTaven = Add<KfOoMixerTaven>(setting, "MT");
    auto* selector = Add<KfOoSelector>(tree.tree.Global(), "Selector");
    auto* languages = Add<KfOoLanguageSettingFolder>(tree.tree.Global(), "LanguageSettings");
    struct Case {
        Selka2Object* parent;
        const Qivx::TypeInfo& type;
        const char* title;
    };
    const Case cases[] = {
        {tree.cue, TypeInfoOf<KfOoEventBase>(), "Add Marker"},
        {tree.cue, TypeInfoOf<KfOoCueSynthExternalSynthLink>(), "Add External Cue Link"},
        {tree.cue, TypeInfoOf<KfOoTaven>(), "Add Taven"},
        {setting, TypeInfoOf<KfOoMixerTaven>(), "Add Mixer Taven"},
        {mixerTaven, TypeInfoOf<KfOoMixerTavenGraph>(), "Add Mixer Taven"},
        {languages, TypeInfoOf<KfOoLanguageSetting>(), "Add Language Setting"},
        {selector, TypeInfoOf<KfOoSelectorLabel>(), "Create Selector Label"},
        {tree.tree.Root(), TypeInfoOf<KfOoWorkUnit>(), "Add Work Unit"},
        {tree.tree.Global(), TypeInfoOf<KfOoSoundProgramBank>(), "Add Sound Program Bank"},
    };
    for (const Case& c : cases) {
        tree.tree.Context().ClearLines();
        const int children = Qivx::Selka::CountChildren(c.parent, false);
        const std::size_t steps = UndoSteps();
        EXPECT_EQ(Create(c.parent, c.type, "X", KfCreationDialogs::Show), nullptr) << c.title;
        EXPECT_EQ(tree.tree.Context().LinesOfLevel(3), std::vector<std::string>{DescribeRejectedCreationDialog(c.title)});
        EXPECT_EQ(Qivx::Selka::CountChildren(c.parent, false), children) << c.title;
        EXPECT_EQ(UndoSteps(), steps) << c.title;
    }
    tree.tree.Context().ClearLines();
    EXPECT_EQ(Utils::CreateMarkerWithDialog(&Core(), tree.cue, 0.0, nullptr), nullptr);
    EXPECT_TRUE(tree.tree.Context().HasLine(3, "Add Marker : this program has no window to show the dialog in (rejected)"));
}

TEST_F(CreationDialogsTest, AMarkerTakesTheKindAndValuesTheDialogWasAcceptedWith)
{
    auto* presets = Add<KfOoBasePresetFolder>(tree.tree.Root(), "Preset");
    auto* preset = Add<KfOoDefaultValuePreset>(presets, "Default");
    auto* template_ = Add<KfOoEventLoop>(preset, "Loop");
    template_->SetEventEndTime(800.0);
    template_->SetInfinityLoopFlag(false);
    template_->SetLoopCount(4);
    Add<KfOoEventLoop>(tree.cue, "Loop");

    QivTest::ScriptedCreationDialogRunner dialogs;
    KfMarkerChoice loop;
    loop.type = TypeInfoOf<KfOoEventLoop>();
    loop.name = "Loop";
    loop.startTime = 100.0;
    loop.endTime = 900.0;
    loop.infiniteLoop = false;
    loop.loopCount = 2;
    dialogs.marker = loop;
    const std::size_t steps = UndoSteps();
    auto* made = dynamic_cast<KfOoEventLoop*>(Create(tree.cue, TypeInfoOf<KfOoEventBase>(), "M", KfCreationDialogs::Show, 1234.9));
    ASSERT_NE(made, nullptr);
    // The dialog opened at the position with the template's loop.
    EXPECT_EQ(dialogs.markerInput.parent, tree.cue);
    EXPECT_DOUBLE_EQ(dialogs.markerInput.startTime, 1234.0);
    EXPECT_DOUBLE_EQ(dialogs.markerInput.endTime, 2034.0);
    EXPECT_FALSE(dialogs.markerInput.infiniteLoop);
    EXPECT_EQ(dialogs.markerInput.loopCount, 4);
    // Its name made unique, one undo step.
    EXPECT_EQ(made->GetName(), "Loop_0");
    EXPECT_EQ(made->GetEventType(), EventTypes::Loop);
    EXPECT_DOUBLE_EQ(made->GetEventStartTime(), 100.0);
    EXPECT_DOUBLE_EQ(made->GetEventEndTime(), 900.0);
    EXPECT_EQ(made->GetLoopCount(), 2u);
    EXPECT_EQ(UndoSteps(), steps + 1);

    KfMarkerChoice callback;
    callback.type = TypeInfoOf<KfOoEventCallback>();
    callback.name = "Hit";
    callback.startTime = 50.0;
    callback.callbackId = 42;
    callback.callbackTag = "drum.hit";
    dialogs.marker = callback;
    auto* hit = dynamic_cast<KfOoEventCallback*>(Create(tree.cue, TypeInfoOf<KfOoEventBase>(), "M", KfCreationDialogs::Show));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetEventType(), EventTypes::Callback);
    EXPECT_EQ(hit->GetCallbackId(), 42);
    EXPECT_EQ(hit->GetCallbackTag(), "drum.hit");
    EXPECT_DOUBLE_EQ(hit->GetEventStartTime(), 50.0);

    // A class that is no marker makes nothing.
    callback.type = TypeInfoOf<KfOoEventBase>();
    dialogs.marker = callback;
    EXPECT_EQ(Create(tree.cue, TypeInfoOf<KfOoEventBase>(), "M", KfCreationDialogs::Show), nullptr);
}

// A script waits for no dialog: each kind takes what its dialog opens with.
TEST_F(CreationDialogsTest, WithoutDialogsEachKindTakesItsDialogsFirstValues)
{
    QivTest::ScriptedCreationDialogRunner dialogs;
    auto* marker = dynamic_cast<KfOoEventLoop*>(Create(tree.cue, TypeInfoOf<KfOoEventBase>(), "Marker", KfCreationDialogs::None, 250.7));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetName(), "Marker");
    EXPECT_DOUBLE_EQ(marker->GetEventStartTime(), 250.0);
    EXPECT_DOUBLE_EQ(marker->GetEventEndTime(), 2250.0);
    EXPECT_TRUE(marker->GetInfinityLoopFlag());

    auto* setting = Add<KfOoDspSetting>(tree.tree.Global(), "Mixer");
    auto* bus = Add<KfOoDspBus>(setting, "Bus");
    auto* controls = tree.tree.GlobalFolder<KfOoTavenControlFolder>();
    auto* first = Add<KfOoTavenControl>(controls, "First");
    auto* second = Add<KfOoTavenControl>(controls, "Second");
    Add<KfOoMixerTaven>(setting, "Taken")->SetTavenControl(first);
    auto* mixerTaven = dynamic_cast<KfOoMixerTaven*>(Create(setting, TypeInfoOf<KfOoMixerTaven>(), "MT", KfCreationDialogs::None));
    ASSERT_NE(mixerTaven, nullptr);
    EXPECT_EQ(mixerTaven->GetTavenControl(), second);
    auto* graph = Qivx::Selka::FindChildOf<KfOoMixerTavenGraph>(mixerTaven);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetBus(), bus);
    EXPECT_EQ(graph->GetMixerTavenGraphType(), MixerTavenGraphType::Volume);
    EXPECT_EQ(Qivx::Selka::CountChildren(graph, false), 2);
    // One more graph of that mixer TAVEN: Volume is used on the bus.
    auto* next = dynamic_cast<KfOoMixerTavenGraph*>(Create(mixerTaven, TypeInfoOf<KfOoMixerTavenGraph>(), "G", KfCreationDialogs::None));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetMixerTavenGraphType(), MixerTavenGraphType::PanAngle);

    auto* taven = dynamic_cast<KfOoTaven*>(Create(tree.cue, TypeInfoOf<KfOoTaven>(), "T", KfCreationDialogs::None));
    ASSERT_NE(taven, nullptr);
    EXPECT_EQ(taven->GetTavenControl(), first);

    auto* link = dynamic_cast<KfOoCueSynthExternalSynthLink*>(
        Create(tree.cue, TypeInfoOf<KfOoCueSynthExternalSynthLink>(), "Link", KfCreationDialogs::None, 30.0));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetName(), "Link");
    EXPECT_DOUBLE_EQ(link->GetExternalLinkCueLengthMS(), 1000.0);
    EXPECT_DOUBLE_EQ(link->GetDelayTimeMS(), 30.0);

    auto* languages = Add<KfOoLanguageSettingFolder>(tree.tree.Global(), "LanguageSettings");
    auto* language = dynamic_cast<KfOoLanguageSetting*>(Create(languages, TypeInfoOf<KfOoLanguageSetting>(), "French", KfCreationDialogs::None));
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->GetReferenceFolderName(), "French");
    EXPECT_EQ(language->GetOutputFolderName(), "French");

    auto* selector = Add<KfOoSelector>(tree.tree.Global(), "Selector");
    auto* label = dynamic_cast<KfOoSelectorLabel*>(Create(selector, TypeInfoOf<KfOoSelectorLabel>(), "Loud", KfCreationDialogs::None));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(selector->GetDefaultSelectorLabel(), nullptr);
    EXPECT_TRUE(dialogs.titles.empty());
}

TEST_F(CreationDialogsTest, MixerTavensGraphsTavensLinksAndLanguagesTakeTheDialogsChoice)
{
    QivTest::ScriptedCreationDialogRunner dialogs;
    auto* setting = Add<KfOoDspSetting>(tree.tree.Global(), "Mixer");
    auto* busA = Add<KfOoDspBus>(setting, "BusA");
    auto* busB = Add<KfOoDspBus>(setting, "BusB");
    auto* send = Add<KfOoDspBusLink>(busA, "Send");
    send->SetBusSend(busB);
    auto* control = Add<KfOoTavenControl>(tree.tree.GlobalFolder<KfOoTavenControlFolder>(), "Ctl");
    dialogs.mixerTaven = KfAddMixerTavenChoice{3, "Wet", control, busA, send};
    auto* mixerTaven = dynamic_cast<KfOoMixerTaven*>(Create(setting, TypeInfoOf<KfOoMixerTaven>(), "MT", KfCreationDialogs::Show));
    ASSERT_NE(mixerTaven, nullptr);
    EXPECT_EQ(dialogs.mixerTavenInput.name, "MT");
    EXPECT_FALSE(dialogs.mixerTavenInput.graphMode);
    EXPECT_EQ(mixerTaven->GetName(), "Wet");
    EXPECT_EQ(mixerTaven->GetTavenControl(), control);
    auto* graph = Qivx::Selka::FindChildOf<KfOoMixerTavenGraph>(mixerTaven);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetBusLink(), send);
    EXPECT_EQ(graph->GetMixerTavenGraphType(), MixerTavenGraphType::SendLevel);
    // The send has its graph now: it is not offered again on that bus.
    EXPECT_TRUE(OfferedMixerTavenBusSends(busA, {graph}).empty());
    EXPECT_EQ(OfferedMixerTavenBusSends(busA, {}), std::vector<KfOoDspBusLink*>{send});

    dialogs.mixerTaven = KfAddMixerTavenChoice{1, "", nullptr, busB, nullptr};
    ASSERT_NE(Create(mixerTaven, TypeInfoOf<KfOoMixerTavenGraph>(), "G", KfCreationDialogs::Show), nullptr);
    EXPECT_TRUE(dialogs.mixerTavenInput.graphMode);
    EXPECT_EQ(Qivx::Selka::CountChildren(mixerTaven, false), 2);

    dialogs.taven = KfAddTavenChoice{22, control, "Curve", "BusB", -1};
    auto* taven = dynamic_cast<KfOoTaven*>(Create(tree.cue, TypeInfoOf<KfOoTaven>(), "T", KfCreationDialogs::Show));
    ASSERT_NE(taven, nullptr);
    EXPECT_EQ(taven->GetName(), "Curve");
    EXPECT_EQ(Qivx::Selka::FindChildOf<KfOoBusMap>(taven)->GetDspBusName1(), "BusB");

    dialogs.externalLink = KfExternalCueLinkChoice{"Fanfare", 5, tree.sheet, 1500};
    auto* link = dynamic_cast<KfOoCueSynthExternalSynthLink*>(
        Create(tree.cue, TypeInfoOf<KfOoCueSynthExternalSynthLink>(), "L", KfCreationDialogs::Show, 40.0));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetName(), "Fanfare");
    EXPECT_EQ(link->GetExternalLinkCueId(), 5u);
    EXPECT_EQ(link->GetLinkCueSheet(), tree.sheet);
    EXPECT_DOUBLE_EQ(link->GetExternalLinkCueLengthMS(), 1500.0);
    EXPECT_DOUBLE_EQ(link->GetDelayTimeMS(), 40.0);

    auto* languages = Add<KfOoLanguageSettingFolder>(tree.tree.Global(), "LanguageSettings");
    auto* english = Add<KfOoLanguageSetting>(languages, "English");
    english->SetReferenceFolderName("en");
    english->SetOutputFolderName("en_out");
    dialogs.language = KfLanguageSettingChoice{"Korean", "ko", "ko_out"};
    auto* korean = dynamic_cast<KfOoLanguageSetting*>(Create(languages, TypeInfoOf<KfOoLanguageSetting>(), "L", KfCreationDialogs::Show));
    ASSERT_NE(korean, nullptr);
    EXPECT_EQ(dialogs.languageInput.existingNames, std::vector<std::string>{"English"});
    EXPECT_EQ(dialogs.languageInput.existingReferenceFolders, std::vector<std::string>{"en"});
    EXPECT_EQ(dialogs.languageInput.existingOutputFolders, std::vector<std::string>{"en_out"});
    EXPECT_EQ(korean->GetName(), "Korean");
    EXPECT_EQ(korean->GetReferenceFolderName(), "ko");
    EXPECT_EQ(korean->GetLocaleBCP47(), "ko");
    EXPECT_EQ(korean->GetOutputFolderName(), "ko_out");

    // A folder name that would leave its folder is refused, naming it.
    tree.tree.Context().ClearLines();
    dialogs.language = KfLanguageSettingChoice{"Escape", "..", "out"};
    EXPECT_EQ(Create(languages, TypeInfoOf<KfOoLanguageSetting>(), "L", KfCreationDialogs::Show), nullptr);
    EXPECT_EQ(tree.tree.Context().LinesOfLevel(4).size(), 1u);
    EXPECT_EQ(Qivx::Selka::CountChildren(languages, false), 2);
}

TEST_F(CreationDialogsTest, OffersReadTheProjectAsTheDialogsShowIt)
{
    auto* setting = Add<KfOoDspSetting>(tree.tree.Global(), "Mixer");
    auto* bus = Add<KfOoDspBus>(setting, "Bus");
    auto* controls = tree.tree.GlobalFolder<KfOoTavenControlFolder>();
    std::vector<KfOoTavenControl*> made;
    for (const char* name : {"A", "B", "C"})
        made.push_back(Add<KfOoTavenControl>(controls, name));
    Add<KfOoMixerTaven>(setting, "MA")->SetTavenControl(made[0]);
    Add<KfOoMixerTaven>(setting, "MB")->SetTavenControl(made[1]);
    const KfMixerTavenOffer offer = CollectMixerTavenOffer(tree.tree.Root(), setting, false);
    EXPECT_EQ(offer.controls, made);
    EXPECT_EQ(offer.currentControl, 2);
    EXPECT_EQ(offer.buses, std::vector<KfOoDspBus*>{bus});
    // Every control taken: the first stays current.
    Add<KfOoMixerTaven>(setting, "MC")->SetTavenControl(made[2]);
    EXPECT_EQ(CollectMixerTavenOffer(tree.tree.Root(), setting, false).currentControl, 0);
    // No DSP setting above: no buses, and no default to create.
    EXPECT_TRUE(CollectMixerTavenOffer(tree.tree.Root(), tree.cue, false).buses.empty());
    KfAddMixerTavenChoice choice;
    EXPECT_FALSE(DefaultMixerTavenChoice(tree.tree.Root(), {tree.cue, "M", false}, choice));

    // TAVEN candidates: controls, then game variables; a control a TAVEN of
    // the parent uses is passed over.
    auto* variable = Add<KfOoGameVariable>(tree.tree.GlobalFolder<KfOoGameVariableFolder>(), "Weather");
    for (KfOoTavenControl* control : made)
        Add<KfOoTaven>(tree.cue, "T" + control->GetName())->SetTavenControl(control);
    const KfTavenCandidates candidates = CollectTavenCandidates(tree.tree.Root(), tree.cue);
    EXPECT_EQ(candidates.objects, (std::vector<KfOoBase*>{made[0], made[1], made[2], variable}));
    EXPECT_EQ(candidates.initial, 3);
}

} // namespace
