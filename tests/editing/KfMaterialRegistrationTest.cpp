#include "editing/KfMaterialRegistration.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "platform/file/ReplacingFile.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "tests/project/ProjectSaveTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::SprockQt::FileUtility;

class MaterialRegistrationTest : public ::testing::Test {
protected:
    KfCoreManager& Core() { return project_.Context().Core(); }
    std::string Materials() const { return project_.Directory() + "/Materials"; }
    Selka2Object* Music() const { return project_.At("MaterialInfoFolder/SampleGame/MaterialRootFolder/Music"); }
    // A copy of a sample waveform outside the project.
    std::string Outside(const std::string& name)
    {
        const std::string path = dir_.path().toStdString() + "/" + name;
        FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(path));
        EXPECT_TRUE(FileUtility::WriteAllBytes(path, FileUtility::ReadAllBytes(Materials() + "/Music/title_theme.wav")));
        return path;
    }
    std::vector<std::string> Names(const std::vector<Selka2Object*>& objects)
    {
        std::vector<std::string> names;
        for (Selka2Object* object : objects)
            names.push_back(object->GetName());
        return names;
    }

    QivTest::LoadedSampleProject project_;
    QTemporaryDir dir_;
};

TEST_F(MaterialRegistrationTest, CopiesIntoTheFolderAndAnswersTheMaterials)
{
    const auto result = Utils::RegisterMaterial(&Core(), Music(), std::vector<std::string>{Outside("new.wav")}, nullptr);
    ASSERT_EQ(Names(result), std::vector<std::string>{"new.wav"}) << project_.Context().Problems();
    EXPECT_EQ(result[0]->GetParent(), Music());
    EXPECT_EQ(dynamic_cast<KfOoWaveform*>(result[0])->GetSrcFileAbsolutePath(), Materials() + "/Music/new.wav");
    EXPECT_TRUE(FileUtility::Exists(Materials() + "/Music/new.wav"));

    // Registering the file where it already lies is no conflict.
    const std::string placed = Materials() + "/Music/placed.wav";
    ASSERT_TRUE(FileUtility::WriteAllBytes(placed, FileUtility::ReadAllBytes(Outside("x.wav"))));
    EXPECT_EQ(Names(Utils::RegisterMaterial(&Core(), Music(), std::vector<std::string>{placed}, nullptr)),
              std::vector<std::string>{"placed.wav"})
        << project_.Context().Problems();
}

TEST_F(MaterialRegistrationTest, AFileWhereItLiesIsNoConflictUnderAnySpellingOfItsFolder)
{
    const std::vector<unsigned char> bytes = FileUtility::ReadAllBytes(Outside("x.wav"));
    const std::string link = dir_.path().toStdString() + "/music-link";
    ASSERT_TRUE(QFile::link(QString::fromStdString(Materials() + "/Music"), QString::fromStdString(link)));
    const struct {
        std::string name;
        std::string folder;
    } cases[] = {{"dotted.wav", Materials() + "/Music/."}, {"linked.wav", link}};
    for (const auto& c : cases) {
        const std::string placed = Materials() + "/Music/" + c.name;
        ASSERT_TRUE(FileUtility::WriteAllBytes(placed, bytes));
        project_.Context().ClearLines();
        EXPECT_EQ(Names(Utils::RegisterMaterial(&Core(), Music(), std::vector<std::string>{c.folder + "/" + c.name},
                                                nullptr)),
                  std::vector<std::string>{c.name})
            << project_.Context().Problems();
        EXPECT_EQ(FileUtility::ReadAllBytes(placed), bytes) << c.name;
    }
}

TEST_F(MaterialRegistrationTest, OneConflictAmongTenRegistersNone)
{
    std::vector<std::string> files;
    for (int i = 0; i < 9; ++i)
        files.push_back(Outside("batch" + std::to_string(i) + ".wav"));
    const std::string clash = Outside("other/forest_ambience.wav");
    ASSERT_TRUE(FileUtility::WriteTextFile("different", clash, "UTF-8", false));
    files.push_back(clash);
    EXPECT_TRUE(Utils::RegisterMaterial(&Core(), Music(), files, nullptr).empty());
    EXPECT_EQ(project_.Context().LinesOfLevel(KfLogError),
              (std::vector<std::string>{"Specified file already exists.", Materials() + "/Music/forest_ambience.wav"}));
    EXPECT_FALSE(FileUtility::Exists(Materials() + "/Music/batch0.wav"));
    EXPECT_NE(FileUtility::ReadTextFile(Materials() + "/Music/forest_ambience.wav", "UTF-8"), "different");
}

