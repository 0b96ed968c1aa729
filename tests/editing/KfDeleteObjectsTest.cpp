#include "editing/KfDeleteObjects.h"

#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "editing/KfProjectFileRemoval.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreComponent.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfQuestionPrompt.h"
#include "tests/editing/EditingTestTree.h"
#include "tests/project/ProjectSaveTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

bool Exists(const std::string& path)
{
    return QFileInfo::exists(QString::fromStdString(path)) || QFileInfo(QString::fromStdString(path)).isSymLink();
}

void WriteFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// A copy of the sample project with every work unit included.
class DeleteObjectsTest : public ::testing::Test {
protected:
    void TearDown() override { KfFileAccess::SetReadOnlyTestForTests({}); }

    KfCoreManager& Core() { return project.Context().Core(); }
    Qivx::Selka::Undo::Selka2UndoManager& Undo() { return *Core().GetSelka2Manager()->GetUndoManager(); }
    template <class T>
    T* Named(const std::string& name)
    {
        auto* object = dynamic_cast<T*>(project.Named(name));
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
    bool Delete(std::vector<Selka2Object*> objects)
    {
        return Utils::DeleteObjects(&Core(), std::move(objects), false, nullptr, nullptr);
    }
    bool ErrorMentions(const std::string& text)
    {
        for (const std::string& line : project.Context().LinesOfLevel(4))
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The work unit as a file record, excluded from editing.
    KfOoWorkUnitFile* Exclude(const std::string& name)
    {
        KfWorkUnitUtility utility(&Core(), {}, {});
        std::vector<KfOoWorkUnitFile*> files = utility.ExcludeWorkUnits({project.WorkUnit(name)});
        return files.size() == 1 ? files.front() : nullptr;
    }

    QivTest::LoadedSampleProject project;
};

TEST_F(DeleteObjectsTest, BookmarkedCueLeavesNoBookmarkBehind)
{
    auto* title = Named<KfOoCueSynthCue>("Title");
    auto* bookmarks = Qivx::Selka::FindChildOf<KfOoBookMarkFolder>(project.Root());
    ASSERT_TRUE(title && bookmarks);
    const std::size_t steps = Undo().GetHistory().size();
    ASSERT_TRUE(Delete({title}));
    EXPECT_EQ(Undo().GetHistory().size(), steps + 1);
    EXPECT_FALSE(Qivx::Selka::IsAttached(title));
    Core().ClearUndoHistory(false, false);
    for (Selka2Object* child = bookmarks->GetFirstChild(); child; child = child->GetNextSibling())
        EXPECT_NE(static_cast<KfOoBookMark*>(child)->GetBookMarkObject(), nullptr) << child->GetName();
}

TEST_F(DeleteObjectsTest, MaterialFolderGoesFromDiskAndComesBackOnlyInTheTree)
{
    auto* folder = dynamic_cast<KfOoWaveformSubFolder*>(Qivx::Selka::FindChildIf(
        KfSearchObjectUtility::GetMaterialInfoFile(project.Root()),
        [](Selka2Object* object) { return object->GetName() == "SE"; }, true));
    ASSERT_NE(folder, nullptr);
    const std::string directory = folder->GetSrcFileAbsolutePath();
    ASSERT_TRUE(QDir(QString::fromStdString(directory)).exists()) << directory;
    ASSERT_TRUE(Delete({folder})) << project.Context().Problems();
    EXPECT_FALSE(Exists(directory));
    EXPECT_FALSE(Qivx::Selka::IsAttached(folder));
    Undo().GetCurrentCommand()->Undo();
    EXPECT_TRUE(Qivx::Selka::IsAttached(folder));
    EXPECT_FALSE(Exists(directory));
}

// Notes whether the file was still there when the first change of the tree
// was announced: the references go before the files do.
class FileWitness : public KfCoreComponent {
public:
    explicit FileWitness(std::string path) : path_(std::move(path)) {}
    const Qivx::TypeInfo& GetTypeInfo() const override
    {
        static const Qivx::TypeInfo type = Qivx::TypeInfoOf<FileWitness>();
        return type;
    }
    std::string GetName() const override { return "FileWitness"; }
    void SetName(const std::string&) override {}
    void OnDeletingObjects(Qivx::Core::ComponentBase*, Qivx::Core::DeletingObjectsEventArgs*) override { Look(); }
    void OnUpdateObjects(Qivx::Core::ComponentBase*, Qivx::Core::UpdateObjectsEventArgs*) override { Look(); }
    int seen = 0;
    bool presentAtFirst = false;

private:
    void Look()
    {
        if (seen++ == 0)
            presentAtFirst = Exists(path_);
    }
    std::string path_;
};

TEST_F(DeleteObjectsTest, ReferencesAreReleasedBeforeTheFilesGo)
{
    auto* waveform = Named<KfOoWaveform>("title_theme.wav");
    ASSERT_NE(waveform, nullptr);
    const std::string source = waveform->GetSrcFileAbsolutePath();
    FileWitness witness(source);
    Core().RegisterComponent(&witness);
    const bool deleted = Delete({waveform});
    Core().UnregisterComponent(&witness);
    ASSERT_TRUE(deleted) << project.Context().Problems();
    EXPECT_GT(witness.seen, 0);
    EXPECT_TRUE(witness.presentAtFirst);
    EXPECT_FALSE(Exists(source));
}

TEST(ProjectFileRemovalTest, InsideMeansBelowTheFolderOnceResolved)
{
    QTemporaryDir temporary;
    const std::string top = temporary.path().toStdString();
    const std::string project = top + "/Project";
    const std::string outside = top + "/Outside";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(project + "/Materials")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(outside)));
    WriteFile(outside + "/a.wav");
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside), QString::fromStdString(project + "/Linked")));
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside + "/a.wav"), QString::fromStdString(project + "/a.wav")));
    struct Row {
        std::string path;
        bool inside;
    };
    for (const Row& row : std::vector<Row>{
             {project + "/Materials", true},
             {project + "/Materials/new.wav", true},
             {project + "/Materials/../../Outside/a.wav", false},
             {project, false},
             {project + "/Materials/..", false},
             {outside + "/a.wav", false},
             // A link is where it stands; what lies behind a linked folder is
             // where the link leads.
             {project + "/a.wav", true},
             {project + "/Linked", true},
             {project + "/Linked/a.wav", false},
             {"", false},
         })
        EXPECT_EQ(IsPathInsideFolder(row.path, project), row.inside) << row.path;
    EXPECT_FALSE(IsPathInsideFolder(project + "/Materials", ""));

    // A linked folder goes as a link: what it leads to stays.
    EXPECT_TRUE(RemoveProjectEntry(project + "/Linked"));
    EXPECT_FALSE(Exists(project + "/Linked"));
    EXPECT_TRUE(Exists(outside + "/a.wav"));
}

