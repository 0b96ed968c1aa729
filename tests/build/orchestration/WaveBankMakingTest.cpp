#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "build/encode/KfMakeKwb.h"
#include "build/encode/SourceDigestMemo.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "build/pack/WaveBankPacker.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "platform/file/ReplacingFile.h"
#include "platform/signal/Interrupts.h"
#include "tests/build/orchestration/WorkerTestSupport.h"
#include "tests/build/support/Afs2ArchiveReader.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfMakeBinary::EncodeJobEntry;
using KfMakeBinary::EncodeJobList;
using KfMakeBinary::KfMakeKestoFile;
using Qivx::SprockQt::FileUtility;
using QivBuildTest::ModifiedAt;
using QivBuildTest::SetOldTime;
using QivBuildTest::TextsOfLevel;
using QivTest::AddChild;

std::vector<std::uint8_t> FileByteVector(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A worker on the small project, with materials in a material-info file:
// "Plain" outside stream-bank folders, "A" and "B" two stream-bank folders.
class WaveBankMakingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* infoFolder = AddChild<KfOoMaterialInfoFolder>(p_.root, "MaterialInfoFolder");
        auto* info = AddChild<KfOoMaterialInfoFile>(infoFolder, "Game");
        auto* materials = AddChild<KfOoWaveformFolder>(info, "Materials");
        plain_ = AddChild<KfOoWaveformSubFolder>(materials, "Plain");
        a_ = AddChild<KfOoWaveformSubFolder>(materials, "A");
        a_->SetStreamKwbRoot(true);
        b_ = AddChild<KfOoWaveformSubFolder>(materials, "B");
        b_->SetStreamKwbRoot(true);
        kwbTemp_ = p_.Path("/cache/PC/Voice.kwbTmp");
        kwb_ = p_.Path("/out/PC/Voice.kwb");
    }

    EncodeJobEntry& AddJob(Qivx::Selka::Selka2Object* folder, int placement, bool encodes = true)
    {
        auto* waveform = AddChild<KfOoWaveform>(folder, "w" + std::to_string(jobs_.size()));
        EncodeJobEntry& job = jobs_.emplace_back();
        job.Setting.Material = waveform;
        job.Setting.StreamingType = placement;
        job.Setting.RegistrationFlag = encodes;
        job.Setting.OutputPath = "f" + std::to_string(jobs_.size() - 1);
        job.Setting.PrefetchPath = "p" + std::to_string(jobs_.size() - 1);
        return job;
    }

    static std::pair<int, int> Indices(const EncodeJobEntry& job)
    {
        return {static_cast<int>(job.Setting.Material->GetKwbId_Memory()),
                static_cast<int>(job.Setting.Material->GetKwbId_Stream())};
    }

    bool Assign()
    {
        return worker_.AssignKwbIndices(p_.voice, jobs_, kwbTemp_, kwb_, internal_, stream_, additional_, nullptr);
    }

    // Files with distinct contents of distinct sizes in the test's folder.
    std::vector<std::string> MakeFiles(int count, int first = 0)
    {
        std::vector<std::string> paths;
        for (int i = first; i < first + count; ++i) {
            const std::string path = p_.Path("/enc/e" + std::to_string(i) + ".bin");
            FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(path));
            FileUtility::WriteAllBytes(path, std::vector<unsigned char>(static_cast<std::size_t>(10 + i * 7),
                                                                        static_cast<unsigned char>(i + 1)));
            paths.push_back(path);
        }
        return paths;
    }

    QivBuildTest::WorkerProject p_;
    KfMakeKestoFile worker_{&p_.context.Core()};
    KfOoWaveformSubFolder* plain_ = nullptr;
    KfOoWaveformSubFolder* a_ = nullptr;
    KfOoWaveformSubFolder* b_ = nullptr;
    std::string kwbTemp_;
    std::string kwb_;
    EncodeJobList jobs_;
    std::vector<std::string> internal_;
    std::vector<std::string> stream_;
    std::map<std::string, std::vector<std::string>> additional_;
};

