#include "project/KfSearchObjectUtility.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using QivTest::Names;

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::ProjectTestContext context;  // fills the class registries
        root_ = KfProjectGenerator::CreateRoot();
        globals_ = QivTest::AddChild<KfOoGlobalFolder>(root_, KfOoGlobalFolder::GetDefaultName());
        units_ = QivTest::AddChild<KfOoWorkUnitFolder>(root_, KfOoWorkUnitFolder::GetDefaultName());
    }
    void TearDown() override { Qivx::Selka::DeleteTree(root_); }

    KfOoCueSheet* AddSheet(Selka2Object* unit, const std::string& name)
    {
        auto* folder = Qivx::Selka::FindChildOf<KfOoCueSheetFolder>(unit);
        if (!folder)
            folder = QivTest::AddChild<KfOoCueSheetFolder>(unit, "CueSheetFolder");
        return QivTest::AddChild<KfOoCueSheet>(folder, name);
    }

    KfOoKestoForgeV2Root* root_ = nullptr;
    KfOoGlobalFolder* globals_ = nullptr;
    KfOoWorkUnitFolder* units_ = nullptr;
};

TEST_F(SearchTest, FindsWorkUnitsAndCueSheetsWhereAProjectKeepsThem)
{
    auto* levels = QivTest::AddChild<KfOoWorkUnitSubFolder>(units_, "Levels");
    auto* forest = QivTest::AddChild<KfOoWorkUnit>(levels, "Forest");
    QivTest::AddChild<KfOoWorkUnitFile>(units_, "Music");
    AddSheet(forest, "ForestSE");
    auto* references = QivTest::AddChild<KfOoReferenceFolder>(forest, "References");
    QivTest::AddChild<KfOoCueSheet>(references, "Borrowed");
    // The only work unit lies in a sub folder.
    EXPECT_EQ(Names(KfSearchObjectUtility::GetAllWorkUnits(root_)), std::vector<std::string>{"Forest"});
    EXPECT_EQ(Names(KfSearchObjectUtility::GetAllWorkUnitFiles(root_)), std::vector<std::string>{"Music"});
    EXPECT_EQ(Names(KfSearchObjectUtility::GetWorkUnitFolderList(root_)),
              (std::vector<std::string>{"WorkUnits", "Levels"}));
    // Cue sheets inside a reference folder are not the work unit's own.
    EXPECT_EQ(Names(KfSearchObjectUtility::GetAllCueSheet(root_)), std::vector<std::string>{"ForestSE"});
    EXPECT_TRUE(KfSearchObjectUtility::GetAllWorkUnits(globals_).empty());
}

TEST_F(SearchTest, FindsAWorkUnitsMaterialInformationByDirectoryThenByName)
{
    auto* unit = QivTest::AddChild<KfOoWorkUnit>(units_, "Voices");
    unit->SetUsedMaterialFlag(true);
    unit->SetWorkUnitAbsolutePath("/P/WorkUnits/Voices/Voices.ksfgunit");
    auto* elsewhere = QivTest::AddChild<KfOoMaterialInfoFile>(units_, "Voices_MaterialInfo");
    elsewhere->SetMaterialInfoPathAbsolutePath("/Q/Other/Voices.materialinfo");
    EXPECT_EQ(KfSearchObjectUtility::GetMaterialInfoFileFor(unit, root_), elsewhere);
    auto* beside = QivTest::AddChild<KfOoMaterialInfoFile>(units_, "Renamed");
    beside->SetMaterialInfoPathAbsolutePath("/P/WorkUnits/Voices/Voices.materialinfo");
    EXPECT_EQ(KfSearchObjectUtility::GetWorkUnitMaterialInfoFile(unit), beside);
    // Without its own materials, a work unit uses the project's.
    auto* project = QivTest::AddChild<KfOoMaterialInfoFile>(
        QivTest::AddChild<KfOoMaterialInfoFolder>(root_, "MaterialInfoFolder"), "Game");
    unit->SetUsedMaterialFlag(false);
    EXPECT_EQ(KfSearchObjectUtility::GetMaterialInfoFileFor(unit, root_), project);
    EXPECT_EQ(Names(KfSearchObjectUtility::GetAllMaterialInfoFiles(root_)),
              (std::vector<std::string>{"Game", "Voices_MaterialInfo", "Renamed"}));
}

