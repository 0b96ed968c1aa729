#include "build/tables/KcfStringValueTables.h"
#include "tests/build/tables/KcfTableFixture.h"
#include "tests/support/NumberedName.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcfStringValueTablesTest : public QivTest::KcfTableFixture {
protected:
    KfTomTavenControl* Control(const std::string& name, std::uint16_t id)
    {
        auto* control = New<KfTomTavenControl>();
        control->SetName(name);
        control->SetControlId(id);
        return control;
    }

    static std::vector<std::string> Texts(const UtfReadTable& table, const char* column)
    {
        std::vector<std::string> texts;
        for (std::size_t row = 0; row < table.RowCount(); ++row)
            texts.push_back(table.At(row, column).text);
        return texts;
    }
};

TEST_F(KcfStringValueTablesTest, NullEntriesKeepTheirPositions)
{
    const UtfReadTable empty = Header();
    EXPECT_EQ(empty.At(0, "StringValueTable").size, 0u);
    EXPECT_EQ(empty.At(0, "BusNameTable").size, 0u);

    config->SetBusNames({Text("Master"), nullptr, Text("Reverb")});
    config->SetStringValues({nullptr});
    const UtfReadTable header = Header();
    const UtfReadTable busNames = header.Nested(0, "BusNameTable");
    EXPECT_EQ(busNames.name, "BusName");
    EXPECT_EQ(Texts(busNames, "StringValue"), (std::vector<std::string>{"Master", "", "Reverb"}));
    const UtfReadTable values = header.Nested(0, "StringValueTable");
    EXPECT_EQ(values.name, "Strings");
    EXPECT_EQ(Texts(values, "StringValue"), std::vector<std::string>{""});
}

TEST_F(KcfStringValueTablesTest, ControlsAreListedByNameAndById)
{
    KfTomTavenControl* beta = Control("Beta", 1);
    KfTomTavenControl* alpha = Control("Alpha", 2);
    config->SetTavenControlsByName({alpha, beta});
    config->SetTavenControlsById({beta, alpha});
    const UtfReadTable header = Header();
    const UtfReadTable byName = header.Nested(0, "TavenControlNameTable");
    EXPECT_EQ(byName.name, "TavenControlName");
    EXPECT_EQ(Texts(byName, "TavenControlName"), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(Column(byName, "TavenControlId"), (std::vector<std::uint64_t>{2, 1}));
    const UtfReadTable byId = header.Nested(0, "TavenControlIdTable");
    EXPECT_EQ(byId.name, "TavenControlId");
    EXPECT_EQ(Texts(byId, "TavenControlName"), (std::vector<std::string>{"Beta", "Alpha"}));
}

TEST_F(KcfStringValueTablesTest, ControlsBeyondTheUsageMapAreAnError)
{
    for (std::uint16_t i = 0; i < 256; ++i)
        config->GetTavenControlsByName().push_back(Control(QivTest::Numbered("C", 1000 + i), i));
    config->SetTavenControlsById(config->GetTavenControlsByName());
    EXPECT_EQ(Header().Nested(0, "TavenControlNameTable").RowCount(), 256u);

    config->GetTavenControlsByName().push_back(Control("Z9", 999));
    config->GetTavenControlsByName().push_back(Control("Z10", 1000));
    const std::string error = Refused();
    EXPECT_NE(error.find("TavenControls/Z9"), std::string::npos) << error;
    EXPECT_TRUE(ConvertKcfPart({}, {}, {}, config).empty());
}

}  // namespace
