#include "project/KfProjectWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectBackup.h"
#include "project/KfProjectReader.h"
#include "project/KfWorkUnitUtility.h"
#include "project/KfProjectVersions.h"
#include "project/KfSearchObjectUtility.h"
#include "platform/file/FileLock.h"
#include "platform/file/ReplacingFile.h"
#include "tests/project/ProjectSaveTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::SprockQt::FileUtility;
using QivTest::ChangedFiles;
using QivTest::SnapshotFiles;

constexpr const char* kBackupFolderName = "SampleGame_Backup";

class ProjectWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(project_.Root(), nullptr);
        Core().SetToolConfig(&config_);
        Core().RegisterComponent(&events_);
        before_ = SnapshotFiles(project_.Directory(), kBackupFolderName);
    }
    void TearDown() override
    {
        Core().UnregisterComponent(&events_);
        Core().SetToolConfig(nullptr);
    }

    KfCoreManager& Core() { return project_.Context().Core(); }
    bool Save() { return KfProjectWriter(&Core(), {}, {}).SaveProject(); }
    // As a run holds it, which lets a save remove what killed runs left.
    void TakeProjectLock(Qivx::Platform::FileLock& lock)
    {
        long long holder = 0;
        std::string error;
        ASSERT_EQ(lock.Acquire(project_.Directory() + "/SampleGame.ksfgproject.lock", 0, holder, error),
                  Qivx::Platform::FileLock::Result::Taken)
            << error;
    }
    std::vector<std::string> Changed() const
    {
        return ChangedFiles(before_, SnapshotFiles(project_.Directory(), kBackupFolderName));
    }
    std::vector<std::string> BackupFolders() const
    {
        std::vector<std::string> names;
        for (const std::string& path : FileUtility::GetDirectories(
                 project_.Directory() + "/" + kBackupFolderName, [](const std::string&) { return true; }, false))
            names.push_back(FileUtility::GetFileName(path));
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<Selka2Object*> WrittenPayloads() const
    {
        std::vector<Selka2Object*> written;
        for (const auto& [code, payload] : events_.events)
            if (code == KfCommonFileWritten)
                written.push_back(payload);
        return written;
    }

    QivTest::LoadedSampleProject project_;
    KfOoToolConfig config_;
    QivTest::CommonEventRecorder events_;
    std::map<std::string, QivTest::FileState> before_;
};

TEST_F(ProjectWriterTest, SavingAnUnchangedProjectTouchesNoFileButMakesABackup)
{
    ASSERT_TRUE(Save()) << project_.Context().Problems();
    EXPECT_EQ(Changed(), std::vector<std::string>{});
    EXPECT_TRUE(WrittenPayloads().empty());

    const std::vector<std::string> backups = BackupFolders();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(backups[0].rfind("SampleGame_Backup20", 0) == 0) << backups[0];
    // The backup holds the project's files as they were, and no waveform.
    std::vector<std::string> copied;
    for (const auto& [path, state] :
         SnapshotFiles(project_.Directory() + "/" + kBackupFolderName + "/" + backups[0], ""))
        copied.push_back(path);
    EXPECT_EQ(copied, (std::vector<std::string>{
                          "IRReverb/IRReverb.irproj", "Preset/Default.ksfgpreset", "SampleGame.bookmarks",
                          "SampleGame.ksfgglobal", "SampleGame.ksfgproject", "SampleGame.materialinfo",
                          "SampleGame_sample.user_settings", "WorkUnits/Levels/Forest/Forest.ksfgunit",
                          "WorkUnits/Music/Music.ksfgunit", "WorkUnits/Voices/Voices.ksfgunit",
                          "WorkUnits/Voices/Voices.materialinfo"}));
}

// A project the program wrote, loaded and written again whole, keeps every
// byte: the texts of its numbers read back as the numbers that give them.
TEST_F(ProjectWriterTest, AProjectLoadedAndWrittenAgainWholeKeepsItsBytes)
{
    auto saveAll = [](KfCoreManager& core, Selka2Object* root) {
        std::vector<Selka2Object*> all;
        Qivx::Selka::CollectChildrenIf(root, all, [](Selka2Object*) { return true; }, true);
        int files = 0;
        for (Selka2Object* object : all)
            if (auto* info = dynamic_cast<IKfOoFileInfo*>(object))
                info->SetIsEdited(true), ++files;
        EXPECT_GT(files, 5);
        return KfProjectWriter(&core, {}, {}).SaveProject();
    };
    // The sample is written by hand: the first save adds what it leaves out.
    ASSERT_TRUE(saveAll(Core(), project_.Root())) << project_.Context().Problems();
    const auto written = SnapshotFiles(project_.Directory(), kBackupFolderName);

    QivTest::ProjectTestContext again;
    Selka2Object* root = KfProjectReader(&again.Core()).LoadProject(project_.ProjectPath());
    ASSERT_NE(root, nullptr) << again.Problems();
    ASSERT_TRUE(KfWorkUnitUtility(&again.Core(), {}, {})
                    .IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root)));
    ASSERT_TRUE(saveAll(again.Core(), root)) << again.Problems();
    const auto rewritten = SnapshotFiles(project_.Directory(), kBackupFolderName);
    ASSERT_EQ(rewritten.size(), written.size());
    for (const auto& [path, state] : rewritten) {
        ASSERT_EQ(written.count(path), 1u) << path;
        EXPECT_EQ(state.digest, written.at(path).digest) << path;
    }
}