TEST_F(WaveBankMakingTest, PlacementsNumberTheMemoryAndStreamBanks)
{
    for (int placement : {1, 2, 1, 3, 0})
        AddJob(plain_, placement);
    ASSERT_TRUE(Assign());
    EXPECT_EQ(Indices(jobs_[0]), std::make_pair(0, -1));
    EXPECT_EQ(Indices(jobs_[1]), std::make_pair(0, 0));
    EXPECT_EQ(Indices(jobs_[2]), std::make_pair(1, -1));
    EXPECT_EQ(Indices(jobs_[3]), std::make_pair(2, 1));
    EXPECT_EQ(Indices(jobs_[4]), std::make_pair(-1, -1));
    EXPECT_EQ(internal_, (std::vector<std::string>{"f0", "f2", "p3"}));
    EXPECT_EQ(stream_, (std::vector<std::string>{"f1", "f3"}));
    EXPECT_TRUE(additional_.empty());
    EXPECT_EQ(p_.voice->GetKwbOutputPath(), kwbTemp_);
    EXPECT_EQ(p_.voice->GetKwbStreamFilePath(), kwb_);
    EXPECT_EQ(worker_.GetKwbStreamFilePaths(p_.voice), std::vector<std::string>{kwb_});
    EXPECT_EQ(jobs_[1].Setting.Material->GetKwbFileName(), "Voice");
}

TEST_F(WaveBankMakingTest, StreamBankFoldersNumberTheirOwnBanks)
{
    AddJob(a_, 2);
    AddJob(a_, 2);
    AddJob(b_, 3);
    ASSERT_TRUE(Assign());
    EXPECT_EQ(Indices(jobs_[0]), std::make_pair(0, 0));
    EXPECT_EQ(Indices(jobs_[1]), std::make_pair(0, 1));
    EXPECT_EQ(Indices(jobs_[2]), std::make_pair(0, 0));
    EXPECT_TRUE(stream_.empty());
    const std::map<std::string, std::vector<std::string>> expected{
        {p_.Path("/out/PC/Voice_A.kwb"), {"f0", "f1"}}, {p_.Path("/out/PC/Voice_B.kwb"), {"f2"}}};
    EXPECT_EQ(additional_, expected);
    EXPECT_EQ(internal_, std::vector<std::string>{"p2"});
    // Every stream lies in a folder bank: no main stream bank is named.
    EXPECT_EQ(p_.voice->GetKwbStreamFilePath(), "");
    EXPECT_TRUE(worker_.GetKwbStreamFilePaths(p_.voice).empty());
    EXPECT_EQ(jobs_[0].Setting.Material->GetKwbFileName(), "Voice_A");

    // A main stream job beside them starts the main bank at 0.
    jobs_.clear();
    internal_.clear();
    additional_.clear();
    AddJob(a_, 2);
    AddJob(plain_, 2);
    ASSERT_TRUE(Assign());
    EXPECT_EQ(Indices(jobs_[1]), std::make_pair(0, 0));
    EXPECT_EQ(worker_.GetKwbStreamFilePaths(p_.voice),
              (std::vector<std::string>{kwb_, p_.Path("/out/PC/Voice_A.kwb")}));
}

// The folder bank of "Voice" in the folder "A" and the main stream bank of
// a sheet named "Voice_A" are one file: the second sheet's banks are refused.
TEST_F(WaveBankMakingTest, ABankNamedAsAnotherSheetsBankIsRefused)
{
    AddJob(a_, 2);
    ASSERT_TRUE(Assign());
    p_.deep->SetName("Voice_A");
    EncodeJobList others;
    others.emplace_back(jobs_.front());
    others.front().Setting.Material = AddChild<KfOoWaveform>(plain_, "other");
    std::vector<std::string> internal;
    std::vector<std::string> stream;
    std::map<std::string, std::vector<std::string>> additional;
    EXPECT_FALSE(worker_.AssignKwbIndices(p_.deep, others, p_.Path("/cache/PC/Voice_A.kwbTmp"),
                                          p_.Path("/out/PC/Voice_A.kwb"), internal, stream, additional, nullptr));
    ASSERT_EQ(worker_.Errors.size(), 1u);
    EXPECT_NE(worker_.Errors.front().find("\"" + p_.Path("/out/PC/Voice_A.kwb") + "\""), std::string::npos)
        << worker_.Errors.front();
    // The sheet that assigned the bank first keeps it, again and again.
    worker_.Errors.clear();
    internal_.clear();
    additional_.clear();
    EXPECT_TRUE(Assign());
    EXPECT_TRUE(worker_.Errors.empty()) << ::testing::PrintToString(worker_.Errors);
}

