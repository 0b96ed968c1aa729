#include "build/tables/KcfOutputPortTables.h"
#include "tests/build/support/UtfWriteRead.h"
#include "tests/build/tables/KcfTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcfOutputPortTablesTest : public QivTest::KcfTableFixture {
protected:
    KfTomIRReverbItem* AddImpulse(const std::string& path, std::uint16_t channels = 2)
    {
        auto* impulse = New<KfTomIRReverbItem>();
        impulse->SetName(path);
        impulse->SetNumChannels(channels);
        impulse->SetNumSamples(1000);
        impulse->SetBlockSize(512);
        config->GetIrReverbItems().push_back(impulse);
        return impulse;
    }

    KfTomBehaviorAtKcfRegistration* AddBehavior(std::int32_t type)
    {
        auto* behavior = New<KfTomBehaviorAtKcfRegistration>();
        behavior->SetType(type);
        behavior->SetOptionCommands(Commands(3));
        config->GetBehaviorsAtKcfRegistration().push_back(behavior);
        return behavior;
    }

    static bool DataStartsAligned(const UtfReadTable& table) { return (table.dataPoolOffset + 8) % 16 == 0; }
};

TEST_F(KcfOutputPortTablesTest, ImpulsesAreNamedByTheirFileWithoutExtension)
{
    AddImpulse("C:\\ir\\Hall A.L.wav");
    AddImpulse("/ir/Plate", 1);
    AddImpulse("/ir/Room.wav");
    const UtfReadTable header = Header();
    const UtfReadTable impulses = header.Nested(0, "Impulses");
    EXPECT_EQ(impulses.At(0, "Name").text, "Hall A.L");
    EXPECT_EQ(impulses.At(1, "Name").text, "Plate");
    EXPECT_EQ(Column(impulses, "Channels"), (std::vector<std::uint64_t>{2, 1, 2}));
    EXPECT_EQ(impulses.At(0, "SamplingRate").Uint(), 48000u);
    EXPECT_EQ(impulses.At(0, "NumBlocks").Uint(), 2u);
    const UtfReadTable work = header.Nested(0, "ImpulsesWork");
    EXPECT_EQ(work.At(0, "Work").bytes, std::vector<std::uint8_t>(48, 0));
    EXPECT_TRUE(DataStartsAligned(work));

    // A preview build leaves the impulse responses out.
    const UtfReadTable preview = Header({}, kBinaryPreview);
    EXPECT_EQ(preview.At(0, "Impulses").size, 0u);
    EXPECT_EQ(preview.Nested(0, "ImpulsesWork").At(0, "Work").size, 0u);
    EXPECT_EQ(Table("Impulses", {}, kBinaryInGamePreview).RowCount(), 3u);
    EXPECT_EQ(Header({1, 22, 0, 0}).At(0, "Impulses").size, 0u);
}

// The binary transforms each response's blocks; a file it cannot read still
// gives silent blocks of the layout's size.
TEST_F(KcfOutputPortTablesTest, BinaryCarriesTheFrequencyDataOfEveryBlock)
{
    AddImpulse("/nonexistent/Hall.wav", 2);
    const UtfReadTable impulses = Header().Nested(0, "Impulses");
    EXPECT_EQ(impulses.At(0, "NumBlocks").Uint(), 2u);
    const std::vector<std::uint8_t>& data = impulses.At(0, "FreqData").bytes;
    EXPECT_EQ(data.size(), 2u * 2u * 512u * 8u);
}

TEST_F(KcfOutputPortTablesTest, FrequencyDataComesFromThePreparationAligned)
{
    AddImpulse("/ir/Hall.wav");
    MakeBinaryTableBase base;
    base.binaryType = kBinaryNormal;
    MakeKcfImpulseTable maker(base);
    ImpulseRecord seen;
    maker.prepare = [&](const ImpulseRecord& record) {
        seen = record;
        return ImpulseFrequencyData{3, Bytes{1, 2, 3, 4, 5}};
    };
    QivUtfDefScript header;
    const DataCellsGuard cells(header);
    ASSERT_TRUE(header.DefineColumns(MakeColumnList("Header", {{"Impulses", kUtfData}, {"ImpulsesWork", kUtfData}})));
    maker.MakeTable(*config, header);
    const UtfReadTable impulses = QivTest::WriteAndRead(header).table.Nested(0, "Impulses");
    EXPECT_EQ(seen.path, "/ir/Hall.wav");
    EXPECT_EQ(seen.blockSize, 512);
    EXPECT_EQ(impulses.At(0, "NumBlocks").Uint(), 3u);
    EXPECT_EQ(impulses.At(0, "FreqData").bytes, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_TRUE(DataStartsAligned(impulses));
}

TEST_F(KcfOutputPortTablesTest, OutputPortsAndChannelConfigsFollowTheFormat)
{
    auto* port = New<KfTomOutputPort>();
    port->SetName("Pad");
    port->SetOutputPortType(2);
    port->SetDefaultMixerName("PadMixer");
    config->GetOutputPorts().push_back(port);
    config->GetChannelConfigs().push_back(New<KfTomChannelConfig>());

    EXPECT_EQ(Names(Table("OutputPortTable", {1, 28, 0, 0})).size(), 3u);
    EXPECT_EQ(Header({1, 28, 0, 0}).At(0, "R14").Uint(), 0u);
    const UtfReadTable ports = Table("OutputPortTable");
    EXPECT_EQ(ports.At(0, "DefaultMixerName").text, "PadMixer");
    EXPECT_EQ(ports.At(0, "OutputPortType").Uint(), 2u);
    const UtfReadTable channels = Table("ChConfigTable", {1, 31, 3, 0});
    EXPECT_EQ(channels.At(0, "NumChannnels").Uint(), 1u);
    EXPECT_EQ(channels.At(0, "ChannelConfig").Uint(), 4u);

    config->GetOutputPorts().clear();
    EXPECT_EQ(Header().At(0, "OutputPortTable").size, 0u);
    config->GetChannelConfigs().front()->SetNumChannels(300);
    EXPECT_NE(Refused().find("ChannelConfigs/0"), std::string::npos);
}

TEST_F(KcfOutputPortTablesTest, BehaviourCommandsDependOnTypeAndFormat)
{
    AddBehavior(14);
    AddBehavior(12);
    AddBehavior(3);
    struct Case {
        BinaryVersion version;
        bool typeFourteenHasCommands;
    };
    for (const Case& c : {Case{{1, 31, 3, 0}, false}, Case{{1, 31, 4, 0}, true}, Case{{}, true}}) {
        const UtfReadTable behaviors = Table("BehaviorAtKcfRegistration", c.version);
        ASSERT_EQ(behaviors.RowCount(), 3u);
        EXPECT_EQ(behaviors.At(0, "OptionCommands").size > 0, c.typeFourteenHasCommands) << c.version.patch;
        EXPECT_EQ(behaviors.At(1, "OptionCommands").size, 0u);
        EXPECT_GT(behaviors.At(2, "OptionCommands").size, 0u);
        EXPECT_EQ(Column(behaviors, "Work"), (std::vector<std::uint64_t>{0, 1, 2}));
    }
    EXPECT_EQ(Header({1, 28, 0, 0}).At(0, "R13").Uint(), 0u);
}

}  // namespace