TEST_F(ProjectWriterTest, ChangingOneCueRewritesOnlyItsWorkUnit)
{
    KfOoWorkUnit* music = project_.WorkUnit("Music");
    project_.Named("Title")->SetName("MainTitle");
    music->SetIsEdited(true);

    ASSERT_TRUE(Save()) << project_.Context().Problems();
    EXPECT_EQ(Changed(), std::vector<std::string>{"WorkUnits/Music/Music.ksfgunit"});
    EXPECT_FALSE(music->GetIsEdited());
    EXPECT_EQ(WrittenPayloads(), std::vector<Selka2Object*>{music});
    const std::string saved = FileUtility::ReadTextFile(project_.Directory() + "/WorkUnits/Music/Music.ksfgunit", "UTF-8");
    EXPECT_NE(saved.find("MainTitle"), std::string::npos);
    EXPECT_NE(saved.find(kToolVersion), std::string::npos);
    EXPECT_FALSE(FileUtility::Exists(project_.Directory() + "/WorkUnits/Music/Music.ksfgunit_tmp"));
    EXPECT_FALSE(FileUtility::Exists(project_.Directory() + "/WorkUnits/Music/Music.ksfgunit_bak"));
}

TEST_F(ProjectWriterTest, IdenticalContentKeepsTheFileClearsTheFlagAndStillAnnouncesIt)
{
    KfOoWorkUnit* music = project_.WorkUnit("Music");
    const std::string path = project_.Directory() + "/WorkUnits/Music/Music.ksfgunit";
    // A first write settles the stamps; the second one finds nothing new.
    ASSERT_TRUE(KfProjectWriter(&Core(), {}, {}).SaveKfOoFile({path, music}));
    before_ = SnapshotFiles(project_.Directory(), kBackupFolderName);
    ASSERT_TRUE(FileUtility::WriteTextFile("left by an interrupted save", path + "_bak", "UTF-8", false));
    before_.erase("WorkUnits/Music/Music.ksfgunit_bak");
    events_.events.clear();

    music->SetIsEdited(true);
    ASSERT_TRUE(KfProjectWriter(&Core(), {}, {}).SaveKfOoFile({path, music}));
    EXPECT_EQ(Changed(), std::vector<std::string>{});
    EXPECT_FALSE(music->GetIsEdited());
    EXPECT_EQ(WrittenPayloads(), std::vector<Selka2Object*>{music});
}

TEST_F(ProjectWriterTest, AFailedWriteKeepsThePreviousFileAndTheEditedFlag)
{
    KfOoWorkUnit* music = project_.WorkUnit("Music");
    project_.Named("Title")->SetName("MainTitle");
    music->SetIsEdited(true);
    const std::string path = project_.Directory() + "/WorkUnits/Music/Music.ksfgunit";
    // A folder where the temporary file must go: no user, root included,
    // can write the file there.
    FileUtility::CreateDirectories(path + "_tmp");

    EXPECT_FALSE(Save());
    EXPECT_TRUE(music->GetIsEdited());
    EXPECT_TRUE(project_.Context().HasLine(KfLogError, "[Writer] Failed to save Qivx.QivKestoForge.KfCore.KfOoWorkUnit"))
        << project_.Context().Problems();
    EXPECT_EQ(Changed(), std::vector<std::string>{});
    EXPECT_NE(FileUtility::ReadTextFile(path, "UTF-8").find("\"Title\""), std::string::npos);
    EXPECT_TRUE(WrittenPayloads().empty());
}

// A disk that fills up, whether it refuses a write or only the sync before
// the file takes its name: the save fails naming the file and the system's
// reason, the previous file stays whole and the work unit stays edited.
TEST_F(ProjectWriterTest, AFullDiskFailsTheSaveNamingTheFileAndTheReason)
{
    KfOoWorkUnit* music = project_.WorkUnit("Music");
    Selka2Object* title = project_.Named("Title");
    const std::string path = project_.Directory() + "/WorkUnits/Music/Music.ksfgunit";
    for (const bool atSync : {false, true}) {
        SCOPED_TRACE(atSync);
        title->SetName(atSync ? "AtSync" : "AtWrite");
        music->SetIsEdited(true);
        project_.Context().ClearLines();
        Qivx::Platform::SetWriteFaultForTests({"Music.ksfgunit_tmp", ENOSPC, 64, atSync});
        EXPECT_FALSE(Save());
        Qivx::Platform::ClearWriteFaultForTests();
        EXPECT_TRUE(music->GetIsEdited());
        EXPECT_TRUE(project_.Context().HasLine(KfLogError, "[Writer] Failed to write \"" + path +
                                                               "\": No space left on device"))
            << project_.Context().Problems();
        EXPECT_EQ(Changed(), std::vector<std::string>{});
        EXPECT_FALSE(FileUtility::Exists(path + "_tmp"));
        EXPECT_TRUE(WrittenPayloads().empty());
    }
    // Room again: the same save goes through.
    ASSERT_TRUE(Save()) << project_.Context().Problems();
    EXPECT_EQ(Changed(), std::vector<std::string>{"WorkUnits/Music/Music.ksfgunit"});
}

TEST_F(ProjectWriterTest, NeverWritesOverAFileTheVersionCheckMarked)
{
    struct Case {
        int mark;
        const char* why;
    };
    for (const Case& mark : {Case{KfLoadFlagNewerFormat, "newer format"}, Case{KfLoadFlagUnsupported, "unsupported"},
                             Case{KfProjectFileMarks::kNotLoaded, "opened without it"}}) {
        SCOPED_TRACE(mark.why);
        KfOoWorkUnit* music = project_.WorkUnit("Music");
        const std::string path = project_.Directory() + "/WorkUnits/Music/Music.ksfgunit";
        Core().GetFileMarks().Mark(path, mark.mark);
        music->SetIsEdited(true);
        project_.Context().ClearLines();

        EXPECT_FALSE(Save());
        EXPECT_TRUE(music->GetIsEdited());
        const std::vector<std::string> errors = project_.Context().LinesOfLevel(KfLogError);
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& line) {
            return line.find(path) != std::string::npos && line.find(mark.why) != std::string::npos;
        })) << project_.Context().Problems();
        EXPECT_EQ(Changed(), std::vector<std::string>{});
        Core().GetFileMarks().Forget(path);
    }
}

