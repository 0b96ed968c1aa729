#include "project/KfProjectFileSync.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "tests/project/ProjectSaveTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::SprockQt::FileUtility;
using Plan = KfProjectFileSyncManager::CopyPlan;

void Touch(const std::string& path, const std::string& text = "x")
{
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(path));
    ASSERT_TRUE(FileUtility::WriteTextFile(text, path, "UTF-8", false)) << path;
}

class CopyPlanTest : public ::testing::Test {
protected:
    std::string In(const std::string& relative) const { return dir_.path().toStdString() + "/" + relative; }
    QTemporaryDir dir_;
};

TEST_F(CopyPlanTest, KeepsTheFolderShapePlansEachFileOnceAndSkipsUnsupportedNames)
{
    Touch(In("drop/Top/Sub/deep.wav"));
    Touch(In("drop/Top/loop.AIF"));
    Touch(In("drop/Top/readme.txt"));
    Touch(In("drop/Texts/notes.txt"));
    Touch(In("drop/A.WAV"));
    Touch(In("drop/noextension"));
    Touch(In("drop/song.mid"));
    const Plan plan = KfProjectFileSyncManager::MakeCopySrcDstPathMapWithChildren(
        {In("drop/Top"), In("drop/Top/Sub/deep.wav"), In("drop/A.WAV"), In("drop/noextension"),
         In("drop/Texts"), In("drop/song.mid")},
        "/dest");
    const Plan expected{{In("drop/A.WAV"), "/dest/A.WAV"},
                        {In("drop/Texts"), "/dest/Texts"},
                        {In("drop/Top/Sub/deep.wav"), "/dest/Top/Sub/deep.wav"},
                        {In("drop/Top/loop.AIF"), "/dest/Top/loop.AIF"},
                        {In("drop/song.mid"), "/dest/song.mid"}};
    EXPECT_EQ(plan, expected);
}

TEST_F(CopyPlanTest, CopiesEveryEntryReportingProgressBeforeEachAlsoAfterAFailure)
{
    Touch(In("src/a.wav"), "a");
    Touch(In("src/c.wav"), "c");
    const Plan plan{{In("src/a.wav"), In("dst/a.wav")},
                    {In("src/b.wav"), In("dst/b.wav")},
                    {In("src/c.wav"), In("dst/sub/c.wav")}};
    QivTest::ProjectTestContext context;
    std::vector<std::pair<int, int>> calls;
    KfProjectFileSyncManager(&context.Core()).AddExternalFileAndFolders(plan, [&](int index, int count) {
        calls.emplace_back(index, count);
    });
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    EXPECT_EQ(FileUtility::ReadTextFile(In("dst/sub/c.wav"), "UTF-8"), "c");
    EXPECT_TRUE(context.HasLine(KfLogError, "Failed to copy \"" + In("dst/b.wav") + "\"")) << context.Problems();
}

class MaterialFolderPlanTest : public ::testing::Test {
protected:
    std::string Materials() const { return project_.Directory() + "/Materials"; }
    Selka2Object* Music() const { return project_.At("MaterialInfoFolder/SampleGame/MaterialRootFolder/Music"); }
    QivTest::LoadedSampleProject project_;
    QTemporaryDir dir_;
};

TEST_F(MaterialFolderPlanTest, DropsMissingSourcesAndRegisteredFilesWithTheSameBytes)
{
    KfProjectFileSyncManager sync(&project_.Context().Core());
    const auto* registered = dynamic_cast<KfOoWaveform*>(Qivx::Selka::FindChildOf<KfOoWaveform>(Music(), true));
    ASSERT_NE(registered, nullptr);
    const std::string name = FileUtility::GetFileName(registered->GetSrcFileAbsolutePath());
    const std::string same = dir_.path().toStdString() + "/" + name;
    ASSERT_TRUE(FileUtility::WriteAllBytes(same, FileUtility::ReadAllBytes(registered->GetSrcFileAbsolutePath())));
    const std::string missing = dir_.path().toStdString() + "/gone.wav";

    EXPECT_TRUE(sync.TryAddExternalFilesAndFolders({same, missing}, Music()).empty());
    EXPECT_TRUE(project_.Context().HasLine(KfLogError, "File contents are identical.\"" +
                                                           registered->GetSrcFileAbsolutePath() + "\""));
    EXPECT_TRUE(project_.Context().HasLine(KfLogError, "Original waveform does not exist. \"" + missing + "\""));

    // Other bytes under a registered name are planned: the copy replaces it.
    Touch(same, "other");
    EXPECT_EQ(sync.TryAddExternalFilesAndFolders({same}, Music()),
              (Plan{{same, std::string(registered->GetSrcFileAbsolutePath())}}));
    EXPECT_FALSE(sync.CanAddExternalFilesAndFolders({same}, nullptr));
    EXPECT_TRUE(project_.Context().HasLine(KfLogError, "Destination Material folder is not specified."));
}

TEST_F(MaterialFolderPlanTest, FindsTheProjectFileOfTheProjectBelowTheRoot)
{
    const std::string path = KfProjectFileSyncManager(&project_.Context().Core()).GetProjectFilePath();
    EXPECT_EQ(FileUtility::GetDirectoryPath(path), project_.Directory());
    QivTest::ProjectTestContext empty;
    EXPECT_EQ(KfProjectFileSyncManager(&empty.Core()).GetProjectFilePath(), "");
}

