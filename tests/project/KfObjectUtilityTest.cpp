#include "project/KfObjectUtility.h"

#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoEncodeJob.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReader.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/EffectPluginManager.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/FakeEffectPlugin.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::TypeInfo;
using Qivx::TypeInfoOf;
using QivTest::AddChild;

// The sample project, loaded with its "Music" work unit included.
class SampleProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KfProjectReader reader(&context_.Core());
        projectPath_ = QivTest::CopySampleProject(folder_);
        root_ = reader.LoadProject(projectPath_);
        ASSERT_NE(root_, nullptr) << context_.Problems();
        KfWorkUnitUtility units(&context_.Core(), {}, {});
        std::vector<KfOoWorkUnit*> loaded;
        ASSERT_TRUE(units.IncludeWorkUnitsByName(root_, {"Music"}, loaded).empty()) << context_.Problems();
        settings_ = KfSearchObjectUtility::GetUserSettings(root_);
        ASSERT_NE(settings_, nullptr);
    }
    void TearDown() override
    {
        context_.Core().SetPreviewSettings(nullptr);
        Qivx::Selka::DeleteTree(previewSettings_);
    }

    template <class T>
    T* At(const std::string& path)
    {
        auto* object = dynamic_cast<T*>(Qivx::Selka::FindObjectByPath(root_, path));
        EXPECT_NE(object, nullptr) << path;
        return object;
    }
    KfOoTargetConfigBase* Target(const std::string& name)
    {
        return At<KfOoTargetConfigBase>("GlobalSettings/TargetConfigs/" + name);
    }
    KfOoWaveform* Material(const std::string& name)
    {
        return At<KfOoWaveform>("MaterialInfoFolder/SampleGame/MaterialRootFolder/Music/" + name);
    }

    // Maps the target to a new preview setting of the program's preview
    // settings with that address.
    void MapPreviewSetting(KfOoTargetConfigBase* target, const std::string& address, bool settingExists = true)
    {
        if (!previewSettings_) {
            previewSettings_ = new KfOoTargetPreviewSettingFolder();
            context_.Core().SetPreviewSettings(previewSettings_);
        }
        auto* preview = new KfOoTargetPreviewSettingAndroid();
        preview->SetIpAddress(address);
        auto* map = AddChild<KfOoTargetPreviewSettingMap>(settings_, "Map");
        map->SetTargetConfigUniqId(target->GetOoUniqId());
        map->SetPreviewSettingsUniqId(preview->GetOoUniqId());
        if (settingExists)
            Qivx::Selka::AppendChild(previewSettings_, preview);
        else
            delete preview;
    }

    QTemporaryDir folder_;
    std::string projectPath_;
    QivTest::ProjectTestContext context_;
    KfOoKestoForgeV2Root* root_ = nullptr;
    KfOoUserSettings* settings_ = nullptr;
    KfOoTargetPreviewSettingFolder* previewSettings_ = nullptr;
};