TEST_F(DeleteObjectsTest, ReadOnlyWaveformIsNamedAndNothingGoes)
{
    auto* waveform = Named<KfOoWaveform>("footstep_grass.wav");
    ASSERT_NE(waveform, nullptr);
    const std::string source = waveform->GetSrcFileAbsolutePath();
    KfFileAccess::SetReadOnlyTestForTests([source](const std::string& path) { return path == source; });
    EXPECT_FALSE(Delete({waveform}));
    EXPECT_TRUE(project.Context().HasLine(4, "Failed to delete file \"footstep_grass.wav\" (read only)"));
    EXPECT_TRUE(Exists(source));
    EXPECT_NE(project.Named("footstep_grass.wav"), nullptr);
}

// voice.wav and voice.ogg derive one lip-sync name: the file goes with the
// last waveform that names it, not with the first.
TEST_F(DeleteObjectsTest, ALipSyncFileAnotherWaveformNamesStaysUntilBothGo)
{
    auto* grass = Named<KfOoWaveform>("footstep_grass.wav");
    ASSERT_NE(grass, nullptr);
    const std::string folder = QFileInfo(QString::fromStdString(grass->GetSrcFileAbsolutePath())).path().toStdString();
    const std::string lips = folder + "/footstep_grass_lips.json";
    const auto sibling = [&](const std::string& name) {
        WriteFile(folder + "/" + name);
        auto* made = new KfOoWaveform();
        made->SetName(name);
        made->SetSrcFileAbsolutePath(folder + "/" + name);
        made->SetLipSyncJsonFileName("footstep_grass_lips.json");
        Qivx::Selka::AppendChild(grass->GetParent(), made);
        return made;
    };
    grass->SetLipSyncJsonFileName("footstep_grass_lips.json");
    KfOoWaveform* ogg = sibling("footstep_grass.ogg");
    KfOoWaveform* aif = sibling("footstep_grass.aif");
    WriteFile(lips);

    ASSERT_TRUE(Delete({grass})) << project.Context().Problems();
    EXPECT_TRUE(Exists(lips));
    ASSERT_TRUE(Delete({ogg, aif})) << project.Context().Problems();
    EXPECT_FALSE(Exists(lips));
}

