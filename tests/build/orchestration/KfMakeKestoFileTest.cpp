#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QFile>

#include "build/utf/QivUtfDefScript.h"
#include "tests/build/orchestration/WorkerTestSupport.h"
#include "tests/support/NumberedName.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::TomToBinary;
using KfMakeBinary::KfMakeKestoFile;
using QivBuildTest::WorkerProject;

qiv_uuid Identity(std::uint8_t first)
{
    qiv_uuid identity;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&identity);
    for (std::size_t i = 0; i < sizeof identity; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return identity;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A header table of `columns` columns whose last two hold data: the identity
// value (column 26 of 28), then 8 more bytes that a read running past it
// would take.
std::vector<std::uint8_t> HeaderTable(std::size_t columns, const std::vector<std::uint8_t>& identityValue)
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int i = 0; i < 30; ++i)
            list.push_back(QivTest::Numbered("c", i));
        return list;
    }();
    ColumnDescriptorList list;
    list.tableName = "Header";
    for (std::size_t i = 0; i + 2 < columns; ++i)
        list.Append({names[i].c_str(), kUtfUint8});
    list.Append({"KcbGuid", kUtfData});
    list.Append({"StreamKwbHash", kUtfData});
    QivUtfDefScript table;
    EXPECT_TRUE(table.DefineColumns(&list));
    const std::uint8_t next[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    table.SetValue(0, static_cast<std::uint32_t>(columns - 2),
                   UtfDataRef{identityValue.data(), static_cast<std::uint32_t>(identityValue.size())});
    table.SetValue(0, static_cast<std::uint32_t>(columns - 1), UtfDataRef{next, 8});
    std::vector<std::uint8_t> bytes;
    std::uint32_t reported = 0;
    table.Serialize(bytes, reported, "utf-8", true);
    return bytes;
}

std::vector<std::uint8_t> BytesOf(const qiv_uuid& identity)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&identity);
    return std::vector<std::uint8_t>(bytes, bytes + sizeof identity);
}

class KfMakeKestoFileTest : public ::testing::Test {
protected:
    qiv_uuid ReadIdentity(const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = p.Path("/old.kcb");
        WriteFile(path, bytes);
        qiv_uuid identity = Identity(0x77);
        worker.GetExistingKcbGuid(path, identity);
        return identity;
    }

    WorkerProject p;
    KfMakeKestoFile worker{&p.context.Core()};
};

TEST_F(KfMakeKestoFileTest, TakesTheProjectContextFromTheRoot)
{
    KfOoLanguageSetting* english = p.AddLanguage("English", "en", "", "");
    KfOoLanguageSetting* japanese = p.AddLanguage("Japanese", "ja", "", "");
    KfMakeKestoFile made(&p.context.Core());
    EXPECT_EQ(made.GetProject(), p.project);
    EXPECT_EQ(made.GetGlobalFolder(), p.global);
    EXPECT_EQ(made.GetLanguageSettingFolder(), p.languages);
    EXPECT_EQ(made.GetUserSettings(), p.settings);
    EXPECT_EQ(made.GetLanguageSettings(), (std::vector<KfOoLanguageSetting*>{english, japanese}));
    EXPECT_EQ(made.GetCurrentTarget(), nullptr);
    EXPECT_EQ(made.GetCurrentBuildKind(), kBinaryNormal);
    EXPECT_FALSE(made.GetSkipKwbBuild());

    EXPECT_EQ(made.GetPackedKcbVersion(), p.project->GetExportKcbVersion());

    made.InitializeProjectObjects(nullptr);
    EXPECT_EQ(made.GetProject(), nullptr);
    EXPECT_EQ(made.GetUserSettings(), nullptr);
    EXPECT_TRUE(made.GetLanguageSettings().empty());
    EXPECT_EQ(made.GetPackedKcfVersion(), 0xFFFFFFFFu);
}

