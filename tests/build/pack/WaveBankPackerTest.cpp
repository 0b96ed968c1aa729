#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "build/pack/WaveBankPacker.h"
#include "platform/signal/Interrupts.h"
#include "runtime/voice/QivKestoKwbToc.h"
#include "tests/build/support/Afs2ArchiveReader.h"

using namespace qiv::pack;
using Bytes = std::vector<std::uint8_t>;

namespace {

class WaveBankPackerTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

    std::string WriteFile(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static Bytes Read(const std::string& path)
    {
        Bytes bytes(std::filesystem::file_size(path));
        std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

    static Bytes Filled(std::size_t size, std::uint8_t first)
    {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(first + i);
        return bytes;
    }

    static void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

private:
    QTemporaryDir dir_;
};

TEST_F(WaveBankPackerTest, TwoFilesGiveTheHandWorkedArchive)
{
    const Bytes first = Filled(100, 1);
    const Bytes second = Filled(50, 200);
    const std::string out = Path("bank.kwb");
    ASSERT_EQ(PackKwbFile({WriteFile("a.enc", first), "", WriteFile("b.enc", second)}, out, 32, 4, 4, 0x1234),
              kPackOk);

    Bytes expected = {'A', 'F', 'S', '2', 2, 4, 4, 0, 2, 0, 0, 0, 32, 0, 0x34, 0x12, // head
                      0, 0, 0, 0, 1, 0, 0, 0,                                         // ids 0 and 1
                      36, 0, 0, 0, 164, 0, 0, 0, 242, 0, 0, 0};                       // offsets
    expected.resize(64, 0);
    Append(expected, first);
    expected.resize(192, 0);
    Append(expected, second);
    EXPECT_EQ(Read(out), expected);
    EXPECT_TRUE(GetPackErrors().empty());
    EXPECT_FALSE(std::filesystem::exists(out + ".packing"));
}

TEST_F(WaveBankPackerTest, EmptyEntryKeepsItsIdAndOffsetButNoBytes)
{
    const std::string out = Path("bank.kwb");
    ASSERT_EQ(PackKwbFile({WriteFile("a", Filled(10, 1)), WriteFile("b", {}), WriteFile("c", Filled(5, 50))}, out, 32,
                          4, 4, 0),
              kPackOk);
    const Bytes bytes = Read(out);
    const QivTest::Afs2Archive archive = QivTest::ReadAfs2Archive(bytes);
    EXPECT_EQ(archive.offsets, (std::vector<std::uint64_t>{44, 74, 96, 101}));
    ASSERT_EQ(archive.entries.size(), 3u);
    EXPECT_EQ(archive.entries[1].id, 1u);
    EXPECT_TRUE(archive.entries[1].bytes.empty());
    EXPECT_EQ(archive.entries[2].bytes, Filled(5, 50));
    EXPECT_EQ(bytes.size(), 101u);
}

TEST_F(WaveBankPackerTest, ContentAboveThePieceSizeIsCopiedWhole)
{
    Bytes big(33'554'432 + 3, 0);
    big[0] = 7;
    big[33'554'432] = 8;
    big.back() = 9;
    const std::string out = Path("big.kwb");
    ASSERT_EQ(PackKwbFile({WriteFile("big", big)}, out, 32, 4, 4, 0), kPackOk);
    const QivTest::Afs2Archive archive = QivTest::ReadAfs2Archive(Read(out));
    ASSERT_EQ(archive.entries.size(), 1u);
    EXPECT_EQ(archive.entries[0].start, 32u);
    EXPECT_TRUE(archive.entries[0].bytes == big);
}

TEST_F(WaveBankPackerTest, RefusalsGiveTheirCodesAndTexts)
{
    const std::string small = WriteFile("small", Filled(40'000, 0));
    const std::string missing = Path("missing.enc");
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::int32_t alignment;
        std::uint16_t idSize;
        std::uint16_t offsetSize;
        std::int32_t result;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"empty list", {}, 32, 4, 4, kPackNoContent, {}},
        {"only empty paths", {"", ""}, 32, 4, 4, kPackNoContent, {}},
        {"missing file", {small, missing}, 32, 4, 4, kPackNoContent, {"Failed to read encoded file. : " + missing}},
        {"id size 3", {small}, 32, 3, 4, kPackBadIdSize, {}},
        {"offset size 3", {small}, 32, 4, 3, kPackBadOffsetSize, {}},
        {"two-byte offsets overflow", {small, small}, 32, 4, 2, kPackBadHeader, {""}},
        {"alignment 65536", {small}, 65536, 4, 4, kPackBadHeader, {"AFS2Error : alignment is 0\n"}},
    };
    for (const Case& c : cases) {
        const std::string out = Path("refused.kwb");
        EXPECT_EQ(PackKwbFile(c.paths, out, c.alignment, c.idSize, c.offsetSize, 0), c.result) << c.what;
        EXPECT_EQ(GetPackErrors(), c.texts) << c.what;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
    }
}

TEST_F(WaveBankPackerTest, PlanningRefusesBadIdsAndPaths)
{
    using format::FileInfo;
    struct Case {
        const char* what;
        std::vector<FileInfo> records;
        std::uint16_t idSize;
        std::vector<std::string> texts;
    };
    const std::string longPath(260, 'p');
    const std::vector<Case> cases = {
        {"duplicate id", {{5, "a", 1}, {2, "b", 1}, {5, "c", 1}}, 4,
         {"AFS2Error : duplicate ID5", "AFS2Error : Include Invalid ID Contents"}},
        {"id beyond two bytes", {{32768, "a", 1}}, 2,
         {"AFS2Error : out range ID", "AFS2Error : Include Invalid ID Contents"}},
        {"negative id", {{-1, "a", 1}}, 4, {"AFS2Error : out range ID", "AFS2Error : Include Invalid ID Contents"}},
        {"path too long", {{0, longPath, 1}}, 4,
         {"invalid path -> " + longPath, "AFS2Error : Include Invalid Path Contents"}},
        {"no path", {{0, "", 1}}, 4, {"AFS2Error : Include Invalid Path Contents"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format::PlanHeader(c.records.data(), static_cast<std::int64_t>(c.records.size()), 32, c.idSize, 4, 0),
                  nullptr)
            << c.what;
        EXPECT_EQ(format::GetHeaderErrors(), c.texts) << c.what;
    }

    const std::vector<FileInfo> unordered = {{7, "x", 3}, {2, "y", 1}};
    const auto header = format::PlanHeader(unordered.data(), 2, 4, 2, 2, 9);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->bytes, (Bytes{'A', 'F', 'S', '2', 2, 2, 2, 0, 2, 0, 0, 0, 4, 0, 9, 0, 2, 0, 7, 0, 26, 0, 29, 0,
                                    35, 0}));
    EXPECT_EQ(header->contents[0].path, "y");
}

TEST_F(WaveBankPackerTest, FileShrinkingWhilePackingLeavesNoArchive)
{
    const Bytes old = {1, 2, 3};
    const std::string out = WriteFile("kept.kwb", old);
    const std::vector<format::FileInfo> records = {{0, WriteFile("shrunk", Filled(50, 0)), 100}};
    const auto header = format::PlanHeader(records.data(), 1, 32, 4, 4, 0);
    ASSERT_NE(header, nullptr);
    const format::FooterInfo footer;
    const std::unique_ptr<Packer> packer = CreatePacker();
    ASSERT_TRUE(packer->Start(out.c_str(), header.get(), &footer));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(packer->Wait(), kPackerFailed);
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("PackerImpl exception: ", 0), 0u);
    EXPECT_EQ(Read(out), old) << "the archive under the final name is untouched";
    EXPECT_FALSE(std::filesystem::exists(out + ".packing"));

    const std::string unwritable = Path("no/such/folder/bank.kwb");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(PackKwbFile({records[0].path}, unwritable, 32, 4, 4, 0), kPackWriteFailed);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(GetPackErrors(),
              (std::vector<std::string>{unwritable, "cannot write " + unwritable + ": No such file or directory"}));
}

// A content put in place of another after the pack measured it: the archive
// holds the bytes that were measured, as if nothing had been replaced.
TEST_F(WaveBankPackerTest, AContentReplacedDuringThePackIsPackedAsMeasured)
{
    const std::string first = WriteFile("a.enc", Filled(100, 1));
    const std::string second = WriteFile("b.enc", Filled(50, 9));
    const std::string expected = Path("expected.kwb");
    ASSERT_EQ(PackKwbFile({first, second}, expected, 32, 4, 4, 0), kPackOk);
    const std::string replacement = WriteFile("c.enc", Filled(300, 3));
    SetPackPieceHookForTests([&](const std::string& path) {
        if (path == first)
            std::filesystem::rename(replacement, second);
    });
    const std::string out = Path("bank.kwb");
    const std::int32_t result = PackKwbFile({first, second}, out, 32, 4, 4, 0);
    SetPackPieceHookForTests({});
    ASSERT_EQ(result, kPackOk) << ::testing::PrintToString(GetPackErrors());
    EXPECT_EQ(Read(out), Read(expected));
    EXPECT_EQ(Read(second), Filled(300, 3));
}

// Ctrl+C or SIGTERM held back by the program, before the pack or between
// two pieces of a content of several: no piece is copied after it, the
// archive at the path stays as it was, nothing else is left in its folder,
// and the texts say why without a line on the standard output.
TEST_F(WaveBankPackerTest, AHeldInterruptEndsThePackBeforeItsNextPiece)
{
    const Bytes old = {1, 2, 3};
    const std::string content = WriteFile("long.enc", Filled((std::size_t{4} << 20) * 3 + 5, 3));
    for (const int raiseAtPiece : {0, 1, 2}) {
        SCOPED_TRACE(raiseAtPiece);
        const std::string out = WriteFile("kept.kwb", old);
        int pieces = 0;
        Qivx::Platform::InterruptDeferral deferral;
        if (raiseAtPiece == 0)
            std::raise(Qivx::Platform::TerminateSignal());
        SetPackPieceHookForTests([&](const std::string& path) {
            EXPECT_EQ(path, content);
            if (++pieces == raiseAtPiece)
                std::raise(Qivx::Platform::TerminateSignal());
        });
        ::testing::internal::CaptureStdout();
        const std::int32_t result = PackKwbFile({content}, out, 32, 4, 4, 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        SetPackPieceHookForTests({});
        EXPECT_EQ(Qivx::Platform::TakePendingInterrupt(), Qivx::Platform::TerminateSignal());

        EXPECT_EQ(result, kPackWriteFailed);
        EXPECT_EQ(pieces, raiseAtPiece);
        EXPECT_EQ(GetPackErrors(), (std::vector<std::string>{out, "Interrupted (SIGTERM)"}));
        EXPECT_EQ(Read(out), old);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(out).parent_path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"kept.kwb", "long.enc"}));
    }
}

