#include "project/KfProjectReader.h"

#include <algorithm>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectVersions.h"
#include "project/KfProjectWriter.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/EffectPluginManager.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/FakeEffectPlugin.h"
#include "tests/support/XmlRoundTrip.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::SprockQt::FileUtility;
using QivTest::FileValue;
using QivTest::ProjectTestContext;

Selka2Object* At(Selka2Object* root, const std::string& path)
{
    Selka2Object* found = Qivx::Selka::FindObjectByPath(root, path);
    EXPECT_NE(found, nullptr) << path;
    return found;
}

void ReplaceFirstInFile(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = FileUtility::ReadTextFile(path, "UTF-8");
    std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    text.replace(at, from.size(), to);
    ASSERT_TRUE(FileUtility::WriteTextFile(text, path, "UTF-8", false));
}

class ProjectReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        projectPath_ = QivTest::CopySampleProject(folder_);
        directory_ = FileUtility::GetDirectoryPath(projectPath_);
    }

    KfOoKestoForgeV2Root* Load()
    {
        KfProjectReader reader(&context_.Core());
        KfOoKestoForgeV2Root* root = reader.LoadProject(projectPath_);
        flags_ = reader.GetLoadFlags();
        reports_ = reader.GetConversionReports();
        return root;
    }

    QTemporaryDir folder_;
    std::string projectPath_;
    std::string directory_;
    ProjectTestContext context_;
    int flags_ = 0;
    std::vector<KfProjectReader::ConversionReport> reports_;
};

