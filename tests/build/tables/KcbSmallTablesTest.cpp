#include "build/tables/KcbSmallTables.h"
#include "tests/build/tables/KcbTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcbSmallTablesTest : public QivTest::KcbTableFixture {
protected:
    KfTomStringValue* Text(const std::string& text)
    {
        auto* value = New<KfTomStringValue>();
        value->SetStringValue(text);
        return value;
    }
};

TEST_F(KcbSmallTablesTest, BeatSyncColumnsGrowWithTheVersion)
{
    KfTomStringValue* label = Text("Verse");
    cueSheet->SetStringValues({Text("Intro"), Text("Verse"), label});
    auto* info = New<KfTomBeatSyncInfo>();
    info->SetBpm(120.5f);
    info->SetNumBeats(-4);
    info->SetStartTime(5000000000);
    info->SetEndTime(6000000000);
    info->SetEnableCallback(2);
    info->SetLabel(label);
    cueSheet->SetBeatSyncInfos({info});

    for (const auto& [version, count] : {std::pair{BinaryVersion{1, 40, 0, 0}, 7u},
                                         std::pair{BinaryVersion{1, 41, 5, 0}, 9u},
                                         std::pair{BinaryVersion{1, 42, 0, 0}, 12u}}) {
        const UtfReadTable table = Nested(Header(version), "BeatSyncInfoTable");
        ASSERT_EQ(table.columns.size(), count) << version.minor;
        EXPECT_FLOAT_EQ(table.At(0, "Bpm").Float(), 120.5f);
        EXPECT_EQ(table.At(0, "NumBeats").Int(), -4);
        for (std::size_t column = 4; column < 7; ++column) {
            EXPECT_EQ(table.columns[column].name, "Non");
            EXPECT_EQ(table.rows[0][column].Uint(), 0xFFFFFFFFu) << column;
        }
    }
    const UtfReadTable full = Nested(Header(), "BeatSyncInfoTable");
    EXPECT_EQ(full.At(0, "StartTime").Uint(), 5000000000u);
    EXPECT_EQ(full.At(0, "EndTime").Uint(), 6000000000u);
    EXPECT_EQ(full.At(0, "EnableCallback").Uint(), 1u);
    EXPECT_EQ(full.At(0, "Label").Uint(), 1u) << "the first value with the label's text";
}

TEST_F(KcbSmallTablesTest, OutsideLinksReferToStringValues)
{
    cueSheet->SetStringValues({Text("Other"), Text("Cue")});
    auto* found = New<KfTomOutsideLink>();
    found->SetId(7);
    found->SetCueNameString(Text("Cue"));
    found->SetKcbNameString(Text("Other"));
    auto* unknown = New<KfTomOutsideLink>();
    unknown->SetCueNameString(Text("Cue"));
    unknown->SetKcbNameString(Text("Elsewhere"));
    cueSheet->SetOutsideLinks({found, unknown});

    const UtfReadTable links = RunMaker<MakeOutsideLinkTable>("OutsideLinkTable");
    ASSERT_EQ(links.RowCount(), 2u);
    EXPECT_EQ(links.At(0, "Id").Uint(), 7u);
    EXPECT_EQ(links.At(0, "StringIndex").Uint(), 1u);
    EXPECT_EQ(links.At(0, "KcbNameStringIndex").Uint(), 0u);
    EXPECT_EQ(links.At(1, "Id").Uint(), 0xFFFFFFFFu);
    EXPECT_EQ(links.At(1, "KcbNameStringIndex").Uint(), 0xFFFFu);
}

TEST_F(KcbSmallTablesTest, ReferencesAndGeneratorsAreListedInOrder)
{
    auto* reference = New<KfTomKcfReference>();
    reference->SetType(3);
    reference->SetName("Bus A");
    reference->SetName2("Snap");
    reference->SetId(42);
    cueSheet->SetKcfReferences({New<KfTomKcfReference>(), reference});
    auto* generator = New<KfTomSoundGenerator>();
    generator->SetType(2);
    generator->SetFrequency(440.0f);
    cueSheet->SetSoundGenerators({generator});

    const UtfReadTable header = Header();
    const UtfReadTable references = Nested(header, "KcfReferenceTable");
    ASSERT_EQ(references.RowCount(), 2u);
    EXPECT_EQ(references.At(1, "Type").Uint(), 3u);
    EXPECT_EQ(references.At(1, "Name").text, "Bus A");
    EXPECT_EQ(references.At(1, "Name2").text, "Snap");
    EXPECT_EQ(references.At(1, "Id").Uint(), 42u);
    const UtfReadTable generators = Nested(header, "SoundGeneratorTable");
    ASSERT_EQ(generators.RowCount(), 1u);
    EXPECT_EQ(generators.At(0, "Type").Uint(), 2u);
    EXPECT_FLOAT_EQ(generators.At(0, "Frequency").Float(), 440.0f);
}

TEST_F(KcbSmallTablesTest, EmptyListsGiveEmptyCells)
{
    const UtfReadTable header = Header();
    for (const char* column :
         {"SoundGeneratorTable", "OutsideLinkTable", "KcfReferenceTable", "BeatSyncInfoTable", "LipsMorphTable"})
        EXPECT_EQ(header.At(0, column).size, 0u) << column;
}

}  // namespace