TEST_F(WaveBankPackerTest, TheRuntimeFindsEveryPackedEntryWithItsBytes)
{
    struct Case {
        const char* what;
        std::vector<Bytes> contents;
        std::int32_t alignment;
        std::uint16_t idSize;
        std::uint16_t offsetSize;
    };
    std::vector<Bytes> many;
    for (int i = 0; i < 70; ++i)
        many.push_back(Filled(7 + i % 3, static_cast<std::uint8_t>(i)));
    const Case cases[] = {
        {"more than a pack keeps open", many, 32, 4, 4},
        {"empty in the middle", {Filled(10, 1), {}, Filled(5, 50)}, 32, 4, 4},
        {"empty first and last", {{}, Filled(33, 7), {}}, 32, 2, 4},
        {"unaligned", {Filled(3, 9), Filled(4, 90)}, 1, 2, 2},
        {"one large", {Filled(5000, 3)}, 2048, 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < c.contents.size(); ++i)
            paths.push_back(WriteFile("entry" + std::to_string(i), c.contents[i]));
        const std::string out = Path("bank.kwb");
        ASSERT_EQ(PackKwbFile(paths, out, c.alignment, c.idSize, c.offsetSize, 0x77), kPackOk);
        const Bytes bank = Read(out);
        const auto size = static_cast<std::int64_t>(bank.size());
        ASSERT_EQ(qivKestoKwbToc_GetCount(bank.data(), size), c.contents.size());
        EXPECT_EQ(qivKestoKwbToc_GetHeaderValue(bank.data(), size), 0x77);
        for (std::size_t i = 0; i < c.contents.size(); ++i) {
            QivKestoKwbContent content{};
            ASSERT_EQ(qivKestoKwbToc_GetContentById(bank.data(), size, static_cast<std::int32_t>(i), &content), 1) << i;
            EXPECT_EQ(content.id, static_cast<std::int32_t>(i));
            EXPECT_EQ(Bytes(bank.begin() + content.offset, bank.begin() + content.offset + content.size),
                      c.contents[i]);
        }
    }
}

}  // namespace
