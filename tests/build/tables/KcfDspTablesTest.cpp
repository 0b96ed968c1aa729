#include <bit>

#include "build/tables/KcfDspTables.h"
#include "tests/build/tables/KcfTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcfDspTablesTest : public QivTest::KcfTableFixture {
protected:
    KfTomBus* AddBus(std::int16_t number, KfTomStringValue* name = nullptr)
    {
        auto* bus = New<KfTomBus>();
        bus->SetBusNo(number);
        bus->SetBusName(name);
        config->GetBuses().push_back(bus);
        return bus;
    }

    KfTomDspSetting* AddSetting(const std::string& name, std::vector<KfTomBus*> buses, std::size_t mixerTavens)
    {
        auto* setting = New<KfTomDspSetting>();
        setting->SetName(name);
        setting->SetBuses(std::move(buses));
        for (std::size_t i = 0; i < mixerTavens; ++i)
            setting->GetMixerTavens().push_back(New<KfTomMixerTaven>());
        config->GetDspSettings().push_back(setting);
        return setting;
    }

    KfTomFx* AddEffect(KfTomBus* bus, FxValues parameters = {})
    {
        auto* fx = New<KfTomFx>();
        fx->SetDspName("QIVTONE/Echo");
        fx->SetParameters(std::move(parameters));
        config->GetEffects().push_back(fx);
        bus->GetEffects().push_back(fx);
        return fx;
    }
};

