#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "editing/KfCreationShared.h"
#include "editing/KfCueCreation.h"
#include "editing/KfMidiCueCreation.h"
#include "editing/KfObjectCreation.h"
#include "editing/KfTimelineCreation.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/core/KfQuestionPrompt.h"
#include "project/operations/KfUniqueNames.h"
#include "tests/editing/EditingTestTree.h"
#include "tests/project/ObjectEventRecorder.h"
#include "tests/support/ScriptedCreationDialogRunner.h"
#include "tests/support/WaveMarkerChunks.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

// Answers every question with one button and remembers the titles.
class OneButtonPrompt : public IKfQuestionPrompt {
public:
    explicit OneButtonPrompt(int button) : button_(button) {}
    KfPromptAnswer Ask(const KfPromptQuestion& question) override
    {
        titles.push_back(question.title);
        return {button_, question.checkBoxChecked};
    }
    bool AskText(const std::string&, const std::string&, std::string&) override { return false; }
    std::vector<std::string> titles;

private:
    int button_;
};

// A mono 16-bit WAV file of `milliseconds` at 1000 frames per second, so
// that marker positions are milliseconds.
std::string WriteWave(const QTemporaryDir& folder, const std::string& name, std::uint32_t milliseconds,
                      const std::vector<QivTest::WavMarker>& markers)
{
    std::vector<unsigned char> image;
    auto put32 = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            image.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t value) {
        image.push_back(static_cast<unsigned char>(value));
        image.push_back(static_cast<unsigned char>(value >> 8));
    };
    auto tag = [&](const char* text) {
        for (int i = 0; i < 4; ++i)
            image.push_back(static_cast<unsigned char>(text[i]));
    };
    const std::uint32_t dataBytes = milliseconds * 2;
    tag("RIFF");
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(1000);
    put32(2000);
    put16(2);
    put16(16);
    tag("data");
    put32(dataBytes);
    image.resize(image.size() + dataBytes, 0);
    QivTest::AppendWavMarkers(image, markers);
    const std::string path = folder.path().toStdString() + "/" + name;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    return path;
}

class ObjectCreationTest : public ::testing::Test {
protected:
    void SetUp() override { Core().RegisterComponent(&recorder); }
    void TearDown() override
    {
        Core().UnregisterComponent(&recorder);
        Core().SetPrompt(nullptr);
    }

    KfCoreManager& Core() { return tree.tree.Core(); }
    Selka2Object* Create(Selka2Object* parent, const Qivx::TypeInfo& type, const std::string& name,
                         double position = 0.0, int argument = -1)
    {
        return CreateObjectUtility(&Core(), parent, type, QString::fromStdString(name), argument, position, nullptr,
                                   nullptr);
    }
    template <class T>
    T* Add(Selka2Object* parent, const std::string& name)
    {
        return tree.tree.Add<T>(parent, name);
    }
    KfOoWaveform* Material(const std::string& path, unsigned int milliseconds)
    {
        auto* waveform = Add<KfOoWaveform>(tree.tree.Global(), QFileInfo(QString::fromStdString(path)).fileName().toStdString());
        waveform->SetSrcFileAbsolutePath(path);
        waveform->SetSamplingRate(1000);
        waveform->SetSampleFrames(milliseconds);
        waveform->SetSourceFileSize(milliseconds * 2 + 44);
        return waveform;
    }
    std::vector<std::string> ChildNames(Selka2Object* parent)
    {
        std::vector<std::string> names;
        for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
            names.push_back(child->GetName());
        return names;
    }
    template <class T>
    std::vector<T*> Children(Selka2Object* parent)
    {
        std::vector<T*> found;
        for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
            if (child->GetTypeInfo() == TypeInfoOf<T>())
                found.push_back(static_cast<T*>(child));
        return found;
    }
    std::vector<double> BlockDurations(Selka2Object* cue)
    {
        std::vector<double> durations;
        for (KfOoBlock* block : Children<KfOoBlock>(cue))
            durations.push_back(block->GetBlockDuration());
        return durations;
    }

    QivTest::CueSheetTree tree;
    QivTest::ObjectEventRecorder recorder;
    QTemporaryDir folder;
};