TEST_F(ProjectWriterTest, AFullSaveListFollowsTheFileOrderAndSkipsThePreviewWorkUnit)
{
    Selka2Object* root = project_.Root();
    auto* preview = QivTest::AddChild<KfOoWorkUnit>(KfSearchObjectUtility::FindWorkUnitFolderChild(root),
                                                    "__qiv_preview_WorkUnit");
    preview->SetIsEdited(true);
    std::vector<Selka2Object*> all;
    Qivx::Selka::CollectChildrenIf(root, all, [](Selka2Object*) { return true; }, true);
    for (Selka2Object* object : all)
        if (auto* info = dynamic_cast<IKfOoFileInfo*>(object))
            info->SetIsEdited(true);

    bool ok = false;
    const SaveList list = CollectSaveEntries(&Core(), ok);
    EXPECT_TRUE(ok);
    std::vector<std::string> paths;
    for (const SaveEntry& entry : list)
        paths.push_back(entry.path.substr(project_.Directory().size() + 1));
    // Work units in the order of their folders; one that keeps its own
    // materials is followed by them.
    std::vector<std::string> expected = {"SampleGame.ksfgproject", "SampleGame.ksfgglobal",
                                         "WorkUnits/Music/Music.ksfgunit", "WorkUnits/Voices/Voices.ksfgunit"};
    if (KfSearchObjectUtility::GetWorkUnitMaterialInfoFile(project_.WorkUnit("Voices")))
        expected.push_back("WorkUnits/Voices/Voices.materialinfo");
    for (const char* path : {"WorkUnits/Levels/Forest/Forest.ksfgunit", "SampleGame.materialinfo",
                             "SampleGame_sample.user_settings", "SampleGame.bookmarks", "Preset/Default.ksfgpreset",
                             "IRReverb/IRReverb.irproj"})
        expected.push_back(path);
    EXPECT_EQ(paths, expected);
    // The user settings remember every work unit, edited or not.
    EXPECT_EQ(KfSearchObjectUtility::GetUserSettings(root)->GetLastOpenedWorkUnitName(),
              "Music Voices __qiv_preview_WorkUnit Forest");

    // Written back, the project reads as it was: nothing but the stamps.
    ASSERT_TRUE(KfProjectWriter(&Core(), {}, {}).SaveFiles(list)) << project_.Context().Problems();
    for (const SaveEntry& entry : list)
        EXPECT_FALSE(dynamic_cast<IKfOoFileInfo*>(entry.object)->GetIsEdited()) << entry.path;
    EXPECT_TRUE(preview->GetIsEdited());
    QivTest::ProjectTestContext again;
    EXPECT_NE(KfProjectReader(&again.Core()).LoadProject(project_.ProjectPath()), nullptr);
    EXPECT_EQ(again.Problems(), "");
}

TEST_F(ProjectWriterTest, MissingPartsAreReportedWithoutStoppingTheSave)
{
    Selka2Object* root = project_.Root();
    Selka2Object* bookmarks = Qivx::Selka::FindChildOf<KfOoBookMarkFolder>(root);
    Qivx::Selka::Detach(bookmarks);
    KfOoWorkUnit* music = project_.WorkUnit("Music");
    music->SetIsEdited(true);

    EXPECT_TRUE(Save());
    EXPECT_TRUE(project_.Context().HasLine(KfLogError, "[Writer] No Bookmarks"));
    EXPECT_FALSE(music->GetIsEdited());
    bookmarks->DeleteTree();

    // Without a work-unit root folder nothing is written at all.
    Selka2Object* units = KfSearchObjectUtility::FindWorkUnitFolderChild(root);
    Qivx::Selka::Detach(units);
    Qivx::Selka::FindChildOf<KfOoProjectV2>(root)->SetIsEdited(true);
    EXPECT_FALSE(Save());
    EXPECT_TRUE(project_.Context().HasLine(KfLogError, "[Writer] No WorkuUnit root folder"));
    EXPECT_TRUE(Qivx::Selka::FindChildOf<KfOoProjectV2>(root)->GetIsEdited());
    Qivx::Selka::AppendChild(root, units);
}

TEST_F(ProjectWriterTest, AWorkUnitOrPresetNameThatWouldLeaveItsFolderIsNotWritten)
{
    KfOoWorkUnit* music = project_.WorkUnit("Music");
    music->SetName("../../Escaped");
    music->SetIsEdited(true);
    auto* preset = KfSearchObjectUtility::GetCurrentDefaultValuePreset(project_.Root());
    preset->SetName("../Escaped");
    preset->SetIsEdited(true);

    bool ok = false;
    EXPECT_TRUE(CollectSaveEntries(&Core(), ok).empty());
    EXPECT_NE(project_.Context().Problems().find("\"../../Escaped\""), std::string::npos)
        << project_.Context().Problems();
    EXPECT_FALSE(KfProjectWriter(&Core(), {}, {}).SaveDefaultValuePreset(preset, project_.Directory() + "/Preset"));
    EXPECT_TRUE(music->GetIsEdited());
    EXPECT_EQ(Changed(), std::vector<std::string>{});
    EXPECT_FALSE(FileUtility::Exists(project_.Directory() + "/Escaped.ksfgpreset"));
}