// A crafted project must not make a deletion reach outside its folder.
TEST_F(DeleteObjectsTest, FilesOutsideTheProjectFolderStay)
{
    QTemporaryDir outside;
    const std::string victim = outside.path().toStdString() + "/victim.wav";
    WriteFile(victim);

    auto* waveform = Named<KfOoWaveform>("footstep_grass.wav");
    const QString above = QFileInfo(QString::fromStdString(project.Directory())).absolutePath();
    waveform->SetSrcFileAbsolutePath(project.Directory() + "/Materials/SE/../../../" +
                                     QDir(above).relativeFilePath(QString::fromStdString(victim)).toStdString());
    ASSERT_TRUE(Exists(waveform->GetSrcFileAbsolutePath()));
    EXPECT_FALSE(Delete({waveform}));
    EXPECT_TRUE(Exists(victim));
    EXPECT_NE(project.Named("footstep_grass.wav"), nullptr);
    EXPECT_TRUE(ErrorMentions(waveform->GetSrcFileAbsolutePath()));

    // A link inside the folder goes as a link; what it points to stays.
    const std::string link = project.Directory() + "/Materials/SE/link.wav";
    ASSERT_TRUE(QFile::link(QString::fromStdString(victim), QString::fromStdString(link)));
    waveform->SetSrcFileAbsolutePath(link);
    EXPECT_TRUE(Delete({waveform})) << project.Context().Problems();
    EXPECT_FALSE(Exists(link));
    EXPECT_TRUE(Exists(victim));

    // Nor does a work unit whose stored folder lies outside.
    KfOoWorkUnitFile* file = Exclude("Music");
    ASSERT_NE(file, nullptr);
    file->SetWorkUnitAbsolutePath(outside.path().toStdString());
    EXPECT_FALSE(Delete({file}));
    EXPECT_TRUE(Exists(victim));
    EXPECT_TRUE(ErrorMentions(outside.path().toStdString()));
}

TEST_F(DeleteObjectsTest, DeclinedQuestionKeepsFilesAndObjects)
{
    // Without a window the question is answered No.
    auto* waveform = Named<KfOoWaveform>("footstep_grass.wav");
    ASSERT_NE(waveform, nullptr);
    EXPECT_FALSE(Utils::DeleteObjects(&Core(), {waveform}, true, nullptr, nullptr));
    EXPECT_TRUE(Exists(waveform->GetSrcFileAbsolutePath()));
    EXPECT_TRUE(Qivx::Selka::IsAttached(waveform));
    EXPECT_NE(project.Context().Problems().find("File delete warning"), std::string::npos);
}