TEST_F(SearchTest, ReservedOutputPortsAndVoicePools)
{
    auto* ports = QivTest::AddChild<KfOoOutputPortFolder>(globals_, "OutputPorts");
    QivTest::AddChild<KfOoOutputPort>(ports, "Main");
    auto* ambisonics = QivTest::AddChild<KfOoOutputPort>(ports, "_reserverd_outputport_ambisonics");
    auto* wide = QivTest::AddChild<KfOoOutputPort>(ports, "_7_1_4");
    EXPECT_EQ(KfSearchObjectUtility::FetchOutputPortFromReservedName(wide, "_ambisonics"), ambisonics);
    EXPECT_EQ(KfSearchObjectUtility::FetchOutputPortFromReservedName(root_, "Main"), nullptr);
    EXPECT_EQ(KfSearchObjectUtility::FetchOutputPortFromOutputPortType(root_, 3), wide);
    EXPECT_EQ(KfSearchObjectUtility::FetchOutputPortFromOutputPortType(root_, 1), nullptr);
    EXPECT_EQ(KfSearchObjectUtility::FetchOutputPortFromChannelConfiguration(root_, ChannelConfiguration::Ch7_1_4),
              wide);

    auto* pools = QivTest::AddChild<KfOoVoicePoolFolder>(globals_, "VoicePools");
    auto* stereo = QivTest::AddChild<KfOoVoicePool>(pools, "Stereo");
    stereo->SetMinChannels(1);
    stereo->SetMaxChannels(16);
    stereo->SetVoicePoolCodecType(KfOoVoicePool::VoicePoolCodecType::Standard);
    auto* coded = QivTest::AddChild<KfOoVoicePool>(pools, "Coded");
    coded->SetMinChannels(1);
    coded->SetMaxChannels(16);
    coded->SetVoicePoolCodecType(static_cast<KfOoVoicePool::VoicePoolCodecType>(2));
    EXPECT_EQ(KfSearchObjectUtility::FetchVoicePoolFromChannelConfiguration(root_, ChannelConfiguration::Ch5_1), stereo);
    // An ambisonics layout takes only a pool of codec type 2.
    EXPECT_EQ(KfSearchObjectUtility::FetchVoicePoolFromChannelConfiguration(root_, ChannelConfiguration::Ambisonics1P),
              coded);
    coded->SetMaxChannels(2);
    EXPECT_EQ(KfSearchObjectUtility::FetchVoicePoolFromChannelConfiguration(root_, ChannelConfiguration::Ambisonics1P),
              nullptr);
}

TEST_F(SearchTest, CustomPluginEffectsOfTheCurrentAndThePassThroughSetting)
{
    auto* settingsFolder = QivTest::AddChild<KfOoDspSettingFolder>(globals_, "DspSettings");
    auto* current = QivTest::AddChild<KfOoDspSetting>(settingsFolder, "Current");
    auto* bus = QivTest::AddChild<KfOoDspBus>(current, "Main");
    QivTest::AddChild<KfOoDspFxCustomPlugin>(bus, "A");
    QivTest::AddChild<KfOoDspFxReverb>(bus, "NotAPlugin");
    QivTest::AddChild<KfOoDspFxCustomPluginKsr>(QivTest::AddChild<KfOoDspBus>(current, "Sub"), "B");
    auto* passThrough = QivTest::AddChild<KfOoDspSetting>(settingsFolder, "Direct");
    QivTest::AddChild<KfOoDspFxCustomPlugin>(QivTest::AddChild<KfOoDspBus>(passThrough, "Main"), "C");
    QivTest::AddChild<KfOoDspFxCustomPlugin>(
        QivTest::AddChild<KfOoDspBus>(QivTest::AddChild<KfOoDspSetting>(settingsFolder, "Other"), "Main"), "D");
    auto* settings = QivTest::AddChild<KfOoUserSettings>(root_, "UserSettings");

    EXPECT_TRUE(KfSearchObjectUtility::CollectCustomPluginEffects(settings).empty());
    EXPECT_TRUE(KfSearchObjectUtility::CollectCustomPluginEffects(nullptr).empty());
    settings->SetCurrentDspSetting(current);
    EXPECT_EQ(Names(KfSearchObjectUtility::CollectCustomPluginEffects(settings)), (std::vector<std::string>{"A", "B"}));
    auto* port = QivTest::AddChild<KfOoOutputPort>(QivTest::AddChild<KfOoOutputPortFolder>(globals_, "OutputPorts"),
                                                   "_pass_through");
    EXPECT_EQ(Names(KfSearchObjectUtility::CollectCustomPluginEffects(settings)), (std::vector<std::string>{"A", "B"}));
    port->SetDefaultMixer(passThrough);
    EXPECT_EQ(Names(KfSearchObjectUtility::CollectCustomPluginEffects(settings)),
              (std::vector<std::string>{"A", "B", "C"}));
    port->SetDefaultMixer(current);
    EXPECT_EQ(Names(KfSearchObjectUtility::CollectCustomPluginEffects(settings)),
              (std::vector<std::string>{"A", "B", "A", "B"}));
}

