#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/ISelka2UndoCommand.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiDispatcher.h"
#include "script/KfApiObjectTable.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

template <class T>
T* Put(Selka2Object* parent, const std::string& name)
{
    auto* object = new T();
    object->SetName(name);
    Qivx::Selka::AppendChild(parent, object);
    return object;
}

std::vector<std::string> ChildNames(Selka2Object* parent)
{
    std::vector<std::string> names;
    for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        names.push_back(child->GetName());
    return names;
}

// Categories "Drums" and "Bass" of group "Style", "Loud" of group "Level";
// cue sheet "BGM" with the cues "One" and "Two" (a block in "One"); mixer
// "Mixer" with the master bus and buses A, B and C (a reverb on A), and its
// snapshot "S" with the same buses and its own reverb on A.
class ApiColorCategoryMixerCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        manager.Initialize();
        root = KfProjectGenerator::CreateRoot();
        manager.SetRoot(root);
        global = Put<KfOoGlobalFolder>(root, "GlobalSettings");
        auto* categories = Put<KfOoCategoryFolder>(global, "Categories");
        auto* style = Put<KfOoCategoryGroup>(categories, "Style");
        drums = Put<KfOoCategory>(style, "Drums");
        Put<KfOoCategory>(style, "Bass");
        loud = Put<KfOoCategory>(Put<KfOoCategoryGroup>(categories, "Level"), "Loud");
        auto* mixers = Put<KfOoDspSettingFolder>(global, "MixerFolder");
        mixer = Put<KfOoDspSetting>(mixers, "Mixer");
        auto addBuses = [](Selka2Object* setting) {
            Put<KfOoDspBusMaster>(setting, "MasterOut");
            Put<KfOoDspFxReverb>(Put<KfOoDspBus>(setting, "A"), "Reverb");
            Put<KfOoDspBus>(setting, "B");
            Put<KfOoDspBus>(setting, "C");
        };
        addBuses(mixer);
        snapshot = Put<KfOoDspSettingSnapshot>(mixer, "S");
        addBuses(snapshot);
        auto* units = Put<KfOoWorkUnitFolder>(root, "WorkUnits");
        auto* sheets = Put<KfOoCueSheetFolder>(Put<KfOoWorkUnit>(units, "Music"), "CueSheet");
        sheet = Put<KfOoCueSheet>(sheets, "BGM");
        one = Put<KfOoCueSynthCue>(sheet, "One");
        block = Put<KfOoBlock>(one, "Block");
        two = Put<KfOoCueSynthCue>(sheet, "Two");
        dispatcher = std::make_unique<KfApi::KfApiDispatcher>(manager);
    }
    void TearDown() override
    {
        dispatcher.reset();
        manager.Shutdown();
    }

    QJsonObject Send(const std::string& function, const QJsonObject& arguments)
    {
        std::vector<char> buffer(1 << 16);
        std::string log;
        dispatcher->Dispatch(nullptr, "m", function, arguments, buffer.data(), static_cast<int>(buffer.size()), log);
        return QJsonDocument::fromJson(buffer.data()).object()["response"].toObject();
    }
    // The command's "data", after checking that it succeeded.
    QJsonValue Data(const std::string& function, const QJsonObject& arguments)
    {
        const QJsonObject reply = Send(function, arguments);
        EXPECT_EQ(reply["status"].toString(), "success")
            << function << ": " << reply["message"].toString().toStdString();
        return reply["data"];
    }
    std::string Error(const std::string& function, const QJsonObject& arguments)
    {
        const QJsonObject reply = Send(function, arguments);
        EXPECT_EQ(reply["status"].toString(), "error") << function;
        return reply["message"].toString().toStdString();
    }
    // The id of an object as a reply would have handed it out.
    QString Id(Selka2Object* object)
    {
        return QString::fromStdString(dispatcher->GetObjectTable().GetObjectId(dynamic_cast<KfOoBase*>(object)));
    }
    size_t UndoSteps() const { return manager.GetSelka2Manager()->GetUndoManager()->GetHistory().size(); }

    KfCoreManager manager;
    std::unique_ptr<KfApi::KfApiDispatcher> dispatcher;
    KfOoKestoForgeV2Root* root = nullptr;
    KfOoGlobalFolder* global = nullptr;
    KfOoCategory* drums = nullptr;
    KfOoCategory* loud = nullptr;
    KfOoDspSetting* mixer = nullptr;
    KfOoDspSettingSnapshot* snapshot = nullptr;
    KfOoCueSheet* sheet = nullptr;
    KfOoCueSynthCue* one = nullptr;
    KfOoCueSynthCue* two = nullptr;
    KfOoBlock* block = nullptr;

};

