#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "build/orchestration/descriptions/KfMakeKcfJsonFile.h"
#include "project/KfModelIncludes.h"
#include "tests/build/orchestration/DescriptionTestSupport.h"
#include "tests/build/orchestration/descriptions/JsonTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivBuildTest::ParseJsonFile;
using QivBuildTest::ReadFileBytes;
using QivTest::AddChild;
using KcfJsonFile = Qivx::Zel2::QivKestoForge::KfMakeBinary::KfMakeKestoFile::KfMakeKcfJsonFile;

class KcfJsonFileTest : public ::testing::Test {
protected:
    KcfJsonFileTest() { std::filesystem::create_directories(tree.Path("/out/PC")); }

    bool Write()
    {
        KcfJsonFile file(&tree.context.Core());
        const bool written = file.CreateKcfJsonFile(path);
        error = file.GetErrorText();
        return written;
    }

    QivBuildTest::WorkerProject tree;
    const std::string path = tree.Path("/out/PC/Game_kcf.json");
    std::string error;
};

TEST_F(KcfJsonFileTest, DescribesTheConfigurationAsAToolReadsIt)
{
    auto* categories = AddChild<KfOoCategoryFolder>(tree.global, "Categories");
    auto* group = AddChild<KfOoCategoryGroup>(categories, "Sound");
    auto* bgm = AddChild<KfOoCategory>(group, "BGM");
    bgm->SetCategoryId(4);
    bgm->SetVolume(0.567f);
    bgm->SetComment("music");
    AddChild<KfOoCategory>(group, "SE")->SetVolume(-0.567f);
    AddChild<KfOoCategory>(group, "Voice");
    auto* controls = AddChild<KfOoTavenControlFolder>(tree.global, "Controls");
    AddChild<KfOoTavenControl>(controls, "A")->SetControlId(30);
    AddChild<KfOoTavenControl>(controls, "B")->SetControlId(31);
    AddChild<KfOoTavenControl>(controls, "C")->SetControlId(40);
    AddChild<KfOoGameVariable>(AddChild<KfOoGameVariableFolder>(tree.global, "Vars"), "g")->SetInitValue(0.1f);
    auto* dsp = AddChild<KfOoDspSettingFolder>(tree.global, "Dsp");
    for (const char* name : {"Battle", "Quiet"}) {
        auto* setting = AddChild<KfOoDspSetting>(dsp, name);
        for (const char* bus : {"B0", "B1", "B2", "B3"})
            AddChild<KfOoDspBus>(setting, bus);
        AddChild<KfOoDspSettingSnapshot>(setting, "Snap");
    }
    AddChild<KfOoSelectorLabel>(AddChild<KfOoSelector>(AddChild<KfOoSelectorFolder>(tree.global, "Sel"), "Surface"),
                                "Grass");
    auto* port = AddChild<KfOoOutputPort>(AddChild<KfOoOutputPortFolder>(tree.global, "Ports"), "Pad");
    port->SetOutputPortType(KfOoOutputPort::OutputPortType::Vibration);
    port->SetOutputPortEnableMonauralMix(true);

    ASSERT_TRUE(Write()) << error;
    const auto json = ParseJsonFile(path);
    ASSERT_TRUE(json.parsed);
    EXPECT_EQ(json.unsortedObjects, "");
    EXPECT_EQ(json.At("#"), "1");
    EXPECT_EQ(json.At("[0].Name"), "\"Game\"");
    EXPECT_TRUE(std::regex_match(json.At("[0].BuildDate"), std::regex("\"[0-9]{14}\""))) << json.At("[0].BuildDate");
    EXPECT_EQ(json.At("[0].NumCategoriesPerPlayback"), "4");
    // Groups are counted, each category is listed.
    EXPECT_EQ(json.At("[0].NumCategories"), "1");
    EXPECT_EQ(json.At("[0].Category#"), "3");
    EXPECT_EQ(json.At("[0].Category[0].Group"), "\"Sound\"");
    EXPECT_EQ(json.At("[0].Category[2].Group"), "\"Sound\"");
    EXPECT_EQ(json.At("[0].Category[0].Id"), "4");
    EXPECT_EQ(json.At("[0].Category[0].Comment"), "\"music\"");
    EXPECT_EQ(json.At("[0].Category[0].Volume"), "0.5600000023841858");
    EXPECT_EQ(json.At("[0].Category[1].Volume"), "-0.5600000023841858");
    // Position in the folder, not the control id.
    EXPECT_EQ(json.At("[0].TavenControl[2].Id"), "2");
    EXPECT_EQ(json.At("[0].GameVariable[0].Value"), "0.10000000149011612");
    EXPECT_EQ(json.At("[0].NumDspBusSettings"), "2");
    EXPECT_EQ(json.At("[0].NumDspBus"), "2");
    EXPECT_EQ(json.At("[0].NumDspBusSettingSnapshots"), "2");
    EXPECT_EQ(json.At("[0].DspBusSettings[1].BusSettingsName"), "\"Quiet\"");
    EXPECT_EQ(json.At("[0].DspBusSettings[0].Bus#"), "4");
    EXPECT_EQ(json.At("[0].DspBusSettings[1].Bus#"), "4");
    EXPECT_EQ(json.At("[0].DspBusSettings[1].Snapshot[0].Name"), "\"Snap\"");
    EXPECT_EQ(json.At("[0].Selector[0].DefaultSelectorLabel"), "\"\"");
    EXPECT_EQ(json.At("[0].Selector[0].Labels[0].Name"), "\"Grass\"");
    EXPECT_EQ(json.At("[0].OutputPort[0].Type"), "1");
    EXPECT_EQ(json.At("[0].OutputPort[0].EnableMonauralMix"), "true");
    EXPECT_EQ(json.At("[0].Kavun#"), "0");
    // The layout of the indented form: four spaces a level, a closing line feed.
    const std::string text = ReadFileBytes(path);
    EXPECT_EQ(text.substr(0, 16), "[\n    {\n        ");
    EXPECT_EQ(text.substr(text.size() - 8), "    }\n]\n");
}