TEST_F(ProjectWriterTest, TheSoundInstrumentFileMirrorsTheBanksAndTheirFolders)
{
    auto* instruments = QivTest::AddChild<KfOoSoundInstrumentFolder>(project_.Root(), "SoundInstrumentsFolder");
    const std::string path =
        project_.Directory() + "/SoundInstrumentsFolder/SoundInstrumentsFolder.soundinst";
    // Nothing to record: no file.
    EXPECT_TRUE(Save());
    EXPECT_FALSE(FileUtility::Exists(path));

    auto* folder = QivTest::AddChild<KfOoSoundProgramBankFolder>(instruments, "Pianos");
    folder->SetExpand(true);
    QivTest::AddChild<KfOoSoundProgramBank>(folder, "Grand")->SetExpand(true);
    QivTest::AddChild<KfOoSoundProgramBank>(instruments, "Drums");
    QivTest::AddChild<KfOoMaterialInfoFile>(instruments, "NotMirrored");
    instruments->SetIsEdited(true);
    EXPECT_TRUE(Save()) << project_.Context().Problems();
    EXPECT_FALSE(instruments->GetIsEdited());
    const std::string text = FileUtility::ReadTextFile(path, "UTF-8");
    for (const char* name : {"ksfgUserFile", "Pianos", "Grand", "Drums"})
        EXPECT_NE(text.find(std::string("\"") + name + "\""), std::string::npos) << name;
    EXPECT_EQ(text.find("NotMirrored"), std::string::npos);
    // The project tree is only read.
    EXPECT_EQ(folder->GetParent(), instruments);
    EXPECT_EQ(Qivx::Selka::CountChildren(instruments, true), 4);
}

TEST(ProjectWriterVersionGateTest, AWorkUnitOfANewerFormatIsNeverWrittenOver)
{
    QTemporaryDir folder;
    const std::string projectPath = QivTest::CopySampleProject(folder);
    const std::string forest = FileUtility::GetDirectoryPath(projectPath) + "/WorkUnits/Levels/Forest/Forest.ksfgunit";
    std::string text = FileUtility::ReadTextFile(forest, "UTF-8");
    text.replace(text.find("Ver.1.09.01"), 11, "Ver.9.00.00");
    ASSERT_TRUE(FileUtility::WriteTextFile(text, forest, "UTF-8", false));

    QivTest::ProjectTestContext context;
    KfOoKestoForgeV2Root* root = KfProjectReader(&context.Core()).LoadProject(projectPath);
    ASSERT_NE(root, nullptr);
    KfWorkUnitUtility(&context.Core(), {}, {}).IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root));
    std::map<std::string, KfOoWorkUnit*> units;
    for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root)) {
        unit->SetIsEdited(true);
        units[unit->GetName()] = unit;
    }
    context.ClearLines();

    EXPECT_FALSE(KfProjectWriter(&context.Core(), {}, {}).SaveProject());
    const std::vector<std::string> errors = context.LinesOfLevel(KfLogError);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& line) {
        return line.find("\"" + forest + "\"") != std::string::npos && line.find("newer format") != std::string::npos;
    })) << context.Problems();
    EXPECT_EQ(FileUtility::ReadTextFile(forest, "UTF-8"), text);
    EXPECT_TRUE(units["Forest"]->GetIsEdited());
    // The other files of the save are still written.
    EXPECT_FALSE(units["Music"]->GetIsEdited());
}

TEST_F(ProjectWriterTest, DeeplyNestedFoldersLoadAgainAndTooDeepOnesAreRefusedUnwritten)
{
    KfOoWorkUnit* music = project_.WorkUnit("Music");
    Selka2Object* bottom = Qivx::Selka::FindChildOf<KfOoCueSheetFolder>(music);
    ASSERT_NE(bottom, nullptr);
    auto nest = [&](int levels) {
        for (int i = 0; i < levels; ++i)
            bottom = QivTest::AddChild<KfOoCueSheetSubFolder>(bottom, "Level");
        music->SetIsEdited(true);
    };
    auto loadedDepth = [&] {
        QivTest::ProjectTestContext context;
        KfOoKestoForgeV2Root* root = KfProjectReader(&context.Core()).LoadProject(project_.ProjectPath());
        EXPECT_NE(root, nullptr);
        if (!root)
            return -1;
        EXPECT_TRUE(KfWorkUnitUtility(&context.Core(), {}, {})
                        .IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root)))
            << context.Problems();
        int depth = 0;
        for (const KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root))
            if (unit->GetName() == "Music")
                for (Selka2Object* at = Qivx::Selka::FindChildOf<KfOoCueSheetFolder>(const_cast<KfOoWorkUnit*>(unit));
                     at; at = Qivx::Selka::FindChildOf<KfOoCueSheetSubFolder>(at))
                    ++depth;
        return depth;
    };

    // Far past the XML library's own limit of 256 elements, up to the
    // deepest a read accepts: the work unit is the file's third element.
    nest(996);
    ASSERT_TRUE(Save()) << project_.Context().Problems();
    EXPECT_EQ(loadedDepth(), 997);

    const std::string path = project_.Directory() + "/WorkUnits/Music/Music.ksfgunit";
    const std::string saved = FileUtility::ReadTextFile(path, "UTF-8");
    nest(1);
    EXPECT_FALSE(Save());
    const std::vector<std::string> errors = project_.Context().LinesOfLevel(KfLogError);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& line) {
        return line.find(path) != std::string::npos && line.find("levels that can be read again") != std::string::npos;
    })) << project_.Context().Problems();
    EXPECT_EQ(FileUtility::ReadTextFile(path, "UTF-8"), saved);
    EXPECT_TRUE(music->GetIsEdited());
}

