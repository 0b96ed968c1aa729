#include "project/KfWorkUnitUtility.h"

#include <clocale>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/XmlRoundTrip.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::SprockQt::FileUtility;

std::vector<std::string> ChildNamesMarkingEntries(Selka2Object* parent)
{
    std::vector<std::string> names;
    for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        names.push_back(child->GetName() + (dynamic_cast<KfOoWorkUnitFile*>(child) ? " (entry)" : ""));
    return names;
}

class CommonEventCounter : public KfCoreComponent {
public:
    const Qivx::TypeInfo& GetTypeInfo() const override
    {
        static const Qivx::TypeInfo type = Qivx::TypeInfoOf<CommonEventCounter>();
        return type;
    }
    std::string GetName() const override { return "CommonEventCounter"; }
    void SetName(const std::string&) override {}
    void OnCommonEvent(Qivx::Core::ComponentBase*, KfCommonEventArgs* args) override { codes.push_back(args->GetCode()); }
    std::vector<int> codes;
};

class WorkUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        projectPath_ = QivTest::CopySampleProject(folder_);
        directory_ = FileUtility::GetDirectoryPath(projectPath_);
    }

    KfOoKestoForgeV2Root* Load()
    {
        KfProjectReader reader(&context_.Core());
        root_ = reader.LoadProject(projectPath_);
        EXPECT_NE(root_, nullptr);
        context_.ClearLines();
        return root_;
    }

    KfOoWorkUnitFolder* Folder() { return KfSearchObjectUtility::FindWorkUnitFolderChild(root_); }

    KfOoWorkUnitFile* Entry(const std::string& path)
    {
        return dynamic_cast<KfOoWorkUnitFile*>(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/" + path));
    }

    bool HistoryIsEmpty()
    {
        return context_.Core().GetSelka2Manager()->GetUndoManager()->GetHistory().empty();
    }

    QTemporaryDir folder_;
    std::string projectPath_;
    std::string directory_;
    QivTest::ProjectTestContext context_;
    KfOoKestoForgeV2Root* root_ = nullptr;
};

TEST_F(WorkUnitTest, IncludesByNameAndReportsWhatCannotBeLoaded)
{
    Load();
    KfWorkUnitUtility units(&context_.Core(), {}, {});
    std::vector<KfOoWorkUnit*> loaded;
    EXPECT_EQ(units.IncludeWorkUnitsByName(root_, {"music", "Nope"}, loaded), std::vector<std::string>{"Nope"});
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetName(), "Music");
    EXPECT_TRUE(context_.HasLine(KfLogInfo, "Completed to include WorkUnit. : \"Music\"")) << context_.Problems();

    // An entry whose file went away stays an entry; the others still load.
    ASSERT_TRUE(FileUtility::DeleteFile(directory_ + "/WorkUnits/Voices/Voices.ksfgunit", false));
    context_.ClearLines();
    loaded = units.IncludeWorkUnits({Entry("Levels/Forest"), Entry("Voices")});
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetName(), "Forest");
    EXPECT_TRUE(context_.HasLine(KfLogError, "Failed to include WorkUnit. : Voices"));
    EXPECT_TRUE(context_.HasLine(KfLogInfo, "Completed to include WorkUnit. : \"Forest\""));
    EXPECT_NE(Entry("Voices"), nullptr);
    EXPECT_EQ(ChildNamesMarkingEntries(Folder()), (std::vector<std::string>{"Levels", "Music", "Voices (entry)"}));
    EXPECT_TRUE(HistoryIsEmpty());
}

