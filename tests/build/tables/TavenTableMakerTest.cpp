#include <cstring>

#include "build/tables/TavenTableMaker.h"
#include "tests/build/tables/KcbTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class TavenTableMakerTest : public QivTest::KcbTableFixture {
protected:
    template <class Graph = KfTomGraph>
    Graph* NewGraph(std::int32_t type, std::vector<std::pair<float, float>> points = {{0.0f, 1.0f}})
    {
        auto* graph = New<Graph>();
        graph->SetType(type);
        for (const auto& [x, y] : points) {
            auto* point = New<KfTomPoints>();
            point->SetX(x);
            point->SetY(y);
            graph->GetPoints().push_back(point);
        }
        return graph;
    }

    KfTomTaven* Curve(std::size_t graphCount, std::uint32_t id = 0)
    {
        auto* taven = New<KfTomTaven>();
        taven->GetGuid().data1 = id;
        for (std::size_t i = 0; i < graphCount; ++i)
            taven->GetGraphs().push_back(NewGraph(7));
        return taven;
    }

    static float FloatAt(const Bytes& bytes, std::size_t index)
    {
        const std::uint32_t bits = static_cast<std::uint32_t>(bytes[index * 4]) << 24 | bytes[index * 4 + 1] << 16 |
                                   bytes[index * 4 + 2] << 8 | bytes[index * 4 + 3];
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A maker as a converter would hand it on.
    void Prepare(MakeBinaryTableBase& base, std::int32_t type = kBinaryNormal) const
    {
        base.binaryType = type;
        base.folding = type == kBinaryNormal ? 1 : 0;
        base.encodingName = "utf-8";
        base.propertys = std::make_shared<Propertys>();
    }
};

TEST_F(TavenTableMakerTest, DestinationsAreScaledForTheGraphTypeAndRoundedAwayFromZero)
{
    struct Case {
        std::int32_t type;
        float y;
        std::int32_t expected;
    };
    for (const Case& c : {Case{2, -1.6f, -2}, Case{36, 3.4f, 3}, Case{15, 0.25f, 3}, Case{6, -0.005f, -1},
                          Case{45, 0.5f, 50}, Case{38, 0.0015f, 2}, Case{7, 1.0f, 10000}, Case{1, -0.5f, -5000}}) {
        KfTomGraph graph;
        graph.SetType(c.type);
        EXPECT_EQ(MakeTavenTable::QuantizeDestination(graph, c.y), c.expected) << c.type << " " << c.y;
    }
}