TEST_F(MaterialRegistrationTest, FindsTheTargetFolderFromTheParent)
{
    Selka2Object* cueSheet = project_.Named("ForestSE");
    const auto viaSheet =
        Utils::RegisterMaterial(&Core(), cueSheet, std::vector<std::string>{Outside("sheet.wav")}, nullptr);
    ASSERT_EQ(Names(viaSheet), std::vector<std::string>{"sheet.wav"}) << project_.Context().Problems();
    EXPECT_EQ(viaSheet[0]->GetParent()->GetName(), "MaterialRootFolder");
    EXPECT_TRUE(FileUtility::Exists(Materials() + "/sheet.wav"));
    EXPECT_NE(Qivx::Selka::FindChildIf(
                  cueSheet,
                  Qivx::Selka::NodePredicate([](Selka2Object* o) { return dynamic_cast<KfOoCueSynthCue*>(o) != nullptr &&
                                                                          o->GetName().find("sheet") == 0; }),
                  true),
              nullptr);

    auto* cueFolder = QivTest::AddChild<KfOoCueFolder>(cueSheet, "Folder");
    for (Selka2Object* refused : {static_cast<Selka2Object*>(cueFolder), project_.Named("title_theme.wav")}) {
        project_.Context().ClearLines();
        EXPECT_TRUE(
            Utils::RegisterMaterial(&Core(), refused, std::vector<std::string>{Outside("no.wav")}, nullptr).empty());
        EXPECT_EQ(project_.Context().LinesOfLevel(KfLogError),
                  std::vector<std::string>{"[RegisterMaterial] Target Waveform Dir is not found."});
    }
}

TEST_F(MaterialRegistrationTest, ADirectoryRegisteredIntoACueSheetBecomesACueFolder)
{
    Outside("Steps/grass.wav");
    Outside("Steps/Wet/puddle.wav");
    Selka2Object* cueSheet = project_.Named("ForestSE");
    const auto made = Utils::RegisterMaterial(
        &Core(), cueSheet, std::vector<std::string>{dir_.path().toStdString() + "/Steps/"}, nullptr);
    ASSERT_FALSE(made.empty()) << project_.Context().Problems();
    EXPECT_TRUE(FileUtility::Exists(Materials() + "/Steps/Wet/puddle.wav"));

    Selka2Object* folder = Qivx::Selka::FindChildByName(cueSheet, "Steps");
    ASSERT_NE(dynamic_cast<KfOoCueFolder*>(folder), nullptr) << project_.Context().Problems();
    auto cueNamed = [](Selka2Object* parent, const std::string& prefix) {
        return Qivx::Selka::FindChildIf(parent, Qivx::Selka::NodePredicate([&](Selka2Object* o) {
                                            return dynamic_cast<KfOoCueSynthCue*>(o) != nullptr &&
                                                   o->GetName().find(prefix) == 0;
                                        }),
                                        true);
    };
    EXPECT_NE(cueNamed(folder, "grass"), nullptr);
    EXPECT_NE(cueNamed(folder, "puddle"), nullptr);
}

TEST_F(MaterialRegistrationTest, AFileTheNameRulesRefuseIsReportedAndTheOthersRegistered)
{
    const std::string bad = Outside("a:b.wav");
    const auto result =
        Utils::RegisterMaterial(&Core(), Music(), std::vector<std::string>{bad, Outside("good.wav")}, nullptr);
    EXPECT_EQ(Names(result), std::vector<std::string>{"good.wav"});
    EXPECT_TRUE(project_.Context().HasLine(
        KfLogError, "[RegisterMaterial] The name cannot be a material name. \"" + bad + "\""));
    EXPECT_FALSE(FileUtility::Exists(Materials() + "/Music/a:b.wav"));
}