TEST_F(KfMakeKestoFileTest, ConverterReportsBecomeMessagesAndResultTexts)
{
    const BinaryMessageCallbacks callbacks = worker.MakeConverterCallbacks();
    callbacks.error("bad");
    callbacks.warning("odd");
    callbacks.information("DEBUG#detail");
    EXPECT_EQ(worker.Errors, std::vector<std::string>{"bad"});
    EXPECT_EQ(worker.Warnings, std::vector<std::string>{"odd"});
    EXPECT_EQ(worker.DetailLines, (std::vector<std::string>{"bad", "odd"}));
    ASSERT_EQ(worker.Messages.size(), 2u);
    EXPECT_EQ(worker.Messages[0].SubText, "bad");
}

TEST_F(KfMakeKestoFileTest, WaveBankMakerMessagesAndProgressReachTheWorker)
{
    std::vector<std::string> seen;
    worker.SetCallback([&](LogType level, const std::string& text) {
        seen.push_back("main " + std::to_string(static_cast<int>(level)) + " " + text);
    });
    worker.SetSubCallback([&](LogType level, const std::string& text) {
        seen.push_back("sub " + std::to_string(static_cast<int>(level)) + " " + text);
    });
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    bool stop = false;
    worker.SetProgressCallback([&](std::uint64_t done, std::uint64_t total, bool& cancel) {
        progress.emplace_back(done, total);
        cancel = stop;
    });
    worker.ProgressMax = 10;
    worker.ProgressValue = 4;
    {
        KfBuildMessageList maker(&worker);
        worker.RouteWaveBankMaker(maker);
        maker.AddMessage(LogType::Error, "encode failed");
        maker.AddSubMessage(LogType::Information, "encoding");
        maker.AddSubMessage(LogType::Debug, "quiet");
        maker.ProgressMax = 5;
        EXPECT_FALSE(maker.SetProgress(2));
        stop = true;
        EXPECT_TRUE(maker.SetProgress(3));
        EXPECT_TRUE(worker.Messages.empty());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"main 4 encode failed", "sub 0 encoding"}));
    EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{6, 15}, {7, 15}}));
    // The maker's records reach the worker when it goes.
    EXPECT_EQ(worker.Messages.size(), 2u);
    EXPECT_EQ(worker.Errors, std::vector<std::string>{"encode failed"});

    // A worker without callbacks takes the messages quietly.
    KfMakeKestoFile quiet(&p.context.Core());
    KfBuildMessageList maker(&quiet);
    quiet.RouteWaveBankMaker(maker);
    maker.AddMessage(LogType::Warning, "w");
    EXPECT_FALSE(maker.SetProgress(1));
}

TEST_F(KfMakeKestoFileTest, ReadsTheIdentityOfAKcbOnDisk)
{
    const qiv_uuid identity = Identity(0x10);
    EXPECT_EQ(ReadIdentity(HeaderTable(28, BytesOf(identity))), identity);

    // With 26 columns there is no identity column.
    EXPECT_TRUE(ReadIdentity(HeaderTable(26, BytesOf(identity))).IsNil());
    std::vector<std::uint8_t> seventeen = BytesOf(identity);
    seventeen.push_back(0x55);
    EXPECT_TRUE(ReadIdentity(HeaderTable(28, seventeen)).IsNil());
    // A short value would be followed by the next value's bytes.
    EXPECT_TRUE(ReadIdentity(HeaderTable(28, std::vector<std::uint8_t>(8, 0x66))).IsNil());
    EXPECT_TRUE(ReadIdentity(HeaderTable(28, {})).IsNil());

    // An offset past the end of the file.
    std::vector<std::uint8_t> damaged = HeaderTable(28, BytesOf(identity));
    const std::size_t rowStart = 8 + (std::size_t{damaged[10]} << 8 | damaged[11]);
    const std::size_t offsetAt = rowStart + 26;
    for (int i = 0; i < 4; ++i)
        damaged[offsetAt + i] = static_cast<std::uint8_t>(i == 0 ? 0x00 : 0xF0);
    EXPECT_TRUE(ReadIdentity(damaged).IsNil());

    EXPECT_TRUE(ReadIdentity({}).IsNil());
    EXPECT_TRUE(ReadIdentity(std::vector<std::uint8_t>(64, 0x40)).IsNil());
    qiv_uuid missing = Identity(1);
    worker.GetExistingKcbGuid(p.Path("/none.kcb"), missing);
    EXPECT_TRUE(missing.IsNil());
    EXPECT_TRUE(worker.Messages.empty());
}

