#include <gtest/gtest.h>

#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;

// Target configurations, mixers (one of them the pass-through port's), a
// language, bus maps and the user settings.
class ReLinkUserSettingsTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkUserSettingsTest()
    {
        targets = tree.GlobalFolder<KfOoTargetConfigFolder>();
        mixers = tree.GlobalFolder<KfOoDspSettingFolder>();
        settings = tree.Add<KfOoUserSettings>(tree.Root(), "UserSettings");
        auto* busMapRoot = tree.GlobalFolder<KfOoBusMapRootFolder>();
        busMaps = tree.Add<KfOoBusMapFolder>(busMapRoot, "BusMaps");
    }

    std::string LinesText() const
    {
        std::string text;
        for (const auto& [level, line] : tree.Context().Lines())
            text += std::to_string(level) + " " + line + "\n";
        return text;
    }

    KfOoTargetConfigFolder* targets = nullptr;
    KfOoDspSettingFolder* mixers = nullptr;
    KfOoBusMapFolder* busMaps = nullptr;
    KfOoUserSettings* settings = nullptr;
};

TEST_F(ReLinkUserSettingsTest, ADeletedTargetFallsBackToTheFirstPublicOneAndAFoundOneIsKept)
{
    tree.Add<KfOoDspSetting>(mixers, "Mixer");
    tree.Add<KfOoTargetConfigPc>(targets, "PC");
    auto* publicTarget = tree.Add<KfOoTargetConfigPublic>(targets, "Public");
    settings->SetCurrentTargetConfig(MakePlaceholder<KfOoTargetConfigBase>("/P/GlobalSettings/TargetConfigs/Gone"));
    settings->SetCurrentPreviewTargetConfig(MakePlaceholder<KfOoTargetConfigBase>("/P/Old/Folder/PC"));

    // The fallback overwrites a placeholder: the sanitizers see it freed.
    EXPECT_TRUE(relink.ReLinkCurrentAndPreviewTargetConfig(settings));
    EXPECT_EQ(settings->GetCurrentTargetConfig(), publicTarget);
    EXPECT_EQ(settings->GetCurrentPreviewTargetConfig()->GetName(), "PC");
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not found TagetConfig \"P/GlobalSettings/TargetConfigs/Gone\""});
}

TEST_F(ReLinkUserSettingsTest, WithoutAPublicTargetBothFallbacksFail)
{
    tree.Add<KfOoDspSetting>(mixers, "Mixer");
    tree.Add<KfOoTargetConfigPc>(targets, "PC");
    EXPECT_FALSE(relink.ReLinkCurrentAndPreviewTargetConfig(settings));
    EXPECT_EQ(settings->GetCurrentTargetConfig(), nullptr);
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found Public TargetConfig.",
                               "[ReLink] Not found CurrentPreviewTargetConfig "}));
}

TEST_F(ReLinkUserSettingsTest, ThePassThroughMixerIsReplacedOrTheAddAMixerLineLogged)
{
    tree.Add<KfOoTargetConfigPublic>(targets, "Public");
    auto* passThrough = tree.Add<KfOoDspSetting>(mixers, "PassThrough");
    auto* port = tree.Add<KfOoOutputPort>(tree.Add<KfOoOutputPortFolder>(tree.Global(), "OutputPorts"), "_pass_through");
    port->SetDefaultMixer(passThrough);
    settings->SetCurrentDspSetting(passThrough);

    EXPECT_TRUE(relink.ReLinkCurrentAndPreviewTargetConfig(settings));
    EXPECT_EQ(settings->GetCurrentDspSetting(), nullptr);
    EXPECT_EQ(Errors(),
              Lines{"[ReLink] No found mixer that can be configured for the preview mixer. Please add a mixer."});

    auto* mixer = tree.Add<KfOoDspSetting>(mixers, "Mixer");
    settings->SetCurrentDspSetting(passThrough);
    EXPECT_TRUE(relink.ReLinkCurrentAndPreviewTargetConfig(settings));
    EXPECT_EQ(settings->GetCurrentDspSetting(), mixer);
}