TEST_F(ObjectCreationTest, NamesNumberFromTheStartNumberPastTakenSiblings)
{
    Add<KfOoCueSynthCue>(tree.sheet, "CUE_0");
    Add<KfOoCueSynthCue>(tree.sheet, "cue_1");
    Selka2Object* cue = Create(tree.sheet, TypeInfoOf<KfOoCueSynthCue>(), "Cue");
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(cue->GetName(), "Cue_2");
    EXPECT_EQ(Utils::MakeUniqueChildName(tree.sheet, std::string("cue")), "cue_3");
    EXPECT_EQ(Utils::MakeUniqueChildName(tree.sheet, std::string("Free")), "Free");
}

TEST_F(ObjectCreationTest, ContainersHandOutFreeIds)
{
    auto* variables = tree.tree.GlobalFolder<KfOoGameVariableFolder>();
    Add<KfOoGameVariable>(variables, "V0")->SetVariableId(0);
    auto* variable = dynamic_cast<KfOoGameVariable*>(Create(variables, TypeInfoOf<KfOoGameVariable>(), "V"));
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->GetVariableId(), 1);

    auto* controls = tree.tree.GlobalFolder<KfOoTavenControlFolder>();
    Add<KfOoTavenControl>(controls, "C0")->SetControlId(0);
    Add<KfOoTavenControl>(controls, "C1")->SetControlId(1);
    auto* control = dynamic_cast<KfOoTavenControl*>(Create(controls, TypeInfoOf<KfOoTavenControl>(), "C"));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetControlId(), 2u);

    auto* categories = tree.tree.GlobalFolder<KfOoCategoryFolder>();
    auto* group = Add<KfOoCategoryGroup>(categories, "Group");
    Add<KfOoCategory>(group, "A")->SetCategoryId(0);
    auto* category = dynamic_cast<KfOoCategory*>(Create(group, TypeInfoOf<KfOoCategory>(), "B"));
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->GetCategoryId(), 1u);

    auto* bank = Add<KfOoSoundProgramBank>(tree.tree.Global(), "Bank");
    auto* first = dynamic_cast<KfOoSoundProgram*>(Create(bank, TypeInfoOf<KfOoSoundProgram>(), "P"));
    auto* second = dynamic_cast<KfOoSoundProgram*>(Create(bank, TypeInfoOf<KfOoSoundProgram>(), "P"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetProgramIndex(), 0);
    EXPECT_EQ(second->GetProgramIndex(), 1);
    EXPECT_EQ(second->GetName(), "P_0");
}

TEST_F(ObjectCreationTest, TimelineObjectsStartAtThePosition)
{
    auto* track = Add<KfOoCueSynthActionTrack>(tree.cue, "Actions");
    auto* action = dynamic_cast<KfOoActionBase*>(Create(track, TypeInfoOf<KfOoActionStop>(), "Stop", 1500.0));
    ASSERT_NE(action, nullptr);
    EXPECT_DOUBLE_EQ(action->GetDelayTimeMS(), 1500.0);
    auto* synthTrack = Add<KfOoCueSynthTrack>(tree.cue, "Track");
    auto* subSynth = dynamic_cast<KfOoCueSynth*>(Create(synthTrack, TypeInfoOf<KfOoCueSynthSubSynth>(), "Sub", 250.0));
    ASSERT_NE(subSynth, nullptr);
    EXPECT_DOUBLE_EQ(subSynth->GetDelayTimeMS(), 250.0);
}