TEST(ObjectUtility, TargetConfigurationsAndPreviewSettingsPairUp)
{
    const std::vector<std::pair<TypeInfo, TypeInfo>> pairs{
        {TypeInfoOf<KfOoTargetPreviewSettingAndroid>(), TypeInfoOf<KfOoTargetConfigAndroid>()},
        {TypeInfoOf<KfOoTargetPreviewSettingiPhone>(), TypeInfoOf<KfOoTargetConfigiPhone>()},
        {TypeInfoOf<KfOoTargetPreviewSettingPc>(), TypeInfoOf<KfOoTargetConfigPc>()},
        {TypeInfoOf<KfOoTargetPreviewSettingPs4>(), TypeInfoOf<KfOoTargetConfigPs4>()},
        {TypeInfoOf<KfOoTargetPreviewSettingPublic>(), TypeInfoOf<KfOoTargetConfigPublic>()},
        {TypeInfoOf<KfOoTargetPreviewSettingWebGl>(), TypeInfoOf<KfOoTargetConfigWebGl>()},
        {TypeInfoOf<KfOoTargetPreviewSettingXboxOne>(), TypeInfoOf<KfOoTargetConfigXboxOne>()},
        {TypeInfoOf<KfOoTargetPreviewSettingSwitch>(), TypeInfoOf<KfOoTargetConfigSwitch>()},
    };
    for (const auto& [preview, target] : pairs) {
        const TypeInfo* foundTarget = KfObjectUtility::GetTargetConfigTypeOfPreviewSetting(preview);
        const TypeInfo* foundPreview = KfObjectUtility::GetPreviewSettingTypeOfTargetConfig(target);
        ASSERT_TRUE(foundTarget && foundPreview);
        EXPECT_EQ(*foundTarget, target);
        EXPECT_EQ(*foundPreview, preview);
    }
    // Classes without a partner, and the wrong side of a pair.
    EXPECT_EQ(KfObjectUtility::GetPreviewSettingTypeOfTargetConfig(TypeInfoOf<KfOoTargetConfigMacOSX>()), nullptr);
    EXPECT_EQ(KfObjectUtility::GetTargetConfigTypeOfPreviewSetting(TypeInfoOf<KfOoTargetPreviewSettingDefault>()),
              nullptr);
    EXPECT_EQ(KfObjectUtility::GetTargetConfigTypeOfPreviewSetting(TypeInfoOf<KfOoTargetConfigPc>()), nullptr);
}

TEST_F(SampleProjectTest, PreviewAddressComesFromTheTargetsMappedPreviewSetting)
{
    KfOoTargetConfigBase* pc = Target("PC");
    KfOoTargetConfigBase* nintendo = Target("Switch");
    KfCoreManager* core = &context_.Core();
    // The sample maps no preview setting: the local address.
    EXPECT_EQ(KfObjectUtility::GetCurrentIpAddress(core, nintendo), "127.0.0.1");

    MapPreviewSetting(nintendo, "192.168.0.20");
    EXPECT_EQ(KfObjectUtility::GetCurrentIpAddress(core, nintendo), "192.168.0.20");
    EXPECT_EQ(KfObjectUtility::GetCurrentIpAddress(core, pc), "127.0.0.1");
    // A map whose preview setting the program does not have.
    MapPreviewSetting(pc, "10.0.0.1", false);
    EXPECT_EQ(KfObjectUtility::GetCurrentIpAddress(core, pc), "");

    EXPECT_EQ(KfObjectUtility::GetCurrentIpAddress(nullptr, pc), "127.0.0.1");
    EXPECT_EQ(KfObjectUtility::GetCurrentIpAddress(core, nullptr), "127.0.0.1");
}

