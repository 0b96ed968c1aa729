#include "build/tables/KcbWaveformTable.h"
#include "tests/build/tables/KcbTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using Qivx::Zel2::TomToBinary::MakeBinaryTable::MakeWaveformTable;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcbCueTablesTest : public QivTest::KcbTableFixture {
protected:
    KfTomCue* AddCue(std::int32_t id, KfTomObjectBase* target, const std::string& name = {})
    {
        auto* cue = New<KfTomCue>();
        cue->SetCueId(id);
        cue->SetTarget(target);
        cueSheet->GetCues().push_back(cue);
        if (!name.empty()) {
            auto* entry = New<KfTomCueName>();
            entry->SetCueName(name);
            entry->SetCue(cue);
            entry->SetInternal(id == KfTomCue::kInternalCueId ? 1 : 0);
            cueSheet->GetCueNames().push_back(entry);
        }
        return cue;
    }

    template <class T, class List>
    T* Add(List& list)
    {
        T* object = New<T>();
        list.push_back(object);
        return object;
    }
};

TEST_F(KcbCueTablesTest, CueRowsReferToTheItemTheyPlay)
{
    auto* waveform = Add<KfTomWaveform>(cueSheet->GetWaveforms());
    waveform->SetLength(0x1'0000'0064); // only the low 32 bits are written
    auto* synth = Add<KfTomSynth>(cueSheet->GetSynths());
    Add<KfTomSequence>(cueSheet->GetSequences());
    Add<KfTomSequence>(cueSheet->GetSequences());
    auto* third = Add<KfTomSequence>(cueSheet->GetSequences());
    auto* link = Add<KfTomOutsideLink>(cueSheet->GetOutsideLinks());
    KfTomCue* first = AddCue(10, waveform, "a");
    first->SetUserData("note");
    first->SetWorksize(0x12345);
    first->SetNumRelatedWaveforms(3);
    first->SetHeaderVisibility(7);
    ByteVector map(32, 0);
    map[5] = 0x40;
    first->SetTavenControlMap(map);
    AddCue(11, synth)->SetHeaderVisibility(0);
    AddCue(12, third);
    AddCue(13, link);
    AddCue(14, waveform); // a second cue of the same waveform shares its row

    const UtfReadTable cues = Nested(Header(), "CueTable");
    ASSERT_EQ(cues.RowCount(), 5u);
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> references = {{1, 0}, {2, 0}, {3, 2}, {5, 0}, {1, 0}};
    for (std::size_t row = 0; row < references.size(); ++row) {
        EXPECT_EQ(cues.At(row, "CueId").Uint(), 10 + row);
        EXPECT_EQ(cues.At(row, "ReferenceType").Uint(), references[row].first) << row;
        EXPECT_EQ(cues.At(row, "ReferenceIndex").Uint(), references[row].second) << row;
    }
    EXPECT_EQ(cues.At(0, "UserData").text, "note");
    EXPECT_EQ(cues.At(0, "Worksize").Uint(), 0x2345u);
    EXPECT_EQ(cues.At(0, "NumRelatedWaveforms").Uint(), 3u);
    EXPECT_EQ(cues.At(0, "Length").Uint(), 0x64u);
    EXPECT_EQ(cues.At(0, "HeaderVisibility").Uint(), 1u);
    EXPECT_EQ(cues.At(1, "HeaderVisibility").Uint(), 0u);
    EXPECT_EQ(cues.At(0, "NumTavenControlMaps").Uint(), 6u);
    EXPECT_EQ(cues.At(0, "TavenControlMap").bytes, (Bytes{0, 0, 0, 0, 0, 0x40}));
    EXPECT_EQ(cues.At(1, "NumTavenControlMaps").Uint(), 0u);
    EXPECT_EQ(cues.At(1, "TavenControlMap").size, 0u);
    EXPECT_EQ(Nested(Header(), "WaveformTable").RowCount(), 1u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(KcbCueTablesTest, ConversionMadeCuesAndNamesReachOnlyPreviewBuilds)
{
    auto* waveform = Add<KfTomWaveform>(cueSheet->GetWaveforms());
    AddCue(KfTomCue::kInternalCueId, waveform, "made");
    AddCue(5, waveform, "user");
    auto* stray = New<KfTomCueName>();
    stray->SetCueName("stray");
    stray->SetCue(New<KfTomCue>());
    cueSheet->GetCueNames().push_back(stray);

    const UtfReadTable normal = Header();
    const UtfReadTable normalCues = Nested(normal, "CueTable");
    ASSERT_EQ(normalCues.RowCount(), 2u);
    EXPECT_EQ(normalCues.At(0, "CueId").Uint(), 0u) << "a row of zeros keeps the place";
    EXPECT_EQ(normalCues.At(0, "ReferenceType").Uint(), 0u);
    const UtfReadTable normalNames = Nested(normal, "CueNameTable");
    ASSERT_EQ(normalNames.RowCount(), 2u);
    EXPECT_EQ(normalNames.At(0, "CueName").text, "user");
    EXPECT_EQ(normalNames.At(0, "CueIndex").Uint(), 1u);
    EXPECT_EQ(normalNames.At(1, "CueIndex").Uint(), 0xFFFFu) << "its cue is not in the list";

    const UtfReadTable preview = Header({}, kBinaryPreview);
    EXPECT_EQ(Nested(preview, "CueTable").At(0, "CueId").Uint(), 0x7FFFFFFFu);
    const UtfReadTable previewNames = Nested(preview, "CueNameTable");
    ASSERT_EQ(previewNames.RowCount(), 3u);
    EXPECT_EQ(previewNames.At(0, "CueName").text, "made");
    EXPECT_EQ(previewNames.At(0, "CueIndex").Uint(), 0u);

    // As the last cue it leaves no row at all.
    std::swap(cueSheet->GetCues()[0], cueSheet->GetCues()[1]);
    EXPECT_EQ(Nested(Header(), "CueTable").RowCount(), 1u);

    cueSheet->SetIncludesCueNames(0);
    EXPECT_EQ(Header().At(0, "CueNameTable").size, 0u);
    EXPECT_EQ(Header({}, kBinaryInGameBuild).At(0, "CueNameTable").size, 0u);
    EXPECT_EQ(Nested(Header({}, kBinaryInGamePreview), "CueNameTable").RowCount(), 2u)
        << "in-game preview data carry names, but not those of made cues";
}

TEST_F(KcbCueTablesTest, AnItemOfNoKnownKindGivesAnErrorAndNoBinary)
{
    auto* waveform = Add<KfTomWaveform>(cueSheet->GetWaveforms());
    AddCue(1, waveform);
    auto* synth = Add<KfTomSynth>(cueSheet->GetSynths());
    AddCue(2, synth);
    const std::string message = "このタイプのCueは未実装ですよ！";

    synth->SetReferenceItems({waveform, New<KfTomTrack>()});
    EXPECT_TRUE(Convert().empty());
    EXPECT_EQ(errors, std::vector<std::string>{message});

    errors.clear();
    synth->SetReferenceItems({waveform});
    AddCue(3, nullptr);
    EXPECT_TRUE(Convert({}, kBinaryPreview).empty());
    EXPECT_EQ(errors, std::vector<std::string>{message});

    errors.clear();
    cueSheet->GetCues().back()->SetTarget(New<KfTomBlock>());
    EXPECT_TRUE(Convert().empty());
    EXPECT_EQ(errors, std::vector<std::string>{message});
}

TEST_F(KcbCueTablesTest, WaveformRowsLocateTheirData)
{
    auto* bank = New<KfTomStreamKwb>();
    cueSheet->GetStreamKwbs() = {New<KfTomStreamKwb>(), bank};
    auto* loop = New<KfTomWaveformExtensionData>();
    cueSheet->GetWaveformExtensions() = {New<KfTomWaveformExtensionData>(), loop};

    auto* memory = Add<KfTomWaveform>(cueSheet->GetWaveforms());
    memory->SetMemoryKwbId(4);
    memory->SetEncodeType(2);
    memory->SetNumChannels(6);
    memory->SetSamplingRate(96000);
    memory->SetNumSamples(0x1'0000'0010);
    memory->SetLoopFlag(2);
    memory->SetExtensionData(loop);
    memory->SetHrtfType(-1);
    auto* streamed = Add<KfTomWaveform>(cueSheet->GetWaveforms());
    streamed->SetStreaming(1);
    streamed->SetStreamKwb(bank);
    streamed->SetStreamKwbId(9);
    streamed->SetLipSyncPath("a.lip");
    auto* orphan = Add<KfTomWaveform>(cueSheet->GetWaveforms());
    orphan->SetStreamKwb(New<KfTomStreamKwb>()); // not among the cue sheet's banks
    orphan->SetStreamKwbId(3);
    orphan->SetLipSyncPath("b.lip");

    const UtfReadTable rows = RunMaker<MakeWaveformTable>("WaveformTable");
    ASSERT_EQ(rows.RowCount(), 3u);
    EXPECT_EQ(rows.At(0, "MemoryKwbId").Uint(), 4u);
    EXPECT_EQ(rows.At(1, "MemoryKwbId").Uint(), 0xFFFFu);
    EXPECT_EQ(rows.At(0, "EncodeType").Uint(), 2u);
    EXPECT_EQ(rows.At(0, "NumChannels").Uint(), 6u);
    EXPECT_EQ(rows.At(0, "LoopFlag").Uint(), 2u);
    EXPECT_EQ(rows.At(0, "SamplingRate").Uint(), 96000u);
    EXPECT_EQ(rows.At(0, "NumSamples").Uint(), 0x10u);
    EXPECT_EQ(rows.At(0, "HrtfType").Uint(), 255u);
    EXPECT_EQ(rows.At(0, "ChConfig").Uint(), 0u);
    const std::vector<std::vector<std::uint64_t>> located = {
        // ExtensionData, StreamKwbPortNo, StreamKwbId, LipMorthIndex
        {1, 0xFFFF, 0xFFFF, 0xFFFF},
        {0xFFFF, 1, 9, 0},
        {0xFFFF, 0xFFFF, 3, 1},
    };
    for (std::size_t row = 0; row < located.size(); ++row) {
        EXPECT_EQ(rows.At(row, "ExtensionData").Uint(), located[row][0]) << row;
        EXPECT_EQ(rows.At(row, "StreamKwbPortNo").Uint(), located[row][1]) << row;
        EXPECT_EQ(rows.At(row, "StreamKwbId").Uint(), located[row][2]) << row;
        EXPECT_EQ(rows.At(row, "LipMorthIndex").Uint(), located[row][3]) << row;
    }
    EXPECT_EQ(RunMaker<MakeWaveformTable>("WaveformTable", {1, 40, 0, 0}).At(0, "SamplingRate").Uint(), 30464u)
        << "an older binary keeps the low 16 bits";
}

}  // namespace