TEST_F(ObjectCreationTest, ParentRulesGiveNullWithoutAskingOrChanging)
{
    OneButtonPrompt prompt(0);
    Core().SetPrompt(&prompt);
    QivTest::ScriptedCreationDialogRunner dialogs;
    recorder.Clear();
    auto* group = Add<KfOoCategoryGroup>(tree.sheet, "NoFolderAbove");
    EXPECT_EQ(Create(group, TypeInfoOf<KfOoCategory>(), "C"), nullptr);
    EXPECT_EQ(Create(tree.cue, TypeInfoOf<KfOoMixerTaven>(), "M"), nullptr);
    EXPECT_EQ(Create(tree.cue, TypeInfoOf<KfOoBlockDestFolder>(), "F"), nullptr);
    EXPECT_EQ(Create(tree.cue, TypeInfoOf<KfOoBlockDest>(), "D"), nullptr);
    EXPECT_EQ(Create(nullptr, TypeInfoOf<KfOoCueSheet>(), "S"), nullptr);
    EXPECT_EQ(Create(tree.cue, TypeInfoOf<KfOoWorkUnitSubFolder>(), "W"), nullptr);
    EXPECT_TRUE(prompt.titles.empty());
    EXPECT_TRUE(dialogs.titles.empty());
    EXPECT_TRUE(recorder.created.empty());
    EXPECT_EQ(group->GetFirstChild(), nullptr);
}