TEST_F(ProjectWriterTest, ARewrittenFileKeepsThePermissionsTheUserSetAndANewOneTakesTheUmask)
{
    const mode_t mask = ::umask(022);
    const std::string music = project_.Directory() + "/WorkUnits/Music/Music.ksfgunit";
    const std::string materials = project_.Directory() + "/WorkUnits/Voices/Voices.materialinfo";
    const std::string bookmarks = project_.Directory() + "/SampleGame.bookmarks";
    auto modeOf = [](const std::string& path) {
        return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
    };
    using std::filesystem::perms;
    const perms musicMode = perms::owner_read | perms::owner_write | perms::group_read;
    const perms materialsMode = perms::owner_read | perms::owner_write;
    // Files that differ from what the save writes, so that it replaces them.
    for (const std::string& path : {music, materials})
        QivTest::ReplaceInFile(path, "<SelkaTrees ", "<SelkaTrees  ");
    std::filesystem::permissions(music, musicMode);
    std::filesystem::permissions(materials, materialsMode);
    ASSERT_TRUE(FileUtility::DeleteFile(bookmarks, false));
    project_.WorkUnit("Music")->SetIsEdited(true);
    for (KfOoMaterialInfoFile* file : KfSearchObjectUtility::GetAllMaterialInfoFiles(project_.Root()))
        file->SetIsEdited(true);
    dynamic_cast<IKfOoFileInfo*>(Qivx::Selka::FindChildOf<KfOoBookMarkFolder>(project_.Root()))->SetIsEdited(true);

    config_.SetProjectBackupFileNum(1);
    const bool saved = Save();
    ::umask(mask);
    ASSERT_TRUE(saved) << project_.Context().Problems();
    for (const std::string& path : {music, materials})
        EXPECT_EQ(FileUtility::ReadTextFile(path, "UTF-8").find("<SelkaTrees  "), std::string::npos) << path;
    EXPECT_EQ(modeOf(music), musicMode);
    EXPECT_EQ(modeOf(materials), materialsMode);
    EXPECT_EQ(modeOf(bookmarks), perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    // Nor does the backup give others what the user kept from them.
    const std::vector<std::string> backups = BackupFolders();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(modeOf(project_.Directory() + "/" + kBackupFolderName + "/" + backups[0] +
                     "/WorkUnits/Voices/Voices.materialinfo"),
              materialsMode);
}

class ProjectBackupTest : public ProjectWriterTest {};

TEST_F(ProjectBackupTest, TurnedOffMakesNoneAndIsAskedAgainOnEachSave)
{
    config_.SetProjectBackupFileNum(0);
    KfProjectWriter writer(&Core(), {}, {});
    ASSERT_TRUE(writer.SaveFiles({}));
    EXPECT_FALSE(FileUtility::Exists(project_.Directory() + "/" + kBackupFolderName));
    config_.SetProjectBackupFileNum(3);
    ASSERT_TRUE(writer.SaveFiles({}));
    EXPECT_EQ(BackupFolders().size(), 1u);
    // Once per writer.
    ASSERT_TRUE(writer.SaveFiles({}));
    EXPECT_EQ(BackupFolders().size(), 1u);
}

TEST_F(ProjectBackupTest, BackupsOfTheSameSecondGetFoldersOfTheirOwn)
{
    auto* project = KfSearchObjectUtility::GetProject(project_.Root());
    const std::string root = KfProjectAutoBackup::GetBackupRootPath(project);
    EXPECT_EQ(root, project_.Directory() + "/SampleGame_Backup/");
    const std::string first = KfProjectAutoBackup::MakeBackupFolderPath(root, "SampleGame", "2024-03-05_142233");
    EXPECT_EQ(first, root + "SampleGame_Backup2024-03-05_142233");
    FileUtility::CreateDirectories(first);
    const std::string second = KfProjectAutoBackup::MakeBackupFolderPath(root, "SampleGame", "2024-03-05_142233");
    EXPECT_EQ(second, first + "_2");
    FileUtility::CreateDirectories(second);
    EXPECT_EQ(KfProjectAutoBackup::MakeBackupFolderPath(root, "SampleGame", "2024-03-05_142233"), first + "_3");

    // Two runs straight after another keep two complete copies.
    std::stringstream log;
    KfProjectAutoBackup backup(&Core());
    ASSERT_TRUE(backup.Run(project, log)) << log.str();
    ASSERT_TRUE(backup.Run(project, log)) << log.str();
    EXPECT_EQ(BackupFolders().size(), 4u);
}

TEST_F(ProjectBackupTest, RetentionDropsTheOldestOfTheProjectsFoldersOnly)
{
    config_.SetProjectBackupFileNum(8);
    const std::string root = project_.Directory() + "/" + kBackupFolderName + "/";
    const auto now = std::filesystem::file_time_type::clock::now();
    // Eight older backups, the oldest made last, and a folder of someone else.
    for (int age = 1; age <= 8; ++age) {
        const std::string folder = root + "SampleGame_Backup2020-01-0" + std::to_string(9 - age) + "_000000";
        FileUtility::CreateDirectories(folder);
        std::filesystem::last_write_time(folder, now - std::chrono::hours(24 * age));
    }
    FileUtility::CreateDirectories(root + "Keep");
    std::filesystem::last_write_time(root + "Keep", now - std::chrono::hours(24 * 100));

    ASSERT_TRUE(Save());
    std::vector<std::string> folders = BackupFolders();
    EXPECT_EQ(folders.size(), 9u);
    EXPECT_TRUE(std::count(folders.begin(), folders.end(), "Keep"));
    EXPECT_FALSE(std::count(folders.begin(), folders.end(), "SampleGame_Backup2020-01-01_000000"));

    // Lowered below what exists: the surplus goes at once, oldest by the
    // names' time stamps, whatever the folders' own times say.
    const std::string made = folders.back();
    ASSERT_TRUE(made.starts_with("SampleGame_Backup20") && made > "SampleGame_Backup2021") << made;
    std::filesystem::last_write_time(root + made, now - std::chrono::hours(24 * 1000));
    config_.SetProjectBackupFileNum(2);
    ASSERT_TRUE(Save());
    folders = BackupFolders();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], "Keep");
    EXPECT_EQ(folders[1], made);
    EXPECT_GT(folders[2], made);
}