// Stands for a version-control component that deletes files itself.
class FileDeleter : public KfCoreComponent {
public:
    const Qivx::TypeInfo& GetTypeInfo() const override
    {
        static const Qivx::TypeInfo type = Qivx::TypeInfoOf<FileDeleter>();
        return type;
    }
    std::string GetName() const override { return "FileDeleter"; }
    void SetName(const std::string&) override {}
    void OnVersionControl(Qivx::Core::ComponentBase*, KfVersionControlEventArgs* event) override
    {
        codes.push_back(event->GetCode());
        if (event->GetCode() != 7 || !handles)
            return;
        event->SetHandled(true);
        event->SetResult(result);
    }
    bool handles = true;
    int result = 0;
    std::vector<int> codes;
};

class AnswerYes : public IKfQuestionPrompt {
public:
    KfPromptAnswer Ask(const KfPromptQuestion&) override { return {0, false}; }
    bool AskText(const std::string&, const std::string&, std::string&) override { return false; }
};

TEST_F(DeleteObjectsTest, AComponentThatTakesTheRemovalOverDecidesItsOutcome)
{
    AnswerYes yes;
    FileDeleter deleter;
    Core().SetPrompt(&yes);
    Core().RegisterComponent(&deleter);
    auto remove = [this](Selka2Object* object) {
        return Utils::DeleteObjects(&Core(), {object}, true, nullptr, nullptr);
    };

    // Done by the component: the program leaves the file alone.
    auto* grass = Named<KfOoWaveform>("footstep_grass.wav");
    const std::string grassFile = grass->GetSrcFileAbsolutePath();
    EXPECT_TRUE(remove(grass)) << project.Context().Problems();
    EXPECT_FALSE(Qivx::Selka::IsAttached(grass));
    EXPECT_TRUE(Exists(grassFile));
    EXPECT_EQ(deleter.codes, (std::vector<int>{6, 7, 8}));

    // Failed in the component: nothing goes.
    deleter.result = 1;
    auto* stone = Named<KfOoWaveform>("footstep_stone.wav");
    EXPECT_FALSE(remove(stone));
    EXPECT_TRUE(Qivx::Selka::IsAttached(stone));
    EXPECT_TRUE(Exists(stone->GetSrcFileAbsolutePath()));
    KfOoWorkUnitFile* file = Exclude("Music");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(remove(file));
    EXPECT_TRUE(Qivx::Selka::IsAttached(file));
    EXPECT_TRUE(Exists(file->GetWorkUnitAbsolutePath()));

    // Not taken over: the program removes it.
    deleter.handles = false;
    EXPECT_TRUE(remove(stone)) << project.Context().Problems();
    EXPECT_FALSE(Exists(stone->GetSrcFileAbsolutePath()));

    Core().UnregisterComponent(&deleter);
    Core().SetPrompt(nullptr);
}

TEST_F(DeleteObjectsTest, WorkUnitDirectoryGoesAndTheHistoryIsCleared)
{
    KfOoWorkUnitFile* file = Exclude("Music");
    ASSERT_NE(file, nullptr);
    const std::string directory = file->GetWorkUnitAbsolutePath();
    ASSERT_TRUE(Exists(directory + "/Music.ksfgunit")) << directory;
    Core().CreateObject(Named<KfOoCueSheet>("HeroLines"), KfOoCueSynthCue::kTypeName, "Undoable", nullptr);
    ASSERT_FALSE(Undo().GetHistory().empty());
    ASSERT_TRUE(Delete({file})) << project.Context().Problems();
    EXPECT_FALSE(Exists(directory));
    EXPECT_TRUE(Undo().GetHistory().empty());
}