TEST_F(KfMakeKestoFileTest, AKcbTooLargeForTheRuntimeIsNotRead)
{
    const std::string path = p.Path("/huge.kcb");
    for (const qint64 size : {qint64{4294967294}, qint64{4294967295}}) {
        SCOPED_TRACE(size);
        worker.Messages.clear();
        worker.Errors.clear();
        {
            // Sparse: no disk space is taken.
            QFile file(QString::fromStdString(path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(size));
        }
        qiv_uuid identity = Identity(3);
        worker.GetExistingKcbGuid(path, identity);
        EXPECT_TRUE(identity.IsNil());
        if (size == 4294967295) {
            ASSERT_EQ(worker.Messages.size(), 1u);
            EXPECT_EQ(worker.Messages[0].Level, LogType::Error);
            EXPECT_EQ(worker.Messages[0].MainText,
                      "The file size exceeds the maximum size that the Kesto library can handle.");
        } else {
            EXPECT_TRUE(worker.Messages.empty());
        }
    }
    QFile::remove(QString::fromStdString(path));
}

TEST_F(KfMakeKestoFileTest, IdentitiesMatchAlsoInTheOtherByteOrder)
{
    const qiv_uuid a = Identity(0x20);
    qiv_uuid swapped;
    qiv_uuid::SwapByteOrder(a, swapped);
    EXPECT_TRUE(KfMakeKestoFile::IsSameIdentity(a, a));
    EXPECT_TRUE(KfMakeKestoFile::IsSameIdentity(a, swapped));
    EXPECT_TRUE(KfMakeKestoFile::IsSameIdentity(swapped, a));
    EXPECT_FALSE(KfMakeKestoFile::IsSameIdentity(a, Identity(0x21)));
}

TEST_F(KfMakeKestoFileTest, ComparesAFileWithAText)
{
    const std::string path = p.Path("/info.txt");
    WriteFile(path, {'0', ',', 'a', '\n'});
    std::stringstream same("0,a\n");
    EXPECT_TRUE(worker.IsSameAsFileText(path, same));
    // The stream can be read again afterwards.
    EXPECT_EQ(same.str(), "0,a\n");
    std::string again;
    std::getline(same, again);
    EXPECT_EQ(again, "0,a");
    std::stringstream other("0,b\n");
    EXPECT_FALSE(worker.IsSameAsFileText(path, other));
    EXPECT_TRUE(worker.Messages.empty());

    EXPECT_FALSE(worker.IsSameAsFileText(p.Path("/missing.txt"), same));
    ASSERT_EQ(worker.Errors.size(), 1u);
    EXPECT_EQ(worker.Errors[0].rfind("Can't Open File.", 0), 0u) << worker.Errors[0];
}

TEST_F(KfMakeKestoFileTest, NamesOfSoundProgramCueSheets)
{
    for (const char* name : {"__pcs_sp_Piano", "__pcs_spb_Bank", "__bcs_spb_Bank", "x__bcs_spb_"})
        EXPECT_TRUE(KfMakeKestoFile::IsSoundProgramCueSheetName(name)) << name;
    for (const char* name : {"Voice", "__pcs_s", "__bcs_sp_Bank", ""})
        EXPECT_FALSE(KfMakeKestoFile::IsSoundProgramCueSheetName(name)) << name;
}

} // namespace
