#include <string>
#include <vector>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "model/KfOoEncodeJob.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiDispatcher.h"
#include "script/KfApiTypes.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

template <class T>
std::vector<T*> ChildrenOf(Selka2Object* parent)
{
    std::vector<T*> found;
    for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<T>())
            found.push_back(static_cast<T*>(child));
    return found;
}

// Work unit "Music" with the cue sheets "BGM" (cue "Cue" with a track) and
// "SE" (cue "Shot"), and the material "voice.wav" whose file exists.
class ApiCreateCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        manager.Initialize();
        manager.SetLogSink([this](int level, const std::string& text) { logs.emplace_back(level, text); });
        root = KfProjectGenerator::CreateRoot();
        manager.SetRoot(root);
        auto* global = QivTest::AddNode<KfOoGlobalFolder>(root, "GlobalSettings");
        auto* units = QivTest::AddNode<KfOoWorkUnitFolder>(root, "WorkUnits");
        auto* unit = QivTest::AddNode<KfOoWorkUnit>(units, "Music");
        sheets = QivTest::AddNode<KfOoCueSheetFolder>(unit, "CueSheet");
        bgm = QivTest::AddNode<KfOoCueSheet>(sheets, "BGM");
        cue = QivTest::AddNode<KfOoCueSynthCue>(bgm, "Cue");
        track = QivTest::AddNode<KfOoCueSynthTrack>(cue, "Track");
        auto* se = QivTest::AddNode<KfOoCueSheet>(sheets, "SE");
        QivTest::AddNode<KfOoCueSynthCue>(se, "Shot")->SetCueID(7);
        auto* material = QivTest::AddNode<KfOoWaveform>(global, "voice.wav");
        const std::string path = folder.path().toStdString() + "/voice.wav";
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        material->SetSrcFileAbsolutePath(path);
        QivTest::AddNode<KfOoWaveform>(global, "gone.wav")->SetSrcFileAbsolutePath(path + ".missing");
        dispatcher = std::make_unique<KfApi::KfApiDispatcher>(manager);
    }
    void TearDown() override
    {
        dispatcher.reset();
        manager.SetLogSink({});
        manager.Shutdown();
    }

    QJsonObject Send(const std::string& function, const QJsonObject& arguments)
    {
        std::vector<char> buffer(1 << 16);
        std::string log;
        dispatcher->Dispatch(nullptr, "m", function, arguments, buffer.data(), static_cast<int>(buffer.size()), log);
        return QJsonDocument::fromJson(buffer.data()).object()["response"].toObject();
    }
    std::string Data(const std::string& function, const QJsonObject& arguments)
    {
        QJsonObject reply = Send(function, arguments);
        EXPECT_EQ(reply["status"].toString(), "success") << reply["message"].toString().toStdString();
        return reply["data"].toString().toStdString();
    }
    std::string Error(const std::string& function, const QJsonObject& arguments)
    {
        QJsonObject reply = Send(function, arguments);
        EXPECT_EQ(reply["status"].toString(), "error");
        return reply["message"].toString().toStdString();
    }
    static QJsonObject Args(std::initializer_list<std::pair<const char*, std::string>> items)
    {
        QJsonObject object;
        for (const auto& [key, value] : items)
            object[key] = QString::fromStdString(value);
        return object;
    }
    std::string Id(const std::string& type, const std::string& name)
    {
        return Data("find_object", Args({{"type", type}, {"name", name}}));
    }
    std::string Create(const std::string& parentId, const std::string& type, const std::string& name)
    {
        return Data("create_object", Args({{"parent", parentId}, {"type", type}, {"name", name}}));
    }
    std::string CreateError(const std::string& parentId, const std::string& type, const std::string& name)
    {
        return Error("create_object", Args({{"parent", parentId}, {"object_type", type}, {"object_name", name}}));
    }

    QTemporaryDir folder;
    std::vector<std::pair<int, std::string>> logs;
    KfCoreManager manager;
    std::unique_ptr<KfApi::KfApiDispatcher> dispatcher;
    KfOoKestoForgeV2Root* root = nullptr;
    KfOoCueSheetFolder* sheets = nullptr;
    KfOoCueSheet* bgm = nullptr;
    KfOoCueSynthCue* cue = nullptr;
    KfOoCueSynthTrack* track = nullptr;
};