TEST_F(ProjectBackupTest, FoldersOfTheUsersThatBeginLikeABackupAreKept)
{
    config_.SetProjectBackupFileNum(3);
    const std::string root = project_.Directory() + "/" + kBackupFolderName + "/";
    const auto now = std::filesystem::file_time_type::clock::now();
    const std::vector<std::string> mine = {"SampleGame_Backup-mine", "SampleGame_Backup_notes",
                                           "SampleGame_Backupold", "SampleGame_Backup2027-01-02_mine",
                                           "SampleGame_Backup2020-01-01_000000_x", "SampleGame_Backup"};
    for (const std::string& name : mine) {
        FileUtility::CreateDirectories(root + name);
        ASSERT_TRUE(FileUtility::WriteTextFile(name, root + name + "/notes.txt", "UTF-8", false));
        std::filesystem::last_write_time(root + name, now - std::chrono::hours(24 * 1000));
    }
    for (int save = 0; save < 10; ++save)
        ASSERT_TRUE(Save()) << save;

    std::size_t backups = 0;
    for (const std::string& folder : BackupFolders())
        backups += std::find(mine.begin(), mine.end(), folder) == mine.end();
    EXPECT_EQ(backups, 3u);
    for (const std::string& name : mine)
        EXPECT_EQ(FileUtility::ReadTextFile(root + name + "/notes.txt", "UTF-8"), name) << name;
}

TEST_F(ProjectBackupTest, CopiesProjectFilesOfAnyLetterCaseButNoWaveform)
{
    const std::string music = project_.Directory() + "/WorkUnits/Music";
    for (const char* name : {"Extra.KSFGUNIT", "Notes.txt", "loud.WAV", "take.Aiff", "old.aif", ".hidden.ksfgunit"})
        ASSERT_TRUE(FileUtility::WriteTextFile("x", music + "/" + name, "UTF-8", false));
    auto* project = KfSearchObjectUtility::GetProject(project_.Root());
    const std::string folder = project_.Directory() + "/" + kBackupFolderName + "/Run";
    std::stringstream log;
    ASSERT_TRUE(KfProjectAutoBackup(&Core()).BackupProject(project, folder, true, log)) << log.str();
    std::vector<std::string> copied;
    for (const std::string& path : FileUtility::GetFiles(folder + "/WorkUnits/Music", false))
        copied.push_back(FileUtility::GetFileName(path));
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"Extra.KSFGUNIT", "Music.ksfgunit"}));
}

TEST_F(ProjectBackupTest, AFailedCopyIsReportedAndTheSaveGoesOn)
{
    // A folder where the backup must put the globals makes that copy fail.
    auto* project = KfSearchObjectUtility::GetProject(project_.Root());
    const std::string folder = KfProjectAutoBackup::MakeBackupFolderPath(
        KfProjectAutoBackup::GetBackupRootPath(project), "SampleGame", "fixed");
    FileUtility::CreateDirectories(folder + "/SampleGame.ksfgglobal");
    std::stringstream log;
    EXPECT_FALSE(KfProjectAutoBackup(&Core()).BackupProject(project, folder, true, log));
    EXPECT_EQ(log.str().rfind("[Writer] The backup could not copy \"" + project_.Directory() +
                                  "/SampleGame.ksfgglobal\" to \"" + folder + "/SampleGame.ksfgglobal\": ",
                              0),
              0u)
        << log.str();
    // The work units were still copied.
    EXPECT_TRUE(FileUtility::Exists(folder + "/WorkUnits/Music/Music.ksfgunit"));

    // A backup root that cannot hold folders fails every backup; the save
    // reports it and writes its files all the same.
    ASSERT_TRUE(FileUtility::DeleteFile(project_.Directory() + "/" + kBackupFolderName, true));
    ASSERT_TRUE(
        FileUtility::WriteTextFile("in the way", project_.Directory() + "/" + kBackupFolderName, "UTF-8", false));
    before_ = SnapshotFiles(project_.Directory(), kBackupFolderName);
    KfOoWorkUnit* music = project_.WorkUnit("Music");
    project_.Named("Title")->SetName("MainTitle");
    music->SetIsEdited(true);
    project_.Context().ClearLines();
    EXPECT_TRUE(Save());
    // One warning of its own, naming the folder.
    const std::vector<std::string> warnings = project_.Context().LinesOfLevel(KfLogWarning);
    ASSERT_EQ(warnings.size(), 1u) << project_.Context().Problems();
    EXPECT_EQ(warnings[0].rfind("[Writer] No backup was made: the folder \"" +
                                    KfProjectAutoBackup::GetBackupRootPath(project) + ".SampleGame_Backup",
                                0),
              0u)
        << warnings[0];
    EXPECT_TRUE(project_.Context().LinesOfLevel(KfLogInfo).empty());
    EXPECT_EQ(Changed(), std::vector<std::string>{"WorkUnits/Music/Music.ksfgunit"});
}