TEST_F(ApiColorCategoryMixerCommandsTest, ColoursAreReadSetAndReset)
{
    const QString sheetId = Id(sheet);
    EXPECT_TRUE(Data("set_color", {{"target", sheetId}, {"value", "255, 0, 0"}}).isUndefined());
    EXPECT_EQ(Data("get_color", {{"target", sheetId}}).toString(), "255,0,0");
    Data("set_color", {{"target", sheetId}, {"value", "rgb(300,0,7)"}});
    EXPECT_EQ(Data("get_color", {{"target", sheetId}}).toString(), "255,0,7");

    const size_t steps = UndoSteps();
    EXPECT_EQ(Error("set_color", {{"target", sheetId}, {"value", "red"}}), "Failed to parse [color].");
    EXPECT_EQ(Error("set_color", {{"target", sheetId}}), "Color is not specified.");
    Data("set_color", {{"target", sheetId}, {"value", "255,0,7"}});
    EXPECT_EQ(UndoSteps(), steps) << "an unchanged colour records no step";
    EXPECT_EQ(Data("get_color", {{"target", sheetId}}).toString(), "255,0,7");

    const QString blockId = Id(block);
    Data("set_color", {{"target", blockId}, {"value", "1,2,3"}});
    Data("unset_color", {{"target", blockId}});
    EXPECT_EQ(Data("get_color", {{"target", blockId}}).toString(), "173,216,230");
    EXPECT_EQ(block->GetObjectColor().GetAlpha(), 255);
    EXPECT_EQ(UndoSteps(), steps + 2);

    // A category group has no colour: reading is refused, setting passes.
    const QString groupId = Id(drums->GetParent());
    EXPECT_EQ(Error("get_color", {{"target", groupId}}), "Cannot edit color of the target.");
    Data("set_color", {{"target", groupId}, {"value", "1,2,3"}});
    EXPECT_EQ(Error("unset_color", {{"target", "nothing"}}), "Target is not found.");
}

TEST_F(ApiColorCategoryMixerCommandsTest, CategoriesByIdOrNameOnePerGroup)
{
    const QString oneId = Id(one);
    const QString drumsId = Id(drums);
    Data("set_categories", {{"cue", oneId}, {"category_list", QJsonArray{drumsId, "Loud"}}});
    EXPECT_EQ(Data("get_categories", {{"cue", oneId}}).toArray(), (QJsonArray{drumsId, Id(loud)}));

    EXPECT_EQ(Error("set_categories", {{"cue", oneId}, {"category", QJsonArray{"Drums", "Bass"}}}),
              "Cannot set several Categories in a same CategoryGroup.");
    EXPECT_EQ(Error("set_categories", {{"cue", oneId}, {"category", QJsonArray{"Snare"}}}),
              "Category is not found. Snare");
    EXPECT_EQ(Error("get_categories", {{"cue", Id(sheet)}}).rfind("Specified object is not ", 0), 0u);

    // The second cue already has another category of the group: nothing
    // changes, not even for the first cue.
    Data("set_categories", {{"cue", oneId}, {"category_list", QJsonArray{}}});
    Data("set_categories", {{"cue", Id(two)}, {"category_list", QJsonArray{"Bass"}}});
    const size_t steps = UndoSteps();
    const std::string refused =
        Error("add_category_to_cues", {{"cue_list", QJsonArray{oneId, Id(two)}}, {"category", "Drums"}});
    EXPECT_EQ(refused, "Cannot add category to Two because already another category in Style exists.");
    EXPECT_TRUE(one->GetCategoryObjects().empty());
    EXPECT_EQ(UndoSteps(), steps);

    Data("add_category_to_cues", {{"cue", QJsonArray{oneId}}, {"category", "Drums"}});
    Data("add_category_to_cues", {{"cue", QJsonArray{oneId}}, {"category", "Drums"}});
    EXPECT_EQ(one->GetCategoryObjects(), (CategoryList{drums}));
}

