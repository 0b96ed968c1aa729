#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "build/schema/UtfTableSchema.h"
#include "build/utf/QivUtfDefScript.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExTableColumns.h"
#include "tests/build/support/UtfWriteRead.h"

using namespace Qivx::Zel2::TomToBinary;

namespace {

// Conditional, retyped, reserved and preview-only columns, as the table
// layouts of the binaries combine them.
const UtfTableSchema& MixedSchema()
{
    static const UtfTableSchema schema(
        "Header", UtfField("Version", kUtfUint32),
        ConditionIF(GreaterEQThan<KcfVersion<1, 26, 0, 0>>(), UtfField("ProjectKey", kUtfData), ReservedField<20>()),
        ConditionIF(GreaterEQThan<KcfVersion<1, 31, 3, 0>>(), UtfField("NewOnly", kUtfUint16)),
        ConditionIF(GreaterEQThan<KcfVersion<1, 28, 0, 0>>(), UtfField("Retyped", kUtfUint32),
                    UtfField("Retyped", kUtfUint16)),
        ConditionIF(IsPreviewBinary(), UtfField("PreviewOnly", kUtfString)), ReservedField<0>(),
        ConditionIF(LessThan<KcfVersion<1, 26, 0, 0>>(), UtfField("OldOnly", kUtfUint8)),
        ConditionIF(GreaterEQThan<KcfVersion<1, 20, 1, 0>>(),
                    ConditionIF(IsPreviewBinary(), UtfField("Nested", kUtfSint8), ReservedField<34>())),
        UtfField("Tail", kUtfFloat32));
    return schema;
}

std::string Describe(const std::optional<ColumnDescriptorList>& list)
{
    if (!list)
        return "none";
    std::string text = list->tableName;
    for (std::size_t i = 0; i < list->Count(); ++i)
        text.append(" ").append(list->columns[i].name).append(":").append(std::to_string(list->columns[i].type));
    return text;
}

} // namespace

TEST(UtfTableSchemaTest, ColumnsFollowTheVersionAndThePreviewFlag)
{
    struct Case {
        BinaryVersion version;
        std::uint8_t preview;
        const char* columns;
    };
    const Case cases[] = {
        {{1, 10, 0, 0}, 0, "Header Version:4 R20:0 Retyped:2 R0:0 OldOnly:0 Tail:8"},
        {{1, 20, 1, 0}, 0, "Header Version:4 R20:0 Retyped:2 R0:0 OldOnly:0 R34:0 Tail:8"},
        {{1, 26, 0, 0}, 0, "Header Version:4 ProjectKey:11 Retyped:2 R0:0 R34:0 Tail:8"},
        {{1, 28, 0, 0}, 1, "Header Version:4 ProjectKey:11 Retyped:4 PreviewOnly:10 R0:0 Nested:1 Tail:8"},
        {{1, 31, 3, 0}, 0, "Header Version:4 ProjectKey:11 NewOnly:2 Retyped:4 R0:0 R34:0 Tail:8"},
        {{1, 33, 0, 0}, 1, "Header Version:4 ProjectKey:11 NewOnly:2 Retyped:4 PreviewOnly:10 R0:0 Nested:1 Tail:8"},
        {BinaryVersion{}, 0, "Header Version:4 ProjectKey:11 NewOnly:2 Retyped:4 R0:0 R34:0 Tail:8"},
        {{1, 33, 0, -1}, 1, "Header Version:4 ProjectKey:11 NewOnly:2 Retyped:4 PreviewOnly:10 R0:0 Nested:1 Tail:8"},
    };
    // The second pass is answered from the lists the schema kept.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            EXPECT_EQ(Describe(MixedSchema().Evaluate(c.version, c.preview)), c.columns)
                << "pass " << pass << ": " << c.version.major << "." << c.version.minor << "." << c.version.patch
                << " preview " << int(c.preview);
        }
    }
    EXPECT_EQ(Describe(MixedSchema().Evaluate({1, 26, 0, 0})), Describe(MixedSchema().Evaluate({1, 26, 0, 0}, 0)));
}

TEST(UtfTableSchemaTest, VersionConditionsOrderPartByPartWithUnsetNewest)
{
    const GreaterEQThan<KcfVersion<1, 31, 4, 0>> atLeast;
    const LessThan<KcfVersion<1, 26, 0, 0>> below;
    struct Case {
        BinaryVersion version;
        bool atLeast;
        bool below;
    };
    const Case cases[] = {
        {{1, 31, 3, 0}, false, false}, {{1, 31, 4, 0}, true, false},   {{1, 33, 0, 0}, true, false},
        {{1, 20, 1, 0}, false, true},  {{0, 99, 9, 9}, false, true},   {BinaryVersion{}, true, false},
        {{1, 33, 0, -1}, true, false}, {{-1, 0, 0, 0}, true, false},
    };
    for (const Case& c : cases) {
        const SchemaContext context{c.version, 0};
        EXPECT_EQ(atLeast.Evaluate(context), c.atLeast) << c.version.major << "." << c.version.minor;
        EXPECT_EQ(below.Evaluate(context), c.below) << c.version.major << "." << c.version.minor;
    }
    EXPECT_TRUE(IsPreviewBinary().Evaluate({BinaryVersion{}, 1}));
    EXPECT_FALSE(IsPreviewBinary().Evaluate({BinaryVersion{}, 2}));
}