TEST_F(TavenTableMakerTest, CurvesReferToTheirGraphRows)
{
    KfTomTaven* many = Curve(5);
    KfTomTaven* three = Curve(0);
    three->SetGraphs({NewGraph(54, {{0.12345f, 0.25f}, {-0.5555f, -0.5f}}), NewGraph(7), NewGraph(55)});
    three->GetGraphs()[0]->SetTypeValue(7);
    three->GetGraphs()[0]->GetPoints()[0]->SetCurveStrength(0.5f);
    three->GetGraphs()[0]->GetPoints()[0]->SetCurveType(3);
    three->GetGraphs()[2]->SetTypeValue(9);
    auto* parameter = NewGraph<KfTomInstrumentPluginParameter>(7, {{0.5f, 1.0f}});
    parameter->SetParameterType(0x102);
    parameter->SetParameterIndex(4);
    many->GetGraphs().push_back(parameter);
    cueSheet->SetTavens({many, three});

    const UtfReadTable header = Header();
    const UtfReadTable tavens = Nested(header, "TavenTable");
    ASSERT_EQ(tavens.RowCount(), 2u);
    EXPECT_EQ(tavens.name, "Taven");
    EXPECT_EQ(tavens.columns.size(), 11u) << "no ids in a normal build";
    EXPECT_EQ(U16s(tavens.At(0, "GraphIndexes").bytes), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 0}))
        << "the plug-in parameter takes a row of its own table";
    EXPECT_EQ(tavens.At(0, "GraphTypeIndexes").bytes, (Bytes{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(tavens.At(1, "GraphIndexes").bytes, (Bytes{0, 5, 0, 6, 0, 7}));
    EXPECT_EQ(tavens.At(0, "ControlType").Uint(), 1u);
    EXPECT_EQ(tavens.At(0, "Id").Int(), 0);

    const UtfReadTable graphs = Nested(header, "GraphTable");
    ASSERT_EQ(graphs.RowCount(), 8u);
    EXPECT_FLOAT_EQ(graphs.At(0, "ControlWorkArea").Float(), -1.0f);
    EXPECT_FLOAT_EQ(graphs.At(2, "ControlWorkArea").Float(), -1999.0f);
    EXPECT_FLOAT_EQ(graphs.At(2, "DestinationWorkArea").Float(), 2.0f);
    const Bytes controls = graphs.At(5, "Controls").bytes;
    ASSERT_EQ(controls.size(), 8u);
    EXPECT_EQ(FloatAt(controls, 0), 0.123f);
    EXPECT_EQ(FloatAt(controls, 1), -0.555f);
    EXPECT_EQ(graphs.At(5, "Curve").bytes, (Bytes{3, 50, 0, 100}));
    EXPECT_EQ(FloatAt(graphs.At(5, "Destinations").bytes, 1), -0.5f) << "newest versions keep float destinations";
    EXPECT_EQ(graphs.At(5, "TypeValue").Uint(), 7u);
    EXPECT_EQ(graphs.At(6, "TypeValue").Uint(), 0xFFFFu);
    EXPECT_EQ(graphs.At(7, "TypeValue").Uint(), 9u);

    const UtfReadTable parameters = Nested(header, "InstrumentPluginParameterTable");
    ASSERT_EQ(parameters.RowCount(), 1u);
    EXPECT_EQ(parameters.At(0, "Type").Uint(), 2u);
    EXPECT_EQ(parameters.At(0, "Index").Uint(), 4u);
    EXPECT_EQ(parameters.At(0, "Destinations").bytes, (Bytes{0x27, 0x10})) << "always 16-bit";

    const UtfReadTable older = Nested(Header({1, 40, 1, 0}, kBinaryNormal, {1, 28, 0, 0}), "GraphTable");
    EXPECT_EQ(U16s(older.At(5, "Destinations").bytes), (std::vector<std::uint16_t>{2500, 0xEC78}));
    EXPECT_EQ(Nested(Header({1, 41, 1, 0}, kBinaryNormal, {1, 31, 3, 0}), "GraphTable").At(5, "Destinations").size,
              8u);

    const UtfReadTable oldest = Header({1, 34, 0, 0});
    for (const char* column : {"TavenTable", "GraphTable", "AutoModulationTable"})
        EXPECT_EQ(oldest.At(0, column).size, 0u) << column;
}

TEST_F(TavenTableMakerTest, ControlDefaultsGiveWayToAutoModulation)
{
    KfTomTaven* modulated = Curve(0, 0xC1);
    auto* loop = New<KfTomAutoModulation>();
    loop->SetType(1);
    loop->SetTriggerType(1);
    loop->SetTime(250);
    modulated->SetAutoModulation(loop);
    modulated->SetDefaultControlValueFlag(1);
    modulated->SetDefaultControlValue(0.5f);
    KfTomTaven* held = Curve(0);
    held->SetDefaultControlValueFlag(1);
    held->SetDefaultControlValue(0.75f);
    held->SetRandomRange(0.25f);
    held->SetControlId(12);
    KfTomTaven* unknown = Curve(0);
    auto* odd = New<KfTomAutoModulation>();
    odd->SetType(2);
    odd->SetTriggerType(3);
    odd->SetTime(40);
    unknown->SetAutoModulation(odd);
    cueSheet->SetTavens({modulated, held, unknown});

    const UtfReadTable header = Header({}, kBinaryInGameBuild);
    const UtfReadTable tavens = Nested(header, "TavenTable");
    EXPECT_EQ(tavens.At(0, "AutoModulationIndex").Uint(), 0u);
    EXPECT_EQ(tavens.At(0, "DefaultControlFlag").Uint(), 0u);
    EXPECT_FLOAT_EQ(tavens.At(0, "DefaultControl").Float(), 0.0f);
    EXPECT_EQ(tavens.At(1, "AutoModulationIndex").Uint(), 0xFFFFu);
    EXPECT_EQ(tavens.At(1, "DefaultControlFlag").Uint(), 1u);
    EXPECT_FLOAT_EQ(tavens.At(1, "DefaultControl").Float(), 0.75f);
    EXPECT_FLOAT_EQ(tavens.At(1, "RandomRange").Float(), 0.25f);
    EXPECT_EQ(tavens.At(1, "ControlId").Uint(), 12u);
    EXPECT_EQ(tavens.At(2, "AutoModulationIndex").Uint(), 1u);
    EXPECT_EQ(tavens.At(0, "Guid").bytes, Bytes(16, 0)) << "builds for in-game preview carry no ids";
    EXPECT_EQ(tavens.At(2, "PreviewWork").Uint(), 2u);

    const UtfReadTable modulations = Nested(header, "AutoModulationTable");
    ASSERT_EQ(modulations.RowCount(), 2u);
    EXPECT_EQ(modulations.At(0, "Type").Uint(), 2u);
    EXPECT_EQ(modulations.At(0, "TriggerType").Uint(), 1u);
    EXPECT_EQ(modulations.At(0, "Time").Uint(), 250u);
    EXPECT_EQ(modulations.At(0, "Key").Uint(), 0xFFFFFFFFu);
    EXPECT_EQ(modulations.At(1, "Type").Uint(), 0u);
    EXPECT_EQ(modulations.At(1, "TriggerType").Uint(), 0u);
    EXPECT_EQ(modulations.At(1, "Time").Uint(), 40u);
    EXPECT_EQ(errors, (std::vector<std::string>{"このAutoModulation Typeは未実装ですよ！",
                                                 "このAutoModulation TriggerTypeは未実装ですよ！"}));

    Bytes own(16, 0);
    own[0] = 0xC1;
    EXPECT_EQ(Nested(Header({}, kBinaryPreview), "TavenTable").At(0, "Guid").bytes, own);
}

TEST_F(TavenTableMakerTest, ConfigurationTablesPutGlobalCurvesFirst)
{
    auto* first = Curve(1);
    auto* second = Curve(2);
    auto* category = Curve(1);
    category->SetAutoModulation(New<KfTomAutoModulation>());
    config->SetGlobalTavens({first, second});
    config->SetCategoryTavens({category});
    auto* named = New<KfTomTavenName>();
    named->SetName("Second");
    named->SetTaven(second);
    auto* lost = New<KfTomTavenName>();
    lost->SetName("Lost");
    lost->SetTaven(category);
    config->SetTavenNames({named, lost});

    MakeBinaryTableBase base;
    Prepare(base);
    base.kcfVersion = {1, 31, 4, 0};
    QivUtfDefScript header;
    const DataCellsGuard cells(header);
    ASSERT_TRUE(header.DefineColumns(MakeColumnList(
        "Header", {{"GlobalTavenTable", kUtfData}, {"TavenTable", kUtfData}, {"GraphTable", kUtfData},
                   {"AutoModulationTable", kUtfData}, {"GlobalTavenNameTable", kUtfData}})));
    MakeTavenTable(base).MakeKcfTables(*config, header);
    const UtfReadTable read = QivTest::WriteAndRead(header).table;

    const UtfReadTable globals = read.Nested(0, "GlobalTavenTable");
    EXPECT_EQ(globals.name, "GlobalTaven");
    EXPECT_EQ(U16s(globals.At(1, "GraphIndexes").bytes), (std::vector<std::uint16_t>{1, 2}));
    const UtfReadTable others = read.Nested(0, "TavenTable");
    EXPECT_EQ(others.name, "Taven");
    EXPECT_EQ(U16s(others.At(0, "GraphIndexes").bytes), std::vector<std::uint16_t>{3});
    EXPECT_EQ(others.At(0, "AutoModulationIndex").Uint(), 0u);
    const UtfReadTable graphs = read.Nested(0, "GraphTable");
    EXPECT_EQ(graphs.RowCount(), 4u);
    EXPECT_EQ(graphs.columns.size(), 6u) << "KCF 1.31.4 has no type values";
    const UtfReadTable names = read.Nested(0, "GlobalTavenNameTable");
    EXPECT_EQ(names.name, "GlobalTavenName");
    EXPECT_EQ(names.At(0, "Name").text, "Second");
    EXPECT_EQ(names.At(0, "Index").Uint(), 1u);
    EXPECT_EQ(names.At(1, "Index").Uint(), 0xFFFFu) << "not a global curve";
}

TEST_F(TavenTableMakerTest, UpdateRowsCarryEachCurvesGraphsAtItsOwnPosition)
{
    KfTomTaven* two = Curve(2, 0xA);
    KfTomTaven* none = Curve(0, 0xB);
    KfTomTaven* one = Curve(1, 0xC);
    one->GetGraphs().push_back(NewGraph<KfTomInstrumentPluginParameter>(7));
    cueSheet->SetTavens({two, none, one});
    config->SetGlobalTavens({one});

    MakeBinaryTableBase base;
    Prepare(base, kBinaryPreview);
    QivUtfDefScript update;
    const DataCellsGuard cells(update);
    ASSERT_TRUE(update.DefineColumns(UpdateSchema().Evaluate({})));
    SetValueByName(update, 1, "Type", std::uint8_t{1}); // rows already there
    MakeTavenTable(base).AddKcbUpdateRows(*cueSheet, update);
    MakeTavenTable(base).AddKcfUpdateRows(*config, update, true);

    const UtfReadTable rows = QivTest::WriteAndRead(update).table;
    ASSERT_EQ(rows.RowCount(), 6u);
    std::vector<std::uint64_t> types;
    for (std::size_t row = 0; row < rows.RowCount(); ++row)
        types.push_back(rows.At(row, "Type").Uint());
    EXPECT_EQ(types, (std::vector<std::uint64_t>{0, 1, 4, 0, 4, 14})) << "a curve without graphs leaves a gap";
    EXPECT_EQ(rows.At(2, "Guid").bytes[0], 0xA);
    EXPECT_EQ(rows.At(4, "Guid").bytes[0], 0xC);
    EXPECT_EQ(rows.Nested(2, "Data").RowCount(), 2u);
    const UtfReadTable graphs = rows.Nested(4, "Data");
    EXPECT_EQ(graphs.name, "Graph");
    EXPECT_EQ(graphs.RowCount(), 2u) << "plug-in parameters travel as graphs";
    EXPECT_EQ(rows.Nested(5, "Data").RowCount(), 2u);
}

}  // namespace
