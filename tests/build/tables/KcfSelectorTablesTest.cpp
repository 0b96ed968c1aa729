#include "build/tables/KcfSelectorTables.h"
#include "tests/build/tables/KcfTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcfSelectorTablesTest : public QivTest::KcfTableFixture {
protected:
    // Labels are appended to the string values in selector order.
    KfTomSelector* AddSelector(const std::string& name, const std::vector<std::string>& labels)
    {
        auto* selector = New<KfTomSelector>();
        selector->SetName(name);
        for (const std::string& label : labels) {
            KfTomStringValue* value = Text(label);
            selector->GetLabels().push_back(value);
            config->GetStringValues().push_back(value);
        }
        config->GetSelectors().push_back(selector);
        return selector;
    }
};

TEST_F(KcfSelectorTablesTest, RegistrationOptionsAsConstructed)
{
    config->GetRegistrationOptions().push_back(New<KfTomRegistrationOptions>());
    auto* omitted = New<KfTomRegistrationOptions>();
    omitted->SetXpamxOmitFlag(7);
    omitted->SetDefaultDspBusSettingName("\xE3\x83\x90\xE3\x82\xB9");
    config->GetRegistrationOptions().push_back(omitted);

    const UtfReadTable options = Table("RegistrationOption");
    EXPECT_EQ(options.name, "RegistrationOptions");
    const std::vector<std::uint64_t> defaults = {0, 0, 0, 0, 0, 0, 0, 1, 1, 16, 2, 0, 2, 0};
    for (std::size_t i = 0; i < defaults.size(); ++i)
        EXPECT_EQ(options.rows[0][i].Uint(), defaults[i]) << options.columns[i].name;
    EXPECT_EQ(options.At(0, "DefaultDspBusSettingName").text, "");
    EXPECT_EQ(options.At(0, "MaxAmbisonicsChConfig").Uint(), 0u);
    EXPECT_EQ(options.At(1, "XpamxOmitFlag").Uint(), 1u);
    // Written byte for byte although the nested tables are in Shift-JIS.
    EXPECT_EQ(options.At(1, "DefaultDspBusSettingName").text, "\xE3\x83\x90\xE3\x82\xB9");
    EXPECT_EQ(Names(Table("RegistrationOption", {1, 28, 0, 0})).size(), 15u);
}

TEST_F(KcfSelectorTablesTest, SelectorsFindTheirLabelsAmongTheStringValues)
{
    config->SetStringValues({Text("x"), Text("y"), Text("z"), Text("w")});
    AddSelector("Ground", {"a", "b"})->SetGlobalLabel(nullptr);
    KfTomSelector* weather = AddSelector("Weather", {"c"});
    AddSelector("Empty", {});
    KfTomSelector* mood = AddSelector("Mood", {"d", "e"});
    mood->SetGlobalLabel(mood->GetLabels()[1]);
    weather->SetGlobalLabel(Text("c"));

    const UtfReadTable selectors = Table("SelectorTable");
    EXPECT_EQ(Column(selectors, "LabelStartIndex"), (std::vector<std::uint64_t>{4, 6, 0xFFFF, 7}));
    EXPECT_EQ(Column(selectors, "NumLabels"), (std::vector<std::uint64_t>{2, 1, 0, 2}));
    EXPECT_EQ(Column(selectors, "GlobalLabelIndex"), (std::vector<std::uint64_t>{0xFFFF, 0xFFFF, 0xFFFF, 1}));
}

TEST_F(KcfSelectorTablesTest, SelectorTableNeverFolds)
{
    AddSelector("A", {"a"});
    AddSelector("B", {"a"})->GetLabels() = {config->GetStringValues()[0]};
    for (const auto& column : Table("SelectorTable").columns)
        EXPECT_FALSE(column.constant) << column.name;
}

TEST_F(KcfSelectorTablesTest, GraphBusListPointsAtBusNameRows)
{
    EXPECT_EQ(Header().At(0, "BusNameIndexListForTavenGraphType").size, 0u);

    KfTomStringValue* master = Text("Master");
    KfTomStringValue* reverb = Text("Reverb");
    config->SetBusNames({master, reverb});
    std::vector<KfTomStringValue*> map(8, master);
    map[1] = reverb;
    map[2] = nullptr;
    config->SetBusNamesForTavenGraph(map);
    const UtfReadTable list = Table("BusNameIndexListForTavenGraphType");
    EXPECT_EQ(list.name, "BusIdListForTavenControl");
    EXPECT_EQ(Column(list, "Id"), (std::vector<std::uint64_t>{0, 1, 0xFFFF, 0, 0, 0, 0, 0}));

    config->SetBusNames({master, reverb, nullptr});
    EXPECT_EQ(Table("BusNameIndexListForTavenGraphType").At(2, "Id").Uint(), 2u);
}

}  // namespace