TEST_F(ObjectCreationTest, UnlistedTypeIsOneAnnouncedCreation)
{
    recorder.Clear();
    auto* sheet = dynamic_cast<KfOoCueSheet*>(
        Create(tree.sheet->GetParent(), TypeInfoOf<KfOoCueSheet>(), "Other"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(recorder.created.size(), 1u);
    EXPECT_NE(sheet->GetKwbHash(), 0);
}

TEST_F(ObjectCreationTest, BlocksCoverTheCueUpToEachRegionStart)
{
    struct Case {
        std::vector<double> starts;
        std::vector<double> blocks;
    };
    for (const Case& c : std::vector<Case>{{{0, 2000, 2000.5, 6000}, {2000, 4000, 4000}}, {{0, 0.5}, {10000}}}) {
        auto* cue = Add<KfOoCueSynthCue>(tree.sheet, "Blocks");
        auto* track = Add<KfOoCueSynthTrack>(cue, "Track");
        for (double start : c.starts)
            Add<KfOoCueSynthWaveform>(track, "R")->SetDelayTimeMS(start);
        Add<KfOoEventOn>(cue, "End")->SetEventStartTime(10000.0);
        KfOoBlock* last = dynamic_cast<KfOoBlock*>(Create(cue, TypeInfoOf<KfOoBlock>(), "Block"));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(BlockDurations(cue), c.blocks);
        EXPECT_EQ(last, Children<KfOoBlock>(cue).back());
        EXPECT_EQ(last->GetName().rfind("Block_Blocks", 0), 0u) << last->GetName();
    }
}

TEST_F(ObjectCreationTest, BlockOfNoDurationRepeatsTheLastBlock)
{
    Add<KfOoBlock>(tree.cue, "B")->SetBlockDuration(3000.0);
    KfOoBlock* block = Utils::CreateObject_KfOoBlock(&Core(), tree.cue, 0.0, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_DOUBLE_EQ(block->GetBlockDuration(), 3000.0);
}

TEST_F(ObjectCreationTest, RegionAfterTheBlocksGetsABlockOfItsOwn)
{
    Add<KfOoBlock>(tree.cue, "B1")->SetBlockDuration(1000.0);
    Add<KfOoBlock>(tree.cue, "B2")->SetBlockDuration(500.0);
    auto* track = Add<KfOoCueSynthTrack>(tree.cue, "Track");
    const std::string path = WriteWave(folder, "voice.wav", 2000, {});
    KfOoCueSynthWaveform* region = Utils::CreateWaveformRegion(&Core(), track, Material(path, 2000), "voice.wav",
                                                               -1.0, nullptr, nullptr);
    ASSERT_NE(region, nullptr);
    EXPECT_DOUBLE_EQ(region->GetDelayTimeMS(), 1500.0);
    EXPECT_EQ(BlockDurations(tree.cue), (std::vector<double>{1000.0, 500.0, 2000.0}));

    auto* sub = Add<KfOoCueSynthSubSynth>(track, "Sub");
    auto* inner = Add<KfOoCueSynthTrack>(sub, "Inner");
    KfOoCueSynthWaveform* nested =
        Utils::CreateWaveformRegion(&Core(), inner, Material(path, 2000), "voice.wav", -1.0, nullptr, nullptr);
    ASSERT_NE(nested, nullptr);
    EXPECT_DOUBLE_EQ(nested->GetDelayTimeMS(), 0.0);
}

TEST_F(ObjectCreationTest, TrackAndRegionAreNamedAfterTheFile)
{
    const std::string path = WriteWave(folder, "voice.wav", 100, {});
    const QFileInfo file(QString::fromStdString(path));
    KfOoCueSynthWaveform* region =
        Utils::CreateCueFromWaveform(&Core(), tree.sheet, Material(path, 100), file, 0.0, nullptr, {});
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->GetName(), "voice.wav");
    EXPECT_EQ(region->GetParent()->GetName(), "Track_voice");
    auto* cue = dynamic_cast<KfOoCueSynthCue*>(region->GetParent()->GetParent());
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(cue->GetName(), "voice");
    EXPECT_NE(cue->GetCueID(), tree.cue->GetCueID());
}

TEST_F(ObjectCreationTest, TemplateValuesWithOwnIdentity)
{
    auto* presets = Add<KfOoBasePresetFolder>(tree.tree.Root(), "Preset");
    auto* preset = Add<KfOoDefaultValuePreset>(presets, "Default");
    auto* values = Add<KfOoCueSynthTrack>(preset, "TemplateTrack");
    values->SetVolume(0.5f);
    Add<KfOoCueSynthWaveform>(values, "TemplateChild");
    auto* track = dynamic_cast<KfOoCueSynthTrack*>(Create(tree.cue, TypeInfoOf<KfOoCueSynthTrack>(), "Track"));
    ASSERT_NE(track, nullptr);
    EXPECT_FLOAT_EQ(track->GetVolume(), 0.5f);
    EXPECT_EQ(track->GetName(), "Track");
    EXPECT_FALSE(track->GetOoUniqId() == values->GetOoUniqId());
    EXPECT_EQ(track->GetFirstChild(), nullptr);
}

TEST_F(ObjectCreationTest, WaveMarkersBecomeEvents)
{
    auto* tags = Add<KfOoWaveMarkerTagSetting>(tree.tree.Root(), "Tags");
    auto* track = Add<KfOoCueSynthTrack>(tree.cue, "Track");
    auto* region = Add<KfOoCueSynthWaveform>(track, "R");
    region->SetDelayTimeMS(200.0);
    const std::string path =
        WriteWave(folder, "markers.wav", 8000,
                  {{1000, "LOOPSTART LOOPS=3 NAME=Intro"}, {5000, "LOOPEND"}, {2000, "LOOPSTART NAME=/a:b"},
                   {100, "SEQSTART"}, {6000, "SEQEND"}, {7000, "SEQEND"}, {300, "CALLBACK ID=12"},
                   {400, "CALLBACK ID=x TAG=T"}});
    tree.tree.Context().ClearLines();
    Utils::CreateEventsFromWaveMarkers(&Core(), tags, region, Material(path, 8000), nullptr, track);

    std::vector<KfOoEventLoop*> loops = Children<KfOoEventLoop>(tree.cue);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0]->GetName(), "Intro");
    EXPECT_DOUBLE_EQ(loops[0]->GetEventStartTime(), 1200.0);
    EXPECT_DOUBLE_EQ(loops[0]->GetEventEndTime(), 5200.0);
    EXPECT_EQ(loops[0]->GetLoopCount(), 3u);
    EXPECT_FALSE(loops[0]->GetInfinityLoopFlag());
    EXPECT_EQ(Children<KfOoEventOn>(tree.cue).size(), 1u);
    ASSERT_EQ(Children<KfOoEventOff>(tree.cue).size(), 1u);
    EXPECT_EQ(tree.tree.Context().LinesOfLevel(3),
              std::vector<std::string>{"Failed to create SEQEND. SEQEND already exists.\"pos = 6200\""});
    std::vector<KfOoEventCallback*> callbacks = Children<KfOoEventCallback>(tree.cue);
    ASSERT_EQ(callbacks.size(), 2u);
    EXPECT_EQ(callbacks[0]->GetName(), "CALLBACK");
    EXPECT_EQ(callbacks[0]->GetCallbackId(), 12);
    EXPECT_EQ(callbacks[0]->GetCallbackTag(), "CALLBACK");
    EXPECT_EQ(callbacks[1]->GetCallbackId(), 0);
    EXPECT_EQ(callbacks[1]->GetCallbackTag(), "T");
    EXPECT_EQ(callbacks[1]->GetName(), "CALLBACK_0");
}

