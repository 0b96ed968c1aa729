#include "build/tables/KcfCategoryTables.h"
#include "tests/build/tables/KcfTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcfCategoryTablesTest : public QivTest::KcfTableFixture {
protected:
    KfTomCategory* AddCategory(std::int32_t id, const std::string& name = {})
    {
        auto* category = New<KfTomCategory>();
        category->SetId(id);
        config->GetCategories().push_back(category);
        if (!name.empty()) {
            auto* entry = New<KfTomCategoryName>();
            entry->SetName(name);
            entry->SetTarget(category);
            config->GetCategoryNames().push_back(entry);
        }
        return category;
    }

    KfTomMixerTavenGraph* Graph(std::int32_t type, std::vector<std::pair<float, float>> points, float strength = 1.0f)
    {
        auto* graph = New<KfTomMixerTavenGraph>();
        graph->SetType(type);
        for (const auto& [x, y] : points) {
            auto* point = New<KfTomPoints>();
            point->SetX(x);
            point->SetY(y);
            point->SetCurveType(2);
            point->SetCurveStrength(strength);
            graph->GetPoints().push_back(point);
        }
        return graph;
    }

    KfTomMixerTaven* AddMixerTaven(std::vector<KfTomMixerTavenGraph*> graphs, std::uint32_t id = 0)
    {
        auto* mixerTaven = New<KfTomMixerTaven>();
        mixerTaven->GetGuid().data1 = id;
        mixerTaven->SetGraphs(std::move(graphs));
        config->GetMixerTavenGraphs().push_back(mixerTaven);
        return mixerTaven;
    }
};