TEST(UtfTableSchemaTest, MinimumVersionAndEmptyResultsYieldNothing)
{
    const UtfTableSchema limited(KcbVersion<1, 35, 0, 0>::value, "InstPluginTrack", UtfField("Id", kUtfUint16));
    EXPECT_FALSE(limited.Evaluate({1, 31, 0, 0}));
    EXPECT_TRUE(limited.Evaluate({1, 35, 0, 0}));
    EXPECT_TRUE(limited.Evaluate(BinaryVersion{}));

    const UtfTableSchema ghost("Ghost", ConditionIF(IsPreviewBinary(), UtfField("OnlyInPreview", kUtfUint8)),
                               ConditionIF(LessThan<KcbVersion<1, 30, 0, 0>>(), UtfField("Old", kUtfUint8)));
    EXPECT_FALSE(ghost.Evaluate({1, 40, 0, 0}, 0)) << "nothing, not an empty list";
    EXPECT_EQ(Describe(ghost.Evaluate({1, 40, 0, 0}, 1)), "Ghost OnlyInPreview:0");

    QivUtfDefScript table;
    EXPECT_FALSE(table.DefineColumns(ghost.Evaluate({1, 40, 0, 0})));
}

TEST(UtfTableSchemaTest, ReservedColumnsAreCountedByName)
{
    EXPECT_EQ(MixedSchema().CountReservedColumns({1, 10, 0, 0}), 2);
    EXPECT_EQ(MixedSchema().CountReservedColumns({1, 20, 1, 0}), 3);
    EXPECT_EQ(MixedSchema().CountReservedColumns(BinaryVersion{}), 2);

    for (const char* name : {"R0", "R7", "R34", "R123"})
        EXPECT_TRUE(IsReservedColumnName(name)) << name;
    for (const char* name : {"Rate", "R12a", "R", "r1", "", "XR1"})
        EXPECT_FALSE(IsReservedColumnName(name)) << name;
}

TEST(UtfTableSchemaTest, EvaluatedColumnsDefineATableThatSkipsMissingColumns)
{
    QivUtfDefScript table;
    ASSERT_TRUE(table.DefineColumns(MixedSchema().Evaluate({1, 20, 1, 0})));
    EXPECT_EQ(table.GetColumnIndex("ProjectKey"), -1);
    const int reserved = table.GetColumnIndex("R20");
    ASSERT_GE(reserved, 0);
    table.SetValue(0, static_cast<std::uint32_t>(table.GetColumnIndex("Version")), 0x01200100u);

    const auto read = QivTest::WriteAndRead(table).table;
    EXPECT_EQ(read.name, "Header");
    EXPECT_EQ(read.columns[static_cast<std::size_t>(reserved)].type, 0);
    EXPECT_EQ(read.At(0, "R20").Uint(), 0u);
    EXPECT_EQ(read.At(0, "Version").Uint(), 0x01200100u);
}

TEST(UtfTableSchemaTest, ThreadsEvaluatingOneSchemaGetTheirOwnLists)
{
    std::atomic<int> mismatches{0};
    auto evaluate = [&mismatches](BinaryVersion version, std::uint8_t preview, std::size_t expected) {
        for (int i = 0; i < 2000; ++i) {
            const auto list = MixedSchema().Evaluate(version, preview);
            if (!list || list->Count() != expected)
                ++mismatches;
        }
    };
    std::thread older(evaluate, BinaryVersion{1, 10, 0, 0}, 0, 6);
    std::thread newer(evaluate, BinaryVersion{}, 1, 8);
    older.join();
    newer.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// The layouts of the tables the runtime reads come from its column lists:
// for every format version, what the build writes into a binary (not for
// preview) is what the runtime requires of a file of that version, column
// for column, so that the writer and the reader's check cannot drift.
TEST(UtfTableSchemaTest, EachRuntimeTableIsWrittenWithTheColumnsItsReaderRequires)
{
    std::vector<const QivKestoExTableColumns*> tables{&qivKestoExKcb_HeaderColumns(), &qivKestoExKcf_HeaderColumns()};
    for (std::int32_t t = 0; t < QIVKESTOEX_KCB_TABLE_COUNT; ++t)
        tables.push_back(&qivKestoExKcb_TableColumns(t));
    for (std::int32_t t = 0; t < QIVKESTOEX_KCF_TABLE_COUNT; ++t)
        tables.push_back(&qivKestoExKcf_TableColumns(t));
    for (const QivKestoExTableColumns* table : tables) {
        const UtfTableSchema schema(*table);
        for (std::int16_t minor = 20; minor <= 46; ++minor) {
            for (std::int16_t patch = 0; patch <= 3; ++patch) {
                const BinaryVersion version{1, minor, patch, 0};
                const std::uint32_t packed = BinaryVersionToDecimalDigits(version);
                std::string required;
                for (std::size_t c = 0; c < table->count; ++c)
                    if (packed >= table->since && qivKestoEx_VersionHasColumn(table->columns[c], packed))
                        required.append(" ").append(table->columns[c].name).append(":").append(
                            std::to_string(table->columns[c].type));
                const std::string written = Describe(schema.Evaluate(version, 0));
                EXPECT_EQ(written, required.empty() ? std::string("none") : table->name + required)
                    << table->name << " " << minor << "." << patch;
            }
        }
    }
}
