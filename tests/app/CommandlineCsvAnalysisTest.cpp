#include "app/CommandlineBuildManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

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

// Materials imported from a CSV file into a copy of the sample project get
// their format from their files; those whose files are missing are left.
TEST(CommandlineCsvAnalysis, ImportedMaterialsWithFilesAreAnalysed)
{
    QivTest::InitializeMetaOnce();
    QTemporaryDir work;
    const fs::path root(work.path().toStdString());
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    fs::copy(fs::path(fixtures ? fixtures : "tests/fixtures") / "../../examples/SampleGame", root / "SampleGame",
             fs::copy_options::recursive);
    const std::string materials = "/QivKestoForgeV2Root/MaterialInfoFolder/SampleGame/MaterialRootFolder";
    std::ofstream((root / "SampleGame/Csv/chimes.csv").string())
        << "KestoMaterialInfoCSV,1.0.1.0\nType,Path,SelkaName,Comment\n"
        << "WaveformSubFolder," << materials << ",Chimes,\n"
        << "Waveform," << materials << "/Chimes,chime.wav,\n"
        << "Waveform," << materials << "/Chimes,missing.wav,\n";
    fs::create_directories(root / "SampleGame/Materials/Imported/Chimes");
    fs::copy_file(root / "SampleGame/Materials/SE/footstep_grass.wav",
                  root / "SampleGame/Materials/Imported/Chimes/chime.wav");

    KfCoreManager core;
    KfProjectManageComponent projectManagement;
    core.Initialize();
    core.RegisterComponent(&projectManagement);
    {
        CommandlineBuildManager run(&core, root.string());
        ASSERT_TRUE(run.ParseArguments({"SampleGame/SampleGame.ksfgproject", "-workunitall", "-nobuild",
                                        "-importmaterialcsv",
                                        "SampleGame/Csv/chimes.csv,Music/MaterialRootFolder/Imported"}));
        ASSERT_TRUE(run.LoadProject());
        ASSERT_TRUE(run.PrepareWorkUnits());
        ASSERT_TRUE(run.ImportMaterialCsv());
        const std::string folder = "MaterialInfoFolder/SampleGame/MaterialRootFolder/Imported/Chimes/";
        auto* chime = dynamic_cast<KfOoWaveform*>(Qivx::Selka::FindObjectByPath(run.GetProjectRoot(), folder + "chime.wav"));
        auto* missing =
            dynamic_cast<KfOoWaveform*>(Qivx::Selka::FindObjectByPath(run.GetProjectRoot(), folder + "missing.wav"));
        ASSERT_TRUE(chime && missing);
        EXPECT_EQ(chime->GetSamplingRate(), 22050u);
        EXPECT_EQ(chime->GetSampleFrames(), 5512);
        EXPECT_EQ(chime->GetChannels(), 1);
        EXPECT_FALSE(chime->GetSourceFileMD5CacheString().empty());
        EXPECT_EQ(missing->GetSamplingRate(), 0u);
        EXPECT_TRUE(missing->GetSourceFileMD5CacheString().empty());
    }
    core.ClearAndDeleteRoot();
    core.UnregisterComponent(&projectManagement);
    core.Shutdown();
}

} // namespace