TEST_F(KcfJsonFileTest, AnEmptyConfigurationStillHasEveryMember)
{
    ASSERT_TRUE(Write()) << error;
    const auto json = ParseJsonFile(path);
    ASSERT_TRUE(json.parsed);
    EXPECT_EQ(json.At("[0]#"), "21");
    for (const char* list :
         {"Selector", "TavenControl", "GameVariable", "GlobalTaven", "Category", "DspBusSettings", "Kavun", "OutputPort"})
        EXPECT_EQ(json.At(std::string("[0].") + list + "#"), "0") << list;
    for (const char* count : {"NumCategories", "NumTavenControls", "NumGlobalTavens", "NumVoiceLimitGroups",
                              "NumDspBusSettings", "NumDspBusSettingSnapshots", "NumDspBus", "NumGameVariables",
                              "NumSelectors", "NumKavuns"})
        EXPECT_EQ(json.At(std::string("[0].") + count), "0") << count;
}

TEST_F(KcfJsonFileTest, AFileThatDiffersOnlyInItsBuildDateIsKept)
{
    auto* group = AddChild<KfOoCategoryGroup>(AddChild<KfOoCategoryFolder>(tree.global, "Categories"), "Sound");
    auto* bgm = AddChild<KfOoCategory>(group, "BGM");
    ASSERT_TRUE(Write()) << error;
    // An earlier build's stamp.
    std::string text = ReadFileBytes(path);
    text = std::regex_replace(text, std::regex("\"BuildDate\": \"[0-9]{14}\""), "\"BuildDate\": \"20010203040506\"");
    std::ofstream(path, std::ios::binary) << text;
    QivBuildTest::SetOldTime(path);
    const QDateTime before = QivBuildTest::ModifiedAt(path);

    ASSERT_TRUE(Write()) << error;
    EXPECT_EQ(ReadFileBytes(path), text);
    EXPECT_EQ(QivBuildTest::ModifiedAt(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "_tmp"));

    bgm->SetName("Music");
    ASSERT_TRUE(Write()) << error;
    const auto json = ParseJsonFile(path);
    EXPECT_EQ(json.At("[0].Category[0].Name"), "\"Music\"");
    EXPECT_NE(json.At("[0].BuildDate"), "\"20010203040506\"");
    EXPECT_NE(QivBuildTest::ModifiedAt(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "_tmp"));
}

TEST_F(KcfJsonFileTest, AFailedStoreNamesTheReasonAndLeavesNoTemporaryFile)
{
    // A destination without write permission stays as it was.
    std::ofstream(path, std::ios::binary) << "old";
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_FALSE(Write());
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(error.rfind("[CreateKcfJsonFile] Failed to SaveFile \"", 0), 0u) << error;
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_FALSE(std::filesystem::exists(path + "_tmp"));
}

} // namespace
