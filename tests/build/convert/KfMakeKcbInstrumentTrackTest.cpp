#include <algorithm>

#include "build/convert/KfMakeKcbStageSet.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/build/convert/KcbConversionFixture.h"
#include "tests/build/support/UtfTableReader.h"

namespace {

using namespace KcbTest;
using SynthType = KfCore::KfOoCueSynth::SynthType;
constexpr const char* kRefused =
    "NoteEvent exists under Instrument Track. Instrument Track information is not exported.";

// A cue of one sound track playing a one-second material, beside which the
// tests add instrument plug-in tracks.
class KfMakeKcbInstrumentTrackTest : public KcbConversionTest {
protected:
    KfMakeKcbInstrumentTrackTest()
    {
        Kcb::InstallKcbStages();
        cue = AddCue(sheet, "Cue", 1);
        cue->SetSynthType(SynthType::SynthSequential);
        auto* material = Add<KfCore::KfOoWaveform>(root_.get(), "Material");
        material->SetChannels(1);
        material->SetSamplingRate(48000);
        material->SetSampleFrames(48000);
        material->SetSrcFilePath("material.wav");
        auto* region = Add<KfCore::KfOoCueSynthWaveform>(Add<KfCore::KfOoCueSynthTrack>(cue, "Sound"), "Region");
        region->SetLinkWaveform(material);
    }
    ~KfMakeKcbInstrumentTrackTest() override { Kcb::KfMakeKcbStages::Installed() = {}; }

    KfCore::KfOoCueSynthInstrumentPluginTrack* AddInstrumentTrack(const std::string& vendor, const std::string& effect,
                                                                  int boundId)
    {
        auto* track = Add<KfCore::KfOoCueSynthInstrumentPluginTrack>(cue, "Instrument");
        track->SetVendorName(vendor);
        track->SetEffectName(effect);
        track->SetBoundPluginId(boundId);
        return track;
    }
    const Tom::KfTomSequence& OnlySequence(const Tom::KfTomCueSheet& result)
    {
        EXPECT_EQ(result.GetSequences().size(), 1u);
        return *result.GetSequences().at(0);
    }

    KfCore::KfOoCueSynthCue* cue = nullptr;
};

TEST_F(KfMakeKcbInstrumentTrackTest, TrackFillsBothListsAndTheBinaryTable)
{
    auto* track = AddInstrumentTrack("Maker", "Piano", 7);
    track->SetDelayTimeMS(3000.0);
    auto* taven = Add<KfCore::KfOoTaven>(track, "Automation");
    taven->SetTavenType(KfCore::TavenType::InstrumentPluginAutomation);
    auto* graph = Add<KfCore::KfOoPluginAutomationGraph>(taven, "Graph");
    graph->SetPluginGraphType(KfCore::PluginGraphType::PluginParameter);
    graph->SetParameterIndex(4);
    auto* point = Add<KfCore::KfOoTavenPoint>(graph, "Point");
    point->SetDestinationValue(0.5f);

    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    const Tom::KfTomSequence& sequence = OnlySequence(*result);
    ASSERT_EQ(sequence.GetInstrumentTracks().size(), 1u);
    const Tom::KfTomInstrumentTrack& tomTrack = *sequence.GetInstrumentTracks()[0];
    EXPECT_EQ(result->GetInstrumentTracks(), sequence.GetInstrumentTracks());
    EXPECT_EQ(tomTrack.GetPluginName(), "Maker/Piano");
    EXPECT_EQ(tomTrack.GetPluginIndex(), 7);
    EXPECT_EQ(tomTrack.GetGuid(), track->GetOoUniqId());
    EXPECT_FALSE(tomTrack.GetEvents().empty());
    // The automation curve is the cue sheet's and the track's, converted once
    // with its parameter graph.
    ASSERT_EQ(tomTrack.GetLocalTavens().size(), 1u);
    const Tom::KfTomTaven* tomTaven = tomTrack.GetLocalTavens()[0];
    EXPECT_EQ(std::count(result->GetTavens().begin(), result->GetTavens().end(), tomTaven), 1);
    ASSERT_EQ(tomTaven->GetGraphs().size(), 1u);
    const auto* parameter = dynamic_cast<const Tom::KfTomInstrumentPluginParameter*>(tomTaven->GetGraphs()[0]);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->GetParameterIndex(), 4);
    // The instrument track starts later than the one-second sound track ends.
    EXPECT_EQ(tomTrack.GetLength(), 3000);
    EXPECT_EQ(sequence.GetLength(), 3000);
    EXPECT_EQ(sequence.GetTracks().size(), 1u);

    const auto bytes = WriteKcb(result);
    ASSERT_FALSE(bytes.empty()) << ::testing::PrintToString(tableErrors);
    const QivTest::UtfReadTable header = QivTest::ReadUtfTable(bytes);
    const QivTest::UtfReadTable instruments = header.Nested(0, "InstrumentPluginTrackTable");
    ASSERT_EQ(instruments.RowCount(), 1u);
    EXPECT_EQ(instruments.At(0, "PluginName").text, "Maker/Piano");
    EXPECT_EQ(instruments.At(0, "NumParameters").Uint(), 1u);
    const QivTest::UtfReadTable sequences = header.Nested(0, "SequenceTable");
    ASSERT_EQ(sequences.RowCount(), 1u);
    EXPECT_EQ(sequences.At(0, "NumInstPluginTracks").Uint(), 1u);
    EXPECT_EQ(sequences.At(0, "InstPluginTrackStartIndex").Uint(), 0u);
}

TEST_F(KfMakeKcbInstrumentTrackTest, UnboundTrackIsRefusedOnlyWhenItHoldsNotes)
{
    struct Case {
        const char* vendor;
        const char* effect;
        int boundId;
        bool notes;
        bool converted;
    };
    const Case cases[] = {
        {"", "Piano", 7, true, false},      {"Maker", "", 7, true, false}, {"Maker", "Piano", 0, true, false},
        {"", "Piano", 7, false, true},      {"Maker", "Piano", 7, true, true},
    };
    std::vector<KfCore::KfOoCueSynthCue*> cues;
    for (const Case& c : cases) {
        cue = AddCue(sheet, "Cue" + std::to_string(cues.size()), static_cast<unsigned int>(cues.size()) + 2);
        cue->SetSynthType(SynthType::SynthSequential);
        Add<KfCore::KfOoCueSynthTrack>(cue, "Sound");
        auto* track = AddInstrumentTrack(c.vendor, c.effect, c.boundId);
        if (c.notes) {
            Add<KfCore::KfOoInstrumentNoteEvent>(track, "Note");
        }
        cues.push_back(cue);
    }
    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    std::size_t refused = 0;
    std::size_t converted = 0;
    for (std::size_t index = 0; index < cues.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(std::string(c.vendor) + "/" + c.effect + " id " + std::to_string(c.boundId) +
                     (c.notes ? " with notes" : ""));
        const auto* sequence = dynamic_cast<const Tom::KfTomSequence*>(result->GetCues().at(index + 1)->GetTarget());
        ASSERT_NE(sequence, nullptr);
        EXPECT_EQ(sequence->GetInstrumentTracks().size(), c.converted ? 1u : 0u);
        (c.converted ? converted : refused) += 1;
    }
    EXPECT_EQ(result->GetInstrumentTracks().size(), converted);
    EXPECT_EQ(static_cast<std::size_t>(std::count(errors.begin(), errors.end(), kRefused)), refused);
}

} // namespace