TEST_F(SampleProjectTest, RemotePreviewRunsTheListedPluginsAsTheRenderersOwn)
{
    EffectPluginManager& manager = *context_.Core().GetEffectPluginManager();
    QivTest::InstallFakePluginKind(manager);
    for (const auto& [name, kind] : std::vector<std::pair<std::string, int>>{
             {"SA2_for_QIVTONE", 2}, {"Other", 2}, {"SA2_for_QIVTONE", 3}, {"Own", 4}})
        manager.RegisterPlugin(QivTest::FakePluginDescription(name, "V", kind));
    const auto instance = [&](const std::string& name, int kind) {
        return static_cast<int>(manager.GetPluginIDWithCreatePluginIntance(name, "V", kind, ""));
    };
    KfOoTargetConfigBase* pc = Target("PC");
    KfOoTargetConfigBase* nintendo = Target("Switch");
    MapPreviewSetting(nintendo, "192.168.0.20");
    MapPreviewSetting(pc, "192.168.0.21");

    struct Case {
        const char* what;
        const char* effect;
        int instanceId;
        KfOoTargetConfigBase* previewTarget;
        ConnectionMode mode;
        int expected;
    };
    const char* listed = "SA2_for_QIVTONE";
    const int sa2 = instance(listed, 2);
    const Case cases[] = {
        {"listed plug-in, remote non-PC target", listed, sa2, nintendo, ConnectionMode{0}, 1},
        {"listed plug-in of kind 3", listed, instance(listed, 3), nintendo, ConnectionMode{0}, 1},
        {"PC target", listed, sa2, pc, ConnectionMode{0}, 2},
        {"connection mode not preview", listed, sa2, nintendo, ConnectionMode{1}, 2},
        {"no preview target", listed, sa2, nullptr, ConnectionMode{0}, 2},
        {"plug-in not listed", "Other", instance("Other", 2), nintendo, ConnectionMode{0}, 2},
        {"own format", "Own", instance("Own", 4), nintendo, ConnectionMode{0}, 4},
        {"unknown instance", listed, 99, nintendo, ConnectionMode{0}, 0},
    };
    KfOoDspFxCustomPlugin plugin;
    for (const Case& c : cases) {
        plugin.SetFxInstanceID(c.instanceId);
        plugin.SetEffectName(c.effect);
        settings_->SetCurrentPreviewTargetConfig(c.previewTarget);
        settings_->SetCurrentConnectionMode(c.mode);
        KfObjectUtility::UpdateCustomPluginType(&context_.Core(), &plugin);
        EXPECT_EQ(static_cast<int>(plugin.GetDspFxPluginType()), c.expected) << c.what;
    }

    // A local address on a non-PC target keeps the kind.
    MapPreviewSetting(Target("Switch"), "127.0.0.2");
    auto* firstMap = FindChildObject<KfOoTargetPreviewSettingMap>(settings_, false, true);
    Qivx::Selka::Detach(firstMap);
    Qivx::Selka::DeleteTree(firstMap);
    plugin.SetFxInstanceID(sa2);
    plugin.SetEffectName("SA2_for_QIVTONE");
    settings_->SetCurrentPreviewTargetConfig(nintendo);
    settings_->SetCurrentConnectionMode(ConnectionMode{0});
    KfObjectUtility::UpdateCustomPluginType(&context_.Core(), &plugin);
    EXPECT_EQ(static_cast<int>(plugin.GetDspFxPluginType()), 2);
    KfObjectUtility::UpdateCustomPluginType(nullptr, &plugin);  // nothing to ask: unchanged
    EXPECT_EQ(static_cast<int>(plugin.GetDspFxPluginType()), 2);
}

TEST(ObjectUtility, PluginInstancesKindsAndParameters)
{
    EffectPluginManager manager;
    auto kind = QivTest::InstallFakePluginKind(manager);
    kind->SetInitialParameters("Echo", {{"  Time ", 0.25f}, {"Feedback\t", 0.5f}});
    manager.RegisterPlugin(QivTest::FakePluginDescription("Echo", "Q", 2));
    auto unavailable = QivTest::FakePluginDescription("Echo", "Q", 3);
    unavailable.availability = 0;
    manager.RegisterPlugin(unavailable);
    manager.RegisterPlugin(QivTest::FakePluginDescription("Echo", "Q", 1));
    manager.RegisterPlugin(QivTest::FakePluginDescription("Tape", "Q", 3));

    KfOoDspFxCustomPlugin echo;
    echo.SetEffectName("Echo");
    echo.SetVendorName("Q");
    echo.SetDspFxPluginType(DspFxPluginType::VST);
    const std::uint64_t id = KfObjectUtility::CreateEffectPluginInstance(&manager, &echo);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(kind->GetRecord().created, std::vector<std::string>{"Echo"});
    EXPECT_EQ(KfObjectUtility::GetPluginParameterList(&manager, id),
              (std::vector<std::pair<std::string, float>>{{"Time", 0.25f}, {"Feedback", 0.5f}}));
    EXPECT_TRUE(KfObjectUtility::GetPluginParameterList(&manager, 0).empty());
    EXPECT_EQ(KfObjectUtility::CreateEffectPluginInstance(&manager, nullptr), 0u);
    echo.SetVendorName("Other");
    EXPECT_EQ(KfObjectUtility::CreateEffectPluginInstance(&manager, &echo), 0u);

    // Kinds are tried 3, 2, 1; an unavailable plug-in does not count.
    EXPECT_EQ(KfObjectUtility::FindPluginKind(&manager, "Echo", "Q"), 2);
    EXPECT_EQ(KfObjectUtility::FindPluginKind(&manager, "Tape", "Q"), 3);
    EXPECT_EQ(KfObjectUtility::FindPluginKind(&manager, "Tape", "Elsewhere"), 0);
    EXPECT_EQ(KfObjectUtility::FindPluginKind(nullptr, "Echo", "Q"), 0);
}

