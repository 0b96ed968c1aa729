#include "project/KfProjectManagementComponent.h"

#include <algorithm>
#include <functional>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "framework/components/NotifyEventArgs.h"
#include "framework/components/UpdateObjectData.h"
#include "framework/objects/Selka2Tree.h"
#include "build/encode/KfMakeKwb.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReader.h"
#include "project/KfProjectWriter.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "tests/project/ProjectSaveTestSupport.h"
#include "tests/support/WaveMarkerChunks.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Core::UpdateObjectData;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;
using Qivx::SprockQt::FileUtility;

constexpr const char* kBackupFolder = "SampleGame_Backup";

// The names of the file objects marked edited.
std::vector<std::string> EditedFilesBelow(Selka2Object* root)
{
    std::vector<Selka2Object*> all;
    Qivx::Selka::CollectChildrenIf(root, all, [](Selka2Object*) { return true; }, true);
    std::vector<std::string> edited;
    for (Selka2Object* object : all)
        if (auto* info = dynamic_cast<IKfOoFileInfo*>(object); info && info->GetIsEdited())
            edited.push_back(object->GetName());
    std::sort(edited.begin(), edited.end());
    return edited;
}

class ProjectManagementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(project_.Root(), nullptr);
        Core().RegisterComponent(&component_);
        Core().NotifyCommon(nullptr, KfCommonAfterProjectLoad);
        EXPECT_EQ(EditedFiles(), std::vector<std::string>{});
    }
    void TearDown() override { Core().UnregisterComponent(&component_); }

    KfCoreManager& Core() { return project_.Context().Core(); }
    std::vector<std::string> EditedFiles() { return EditedFilesBelow(project_.Root()); }
    bool Rename(Selka2Object* object, const std::string& name)
    {
        return Core().SetFieldValue(UpdateObjectData(object, "SelkaName", Qivx::TypeInfoOf<std::string>(),
                                                     Selka2Variant(name), Selka2Variant(object->GetName())),
                                    nullptr);
    }
    std::string Materials() const { return project_.Directory() + "/Materials"; }

    QivTest::LoadedSampleProject project_;
    KfProjectManageComponent component_;
};

TEST_F(ProjectManagementTest, AnEditedCueMarksItsWorkUnitAndTheSaveWritesOnlyThat)
{
    KfOoToolConfig config;
    Core().SetToolConfig(&config);
    ASSERT_TRUE(FileUtility::Exists(project_.Directory() + "/SampleGame_sample.user_settings"));
    const auto before = QivTest::SnapshotFiles(project_.Directory(), kBackupFolder);

    // Loaded and saved as it is: no file changes.
    ASSERT_TRUE(KfProjectWriter(&Core(), {}, {}).SaveProject());
    EXPECT_EQ(QivTest::ChangedFiles(before, QivTest::SnapshotFiles(project_.Directory(), kBackupFolder)),
              std::vector<std::string>{});

    ASSERT_TRUE(Rename(project_.Named("Footstep"), "Steps"));
    EXPECT_EQ(EditedFiles(), std::vector<std::string>{"Forest"});
    ASSERT_TRUE(KfProjectWriter(&Core(), {}, {}).SaveProject()) << project_.Context().Problems();
    EXPECT_EQ(QivTest::ChangedFiles(before, QivTest::SnapshotFiles(project_.Directory(), kBackupFolder)),
              std::vector<std::string>{"WorkUnits/Levels/Forest/Forest.ksfgunit"});
    EXPECT_EQ(EditedFiles(), std::vector<std::string>{});
    Core().SetToolConfig(nullptr);
}

TEST_F(ProjectManagementTest, ObjectsCreatedOrDeletedTogetherMarkEveryFileTheyBelongTo)
{
    Selka2Object* music = project_.Named("Title");
    Selka2Object* master = project_.At("GlobalSettings/MixerFolder/Mixer/MasterOut");
    auto* link = QivTest::AddChild<KfOoDspBusLink>(master, "Send");
    auto* cueLink = QivTest::AddChild<KfOoCueSynthLink>(music, "Link");
    Core().NotifyCreateObjects(nullptr, {link, cueLink});
    EXPECT_EQ(EditedFiles(), (std::vector<std::string>{"GlobalSettings", "Music"}));

    KfSearchObjectUtility::GetGlobalFolder(project_.Root())->SetIsEdited(false);
    project_.WorkUnit("Music")->SetIsEdited(false);
    ASSERT_TRUE(Core().DeleteObjects({project_.Named("Footstep"), project_.Named("ForestAmbience")}, nullptr));
    EXPECT_EQ(EditedFiles(), (std::vector<std::string>{"Forest", "Music"}));
    // Nothing of what was deleted stays tracked.
    for (const auto& [object, file] : component_.GetTracker().GetPairs())
        EXPECT_TRUE(object->GetName() != "Footstep" && object->GetName() != "ForestAmbience");
}