TEST_F(WaveBankMakingTest, ReuseJobsTakeTheIndicesOfTheirEncodingJob)
{
    AddJob(plain_, 1);
    AddJob(plain_, 2);
    EncodeJobEntry& reuse = AddJob(plain_, 2, false);
    reuse.Setting.OutputPath = "f1";
    ASSERT_TRUE(Assign());
    EXPECT_EQ(Indices(jobs_[2]), std::make_pair(0, 0));
    EXPECT_EQ(stream_, std::vector<std::string>{"f1"});

    EncodeJobEntry& orphan = AddJob(plain_, 1, false);
    orphan.Setting.OutputPath = "nowhere";
    internal_.clear();
    stream_.clear();
    EXPECT_FALSE(Assign());
    EXPECT_EQ(Indices(jobs_[3]), std::make_pair(-1, -1));
    EXPECT_EQ(worker_.Errors, std::vector<std::string>{
                                  "Detected the possibility of embedding unencoded materials. Region:, Material:w3"});
}

TEST_F(WaveBankMakingTest, InformationTextAndPackerErrorTexts)
{
    EXPECT_EQ(KfMakeKestoFile::MakeKwbInfoText({"a/x.bin", "b"}).str(), "0,a/x.bin\n1,b\n");
    EXPECT_EQ(KfMakeKestoFile::MakeKwbInfoText({}).str(), "");
    EXPECT_EQ(KfMakeKestoFile::GetKwbInfoFilePath("/d/Foo.kwb"), "/d/Foo_kwb_kwbInfo.txt");

    ASSERT_TRUE(worker_.MakeKwbFile(MakeFiles(1), p_.Path("/k/one.kwb"), 0));
    const std::vector<std::pair<std::uint32_t, std::vector<std::string>>> cases{
        {0, {}},
        {2, {"Invalid ID"}},
        {3, {"Invalid Offset"}},
        {5, {"Failed to create AFS Header."}},
        {6, {"Can not write out the KWB file. : /b.kwb", "The output folder may be read-only."}},
        {7, {"Error.(Memory may not be allocated.)"}},
    };
    for (const auto& [code, texts] : cases)
        EXPECT_EQ(KfMakeKestoFile::GetPackErrorMessages(code, "/b.kwb"), texts) << code;
}

TEST_F(WaveBankMakingTest, BankIsPackedOnceAndRepackedWhenItsFilesChange)
{
    const std::vector<std::string> files = MakeFiles(3);
    const std::string bank = p_.Path("/k/Voice.kwbTmp");
    const std::string info = p_.Path("/k/Voice_kwbTmp_kwbInfo.txt");
    // No information file yet: packed without an error.
    ASSERT_TRUE(worker_.MakeKwbFile(files, bank, 0x1234));
    EXPECT_TRUE(worker_.Errors.empty()) << ::testing::PrintToString(worker_.Errors);
    const QivTest::Afs2Archive archive = QivTest::ReadAfs2Archive(FileByteVector(bank));
    EXPECT_EQ(archive.alignment, 32);
    EXPECT_EQ(archive.keyValue, 0x1234);
    ASSERT_EQ(archive.entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(archive.entries[i].id, i);
        EXPECT_EQ(archive.entries[i].bytes, FileByteVector(files[i]));
    }
    EXPECT_EQ(FileUtility::ReadTextFile(info, "UTF-8"),
              "0," + files[0] + "\n1," + files[1] + "\n2," + files[2] + "\n");

    SetOldTime(bank);
    SetOldTime(info);
    const QDateTime old = ModifiedAt(bank);
    ASSERT_TRUE(worker_.MakeKwbFile(files, bank, 0x1234));
    EXPECT_EQ(ModifiedAt(bank), old);
    EXPECT_EQ(ModifiedAt(info), old);

    std::vector<std::string> more = files;
    more.push_back(MakeFiles(1, 3).front());
    ASSERT_TRUE(worker_.MakeKwbFile(more, bank, 0x1234));
    EXPECT_NE(ModifiedAt(bank), old);
    EXPECT_EQ(QivTest::ReadAfs2Archive(FileByteVector(bank)).entries.size(), 4u);

    // With the skip flag nothing is packed, not even a changed list.
    worker_.SetSkipKwbBuild(true);
    SetOldTime(bank);
    ASSERT_TRUE(worker_.MakeKwbFile(files, bank, 0x1234));
    EXPECT_EQ(ModifiedAt(bank), old);
    EXPECT_EQ(TextsOfLevel(worker_, LogType::Information).back(),
              "\"KWB build Skip\" flag is enabled. Skip Kwb build \"" + bank + "\"");
}