// A chain of cues in the sample's "BGM" cue sheet: each links to the next;
// the cue `depth` links away from the start plays the title theme, the one
// after it the forest ambience.
TEST_F(SampleProjectTest, WaveformsOfACueFollowLinksUpToTheDepthLimit)
{
    auto* sheet = At<KfOoCueSheet>("WorkUnits/Music/CueSheetFolder/BGM");
    ASSERT_NE(sheet, nullptr);
    const int limit = KfObjectUtility::kMaxLinkDepth;
    std::vector<KfOoCueSynthCue*> chain;
    for (int i = 0; i <= limit + 1; ++i)
        chain.push_back(AddChild<KfOoCueSynthCue>(sheet, "Chain" + std::to_string(i)));
    for (int i = 0; i <= limit; ++i)
        AddChild<KfOoCueSynthLink>(chain[i], "Link")->SetLinkCueSynth(chain[i + 1]);
    const auto play = [&](KfOoCueSynthCue* cue, const std::string& material) {
        auto* region = AddChild<KfOoCueSynthWaveform>(AddChild<KfOoCueSynthTrack>(cue, "Track"), material);
        region->SetLinkWaveform(Material(material));
        return region;
    };
    play(chain[limit], "title_theme.wav");
    play(chain[limit + 1], "forest_ambience.wav");

    const auto names = [](const std::vector<KfWaveformUse>& uses) {
        std::vector<std::string> found;
        for (const KfWaveformUse& use : uses)
            found.push_back(use.waveform->GetName());
        return found;
    };
    // At the limit the waveform is found; one link further it is not.
    EXPECT_EQ(names(KfObjectUtility::GetWaveformsOfCueSynth(chain[0], false, nullptr, {})),
              std::vector<std::string>{"title_theme.wav"});
    // A link is followed where it stands, before the track beside it.
    EXPECT_EQ(names(KfObjectUtility::GetWaveformsOfCueSynth(chain[1], false, nullptr, {})),
              (std::vector<std::string>{"forest_ambience.wav", "title_theme.wav"}));

    // A cue that links to itself ends, and lists its waveform once.
    auto* title = At<KfOoCueSynthCue>("WorkUnits/Music/CueSheetFolder/BGM/Title");
    AddChild<KfOoCueSynthLink>(title, "Self")->SetLinkCueSynth(title);
    const std::vector<KfWaveformUse> uses = KfObjectUtility::GetWaveformsOfCueSynth(title, false, nullptr, {});
    ASSERT_EQ(names(uses), std::vector<std::string>{"title_theme.wav"});
    EXPECT_EQ(uses[0].firstRegion->GetName(), "title_theme.wav");
    EXPECT_TRUE(uses[0].encodeJobs.empty());
}