TEST_F(MaterialRegistrationTest, AFileTheCopyDidNotPlaceBecomesNoMaterial)
{
    // The disk fills while the second file is copied: the first is
    // registered, the second names no file and is no material.
    const std::string kept = Outside("kept.wav");
    const std::string lost = Outside("lost.wav");
    Qivx::Platform::SetWriteFaultForTests({"/Music/lost.wav", ENOSPC, 0, false});
    const auto result = Utils::RegisterMaterial(&Core(), Music(), std::vector<std::string>{kept, lost}, nullptr);
    Qivx::Platform::ClearWriteFaultForTests();
    EXPECT_EQ(Names(result), std::vector<std::string>{"kept.wav"}) << project_.Context().Problems();
    EXPECT_FALSE(FileUtility::Exists(Materials() + "/Music/lost.wav"));
    EXPECT_EQ(Qivx::Selka::FindChildByName(Music(), "lost.wav"), nullptr);
    EXPECT_TRUE(project_.Context().HasLine(KfLogError, "Failed to copy \"" + Materials() + "/Music/lost.wav\""))
        << project_.Context().Problems();

    // Alone, it registers nothing: the caller is told of no material.
    Qivx::Platform::SetWriteFaultForTests({"/Music/lost.wav", ENOSPC, 0, false});
    EXPECT_TRUE(Utils::RegisterMaterial(&Core(), Music(), std::vector<std::string>{lost}, nullptr).empty());
    Qivx::Platform::ClearWriteFaultForTests();
    EXPECT_EQ(Qivx::Selka::FindChildByName(Music(), "lost.wav"), nullptr);
}

TEST_F(MaterialRegistrationTest, PicksUpDroppedFilesAndDirectories)
{
    ASSERT_TRUE(FileUtility::WriteAllBytes(Materials() + "/Music/dropped.wav",
                                           FileUtility::ReadAllBytes(Materials() + "/Music/title_theme.wav")));
    FileUtility::CreateDirectories(Materials() + "/Music/Empty/Deeper");
    EXPECT_FALSE(Utils::RegisterUnregisteredMaterials({}, &Core()));
    ASSERT_TRUE(Utils::RegisterUnregisteredMaterials({Music()}, &Core()));
    EXPECT_NE(Qivx::Selka::FindChildByName(Music(), "dropped.wav"), nullptr) << project_.Context().Problems();
    ASSERT_TRUE(Utils::CreateSubFoldersFromDirectories({Music()}, &Core()));
    Selka2Object* empty = Qivx::Selka::FindChildByName(Music(), "Empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(Qivx::Selka::FindChildByName(empty, "Deeper"), nullptr);
    EXPECT_FALSE(Utils::CreateSubFoldersFromDirectories({project_.Named("ForestSE")}, &Core()));

    // A rescan marks the sub-folders named after a language's reference
    // folder, and their parent as a language root.
    KfOoGlobalFolder* global = KfSearchObjectUtility::GetGlobalFolder(Core().GetRootObject());
    ASSERT_NE(global, nullptr);
    auto* languages = Qivx::Selka::FindChildOf<KfOoLanguageSettingFolder>(global, false);
    if (!languages) {
        languages = new KfOoLanguageSettingFolder();
        languages->SetName("LanguageSettingFolder");
        Qivx::Selka::AppendChild(global, languages);
    }
    auto* french = new KfOoLanguageSetting();
    french->SetName("fr");
    french->SetReferenceFolderName("Empty");
    Qivx::Selka::AppendChild(languages, french);
    ASSERT_TRUE(Utils::RegisterUnregisteredMaterials({Music()}, &Core()));
    auto* emptyFolder = static_cast<KfOoWaveformFolder*>(empty);
    auto* music = static_cast<KfOoWaveformFolder*>(Music());
    EXPECT_TRUE(emptyFolder->GetLanguageUseFlag());
    EXPECT_EQ(emptyFolder->GetLanguageInfoString(), "fr");
    EXPECT_TRUE(music->GetLanguageUseFlag());
    EXPECT_EQ(music->GetLanguageInfoString(), "Language Root");
}

} // namespace
