#include "app/CommandlineBuildManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>

#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectManagementComponent.h"
#include "project/core/KfCoreManager.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

// The CSV steps on a loaded copy of the sample project, with every work
// unit included; the build manager starts in the folder above the copy.
class CommandlineCsvStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
        fs::copy(fs::path(fixtures ? fixtures : "tests/fixtures") / "../../examples/SampleGame", Work() / "SampleGame",
                 fs::copy_options::recursive);
        core.Initialize();
        core.RegisterComponent(&projectManagement);
        core.SetLogSink([this](int level, const std::string& text) { lines.emplace_back(level, text); });
    }
    void TearDown() override
    {
        core.SetLogSink({});
        core.ClearAndDeleteRoot();
        core.UnregisterComponent(&projectManagement);
        core.Shutdown();
    }

    fs::path Work() const { return fs::path(work.path().toStdString()); }

    // Parses and loads; the steps are left to the test.
    CommandlineBuildManager& Load(std::vector<std::string> options)
    {
        options.insert(options.begin(), {"SampleGame/SampleGame.ksfgproject", "-workunitall", "-nobuild"});
        request = std::make_unique<CommandlineBuildManager>(&core, Work().string());
        EXPECT_TRUE(request->ParseArguments(options));
        EXPECT_TRUE(request->LoadProject());
        EXPECT_TRUE(request->PrepareWorkUnits());
        lines.clear();
        return *request;
    }

    Selka2Object* At(const std::string& path) { return Qivx::Selka::FindObjectByPath(request->GetProjectRoot(), path); }
    bool Logged(int level, const std::string& text) const
    {
        for (const auto& line : lines)
            if (line.first == level && line.second == text)
                return true;
        return false;
    }

    QTemporaryDir work;
    KfCoreManager core;
    KfProjectManageComponent projectManagement;
    std::unique_ptr<CommandlineBuildManager> request;
    std::vector<std::pair<int, std::string>> lines;
};

TEST_F(CommandlineCsvStepTest, TopFolderIsNotReadAndEmptyPartsAreDropped)
{
    CommandlineBuildManager& run = Load({"-importcuesheetcsv", "SampleGame/Csv/Jingles.csv,Music/AnyName/,"
                                                               "SampleGame/Csv/Jingles.csv,Music//CueSheetFolder//Sub"});
    ASSERT_TRUE(run.ImportCueSheetCsv());
    EXPECT_NE(dynamic_cast<KfOoCueSheet*>(At("WorkUnits/Music/CueSheetFolder/Jingles")), nullptr);
    EXPECT_NE(dynamic_cast<KfOoCueSheetSubFolder*>(At("WorkUnits/Music/CueSheetFolder/Sub")), nullptr);
    EXPECT_NE(dynamic_cast<KfOoCueSheet*>(At("WorkUnits/Music/CueSheetFolder/Sub/Jingles")), nullptr);
    EXPECT_TRUE(dynamic_cast<KfOoWorkUnit*>(At("WorkUnits/Music"))->GetIsEdited());
}

TEST_F(CommandlineCsvStepTest, AfterAFailedPairLaterDestinationsAreMadeButNotImported)
{
    CommandlineBuildManager& run = Load({"-importcuesheetcsv", "SampleGame/Csv/Missing.csv,Music/CueSheetFolder/,"
                                                               "SampleGame/Csv/Jingles.csv,Fresh/CueSheetFolder/Deep"});
    EXPECT_FALSE(run.ImportCueSheetCsv());
    auto* fresh = dynamic_cast<KfOoWorkUnit*>(At("WorkUnits/Fresh"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->GetIsEdited());
    EXPECT_TRUE(fresh->GetUsedMaterialFlag());
    Selka2Object* deep = At("WorkUnits/Fresh/CueSheetFolder/Deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->GetFirstChild(), nullptr);
    EXPECT_TRUE(Logged(0, "[CueSheet CSV Import] Import Destination WorkUnit Name : \"Fresh\""));
}

TEST_F(CommandlineCsvStepTest, MaterialFoldersLandInTheWorkUnitsOwnMaterialsAndOnDisk)
{
    CommandlineBuildManager& run =
        Load({"-importmaterialcsv", "SampleGame/Csv/Ambience_sjis.csv,Voices/MaterialRootFolder/Imported"});
    ASSERT_TRUE(run.ImportMaterialCsv());
    EXPECT_TRUE(Logged(0, "[Import Material CSV] Import Destination WorkUnit Name : \"Voices\""));
    EXPECT_NE(At("WorkUnits/Voices_MaterialInfo/MaterialRootFolder/Imported/Ambience/Forest"), nullptr);
    EXPECT_TRUE(fs::is_directory(Work() / "SampleGame/WorkUnits/Voices/Materials/Imported/Ambience/River"));
    // The project's own materials are untouched.
    EXPECT_FALSE(fs::exists(Work() / "SampleGame/Materials/Ambience"));
}

// References the load could not resolve stay stored paths in the unit: the
// relink after an import into it reports them again, as the load did.
TEST_F(CommandlineCsvStepTest, ImportReportsTheUnitsUnresolvedReferencesAgain)
{
    const fs::path unitFile = Work() / "SampleGame/WorkUnits/Music/Music.ksfgunit";
    std::string text;
    {
        std::ifstream in(unitFile, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto replace = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("SelkaName=\"Title\" CueID=\"1\"",
            "SelkaName=\"Title\" CueID=\"1\" "
            "DefaultSelectorLabel=\"/QivKestoForgeV2Root/GlobalSettings/SelectorFolder/NoSelector/NoLabel\"");
    replace("VoiceLimitGroups/Solo\"", "VoiceLimitGroups/Nobody\"");
    const std::string categories = "/QivKestoForgeV2Root/GlobalSettings/Categories/Sound/";
    replace("SelkaName=\"ForestAmbience\"", "SelkaName=\"ForestAmbience\" Category0=\"" + categories + "SE\"");
    replace("SelkaName=\"TitleMemory\" CueID=\"3\"",
            "SelkaName=\"TitleMemory\" CueID=\"3\" Category1=\"" + categories + "Gone\"");
    std::ofstream(unitFile, std::ios::binary) << text;

    CommandlineBuildManager& run = Load({"-importcuesheetcsv", "SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/"});
    auto* forest = dynamic_cast<KfOoCueSynthCue*>(At("WorkUnits/Music/CueSheetFolder/BGM/ForestAmbience"));
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(forest->GetCategory0(), At("GlobalSettings/Categories/Sound/SE"));
    EXPECT_FALSE(run.ImportCueSheetCsv());
    const auto count = [this](const std::string& text) {
        int found = 0;
        for (const auto& line : lines)
            found += line.second == text;
        return found;
    };
    EXPECT_EQ(count("[ReLink] Not found SelectorLabel \"NoSelector/NoLabel\" "
                    "\"/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder/BGM/Title\""),
              1);
    EXPECT_EQ(count("[ReLink] Not found Refferd VoiceLimitGroup \"Nobody\""), 1);
    EXPECT_EQ(count("[ReLink] Not found Category \"Sound/Gone\" "
                    "\"/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder/BGM/TitleMemory\""),
              1);
}

TEST_F(CommandlineCsvStepTest, EmptyListsSucceedSilently)
{
    CommandlineBuildManager& run = Load({});
    EXPECT_TRUE(run.ImportCueSheetCsv());
    EXPECT_TRUE(run.ImportMaterialCsv());
    EXPECT_TRUE(lines.empty());
}

} // namespace