TEST_F(ProjectReaderTest, LoadsTheSampleProjectAsTheFilesHoldIt)
{
    KfOoKestoForgeV2Root* root = Load();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(context_.Core().GetRootObject(), root);
    EXPECT_EQ(context_.Problems(), "");
    EXPECT_EQ(flags_, 0);
    EXPECT_TRUE(reports_.empty());
    EXPECT_TRUE(context_.HasLine(KfLogDetail, "[Reader] Load ProjectFile \"" + projectPath_ + "\""));
    EXPECT_TRUE(context_.HasLine(KfLogDetail, "[Reader] Load GlobalsFile\"" + directory_ + "/SampleGame.ksfgglobal\""));
    EXPECT_TRUE(context_.HasLine(KfLogDetail, "[Reader] Load MaterialInfoFile of project\"" + directory_ +
                                                  "/SampleGame.materialinfo\""));

    // The files' top objects in the reader's order, nothing left edited.
    std::vector<std::string> order;
    for (Selka2Object* child = root->GetFirstChild(); child; child = child->GetNextSibling()) {
        order.push_back(child->GetName());
        if (auto* info = dynamic_cast<IKfOoFileInfo*>(child)) {
            EXPECT_FALSE(info->GetIsEdited()) << child->GetName();
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"SampleGame", "UserSettings", "IRReverb", "GlobalSettings", "Preset",
                                                "Bookmarks", "MaterialInfoFolder", "WorkUnits"}));

    auto* project = KfSearchObjectUtility::GetProject(root);
    EXPECT_EQ(project->GetProjectFilePath(), projectPath_);
    EXPECT_EQ(project->GetCacheDirectory(), directory_ + "/SampleGame_Cache");
    EXPECT_EQ(FileValue(project, "Comment"), "Sample project: music, forest level sounds and voice lines");
    EXPECT_EQ(FileValue(At(root, "GlobalSettings/Categories/Sound/Voice"), "CueLimits"), "4");
    EXPECT_EQ(FileValue(At(root, "GlobalSettings/TAVEN-Controls/Distance"), "ControlId"), "3");
    auto* fade = dynamic_cast<KfOoTaven*>(At(root, "GlobalSettings/Categories/Sound/Voice/DistanceFade"));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->GetTavenControl(), At(root, "GlobalSettings/TAVEN-Controls/Distance"));
    // The bus maps of a project sit in its globals, and a TAVEN finds them there.
    EXPECT_EQ(fade->GetInheritedBusMap(), At(root, "GlobalSettings/BusMap/BusMapForTavenAndAutomation"));
    EXPECT_NE(KfSearchObjectUtility::GetCurrentDefaultValuePreset(root), nullptr);
    EXPECT_EQ(KfSearchObjectUtility::GetUserSettings(root)->GetUserSettingsFilePath(),
              directory_ + "/SampleGame_sample.user_settings");
    auto* materials = KfSearchObjectUtility::GetMaterialInfoFile(root);
    ASSERT_NE(materials, nullptr);
    EXPECT_EQ(materials->GetMaterialInfoPathAbsolutePath(), directory_ + "/SampleGame.materialinfo");
    // The source paths are derived from where the material root lies.
    auto* grass =
        dynamic_cast<KfOoWaveform*>(At(root, "MaterialInfoFolder/SampleGame/MaterialRootFolder/SE/footstep_grass.wav"));
    ASSERT_NE(grass, nullptr);
    EXPECT_EQ(grass->GetSrcFilePath(), "/SE/footstep_grass.wav");
    EXPECT_EQ(grass->GetSrcFileAbsolutePath(), materials->GetMaterialRootAbsolutePath() + "/SE/footstep_grass.wav");

    // Work units are known as entries until they are included.
    std::vector<std::string> entries;
    for (KfOoWorkUnitFile* entry : KfSearchObjectUtility::GetAllWorkUnitFiles(root))
        entries.push_back(entry->GetName());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"Forest", "Music", "Voices"}));
    EXPECT_NE(dynamic_cast<KfOoWorkUnitSubFolder*>(At(root, "WorkUnits/Levels")), nullptr);
    EXPECT_TRUE(KfSearchObjectUtility::GetAllWorkUnits(root).empty());

    KfWorkUnitUtility units(&context_.Core(), {}, {});
    ASSERT_TRUE(units.IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root)));
    EXPECT_EQ(context_.Problems(), "");
    EXPECT_EQ(KfSearchObjectUtility::GetAllWorkUnits(root).size(), 3u);
    EXPECT_TRUE(KfSearchObjectUtility::GetAllWorkUnitFiles(root).empty());
    EXPECT_EQ(KfSearchObjectUtility::GetAllCueSheet(root).size(), 3u);
    Selka2Object* title = At(root, "WorkUnits/Music/CueSheetFolder/BGM/Title");
    EXPECT_EQ(FileValue(title, "CueID"), "1");
    EXPECT_EQ(FileValue(At(root, "WorkUnits/Music/CueSheetFolder/BGM/Title/ActionTrack/StopAmbience"), "ActionTime"),
              "500");
    auto* beatSync = dynamic_cast<KfOoBeatSync*>(At(root, "WorkUnits/Music/CueSheetFolder/BGM/Title/BeatSyncTrack"));
    ASSERT_NE(beatSync, nullptr);
    EXPECT_EQ(beatSync->GetTargetLabel(), At(root, "GlobalSettings/BeatSyncLabelFolder/Downbeat"));
    auto* link = dynamic_cast<KfOoTavenLink*>(
        At(root, "WorkUnits/Levels/Forest/CueSheetFolder/ForestSE/Footstep/FootstepFadeLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetLinkTaven(), At(root, "GlobalSettings/GlobalTAVENs/FootstepFade"));
    // Bookmarks into work units link once the work units are in.
    auto* bookmark = dynamic_cast<KfOoBookMark*>(At(root, "Bookmarks/Title theme"));
    ASSERT_NE(bookmark, nullptr);
    EXPECT_EQ(bookmark->GetBookMarkObject(), title);
    EXPECT_TRUE(context_.Core().GetSelka2Manager()->GetUndoManager()->GetHistory().empty());
}

TEST_F(ProjectReaderTest, FailedLoadsLeaveNoTree)
{
    struct Case {
        const char* name;
        std::string damagedFile;  // relative to the project folder; empty: the project file is missing
        bool remove;
        std::vector<std::string> errors;
    };
    const std::string globals = "SampleGame.ksfgglobal";
    const std::string materials = "SampleGame.materialinfo";
    const Case cases[] = {
        {"missing project file", "SampleGame.ksfgproject", true, {"[Reader] Not found ProjectFile\"%P\""}},
        {"unreadable project file", "SampleGame.ksfgproject", false, {"[Reader] Failed to load ProjectFile\"%P\""}},
        {"missing globals", globals, true, {"[Reader] Not found GlobalsFile\"%F\""}},
        {"unreadable globals", globals, false,
         {"[Reader] Failed to load GlobalsFile", "[Reader] Failed to load GlobalsFile\"%F\""}},
        {"unreadable material information", materials, false,
         {"[Reader] Failed to load MaterialInfoFile of project\"%F\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const std::string project = QivTest::CopySampleProject(folder);
        const std::string damaged = FileUtility::GetDirectoryPath(project) + "/" + c.damagedFile;
        if (c.remove)
            ASSERT_TRUE(FileUtility::DeleteFile(damaged, false));
        else
            ASSERT_TRUE(FileUtility::WriteTextFile("<SelkaTrees><Selka", damaged, "UTF-8", false));
        ProjectTestContext context;
        // A project loaded before is closed by the failed load as well.
        KfProjectReader first(&context.Core());
        ASSERT_NE(first.LoadProject(projectPath_), nullptr);
        context.ClearLines();

        KfProjectReader reader(&context.Core());
        EXPECT_EQ(reader.LoadProject(project), nullptr);
        EXPECT_EQ(context.Core().GetRootObject(), nullptr);
        // An unreadable file is named first with what is wrong in it.
        std::vector<std::string> expected;
        if (!c.remove)
            expected.push_back("[Reader] \"" + damaged + "\": line 1: Couldn't find end of Start Tag Selka line 1");
        for (std::string line : c.errors) {
            for (auto [marker, value] : {std::pair<std::string, std::string>{"%P", project}, {"%F", damaged}})
                if (std::size_t at = line.find(marker); at != std::string::npos)
                    line.replace(at, 2, value);
            expected.push_back(line);
        }
        EXPECT_EQ(context.LinesOfLevel(KfLogError), expected);
    }
}

TEST_F(ProjectReaderTest, CreatesMissingUserSettingsBookmarksAndPreset)
{
    ASSERT_TRUE(FileUtility::DeleteFile(directory_ + "/SampleGame_sample.user_settings", false));
    ASSERT_TRUE(FileUtility::DeleteFile(directory_ + "/SampleGame.bookmarks", false));
    ASSERT_TRUE(FileUtility::DeleteFile(directory_ + "/Preset", false));
    KfOoKestoForgeV2Root* root = Load();
    ASSERT_NE(root, nullptr);
    const std::string settingsPath = directory_ + "/SampleGame_sample.user_settings";
    EXPECT_EQ(context_.LinesOfLevel(KfLogWarning),
              std::vector<std::string>{"[Reader] Not found UserSettingsFile\"" + settingsPath + "\""});
    EXPECT_TRUE(context_.HasLine(KfLogDetail, "[Reader] Not found UserSettingsFile. Create a new UserSettingsFile. \"" +
                                                  settingsPath + "\""));
    EXPECT_TRUE(context_.LinesOfLevel(KfLogError).empty()) << context_.Problems();
    auto* settings = KfSearchObjectUtility::GetUserSettings(root);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(KfSearchObjectUtility::GetProject(root)->GetNextSibling(), settings);
    EXPECT_EQ(settings->GetUserSettingsFilePath(), settingsPath);
    EXPECT_NE(At(root, "Bookmarks"), nullptr);
    EXPECT_NE(KfSearchObjectUtility::GetCurrentDefaultValuePreset(root), nullptr);
    EXPECT_TRUE(FileUtility::Exists(directory_ + "/Preset/Default.ksfgpreset"));
}

// A mixer bus that lost its class leaves the snapshot's bus of that name
// without its counterpart: the load removes the snapshot's bus and frees it
// (the sanitizer build's leak check sees it otherwise).
TEST_F(ProjectReaderTest, ASnapshotBusWithoutItsMixerBusIsRemovedAndFreed)
{
    ReplaceFirstInFile(directory_ + "/SampleGame.ksfgglobal",
                  "\n          <Selka SelkaName=\"Reverb\" SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoDspBus\">",
                  "\n          <Selka SelkaName=\"Reverb\">");
    KfOoKestoForgeV2Root* root = Load();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(context_.HasLine(KfLogError, "[ReLink] Reverb was removed because bus with the same name could not "
                                             "be found directly under Mixer. \""))
        << context_.Problems();
    EXPECT_EQ(Qivx::Selka::FindObjectByPath(root, "GlobalSettings/MixerFolder/Mixer/Indoor/Reverb"), nullptr);
}

TEST_F(ProjectReaderTest, UnknownOrUnsafePresetFallsBackToDefault)
{
    KfOoKestoForgeV2Root* root = Load();
    ASSERT_NE(root, nullptr);
    KfOoUserSettings* settings = KfSearchObjectUtility::GetUserSettings(root);
    for (const std::string name : {"Missing", "../../escape", "a/b"}) {
        SCOPED_TRACE(name);
        context_.ClearLines();
        settings->SetCurrentDefaultValuePresetName(name);
        KfProjectReader reader(&context_.Core());
        KfOoDefaultValuePreset* preset = reader.LoadCurrentDefaultValuePreset(root, settings);
        EXPECT_TRUE(context_.HasLine(KfLogError, "[Reader] Failed to load DefaultValuePreset \"" + name + "\""))
            << context_.Problems();
        EXPECT_EQ(settings->GetCurrentDefaultValuePresetName(), "Default");
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset, KfSearchObjectUtility::GetCurrentDefaultValuePreset(root));
        // One preset is loaded at a time.
        EXPECT_EQ(KfSearchObjectUtility::GetPresetFolder(root)->GetFirstChild(), preset);
        EXPECT_EQ(preset->GetNextSibling(), nullptr);
    }
    EXPECT_FALSE(FileUtility::Exists(FileUtility::GetDirectoryPath(directory_) + "/escape.ksfgpreset"));
}

TEST_F(ProjectReaderTest, SpaceInTheProjectFileNameIsReported)
{
    const std::string spaced = directory_ + "/Sample Game.ksfgproject";
    std::stringstream log;
    for (const char* extension : {".ksfgproject", ".ksfgglobal", ".materialinfo", ".bookmarks", "_sample.user_settings"})
        ASSERT_TRUE(FileUtility::RenameFile(directory_ + "/SampleGame" + extension,
                                            directory_ + "/Sample Game" + extension, log));
    projectPath_ = spaced;
    KfOoKestoForgeV2Root* root = Load();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(reports_.size(), 2u);
    // The project takes the name of its file, and the file name's space is reported.
    EXPECT_EQ(KfSearchObjectUtility::GetProject(root)->GetName(), "Sample Game");
    EXPECT_TRUE(KfSearchObjectUtility::GetProject(root)->GetIsEdited());
    EXPECT_EQ(reports_[0].first, "");
    EXPECT_NE(reports_[0].second.find("\"Sample Game.ksfgproject\""), std::string::npos);
    EXPECT_EQ(reports_[1].first, "");
    EXPECT_NE(reports_[1].second.find("\"SampleGame\" -> \"Sample Game\""), std::string::npos);
    EXPECT_EQ(context_.LinesOfLevel(KfLogWarning).size(), 2u);
}

TEST_F(ProjectReaderTest, SoundInstrumentFilesAreKeptFromSaves)
{
    const std::string bank = directory_ + "/SoundInstrumentsFolder/Piano/Piano.spb";
    Qivx::SprockQt::FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(bank));
    ASSERT_TRUE(FileUtility::WriteTextFile("bank", bank, "UTF-8", false));
    ASSERT_NE(Load(), nullptr);
    EXPECT_TRUE(context_.Core().GetFileMarks().IsSaveRefused(bank));
    EXPECT_NE(context_.Core().GetFileMarks().GetSaveRefusal(bank).find(bank), std::string::npos);
    EXPECT_EQ(context_.LinesOfLevel(KfLogWarning).size(), 1u);
    EXPECT_FALSE(context_.Core().GetFileMarks().IsSaveRefused(projectPath_));
}

TEST_F(ProjectReaderTest, SecondLoadReplacesTheFirstAndKeepsCollectingFlags)
{
    ReplaceFirstInFile(directory_ + "/SampleGame.ksfgglobal", "FormatVersion=\"Ver.1.14.00\"",
                  "FormatVersion=\"Ver.1.15.00\"");
    auto kind = QivTest::InstallFakePluginKind(*context_.Core().GetEffectPluginManager());
    context_.Core().GetEffectPluginManager()->RegisterPlugin(QivTest::FakePluginDescription("Echo", "Qiv", 4));
    KfProjectReader reader(&context_.Core());
    KfOoKestoForgeV2Root* first = reader.LoadProject(projectPath_);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reader.GetLoadFlags(), KfLoadFlagNewerFormat);
    EXPECT_TRUE(context_.Core().GetFileMarks().IsSaveRefused(directory_ + "/SampleGame.ksfgglobal"));
    ASSERT_EQ(context_.Core().GetEffectPluginManager()->GetPluginIDWithCreatePluginIntance("Echo", "Qiv", 4, ""), 1u);

    ReplaceFirstInFile(directory_ + "/SampleGame.ksfgglobal", "FormatVersion=\"Ver.1.15.00\"",
                  "FormatVersion=\"Ver.1.14.00\"");
    KfOoKestoForgeV2Root* second = reader.LoadProject(projectPath_);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(context_.Core().GetRootObject(), second);
    EXPECT_EQ(reader.GetLoadFlags(), KfLoadFlagNewerFormat);
    EXPECT_EQ(kind->GetRecord().released, 1);
    EXPECT_EQ(context_.Core().GetEffectPluginManager()->GetPluginType(1), 0);
    EXPECT_FALSE(context_.Core().GetFileMarks().IsSaveRefused(directory_ + "/SampleGame.ksfgglobal"));
}

} // namespace