TEST_F(ObjectCreationTest, MarkerNamesFollowTheNameRules)
{
    auto* tags = Add<KfOoWaveMarkerTagSetting>(tree.tree.Root(), "Tags");
    auto* track = Add<KfOoCueSynthTrack>(tree.cue, "Track");
    auto* region = Add<KfOoCueSynthWaveform>(track, "R");
    const std::string longName(200, 'n');
    const std::string path = WriteWave(folder, "names.wav", 1000,
                                       {{0, "LOOPSTART NAME=/a/b:c"}, {10, "LOOPSTART"}, {20, "LOOPSTART NAME=" + longName},
                                        {500, "LOOPEND"}, {510, "LOOPEND"}, {520, "LOOPEND"}});
    Utils::CreateEventsFromWaveMarkers(&Core(), tags, region, Material(path, 1000), nullptr, track);
    std::vector<KfOoEventLoop*> loops = Children<KfOoEventLoop>(tree.cue);
    ASSERT_EQ(loops.size(), 3u);
    EXPECT_EQ(loops[0]->GetName(), "a_b_c");
    EXPECT_EQ(loops[1]->GetName(), "LOOPSTART");
    EXPECT_TRUE(loops[1]->GetInfinityLoopFlag());
    EXPECT_EQ(loops[2]->GetName(), std::string(128, 'n'));

    // A file that is gone or is no wave file has no markers.
    for (const std::string& path : {folder.path().toStdString() + "/gone.wav", folder.path().toStdString()}) {
        Utils::CreateEventsFromWaveMarkers(&Core(), tags, region, Material(path, 1000), nullptr, track);
        EXPECT_EQ(Children<KfOoEventLoop>(tree.cue).size(), 3u);
    }
}

TEST_F(ObjectCreationTest, CircularLinkIsRefusedAndLeavesNothing)
{
    auto* other = Add<KfOoCueSynthCue>(tree.sheet, "Other");
    auto* track = Add<KfOoCueSynthTrack>(other, "Track");
    Add<KfOoCueSynthLink>(track, "ToCue")->SetLinkCueSynth(tree.cue);
    tree.tree.Context().ClearLines();
    recorder.Clear();
    EXPECT_EQ(Utils::CreateCueLink(&Core(), tree.cue, other, 0.0, false, nullptr), nullptr);
    EXPECT_EQ(tree.tree.Errors(),
              std::vector<std::string>{"The link creation has been canceled because a circular reference occurred."});
    EXPECT_EQ(tree.cue->GetFirstChild(), nullptr);
    auto* sub = Add<KfOoCueSynthSubSynth>(Add<KfOoCueSynthTrack>(tree.cue, "T"), "Sub");
    EXPECT_EQ(Utils::CreateCueLinkInSubSynth(&Core(), sub, other, 0.0, false, nullptr), nullptr);
    EXPECT_EQ(sub->GetFirstChild(), nullptr);
    EXPECT_EQ(Utils::CreateCueLink(&Core(), tree.cue, tree.cue, 0.0, false, nullptr), nullptr);
    EXPECT_TRUE(recorder.created.empty());
}

TEST_F(ObjectCreationTest, LinkAcrossCueSheetsIsExternal)
{
    auto* sheet = Add<KfOoCueSheet>(tree.sheet->GetParent(), "Second");
    auto* far = Add<KfOoCueSynthCue>(sheet, "Far");
    far->SetCueID(42);
    auto* link = dynamic_cast<KfOoCueSynthExternalSynthLink*>(
        Utils::CreateCueLink(&Core(), tree.cue, far, -5.0, true, nullptr));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetName(), "Far");
    EXPECT_EQ(link->GetExternalLinkCueId(), 42u);
    EXPECT_EQ(link->GetLinkCueSheet(), sheet);
    EXPECT_DOUBLE_EQ(link->GetDelayTimeMS(), 0.0);
    EXPECT_EQ(link->GetParent()->GetName(), "Far");
}