TEST_F(ProjectManagementTest, ANewNameMarksTheFilesThatReferToTheObject)
{
    // The bookmarks refer to the cue.
    ASSERT_TRUE(Rename(project_.Named("Title"), "MainTitle"));
    EXPECT_EQ(EditedFiles(), (std::vector<std::string>{"Bookmarks", "Music"}));

    // The flag itself is no edit of the file.
    KfOoWorkUnit* music = project_.WorkUnit("Music");
    music->SetIsEdited(false);
    auto* bookmarks = dynamic_cast<IKfOoFileInfo*>(project_.Named("Bookmarks"));
    bookmarks->SetIsEdited(false);
    Core().NotifyUpdateObjects(nullptr, {UpdateObjectData(music, "IsEdited", Qivx::TypeInfoOf<bool>(),
                                                          Selka2Variant(false), Selka2Variant(true))});
    EXPECT_EQ(EditedFiles(), std::vector<std::string>{});
}

// A file names what it refers to by its path: a new name or place of the
// cue sheet a bookmarked cue lies in changes the path the bookmarks' file
// must hold.
TEST(ProjectManagementAboveTest, ANewNameOrPlaceAboveAnObjectMarksTheFilesThatReferToIt)
{
    struct Case {
        const char* what;
        std::function<bool(QivTest::LoadedSampleProject&, Selka2Object*)> change;
        const char* path;
        std::vector<std::string> edited;
    };
    const std::vector<Case> cases = {
        {"renamed",
         [](QivTest::LoadedSampleProject& project, Selka2Object* sheet) {
             return project.Context().Core().SetFieldValue(
                 UpdateObjectData(sheet, "SelkaName", Qivx::TypeInfoOf<std::string>(), Selka2Variant(std::string("Score")),
                                  Selka2Variant(sheet->GetName())),
                 nullptr);
         },
         "/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder/Score/Title", {"Bookmarks", "Music"}},
        {"moved to another work unit",
         [](QivTest::LoadedSampleProject& project, Selka2Object* sheet) {
             return project.Context().Core().MoveObject(project.At("WorkUnits/Levels/Forest/CueSheetFolder"), sheet,
                                                        nullptr);
         },
         "/QivKestoForgeV2Root/WorkUnits/Levels/Forest/CueSheetFolder/BGM/Title", {"Bookmarks", "Forest", "Music"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QivTest::LoadedSampleProject project;
        KfCoreManager& core = project.Context().Core();
        KfProjectManageComponent component;
        KfOoToolConfig config;
        core.SetToolConfig(&config);
        core.RegisterComponent(&component);
        core.NotifyCommon(nullptr, KfCommonAfterProjectLoad);
        ASSERT_TRUE(c.change(project, project.At("WorkUnits/Music/CueSheetFolder/BGM")));
        EXPECT_EQ(EditedFilesBelow(project.Root()), c.edited);
        EXPECT_TRUE(KfProjectWriter(&core, {}, {}).SaveProject()) << project.Context().Problems();
        const std::string saved = FileUtility::ReadTextFile(project.Directory() + "/SampleGame.bookmarks", "UTF-8");
        EXPECT_NE(saved.find("BookMarkObject=\"" + std::string(c.path) + "\""), std::string::npos) << saved;
        core.UnregisterComponent(&component);
        core.SetToolConfig(nullptr);
    }
}

// What the analysis reads of a source's markers depends on the marker tags
// as well as on the file's bytes: a new tag setting has the sources whose
// bytes stayed analysed again.
TEST_F(ProjectManagementTest, ANewMarkerTagSettingHasTheSourcesAnalysedAgain)
{
    auto* waveform = dynamic_cast<KfOoWaveform*>(project_.Named("footstep_grass.wav"));
    ASSERT_NE(waveform, nullptr);
    std::vector<unsigned char> image = FileUtility::ReadAllBytes(waveform->GetSrcFileAbsolutePath());
    QivTest::AppendWavMarkers(image, {{500, "SEQSTART"}, {1000, "SEQEND"}});
    ASSERT_TRUE(FileUtility::WriteAllBytes(waveform->GetSrcFileAbsolutePath(), image));
    const auto analyse = [&] {
        Qivx::Zel2::QivKestoForge::KfMakeBinary::KfMakeKwb analysis(&Core(), nullptr, nullptr, nullptr);
        return analysis.AnalyzeWaveform({waveform});
    };
    ASSERT_TRUE(analyse());
    EXPECT_EQ(waveform->GetLoopType(), KfOoWaveformEncodeParam::LoopType::Loop);
    EXPECT_EQ(waveform->GetLoopEnd(), 1000);

    auto* tags = dynamic_cast<KfOoWaveMarkerTagSetting*>(project_.Named("WaveMarkerTagSetting"));
    ASSERT_NE(tags, nullptr);
    ASSERT_TRUE(Core().SetFieldValue(UpdateObjectData(tags, "UseEventGenerationFromMarker", Qivx::TypeInfoOf<bool>(),
                                                      Selka2Variant(true), Selka2Variant(false)),
                                     nullptr));
    ASSERT_TRUE(analyse());
    EXPECT_EQ(waveform->GetLoopType(), KfOoWaveformEncodeParam::LoopType::OneShot) << "both markers are tags";
    EXPECT_EQ(waveform->GetLoopEnd(), 0);
}

TEST_F(ProjectManagementTest, RenamingAWaveformRenamesItsFileInsideItsFolderOnly)
{
    const std::size_t materialFiles = FileUtility::GetFiles(Materials(), true).size();
    auto* waveform = dynamic_cast<KfOoWaveform*>(project_.Named("footstep_grass.wav"));
    ASSERT_TRUE(Rename(waveform, "grass.wav"));
    EXPECT_FALSE(FileUtility::Exists(Materials() + "/SE/footstep_grass.wav"));
    EXPECT_TRUE(FileUtility::Exists(Materials() + "/SE/grass.wav"));
    EXPECT_EQ(waveform->GetSrcFilePath(), "/SE/grass.wav");
    EXPECT_EQ(waveform->GetSrcFileAbsolutePath(), Materials() + "/SE/grass.wav");
    // Forest's regions refer to the waveform by its path.
    EXPECT_EQ(EditedFiles(), (std::vector<std::string>{"Forest", "SampleGame"}));

    // A name that would lead out of the folder is refused: the file stays.
    for (const char* name : {"..", "../../escape.wav", "a/b.wav"}) {
        SCOPED_TRACE(name);
        project_.Context().ClearLines();
        waveform->SetName(name);
        Core().NotifyUpdateObjects(nullptr, {UpdateObjectData(waveform, "SelkaName", Qivx::TypeInfoOf<std::string>(),
                                                              Selka2Variant(std::string(name)),
                                                              Selka2Variant(std::string("grass.wav")))});
        EXPECT_TRUE(FileUtility::Exists(Materials() + "/SE/grass.wav"));
        EXPECT_FALSE(project_.Context().LinesOfLevel(KfLogError).empty());
        waveform->SetName("grass.wav");
    }
    EXPECT_EQ(FileUtility::GetFiles(Materials(), true).size(), materialFiles);
    EXPECT_FALSE(FileUtility::Exists(project_.Directory() + "/escape.wav"));
}

TEST_F(ProjectManagementTest, MovingAWaveformMovesItsFileUnlessTheTargetIsTaken)
{
    Selka2Object* music = project_.At("MaterialInfoFolder/SampleGame/MaterialRootFolder/Music");
    Selka2Object* stone = project_.Named("footstep_stone.wav");
    ASSERT_TRUE(Core().MoveObject(music, stone, nullptr));
    EXPECT_TRUE(FileUtility::Exists(Materials() + "/Music/footstep_stone.wav"));
    EXPECT_FALSE(FileUtility::Exists(Materials() + "/SE/footstep_stone.wav"));
    EXPECT_EQ(dynamic_cast<KfOoWaveform*>(stone)->GetSrcFilePath(), "/Music/footstep_stone.wav");

    // A file of that name in the target folder: nothing moves on disk.
    ASSERT_TRUE(FileUtility::WriteTextFile("taken", Materials() + "/Music/footstep_grass.wav", "UTF-8", false));
    Selka2Object* grass = project_.Named("footstep_grass.wav");
    ASSERT_TRUE(Core().MoveObject(music, grass, nullptr));
    EXPECT_TRUE(project_.Context().HasLine(KfLogError, "Failed to Move \"footstep_grass.wav\""))
        << project_.Context().Problems();
    EXPECT_TRUE(project_.Context().HasLine(KfLogError,
                                           "Failed to move \"" + Materials() + "/Music/footstep_grass.wav\""));
    EXPECT_TRUE(FileUtility::Exists(Materials() + "/SE/footstep_grass.wav"));
    EXPECT_EQ(FileUtility::ReadTextFile(Materials() + "/Music/footstep_grass.wav", "UTF-8"), "taken");
}

TEST_F(ProjectManagementTest, AnObjectMovedToAnotherFileBelongsToItsNewFileWithEverythingBelow)
{
    Selka2Object* ambience = project_.Named("ForestAmbience");
    Selka2Object* footstep = project_.Named("Footstep");
    Selka2Object* track = ambience->GetFirstChild();
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(Core().MoveObject(footstep->GetParent(), ambience, nullptr));
    EXPECT_EQ(EditedFiles(), (std::vector<std::string>{"Forest", "Music"}));

    project_.WorkUnit("Music")->SetIsEdited(false);
    project_.WorkUnit("Forest")->SetIsEdited(false);
    ASSERT_TRUE(Rename(track, "MovedTrack"));
    EXPECT_EQ(EditedFiles(), std::vector<std::string>{"Forest"});
}

TEST_F(ProjectManagementTest, RenamingAWorkUnitFolderRenamesItsFolderOnDisk)
{
    Selka2Object* levels = project_.Named("Levels");
    const std::string units = project_.Directory() + "/WorkUnits";
    ASSERT_TRUE(Rename(levels, "Stages"));
    EXPECT_TRUE(FileUtility::Exists(units + "/Stages/Forest/Forest.ksfgunit"));
    EXPECT_FALSE(FileUtility::Exists(units + "/Levels"));
    EXPECT_EQ(project_.WorkUnit("Forest")->GetWorkUnitAbsolutePath(), units + "/Stages/Forest/Forest.ksfgunit");

    levels->SetName("..");
    Core().NotifyUpdateObjects(nullptr, {UpdateObjectData(levels, "SelkaName", Qivx::TypeInfoOf<std::string>(),
                                                          Selka2Variant(std::string("..")),
                                                          Selka2Variant(std::string("Stages")))});
    EXPECT_TRUE(FileUtility::Exists(units + "/Stages/Forest/Forest.ksfgunit"));
    EXPECT_FALSE(project_.Context().LinesOfLevel(KfLogError).empty());
}

TEST_F(ProjectManagementTest, ANewWorkUnitNameThatAnotherFileInItsFolderHasKeepsTheWorkUnitsFile)
{
    // Not loaded, the work unit is its file on disk and nothing else.
    KfWorkUnitUtility utility(&Core(), {}, {});
    ASSERT_EQ(utility.ExcludeWorkUnits({project_.WorkUnit("Music")}).size(), 1u);
    auto* entry = dynamic_cast<KfOoWorkUnitFile*>(project_.At("WorkUnits/Music"));
    ASSERT_NE(entry, nullptr);
    const std::string units = project_.Directory() + "/WorkUnits";
    const std::vector<unsigned char> unit = FileUtility::ReadAllBytes(units + "/Music/Music.ksfgunit");
    ASSERT_FALSE(unit.empty());
    const std::string text = "<!-- a copy kept aside -->";
    const std::vector<unsigned char> aside(text.begin(), text.end());
    ASSERT_TRUE(FileUtility::WriteAllBytes(units + "/Music/Ost.ksfgunit", aside));
    project_.Context().ClearLines();

    Rename(entry, "Ost");
    EXPECT_EQ(FileUtility::ReadAllBytes(units + "/Music/Music.ksfgunit"), unit) << project_.Context().Problems();
    EXPECT_EQ(FileUtility::ReadAllBytes(units + "/Music/Ost.ksfgunit"), aside);
    EXPECT_TRUE(project_.Context().HasLine(KfLogError,
                                           "A file of same name exists. \"" + units + "/Music/Ost.ksfgunit\""))
        << project_.Context().Problems();
}

TEST_F(ProjectManagementTest, ANewBankNameThatAnotherFileInItsFolderHasKeepsTheBanksFile)
{
    auto* instruments = QivTest::AddChild<KfOoSoundInstrumentFolder>(project_.Root(), "SoundInstrumentsFolder");
    Selka2Object* bank = QivTest::AddChild<KfOoSoundProgramBank>(instruments, "Drums");
    const std::string folder = GetSoundInstrumentsFolderPath(project_.ProjectPath());
    const std::string text = "<!-- a copy kept aside -->";
    const std::vector<unsigned char> own{'o', 'w', 'n'};
    const std::vector<unsigned char> aside(text.begin(), text.end());
    FileUtility::CreateDirectories(folder + "/Drums");
    ASSERT_TRUE(FileUtility::WriteAllBytes(folder + "/Drums/Drums.spb", own));
    ASSERT_TRUE(FileUtility::WriteAllBytes(folder + "/Drums/Kit.spb", aside));
    project_.Context().ClearLines();

    Rename(bank, "Kit");
    EXPECT_EQ(FileUtility::ReadAllBytes(folder + "/Drums/Drums.spb"), own) << project_.Context().Problems();
    EXPECT_EQ(FileUtility::ReadAllBytes(folder + "/Drums/Kit.spb"), aside);
    EXPECT_TRUE(project_.Context().HasLine(KfLogError, "A file of same name exists. \"" + folder + "/Drums/Kit.spb\""))
        << project_.Context().Problems();
}

TEST_F(ProjectManagementTest, DeletingABusSendGraphClearsThatBusNameOnly)
{
    auto* taven = dynamic_cast<KfOoTaven*>(project_.Named("DistanceFade"));
    ASSERT_NE(taven, nullptr);
    auto* busMap = QivTest::AddChild<KfOoBusMap>(taven, "BusMap_Local");
    struct Case {
        int type;
        bool clears;
    };
    for (const Case& c : {Case{23, true}, Case{20, false}, Case{29, false}}) {
        SCOPED_TRACE(c.type);
        KfOoBusMap::SetBusNameByIndex(busMap, 2, "Reverb");
        auto* graph = QivTest::AddChild<KfOoTavenGraph>(taven, "Graph");
        graph->SetControlDestinationType(static_cast<TavenControlGraphType>(c.type));
        ASSERT_TRUE(Core().DeleteObject(graph, nullptr));
        EXPECT_EQ(*KfOoBusMap::GetBusNameByIndex(busMap, 2), c.clears ? "" : "Reverb");
    }
}

TEST_F(ProjectManagementTest, OwnBusMapsFollowTheBusMapSettingOfCuesAndActions)
{
    auto* cue = dynamic_cast<KfOoCueSynthCue*>(project_.Named("Title"));
    auto* own = QivTest::AddChild<KfOoBusMap>(cue, "BusMap_Local");
    auto* shared = dynamic_cast<KfOoBusMap*>(project_.Named("Outdoor"));
    ASSERT_TRUE(cue && shared);
    auto changed = [&](Selka2Object* object, const char* key) {
        Core().NotifyUpdateObjects(nullptr, {UpdateObjectData(object, key, Qivx::TypeInfoOf<int>(), Selka2Variant(0),
                                                              Selka2Variant(0))});
    };
    // Still its own: kept. Another map chosen: the own one goes.
    cue->SetBusMap(own);
    changed(cue, "BusMap");
    EXPECT_EQ(own->GetParent(), cue);
    cue->SetBusMap(shared);
    changed(cue, "BusMap");
    EXPECT_EQ(Qivx::Selka::FindChildByType(cue, Qivx::TypeInfoOf<KfOoBusMap>(), false, true), nullptr);

    // An action that sends to any bus gets a bus map of its own.
    auto* action = QivTest::AddChild<KfOoActionPlaybackParam>(cue, "Send");
    action->SetParameterType(TavenControlGraphType::BusSend7);
    changed(action, "ParameterType");
    EXPECT_EQ(action->GetBusMap(), nullptr);
    action->SetParameterType(TavenControlGraphType::BusSendArbitrary);
    changed(action, "ParameterType");
    ASSERT_NE(action->GetBusMap(), nullptr);
    EXPECT_EQ(action->GetBusMap()->GetName(), "BusMap_Local");
    changed(action, "ParameterType");
    EXPECT_EQ(Qivx::Selka::CountChildren(action, false), 1);
}

TEST_F(ProjectManagementTest, ClosingSavesEditedBookmarksAndForgetsTheProject)
{
    const std::string path = project_.Directory() + "/SampleGame.bookmarks";
    const auto before = QivTest::SnapshotFiles(project_.Directory(), kBackupFolder);
    Core().NotifyCommon(nullptr, KfCommonProjectClosing);
    EXPECT_EQ(QivTest::ChangedFiles(before, QivTest::SnapshotFiles(project_.Directory(), kBackupFolder)),
              std::vector<std::string>{});
    EXPECT_TRUE(component_.GetTracker().GetPairs().empty());
    EXPECT_EQ(component_.FindOwnerFile(project_.Named("Title")), nullptr);

    Core().NotifyCommon(nullptr, KfCommonAfterProjectLoad);
    Selka2Object* bookmarks = project_.Named("Bookmarks");
    bookmarks->GetFirstChild()->SetName("Renamed mark");
    dynamic_cast<IKfOoFileInfo*>(bookmarks)->SetIsEdited(true);
    Core().NotifyCommon(nullptr, KfCommonProjectClosing);
    EXPECT_NE(FileUtility::ReadTextFile(path, "UTF-8").find("Renamed mark"), std::string::npos);
    EXPECT_FALSE(dynamic_cast<IKfOoFileInfo*>(bookmarks)->GetIsEdited());
}

} // namespace

namespace {

// Loaded as the programs load: the project first, its work units after
// (or, without `include`, never: each stays an entry whose files are kept).
class LoadedInTwoSteps {
public:
    explicit LoadedInTwoSteps(bool include = true)
    {
        path_ = QivTest::CopySampleProject(folder_);
        Core().RegisterComponent(&component_);
        root_ = KfProjectReader(&Core()).LoadProject(path_);
        EXPECT_NE(root_, nullptr);
        Core().NotifyCommon(nullptr, KfCommonAfterProjectLoad);
        if (include) {
            EXPECT_TRUE(KfWorkUnitUtility(&Core(), {}, {})
                            .IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root_)));
        }
    }
    ~LoadedInTwoSteps() { Core().UnregisterComponent(&component_); }
    KfCoreManager& Core() { return context_.Core(); }
    // The first object of that name in a work unit.
    Selka2Object* Named(const std::string& name) const
    {
        return Qivx::Selka::FindChildIf(
            KfSearchObjectUtility::FindWorkUnitFolderChild(root_),
            [&](Selka2Object* object) { return object->GetName() == name; }, true);
    }
    // The objects of that name a fresh load of the saved project finds, by
    // the work unit that holds each.
    std::vector<std::string> FoundAfterReload(const std::string& name) const
    {
        QivTest::ProjectTestContext context;
        KfOoKestoForgeV2Root* root = KfProjectReader(&context.Core()).LoadProject(path_);
        EXPECT_NE(root, nullptr);
        if (!root)
            return {};
        KfWorkUnitUtility(&context.Core(), {}, {}).IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root));
        std::vector<Selka2Object*> all;
        Qivx::Selka::CollectChildrenIf(
            KfSearchObjectUtility::FindWorkUnitFolderChild(root), all,
            [&](Selka2Object* object) { return object->GetName() == name; }, true);
        std::vector<std::string> units;
        for (Selka2Object* object : all)
            units.push_back(Qivx::Selka::FindAncestorOf<KfOoWorkUnit>(object, false, false)->GetName());
        return units;
    }

    QTemporaryDir folder_;
    std::string path_;
    QivTest::ProjectTestContext context_;
    KfProjectManageComponent component_;
    KfOoKestoForgeV2Root* root_ = nullptr;
};

