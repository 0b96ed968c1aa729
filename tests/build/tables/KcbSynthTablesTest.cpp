#include "build/tables/KcbSynthTables.h"
#include "tests/build/tables/KcbTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcbSynthTablesTest : public QivTest::KcbTableFixture {
protected:
    KfTomObjectBase* Item(float weight, KfTomStringValue* label = nullptr)
    {
        auto* item = New<KfTomWaveform>();
        item->SetWeight(weight);
        item->SetLabel(label);
        return item;
    }

    KfTomStringValue* Text(const std::string& text)
    {
        auto* value = New<KfTomStringValue>();
        value->SetStringValue(text);
        return value;
    }

    KfTomTaven* Curve(const std::string& name, std::int32_t referenceType)
    {
        auto* taven = New<KfTomTaven>();
        taven->SetName(name);
        taven->SetReferenceType(referenceType);
        return taven;
    }

    KfTomSynth* AddSynth(std::int32_t type = 0)
    {
        auto* synth = New<KfTomSynth>();
        synth->SetType(type);
        cueSheet->GetSynths().push_back(synth);
        return synth;
    }
};

TEST_F(KcbSynthTablesTest, TrackValuesFollowTheType)
{
    cueSheet->GetStringValues() = {Text("calm"), Text("tense")};
    struct Case {
        const char* what;
        std::int32_t type;
        std::vector<KfTomObjectBase*> items;
        std::vector<std::uint16_t> values;
    };
    const std::vector<Case> cases = {
        {"shares below 100 are topped up", 3, {Item(30), Item(50)}, {30, 50, 20}},
        {"shares of 100 stay as they are", 4, {Item(60), Item(40)}, {60, 40}},
        {"shares are cut toward zero", 3, {Item(30.9f), Item(60.5f)}, {30, 60, 10}},
        {"ratios in thousandths end at 1000", 5, {Item(1), Item(3)}, {250, 750}},
        {"weightless ratios end with 1000", 5, {Item(0), Item(0)}, {0, 0, 1000}},
        {"one ratio takes it all", 5, {Item(2)}, {1000}},
        {"labels as string rows", 7, {Item(0, Text("tense")), Item(0), Item(0, Text("none"))}, {1, 0xFFFF, 0xFFFF}},
        {"other types have none", 0, {Item(10)}, {}},
        {"missing items are left out", 3, {Item(40), nullptr, Item(60)}, {40, 60}},
    };
    for (const Case& c : cases) {
        float sum = 0.0f;
        for (const KfTomObjectBase* item : c.items)
            sum += item != nullptr ? item->GetWeight() : 0.0f;
        EXPECT_EQ(U16s(MakeTrackValues(*cueSheet, c.type, sum, c.items)), c.values) << c.what;
    }
}

TEST_F(KcbSynthTablesTest, SynthRowsListTheirItemsAndCommands)
{
    auto* waveform = New<KfTomWaveform>();
    cueSheet->GetWaveforms().push_back(waveform);
    auto* sequence = New<KfTomSequence>();
    sequence->SetIsCueLevel(1);
    cueSheet->GetSequences().push_back(sequence);
    auto* link = New<KfTomOutsideLink>();
    cueSheet->GetOutsideLinks().push_back(link);
    auto* group = New<KfTomVoiceLimitGroup>();
    group->SetGroupName("Voices");

    KfTomSynth* first = AddSynth(3);
    first->GetGuid().data1 = 0xA1;
    first->SetVoiceLimitGroup(group);
    first->SetCommands(Commands(1));
    first->SetParameterPallet(Commands(2));
    KfTomSynth* second = AddSynth(0);
    second->SetCommands(Commands(1));
    second->SetReferenceItems({waveform, nullptr, second, sequence, link, New<KfTomSynth>()});
    first->SetReferenceItems({waveform});

    const UtfReadTable synths = Nested(Header(), "SynthTable");
    ASSERT_EQ(synths.RowCount(), 2u);
    EXPECT_EQ(synths.columns.size(), 13u) << "a normal build carries no ids";
    EXPECT_EQ(U16s(synths.At(1, "ReferenceItems").bytes),
              (std::vector<std::uint16_t>{1, 0, 2, 1, 7, 0, 5, 0, 2, 0xFFFF}));
    EXPECT_EQ(synths.At(0, "VoiceLimitGroupName").text, "Voices");
    EXPECT_EQ(synths.At(1, "VoiceLimitGroupName").text, "");
    EXPECT_EQ(U16s(synths.At(0, "TrackValues").bytes), (std::vector<std::uint16_t>{0, 100}));
    for (std::size_t row = 0; row < 2; ++row) {
        EXPECT_EQ(synths.At(row, "ControlWorkArea1").Uint(), row);
        EXPECT_EQ(synths.At(row, "ControlWorkArea2").Uint(), row);
        EXPECT_EQ(synths.At(row, "ActionTrackStartIndex").Uint(), 0xFFFFu);
        EXPECT_EQ(synths.At(row, "NumActionTracks").Uint(), 0u);
        EXPECT_EQ(synths.At(row, "GlobalTavenStartIndex").Uint(), 0xFFFFu);
        EXPECT_EQ(synths.At(row, "CommandIndex").Uint(), 0u) << "equal streams share a row";
    }
    EXPECT_EQ(synths.At(0, "ParameterPallet").Uint(), 0u);
    EXPECT_EQ(synths.At(1, "ParameterPallet").Uint(), 0xFFFFu);

    struct KindCase {
        std::int32_t type;
        Bytes guid;
    };
    Bytes own(16, 0);
    own[0] = 0xA1;
    for (const KindCase& c : {KindCase{kBinaryPreview, own}, KindCase{kBinaryInGameBuild, Bytes(16, 0)},
                              KindCase{kBinaryInGamePreview, own}}) {
        const UtfReadTable preview = Nested(Header({}, c.type), "SynthTable");
        ASSERT_EQ(preview.columns.size(), 14u);
        EXPECT_EQ(preview.At(0, "Guid").bytes, c.guid) << c.type;
        EXPECT_EQ(preview.At(1, "CommandIndex").Uint(), 1u) << "preview streams are never shared";
    }
}

