#include <gtest/gtest.h>

#include "build/tables/MakeBinaryTableBase.h"
#include "build/tom/KfTomPlayables.h"
#include "tests/build/support/UtfWriteRead.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;
using Qivx::Zel2::QivKestoForge::KfTomObjects::KfTomWaveform;

TEST(MakeBinaryTableBaseTest, TargetsFollowPlatformAndCodec)
{
    struct Case {
        std::int32_t platform;
        std::int32_t encodeType;
        bool found;
        const char* name;
    };
    for (const Case& c : {Case{11, -1, true, "PUBLIC"}, Case{1, -1, true, "PC"}, Case{18, -1, true, "PC"},
                          Case{2, -1, false, ""}, Case{14, 18, true, "PS4"}, Case{14, 19, true, "PC"},
                          Case{18, 24, true, "Switch"}, Case{16, 19, true, "WebGL"}}) {
        KfTomWaveform waveform;
        waveform.SetEncodeType(c.encodeType);
        std::vector<KfTomWaveform*> waveforms;
        if (c.encodeType >= 0)
            waveforms.push_back(&waveform);
        const TargetLookup target = FindTarget(c.platform, waveforms);
        EXPECT_EQ(target.found, c.found) << c.platform;
        EXPECT_EQ(target.pointerSize, 8);
        if (c.found) {
            EXPECT_EQ(GetTargetName(target.targetCode), c.name) << c.platform << " " << c.encodeType;
        }
    }
}

TEST(MakeBinaryTableBaseTest, NestedTablesFoldOnlyWithTheSwitchAndStringsFollowTheEncoding)
{
    QivUtfDefScript child;
    ASSERT_TRUE(child.DefineColumns(MakeColumnList("Child", {{"Same", kUtfUint8}, {"Text", kUtfString}})));
    const DataCellsGuard childCells(child);
    MakeBinaryTableBase maker;
    maker.encodingName = "UTF-8"; // not exactly "utf-8": Shift-JIS
    maker.SetStringCell(child, 0, "Text", "\xE3\x81\x82"); // HIRAGANA A
    maker.SetStringCell(child, 1, "Text", "");
    maker.SetStringCell(child, 1, "Missing", "ignored");
    child.SetValue(1, 0, 5);
    child.SetValue(0, 0, 5);

    QivUtfDefScript parent;
    ASSERT_TRUE(parent.DefineColumns(MakeColumnList("Parent", {{"Folded", kUtfData}, {"Plain", kUtfData},
                                                                {"Empty", kUtfData}})));
    const DataCellsGuard parentCells(parent);
    maker.folding = 1;
    maker.NestTable(parent, "Folded", child, 0);
    maker.folding = 0;
    maker.NestTable(parent, "Plain", child, 0);
    QivUtfDefScript empty;
    ASSERT_TRUE(empty.DefineColumns(MakeColumnList("Empty", {{"X", kUtfUint8}})));
    maker.NestTable(parent, "Empty", empty, 0);

    const QivTest::UtfReadTable read = QivTest::WriteAndRead(parent).table;
    const QivTest::UtfReadTable folded = read.Nested(0, "Folded");
    EXPECT_TRUE(folded.columns[0].constant);
    EXPECT_FALSE(folded.utf8);
    EXPECT_EQ(folded.At(0, "Text").text, "\x82\xA0") << "Shift-JIS bytes";
    EXPECT_FALSE(read.Nested(0, "Plain").columns[0].constant);
    EXPECT_EQ(read.At(0, "Empty").size, 0u) << "a child without rows is empty data, not an empty table";
}