// The key value is written into the bank's header: a bank of the same files
// made with another key (the sheet's hash changed, or its encryption now
// applies) is packed again, whatever its information file lists.
TEST_F(WaveBankMakingTest, ABankOfAnotherKeyValueIsPackedAgain)
{
    const std::vector<std::string> files = MakeFiles(2);
    const std::string bank = p_.Path("/k/Voice.kwbTmp");
    for (const std::uint16_t key : {std::uint16_t{0}, std::uint16_t{0x1234}, std::uint16_t{0x4321}}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(worker_.MakeKwbFile(files, bank, key));
        EXPECT_TRUE(worker_.Errors.empty()) << ::testing::PrintToString(worker_.Errors);
        const QivTest::Afs2Archive archive = QivTest::ReadAfs2Archive(FileByteVector(bank));
        EXPECT_EQ(archive.keyValue, key);
        EXPECT_EQ(archive.entries.size(), files.size());
    }
}

// A bank packed from contents whose bytes the cache's records vouch for is
// the twin of every later bank of the build packed from the same bytes in
// the same layout: those are second names of it, made without packing, as
// long as it holds what it was packed with.
TEST_F(WaveBankMakingTest, ABankOfTheSameRecordedContentsIsASecondNameOfTheOnePackedFirst)
{
    const std::string cache = worker_.GetCacheFolderPath();
    KfMakeBinary::SourceDigestMemo records;
    records.Attach(cache + "/" + KfMakeBinary::kSourceDigestFileName);
    const auto recorded = [&](int count, int first) {
        std::vector<std::string> files = MakeFiles(count, first);
        for (const std::string& file : files)
            EXPECT_TRUE(records.RecordWritten(file));
        return files;
    };
    const std::vector<std::string> files = recorded(3, 0);
    const std::string other = recorded(1, 3).front();
    const std::vector<std::string> unrecorded = MakeFiles(2, 10);
    const auto bankAt = [&](const std::string& name) { return cache + "/PC/" + name + ".kwbTmp"; };
    // Whether the packer wrote the bank's contents.
    const auto make = [&](const std::vector<std::string>& contents, const std::string& name, std::uint16_t key) {
        int pieces = 0;
        qiv::pack::SetPackPieceHookForTests([&pieces](const std::string&) { ++pieces; });
        EXPECT_TRUE(worker_.MakeKwbFile(contents, bankAt(name), key));
        qiv::pack::SetPackPieceHookForTests({});
        EXPECT_TRUE(worker_.Errors.empty()) << ::testing::PrintToString(worker_.Errors);
        return pieces > 0;
    };
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::uint16_t keyValue;
        bool packed;
    };
    const std::vector<Case> cases = {
        {"A", files, 0x1234, true},
        {"B", files, 0x1234, false},
        {"KeyValue", files, 0x4321, true},
        {"OtherContent", {files[0], files[1], other}, 0x1234, true},
        {"Reordered", {files[1], files[0], files[2]}, 0x1234, true},
        {"Unrecorded1", unrecorded, 0x1234, true},
        {"Unrecorded2", unrecorded, 0x1234, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bank = bankAt(c.name);
        EXPECT_EQ(make(c.files, c.name, c.keyValue), c.packed);
        const QivTest::Afs2Archive archive = QivTest::ReadAfs2Archive(FileByteVector(bank));
        EXPECT_EQ(archive.keyValue, c.keyValue);
        ASSERT_EQ(archive.entries.size(), c.files.size());
        for (std::size_t i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(archive.entries[i].bytes, FileByteVector(c.files[i]));
        std::string info;
        for (std::size_t i = 0; i < c.files.size(); ++i)
            info += std::to_string(i) + "," + c.files[i] + "\n";
        EXPECT_EQ(FileUtility::ReadTextFile(KfMakeKestoFile::GetKwbInfoFilePath(bank), "UTF-8"), info);
    }
    // The twin's file, which the cache records with the twin's digest.
    EXPECT_TRUE(std::filesystem::equivalent(bankAt("B"), bankAt("A")));
    EXPECT_EQ(records.WrittenDigest(bankAt("B")), records.WrittenDigest(bankAt("A")));
    EXPECT_FALSE(records.WrittenDigest(bankAt("B")).empty());
    for (const char* name : {"KeyValue", "OtherContent", "Reordered", "Unrecorded1", "Unrecorded2"}) {
        EXPECT_FALSE(std::filesystem::equivalent(bankAt(name), bankAt("A"))) << name;
    }

    // The first bank replaced by other bytes is no twin: the next of its
    // contents is packed, and is the twin of those after it.
    const std::string replaced = bankAt("A") + ".new";
    FileUtility::WriteAllBytes(replaced, std::vector<unsigned char>(FileByteVector(bankAt("A")).size(), 9));
    std::filesystem::rename(replaced, bankAt("A"));
    EXPECT_TRUE(make(files, "C", 0x1234));
    EXPECT_EQ(QivTest::ReadAfs2Archive(FileByteVector(bankAt("C"))).entries.size(), 3u);
    EXPECT_FALSE(make(files, "D", 0x1234));
    EXPECT_TRUE(std::filesystem::equivalent(bankAt("D"), bankAt("C")));
}

// The bank is packed in the cache and waits, whole, beside its output path
// for the KCB that plays from it; an output that already holds it is not
// written again.
TEST_F(WaveBankMakingTest, StreamBankWorkingCopyStaysInTheCacheBelowItsTarget)
{
    const std::vector<std::string> files = MakeFiles(2);
    const std::string cache = worker_.GetCacheFolderPath();
    EXPECT_EQ(worker_.GetStreamKwbWorkPath(kwb_), cache + "/PC/Voice.kwb");
    std::string reason;
    ASSERT_TRUE(worker_.MakeStreamKwbFile(files, kwb_, 0, reason)) << reason;
    EXPECT_EQ(QivTest::ReadAfs2Archive(FileByteVector(cache + "/PC/Voice.kwb")).entries.size(), 2u);
    EXPECT_TRUE(FileUtility::Exists(cache + "/PC/Voice_kwb_kwbInfo.txt"));
    EXPECT_FALSE(FileUtility::Exists(kwb_)) << "not before its KCB";
    EXPECT_FALSE(FileUtility::Exists(p_.Path("/out/PC/Voice_kwb_kwbInfo.txt")));

    // Unchanged: neither the working copy nor the output is written again.
    std::filesystem::copy_file(cache + "/PC/Voice.kwb", kwb_);
    SetOldTime(kwb_);
    const QDateTime old = ModifiedAt(kwb_);
    ASSERT_TRUE(worker_.MakeStreamKwbFile(files, kwb_, 0, reason)) << reason;
    EXPECT_EQ(ModifiedAt(kwb_), old);

    // A preview bank already lies in the cache: packed where it is.
    const std::string preview = cache + "/PreviewCache/PC/Voice.kwb";
    EXPECT_EQ(worker_.GetStreamKwbWorkPath(preview), preview);
    ASSERT_TRUE(worker_.MakeStreamKwbFile(files, preview, 0, reason)) << reason;
    EXPECT_EQ(QivTest::ReadAfs2Archive(FileByteVector(preview)).entries.size(), 2u);
}

// A bank whose write fails says the system's reason, not a guess at a
// read-only folder.
TEST_F(WaveBankMakingTest, AFailedBankWriteSaysTheSystemsReason)
{
    const std::string bank = p_.Path("/k/Voice.kwbTmp");
    Qivx::Platform::SetWriteFaultForTests({bank, EIO, 0, true});
    const bool made = worker_.MakeKwbFile(MakeFiles(2), bank, 0);
    Qivx::Platform::ClearWriteFaultForTests();
    EXPECT_FALSE(made);
    const std::vector<std::string> errors = TextsOfLevel(worker_, LogType::Error);
    EXPECT_TRUE(std::count(errors.begin(), errors.end(), "Can not write out the KWB file. : " + bank))
        << ::testing::PrintToString(errors);
    EXPECT_TRUE(std::count(errors.begin(), errors.end(), "cannot write " + bank + ": Input/output error"))
        << ::testing::PrintToString(errors);
    EXPECT_FALSE(FileUtility::Exists(bank));

    // Its information file, beside it, alike.
    const std::string info = p_.Path("/k/Voice_kwbTmp_kwbInfo.txt");
    Qivx::Platform::SetWriteFaultForTests({info, ENOSPC, 0, false});
    const bool informed = worker_.MakeKwbFile(MakeFiles(2), bank, 0);
    Qivx::Platform::ClearWriteFaultForTests();
    EXPECT_FALSE(informed);
    EXPECT_EQ(TextsOfLevel(worker_, LogType::Error).back(),
              "Failed to write KWB information file. \"" + info + "\": No space left on device");
}

// A changed stream bank that cannot be copied (a full disk) leaves the
// earlier bank whole at its path, where the earlier KCB plays from it.
TEST_F(WaveBankMakingTest, AFailedStreamBankCopyKeepsTheEarlierBank)
{
    std::string reason;
    ASSERT_TRUE(worker_.MakeStreamKwbFile(MakeFiles(2), kwb_, 0, reason)) << reason;
    std::filesystem::copy_file(worker_.GetStreamKwbWorkPath(kwb_), kwb_);
    const std::vector<std::uint8_t> earlier = FileByteVector(kwb_);
    KfMakeBinary::SetStagingFaultForTests({kwb_, ENOSPC, 100, false});
    const bool made = worker_.MakeStreamKwbFile(MakeFiles(3), kwb_, 0, reason);
    KfMakeBinary::ClearStagingFaultForTests();
    EXPECT_FALSE(made);
    EXPECT_NE(reason.find("Can't write \"" + kwb_ + "\": No space left on device"), std::string::npos) << reason;
    EXPECT_EQ(TextsOfLevel(worker_, LogType::Error).back(), "Failed to write KWB information file. \"" + kwb_ + "\"");
    EXPECT_EQ(FileByteVector(kwb_), earlier);
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(FileUtility::GetDirectoryPath(kwb_)))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{FileUtility::GetFileName(kwb_)});
}