TEST_F(ObjectCreationTest, BeatSyncGoesAfterTheInsertionPoint)
{
    Add<KfOoCueSynthTrack>(tree.cue, "A");
    Selka2Object* second = Add<KfOoCueSynthTrack>(tree.cue, "B");
    Add<KfOoCueSynthTrack>(tree.cue, "C");
    recorder.Clear();
    KfOoBeatSync* inserted = Utils::CreateBeatSyncWithParam(&Core(), tree.cue, nullptr, second, nullptr);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(tree.cue->GetChildAt(2), inserted);
    ASSERT_EQ(recorder.created.size(), 1u);
    EXPECT_EQ(recorder.created[0].size(), 2u);
    KfOoBeatSync* appended = Utils::CreateObject_KfOoBeatSync(&Core(), tree.cue, nullptr, nullptr, nullptr);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(tree.cue->GetLastChild(), appended);
    EXPECT_EQ(appended->GetName(), "BeatSyncTrack_0");
}

// A format 1 file: a tempo track, two note tracks named "a/b:c" and an
// unnamed one.
std::string WriteMidi(const QTemporaryDir& folder, std::uint32_t tempo)
{
    std::vector<unsigned char> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 4, 0x01, 0xE0};
    auto track = [&](std::vector<unsigned char> events) {
        events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
        const auto size = static_cast<std::uint32_t>(events.size());
        bytes.insert(bytes.end(), {'M', 'T', 'r', 'k', static_cast<unsigned char>(size >> 24),
                                   static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 8),
                                   static_cast<unsigned char>(size)});
        bytes.insert(bytes.end(), events.begin(), events.end());
    };
    track({0x00, 0xFF, 0x51, 0x03, static_cast<unsigned char>(tempo >> 16), static_cast<unsigned char>(tempo >> 8),
           static_cast<unsigned char>(tempo), 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08});
    for (int channel = 0; channel < 2; ++channel)
        track({0x00, 0xFF, 0x03, 0x05, 'a', '/', 'b', ':', 'c', 0x00, static_cast<unsigned char>(0xC0 | channel), 7,
               0x00, static_cast<unsigned char>(0x90 | channel), 60, 100, 0x60,
               static_cast<unsigned char>(0x80 | channel), 60, 0});
    track({0x00, 0xC2, 5, 0x00, 0x92, 60, 100, 0x60, 0x82, 60, 0});
    const std::string path = folder.path().toStdString() + "/song.mid";
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