TEST_F(ReLinkUserSettingsTest, MixerSnapshotAndLanguageResolveByNameAndAMissingSnapshotIsCleared)
{
    auto* mixer = tree.Add<KfOoDspSetting>(mixers, "Mixer");
    auto* japanese = tree.Add<KfOoLanguageSetting>(tree.GlobalFolder<KfOoLanguageSettingFolder>(), "Japanese");
    settings->SetCurrentDspSetting(MakePlaceholder<KfOoDspSetting>("/P/Moved/Mixer"));
    settings->SetCurrentDspSettingSnapshot(MakePlaceholder<KfOoDspSettingSnapshot>("/P/Moved/Mixer/Gone"));
    settings->SetCurrentLanguageSetting(MakePlaceholder<KfOoLanguageSetting>("/P/Languages/Japanese"));

    EXPECT_TRUE(relink.ReLinkCurrentDSPBusSettings(settings));
    EXPECT_TRUE(relink.ReLinkCurrentLanguage(settings));
    EXPECT_EQ(settings->GetCurrentDspSetting(), mixer);
    EXPECT_EQ(settings->GetCurrentDspSettingSnapshot(), nullptr);
    EXPECT_EQ(settings->GetCurrentLanguageSetting(), japanese);
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not found CurrentDSPBusSettingSnapshot \"P/Moved/Mixer/Gone\""});
    // No snapshot at all: the pass has nothing to settle.
    EXPECT_FALSE(relink.ReLinkCurrentDSPBusSettings(settings));
}

TEST_F(ReLinkUserSettingsTest, AnUnknownBusMapForNewWorkUnitsBecomesTheFirstWithOneInformationLine)
{
    EXPECT_FALSE(relink.ReLinkBusMapForNewWorkUnit(settings));
    auto* first = tree.Add<KfOoBusMap>(busMaps, "BusMap_0");
    auto* second = tree.Add<KfOoBusMap>(busMaps, "BusMap_1");
    settings->SetCurrentBusMap(MakePlaceholder<KfOoBusMap>("/P/GlobalSettings/BusMaps/BusMap_1"));
    EXPECT_TRUE(relink.ReLinkBusMapForNewWorkUnit(settings));
    EXPECT_EQ(settings->GetCurrentBusMap(), second);

    settings->SetCurrentBusMap(MakePlaceholder<KfOoBusMap>("/Project/GlobalSettings/BusMaps/BusMap_Old"));
    EXPECT_TRUE(relink.ReLinkBusMapForNewWorkUnit(settings));
    EXPECT_EQ(settings->GetCurrentBusMap(), first);
    relink.FlushLogs();
    EXPECT_EQ(LinesText(), "4 Not found BusMap. \n0 Set BusMap_0 as \"BusMap for new WorkUnit\" of UserSettings.\n");
}

TEST(ReLinkUserSettingsTopTest, MissingUserSettingsGiveOneLineAndFalseWhileThePassesRun)
{
    QivTest::ProjectTreeBuilder tree;
    KfProjectReLink relink(&tree.Core());
    EXPECT_FALSE(relink.ReLinkUserSettings());
    EXPECT_TRUE(relink.IsIdle());
    EXPECT_EQ(tree.Errors(), Lines{"[ReLink] Not found UserSettings "});
}

class ReLinkPreviewMapTest : public ReLinkUserSettingsTest {
protected:
    ReLinkPreviewMapTest()
    {
        pc = tree.Add<KfOoTargetConfigPc>(targets, "PC");
        mapFolder = tree.Add<KfOoTargetPreviewSettingMapFolder>(settings, "Maps");
        presets = tree.Add<KfOoTargetPreviewSettingFolder>(tree.Root(), "PreviewSettings");
        tree.Core().SetPreviewSettings(presets);
    }
    ~ReLinkPreviewMapTest() override { tree.Core().SetPreviewSettings(nullptr); }

    KfOoTargetPreviewSettingMap* AddMap(const std::string& name, KfOoTargetConfigBase* config)
    {
        auto* map = tree.Add<KfOoTargetPreviewSettingMap>(mapFolder, name);
        map->SetTargetConfig(config);
        if (config)
            map->SetTargetConfigUniqId(config->GetOoUniqId());
        return map;
    }

    KfOoTargetConfigPc* pc = nullptr;
    KfOoTargetPreviewSettingMapFolder* mapFolder = nullptr;
    KfOoTargetPreviewSettingFolder* presets = nullptr;
};