// Ctrl+C or SIGTERM held back by the program while a stream bank is packed
// or copied beside its output: the bank at the output path stays the
// earlier one, nothing is left beside it, and the bank packed whole in the
// cache is kept for the next build.
TEST_F(WaveBankMakingTest, AHeldInterruptLeavesTheEarlierStreamBank)
{
    std::string reason;
    const std::string work = worker_.GetStreamKwbWorkPath(kwb_);
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(kwb_));
    ASSERT_EQ(qiv::pack::PackKwbFile(MakeFiles(2), kwb_, 32, 4, 4, 0), qiv::pack::kPackOk);
    const std::vector<std::uint8_t> earlier = FileByteVector(kwb_);
    // A new take of several pieces of every copy.
    std::vector<std::string> files = MakeFiles(1);
    files.push_back(p_.Path("/enc/long.bin"));
    FileUtility::WriteAllBytes(files.back(), std::vector<unsigned char>(std::size_t{9} << 20, 7));

    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "copied from the packed bank" : "packed");
        Qivx::Platform::InterruptDeferral deferral;
        int pieces = 0;
        qiv::pack::SetPackPieceHookForTests([&](const std::string&) {
            if (++pieces == 1)
                std::raise(Qivx::Platform::TerminateSignal());
        });
        if (packed)
            std::raise(Qivx::Platform::TerminateSignal());
        reason.clear();
        const bool made = worker_.MakeStreamKwbFile(files, kwb_, 0, reason);
        qiv::pack::SetPackPieceHookForTests({});
        EXPECT_EQ(Qivx::Platform::TakePendingInterrupt(), Qivx::Platform::TerminateSignal());
        EXPECT_FALSE(made);
        EXPECT_EQ(pieces, packed ? 0 : 1);
        EXPECT_EQ(FileByteVector(kwb_), earlier);
        std::vector<std::string> beside;
        for (const auto& entry : std::filesystem::directory_iterator(FileUtility::GetDirectoryPath(kwb_)))
            beside.push_back(entry.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{FileUtility::GetFileName(kwb_)});
        if (!packed) {
            // Packed whole this time, for the copy that follows.
            ASSERT_TRUE(worker_.MakeKwbFile(files, work, 0));
        } else {
            EXPECT_NE(reason.find("Interrupted (SIGTERM)"), std::string::npos) << reason;
            EXPECT_EQ(QivTest::ReadAfs2Archive(FileByteVector(work)).entries.size(), 2u);
        }
    }
}

} // namespace