namespace {

// Every file of the project that the load reads, damaged each way a copied
// folder or a broken disk leaves it: the load ends, says which file, and
// goes on where the file is not needed.
TEST(ProjectReaderDamagedFilesTest, EachFileOfEachKindEndsTheLoadOrIsSkippedWithALineNamingIt)
{
    struct File {
        const char* path;
        bool needed; // the load cannot go on without it
    };
    const File files[] = {
        {"SampleGame.ksfgproject", true},
        {"SampleGame.ksfgglobal", true},
        {"SampleGame.materialinfo", true},
        {"SampleGame_sample.user_settings", false},
        {"SampleGame.bookmarks", false},
        {"Preset/Default.ksfgpreset", false},
        {"IRReverb/IRReverb.irproj", false},
        {"WorkUnits/Music/Music.ksfgunit", false},
        {"WorkUnits/Voices/Voices.materialinfo", false},
    };
    for (const File& file : files) {
        for (const QivTest::DamageKind kind : QivTest::AllDamageKinds()) {
            const std::string what = std::string(file.path) + " as " + QivTest::DamageName(kind);
            SCOPED_TRACE(what);
            QTemporaryDir folder;
            const std::string project = QivTest::CopySampleProject(folder);
            const std::string path = FileUtility::GetDirectoryPath(project) + "/" + file.path;
            const std::string good = FileUtility::ReadTextFile(path, "UTF-8");
            if (!QivTest::MakeDamaged(path, kind, good))
                continue; // no permission means nothing to root
            ProjectTestContext context;
            KfOoKestoForgeV2Root* root = nullptr;
            std::vector<KfOoWorkUnit*> units;
            QivTest::RunWithinPatience(
                [&] {
                    root = KfProjectReader(&context.Core()).LoadProject(project);
                    if (root) {
                        KfWorkUnitUtility utility(&context.Core(), {}, {});
                        utility.IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root));
                        units = KfSearchObjectUtility::GetAllWorkUnits(root);
                    }
                },
                what);
            // A project material information file that is a link to nothing
            // is missing, which the load may be without.
            const bool missing = kind == QivTest::DamageKind::DanglingLink;
            const bool fatal = file.needed && !(missing && std::string(file.path) == "SampleGame.materialinfo");
            EXPECT_EQ(root == nullptr, fatal);
            bool named = false;
            for (const auto& [level, line] : context.Lines())
                named = named || line.find(path) != std::string::npos;
            EXPECT_TRUE(named) << "no line names the file";
            if (std::string(file.path).starts_with("WorkUnits/Music/")) {
                std::vector<std::string> names = QivTest::Names(units);
                std::sort(names.begin(), names.end());
                EXPECT_EQ(names, (std::vector<std::string>{"Forest", "Voices"})) << context.Problems();
                EXPECT_NE(context.Problems().find("Failed to include WorkUnit. : Music"), std::string::npos)
                    << context.Problems();
            }
        }
    }
}