TEST_F(ApiColorCategoryMixerCommandsTest, CategoryLimitRefusesInsteadOfDropping)
{
    global->SetNumMaxCategories(1);
    const QString oneId = Id(one);
    EXPECT_EQ(Error("set_categories", {{"cue", oneId}, {"category_list", QJsonArray{"Drums", "Loud"}}}),
              "Cannot add category more than 1.");
    Data("set_categories", {{"cue", oneId}, {"category_list", QJsonArray{"Drums"}}});
    EXPECT_EQ(Error("add_category_to_cues", {{"cue", QJsonArray{oneId}}, {"category", "Loud"}}),
              "Cannot add category more than 1.");
    EXPECT_EQ(one->GetCategoryObjects(), (CategoryList{drums}));
}

TEST_F(ApiColorCategoryMixerCommandsTest, SendsRefuseLoopsDuplicatesAndBadLevels)
{
    auto bus = [&](const char* name) { return Id(Qivx::Selka::FindChildByName(mixer, name)); };
    const QString a = bus("A"), b = bus("B"), c = bus("C"), master = bus("MasterOut");
    auto send = [&](const QString& from, const QString& to, const QJsonValue& level) {
        return QJsonObject{{"bus_from", from}, {"bus_to", to}, {"send_level", level}};
    };
    Data("add_mixer_bus_send", send(a, b, "1"));
    Data("add_mixer_bus_send", send(b, c, " 0.5 "));
    EXPECT_EQ(Error("add_mixer_bus_send", send(c, a, "0")), "The send destination Bus A already has a send to C.");
    EXPECT_EQ(Error("add_mixer_bus_send", send(a, b, "0")), "Already the same Bus send exists.");
    EXPECT_EQ(Error("add_mixer_bus_send", send(a, c, "1.0001")), "Send level is out of range.");
    EXPECT_EQ(Error("add_mixer_bus_send", send(a, c, 0.5)), "Failed to parse [send_level].");
    // No comparison holds for a NaN, so it must not reach the range check.
    for (const char* level : {"nan", "-nan"})
        EXPECT_EQ(Error("add_mixer_bus_send", send(a, c, level)), "Failed to parse [send_level].") << level;
    EXPECT_EQ(Error("add_mixer_bus_send", send(master, a, "0")),
              "Failed to parse [bus_from].\nSpecified object is not Bus.");
    EXPECT_EQ(Error("add_mixer_bus_send", send(a, a, "0")), "Buses (send source and destination) are same.");
    Data("add_mixer_bus_send", send(c, master, "0"));

    // Each send has its counterpart in the snapshot, pointing at the
    // snapshot's bus; removing takes both away.
    auto* snapshotA = Qivx::Selka::FindChildByName(snapshot, "A");
    auto* twin = dynamic_cast<KfOoDspBusLink*>(Qivx::Selka::FindChildByClassExact(
        snapshotA, TypeInfoOf<KfOoDspBusLink>(), false));
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->GetBusSend(), Qivx::Selka::FindChildByName(snapshot, "B"));
    Data("remove_mixer_bus_send", {{"bus_from", a}, {"bus_to", b}});
    EXPECT_EQ(Qivx::Selka::FindChildByClassExact(snapshotA, TypeInfoOf<KfOoDspBusLink>(), false), nullptr);
    Data("remove_mixer_bus_send", {{"bus_from", a}, {"bus_to", b}});
    EXPECT_EQ(Error("remove_mixer_bus_send", {{"bus_from", "x"}, {"bus_to", b}}),
              "Failed to parse [bus_from].\nBus is not found.");
}