TEST_F(ReLinkPreviewMapTest, MapsFollowIdentitiesAndStaleOnesGoWithOneWarning)
{
    auto* pcPreset = tree.Add<KfOoTargetPreviewSettingPc>(presets, "PcPreset");
    EXPECT_TRUE(relink.ReLinkPreviewSettingTargetConfigType(presets));
    // Matched by identity: the placeholders the reader left are replaced.
    auto* byId = AddMap("ById", MakePlaceholder<KfOoTargetConfigBase>("/P/Old/PC"));
    byId->SetTargetConfigUniqId(pc->GetOoUniqId());
    byId->SetPreviewSettingsUniqId(pcPreset->GetOoUniqId());
    // The PC preset serves the PC class: chosen by type, its identity copied.
    auto* byType = AddMap("ByType", pc);
    AddMap("StaleA", nullptr);
    AddMap("StaleB", tree.Add<KfOoTargetConfigPublic>(tree.Root(), "Elsewhere"));

    EXPECT_TRUE(relink.ReLinkTargetPreviewSettingMap(tree.Root()));
    EXPECT_EQ(byId->GetTargetConfig(), pc);
    EXPECT_EQ(byId->GetPreviewSettings(), pcPreset);
    EXPECT_EQ(byType->GetPreviewSettings(), pcPreset);
    EXPECT_EQ(byType->GetPreviewSettingsUniqId(), pcPreset->GetOoUniqId());
    EXPECT_EQ(Qivx::Selka::CountChildren(mapFolder, true), 2);
    const auto warnings = tree.Context().LinesOfLevel(3);
    relink.FlushLogs();
    EXPECT_EQ(tree.Context().LinesOfLevel(3).size(), warnings.size() + 1);
}

TEST_F(ReLinkPreviewMapTest, AnotherPlatformWithoutAPresetWarnsAndFails)
{
    auto* android = tree.Add<KfOoTargetConfigAndroid>(targets, "Android");
    AddMap("AndroidMap", android);
    AddMap("PcMap", pc);
    EXPECT_FALSE(relink.ReLinkTargetPreviewSettingMap(tree.Root()));
    const auto logs = relink.GetPendingLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, 3);
    EXPECT_NE(logs[0].text.find("[TargetConfigs] > [AndroidMap] > [Edit Preview-Settings...]"), std::string::npos);
}

TEST_F(ReLinkUserSettingsTest, SpeakerSettingsAreResolvedOrCreatedWhereTheTargetUsesOne)
{
    auto* pc = tree.Add<KfOoTargetConfigPc>(targets, "PC");
    auto* android = tree.Add<KfOoTargetConfigAndroid>(targets, "Android");
    auto* publicTarget = tree.Add<KfOoTargetConfigPublic>(targets, "Public");
    publicTarget->SetSpeakerSetting(MakePlaceholder<KfOoSpeakerSetting>("//SpeakerSettings/Stereo"));
    auto* kept = MakePlaceholder<KfOoSpeakerSetting>("/P/SpeakerSettings/Quad");
    android->SetSpeakerSetting(kept);

    EXPECT_TRUE(relink.ReLinkReplaceSpeakerSetting());
    ASSERT_NE(pc->GetSpeakerSetting(), nullptr);
    EXPECT_EQ(pc->GetSpeakerSetting()->GetName(), "PC");
    ASSERT_NE(publicTarget->GetSpeakerSetting(), nullptr);
    EXPECT_EQ(publicTarget->GetSpeakerSetting()->GetPath(), "/QivKestoForgeV2Root/GlobalSettings/SpeakerSettings/Stereo");
    EXPECT_EQ(android->GetSpeakerSetting(), kept);

    // A stored path that names an existing setting resolves to it.
    auto* stereo = publicTarget->GetSpeakerSetting();
    pc->SetSpeakerSetting(MakePlaceholder<KfOoSpeakerSetting>("//GlobalSettings/SpeakerSettings/Stereo"));
    EXPECT_TRUE(relink.ReLinkReplaceSpeakerSetting());
    EXPECT_EQ(pc->GetSpeakerSetting(), stereo);
}

} // namespace