TEST_F(SearchTest, CuesByIdAndNameAndTimeWindows)
{
    auto* unit = QivTest::AddChild<KfOoWorkUnit>(units_, "Music");
    auto* withCues = AddSheet(unit, "BGM");
    auto* title = QivTest::AddChild<KfOoCueSynthCue>(withCues, "Title_Main");
    title->SetCueID(7);
    AddSheet(unit, "Empty");
    EXPECT_EQ(KfSearchObjectUtility::GetCueWithSameCueIdFromCueSheet(withCues, 7), title);
    EXPECT_EQ(KfSearchObjectUtility::GetCueWithSameCueNameFromCueSheet(withCues, "Main", 2), title);
    EXPECT_EQ(KfSearchObjectUtility::GetCueWithSameCueNameFromCueSheet(withCues, "Main", 0), nullptr);
    EXPECT_EQ(KfSearchObjectUtility::GetCueWithSameCueNameFromCueSheet(withCues, "Title", 3), nullptr);
    // An empty beginning matches every cue: each sheet that has one.
    EXPECT_EQ(Names(KfSearchObjectUtility::GetCueSheetsWithCueName(title, "", 1)), std::vector<std::string>{"BGM"});
    EXPECT_EQ(Names(KfSearchObjectUtility::GetCueSheetsWithCueId(root_, 7)), std::vector<std::string>{"BGM"});

    EXPECT_TRUE(IsInTimeWindow(0.0, 0.1, 0.09));
    EXPECT_FALSE(IsInTimeWindow(0.0, 0.1, 0.1));
    EXPECT_FALSE(IsInTimeWindow(0.0, 0.0, 0.0));
    EXPECT_THROW(KfSearchObjectUtility::GetCuesTimeWindow(0.0, 1.0, nullptr, nullptr), const char*);
}

TEST_F(SearchTest, EqualizersGetTheirMissingBands)
{
    auto* mixer = QivTest::AddChild<KfOoDspSetting>(QivTest::AddChild<KfOoDspSettingFolder>(globals_, "MixerFolder"),
                                                    "Mixer");
    auto* equalizer = QivTest::AddChild<KfOoDspFx32BandEQ>(QivTest::AddChild<KfOoDspBus>(mixer, "Bus"), "EQ");
    QivTest::AddChild<KfOoDspFx32BandEQFilter>(equalizer, "Low")->SetFilterNumber(3);
    KfProjectGenerator::EnsureBandFilters<KfOoDspFx32BandEQFilter>(equalizer, KfProjectGenerator::kEqualizerBandCount);
    std::vector<int> numbers;
    for (Selka2Object* child = equalizer->GetFirstChild(); child; child = child->GetNextSibling())
        numbers.push_back(static_cast<KfOoDspFx32BandEQFilter*>(child)->GetFilterNumber());
    ASSERT_EQ(numbers.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(numbers[i], i + 1);
    // The bands before the existing one go in front of it.
    EXPECT_EQ(equalizer->GetFirstChild()->GetName(), "Filter01");
}

TEST(SearchUtility, SortUniqueObjectsDropsNullsAndDuplicates)
{
    Selka2Object a;
    Selka2Object b;
    std::vector<Selka2Object*> objects{&b, nullptr, &a, &b, &a};
    SortUniqueObjects(objects);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_LT(objects[0], objects[1]);
}

} // namespace