TEST(ProjectManagementMoveTest, AnObjectMovedToAnotherWorkUnitIsSavedOutOfOneAndIntoTheOther)
{
    const struct {
        const char* what;
        const char* moved;
        bool duplicateSavedFirst;
        bool includedAnnounced;
    } cases[] = {
        {"a cue", "TitleMemory", false, true},
        {"a cue, the inclusion not announced", "TitleMemory", false, false},
        {"a whole cue sheet", "BGM", false, true},
        {"a duplicate saved before its move", "TitleMemoryCopy", true, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        LoadedInTwoSteps project;
        if (row.includedAnnounced)
            project.Core().NotifyCommon(nullptr, KfCommonWorkUnitsIncluded);
        if (row.duplicateSavedFirst) {
            Selka2Object* copy = Qivx::Selka::CloneTree(project.Named("TitleMemory"), true);
            copy->SetName(row.moved);
            ASSERT_TRUE(project.Core().AddObject(project.Named("BGM"), copy, nullptr));
            ASSERT_TRUE(KfProjectWriter(&project.Core(), {}, {}).SaveProject()) << project.context_.Problems();
        }
        Selka2Object* object = project.Named(row.moved);
        Selka2Object* destination =
            dynamic_cast<KfOoCueSheet*>(object) ? project.Named("ForestSE")->GetParent() : project.Named("ForestSE");
        ASSERT_TRUE(project.Core().MoveObject(destination, object, nullptr));
        ASSERT_TRUE(KfProjectWriter(&project.Core(), {}, {}).SaveProject()) << project.context_.Problems();
        EXPECT_EQ(project.FoundAfterReload(row.moved), std::vector<std::string>{"Forest"});
    }
}

TEST(ProjectManagementMoveTest, AMaterialMovedToAnotherFolderIsLinkedThereByEveryWorkUnitSaved)
{
    // Moved alone and inside a moved folder: the cue sheets that play it
    // link its new path, and a fresh load finds it.
    const struct {
        const char* what;
        const char* moved;
        const char* into;
        const char* linked;
    } cases[] = {
        {"a waveform", "footstep_stone.wav", "Music", "MaterialRootFolder/Music/footstep_stone.wav"},
        {"a folder of waveforms", "SE", "Music", "MaterialRootFolder/Music/SE/footstep_stone.wav"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        LoadedInTwoSteps project;
        project.Core().NotifyCommon(nullptr, KfCommonWorkUnitsIncluded);
        Selka2Object* materials = Qivx::Selka::FindObjectByPath(
            project.root_, "MaterialInfoFolder/SampleGame/MaterialRootFolder");
        ASSERT_NE(materials, nullptr);
        Selka2Object* moved = Qivx::Selka::FindChildIf(
            materials, [&](Selka2Object* object) { return object->GetName() == row.moved; }, true);
        Selka2Object* into = Qivx::Selka::FindChildIf(
            materials, [&](Selka2Object* object) { return object->GetName() == row.into; }, false);
        ASSERT_NE(moved, nullptr);
        ASSERT_NE(into, nullptr);
        ASSERT_TRUE(project.Core().MoveObject(into, moved, nullptr));
        ASSERT_TRUE(KfProjectWriter(&project.Core(), {}, {}).SaveProject()) << project.context_.Problems();

        const std::string forest = FileUtility::ReadTextFile(
            FileUtility::GetDirectoryPath(project.path_) + "/WorkUnits/Levels/Forest/Forest.ksfgunit", "UTF-8");
        EXPECT_NE(forest.find(std::string("/SampleGame/") + row.linked + "\""), std::string::npos);
        EXPECT_EQ(forest.find("MaterialRootFolder/SE/footstep_stone.wav"), std::string::npos);

        QivTest::ProjectTestContext context;
        KfOoKestoForgeV2Root* root = KfProjectReader(&context.Core()).LoadProject(project.path_);
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(KfWorkUnitUtility(&context.Core(), {}, {})
                        .IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root)));
        EXPECT_TRUE(context.LinesOfLevel(KfLogError).empty()) << context.Problems();
        std::vector<Selka2Object*> regions;
        Qivx::Selka::CollectChildrenIf(
            KfSearchObjectUtility::FindWorkUnitFolderChild(root), regions,
            [](Selka2Object* object) { return object->GetName() == "footstep_stone.wav"; }, true);
        ASSERT_FALSE(regions.empty());
        for (Selka2Object* region : regions)
            EXPECT_NE(dynamic_cast<KfOoCueSynthWaveform*>(region)->GetLinkWaveform(), nullptr);
    }
}

} // namespace