TEST_F(SampleProjectTest, WaveformsOfACueCollectTheEncodeJobsOfLaterRegions)
{
    auto* cue = At<KfOoCueSynthCue>("WorkUnits/Music/CueSheetFolder/BGM/ForestAmbience");
    auto* track = FindChildObject<KfOoCueSynthTrack>(cue, false, true);
    KfOoEncodeJob* jobA = AddChild<KfOoEncodeJob>(Material("forest_ambience.wav"), "JobA");
    KfOoEncodeJob* jobB = AddChild<KfOoEncodeJob>(Material("forest_ambience.wav"), "JobB");
    const auto region = [&](const std::string& name, KfOoEncodeJob* job) {
        auto* added = AddChild<KfOoCueSynthWaveform>(track, name);
        added->SetLinkWaveform(Material("forest_ambience.wav"));
        added->SetEncodeJob(job);
        return added;
    };
    region("WithA", jobA);
    region("WithB", jobB);
    region("AgainA", jobA);
    region("Plain", nullptr);
    KfOoCueSynthWaveform* omitted = region("Omitted", nullptr);
    omitted->SetOmit(true);
    omitted->SetLinkWaveform(Material("title_theme.wav"));

    std::vector<KfWaveformUse> uses = KfObjectUtility::GetWaveformsOfCueSynth(cue, true, nullptr, {});
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].firstRegion->GetName(), "forest_ambience.wav");
    EXPECT_EQ(uses[0].encodeJobs, (std::vector<KfOoEncodeJob*>{jobA, jobB}));
    EXPECT_EQ(KfObjectUtility::GetWaveformsOfCueSynth(cue, false, nullptr, {}).size(), 2u);

    // Regions of a track named for the language are passed over.
    KfOoLanguageSetting english;
    english.SetName("en");
    track->SetLanguageName("ja en");
    EXPECT_TRUE(KfObjectUtility::GetWaveformsOfCueSynth(cue, false, &english, {}).empty());
    EXPECT_TRUE(KfObjectUtility::GetWaveformsOfCueSynth(nullptr, false, nullptr, {}).empty());
}

TEST_F(SampleProjectTest, PlayedWaveformIsTheLinkedOneOutsideLanguageFolders)
{
    auto* region = At<KfOoCueSynthWaveform>("WorkUnits/Music/CueSheetFolder/BGM/Title/Track/title_theme.wav");
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(KfObjectUtility::GetPlayedWaveform(region), Material("title_theme.wav"));
    KfOoLanguageSetting english;
    settings_->SetCurrentLanguageSetting(&english);
    EXPECT_EQ(KfObjectUtility::GetPlayedWaveform(region), Material("title_theme.wav"));
    settings_->SetCurrentLanguageSetting(nullptr);
    EXPECT_EQ(KfObjectUtility::GetPlayedWaveform(nullptr), nullptr);
    EXPECT_EQ(KfObjectUtility::GetProjectFolderPath(KfSearchObjectUtility::GetProject(root_)),
              projectPath_.substr(0, projectPath_.rfind('/')));
    EXPECT_EQ(KfObjectUtility::GetProjectFolderPath(nullptr), "");
}

