#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "editing/KfCategorySlotChanges.h"
#include "editing/KfColor.h"
#include "editing/KfCopyPaste.h"
#include "editing/KfCueCreation.h"
#include "editing/KfDspFxCreation.h"
#include "editing/KfDspFxMove.h"
#include "editing/KfObjectCreation.h"
#include "editing/KfTavenCreation.h"
#include "editing/KfTimelineCreation.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfObjectCopy.h"
#include "editing/KfObjectMove.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/ISelka2UndoCommand.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReader.h"
#include "project/KfProjectWriter.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "tests/project/ObjectEventRecorder.h"
#include "tests/project/ProjectSaveTestSupport.h"
#include "tests/support/XmlRoundTrip.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Core::UpdateObjectData;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Undo::ISelka2UndoCommand;

// Counts the moves too.
class EditEventRecorder : public QivTest::ObjectEventRecorder {
public:
    void OnMoveObjects(Qivx::Core::ComponentBase*, Qivx::Core::MoveObjectsEventArgs*) override { ++moves; }
    size_t moves = 0;
};

// Each edit of a loaded copy of the sample project is one top-level undo
// step whose own Undo and Redo give back the saved work unit byte for byte.
class EditUndoRedoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(project.Root(), nullptr);
        Core().RegisterComponent(&recorder);
        unit = project.WorkUnit("Music");
        ASSERT_NE(unit, nullptr);
        title = dynamic_cast<KfOoCueSynthCue*>(project.Named("Title"));
        ambience = dynamic_cast<KfOoCueSynthCue*>(project.Named("ForestAmbience"));
        ASSERT_TRUE(title && ambience);
    }
    void TearDown() override { Core().UnregisterComponent(&recorder); }

    KfCoreManager& Core() { return project.Context().Core(); }
    Qivx::Selka::Undo::Selka2UndoManager& Undo() { return *Core().GetSelka2Manager()->GetUndoManager(); }

    // The saved file (the work unit, unless a test saves another) as it would hold it now.
    std::string Saved()
    {
        std::string path = folder.path().toStdString() + "/Saved_" + std::to_string(saves++) + ".xml";
        KfProjectWriter writer(&Core(), {}, {});
        EXPECT_TRUE(writer.SaveFile(path, saved ? saved : unit)) << project.Context().Problems();
        return QivTest::ReadFileBytes(path);
    }

    // Runs the edit and checks that it is one step whose undo and redo
    // restore the files before and after it, and that components hear both.
    void ExpectOneStep(const std::function<bool()>& edit)
    {
        std::string before = Saved();
        size_t steps = Undo().GetHistory().size();
        recorder.Clear();
        ASSERT_TRUE(edit());
        std::string after = Saved();
        ASSERT_NE(after, before);
        ASSERT_EQ(Undo().GetHistory().size(), steps + 1);
        ISelka2UndoCommand* step = Undo().GetCurrentCommand();
        ASSERT_NE(step, nullptr);
        size_t heardForEdit = Heard();
        EXPECT_GT(heardForEdit, 0u);

        step->Undo();
        EXPECT_EQ(Saved(), before);
        EXPECT_GT(Heard(), heardForEdit);
        size_t heardForUndo = Heard();
        step->Redo();
        EXPECT_EQ(Saved(), after);
        EXPECT_GT(Heard(), heardForUndo);
        EXPECT_EQ(Undo().GetHistory().size(), steps + 1);
    }
    size_t Heard() const
    {
        return recorder.created.size() + recorder.deleted.size() + recorder.updated.size() + recorder.moves;
    }

    QivTest::LoadedSampleProject project;
    EditEventRecorder recorder;
    QTemporaryDir folder;
    int saves = 0;
    KfOoWorkUnit* unit = nullptr;
    KfOoBase* saved = nullptr;
    KfOoCueSynthCue* title = nullptr;
    KfOoCueSynthCue* ambience = nullptr;
};

TEST_F(EditUndoRedoTest, Creation)
{
    ExpectOneStep(
        [&] { return Core().CreateObject(title, "Qivx.QivKestoForge.KfCore.KfOoCueSynthTrack", "NewTrack", nullptr); });
}

TEST_F(EditUndoRedoTest, Deletion)
{
    ExpectOneStep([&] { return Core().DeleteObject(ambience, nullptr); });
}