namespace {

// What the rename tests do to a project loaded without its work units.
struct NotLoadedWorkUnits : LoadedInTwoSteps {
    NotLoadedWorkUnits() : LoadedInTwoSteps(false) {}
    std::string Units() const { return FileUtility::GetDirectoryPath(path_) + "/WorkUnits"; }
    bool Rename(Selka2Object* object, const std::string& name)
    {
        return object && Core().SetFieldValue(UpdateObjectData(object, "SelkaName", Qivx::TypeInfoOf<std::string>(),
                                                               Selka2Variant(name), Selka2Variant(object->GetName())),
                                              nullptr);
    }
    bool Save() { return KfProjectWriter(&Core(), {}, {}).SaveProject(); }
    Selka2Object* Waveform(const std::string& name) const
    {
        return Qivx::Selka::FindObjectByPath(root_, "MaterialInfoFolder/SampleGame/MaterialRootFolder/Music/" + name);
    }
};

TEST(ProjectManagementRenameTest, AWorkUnitRenamedWhileNotLoadedTakesItsKeptFilesAlongAndFreesItsName)
{
    NotLoadedWorkUnits project;
    KfOoWorkUnitFolder* units = KfSearchObjectUtility::FindWorkUnitFolderChild(project.root_);
    ASSERT_TRUE(project.Rename(Qivx::Selka::FindObjectByPath(project.root_, "WorkUnits/Music"), "Score"));
    ASSERT_TRUE(FileUtility::Exists(project.Units() + "/Score/Score.ksfgunit"));
    ASSERT_FALSE(FileUtility::Exists(project.Units() + "/Music"));

    // The file under the new name is still one the project was opened
    // without; the old name is a new work unit's, saved as any other.
    EXPECT_TRUE(project.Core().GetFileMarks().IsSaveRefused(project.Units() + "/Score/Score.ksfgunit"));
    KfOoWorkUnit* fresh = KfProjectGenerator(&project.Core()).CreateWorkUnit(units, "Music", false, nullptr);
    ASSERT_NE(fresh, nullptr);
    fresh->SetIsEdited(true);
    EXPECT_TRUE(project.Save()) << project.context_.Problems();
    EXPECT_TRUE(FileUtility::Exists(project.Units() + "/Music/Music.ksfgunit"));
    EXPECT_TRUE(project.context_.LinesOfLevel(KfLogError).empty()) << project.context_.Problems();
}

// A work unit that is not loaded and holds a value that cannot be read is
// not written anew to follow a renamed material: written from that read,
// the value would become its default.
TEST(ProjectManagementRenameTest, AWorkUnitNotLoadedWithAValueThatCannotBeReadIsNotRewrittenForAMove)
{
    NotLoadedWorkUnits project;
    const std::string music = project.Units() + "/Music/Music.ksfgunit";
    std::string text = FileUtility::ReadTextFile(music, "UTF-8");
    const std::string from = "SynthType=\"SynthPolyphonic\"";
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "SynthType=\"SynthPolyphonic9\"");
    ASSERT_TRUE(FileUtility::WriteTextFile(text, music, "UTF-8", false));
    const std::string held = FileUtility::ReadTextFile(music, "UTF-8");