TEST_F(KcfCategoryTablesTest, CategoriesReferToTheirTavensByTableRow)
{
    auto* global = New<KfTomTaven>();
    global->SetReferenceType(1);
    auto* strayGlobal = New<KfTomTaven>();
    strayGlobal->SetReferenceType(1);
    auto* local = New<KfTomTaven>();
    config->GetGlobalTavens() = {New<KfTomTaven>(), global};
    config->GetCategoryTavens() = {New<KfTomTaven>(), New<KfTomTaven>(), New<KfTomTaven>(), local};
    for (KfTomTaven* taven : config->GetGlobalTavens())
        taven->SetReferenceType(1);
    AddCategory(3, "Voice")->SetTavens({local, global, strayGlobal});
    AddCategory(9, "Bgm");
    auto* orphan = New<KfTomCategoryName>();
    orphan->SetName("Orphan");
    orphan->SetTarget(New<KfTomCategory>());
    config->GetCategoryNames().push_back(orphan);

    const UtfReadTable header = Header();
    const UtfReadTable categories = header.Nested(0, "CategoryTable");
    EXPECT_EQ(categories.At(0, "Tavens").bytes, (std::vector<std::uint8_t>{0x00, 0x03, 0x80, 0x01, 0xFF, 0xFF}));
    EXPECT_EQ(categories.At(1, "Tavens").size, 0u);
    EXPECT_EQ(Column(categories, "Id"), (std::vector<std::uint64_t>{3, 9}));
    EXPECT_EQ(Column(categories, "GroupIndex"), (std::vector<std::uint64_t>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(Column(categories, "CommandIndex"), (std::vector<std::uint64_t>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(Column(categories, "ParameterPallet"), (std::vector<std::uint64_t>{0xFFFF, 0xFFFF}));
    const UtfReadTable names = header.Nested(0, "CategoryNameTable");
    EXPECT_EQ(Column(names, "Index"), (std::vector<std::uint64_t>{0, 1, 0xFFFF}));
    EXPECT_EQ(names.At(2, "Name").text, "Orphan");
}

TEST_F(KcfCategoryTablesTest, EqualCommandListsShareARowOnlyInANormalBuild)
{
    AddCategory(1)->SetCommands(Commands(5));
    KfTomCategory* second = AddCategory(2);
    second->SetCommands(Commands(5));
    second->SetParameterPallet(Commands(6));

    const UtfReadTable header = Header();
    EXPECT_EQ(Column(header.Nested(0, "CategoryTable"), "CommandIndex"), (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(Column(header.Nested(0, "CategoryTable"), "ParameterPallet"), (std::vector<std::uint64_t>{0xFFFF, 1}));
    EXPECT_EQ(header.Nested(0, "CommandTable").RowCount(), 2u);
    const UtfReadTable preview = Table("CategoryTable", {}, kBinaryPreview);
    EXPECT_EQ(Column(preview, "CommandIndex"), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(Column(preview, "ParameterPallet"), (std::vector<std::uint64_t>{0xFFFF, 2}));
}

TEST_F(KcfCategoryTablesTest, TheIdentifyingDigestLeavesCommandsOut)
{
    AddCategory(1, "Voice");
    const Bytes plain = ConvertKcfPart({}, {}, {}, config);
    config->GetCategories().front()->SetCommands(Commands(5));
    EXPECT_EQ(ConvertKcfPart({}, {}, {}, config), plain);
}

TEST_F(KcfCategoryTablesTest, MixerTavenGraphsAreRowsOfTheirOwnTable)
{
    AddMixerTaven({Graph(7, {{0.12345f, -0.5f}}), Graph(1, {{0.0f, 0.25f}, {1.0f, 1.0f}}, 0.5f)}, 0x42);
    AddMixerTaven({});
    const UtfReadTable header = Header();
    const UtfReadTable mixerTavens = header.Nested(0, "MixerTavenTable");
    EXPECT_EQ(mixerTavens.name, "MixerTaven");
    EXPECT_EQ(U16s(mixerTavens.At(0, "GraphIndexes").bytes), (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(mixerTavens.At(1, "GraphIndexes").size, 0u);
    EXPECT_EQ(mixerTavens.At(0, "ControlType").Uint(), 5u);
    const UtfReadTable graphs = header.Nested(0, "MixerTavenGraphTable");
    EXPECT_FLOAT_EQ(graphs.At(1, "ControlWorkArea").Float(), -1000.0f);
    EXPECT_FLOAT_EQ(graphs.At(1, "DestinationWorkArea").Float(), 1.0f);
    // Control values are kept as they are.
    EXPECT_EQ(graphs.At(0, "Controls").bytes, FloatBytes(0.12345f));
    EXPECT_EQ(graphs.At(1, "Curve").bytes, (std::vector<std::uint8_t>{2, 50, 2, 50}));
    EXPECT_EQ(graphs.At(0, "Destinations").bytes, FloatBytes(-0.5f));

    // Formats before float destinations quantize them.
    const UtfReadTable older = Table("MixerTavenGraphTable", {1, 28, 0, 0}, kBinaryNormal, {1, 40, 1, 0});
    EXPECT_EQ(older.At(0, "Destinations").bytes, (std::vector<std::uint8_t>{0xEC, 0x78}));
    EXPECT_EQ(U16s(older.At(1, "Destinations").bytes), (std::vector<std::uint16_t>{3, 10}));
}

TEST_F(KcfCategoryTablesTest, MixerTavenIdentityDependsOnTheBinaryType)
{
    AddMixerTaven({Graph(7, {{0.0f, 1.0f}})}, 0x42);
    EXPECT_EQ(Names(Table("MixerTavenTable")).size(), 4u);
    EXPECT_EQ(Table("MixerTavenTable", {}, kBinaryInGameBuild).At(0, "Guid").bytes, std::vector<std::uint8_t>(16, 0));
    for (const std::int32_t type : {kBinaryPreview, kBinaryInGamePreview}) {
        const UtfReadTable table = Table("MixerTavenTable", {}, type);
        EXPECT_NE(table.At(0, "Guid").bytes, std::vector<std::uint8_t>(16, 0)) << type;
        EXPECT_EQ(table.At(0, "PreviewWork").Uint(), 0u);
    }
}

TEST_F(KcfCategoryTablesTest, PreviewUpdateListsCategoriesWithTheirPalettes)
{
    KfTomCategory* a = AddCategory(10);
    a->SetCommands(Commands(1));
    a->SetParameterPallet(Commands(2));
    AddCategory(20);
    AddMixerTaven({}, 1);
    AddMixerTaven({Graph(7, {{0.0f, 1.0f}})}, 2);

    const Bytes bytes = UpdateKcf(callbacks, {}, {}, config);
    ASSERT_FALSE(bytes.empty());
    const UtfReadTable update = QivTest::ReadUtfTable(bytes);
    // The mixer TAVEN without graphs leaves its row at the defaults.
    EXPECT_EQ(Column(update, "Type"), (std::vector<std::uint64_t>{5, 13, 5, 0, 16}));
    EXPECT_EQ(Column(update, "Id"), (std::vector<std::uint64_t>{10, 10, 20, 0, 0}));
    EXPECT_FALSE(update.At(0, "Data").bytes.empty());
    EXPECT_EQ(update.At(2, "Data").size, 0u);
    EXPECT_EQ(update.Nested(4, "Data").RowCount(), 1u);
}

TEST_F(KcfCategoryTablesTest, ACurveStrengthBeyondItsByteIsAnError)
{
    AddMixerTaven({Graph(7, {{0.0f, 1.0f}}, 3.0f)})->SetName("Duck");
    const std::string error = Refused();
    EXPECT_NE(error.find("MixerTavens/Duck"), std::string::npos) << error;
}

}  // namespace