// The files a load may be without are said when missing: a warning where a
// work unit then lacks its materials, one plain line for the optional ones.
TEST(ProjectReaderDamagedFilesTest, MissingFilesTheProjectNamesAreSaid)
{
    struct Case {
        const char* path;
        int level;
        const char* line; // followed by the quoted path
    };
    const Case cases[] = {
        {"SampleGame.materialinfo", KfLogWarning, "[Reader] Not found MaterialInfoFile"},
        {"WorkUnits/Voices/Voices.materialinfo", KfLogWarning, "[Reader] Not found MaterialInfoFile"},
        {"SampleGame.bookmarks", KfLogInfo, "[Reader] Not found BookMarksFile"},
        {"IRReverb/IRReverb.irproj", KfLogInfo, "[Reader] Not found IRReverbProjectFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QTemporaryDir folder;
        const std::string project = QivTest::CopySampleProject(folder);
        const std::string path = FileUtility::GetDirectoryPath(project) + "/" + c.path;
        ASSERT_TRUE(FileUtility::DeleteFile(path, false));
        ProjectTestContext context;
        KfOoKestoForgeV2Root* root = KfProjectReader(&context.Core()).LoadProject(project);
        ASSERT_NE(root, nullptr) << context.Problems();
        KfWorkUnitUtility utility(&context.Core(), {}, {});
        EXPECT_TRUE(utility.IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root)));
        const std::vector<std::string> lines = context.LinesOfLevel(c.level);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line + ("\"" + path + "\"")), 1) << context.Problems();
    }

    // Without its file a work unit's folder is empty: it loads as a
    // sub-folder, which is said, naming the file that would make it a work unit.
    QTemporaryDir folder;
    const std::string project = QivTest::CopySampleProject(folder);
    const std::string music = FileUtility::GetDirectoryPath(project) + "/WorkUnits/Music";
    ASSERT_TRUE(FileUtility::DeleteFile(music + "/Music.ksfgunit", false));
    ProjectTestContext context;
    ASSERT_NE(KfProjectReader(&context.Core()).LoadProject(project), nullptr);
    EXPECT_EQ(context.LinesOfLevel(KfLogWarning),
              std::vector<std::string>{"[Reader] The folder \"" + music +
                                       "\" holds no work unit file \"Music.ksfgunit\": it is taken for an empty "
                                       "work-unit sub-folder."})
        << context.Problems();
}

} // namespace