TEST_F(EditUndoRedoTest, Move)
{
    Selka2Object* track = title->GetFirstChild();
    ExpectOneStep([&] { return Core().MoveObject(ambience, track, nullptr); });
}

TEST_F(EditUndoRedoTest, CopyAndMoveOfCues)
{
    Selka2Object* sheet = title->GetParent();
    ExpectOneStep([&] { return Utils::CopyObject(&Core(), title, sheet, nullptr, nullptr, nullptr) != nullptr; });
    ExpectOneStep([&] { return Utils::MoveObject(&Core(), ambience, sheet, title, nullptr, nullptr); });
}

TEST_F(EditUndoRedoTest, DuplicateOfACue)
{
    ExpectOneStep([&] { return Utils::DuplicateObject(&Core(), {title}, nullptr).size() == 1; });
}

TEST_F(EditUndoRedoTest, MixerEdits)
{
    auto* mixer = dynamic_cast<KfOoDspSetting*>(project.Named("Mixer"));
    ASSERT_NE(mixer, nullptr);
    saved = Qivx::Selka::FindAncestorOf<KfOoGlobalFolder>(mixer);
    ASSERT_NE(saved, nullptr);
    Selka2Object* busB = nullptr;
    ExpectOneStep([&] {
        busB = Utils::CreateDspSettingItem(&Core(), mixer, Qivx::TypeInfoOf<KfOoDspBus>(), nullptr, nullptr, "BusB");
        return busB != nullptr;
    });
    ExpectOneStep([&] {
        return Utils::CreateObject_KfOoDspFxBase(&Core(), mixer, "BusB", Qivx::TypeInfoOf<KfOoDspFxReverb>(),
                                                 nullptr) != nullptr;
    });
    auto* reverbBus = dynamic_cast<KfOoDspBus*>(Qivx::Selka::FindChildByName(mixer, "Reverb"));
    ASSERT_NE(reverbBus, nullptr);
    auto* reverb = dynamic_cast<KfOoDspFxBase*>(reverbBus->GetFirstChild());
    ASSERT_NE(reverb, nullptr);
    ExpectOneStep([&] {
        return Utils::MoveDspFxToBus(&Core(), reverb, static_cast<KfOoDspBus*>(busB), nullptr, nullptr, nullptr);
    });
    ExpectOneStep([&] {
        return Utils::CreateDspSettingItem(&Core(), busB, Qivx::TypeInfoOf<KfOoDspBusLink>(), reverbBus, nullptr,
                                           "Send") != nullptr;
    });
}

TEST_F(EditUndoRedoTest, FieldChange)
{
    ExpectOneStep([&] { return Core().SetFieldValue(UpdateObjectData(title, "CueID", 7u, 1u), nullptr); });
}

TEST_F(EditUndoRedoTest, NamedGroupOfSeveralChanges)
{
    auto category = [&](const std::string& name) {
        return static_cast<KfOoCategory*>(
            Qivx::Selka::FindChildIf(project.Root(), Qivx::Selka::NodePredicate([&](Selka2Object* object) {
                                         return dynamic_cast<KfOoCategory*>(object) && object->GetName() == name;
                                     }),
                                     true));
    };
    KfOoCategory* bgm = category("BGM");
    KfOoCategory* se = category("SE");
    ASSERT_TRUE(bgm && se);
    ExpectOneStep([&] {
        Core().BeginUpdate("change Parameter");
        UpdateGroupGuard guard(&Core());
        bool set = Core().SetFieldValues(
            Utils::MakeCategorySlotChanges(title, std::vector<KfOoCategory*>{bgm, se}, false), nullptr);
        using Synth = KfOoCueSynth::SynthType;
        return Core().SetFieldValue(UpdateObjectData(title, "SynthType", Synth::SynthRandom, Synth::SynthPolyphonic),
                                    nullptr) &&
               set;
    });
    EXPECT_EQ(Undo().GetCurrentCommand()->GetName(), "change Parameter");
}

TEST_F(EditUndoRedoTest, ColorChangeIsOneNamedStepAndAnEqualColorNone)
{
    const Qivx::Graphics::QivColor red(255, 0, 0);
    ExpectOneStep([&] {
        Utils::SetColor(title, red, &Core(), nullptr);
        return title->GetObjectColor() == red;
    });
    EXPECT_EQ(Undo().GetCurrentCommand()->GetName(), "Set color");
    const size_t steps = Undo().GetHistory().size();
    Utils::SetColor(title, red, &Core(), nullptr);
    EXPECT_EQ(Undo().GetHistory().size(), steps);
    ExpectOneStep([&] {
        Utils::SetColor(title, Utils::GetDefaultColor(title), &Core(), nullptr);
        return title->GetObjectColor() == Qivx::Graphics::QivColor(196, 99, 2);
    });
}