TEST_F(ApiCreateCommandsTest, CreateObjectChecksBeforeCreating)
{
    const std::string sheet = Id("CueSheet", "BGM");
    const std::string made = Create(sheet, "Cue", "C");
    EXPECT_FALSE(made.empty());
    EXPECT_EQ(Id("Cue", "C"), made);
    EXPECT_EQ(CreateError(sheet, "Cue", "c"), "Already an object of the same name exists.");
    // "object_type" wins over "type".
    EXPECT_EQ(Error("create_object", Args({{"parent", sheet}, {"object_type", "KfOoCue"}, {"type", "Cue"},
                                           {"name", "D"}})),
              "Specified type [KfOoCue] is not currently available.");
    EXPECT_EQ(Error("create_object", Args({{"parent", "nope"}, {"type", "Cue"}, {"name", "D"}})),
              "Parent object is not found.");
    EXPECT_EQ(Error("create_object", Args({{"parent", sheet}})), "Object type is not specified.");
    EXPECT_EQ(Error("create_object", Args({{"parent", sheet}, {"type", "Cue"}})), "Object name is not specified.");
    EXPECT_EQ(CreateError(Id("Cue", "Cue"), "CueSheet", "X"), "Cannot create CueSheet under Cue.");
    EXPECT_EQ(CreateError(sheet, "Cue", "a:b").rfind("Cannot use [a:b] as Name.", 0), 0u);
}

TEST_F(ApiCreateCommandsTest, TypesWithCommandsOfTheirOwnAreRefused)
{
    struct Case {
        Qivx::TypeInfo type;
        std::string message;
    };
    const std::vector<Case> cases = {
        {TypeInfoOf<KfOoTaven>(), "Use [create_taven]."},
        {TypeInfoOf<KfOoTavenGraph>(), "Use [create_taven_graph]."},
        {TypeInfoOf<KfOoTavenPoint>(), "Use [create_taven_point]."},
        {TypeInfoOf<KfOoCueSynthLink>(), "Use [create_cue_link]."},
        {TypeInfoOf<KfOoCueSynthExternalSynthLink>(), "Use [create_external_cue_link]."},
        {TypeInfoOf<KfOoLanguageSetting>(), "Use [create_language_settings]."},
        {TypeInfoOf<KfOoTargetConfigPc>(), "Use [create_target_config]."},
        {TypeInfoOf<KfOoCueSynthWaveform>(), "Use [create_waveform_region]."},
        {TypeInfoOf<KfOoWorkUnit>(), "Use [create_workunit]."},
        {TypeInfoOf<KfOoDspFxComp>(), "Creating Bus Effect is not supported now."},
        {TypeInfoOf<KfOoDspBusLink>(), "Use [add_mixer_bus_send]."},
    };
    const std::string sheet = Id("CueSheet", "BGM");
    for (const Case& c : cases) {
        const std::string name = KfApi::GetApiTypeName(c.type);
        EXPECT_EQ(CreateError(sheet, name, "X"), c.message) << name;
    }
}

TEST_F(ApiCreateCommandsTest, KindsWithRulesOfTheirOwn)
{
    auto* selector = QivTest::AddNode<KfOoSelector>(root->GetFirstChild(), "Selector");
    const std::string selectorId = Id("Selector", "Selector");
    const std::string labelId = Create(selectorId, "SelectorLabel", "Loud");
    EXPECT_EQ(labelId, Id("SelectorLabel", "Loud"));
    EXPECT_EQ(selector->GetDefaultSelectorLabel(), nullptr);
    EXPECT_EQ(CreateError(selectorId, "SelectorLabel", "LOUD"), "Already an object of the same name exists.");
    EXPECT_EQ(CreateError(Id("Cue", "Cue"), "SelectorLabel", "Quiet").rfind("Parent object is not ", 0), 0u);
    EXPECT_EQ(CreateError(Id("Cue", "Cue"), "DspBus", "Bus").rfind("Parent object is not ", 0), 0u);

    const std::string trimmer = KfApi::GetApiTypeName(TypeInfoOf<KfOoCueSynthWaveformTrimmer>());
    auto* region = QivTest::AddNode<KfOoCueSynthWaveform>(track, "R");
    auto* job = QivTest::AddNode<KfOoEncodeJob>(root->GetFirstChild(), "Job");
    region->SetEncodeJob(job);
    const std::string regionId = Id("CueSynthWaveform", "R");
    EXPECT_EQ(CreateError(regionId, trimmer, "Trim").rfind("Cannot create [", 0), 0u);
    region->SetEncodeJob(nullptr);
    QivTest::AddNode<KfOoCueSynthWaveformTrimmer>(region, "Trim");
    EXPECT_EQ(CreateError(regionId, trimmer, "Trim2"), "Already an object of the same type exists.");
}

