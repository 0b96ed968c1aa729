#include <gtest/gtest.h>

#include <csignal>

#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "build/pack/WaveBankPacker.h"
#include "build/tables/KcbCommandTables.h"
#include "build/tables/KcbHeaderTable.h"
#include "build/tables/MakeCommandTable.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "platform/signal/Interrupts.h"
#include "tests/build/support/Afs2ArchiveReader.h"
#include "tests/build/support/UtfTableReader.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::ReadUtfTable;
using QivTest::UtfReadTable;

namespace {

class KcbHeaderTableTest : public ::testing::Test {
protected:
    KcbHeaderTableTest()
    {
        cueSheet_ = std::make_shared<KfTomCueSheet>();
        cueSheet_->SetName("Voices");
        cueSheet_->SetKcbVolume(0.5f);
        cueSheet_->SetKcfMd5Hash(Bytes(16, 0xAB));
        config_ = std::make_shared<KfTomConfig>();
        config_->SetTargetType(1);
        config_->SetCharacterEncodingType(3);
        callbacks_.error = [this](const std::string& text) { errors.push_back(text); };
    }

    Bytes Convert(BinaryVersion kcb = {}, std::int32_t type = kBinaryNormal)
    {
        return ConvertKcb(callbacks_, {}, kcb, cueSheet_, config_, type);
    }

    std::string WriteFile(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = dir_.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static std::vector<std::string> ColumnNames(const UtfReadTable& table)
    {
        std::vector<std::string> names;
        for (const auto& column : table.columns)
            names.push_back(column.name);
        return names;
    }

    std::shared_ptr<KfTomCueSheet> cueSheet_;
    std::shared_ptr<KfTomConfig> config_;
    BinaryMessageCallbacks callbacks_;
    std::vector<std::string> errors;
    QTemporaryDir dir_;
};

TEST_F(KcbHeaderTableTest, ColumnSetsFollowTheFormatVersion)
{
    struct Case {
        BinaryVersion version;
        std::size_t count;
        std::vector<std::pair<std::size_t, std::string>> at; // 1-based positions
    };
    const std::vector<Case> cases = {
        {{1, 29, 0, 0},
         65,
         {{44, "R17"}, {50, "R11"}, {54, "R7"}, {57, "R4"}, {58, "R3"}, {59, "R3"}, {60, "R2"}, {61, "R1"},
          {62, "R0"}, {63, "PaddingArea"}, {65, "StreamKwbAfs2Header"}}},
        {{1, 30, 0, 0}, 65, {{44, "TrackCommandTable"}, {50, "SoundGeneratorTable"}, {51, "R10"}, {58, "R3"}}},
        {{1, 36, 0, 0}, 65, {{51, "InstrumentPluginTrackTable"}, {54, "R7"}, {57, "MIDITrackTable"}, {58, "R34"}}},
        {{1, 37, 0, 0},
         96,
         {{54, "ProjectKey"}, {58, "SoundProgramBankCommandTable"}, {59, "R34"}, {61, "R32"}, {62, "R31"},
          {92, "R1"}, {93, "R0"}}},
        {{1, 42, 0, 0}, 96, {{59, "ParameterAction"}, {60, "ParameterActionCondition"}, {61, "StopAction"}}},
        {{}, 96, {{61, "StopAction"}, {62, "R31"}, {96, "StreamKwbAfs2Header"}}},
    };
    for (const Case& c : cases) {
        const UtfReadTable header = ReadUtfTable(Convert(c.version));
        const std::vector<std::string> names = ColumnNames(header);
        ASSERT_EQ(names.size(), c.count) << c.version.minor;
        for (const auto& [position, name] : c.at)
            EXPECT_EQ(names[position - 1], name) << c.version.minor << " at " << position;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].size() > 1 && names[i][0] == 'R' && std::isdigit(static_cast<unsigned char>(names[i][1]))) {
                EXPECT_EQ(header.rows[0][i].Uint(), 0u);
            }
        }
    }
}