// A waveform moved to a folder that is the same folder on disk (a link to
// it) is already where it goes: its file stays, though the two paths are
// spelt apart and the destination "holds the same bytes".
TEST_F(MaterialFolderPlanTest, AMoveIntoTheSameFolderSpeltThroughALinkKeepsTheFile)
{
    auto* waveform = dynamic_cast<KfOoWaveform*>(Qivx::Selka::FindChildOf<KfOoWaveform>(Music(), false));
    ASSERT_NE(waveform, nullptr);
    const std::string source = Materials() + "/Music/" + waveform->GetName();
    ASSERT_TRUE(FileUtility::Exists(source)) << source;
    const std::vector<unsigned char> bytes = FileUtility::ReadAllBytes(source);
    ASSERT_TRUE(QFile::link(QString::fromStdString(Materials() + "/Music"),
                            QString::fromStdString(Materials() + "/Alias")));
    auto* alias = new KfOoWaveformSubFolder();
    alias->SetName("Alias");
    Qivx::Selka::AppendChild(Music()->GetParent(), alias);

    KfProjectFileSyncManager sync(&project_.Context().Core());
    EXPECT_TRUE(sync.MoveWaveformFileAndSubFolders({waveform}, alias, Music())) << project_.Context().Problems();
    ASSERT_TRUE(FileUtility::Exists(source)) << source;
    EXPECT_EQ(FileUtility::ReadAllBytes(source), bytes);
}

// A waveform moved into another folder takes its lip-sync file along; one
// without a lip-sync file moves alone.
TEST_F(MaterialFolderPlanTest, AMovedWaveformTakesItsLipSyncFileAlong)
{
    std::vector<KfOoWaveform*> waveforms;
    for (Selka2Object* child : Music()->GetChildren())
        if (auto* waveform = dynamic_cast<KfOoWaveform*>(child))
            waveforms.push_back(waveform);
    ASSERT_GE(waveforms.size(), 2u);
    KfOoWaveform* speaking = waveforms[0];
    KfOoWaveform* silent = waveforms[1];
    speaking->SetLipSyncJsonFileName(GetLipSyncJsonFileName(speaking->GetName()));
    const std::string lipSync = speaking->GetLipSyncJsonFilePath();
    ASSERT_FALSE(lipSync.empty());
    Touch(lipSync, "{\"mouth\":[]}");
    FileUtility::CreateDirectories(Materials() + "/Voices");
    auto* voices = new KfOoWaveformSubFolder();
    voices->SetName("Voices");
    Qivx::Selka::AppendChild(Music()->GetParent(), voices);

    KfProjectFileSyncManager sync(&project_.Context().Core());
    EXPECT_TRUE(sync.MoveWaveformFileAndSubFolders({speaking, silent}, voices, Music())) << project_.Context().Problems();
    for (const KfOoWaveform* waveform : {speaking, silent})
        EXPECT_TRUE(FileUtility::Exists(Materials() + "/Voices/" + waveform->GetName())) << waveform->GetName();
    EXPECT_FALSE(FileUtility::Exists(lipSync));
    EXPECT_EQ(FileUtility::ReadTextFile(Materials() + "/Voices/" + FileUtility::GetFileName(lipSync), "UTF-8"),
              "{\"mouth\":[]}");
    EXPECT_FALSE(FileUtility::Exists(Materials() + "/Voices/" + GetLipSyncJsonFileName(silent->GetName())));
}

// Another lip-sync file of that name in the new folder is no copy of the
// moved one: the move is refused and both files stay as they are.
TEST_F(MaterialFolderPlanTest, ALipSyncFileOfThatNameInTheNewFolderRefusesTheMove)
{
    auto* speaking = Qivx::Selka::FindChildOf<KfOoWaveform>(Music(), false);
    ASSERT_NE(speaking, nullptr);
    speaking->SetLipSyncJsonFileName(GetLipSyncJsonFileName(speaking->GetName()));
    const std::string lipSync = speaking->GetLipSyncJsonFilePath();
    ASSERT_FALSE(lipSync.empty());
    Touch(lipSync, "{\"mouth\":[1]}");
    const std::string other = Materials() + "/Voices/" + FileUtility::GetFileName(lipSync);
    Touch(other, "{\"mouth\":[2]}");
    auto* voices = new KfOoWaveformSubFolder();
    voices->SetName("Voices");
    Qivx::Selka::AppendChild(Music()->GetParent(), voices);

    KfProjectFileSyncManager sync(&project_.Context().Core());
    EXPECT_FALSE(sync.CanMoveWaveformFileAndSubFolders({speaking}, voices, Music()));
    EXPECT_FALSE(sync.MoveWaveformFileAndSubFolders({speaking}, voices, Music()));
    const auto bytes = [](const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); };
    EXPECT_EQ(FileUtility::ReadAllBytes(lipSync), bytes("{\"mouth\":[1]}"));
    EXPECT_EQ(FileUtility::ReadAllBytes(other), bytes("{\"mouth\":[2]}"));
    EXPECT_TRUE(FileUtility::Exists(speaking->GetSrcFileAbsolutePath()));
    EXPECT_FALSE(FileUtility::Exists(Materials() + "/Voices/" + speaking->GetName()));
    EXPECT_TRUE(project_.Context().HasLine(KfLogError, "Failed to move \"" + other + "\""))
        << project_.Context().Problems();
}

} // namespace