// A snapshot that lacks the destination bus gets the send all the same,
// pointed at the mixer's bus that its missing bus stands for, so the project
// still builds; a destination that a counterpart cannot reach at all is
// refused before anything changes. A new counterpart starts with the
// defaults of its class: the level given is the mixer's send's.
TEST_F(ApiColorCategoryMixerCommandsTest, SendsMirroredIntoASnapshotAlwaysReachABus)
{
    Selka2Object* snapshotMaster = Qivx::Selka::FindChildByName(snapshot, "MasterOut");
    Qivx::Selka::Detach(snapshotMaster);
    Qivx::Selka::DeleteTree(snapshotMaster);
    auto* master = static_cast<KfOoDspBus*>(Qivx::Selka::FindChildByName(mixer, "MasterOut"));
    auto sendOf = [](Selka2Object* bus) {
        return dynamic_cast<KfOoDspBusLink*>(
            Qivx::Selka::FindChildByClassExact(bus, TypeInfoOf<KfOoDspBusLink>(), false));
    };
    Data("add_mixer_bus_send", {{"bus_from", Id(Qivx::Selka::FindChildByName(mixer, "A"))},
                                {"bus_to", Id(master)},
                                {"send_level", "0.5"}});
    KfOoDspBusLink* send = sendOf(Qivx::Selka::FindChildByName(mixer, "A"));
    KfOoDspBusLink* twin = sendOf(Qivx::Selka::FindChildByName(snapshot, "A"));
    ASSERT_NE(send, nullptr);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(send->GetBusSend(), master);
    EXPECT_EQ(twin->GetBusSend(), master);
    EXPECT_FLOAT_EQ(send->GetBusSendLevel(), 0.5F);
    EXPECT_FLOAT_EQ(twin->GetBusSendLevel(), 1.0F);

    // "X" lies only in the snapshot: the mixer's "B" could not send to it.
    auto* onlyInSnapshot = Put<KfOoDspBus>(snapshot, "X");
    const size_t steps = UndoSteps();
    EXPECT_EQ(Error("add_mixer_bus_send", {{"bus_from", Id(Qivx::Selka::FindChildByName(snapshot, "B"))},
                                           {"bus_to", Id(onlyInSnapshot)},
                                           {"send_level", "1"}}),
              "Failed to add Bus send.\nThe send cannot be mirrored: Mixer has no Bus X.");
    EXPECT_EQ(sendOf(Qivx::Selka::FindChildByName(snapshot, "B")), nullptr);
    EXPECT_EQ(sendOf(Qivx::Selka::FindChildByName(mixer, "B")), nullptr);
    EXPECT_EQ(UndoSteps(), steps);
}