TEST_F(KcbHeaderTableTest, HeaderRowCarriesTheCueSheetSettings)
{
    cueSheet_->SetNumCueLimit(7);
    cueSheet_->SetCuePriorityType(2);
    cueSheet_->SetProjectKey({1, 2, 3});
    const Bytes bytes = Convert({1, 44, 1, 0});
    const UtfReadTable header = ReadUtfTable(bytes);
    ASSERT_EQ(header.RowCount(), 1u);
    EXPECT_EQ(header.name, "Header");
    EXPECT_TRUE(header.utf8);
    EXPECT_EQ(header.At(0, "Version").Uint(), 0x01440100u);
    EXPECT_EQ(header.At(0, "VersionString").text, "\nKCB Format/PC Ver.1.44.1 Build:\n");
    EXPECT_EQ(header.At(0, "Target").Uint(), 0u);
    EXPECT_EQ(header.At(0, "Name").text, "Voices");
    EXPECT_FLOAT_EQ(header.At(0, "KcbVolume").Float(), 0.5f);
    EXPECT_EQ(header.At(0, "NumCueLimit").Uint(), 7u);
    EXPECT_EQ(header.At(0, "CuePriorityType").Uint(), 2u);
    EXPECT_EQ(header.At(0, "CharacterEncodingType").Uint(), 3u);
    EXPECT_EQ(header.At(0, "KcbGuid").bytes.size(), 16u);
    EXPECT_EQ(header.At(0, "ProjectKey").bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(header.At(0, "KcfMd5Hash").bytes, Bytes(16, 0)) << "the cue sheet does not depend on the configuration";
    EXPECT_EQ(header.At(0, "StreamKwbHash").bytes, Bytes(16, 0));
    for (const char* empty : {"TavenNameTable", "EventTable", "KwbFile", "StreamKwbTocWork", "StreamKwbAfs2Header",
                              "SeqCommandTable", "CueLimitWorkTable", "LipsMorphTable", "MIDITrackTable"})
        EXPECT_EQ(header.At(0, empty).size, 0u) << empty;
    EXPECT_EQ(bytes.size() % 32, 0u);
    EXPECT_EQ((header.dataPoolOffset + 8) % 32, 0u) << "counted from the magic";

    cueSheet_->SetUsesKcfData(1);
    EXPECT_EQ(ReadUtfTable(Convert()).At(0, "KcfMd5Hash").bytes, Bytes(16, 0xAB));
    EXPECT_TRUE(errors.empty());
}

TEST_F(KcbHeaderTableTest, TheCueSheetsStringValuesAreItsStringTable)
{
    // Command streams name buses and labels by their row here.
    KfTomStringValue bus;
    bus.SetStringValue("MasterOut");
    cueSheet_->SetStringValues({&bus, nullptr});
    const UtfReadTable strings = ReadUtfTable(Convert()).Nested(0, "StringValueTable");
    EXPECT_EQ(strings.name, "Strings");
    ASSERT_EQ(strings.RowCount(), 2u);
    EXPECT_EQ(strings.At(0, "StringValue").text, "MasterOut");
    EXPECT_EQ(strings.At(1, "StringValue").text, "");
    EXPECT_TRUE(errors.empty());
}

TEST_F(KcbHeaderTableTest, UnsupportedTargetGivesNothingAndOneError)
{
    config_->SetTargetType(2);
    EXPECT_TRUE(Convert().empty());
    EXPECT_EQ(errors, std::vector<std::string>{"Unsupported Target."});

    config_->SetTargetType(14);
    KfTomWaveform codec;
    codec.SetEncodeType(18);
    cueSheet_->SetWaveforms({&codec});
    EXPECT_EQ(ReadUtfTable(Convert()).At(0, "VersionString").text, "\nKCB Format/PS4 Ver.-1.-1.-1 Build:\n");
}

TEST_F(KcbHeaderTableTest, CueLimitWorkDependsOnThePointerSize)
{
    cueSheet_->SetNumCueLimitListWorks(2);
    cueSheet_->SetNumCueLimitNodeWorks(3);
    for (const auto& [pointerSize, size] : {std::pair{8, 152u}, std::pair{4, 80u}}) {
        Converter converter;
        converter.pointerSize = pointerSize;
        QivUtfDefScript header;
        ASSERT_TRUE(header.DefineColumns(KcbHeaderSchema().Evaluate({})));
        MakeCueLimitWork(converter, *cueSheet_, header);
        const UtfCell cell = header.GetCell(0, static_cast<std::uint32_t>(header.GetColumnIndex("CueLimitWorkTable")));
        EXPECT_EQ(cell.extra, size);
        FreeDataCells(header);
    }
    cueSheet_->SetNumCueLimitListWorks(0);
    const UtfReadTable header = ReadUtfTable(Convert());
    EXPECT_EQ(header.At(0, "CueLimitWorkTable").size, 0u);
    EXPECT_EQ(header.At(0, "NumCueLimitNodeWorks").Uint(), 0u);
}

TEST_F(KcbHeaderTableTest, BinaryTypesSizeTheStreamAreaAndPadding)
{
    struct Case {
        std::int32_t type;
        std::int32_t reserveType;
        std::int32_t size;
        std::uint32_t padding;
    };
    for (const Case& c : {Case{kBinaryInGameBuild, 0, 10, 32}, Case{kBinaryInGameBuild, 0, 4096, 4096},
                          Case{kBinaryInGameBuild, 1, 100, 32}, Case{kBinaryInGameBuild, 7, 0, 32},
                          Case{kBinaryPreview, 0, 4096, 0}}) {
        cueSheet_->SetReserveType(c.reserveType);
        cueSheet_->SetRoundUpDivisor(c.size);
        cueSheet_->SetReserveMaxSize(c.size);
        const Bytes bytes = Convert({}, c.type);
        EXPECT_EQ(ReadUtfTable(bytes).At(0, "PaddingArea").bytes, Bytes(c.padding, 0)) << c.type << " " << c.size;
        EXPECT_EQ(bytes.size() % 32, 0u);
    }

    // Mode 1 fills the binary up to the target size.
    cueSheet_->SetReserveType(1);
    cueSheet_->SetReserveMaxSize(100'000);
    const Bytes filled = Convert({}, kBinaryInGameBuild);
    EXPECT_GT(filled.size(), 99'000u);
    EXPECT_LE(filled.size(), 100'032u);

    const Bytes preview = Convert({}, kBinaryInGamePreview);
    const UtfReadTable header = ReadUtfTable(preview);
    EXPECT_EQ(header.trailingBytes, 0u);
    EXPECT_EQ(header.At(0, "PaddingArea").size, 0u);
    EXPECT_EQ(header.At(0, "Type").Uint(), 3u);
}

TEST_F(KcbHeaderTableTest, MemoryWaveBankIsEmbeddedOrRefused)
{
    cueSheet_->SetMemoryKwbPath(WriteFile("memory.kwb", {9, 8, 7}));
    EXPECT_EQ(ReadUtfTable(Convert()).At(0, "KwbFile").bytes, (Bytes{9, 8, 7}));

    // A bank of several blocks of the read, each at its place.
    Bytes large((std::size_t{4} << 20) * 2 + 7);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    cueSheet_->SetMemoryKwbPath(WriteFile("memory.kwb", large));
    EXPECT_TRUE(ReadUtfTable(Convert()).At(0, "KwbFile").bytes == large);

    cueSheet_->SetMemoryKwbPath(WriteFile("memory.kwb", {}) + ".missing");
    EXPECT_TRUE(Convert().empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("memory.kwb.missing"), std::string::npos);

    // Ctrl+C or SIGTERM held back by the program ends the read of the bank.
    errors.clear();
    cueSheet_->SetMemoryKwbPath(WriteFile("memory.kwb", large));
    {
        Qivx::Platform::InterruptDeferral deferral;
        std::raise(Qivx::Platform::TerminateSignal());
        EXPECT_TRUE(Convert().empty());
        EXPECT_EQ(Qivx::Platform::TakePendingInterrupt(), Qivx::Platform::TerminateSignal());
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Interrupted (SIGTERM)"), std::string::npos) << errors[0];
}

TEST_F(KcbHeaderTableTest, StreamWaveBanksAreListedWithTheirHeaders)
{
    const std::string content = WriteFile("c", Bytes(5, 1));
    const std::string first = dir_.path().toStdString() + "/first.kwb";
    const std::string second = dir_.path().toStdString() + "/second.kwb";
    ASSERT_EQ(qiv::pack::PackKwbFile({content, content, content}, first, 32, 2, 4, 0), 0);
    // One empty entry: the archive is its 28 header bytes, shorter than the
    // copy, which still takes it.
    ASSERT_EQ(qiv::pack::PackKwbFile({WriteFile("empty", {})}, second, 32, 4, 4, 0), 0);
    KfTomStreamKwb a;
    a.SetName("first");
    a.SetPath(first);
    a.SetHash({1, 2});
    KfTomStreamKwb b;
    b.SetName("second");
    b.SetPath(second);
    cueSheet_->SetStreamKwbs({&a, &b});

    const UtfReadTable header = ReadUtfTable(Convert());
    const UtfReadTable banks = header.Nested(0, "StreamKwbHash");
    ASSERT_EQ(banks.RowCount(), 2u);
    EXPECT_EQ(banks.At(0, "Name").text, "first");
    EXPECT_EQ(banks.At(0, "Hash").bytes, (Bytes{1, 2}));
    EXPECT_EQ(header.At(0, "StreamKwbTocWork").bytes, Bytes(4192, 0));
    const UtfReadTable copies = header.Nested(0, "StreamKwbAfs2Header");
    ASSERT_EQ(copies.RowCount(), 2u);
    const auto head = [](const std::string& path, std::size_t size) {
        Bytes bytes(size);
        std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        return bytes;
    };
    EXPECT_EQ(copies.At(0, "Header").bytes, head(first, 40)) << "16 + 4 * (4 + 2) bytes";
    Bytes secondCopy = head(second, 28);
    secondCopy.resize(32, 0);
    EXPECT_EQ(copies.At(1, "Header").bytes, secondCopy) << "the 28 header bytes and one id width of zeros";
    EXPECT_TRUE(errors.empty());
}

TEST_F(KcbHeaderTableTest, BrokenStreamWaveBankIsRefused)
{
    Bytes truncated = {'A', 'F', 'S', '2', 2, 4, 4, 0, 200, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0};
    Bytes notArchive(64, 'x');
    // One entry whose data would end at byte 1000 of a 26-byte file.
    Bytes shortData = {'A', 'F', 'S', '2', 2, 4, 2, 0, 1, 0, 0, 0, 32, 0, 0, 0, 0, 0, 26, 0, 0, 0, 0xE8, 3, 0, 0};
    for (const auto& [name, bytes] :
         {std::pair{"truncated.kwb", truncated}, std::pair{"text.kwb", notArchive},
          std::pair{"short-data.kwb", shortData}, std::pair{"missing.kwb", Bytes{}}}) {
        errors.clear();
        KfTomStreamKwb bank;
        bank.SetName("bank");
        bank.SetPath(std::string(name) == "missing.kwb" ? WriteFile("x", {}) + "/missing.kwb" : WriteFile(name, bytes));
        cueSheet_->SetStreamKwbs({&bank});
        EXPECT_TRUE(Convert().empty()) << name;
        ASSERT_EQ(errors.size(), 1u) << name;
        EXPECT_NE(errors[0].find("stream wave bank"), std::string::npos) << errors[0];
    }
}

TEST_F(KcbHeaderTableTest, RowLimitsFailTheBinaryWithTheirMessage)
{
    for (const auto& [rows, passes] : {std::pair{65534u, true}, std::pair{65535u, false}}) {
        errors.clear();
        Converter converter;
        converter.TakeCallbacks(callbacks_);
        converter.propertys = std::make_shared<Propertys>();
        ASSERT_TRUE(DefineCommandTables(*converter.propertys, {}));
        QivUtfDefScript& commands = converter.propertys->kcbCommands[kTrackCommand].table;
        commands.SetValue(rows - 1, 0, UtfDataRef{});
        converter.propertys->kcbCommands[kSequenceCommand].table.SetValue(0, 0, UtfDataRef{});
        QivUtfDefScript header;
        ASSERT_TRUE(header.DefineColumns(KcbHeaderSchema().Evaluate({})));
        EXPECT_EQ(MakeKcbHeaderTable(converter, *cueSheet_, *config_, header), passes);
        EXPECT_EQ(errors.empty(), passes);
        if (!passes) {
            EXPECT_EQ(errors[0], "トラックコマンドテーブルが上限オーバー");
        }
        FreeDataCells(header);
    }

    KfTomStringValue text;
    cueSheet_->SetStringValues(std::vector<KfTomStringValue*>(65535, &text));
    errors.clear();
    EXPECT_TRUE(Convert().empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("65535 string values"), std::string::npos);
}

TEST_F(KcbHeaderTableTest, CommandTablesAreStoredUnderTheirColumnsByVersion)
{
    for (const BinaryVersion version : {BinaryVersion{1, 29, 0, 0}, BinaryVersion{}}) {
        for (const std::int32_t type : {kBinaryNormal, kBinaryPreview}) {
            Converter converter;
            converter.kcbVersion = version;
            converter.binaryType = type;
            converter.folding = type == kBinaryNormal ? 1 : 0;
            converter.propertys = std::make_shared<Propertys>();
            Propertys& record = *converter.propertys;
            ASSERT_TRUE(DefineCommandTables(record, version));
            KfTomCommand unshared;
            unshared.SetCode(94);
            unshared.SetIntParams({1, 2});
            KfTomCommand other;
            other.SetCode(94);
            other.SetIntParams({1, 2});
            MakeCommandTable maker(converter);
            maker.MakeCommandIndex(nullptr, {&unshared}, record.kcbCommands[kSequenceCommand]);
            maker.MakeCommandIndex(nullptr, {&other}, record.kcbCommands[kSequenceCommand]);
            maker.MakeCommandIndex(nullptr, {&other}, record.kcbCommands[kSynthCommand]);

            QivUtfDefScript header;
            ASSERT_TRUE(header.DefineColumns(KcbHeaderSchema().Evaluate(version)));
            const DataCellsGuard headerCells(header);
            const DataCellsGuard sequenceCells(record.kcbCommands[kSequenceCommand].table);
            const DataCellsGuard synthCells(record.kcbCommands[kSynthCommand].table);
            ASSERT_TRUE(MakeKcbHeaderTable(converter, *cueSheet_, *config_, header));
            Bytes bytes;
            std::uint32_t reported = 0;
            header.Serialize(bytes, reported, "utf-8", true);
            const UtfReadTable read = ReadUtfTable(bytes);
            const UtfReadTable sequences = read.Nested(0, "SeqCommandTable");
            EXPECT_EQ(sequences.name, "SequenceCommand");
            ASSERT_EQ(sequences.RowCount(), 2u);
            EXPECT_EQ(sequences.At(1, "Command").bytes.size(), 17u);
            if (version.IsUnset()) {
                EXPECT_EQ(read.Nested(0, "SynthCommandTable").RowCount(), 1u);
                EXPECT_EQ(read.At(0, "TrackCommandTable").size, 0u) << "a table without rows is empty data";
            } else {
                EXPECT_THROW(read.Column("SynthCommandTable"), std::exception);
            }
        }
    }
}

}  // namespace