TEST_F(KcfDspTablesTest, SettingsReferToRunsOfBusesSnapshotsAndMixerTavens)
{
    KfTomBus* master = AddBus(0);
    KfTomBus* a = AddBus(1);
    KfTomBus* b = AddBus(2);
    auto* snapshot = New<KfTomDspSettingSnapshot>();
    snapshot->SetName("Quiet");
    snapshot->SetBuses({b, a});
    config->GetDspSettingSnapshots() = {New<KfTomDspSettingSnapshot>(), snapshot};
    AddSetting("Default", {master, a}, 2)->SetSnapshots({snapshot});
    AddSetting("Empty", {}, 0);
    AddSetting("Other", {b}, 3)->SetExtendBuses({a, b});

    const UtfReadTable header = Header();
    const UtfReadTable settings = header.Nested(0, "DspSettingTable");
    EXPECT_EQ(Column(settings, "StartIndex"), (std::vector<std::uint64_t>{0, 0xFFFF, 2}));
    EXPECT_EQ(Column(settings, "NumBuses"), (std::vector<std::uint64_t>{2, 0, 1}));
    EXPECT_EQ(Column(settings, "StartExtendBusIndex"), (std::vector<std::uint64_t>{0xFFFF, 0xFFFF, 1}));
    EXPECT_EQ(Column(settings, "NumExtendBuses"), (std::vector<std::uint64_t>{0, 0, 2}));
    EXPECT_EQ(Column(settings, "SnapshotStartIndex"), (std::vector<std::uint64_t>{1, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(Column(settings, "MixerTavenStartIndex"), (std::vector<std::uint64_t>{0, 2, 2}));
    EXPECT_EQ(Column(settings, "NumMixerTavens"), (std::vector<std::uint64_t>{2, 0, 3}));
    const UtfReadTable snapshots = header.Nested(0, "DspSettingSnapshotTable");
    EXPECT_EQ(snapshots.At(1, "Name").text, "Quiet");
    EXPECT_EQ(snapshots.At(1, "StartIndex").Uint(), 1u);
    EXPECT_EQ(snapshots.At(1, "NumBuses").Uint(), 2u);
    EXPECT_EQ(Names(Table("DspSettingTable", {1, 25, 0, 0})).size(), 8u);
}

TEST_F(KcfDspTablesTest, BusesFindTheirEffectsSendsAndNames)
{
    KfTomStringValue* masterName = Text("Master");
    KfTomStringValue* reverbName = Text("Reverb");
    config->SetBusNames({masterName, nullptr, reverbName, Text("Reverb")});
    KfTomBus* master = AddBus(0, masterName);
    KfTomBus* nameless = AddBus(1);
    KfTomBus* reverb = AddBus(2, reverbName);
    AddEffect(reverb);
    AddEffect(reverb);
    const std::pair<std::string, std::int16_t> sends[] = {{"Reverb", 2}, {"", 1}, {"Missing", 5}};
    for (const auto& [name, number] : sends) {
        auto* link = New<KfTomBusLink>();
        link->SetDestinationName(name);
        link->SetSendBusNo(number);
        link->SetSendLevel(0.5f);
        config->GetBusLinks().push_back(link);
        master->GetBusLinks().push_back(link);
    }

    const UtfReadTable header = Header();
    const UtfReadTable buses = header.Nested(0, "BusTable");
    EXPECT_EQ(Column(buses, "StartFxIndex"), (std::vector<std::uint64_t>{0xFFFF, 0xFFFF, 0}));
    EXPECT_EQ(Column(buses, "NumFxs"), (std::vector<std::uint64_t>{0, 0, 2}));
    EXPECT_EQ(Column(buses, "StartBusLinkIndex"), (std::vector<std::uint64_t>{0, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(Column(buses, "NumBusLinks"), (std::vector<std::uint64_t>{3, 0, 0}));
    // The nameless bus stands on the null entry of the bus names.
    EXPECT_EQ(Column(buses, "BusNameIndex"), (std::vector<std::uint64_t>{0, 1, 2}));
    const UtfReadTable links = header.Nested(0, "BusLinkTable");
    EXPECT_EQ(Column(links, "BusNameIndex"), (std::vector<std::uint64_t>{2, 1, 0xFFFF}));
    EXPECT_EQ(Column(links, "SendBusNo"), (std::vector<std::uint64_t>{2, 1, 5}));
    EXPECT_FLOAT_EQ(links.At(0, "SendLevel").Float(), 0.5f);
    (void)nameless;
}

TEST_F(KcfDspTablesTest, EffectParametersAreTheirBitsAndTheTableNeverFolds)
{
    KfTomBus* bus = AddBus(0);
    KfTomFx* first = AddEffect(bus, {1.0f, std::bit_cast<float>(std::uint32_t{2})});
    first->SetPluginType(3);
    AddEffect(bus)->SetPluginType(3);

    const UtfReadTable effects = Table("DspFxTable");
    EXPECT_EQ(effects.At(0, "Parameters").bytes, (std::vector<std::uint8_t>{0x3F, 0x80, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(effects.At(0, "NumParameters").Uint(), 2u);
    EXPECT_EQ(effects.At(1, "Parameters").size, 0u);
    EXPECT_EQ(effects.At(0, "DspName").text, "QIVTONE/Echo");
    for (const auto& column : effects.columns)
        EXPECT_FALSE(column.constant) << column.name;
    EXPECT_EQ(Column(effects, "FxType"), (std::vector<std::uint64_t>{255, 255}));

    const std::pair<std::int32_t, std::uint64_t> pluginTypes[] = {
        {kBinaryNormal, 1}, {kBinaryInGameBuild, 1}, {kBinaryPreview, 3}, {kBinaryInGamePreview, 3}};
    for (const auto& [type, written] : pluginTypes)
        EXPECT_EQ(Table("DspFxTable", {}, type).At(0, "PluginType").Uint(), written) << type;
}

TEST_F(KcfDspTablesTest, SnapshotBackupWorkIsSizedByTheConfiguration)
{
    EXPECT_EQ(Header().At(0, "SnapshotBackupWork").size, 0u);
    config->SetSnapshotBackupWork(256);
    EXPECT_EQ(Header().At(0, "SnapshotBackupWork").bytes, std::vector<std::uint8_t>(256, 0));
}

TEST_F(KcfDspTablesTest, CountsBeyondTheirColumnsAreErrorsNamingTheObject)
{
    KfTomBus* bus = AddBus(3, Text("Reverb"));
    for (int i = 0; i < 256; ++i)
        AddEffect(bus);
    const std::string error = Refused();
    EXPECT_NE(error.find("Buses/Reverb"), std::string::npos) << error;
    EXPECT_NE(error.find("NumFxs"), std::string::npos) << error;

    config->GetEffects().clear();
    bus->GetEffects().clear();
    std::vector<KfTomBus*> many;
    for (int i = 0; i < 256; ++i)
        many.push_back(AddBus(static_cast<std::int16_t>(i)));
    AddSetting("Wide", many, 0);
    EXPECT_NE(Refused().find("DspSettings/Wide"), std::string::npos);
}

TEST_F(KcfDspTablesTest, PreviewUpdateCarriesTheMixerInItsOrder)
{
    auto* graph = New<KfTomMixerTavenGraph>();
    graph->GetPoints().push_back(New<KfTomPoints>());
    auto* mixerTaven = New<KfTomMixerTaven>();
    mixerTaven->GetGuid().data1 = 0x1234;
    mixerTaven->GetGraphs().push_back(graph);
    config->GetMixerTavenGraphs().push_back(mixerTaven);
    KfTomBus* bus = AddBus(7);
    AddSetting("Default", {bus}, 0);
    AddSetting("Empty", {}, 0);
    auto* snapshot = New<KfTomDspSettingSnapshot>();
    snapshot->SetName("Snap");
    config->GetDspSettingSnapshots().push_back(snapshot);
    AddEffect(bus, {1.0f});

    const Bytes bytes = UpdateKcf(callbacks, {}, {}, config);
    ASSERT_FALSE(bytes.empty());
    const UtfReadTable update = QivTest::ReadUtfTable(bytes);
    EXPECT_EQ(Column(update, "Type"), (std::vector<std::uint64_t>{6, 6, 12, 7, 8, 16}));
    EXPECT_EQ(update.At(0, "Strings").text, "Default");
    EXPECT_EQ(update.At(0, "Data").bytes, std::vector<std::uint8_t>{0});
    EXPECT_EQ(update.At(1, "Data").bytes, std::vector<std::uint8_t>{1});
    EXPECT_EQ(update.At(2, "Data").bytes, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(update.At(2, "Guid").bytes, std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(update.At(3, "Id").Uint(), 7u);
    EXPECT_EQ(update.Nested(3, "Data").At(0, "BusNo").Uint(), 7u);
    EXPECT_EQ(update.Nested(4, "Data").RowCount(), 1u);
    EXPECT_NE(update.At(5, "Guid").bytes, std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(update.Nested(5, "Data").name, "MixerTavenGraph");
}

}  // namespace