TEST_F(ApiCreateCommandsTest, AMarkerRequestTakesTheDialogsFirstValuesWithoutAsking)
{
    const std::string cueId = Id("Cue", "Cue");
    logs.clear();
    const std::string created = Create(cueId, "EventBase", "Marker");
    EXPECT_EQ(created, Id("EventLoop", "Marker"));
    for (const auto& [level, text] : logs)
        EXPECT_LT(level, 3) << text;
    const std::vector<KfOoEventLoop*> loops = ChildrenOf<KfOoEventLoop>(cue);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0]->GetEventStartTime(), 0.0);
    EXPECT_EQ(loops[0]->GetEventEndTime(), 2000.0);
    EXPECT_TRUE(loops[0]->GetInfinityLoopFlag());
}

TEST_F(ApiCreateCommandsTest, SimpleCueUnderACueSheetFolderAnswersTheCue)
{
    const std::string made =
        Data("create_simple_cue", Args({{"parent", Id("CueSheetFolder", "CueSheet")}, {"material", Id("Waveform", "voice.wav")}}));
    EXPECT_EQ(made, Id("Cue", "voice"));
    auto* sheet = Qivx::Selka::FindChildOf<KfOoCueSheet>(sheets, false);
    std::vector<KfOoCueSheet*> all = ChildrenOf<KfOoCueSheet>(sheets);
    ASSERT_EQ(all.size(), 3u);
    sheet = all.back();
    EXPECT_EQ(sheet->GetName(), "voice");
    auto* newCue = Qivx::Selka::FindChildOf<KfOoCueSynthCue>(sheet);
    ASSERT_NE(newCue, nullptr);
    auto* newTrack = Qivx::Selka::FindChildOf<KfOoCueSynthTrack>(newCue);
    ASSERT_NE(newTrack, nullptr);
    EXPECT_EQ(newTrack->GetName(), "Track_voice");
    ASSERT_NE(newTrack->GetFirstChild(), nullptr);
    EXPECT_EQ(newTrack->GetFirstChild()->GetName(), "voice.wav");

    EXPECT_EQ(Error("create_simple_cue", Args({{"parent", Id("Cue", "Cue")}, {"material", Id("Waveform", "voice.wav")}})),
              "Parent object is not CueSheet, CueSheetFolder nor CueFolder.");
    EXPECT_EQ(Error("create_simple_cue", Args({{"parent", Id("CueSheet", "BGM")}, {"material", Id("Waveform", "gone.wav")}})),
              "Original audio file is not found.");
    EXPECT_EQ(Error("create_simple_cue", Args({{"parent", Id("CueSheet", "BGM")}, {"material", Id("Cue", "Cue")}}))
                  .rfind("Specified object is not ", 0),
              0u);
}

TEST_F(ApiCreateCommandsTest, WaveformRegionOnATrackOrInANewTrack)
{
    const std::string material = Id("Waveform", "voice.wav");
    const std::string region = Data("create_waveform_region", Args({{"parent", Id("CueSynthTrack", "Track")}, {"material", material}}));
    EXPECT_EQ(region, Id("CueSynthWaveform", "voice.wav"));
    EXPECT_EQ(track->GetFirstChild()->GetName(), "voice.wav");
    EXPECT_FALSE(Data("create_waveform_region", Args({{"parent", Id("Cue", "Cue")}, {"material", material}})).empty());
    EXPECT_EQ(ChildrenOf<KfOoCueSynthTrack>(cue).back()->GetName(), "Track_voice");
    EXPECT_EQ(Error("create_waveform_region", Args({{"parent", Id("CueSheet", "BGM")}, {"material", material}})),
              "Parent object is not Cue, Track nor SubSequence.");
}