TEST_F(ObjectCreationTest, MidiCueTakesTempoAndTracks)
{
    auto* midi = Add<KfOoMIDI>(tree.tree.Global(), "song");
    midi->SetMidiPath(WriteMidi(folder, 500000));
    recorder.Clear();
    KfOoCueSynthCue* cue = Utils::CreateCueFromMidi(&Core(), tree.sheet, midi, "Song", nullptr);
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(static_cast<int>(cue->GetSynthType()), 8);
    EXPECT_EQ(cue->GetLinkMidi(), midi);
    EXPECT_DOUBLE_EQ(cue->GetBpm(), 120.0);
    EXPECT_EQ(cue->GetBeatNumerator(), 3);
    std::vector<KfOoCueSynthMIDITrack*> tracks = Children<KfOoCueSynthMIDITrack>(cue);
    std::vector<std::string> names;
    for (KfOoCueSynthMIDITrack* track : tracks) {
        names.push_back(track->GetName());
        ASSERT_NE(track->GetFirstChild(), nullptr);
        EXPECT_EQ(track->GetFirstChild(), track->GetLastChild());
        auto* event = dynamic_cast<KfOoCueSynthMIDITrackEvent*>(track->GetFirstChild());
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->GetName(), "Event");
        EXPECT_EQ(event->GetMidiChannel(), track->GetMidiChannel());
        EXPECT_EQ(track->GetRefSoundProgramIndex(), 0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a_b_c", "a_b_c_0", "MIDI Track"}));
    EXPECT_EQ(tracks[0]->GetRefTrackName(), "a/b:c");
    ASSERT_EQ(recorder.created.size(), 1u);
    EXPECT_EQ(recorder.created[0].front(), cue);
    // With its event in place the program is read from the file track that
    // the channel value numbers.
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(KfObjectUtility::GetInitialProgramOfMidiTrack(tracks[0]), 7);
    EXPECT_EQ(KfObjectUtility::GetInitialProgramOfMidiTrack(tracks[2]), 5);
}

TEST_F(ObjectCreationTest, UnreadableOrTempolessMidi)
{
    auto* broken = Add<KfOoMIDI>(tree.tree.Global(), "broken");
    broken->SetMidiPath(folder.path().toStdString() + "/missing.mid");
    tree.tree.Context().ClearLines();
    EXPECT_EQ(Utils::CreateCueFromMidi(&Core(), tree.sheet, broken, "Broken", nullptr), nullptr);
    ASSERT_EQ(tree.tree.Errors().size(), 1u);
    EXPECT_NE(tree.tree.Errors()[0].find("missing.mid"), std::string::npos);
    EXPECT_EQ(Children<KfOoCueSynthCue>(tree.sheet).size(), 1u);

    auto* zero = Add<KfOoMIDI>(tree.tree.Global(), "zero");
    zero->SetMidiPath(WriteMidi(folder, 0));
    KfOoCueSynthCue* cue = Utils::CreateCueFromMidi(&Core(), tree.sheet, zero, "Zero", nullptr);
    ASSERT_NE(cue, nullptr);
    EXPECT_DOUBLE_EQ(cue->GetBpm(), KfOoCueSynthCue().GetBpm());
}

TEST_F(ObjectCreationTest, FolderTreeMirrorsTheWaveformFolder)
{
    auto* materials = Add<KfOoWaveformFolder>(tree.tree.Global(), "Music");
    for (const char* sub : {"A", "B"}) {
        auto* subFolder = Add<KfOoWaveformSubFolder>(materials, sub);
        for (int i = 0; i < 2; ++i) {
            const std::string name = std::string(sub) + std::to_string(i) + ".wav";
            auto* waveform = Add<KfOoWaveform>(subFolder, name);
            waveform->SetSrcFileAbsolutePath(WriteWave(folder, name, 10, {}));
        }
    }
    Add<KfOoWaveformFolder>(materials, "NotASubFolder");
    auto* cueSheet = dynamic_cast<KfOoCueSheet*>(
        Utils::CreateCueSheetFromWaveformFolder(&Core(), tree.sheet->GetParent(), materials, nullptr, {}));
    ASSERT_NE(cueSheet, nullptr);
    EXPECT_EQ(cueSheet->GetName(), "Music");
    EXPECT_NE(cueSheet->GetKwbHash(), 0);
    EXPECT_EQ(ChildNames(cueSheet), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ChildNames(cueSheet->GetFirstChild()), (std::vector<std::string>{"A0", "A1"}));

    Selka2Object* subFolders =
        Utils::CreateCueSheetSubFolderFromWaveformFolder(&Core(), tree.sheet->GetParent(), materials, nullptr, "Drop");
    ASSERT_NE(subFolders, nullptr);
    EXPECT_EQ(ChildNames(subFolders), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(subFolders->GetFirstChild()->GetTypeInfo(), TypeInfoOf<KfOoCueSheetSubFolder>());
}

// Cue names are unique in the whole cue sheet, across its cue folders: the
// MIDI files of two material folders become cues of names of their own, as
// their waveforms do.
TEST_F(ObjectCreationTest, CuesFromTwoFoldersOfOneMaterialNameGetNamesOfTheirOwn)
{
    auto* materials = Add<KfOoWaveformFolder>(tree.tree.Global(), "Songs");
    const std::string midiPath = WriteMidi(folder, 500000);
    for (const char* sub : {"A", "B"}) {
        auto* subFolder = Add<KfOoWaveformSubFolder>(materials, sub);
        Add<KfOoMIDI>(subFolder, "song.mid")->SetMidiPath(midiPath);
        Add<KfOoWaveform>(subFolder, "take.wav")->SetSrcFileAbsolutePath(WriteWave(folder, "take.wav", 10, {}));
    }
    ASSERT_NE(Utils::CreateCueFolderFromWaveformFolder(&Core(), tree.sheet, materials, nullptr, {}), nullptr);
    std::vector<std::string> names;
    for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(tree.sheet, true, true))
        names.push_back(ToUpperCopy(cue->GetName()));
    ASSERT_EQ(names.size(), 5u);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << ::testing::PrintToString(names);
}

TEST_F(ObjectCreationTest, SelectorLabelDialogMayMakeTheDefault)
{
    auto* selector = Add<KfOoSelector>(tree.tree.Global(), "Selector");
    QivTest::ScriptedCreationDialogRunner dialogs;
    EXPECT_EQ(Create(selector, TypeInfoOf<KfOoSelectorLabel>(), "Quiet"), nullptr);
    // The first label is offered as the default.
    EXPECT_TRUE(dialogs.selectorLabelInput.setToDefault);
    EXPECT_EQ(dialogs.selectorLabelInput.name, "Quiet");
    dialogs.selectorLabel = KfSelectorLabelChoice{"Loud", true};
    auto* first = dynamic_cast<KfOoSelectorLabel*>(Create(selector, TypeInfoOf<KfOoSelectorLabel>(), "Quiet"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), "Loud");
    EXPECT_EQ(selector->GetDefaultSelectorLabel(), first);
    dialogs.selectorLabel = KfSelectorLabelChoice{"Soft", false};
    ASSERT_NE(Create(selector, TypeInfoOf<KfOoSelectorLabel>(), "Next"), nullptr);
    EXPECT_FALSE(dialogs.selectorLabelInput.setToDefault);
    EXPECT_EQ(selector->GetDefaultSelectorLabel(), first);
    auto* second = Utils::CreateObject_KfOoSelectorLabel(&Core(), selector, "Calm", false, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(selector->GetDefaultSelectorLabel(), first);
    ASSERT_TRUE(Core().SetFieldValue(ObjectPointerFieldChange(selector, "DefaultSelectorLabel", second, first), nullptr));
    EXPECT_EQ(selector->GetDefaultSelectorLabel(), second);
    EXPECT_EQ(Utils::CreateObject_KfOoSelectorLabel(&Core(), tree.cue, "NoSelector", false, nullptr), nullptr);
}

TEST_F(ObjectCreationTest, DefaultValuesAndChildCollections)
{
    EXPECT_EQ(GetDefaultFieldValueInt(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBlock>()), "BlockDivisionNum"), 2);
    auto* track = Add<KfOoCueSynthTrack>(tree.cue, "Track");
    auto* region = Add<KfOoCueSynthWaveform>(track, "R");
    auto* sub = Add<KfOoCueSynthSubSynth>(track, "Sub");
    auto* inner = Add<KfOoCueSynthWaveform>(Add<KfOoCueSynthTrack>(sub, "Inner"), "R2");
    EXPECT_EQ(Utils::CollectChildObjects(tree.cue, Utils::ChildKind::WaveformRegions, true),
              (std::vector<Selka2Object*>{region, inner}));
    EXPECT_EQ(Utils::CollectChildObjects(tree.cue, Utils::ChildKind::WaveformRegions, false).size(), 0u);
    EXPECT_EQ(Utils::CollectChildObjects(track, Utils::ChildKind::All, false),
              (std::vector<Selka2Object*>{region, sub}));
}

TEST_F(ObjectCreationTest, CounterpartAtTheSamePlaceInAnotherCueSheet)
{
    auto* sheet = Add<KfOoCueSheet>(tree.sheet->GetParent(), "Copy");
    auto* copied = Add<KfOoCueSynthCue>(sheet, "Cue");
    auto* lonely = Add<KfOoCueSynthCue>(tree.sheet, "OnlyHere");
    EXPECT_EQ(Utils::FindCounterpartInCueSheet(copied, tree.cue), copied);
    EXPECT_EQ(Utils::FindCounterpartInCueSheet(copied, lonely), nullptr);
    EXPECT_EQ(Utils::FindCounterpartInCueSheet(lonely, tree.cue), tree.cue);
}

} // namespace