    ASSERT_TRUE(project.Rename(project.Waveform("title_theme.wav"), "title_theme_old.wav"));
    EXPECT_TRUE(project.Save()) << project.context_.Problems();
    EXPECT_EQ(FileUtility::ReadTextFile(music, "UTF-8"), held);
}

TEST(ProjectManagementRenameTest, AWorkUnitRenamedWhileNotLoadedFollowsEachMaterialMoveOnce)
{
    // Its file follows the first rename when it is saved; the second gives
    // the first's old name to another waveform. Renamed, the file must not
    // follow the first rename again.
    NotLoadedWorkUnits project;
    ASSERT_TRUE(project.Rename(project.Waveform("title_theme.wav"), "title_theme_old.wav"));
    ASSERT_TRUE(project.Save()) << project.context_.Problems();
    ASSERT_TRUE(project.Rename(project.Waveform("title_theme_loop.wav"), "title_theme.wav"));
    ASSERT_TRUE(project.Save()) << project.context_.Problems();
    ASSERT_TRUE(project.Rename(Qivx::Selka::FindObjectByPath(project.root_, "WorkUnits/Music"), "Score"));
    ASSERT_TRUE(project.Save()) << project.context_.Problems();

    const std::string score = FileUtility::ReadTextFile(project.Units() + "/Score/Score.ksfgunit", "UTF-8");
    EXPECT_NE(score.find("MaterialRootFolder/Music/title_theme_old.wav\""), std::string::npos);
    EXPECT_NE(score.find("MaterialRootFolder/Music/title_theme.wav\""), std::string::npos);
    EXPECT_EQ(score.find("MaterialRootFolder/Music/title_theme_loop.wav\""), std::string::npos);
}

} // namespace
