#include "editing/KfMaterialPaths.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "tests/project/ProjectSaveTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

TEST(MaterialPaths, RemoveThroughFirstFindsTheMarkerAnywhere)
{
    const struct {
        const char* text;
        const char* marker;
        const char* rest;
    } cases[] = {
        {"/Root/Info/MaterialRootFolder/a.wav", "/Root/Info", "/MaterialRootFolder/a.wav"},
        {"/Top/Root/Info/MaterialRootFolder/a.wav", "/Root/Info", "/MaterialRootFolder/a.wav"},
        {"/Root/Info/x/Root/Info/y", "/Root/Info", "/x/Root/Info/y"},
        {"/Other/a.wav", "/Root/Info", ""},
        {"/Root/Info", "/Root/Info", ""},
    };
    for (const auto& each : cases)
        EXPECT_EQ(Utils::RemoveThroughFirst(each.text, each.marker), each.rest) << each.text;
}

class MaterialLinkTest : public ::testing::Test {
protected:
    KfCoreManager& Core() { return project_.Context().Core(); }
    template <class T>
    T* Named(const std::string& name)
    {
        return dynamic_cast<T*>(Qivx::Selka::FindChildIf(
            project_.Root(),
            Qivx::Selka::NodePredicate(
                [&](Selka2Object* object) { return dynamic_cast<T*>(object) && object->GetName() == name; }),
            true));
    }
    KfOoCueSynthWaveform* AnyRegionOf(const std::string& workUnit)
    {
        return Qivx::Selka::FindChildOf<KfOoCueSynthWaveform>(project_.Named(workUnit), true);
    }
    QivTest::LoadedSampleProject project_;
};

TEST_F(MaterialLinkTest, RelativePathsStartAtTheMaterialRootAndAPathOutsideThrows)
{
    auto* stone = Named<KfOoWaveform>("footstep_stone.wav");
    auto* info = Qivx::Selka::FindAncestorOf<KfOoMaterialInfoFile>(stone, true, false);
    ASSERT_TRUE(stone && info);
    const auto pairs = Utils::MakeRelativeMaterialPaths({info, stone}, info);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].material, stone);
    EXPECT_EQ(pairs[0].relativePath.rfind("/MaterialRootFolder/", 0), 0u) << pairs[0].relativePath;

    auto* hello = Named<KfOoWaveform>("hero_hello.wav");
    try {
        Utils::MakeRelativeMaterialPaths({stone, hello}, info);
        ADD_FAILURE() << "no error ";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Incomplete path. Relative path conversion failed. \"" + hello->GetPath() + "\"");
    }
}

TEST_F(MaterialLinkTest, MaterialDirectoriesOfWorkUnitsAndBanks)
{
    auto* voices = Named<KfOoWorkUnit>("Voices");
    ASSERT_NE(voices, nullptr);
    EXPECT_EQ(Utils::GetWorkUnitMaterialDirectory(&Core(), voices, true),
              project_.Directory() + "/WorkUnits/Voices/Materials");
    EXPECT_EQ(Utils::GetWorkUnitMaterialDirectory(&Core(), voices, false), project_.Directory() + "/Materials");
    KfOoSoundProgramBank bank;
    bank.SetName("Piano");
    EXPECT_EQ(Utils::GetSoundInstrumentMaterialDirectory(&Core(), &bank),
              project_.Directory() + "/SoundInstrumentsFolder/Piano/Materials");
}

TEST_F(MaterialLinkTest, ARegionLinksOnlyToWaveformsOfItsOwnMaterialInformation)
{
    KfOoCueSynthWaveform* region = AnyRegionOf("Forest");
    ASSERT_NE(region, nullptr);
    auto* grass = Named<KfOoWaveform>("footstep_grass.wav");
    auto* hello = Named<KfOoWaveform>("hero_hello.wav");
    Selka2Object* folder = grass->GetParent();
    std::vector<std::string> errors;
    auto collect = [&](const std::string& text) { errors.push_back(text); };
    EXPECT_TRUE(Utils::CheckLinkMaterialOfWaveformRegion(&Core(), region, grass, collect));
    EXPECT_FALSE(Utils::CheckLinkMaterialOfWaveformRegion(&Core(), region, nullptr, collect));
    EXPECT_FALSE(Utils::CheckLinkMaterialOfWaveformRegion(&Core(), region, folder, collect));
    EXPECT_FALSE(Utils::CheckLinkMaterialOfWaveformRegion(&Core(), region, hello, collect));
    const std::string path = region->GetPath();
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Cannot \"None\" the Link Material in a Waveform Region. path: \"" + path + "\"",
                          "Cannot set other than Material as Link Material of a waveform regions. path: \"" + path +
                              "\", material path: \"" + folder->GetPath() + "\"",
                          "Cannot change to a Material in a different Material Info. path: \"" + path +
                              "\", material path: \"" + hello->GetPath() + "\""}));
    // Without a callback the refusal is logged.
    EXPECT_FALSE(Utils::CheckLinkMaterialOfWaveformRegion(&Core(), region, hello));
    EXPECT_TRUE(project_.Context().HasLine(KfLogError, errors.back()));
    EXPECT_FALSE(Utils::CheckLinkMaterialOfWaveformRegion(nullptr, region, grass, collect));
}

TEST_F(MaterialLinkTest, AnalysisFailsOnlyWhenThereIsNothingOrAnErrorAndSkipsMidi)
{
    EXPECT_FALSE(Utils::AnalyzeWaveformInformation({}, &Core(), nullptr));
    KfOoMIDI midi;
    EXPECT_TRUE(Utils::AnalyzeWaveformInformation({&midi}, &Core(), nullptr));

    auto* stone = Named<KfOoWaveform>("footstep_stone.wav");
    EXPECT_TRUE(Utils::AnalyzeWaveformInformation({stone->GetParent()}, &Core(), nullptr))
        << project_.Context().Problems();

    project_.Context().ClearLines();
    stone->SetSrcFileAbsolutePath(project_.Directory() + "/Materials/SE/gone.wav");
    EXPECT_FALSE(Utils::AnalyzeWaveformInformation({stone}, &Core(), nullptr));
    EXPECT_TRUE(project_.Context().HasLine(KfLogError, "Failed to anlyze of waveform infomation."));
}

} // namespace
