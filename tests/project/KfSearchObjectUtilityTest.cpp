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

template <class T>
T* Add(Selka2Object* parent, const std::string& name)
{
    return QivTest::AddChild<T>(parent, name);
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::ProjectTestContext context;  // fills the class registries
        root_ = KfProjectGenerator::CreateRoot();
        globals_ = Add<KfOoGlobalFolder>(root_, KfOoGlobalFolder::GetDefaultName());
        units_ = Add<KfOoWorkUnitFolder>(root_, KfOoWorkUnitFolder::GetDefaultName());
    }
    void TearDown() override { Qivx::Selka::DeleteTree(root_); }

    KfOoCueSheet* AddSheet(Selka2Object* unit, const std::string& name)
    {
        auto* folder = Qivx::Selka::FindChildOf<KfOoCueSheetFolder>(unit);
        if (!folder)
            folder = Add<KfOoCueSheetFolder>(unit, "CueSheetFolder");
        return Add<KfOoCueSheet>(folder, name);
    }

    KfOoKestoForgeV2Root* root_ = nullptr;
    KfOoGlobalFolder* globals_ = nullptr;
    KfOoWorkUnitFolder* units_ = nullptr;
};

TEST_F(SearchTest, FindsWorkUnitsAndCueSheetsWhereAProjectKeepsThem)
{
    auto* levels = Add<KfOoWorkUnitSubFolder>(units_, "Levels");
    auto* forest = Add<KfOoWorkUnit>(levels, "Forest");
    Add<KfOoWorkUnitFile>(units_, "Music");
    AddSheet(forest, "ForestSE");
    auto* references = Add<KfOoReferenceFolder>(forest, "References");
    Add<KfOoCueSheet>(references, "Borrowed");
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
    auto* unit = Add<KfOoWorkUnit>(units_, "Voices");
    unit->SetUsedMaterialFlag(true);
    unit->SetWorkUnitAbsolutePath("/P/WorkUnits/Voices/Voices.ksfgunit");
    auto* elsewhere = Add<KfOoMaterialInfoFile>(units_, "Voices_MaterialInfo");
    elsewhere->SetMaterialInfoPathAbsolutePath("/Q/Other/Voices.materialinfo");
    EXPECT_EQ(KfSearchObjectUtility::GetMaterialInfoFileFor(unit, root_), elsewhere);
    auto* beside = Add<KfOoMaterialInfoFile>(units_, "Renamed");
    beside->SetMaterialInfoPathAbsolutePath("/P/WorkUnits/Voices/Voices.materialinfo");
    EXPECT_EQ(KfSearchObjectUtility::GetWorkUnitMaterialInfoFile(unit), beside);
    // Without its own materials, a work unit uses the project's.
    auto* project = Add<KfOoMaterialInfoFile>(Add<KfOoMaterialInfoFolder>(root_, "MaterialInfoFolder"), "Game");
    unit->SetUsedMaterialFlag(false);
    EXPECT_EQ(KfSearchObjectUtility::GetMaterialInfoFileFor(unit, root_), project);
    EXPECT_EQ(Names(KfSearchObjectUtility::GetAllMaterialInfoFiles(root_)),
              (std::vector<std::string>{"Game", "Voices_MaterialInfo", "Renamed"}));
}

TEST_F(SearchTest, ReservedOutputPortsAndVoicePools)
{
    auto* ports = Add<KfOoOutputPortFolder>(globals_, "OutputPorts");
    Add<KfOoOutputPort>(ports, "Main");
    auto* ambisonics = Add<KfOoOutputPort>(ports, "_reserverd_outputport_ambisonics");
    auto* wide = Add<KfOoOutputPort>(ports, "_7_1_4");
    EXPECT_EQ(KfSearchObjectUtility::FetchOutputPortFromReservedName(wide, "_ambisonics"), ambisonics);
    EXPECT_EQ(KfSearchObjectUtility::FetchOutputPortFromReservedName(root_, "Main"), nullptr);
    EXPECT_EQ(KfSearchObjectUtility::FetchOutputPortFromOutputPortType(root_, 3), wide);
    EXPECT_EQ(KfSearchObjectUtility::FetchOutputPortFromOutputPortType(root_, 1), nullptr);
    EXPECT_EQ(KfSearchObjectUtility::FetchOutputPortFromChannelConfiguration(root_, ChannelConfiguration::Ch7_1_4),
              wide);

    auto* pools = Add<KfOoVoicePoolFolder>(globals_, "VoicePools");
    auto* stereo = Add<KfOoVoicePool>(pools, "Stereo");
    stereo->SetMinChannels(1);
    stereo->SetMaxChannels(16);
    stereo->SetVoicePoolCodecType(KfOoVoicePool::VoicePoolCodecType::Standard);
    auto* coded = Add<KfOoVoicePool>(pools, "Coded");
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
    auto* settingsFolder = Add<KfOoDspSettingFolder>(globals_, "DspSettings");
    auto* current = Add<KfOoDspSetting>(settingsFolder, "Current");
    auto* bus = Add<KfOoDspBus>(current, "Main");
    Add<KfOoDspFxCustomPlugin>(bus, "A");
    Add<KfOoDspFxReverb>(bus, "NotAPlugin");
    Add<KfOoDspFxCustomPluginKsr>(Add<KfOoDspBus>(current, "Sub"), "B");
    auto* passThrough = Add<KfOoDspSetting>(settingsFolder, "Direct");
    Add<KfOoDspFxCustomPlugin>(Add<KfOoDspBus>(passThrough, "Main"), "C");
    Add<KfOoDspFxCustomPlugin>(Add<KfOoDspBus>(Add<KfOoDspSetting>(settingsFolder, "Other"), "Main"), "D");
    auto* settings = Add<KfOoUserSettings>(root_, "UserSettings");

    EXPECT_TRUE(KfSearchObjectUtility::CollectCustomPluginEffects(settings).empty());
    EXPECT_TRUE(KfSearchObjectUtility::CollectCustomPluginEffects(nullptr).empty());
    settings->SetCurrentDspSetting(current);
    EXPECT_EQ(Names(KfSearchObjectUtility::CollectCustomPluginEffects(settings)), (std::vector<std::string>{"A", "B"}));
    auto* port = Add<KfOoOutputPort>(Add<KfOoOutputPortFolder>(globals_, "OutputPorts"), "_pass_through");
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
    auto* unit = Add<KfOoWorkUnit>(units_, "Music");
    auto* withCues = AddSheet(unit, "BGM");
    auto* title = Add<KfOoCueSynthCue>(withCues, "Title_Main");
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
    auto* mixer = Add<KfOoDspSetting>(Add<KfOoDspSettingFolder>(globals_, "MixerFolder"), "Mixer");
    auto* equalizer = Add<KfOoDspFx32BandEQ>(Add<KfOoDspBus>(mixer, "Bus"), "EQ");
    Add<KfOoDspFx32BandEQFilter>(equalizer, "Low")->SetFilterNumber(3);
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