TEST_F(ApiColorCategoryMixerCommandsTest, BusEffectsByName)
{
    const QString b = Id(Qivx::Selka::FindChildByName(mixer, "B"));
    const QString snapshotB = Id(Qivx::Selka::FindChildByName(snapshot, "B"));
    const QString added = Data("add_bus_effect", {{"bus", snapshotB}, {"name", "Reverb"}}).toString();
    EXPECT_EQ(Data("get_bus_effect", {{"bus", b}, {"bus_effect_name", "Reverb"}}).toString(), added);
    EXPECT_NE(Data("get_bus_effect", {{"bus", snapshotB}, {"bus_effect_name", "Reverb"}}).toString(), "");
    EXPECT_EQ(Data("get_bus_effect", {{"bus", b}, {"bus_effect_name", "Echo"}}).toString(), "");
    EXPECT_EQ(Error("add_bus_effect", {{"bus", b}, {"name", "Reverb"}}), "Selected Bus Effect is already added.");
    EXPECT_EQ(Error("add_bus_effect", {{"bus", b}, {"name", "reverb"}}), "No available effects were found. reverb");
    EXPECT_EQ(Error("add_bus_effect", {{"bus", b}, {"name", "QIVTONE/IRReverb"}}),
              "No available effects were found. QIVTONE/IRReverb");
    EXPECT_EQ(Error("get_bus_effect", {{"bus", b}, {"bus_effect_name", "Compressor"}}),
              "No Bus Effect corresponding to the specified name.");

    // Copying the reverb of A onto B is refused now that B has one; C takes it.
    const QString reverb = Data("get_bus_effect", {{"bus", Id(Qivx::Selka::FindChildByName(mixer, "A"))},
                                                   {"bus_effect_name", "Reverb"}})
                               .toString();
    EXPECT_EQ(Error("copy_bus_effect", {{"bus_effect", reverb}, {"destination_bus", b}}),
              "A same effect already exists.");
    EXPECT_EQ(Error("copy_bus_effect", {{"bus_effect", reverb}}),
              "Either [destination_bus] or [destination_bus_effect] needs to be specified.");
    const QString c = Id(Qivx::Selka::FindChildByName(mixer, "C"));
    Data("copy_bus_effect", {{"bus_effect", reverb}, {"destination_bus", c}});
    EXPECT_NE(Qivx::Selka::FindChildByClassExact(Qivx::Selka::FindChildByName(snapshot, "C"),
                                                 TypeInfoOf<KfOoDspFxReverb>(), false),
              nullptr);
}

TEST_F(ApiColorCategoryMixerCommandsTest, MoveBusInEverySetting)
{
    const QString a = Id(Qivx::Selka::FindChildByName(mixer, "A"));
    const QString c = Id(Qivx::Selka::FindChildByName(mixer, "C"));
    const size_t steps = UndoSteps();
    Data("move_bus", {{"bus", a}});
    EXPECT_EQ(ChildNames(mixer), (std::vector<std::string>{"MasterOut", "B", "C", "S", "A"}));
    EXPECT_EQ(ChildNames(snapshot), (std::vector<std::string>{"MasterOut", "B", "C", "A"}));
    Data("move_bus", {{"bus", a}, {"destination_bus", c}});
    EXPECT_EQ(ChildNames(snapshot), (std::vector<std::string>{"MasterOut", "B", "A", "C"}));
    EXPECT_EQ(UndoSteps(), steps + 2);
    EXPECT_EQ(Error("move_bus", {{"bus", Id(Qivx::Selka::FindChildByName(mixer, "MasterOut"))}}),
              "Failed to parse [bus].\nSpecified object is not Bus.");
}