TEST_F(DeleteObjectsTest, WorkUnitFolderWithAnIncludedWorkUnitIsRefused)
{
    auto* levels = Named<KfOoWorkUnitSubFolder>("Levels");
    ASSERT_NE(levels, nullptr);
    const std::string directory = levels->GetFolderAbsolutePath();
    EXPECT_FALSE(Delete({levels}));
    EXPECT_TRUE(project.Context().HasLine(
        4, "Failed to delete Work Unit Folder \"Levels\". Contains work units in edit status."));
    EXPECT_TRUE(Exists(directory + "/Forest/Forest.ksfgunit"));

    ASSERT_NE(Exclude("Forest"), nullptr);
    EXPECT_TRUE(Delete({levels})) << project.Context().Problems();
    EXPECT_FALSE(Exists(directory));
}

TEST_F(DeleteObjectsTest, TheOnlyTargetConfigurationStays)
{
    auto* pc = Named<KfOoTargetConfigBase>("PC");
    auto* other = Named<KfOoTargetConfigBase>("Switch");
    auto* third = Named<KfOoTargetConfigBase>("Public");
    ASSERT_TRUE(pc && other && third);
    EXPECT_FALSE(Utils::CanDeleteObjects({pc, other, third}));
    EXPECT_TRUE(Utils::CanDeleteObjects({other, third}));
    ASSERT_TRUE(Delete({other, third}));
    EXPECT_FALSE(Utils::CanDeleteObjects({pc}));
    EXPECT_FALSE(Delete({pc}));
    EXPECT_NE(project.Named("PC"), nullptr);
    EXPECT_FALSE(Utils::CanDeleteObjects({}));
}

TEST_F(DeleteObjectsTest, BusGoesWithItsSnapshotTwins)
{
    auto* mixer = Named<KfOoDspSetting>("Mixer");
    ASSERT_NE(mixer, nullptr);
    auto* bus = Qivx::Selka::FindChildOf<KfOoDspBus>(mixer);
    for (; bus && bus->GetName() != "Reverb"; bus = dynamic_cast<KfOoDspBus*>(bus->GetNextSibling())) {
    }
    ASSERT_NE(bus, nullptr);
    auto named = [&] {
        std::vector<Selka2Object*> found;
        Qivx::Selka::CollectChildrenIf(
            mixer, found,
            [](Selka2Object* object) { return dynamic_cast<KfOoDspBus*>(object) && object->GetName() == "Reverb"; },
            true);
        return found.size();
    };
    ASSERT_EQ(named(), 2u);
    EXPECT_TRUE(Delete({bus})) << project.Context().Problems();
    EXPECT_EQ(named(), 0u);
}

TEST_F(DeleteObjectsTest, BlockAndCueTogetherAnswerTheOthersStep)
{
    QivTest::CueSheetTree tree;
    auto* block = tree.tree.Add<KfOoBlock>(tree.cue, "Block");
    auto* other = tree.tree.Add<KfOoCueSynthCue>(tree.sheet, "Other");
    auto* locked = tree.tree.Add<KfOoBookMarkFolder>(tree.tree.Root(), "Bookmarks");
    KfCoreManager& core = tree.tree.Core();
    EXPECT_TRUE(Utils::DeleteObjects(&core, {block, other}, false, nullptr, nullptr));
    EXPECT_EQ(Qivx::Selka::FindChildByName(tree.sheet, "Other"), nullptr);
    EXPECT_EQ(Qivx::Selka::FindChildOf<KfOoBlock>(tree.cue), nullptr);
    // A list of objects that must not go runs no step.
    EXPECT_FALSE(Utils::DeleteObjects(&core, {locked}, false, nullptr, nullptr));
}

TEST(DiscardObjectTest, FreesAnObjectThatNeverEnteredTheProject)
{
    QivTest::CueSheetTree tree;
    auto* cue = tree.tree.Add<KfOoCueSynthCue>(tree.sheet, "Loose");
    tree.tree.Add<KfOoCueSynthTrack>(cue, "Track");
    Utils::DiscardObject(cue);
    EXPECT_EQ(Qivx::Selka::FindChildByName(tree.sheet, "Loose"), nullptr);
    EXPECT_NE(Qivx::Selka::FindChildByName(tree.sheet, "Cue"), nullptr);
}

} // namespace