TEST_F(KcbSynthTablesTest, GlobalCurveReferencesPastSixteenBitsRefuseTheBinary)
{
    // 4096 synths of 16 global curves fill rows 0 to 65535 of the list; the
    // next synth's range would start at 65536, past its 16-bit column.
    KfTomTaven::List globals;
    for (int i = 0; i < 16; ++i)
        globals.push_back(Curve("Global" + std::to_string(i), 1));
    for (int i = 0; i < 4096; ++i)
        AddSynth()->SetLocalTavens(globals);
    AddSynth()->SetLocalTavens({globals.front()});
    EXPECT_TRUE(Convert().empty());
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("\"Sheet\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("65535"), std::string::npos) << errors[0];
}

TEST_F(KcbSynthTablesTest, GlobalCurveReferencesTakeConsecutiveRangesOfOneList)
{
    KfTomTaven* local = Curve("local", 0);
    KfTomTaven* pitch = Curve("Pitch", 1);
    KfTomTaven* volume = Curve("Volume", 1);
    cueSheet->SetTavens({Curve("other", 0), local});
    AddSynth()->SetLocalTavens({pitch, local, volume});
    AddSynth()->SetLocalTavens({pitch, volume});
    AddSynth();
    auto* sequence = New<KfTomSequence>();
    auto* track = New<KfTomTrack>();
    track->SetLocalTavens({volume});
    sequence->SetTracks({track});
    cueSheet->GetSequences().push_back(sequence);
    cueSheet->SetKcfMd5Hash(Bytes(16, 0xCD));

    const UtfReadTable header = Header();
    const UtfReadTable synths = Nested(header, "SynthTable");
    EXPECT_EQ(synths.At(0, "GlobalTavenStartIndex").Uint(), 0u);
    EXPECT_EQ(synths.At(0, "GlobalTavenNumRefs").Uint(), 2u);
    EXPECT_EQ(U16s(synths.At(0, "LocalTavens").bytes), std::vector<std::uint16_t>{1});
    EXPECT_EQ(synths.At(1, "GlobalTavenStartIndex").Uint(), 2u);
    EXPECT_EQ(synths.At(1, "GlobalTavenNumRefs").Uint(), 2u);
    EXPECT_EQ(synths.At(1, "LocalTavens").size, 0u);
    EXPECT_EQ(synths.At(2, "GlobalTavenStartIndex").Uint(), 0xFFFFu);
    EXPECT_EQ(synths.At(2, "GlobalTavenNumRefs").Uint(), 0u);
    const UtfReadTable tracks = Nested(header, "TrackTable");
    EXPECT_EQ(tracks.At(0, "GlobalTavenStartIndex").Uint(), 4u) << "tracks come after the synths";

    const UtfReadTable names = Nested(header, "GlobalTavenReferenceTable");
    std::vector<std::string> listed;
    for (std::size_t row = 0; row < names.RowCount(); ++row)
        listed.push_back(names.At(row, "Name").text);
    EXPECT_EQ(listed, (std::vector<std::string>{"Pitch", "Volume", "Pitch", "Volume", "Volume"}));
    EXPECT_EQ(header.At(0, "KcfMd5Hash").bytes, Bytes(16, 0xCD)) << "global curves tie the cue sheet to its KCF";
}

}  // namespace