TEST_F(ApiCreateCommandsTest, CueLinksStayInTheirCueSheet)
{
    EXPECT_EQ(Error("create_cuelink", Args({{"target", Id("Cue", "Cue")}, {"cue", Id("Cue", "Shot")}})),
              "CueSheet of the link target Cue and CueSheet of the link destination (Cue, Track or SubSequence) are "
              "different. Please use [create_external_cue_link].");
    EXPECT_EQ(ChildrenOf<KfOoCueSynthTrack>(cue).size(), 1u);
    const std::string other = Create(Id("CueSheet", "BGM"), "Cue", "Other");
    const std::string link = Data("create_cuelink", Args({{"target", other}, {"cue", Id("Cue", "Cue")}}));
    EXPECT_FALSE(link.empty());
    // Back again would close a cycle.
    EXPECT_EQ(Error("create_cuelink", Args({{"target", Id("Cue", "Cue")}, {"cue", other}})).rfind("Failed to create ", 0),
              0u);
    EXPECT_EQ(ChildrenOf<KfOoCueSynthTrack>(cue).size(), 1u);
}

TEST_F(ApiCreateCommandsTest, ExternalLinkByIdOrName)
{
    const std::string target = Id("CueSynthTrack", "Track");
    const std::string made = Data("create_external_cuelink", Args({{"target", target}, {"link_cue_id", "12"}}));
    auto* link = dynamic_cast<KfOoCueSynthExternalSynthLink*>(track->GetFirstChild());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetName(), "LinkCue");
    EXPECT_EQ(link->GetExternalLinkCueId(), 12u);
    EXPECT_EQ(Error("create_external_cuelink", Args({{"target", target}, {"link_cue_id", "-1"}})),
              "Failed to parse [link_cue_id].");
    EXPECT_EQ(Error("create_external_cuelink", Args({{"target", target}})),
              "Either [link_cue_name] or [link_cue_id] needs to be specified.");
    EXPECT_EQ(Error("create_external_cuelink", Args({{"target", "nope"}, {"link_cue_id", "1"}})), "Target is not found.");
}

TEST_F(ApiCreateCommandsTest, BeatSyncValuesBelongToOneRequest)
{
    const std::string cueId = Id("Cue", "Cue");
    QJsonObject first = Args({{"parent", cueId}, {"bpm", "fast"}, {"numerator", "3"}});
    first["beat_pattern"] = QJsonArray{"1", "0", "x"};
    ASSERT_FALSE(Data("create_beatsync", first).empty());
    ASSERT_FALSE(Data("create_beatsync", Args({{"parent", cueId}, {"time_ms", "500"}})).empty());
    std::vector<KfOoBeatSync*> tracks = ChildrenOf<KfOoBeatSync>(cue);
    ASSERT_EQ(tracks.size(), 1u);
    std::vector<KfOoBeatSyncParam*> points = ChildrenOf<KfOoBeatSyncParam>(tracks[0]);
    ASSERT_EQ(points.size(), 2u);
    std::vector<int> pattern(32, 1);
    pattern[1] = 0;
    EXPECT_EQ(points[0]->GetBeatList(), pattern);
    EXPECT_DOUBLE_EQ(points[0]->GetBpm(), 120.0);
    EXPECT_EQ(points[0]->GetBeatNumerator(), 3);
    EXPECT_EQ(points[1]->GetBeatList(), std::vector<int>(32, 1));
    EXPECT_EQ(points[1]->GetBeatNumerator(), 4);
    EXPECT_DOUBLE_EQ(points[1]->GetDelayTimeMS(), 500.0);

    EXPECT_EQ(Error("create_beatsync", Args({{"parent", cueId}, {"bpm", "10"}})), "Failed to parse [bpm].");
    EXPECT_EQ(Error("create_beatsync", Args({{"parent", cueId}, {"numerator", "33"}})), "Failed to parse [numerator].");
    EXPECT_EQ(Error("create_beatsync", Args({{"parent", Id("CueSheet", "BGM")}})),
              "Parent object is not Cue or BeatSyncTrack.");
    EXPECT_EQ(ChildrenOf<KfOoBeatSyncParam>(tracks[0]).size(), 2u);
}

TEST_F(ApiCreateCommandsTest, BeatSyncTrackLabelsAreUnique)
{
    const std::string cueId = Id("Cue", "Cue");
    EXPECT_FALSE(Data("create_beatsynctrack", Args({{"parent", cueId}})).empty());
    EXPECT_EQ(Error("create_beatsynctrack", Args({{"parent", cueId}})),
              "The beat sync label None already exists. Beat synch labels must be unique within the cue.");
}

} // namespace