TEST_F(ApiColorCategoryMixerCommandsTest, SnapshotEffectIsReplacedByACopyInOneStep)
{
    auto* mixerA = Qivx::Selka::FindChildByName(mixer, "A");
    auto* snapshotA = Qivx::Selka::FindChildByName(snapshot, "A");
    Put<KfOoDspFxEcho>(snapshotA, "Echo");
    auto* source = static_cast<KfOoDspFxReverb*>(mixerA->GetFirstChild());
    source->SetComment("tuned");
    const QString sourceId = Id(source);
    const QString snapshotId = Id(snapshot);
    const QString oldId = Id(snapshotA->GetFirstChild());

    const size_t steps = UndoSteps();
    Data("sync_snapshot_effect_parameters", {{"bus_effect", sourceId}, {"mixer_snapshot", snapshotId}});
    EXPECT_EQ(UndoSteps(), steps + 1);
    auto* copy = dynamic_cast<KfOoDspFxReverb*>(snapshotA->GetFirstChild());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComment(), "tuned");
    EXPECT_NE(KfApi::GetUniqIdText(*copy), KfApi::GetUniqIdText(*source));
    EXPECT_EQ(ChildNames(snapshotA), (std::vector<std::string>{"Reverb", "Echo"}));
    EXPECT_EQ(Error("get_type_name", {{"target", oldId}}), "Target is not found.");

    // One undo step gives the snapshot its own effect back in its place.
    const std::string oldText = oldId.toStdString();
    manager.GetSelka2Manager()->GetUndoManager()->GetCurrentCommand()->Undo();
    EXPECT_EQ(KfApi::GetUniqIdText(*static_cast<KfOoBase*>(snapshotA->GetFirstChild())), oldText);
    EXPECT_EQ(ChildNames(snapshotA), (std::vector<std::string>{"Reverb", "Echo"}));
    manager.GetSelka2Manager()->GetUndoManager()->GetCurrentCommand()->Redo();
    EXPECT_EQ(snapshotA->GetFirstChild(), copy);

    EXPECT_EQ(Error("sync_snapshot_effect_parameters", {{"bus_effect", Id(copy)}, {"mixer_snapshot", snapshotId}}),
              "Specified Snapshot is same to the parent Snapshot of the Bus Effect.");
    EXPECT_EQ(Error("sync_snapshot_effect_parameters", {{"bus_effect", sourceId}, {"mixer_snapshot", sourceId}}),
              "Specified object is not Mixer Snapshot.");
}

// Two effects of one class on a bus (two plug-ins, say) are told apart by
// their place among that class: the second one's copy replaces the
// snapshot's second, never its first.
TEST_F(ApiColorCategoryMixerCommandsTest, SyncOfTheSecondOfTwoEffectsOfOneClassReplacesItsOwnCounterpart)
{
    auto* mixerA = Qivx::Selka::FindChildByName(mixer, "A");
    auto* snapshotA = Qivx::Selka::FindChildByName(snapshot, "A");
    for (Selka2Object* bus : {mixerA, snapshotA})
        for (const char* name : {"Comp", "Delay"})
            Put<KfOoDspFxEcho>(bus, name)->SetEffectName(name);
    auto* source = static_cast<KfOoDspFxEcho*>(Qivx::Selka::FindChildByName(mixerA, "Delay"));
    source->SetComment("tuned");
    Selka2Object* keptComp = Qivx::Selka::FindChildByName(snapshotA, "Comp");

    Data("sync_snapshot_effect_parameters", {{"bus_effect", Id(source)}, {"mixer_snapshot", Id(snapshot)}});
    EXPECT_EQ(ChildNames(snapshotA), (std::vector<std::string>{"Reverb", "Comp", "Delay"}));
    EXPECT_EQ(Qivx::Selka::FindChildByName(snapshotA, "Comp"), keptComp);
    auto* copy = dynamic_cast<KfOoDspFxEcho*>(Qivx::Selka::FindChildByName(snapshotA, "Delay"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComment(), "tuned");

    // A copy to another bus copies the effect asked for.
    Selka2Object* mixerB = Qivx::Selka::FindChildByName(mixer, "B");
    Data("copy_bus_effect", {{"bus_effect", Id(source)}, {"destination_bus", Id(mixerB)}});
    EXPECT_EQ(ChildNames(mixerB), (std::vector<std::string>{"Delay"}));
}

TEST_F(ApiColorCategoryMixerCommandsTest, CreateMixerChecksItsName)
{
    const QString made = Data("create_mixer", {{"object_name", "Battle"}}).toString();
    EXPECT_FALSE(made.isEmpty());
    EXPECT_EQ(Error("create_mixer", {{"object_name", "battle"}}), "Already an object of the same name exists.");
    EXPECT_EQ(Error("create_mixer", {}), "Mixer name is not specified.");
    EXPECT_EQ(Error("create_mixer", {{"object_name", "a/b"}}).rfind("Cannot use [a/b] as Name.", 0), 0u);
}

} // namespace