namespace {

// A number too large for its field is a warning of the reader, naming the
// file and the object by its path: several regions share a file's name.
TEST_F(ProjectReaderTest, ANumberOutOfRangeIsAWarningNamingTheObjectsPath)
{
    const std::string materials = directory_ + "/SampleGame.materialinfo";
    ReplaceFirstInFile(materials, "SelkaName=\"footstep_grass.wav\" Channels=\"0\"",
                       "SelkaName=\"footstep_grass.wav\" Channels=\"99999999999\"");
    KfOoKestoForgeV2Root* root = Load();
    ASSERT_NE(root, nullptr);
    const std::vector<std::string> warnings = context_.LinesOfLevel(KfLogWarning);
    const auto found = std::find_if(warnings.begin(), warnings.end(), [](const std::string& line) {
        return line.find("The number of \"Channels\" of \"") != std::string::npos;
    });
    ASSERT_NE(found, warnings.end()) << ::testing::PrintToString(warnings);
    EXPECT_EQ(found->rfind("[Reader] \"" + materials + "\": ", 0), 0u) << *found;
    EXPECT_NE(found->find("/SE/footstep_grass.wav\" is out of range"), std::string::npos) << *found;
}

} // namespace

namespace {

// A value the reader cannot take leaves a default in the tree, which a save
// would write over the file's value: the file is kept from every save until
// it is mended, and the log names the file, the object and the field.
TEST_F(ProjectReaderTest, AFileWithAValueThatCannotBeReadIsNotSavedOver)
{
    const std::string globalsPath = directory_ + "/SampleGame.ksfgglobal";
    const std::string clean = FileUtility::ReadTextFile(globalsPath, "UTF-8");
    const struct {
        std::string from;
        std::string to;
        std::string warning;
        std::string object;
    } cases[] = {
        // A kind a newer tool may write.
        {"BiquadType=\"PeaqingEQ\"", "BiquadType=\"PeakingEQ2\"",
         "The value \"PeakingEQ2\" of \"BiquadType\" of \"", "/Biquad\""},
        {"BusSendLevel=\"1\"", "BusSendLevel=\"1e999\"", "The number of \"BusSendLevel\" of \"", "/Send0\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        ASSERT_TRUE(FileUtility::WriteTextFile(clean, globalsPath, "UTF-8", false));
        ReplaceFirstInFile(globalsPath, c.from, c.to);
        const std::string held = QivTest::ReadFileBytes(globalsPath);
        KfOoKestoForgeV2Root* root = Load();
        ASSERT_NE(root, nullptr);
        const std::vector<std::string> warnings = context_.LinesOfLevel(KfLogWarning);
        EXPECT_NE(std::find_if(warnings.begin(), warnings.end(),
                               [&](const std::string& line) {
                                   return line.rfind("[Reader] \"" + globalsPath + "\": " + c.warning, 0) == 0 &&
                                          line.find(c.object) != std::string::npos;
                               }),
                  warnings.end())
            << ::testing::PrintToString(warnings);

        // An edit elsewhere in the file, then a save.
        auto* globals = Qivx::Selka::FindChildOf<KfOoGlobalFolder>(root);
        ASSERT_NE(globals, nullptr);
        globals->SetIsEdited(true);
        EXPECT_FALSE(KfProjectWriter(&context_.Core(), {}, {}).SaveProject());
        EXPECT_EQ(QivTest::ReadFileBytes(globalsPath), held);
        EXPECT_TRUE(context_.HasLine(KfLogError, "[Writer] Cannot save \"" + globalsPath +
                                                     "\": some of its values could not be read, and it is kept "
                                                     "as it is."))
            << context_.Problems();
    }

    // Mended, the file loads clean and saves again.
    ASSERT_TRUE(FileUtility::WriteTextFile(clean, globalsPath, "UTF-8", false));
    KfOoKestoForgeV2Root* root = Load();
    ASSERT_NE(root, nullptr);
    auto* globals = Qivx::Selka::FindChildOf<KfOoGlobalFolder>(root);
    ASSERT_NE(globals, nullptr);
    globals->SetIsEdited(true);
    EXPECT_TRUE(KfProjectWriter(&context_.Core(), {}, {}).SaveProject()) << context_.Problems();
}

} // namespace