// A save meets links at the names it writes, each to a file outside the
// project or to nothing: the link is replaced by the saved file, and the
// file outside keeps its bytes.
TEST_F(ProjectWriterTest, ALinkAtANameTheSaveWritesIsReplacedNeverWrittenThrough)
{
    QTemporaryDir elsewhere;
    const std::string outside = elsewhere.filePath(QStringLiteral("profile")).toStdString();
    const std::string settings = KfSearchObjectUtility::GetUserSettings(project_.Root())->GetUserSettingsFilePath();
    ASSERT_FALSE(settings.empty());
    for (const std::string& name : {settings + "_tmp", settings + "_bak", settings}) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(name + (dangling ? " dangling" : " to a file"));
            ASSERT_TRUE(FileUtility::WriteTextFile("the user's", outside, "UTF-8", false));
            const std::string pointed = dangling ? outside + ".missing" : outside;
            std::filesystem::remove(name);
            std::filesystem::create_symlink(pointed, name);
            KfSearchObjectUtility::GetUserSettings(project_.Root())->SetIsEdited(true);
            ASSERT_TRUE(Save()) << project_.Context().Problems();
            EXPECT_FALSE(std::filesystem::is_symlink(settings));
            EXPECT_NE(FileUtility::ReadTextFile(settings, "UTF-8").find("KfOoUserSettings"), std::string::npos);
            EXPECT_EQ(FileUtility::ReadTextFile(outside, "UTF-8"), "the user's");
            EXPECT_FALSE(std::filesystem::exists(outside + ".missing"));
            if (name != settings)
                std::filesystem::remove(name);
        }
    }
}

// A save syncs every folder it renamed files into once, the backup's among
// them, and a save that cannot sync one fails naming it.
TEST_F(ProjectWriterTest, EachFolderASaveRenamesIntoIsSyncedOnce)
{
    std::mutex lock;
    std::vector<std::string> synced;
    Qivx::Platform::SetFolderSyncFaultForTests({"", 0, [&](const std::string& folder) {
                                                    std::lock_guard<std::mutex> guard(lock);
                                                    synced.push_back(folder);
                                                }});
    project_.Named("Title")->SetName("MainTitle");
    project_.WorkUnit("Music")->SetIsEdited(true);
    project_.WorkUnit("Voices")->SetIsEdited(true);
    KfSearchObjectUtility::GetUserSettings(project_.Root())->SetIsEdited(true);
    const bool saved = Save();
    Qivx::Platform::ClearFolderSyncFaultForTests();
    ASSERT_TRUE(saved) << project_.Context().Problems();
    std::vector<std::string> sorted = synced;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a folder synced twice";
    const std::string backups = project_.Directory() + "/" + kBackupFolderName;
    for (const std::string& folder : {project_.Directory() + "/WorkUnits/Music", project_.Directory(), backups})
        EXPECT_TRUE(std::count(sorted.begin(), sorted.end(), folder)) << folder;
    // The backup's folders are synced before it takes its name.
    EXPECT_EQ(std::count_if(sorted.begin(), sorted.end(),
                            [&](const std::string& folder) {
                                return folder.rfind(backups + "/.SampleGame_Backup", 0) == 0 &&
                                       folder.find(".qkf-part") != std::string::npos &&
                                       folder.size() > 16 && folder.substr(folder.size() - 16) == "/WorkUnits/Music";
                            }),
              1);

    Qivx::Platform::SetFolderSyncFaultForTests({"/WorkUnits/Music", EIO, {}});
    project_.WorkUnit("Music")->SetIsEdited(true);
    project_.Context().ClearLines();
    const bool failed = !Save();
    Qivx::Platform::ClearFolderSyncFaultForTests();
    EXPECT_TRUE(failed);
    EXPECT_NE(project_.Context().Problems().find("\"" + project_.Directory() + "/WorkUnits/Music\" cannot be synced"),
              std::string::npos)
        << project_.Context().Problems();
}

// A save whose folder sync failed is not on the disk for good: what it wrote
// stays edited, so that the next save writes and syncs it again rather than
// finding nothing to do and reporting success.
TEST_F(ProjectWriterTest, AFolderSyncFailureKeepsTheFilesOfTheSaveEdited)
{
    KfOoWorkUnit* music = project_.WorkUnit("Music");
    auto* settings = KfSearchObjectUtility::GetUserSettings(project_.Root());
    music->SetIsEdited(true);
    settings->SetIsEdited(true);
    Qivx::Platform::SetFolderSyncFaultForTests({"/WorkUnits/Music", EIO, {}});
    const bool failed = !Save();
    Qivx::Platform::ClearFolderSyncFaultForTests();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(music->GetIsEdited());
    EXPECT_TRUE(settings->GetIsEdited());

    std::mutex lock;
    std::vector<std::string> synced;
    Qivx::Platform::SetFolderSyncFaultForTests({"", 0, [&](const std::string& folder) {
                                                    std::lock_guard<std::mutex> guard(lock);
                                                    synced.push_back(folder);
                                                }});
    const bool saved = Save();
    Qivx::Platform::ClearFolderSyncFaultForTests();
    ASSERT_TRUE(saved) << project_.Context().Problems();
    EXPECT_TRUE(std::count(synced.begin(), synced.end(), project_.Directory() + "/WorkUnits/Music"));
    EXPECT_FALSE(music->GetIsEdited());
    EXPECT_FALSE(settings->GetIsEdited());
}