TEST(ObjectUtility, BlocksByTimeAndByIndex)
{
    KfOoCueSynthCue cue;
    EXPECT_EQ(KfObjectUtility::GetBlockAtTime(&cue, 1234).time, 1234u);  // no blocks: the time as it is
    EXPECT_EQ(KfObjectUtility::GetBlockAtTime(&cue, 1234).blockName, "");
    AddChild<KfOoCueSynthTrack>(&cue, "Track");
    for (auto [name, duration] : {std::pair{"Intro", 1000.5}, {"Loop", 2000.0}, {"Outro", 500.0}})
        AddChild<KfOoBlock>(&cue, name)->SetBlockDuration(duration);
    struct Case {
        unsigned long long time;
        unsigned long long expectedTime;
        const char* expectedBlock;
    };
    const Case cases[] = {
        {0, 0, "Intro"},       {1000, 1000, "Intro"}, {1001, 0, "Loop"},  // 1001 - 1000.5 cut to 0
        {3000, 1999, "Loop"},  {3001, 0, "Outro"},    {3500, 499, "Outro"},  {3501, 3501, "Outro"},  // past the end: unchanged
        {99999, 99999, "Outro"},
    };
    for (const Case& c : cases) {
        const KfBlockPosition position = KfObjectUtility::GetBlockAtTime(&cue, c.time);
        EXPECT_EQ(position.time, c.expectedTime) << c.time;
        EXPECT_EQ(position.blockName, c.expectedBlock) << c.time;
    }

    // Depth first: a block, then the blocks inside any child with children.
    Selka2Object top;
    AddChild<KfOoBlock>(&top, "A");
    auto* nested = AddChild<KfOoCueSynthTrack>(&top, "Track");
    AddChild<KfOoBlock>(nested, "B");
    AddChild<KfOoBlock>(&top, "C");
    const std::vector<std::string> expected{"A", "B", "C", "", ""};
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(KfObjectUtility::GetBlockNameAt(&top, index), expected[index]) << index;
    EXPECT_EQ(KfObjectUtility::GetBlockNameAt(&top, -1), "");
    top.ReleaseChildren();
    cue.ReleaseChildren();
}

TEST(ObjectUtility, MaterialObjectsAndLipSyncNames)
{
    KfOoWaveformSubFolder subFolder;
    KfOoWaveform waveform;
    KfOoEncodeJob job;
    KfOoEncodeJobParamInsertSilenceIntro step;
    KfOoWaveformFolder rootFolder;
    KfOoMIDI midi;
    KfOoCueSynthWaveform region;
    for (const Selka2Object* object : std::vector<const Selka2Object*>{&subFolder, &waveform, &job, &step})
        EXPECT_TRUE(KfObjectUtility::IsMaterialObject(object)) << object->GetTypeName();
    for (const Selka2Object* object : std::vector<const Selka2Object*>{&rootFolder, &midi, &region, nullptr})
        EXPECT_FALSE(KfObjectUtility::IsMaterialObject(object)) << (object ? object->GetTypeName() : "null");

    for (auto [name, expected] : {std::pair{"voice.wav", "voice_lips.json"}, {"a.b.wav", "a.b_lips.json"},
                                  {"plain", "plain_lips.json"}}) {
        waveform.SetName(name);
        EXPECT_EQ(KfObjectUtility::GetLipSyncFileName(&waveform), expected);
    }
    EXPECT_EQ(KfObjectUtility::GetLipSyncFileName(nullptr), "");
}

TEST(ObjectUtility, FieldTextsShowWhatTheUserSees)
{
    QivTest::ProjectTestContext context;  // fills the class registries
    const Qivx::ClassTypeInfo& linkInfo = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoDspBusLink>());
    KfOoDspBusLink link;
    link.SetBusSendType(KfOoDspBusLink::enumBusSendType::PostVolume);
    link.SetComment("to the reverb");
    EXPECT_EQ(KfObjectUtility::GetFieldDisplayName(linkInfo, "BusSendType"), "Bus Send Type");
    EXPECT_EQ(KfObjectUtility::GetFieldDisplayName(linkInfo, "BusSend"), "");
    EXPECT_EQ(KfObjectUtility::GetFieldDisplayName(linkInfo, "NoSuchKey"), "");

    EXPECT_EQ(KfObjectUtility::GetFieldValueText(linkInfo, &link, "BusSendType"), "Post Fader");
    EXPECT_EQ(KfObjectUtility::GetFieldValueText(linkInfo, &link, "Comment"), "to the reverb");
    EXPECT_EQ(KfObjectUtility::GetFieldValueText(linkInfo, &link, "BusSendLevel"), "");  // a number
    EXPECT_EQ(KfObjectUtility::GetFieldValueText(linkInfo, &link, "NoSuchKey"), "");
}

} // namespace
