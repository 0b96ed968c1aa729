#include "build/tables/KcfKavunTables.h"
#include "tests/build/tables/KcfTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcfKavunTablesTest : public QivTest::KcfTableFixture {
protected:
    KfTomKavun* AddKavun(const std::string& name, float startStrength = 1.0f)
    {
        auto* kavun = New<KfTomKavun>();
        kavun->SetName(name);
        kavun->SetStartCurveStrength(startStrength);
        config->GetKavuns().push_back(kavun);
        return kavun;
    }

    KfTomGameVariable* AddVariable(const std::string& name, std::int16_t id, float value)
    {
        auto* variable = New<KfTomGameVariable>();
        variable->SetId(id);
        variable->SetDefaultValue(value);
        config->GetGameVariables().push_back(variable);
        auto* entry = New<KfTomGameVariableName>();
        entry->SetName(name);
        entry->SetTarget(variable);
        config->GetGameVariableNames().push_back(entry);
        return variable;
    }
};

TEST_F(KcfKavunTablesTest, SettingsReferToCategoryRowsAndStoreStrengthsInPercent)
{
    config->SetCategories({New<KfTomCategory>(), New<KfTomCategory>(), New<KfTomCategory>()});
    KfTomKavun* duck = AddKavun("Duck", 1.0f);
    duck->SetSource(config->GetCategories()[2]);
    duck->SetDest(New<KfTomCategory>());
    duck->SetEndCurveStrength(0.5f);
    duck->SetTargetType(3);
    AddKavun("Soft", 0.333f);

    const UtfReadTable kavuns = Table("KavunTable");
    EXPECT_EQ(kavuns.At(0, "Src").Uint(), 2u);
    EXPECT_EQ(kavuns.At(0, "Dest").Uint(), 0xFFFFu);
    EXPECT_EQ(Column(kavuns, "StartCurveStrength"), (std::vector<std::uint64_t>{100, 33}));
    EXPECT_EQ(kavuns.At(0, "EndCurveStrength").Uint(), 50u);
    EXPECT_EQ(kavuns.At(0, "TargetType").Uint(), 3u);
    EXPECT_EQ(kavuns.At(1, "KAVUNName").text, "Soft");
}

TEST_F(KcfKavunTablesTest, ValuesBeyondTheirBytesAreErrorsNamingTheSetting)
{
    AddKavun("Loud", 2.6f);
    EXPECT_NE(Refused().find("Kavuns/Loud"), std::string::npos);
    config->GetKavuns().clear();
    AddKavun("Held")->SetHoldType(256);
    const std::string error = Refused();
    EXPECT_NE(error.find("Kavuns/Held"), std::string::npos) << error;
    EXPECT_NE(error.find("HoldType"), std::string::npos) << error;
}

TEST_F(KcfKavunTablesTest, CueLimitWorkIsSizedByListsAndNodes)
{
    struct Case {
        std::uint16_t lists;
        std::int32_t nodes;
        std::uint64_t writtenNodes;
        std::size_t bytes;
    };
    // Every known target has 8-byte pointers.
    const Case cases[] = {{2, 5, 5, 184}, {0, 7, 0, 0}, {1, 0, 0, 56}};
    for (const Case& c : cases) {
        config->SetNumCueLimitListWorks(c.lists);
        config->SetNumCueLimitNodeWorks(c.nodes);
        const UtfReadTable header = Header();
        EXPECT_EQ(header.At(0, "NumCueLimitListWorks").Uint(), c.lists);
        EXPECT_EQ(header.At(0, "NumCueLimitNodeWorks").Uint(), c.writtenNodes);
        EXPECT_EQ(header.At(0, "CueLimitWorkTable").bytes, std::vector<std::uint8_t>(c.bytes, 0)) << c.lists;
    }
    EXPECT_EQ(MakeBinaryTable::MakeCueLimitWorkTable::WorkSize(2, 5, 4), 96u);

    config->SetNumCueLimitNodeWorks(70000);
    EXPECT_NE(Refused().find("NumCueLimitNodeWorks"), std::string::npos);
}

TEST_F(KcfKavunTablesTest, GameVariablesNeverFoldAndTheDigestIgnoresTheirDefaults)
{
    AddVariable("Speed", 4, 0.5f);
    AddVariable("Rain", 9, 0.5f);
    const UtfReadTable header = Header();
    const UtfReadTable variables = header.Nested(0, "GameVariableTable");
    EXPECT_FALSE(variables.columns[1].constant);
    EXPECT_EQ(Column(variables, "Id"), (std::vector<std::uint64_t>{4, 9}));
    EXPECT_FLOAT_EQ(variables.At(1, "DefaultValue").Float(), 0.5f);
    EXPECT_EQ(Column(header.Nested(0, "GameVariableNameTable"), "Index"), (std::vector<std::uint64_t>{0, 1}));

    const Bytes digest = ConvertKcfPart({}, {}, {}, config);
    config->GetGameVariables().front()->SetDefaultValue(0.75f);
    EXPECT_EQ(ConvertKcfPart({}, {}, {}, config), digest);
    config->GetGameVariables().front()->SetId(5);
    EXPECT_NE(ConvertKcfPart({}, {}, {}, config), digest);
}

}  // namespace