// A save killed while it makes its backup leaves no folder that looks like
// a finished backup, only a hidden one of the program's. The next save,
// under the project's lock, makes a whole backup and removes the files the
// killed run left under the program's names: its temporary, a stale copy
// beside a work unit it did not write. The hidden folder and a user's
// folder named like a temporary stay.
TEST_F(ProjectBackupTest, AKilledSaveLeavesItsBackupHiddenAndTheNextSaveRemovesIt)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed as the first copy task's folders are synced: other copies
        // may still be under way.
        Qivx::Platform::SetFolderSyncFaultForTests({"", 0, [](const std::string& folder) {
                                                        if (folder.find("_Backup/") != std::string::npos)
                                                            ::raise(SIGKILL);
                                                    }});
        Save();
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(BackupFolders().empty());
    const std::string backups = project_.Directory() + "/" + kBackupFolderName;
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(backups))
        hidden.push_back(entry.path().filename().string());
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_TRUE(hidden[0].starts_with(".SampleGame_Backup")) << hidden[0];
    EXPECT_NE(hidden[0].find(".qkf-part" + std::to_string(child) + "-"), std::string::npos) << hidden[0];
    const std::string stray =
        project_.Directory() + "/WorkUnits/Music/.Music.ksfgunit_tmp.qkf-part" + std::to_string(child) + "-4";
    const std::string staleCopy = project_.Directory() + "/WorkUnits/Voices/Voices.ksfgunit_bak";
    const std::string users = backups + "/old.part" + std::to_string(child) + "-6/keep.txt";
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(users));
    for (const std::string& path : {stray, staleCopy, users})
        ASSERT_TRUE(FileUtility::WriteTextFile("half", path, "UTF-8", false)) << path;

    Qivx::Platform::FileLock lock;
    ASSERT_NO_FATAL_FAILURE(TakeProjectLock(lock));
    ASSERT_TRUE(Save()) << project_.Context().Problems();
    const std::vector<std::string> left = BackupFolders();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0].starts_with("SampleGame_Backup20")) << left[0];
    EXPECT_TRUE(FileUtility::Exists(backups + "/" + left[0] + "/WorkUnits/Music/Music.ksfgunit"));
    EXPECT_EQ(left[1], "old.part" + std::to_string(child) + "-6");
    EXPECT_FALSE(FileUtility::Exists(backups + "/" + hidden[0]));
    EXPECT_FALSE(FileUtility::Exists(stray));
    EXPECT_FALSE(FileUtility::Exists(staleCopy));
    EXPECT_TRUE(FileUtility::Exists(project_.Directory() + "/WorkUnits/Voices/Voices.ksfgunit"));
    EXPECT_TRUE(FileUtility::Exists(users));
}

// A killed run's partial backup bears its process's id, which a later run
// may have too (a fresh container's first process always has the same): it
// is still what an ended run left, and the next save removes it.
TEST_F(ProjectBackupTest, APartialBackupNamedWithThisProcesssIdIsRemovedByTheNextSave)
{
    const std::string backups = project_.Directory() + "/" + kBackupFolderName;
    const std::string partial = Qivx::Platform::TemporaryNameBeside(backups + "/SampleGame_Backup2020-01-02_030405");
    ASSERT_NE(partial.find(".qkf-part" + std::to_string(::getpid()) + "-"), std::string::npos) << partial;
    FileUtility::CreateDirectories(partial + "/WorkUnits/Music");
    ASSERT_TRUE(FileUtility::WriteTextFile("half", partial + "/WorkUnits/Music/Music.ksfgunit", "UTF-8", false));

    Qivx::Platform::FileLock lock;
    ASSERT_NO_FATAL_FAILURE(TakeProjectLock(lock));
    ASSERT_TRUE(Save()) << project_.Context().Problems();
    EXPECT_FALSE(FileUtility::Exists(partial));
    const std::vector<std::string> left = BackupFolders();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with("SampleGame_Backup20")) << left[0];
}

// QIV_KILL_TRIALS sets how many saves are killed (100 by hand, a few in CI).
TEST_F(ProjectBackupTest, SavesKilledAtRandomMomentsLeaveOnlyWholeBackupsWithinTheLimit)
{
    const char* asked = std::getenv("QIV_KILL_TRIALS");
    const int trials = asked ? std::atoi(asked) : 12;
    constexpr int kLimit = 3;
    config_.SetProjectBackupFileNum(kLimit);
    Qivx::Platform::FileLock lock;
    ASSERT_NO_FATAL_FAILURE(TakeProjectLock(lock));
    const std::string backups = project_.Directory() + "/" + kBackupFolderName;
    auto digests = [](const std::string& folder) {
        std::map<std::string, std::string> found;
        for (const auto& [path, state] : SnapshotFiles(folder, ""))
            found[path] = state.digest;
        return found;
    };
    // Enough backups that every run also rotates; the first save may still
    // write files the later ones leave as they are.
    ASSERT_TRUE(Save());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(Save());
    const auto once = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    for (int i = 1; i < kLimit; ++i)
        ASSERT_TRUE(Save());
    const std::map<std::string, std::string> whole = digests(backups + "/" + BackupFolders().back());
    ASSERT_FALSE(whole.empty());
    auto expectWholeBackups = [&] {
        for (const std::string& name : BackupFolders())
            EXPECT_EQ(digests(backups + "/" + name), whole) << name;
    };

    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> moment(0, once.count() * 2);
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial) + " of seed " + std::to_string(seed));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            ::_exit(Save() ? 0 : 3);
        // Not a wait for anything: the moment of the kill, anywhere in a
        // save's time or just after it.
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0) << status;
        expectWholeBackups();
    }
    ASSERT_TRUE(Save());
    EXPECT_LE(BackupFolders().size(), static_cast<std::size_t>(kLimit));
    expectWholeBackups();
    for (const auto& entry : std::filesystem::directory_iterator(backups))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

} // namespace