TEST_F(EditUndoRedoTest, EachCreationIsOneStep)
{
    Selka2Object* sheet = title->GetParent();
    auto* material = static_cast<KfOoWaveform*>(Qivx::Selka::FindChildIf(
        project.Root(), Qivx::Selka::NodePredicate([](Selka2Object* object) {
            return object->GetTypeInfo() == Qivx::TypeInfoOf<KfOoWaveform>() && object->GetName() == "title_theme.wav";
        }),
        true));
    ASSERT_NE(material, nullptr);
    const QFileInfo file(QString::fromStdString(material->GetSrcFileAbsolutePath()));
    const std::vector<std::function<bool()>> creations = {
        [&] {
            return CreateObjectUtility(&Core(), sheet, Qivx::TypeInfoOf<KfOoCueSynthCue>(), "NewCue", -1, 0.0, nullptr,
                                       nullptr) != nullptr;
        },
        [&] {
            return CreateObjectUtility(&Core(), title, Qivx::TypeInfoOf<KfOoBlock>(), "Block", -1, 0.0, nullptr,
                                       nullptr) != nullptr;
        },
        [&] { return Utils::CreateBeatSyncWithParam(&Core(), ambience, nullptr, nullptr, nullptr) != nullptr; },
        [&] { return Utils::CreateCueLink(&Core(), ambience, title, 0.0, false, nullptr) != nullptr; },
        [&] { return Utils::CreateTrackFromWaveform(&Core(), ambience, material, file, 0.0, nullptr) != nullptr; },
        [&] { return Utils::CreateCueFromWaveform(&Core(), sheet, material, file, 0.0, nullptr, {}) != nullptr; },
    };
    for (std::size_t i = 0; i < creations.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectOneStep(creations[i]);
    }
}

TEST_F(EditUndoRedoTest, CreatedObjectsRelinkAfterReload)
{
    ASSERT_TRUE(Utils::CreateCueLink(&Core(), ambience, title, 0.0, false, nullptr));
    ASSERT_TRUE(Utils::CreateBeatSyncWithParam(&Core(), title, nullptr, nullptr, nullptr));
    Selka2Object* block =
        CreateObjectUtility(&Core(), title, Qivx::TypeInfoOf<KfOoBlock>(), "Block", -1, 0.0, nullptr, nullptr);
    ASSERT_NE(block, nullptr);
    auto* folder = CreateObjectUtility(&Core(), block, Qivx::TypeInfoOf<KfOoBlockDestFolder>(), "Dest", -1, 0.0,
                                       nullptr, nullptr);
    ASSERT_NE(folder, nullptr);
    const std::string unitPath = project.Directory() + "/WorkUnits/Music/Music.ksfgunit";
    KfProjectWriter writer(&Core(), {}, {});
    ASSERT_TRUE(writer.SaveFile(unitPath, unit)) << project.Context().Problems();

    QivTest::ProjectTestContext reloaded;
    KfProjectReader reader(&reloaded.Core());
    KfOoKestoForgeV2Root* root = reader.LoadProject(project.ProjectPath());
    ASSERT_NE(root, nullptr) << reloaded.Problems();
    KfWorkUnitUtility units(&reloaded.Core(), {}, {});
    EXPECT_TRUE(units.IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root)));
    for (const auto& [level, line] : reloaded.Lines())
        EXPECT_EQ(line.find("[ReLink]"), std::string::npos) << line;
}

} // namespace

namespace {

TEST_F(EditUndoRedoTest, TavenAndAutomationCreation)
{
    ExpectOneStep([&] { return Utils::CreateAutomationGraph(&Core(), title, 23, "Echo", nullptr) != nullptr; });
    ExpectOneStep([&] { return Utils::CreateAutomationGraph(&Core(), title, 1, "", nullptr) != nullptr; });
    KfOoTaven* taven = Utils::CreateTaven(&Core(), ambience, "Curve", nullptr, nullptr);
    ASSERT_NE(taven, nullptr);
    ExpectOneStep([&] { return Utils::CreateTavenGraph(&Core(), taven, 22, "BusB", true, nullptr) != nullptr; });
}

} // namespace