TEST_F(WorkUnitTest, ExcludePutsTheEntryBackInPlace)
{
    Load();
    CommonEventCounter counter;
    context_.Core().RegisterComponent(&counter);
    KfWorkUnitUtility units(&context_.Core(), {}, {});
    ASSERT_TRUE(units.IncludeAllWorkUnits(Folder()));
    std::vector<KfOoWorkUnit*> all = KfSearchObjectUtility::GetAllWorkUnits(root_);
    auto* music = dynamic_cast<KfOoWorkUnit*>(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/Music"));
    auto* voices = dynamic_cast<KfOoWorkUnit*>(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/Voices"));
    ASSERT_NE(music, nullptr);
    ASSERT_NE(voices, nullptr);
    KfSearchObjectUtility::GetUserSettings(root_)->SetCurrentWorkUnit(music);
    auto* bookmark = dynamic_cast<KfOoBookMark*>(Qivx::Selka::FindObjectByPath(root_, "Bookmarks/Title theme"));
    ASSERT_NE(bookmark, nullptr);
    const std::string titlePath = bookmark->GetBookMarkObject()->GetPath();

    std::vector<KfOoWorkUnitFile*> entries = units.ExcludeWorkUnits({music, voices});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(ChildNamesMarkingEntries(Folder()),
              (std::vector<std::string>{"Levels", "Music (entry)", "Voices (entry)"}));
    EXPECT_EQ(entries[0]->GetWorkUnitAbsolutePath(), directory_ + "/WorkUnits/Music");
    EXPECT_EQ(KfSearchObjectUtility::GetUserSettings(root_)->GetCurrentWorkUnit(), nullptr);
    EXPECT_EQ(std::count(counter.codes.begin(), counter.codes.end(), KfCommonCurrentWorkUnitExcluded), 1);
    EXPECT_TRUE(context_.HasLine(KfLogInfo, "Completed to exclude WorkUnit."));
    EXPECT_TRUE(HistoryIsEmpty());
    // The bookmark keeps the path of what it marked and finds it again.
    ASSERT_NE(bookmark->GetBookMarkObject(), nullptr);
    EXPECT_EQ(bookmark->GetBookMarkObject()->GetParent(), nullptr);
    units.IncludeAllWorkUnits(Folder());
    ASSERT_NE(bookmark->GetBookMarkObject(), nullptr);
    EXPECT_EQ(bookmark->GetBookMarkObject()->GetPath(), titlePath);
    EXPECT_NE(bookmark->GetBookMarkObject()->GetParent(), nullptr);
    context_.Core().UnregisterComponent(&counter);
}

// An object selected inside an excluded work unit is freed with it: the
// selection lets go of it, as of the work unit itself.
TEST_F(WorkUnitTest, ExcludeClearsASelectionInsideTheWorkUnit)
{
    Load();
    KfWorkUnitUtility units(&context_.Core(), {}, {});
    ASSERT_TRUE(units.IncludeAllWorkUnits(Folder()));
    auto* music = dynamic_cast<KfOoWorkUnit*>(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/Music"));
    ASSERT_NE(music, nullptr);
    ASSERT_NE(music->GetFirstChild(), nullptr);
    context_.Core().SetSelectedObjects({music->GetFirstChild()}, nullptr);

    ASSERT_EQ(units.ExcludeWorkUnits({music}).size(), 1u);
    EXPECT_TRUE(context_.Core().GetSelectedObjects().empty());
}

// The entry goes when its work unit is loaded: a reference to it is emptied
// rather than left pointing at freed memory, and other references stay.
TEST_F(WorkUnitTest, IncludeEmptiesReferencesToTheEntryAndKeepsTheOthers)
{
    Load();
    auto* toEntry = dynamic_cast<KfOoBookMark*>(Qivx::Selka::FindObjectByPath(root_, "Bookmarks/Title theme"));
    ASSERT_NE(toEntry, nullptr);
    KfOoBase* kept = toEntry->GetBookMarkObject();
    toEntry->SetBookMarkObject(Entry("Voices"));
    auto* other = new KfOoBookMark();
    other->SetName("Music entry");
    other->SetBookMarkObject(Entry("Music"));
    Qivx::Selka::AppendChild(toEntry->GetParent(), other);

    KfWorkUnitUtility units(&context_.Core(), {}, {});
    ASSERT_EQ(units.IncludeWorkUnits({Entry("Voices")}).size(), 1u);
    EXPECT_EQ(toEntry->GetBookMarkObject(), nullptr);
    EXPECT_EQ(other->GetBookMarkObject(), Entry("Music"));
    toEntry->SetBookMarkObject(kept);
}

// Which of two folders whose names differ in case alone becomes the work
// unit does not depend on the file system's listing order: the folders are
// taken in name order, lower case first, and the other one is reported.
TEST_F(WorkUnitTest, DiskScanComparesFolderNamesExactlyAndWorkUnitNamesWithoutCase)
{
    FileUtility::CreateDirectories(directory_ + "/WorkUnits/levels/Cave");
    std::stringstream log;
    ASSERT_TRUE(FileUtility::Copy(directory_ + "/WorkUnits/Music/Music.ksfgunit",
                                  directory_ + "/WorkUnits/levels/Cave/Cave.ksfgunit", 0, log));
    FileUtility::CreateDirectories(directory_ + "/WorkUnits/MUSIC");
    ASSERT_TRUE(FileUtility::Copy(directory_ + "/WorkUnits/Music/Music.ksfgunit",
                                  directory_ + "/WorkUnits/MUSIC/MUSIC.ksfgunit", 0, log));
    KfProjectReader reader(&context_.Core());
    root_ = reader.LoadProject(projectPath_);
    ASSERT_NE(root_, nullptr);
    EXPECT_NE(dynamic_cast<KfOoWorkUnitSubFolder*>(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/levels")), nullptr);
    EXPECT_NE(Entry("levels/Cave"), nullptr);
    EXPECT_NE(Entry("Music"), nullptr);
    EXPECT_EQ(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/MUSIC"), nullptr);
    EXPECT_TRUE(context_.HasLine(KfLogWarning, "[Reader] The work-unit folder \"" + directory_ +
                                                   "/WorkUnits/MUSIC\" is skipped: the work unit \"Music\" has the "
                                                   "same name."))
        << context_.Problems();
    EXPECT_EQ(reader.GetSkippedWorkUnitFolders(), std::vector<std::string>{directory_ + "/WorkUnits/MUSIC"});
}

// Letter case is ASCII's alone: in a single-byte locale such as KOI8-R the C
// library would take the UTF-8 names "Sã" (53 C3 A3) and "Só" (53 C3 B3)
// for one name, and leave the second work unit out.
TEST_F(WorkUnitTest, DiskScanTellsNamesApartWhateverTheLocale)
{
    const std::vector<std::string> names = {"S\xC3\xA3", "S\xC3\xB3"};
    std::stringstream log;
    for (const std::string& name : names) {
        FileUtility::CreateDirectories(directory_ + "/WorkUnits/" + name);
        ASSERT_TRUE(FileUtility::Copy(directory_ + "/WorkUnits/Music/Music.ksfgunit",
                                      directory_ + "/WorkUnits/" + name + "/" + name + ".ksfgunit", 0, log));
    }
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, "ru_RU.KOI8-R"))
        GTEST_SKIP() << "the ru_RU.KOI8-R locale is not installed (tools/install-deps.sh makes it)";
    KfProjectReader reader(&context_.Core());
    root_ = reader.LoadProject(projectPath_);
    std::setlocale(LC_CTYPE, previous.c_str());
    ASSERT_NE(root_, nullptr);
    for (const std::string& name : names)
        EXPECT_NE(Entry(name), nullptr) << name << "\n" << context_.Problems();
    EXPECT_TRUE(reader.GetSkippedWorkUnitFolders().empty());
}

// A folder name with a control character would be saved into the project's
// files, which the next load could not read: the folder is named and left
// out, and listed with the skipped folders, which fail the run.
TEST_F(WorkUnitTest, FolderNamesWithControlCharactersAreNamedAndLeftOut)
{
    const std::string bad = "Mu\x01sic";
    QDir units(QString::fromStdString(directory_ + "/WorkUnits"));
    ASSERT_TRUE(units.rename("Music", QString::fromStdString(bad)));
    const std::string badFolder = directory_ + "/WorkUnits/" + bad;
    ASSERT_TRUE(QFile::rename(QString::fromStdString(badFolder + "/Music.ksfgunit"),
                              QString::fromStdString(badFolder + "/" + bad + ".ksfgunit")));
    FileUtility::CreateDirectories(directory_ + "/WorkUnits/Levels/Sub\x02" "Folder");
    KfProjectReader reader(&context_.Core());
    root_ = reader.LoadProject(projectPath_);
    ASSERT_NE(root_, nullptr);
    for (const char* shown : {"Levels/Sub?Folder", "Mu?sic"}) {
        const std::string name = std::string(shown).substr(std::string(shown).rfind('/') + 1);
        EXPECT_TRUE(context_.HasLine(KfLogWarning, "[Reader] The work-unit folder \"" + directory_ + "/WorkUnits/" +
                                                       shown + "\" is skipped. The work unit name \"" + name +
                                                       "\" holds a control character and cannot be used as a "
                                                       "file name."))
            << shown << "\n"
            << context_.Problems();
    }
    EXPECT_EQ(reader.GetSkippedWorkUnitFolders(),
              (std::vector<std::string>{directory_ + "/WorkUnits/Levels/Sub\x02" "Folder", badFolder}));
    EXPECT_EQ(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/" + bad), nullptr);
    EXPECT_EQ(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/Levels/Sub\x02" "Folder"), nullptr);
}

// A link among the work-unit folders is named and left out, wherever it
// leads: the scan ends at once with the project's own work units.
TEST_F(WorkUnitTest, LinksAmongTheWorkUnitFoldersAreNotFollowed)
{
    ASSERT_TRUE(QFile::link(QString::fromStdString(directory_), QString::fromStdString(directory_ + "/WorkUnits/Up")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), QString::fromStdString(directory_ + "/WorkUnits/Levels/Top")));
    KfProjectReader reader(&context_.Core());
    root_ = reader.LoadProject(projectPath_);
    ASSERT_NE(root_, nullptr);
    EXPECT_EQ(KfSearchObjectUtility::GetAllWorkUnitFiles(root_).size(), 3u);
    EXPECT_EQ(ChildNamesMarkingEntries(Folder()),
              (std::vector<std::string>{"Levels", "Music (entry)", "Voices (entry)"}));
    const std::vector<std::string> links = {directory_ + "/WorkUnits/Levels/Top", directory_ + "/WorkUnits/Up"};
    EXPECT_EQ(reader.GetSkippedWorkUnitFolders(), links);
    for (const std::string& link : links) {
        EXPECT_TRUE(context_.HasLine(KfLogWarning, "[Reader] \"" + link +
                                                       "\" is a symbolic link: links in the work-unit folders are "
                                                       "not followed."))
            << context_.Problems();
    }
}

// A save ended between its steps leaves the unit file missing and its
// copies ("_tmp" new, "_bak" old) beside it: the newer copy that reads as a
// whole file takes the name back, with a warning. Newer by the save's steps,
// whatever the files' times say (a clock set back between two saves leaves
// the old copy with the later time). The work unit is never
// dropped: without a whole copy, or with only its material information
// left, it keeps its entry and the load says what is missing.
TEST_F(WorkUnitTest, AWorkUnitFileLostByAnInterruptedSaveComesBackFromWhatTheSaveLeft)
{
    const std::string unit = directory_ + "/WorkUnits/Music/Music.ksfgunit";
    const std::string old = QivTest::ReadFileBytes(unit);
    const std::string fresh = old + "<!-- new -->\n";
    const std::string cut = old.substr(0, old.size() / 2);
    struct Case {
        const char* what;
        const char* tmp; // "old", "new", "cut" or nullptr
        const char* bak;
        const char* restored; // what the unit file holds afterwards; nullptr: nothing
        // The old copy's time an hour after the new one's, not before.
        bool oldStampedLater = false;
    };
    const Case cases[] = {
        {"the new copy only", "new", nullptr, "new"},
        {"the old copy only", nullptr, "old", "old"},
        {"both, the new one whole", "new", "old", "new"},
        {"both, the new one whole, the old one stamped later", "new", "old", "new", true},
        {"both, the new one cut short", "cut", "old", "old"},
        {"both, the new one cut short, the old one stamped later", "cut", "old", "old", true},
        {"no whole copy", "cut", "cut", nullptr},
    };
    auto bytesOf = [&](const std::string& which) { return which == "old" ? old : which == "new" ? fresh : cut; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const std::string project = QivTest::CopySampleProject(folder);
        const std::string path = FileUtility::GetDirectoryPath(project) + "/WorkUnits/Music/Music.ksfgunit";
        ASSERT_TRUE(FileUtility::DeleteFile(path, false));
        if (c.bak) {
            ASSERT_TRUE(FileUtility::WriteTextFile(bytesOf(c.bak), path + "_bak", "UTF-8", false));
            const auto written = std::filesystem::last_write_time(path + "_bak");
            std::filesystem::last_write_time(path + "_bak", c.oldStampedLater ? written + std::chrono::hours(1)
                                                                              : written - std::chrono::hours(1));
        }
        if (c.tmp) {
            ASSERT_TRUE(FileUtility::WriteTextFile(bytesOf(c.tmp), path + "_tmp", "UTF-8", false));
        }
        QivTest::ProjectTestContext context;
        KfProjectReader reader(&context.Core());
        KfOoKestoForgeV2Root* root = reader.LoadProject(project);
        ASSERT_NE(root, nullptr);
        auto* entry = dynamic_cast<KfOoWorkUnitFile*>(Qivx::Selka::FindObjectByPath(root, "WorkUnits/Music"));
        ASSERT_NE(entry, nullptr);
        if (c.restored) {
            EXPECT_EQ(QivTest::ReadFileBytes(path), bytesOf(c.restored));
            EXPECT_TRUE(context.HasLine(KfLogWarning,
                                        "[Reader] \"" + path + "\" was missing: a save that did not end left \"" +
                                            path + (c.restored == std::string(c.tmp ? c.tmp : "") ? "_tmp" : "_bak") +
                                            "\", which now takes its place."))
                << context.Problems();
            KfWorkUnitUtility units(&context.Core(), {}, {});
            EXPECT_EQ(units.IncludeWorkUnits({entry}).size(), 1u) << context.Problems();
        } else {
            EXPECT_FALSE(FileUtility::Exists(path));
            const std::vector<std::string> errors = context.LinesOfLevel(KfLogError);
            ASSERT_EQ(errors.size(), 1u) << context.Problems();
            EXPECT_EQ(errors[0].rfind("[Reader] \"" + path + "\" is missing, and what a save that did not end left of "
                                                              "it cannot be read: ",
                                      0),
                      0u)
                << errors[0];
        }
    }

    // Its material information alone left: the entry stays, the file is named.
    ASSERT_TRUE(FileUtility::DeleteFile(directory_ + "/WorkUnits/Voices/Voices.ksfgunit", false));
    KfProjectReader reader(&context_.Core());
    root_ = reader.LoadProject(projectPath_);
    ASSERT_NE(Entry("Voices"), nullptr);
    EXPECT_TRUE(context_.HasLine(KfLogError, "[Reader] The work unit file \"" + directory_ +
                                                 "/WorkUnits/Voices/Voices.ksfgunit\" is missing."))
        << context_.Problems();
}

// A work unit on disk that is not loaded, or failed to load, has its files
// marked: no save writes them, and no new work unit takes its name.
TEST_F(WorkUnitTest, WorkUnitsNotLoadedAreKeptFromEverySave)
{
    const std::string unit = directory_ + "/WorkUnits/Voices/Voices.ksfgunit";
    const std::string materials = directory_ + "/WorkUnits/Voices/Voices.materialinfo";
    const KfProjectFileMarks& marks = context_.Core().GetFileMarks();
    Load();
    EXPECT_EQ(marks.GetMark(unit), KfProjectFileMarks::kNotLoaded);
    EXPECT_EQ(marks.GetMark(materials), KfProjectFileMarks::kNotLoaded);
    EXPECT_EQ(KfProjectGenerator(&context_.Core()).CreateWorkUnit(Folder(), "voices", true, nullptr), nullptr);
    EXPECT_TRUE(context_.HasLine(KfLogError, "Failed to create WorkUnit. \"voices\" exists on disk but is not "
                                             "loaded: its files are kept as they are."))
        << context_.Problems();

    KfWorkUnitUtility units(&context_.Core(), {}, {});
    std::vector<KfOoWorkUnit*> loaded = units.IncludeWorkUnits({Entry("Voices")});
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(marks.GetMark(unit), 0);
    EXPECT_EQ(marks.GetMark(materials), 0);
    units.ExcludeWorkUnits(loaded);
    EXPECT_EQ(marks.GetMark(unit), KfProjectFileMarks::kNotLoaded);

    // A file that cannot be read stays marked after the failed inclusion,
    // and the reason is given.
    ASSERT_TRUE(FileUtility::WriteTextFile("<?xml version=\"1.0\"?>\n<!DOCTYPE SelkaTrees>\n<SelkaTrees/>\n", unit,
                                           "UTF-8", false));
    context_.ClearLines();
    EXPECT_TRUE(units.IncludeWorkUnits({Entry("Voices")}).empty());
    EXPECT_EQ(marks.GetMark(unit), KfProjectFileMarks::kNotLoaded);
    EXPECT_TRUE(context_.HasLine(KfLogError,
                                 "[Reader] \"" + unit + "\": line 2: document type declarations are not allowed"))
        << context_.Problems();
}

TEST_F(WorkUnitTest, FilesOfARenamedFolderAreRenamedButNeverOverAnother)
{
    std::stringstream log;
    ASSERT_TRUE(FileUtility::RenameFile(directory_ + "/WorkUnits/Voices", directory_ + "/WorkUnits/Speech", log));
    Load();
    KfWorkUnitUtility units(&context_.Core(), {}, {});
    std::vector<KfOoWorkUnit*> loaded = units.IncludeWorkUnits({Entry("Speech")});
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetName(), "Speech");
    EXPECT_TRUE(loaded[0]->GetIsEdited());
    const std::string speech = directory_ + "/WorkUnits/Speech/";
    EXPECT_TRUE(FileUtility::Exists(speech + "Speech.ksfgunit"));
    EXPECT_TRUE(FileUtility::Exists(speech + "Speech.materialinfo"));
    EXPECT_FALSE(FileUtility::Exists(speech + "Voices.ksfgunit"));
    EXPECT_TRUE(context_.HasLine(KfLogInfo, "[Reader] Changing Work Unit File Name \"" + speech + "Voices.ksfgunit > " +
                                                speech + "Speech.ksfgunit\""));

    // A second unit file under the old name: the expected name is taken.
    ASSERT_TRUE(FileUtility::Copy(speech + "Speech.ksfgunit", speech + "Voices.ksfgunit", 0, log));
    const std::string before = FileUtility::GetFileMd5Hash(speech + "Speech.ksfgunit");
    units.ExcludeWorkUnits(loaded);
    context_.ClearLines();
    ASSERT_EQ(units.IncludeWorkUnits({Entry("Speech")}).size(), 1u);
    EXPECT_TRUE(FileUtility::Exists(speech + "Voices.ksfgunit"));
    EXPECT_EQ(FileUtility::GetFileMd5Hash(speech + "Speech.ksfgunit"), before);
    ASSERT_EQ(context_.LinesOfLevel(KfLogError).size(), 1u) << context_.Problems();
    EXPECT_NE(context_.LinesOfLevel(KfLogError)[0].find("Both files are kept"), std::string::npos);
}

TEST_F(WorkUnitTest, MaterialInformationBelongsToTheWorkUnitThatKeepsItsOwn)
{
    Load();
    KfWorkUnitUtility units(&context_.Core(), {}, {});
    ASSERT_TRUE(units.IncludeAllWorkUnits(Folder()));
    auto* plain = QivTest::AddChild<KfOoWorkUnit>(Folder(), "Extra");
    auto* owner = QivTest::AddChild<KfOoWorkUnit>(Folder(), "Extra");
    owner->SetUsedMaterialFlag(true);
    auto* file = QivTest::AddChild<KfOoMaterialInfoFile>(Folder(), "Extra_MaterialInfo");
    auto* waveform = QivTest::AddChild<KfOoWaveform>(QivTest::AddChild<KfOoWaveformFolder>(file, "Root"), "a.wav");
    EXPECT_EQ(units.FindWorkUnitOfMaterialInfo(file), owner);
    EXPECT_NE(units.FindWorkUnitOfMaterialInfo(file), plain);
    EXPECT_EQ(KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(waveform), std::make_pair(file, owner));
    Selka2Object* cue = Qivx::Selka::FindObjectByPath(root_, "WorkUnits/Music/CueSheetFolder/BGM/Title");
    EXPECT_EQ(KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(cue).first, KfSearchObjectUtility::GetMaterialInfoFile(root_));
    std::vector<std::string> names = units.GetWorkUnitNames(true);
    EXPECT_EQ(names, (std::vector<std::string>{"EXTRA", "EXTRA", "FOREST", "MUSIC", "VOICES"}));
}

TEST_F(WorkUnitTest, EntryNamesThatWouldLeaveTheFolderAreRefused)
{
    Load();
    KfWorkUnitUtility units(&context_.Core(), {}, {});
    auto* escape = KfProjectGenerator(&context_.Core()).CreateWorkUnitFile(Folder(), "..");
    ASSERT_NE(escape, nullptr);
    EXPECT_TRUE(units.IncludeWorkUnits({escape}).empty());
    EXPECT_EQ(context_.LinesOfLevel(KfLogError).size(), 2u) << context_.Problems();
    EXPECT_NE(context_.Problems().find("\"..\""), std::string::npos);
}

} // namespace
