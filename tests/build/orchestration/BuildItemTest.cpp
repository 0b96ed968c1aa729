#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QCryptographicHash>

#include "build/orchestration/KfMakeKestoFile.h"
#include "build/orchestration/descriptions/KfGeneratedText.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfObjectTreeSearch.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "platform/file/ReplacingFile.h"
#include "project/KfModelIncludes.h"
#include "registry/KfLocalizeMessageSets.h"
#include "tests/build/orchestration/SampleBuildTestSupport.h"
#include "tests/build/orchestration/WorkerTestSupport.h"
#include "tests/build/support/Afs2ArchiveReader.h"
#include "tests/build/support/UtfTableReader.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfMakeBinary::KfMakeKestoFile;
using Qivx::SprockQt::FileUtility;
using QivBuildTest::ModifiedAt;
using QivBuildTest::SetOldTime;
using QivTest::AddChild;

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

// Every bank of the path (and its information file) holds, at index i,
// exactly the file that line i of the information file names.
void ExpectBankMatchesItsInformation(const std::string& bank, std::uint16_t key)
{
    SCOPED_TRACE(bank);
    const QivTest::Afs2Archive archive = QivTest::ReadAfs2Archive(ReadBytes(bank));
    EXPECT_EQ(archive.alignment, 32);
    EXPECT_EQ(archive.idSize, 4);
    EXPECT_EQ(archive.offsetSize, 4);
    EXPECT_EQ(archive.keyValue, key);
    const std::vector<std::string> lines =
        Split(FileUtility::ReadTextFile(KfMakeKestoFile::GetKwbInfoFilePath(bank), "UTF-8"), '\n');
    ASSERT_EQ(lines.size(), archive.entries.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string prefix = std::to_string(i) + ",";
        ASSERT_TRUE(StartsWith(lines[i], prefix)) << lines[i];
        EXPECT_EQ(archive.entries[i].id, i);
        EXPECT_EQ(archive.entries[i].bytes, ReadBytes(lines[i].substr(prefix.size())));
    }
}

class BuildItemSampleTest : public QivBuildTest::SampleBuildTest {
protected:
    bool BuildSheet(KfMakeKestoFile& worker, KfOoCueSheet* sheet)
    {
        return worker.BuildItem(sheet, pc_, nullptr, out_, false, false, false, false, false, false, false);
    }

    // Every bank file of the cue sheet's last build and its information file.
    static std::vector<std::string> BankFiles(const KfMakeKestoFile& worker, KfOoCueSheet* sheet)
    {
        std::vector<std::string> files;
        std::vector<std::string> banks = worker.GetKwbStreamFilePaths(sheet);
        if (!sheet->GetKwbOutputPath().empty())
            banks.push_back(sheet->GetKwbOutputPath());
        for (const std::string& bank : banks) {
            files.push_back(bank);
            files.push_back(KfMakeKestoFile::GetKwbInfoFilePath(bank));
        }
        return files;
    }
};

TEST_F(BuildItemSampleTest, BanksHoldTheEncodedFilesAndASecondBuildPacksNothing)
{
    KfMakeKestoFile worker(&context_.Core());
    std::vector<std::string> bankFiles;
    int internalBanks = 0;
    int streamBanks = 0;
    for (KfOoCueSheet* sheet : sheets_) {
        ASSERT_TRUE(BuildSheet(worker, sheet)) << ::testing::PrintToString(worker.Errors);
        const std::string kcb = out_ + "/PC/" + sheet->GetName() + ".kcb";
        ASSERT_FALSE(worker.DetailLines.empty());
        EXPECT_TRUE(StartsWith(worker.DetailLines.back(), "OK\t\t\"" + kcb + "\"\t\"")) << worker.DetailLines.back();
        EXPECT_EQ(sheet->GetLastOutputCueSheetSize(), static_cast<unsigned int>(FileUtility::GetFileSize(kcb)));
        const std::uint16_t key = worker.GetKwbHashForBuild(pc_, sheet);
        if (!sheet->GetKwbOutputPath().empty()) {
            ++internalBanks;
            ExpectBankMatchesItsInformation(sheet->GetKwbOutputPath(), key);
        }
        if (!sheet->GetKwbStreamFilePath().empty()) {
            ++streamBanks;
            // The stream bank lies beside the KCB; its packed copy stays in the cache.
            EXPECT_EQ(sheet->GetKwbStreamFilePath(), out_ + "/PC/" + sheet->GetName() + ".kwb");
            EXPECT_EQ(ReadBytes(sheet->GetKwbStreamFilePath()),
                      ReadBytes(worker.GetStreamKwbWorkPath(sheet->GetKwbStreamFilePath())));
            ExpectBankMatchesItsInformation(worker.GetStreamKwbWorkPath(sheet->GetKwbStreamFilePath()), key);
            bool lineFound = false;
            for (const std::string& line : worker.DetailLines)
                lineFound = lineFound || StartsWith(line, "OK\t\t\"" + sheet->GetKwbStreamFilePath() + "\"\t\"");
            EXPECT_TRUE(lineFound);
        }
        for (const std::string& file : BankFiles(worker, sheet)) {
            bankFiles.push_back(file);
            bankFiles.push_back(worker.GetStreamKwbWorkPath(file));
        }
    }
    EXPECT_GT(internalBanks, 0);
    EXPECT_GT(streamBanks, 0);
    for (const std::string& file : bankFiles) {
        if (FileUtility::Exists(file))
            SetOldTime(file);
    }
    const QDateTime old = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
    for (KfOoCueSheet* sheet : sheets_) {
        ASSERT_TRUE(BuildSheet(worker, sheet)) << ::testing::PrintToString(worker.Errors);
    }
    for (const std::string& file : bankFiles) {
        if (FileUtility::Exists(file)) {
            EXPECT_EQ(ModifiedAt(file), old) << file;
        }
    }

    // Skipping the wave banks with every bank on disk: nothing is encoded,
    // and the stream banks' lines carry the files that are there.
    for (KfOoCueSheet* sheet : sheets_) {
        sheet->SetSkipKwbBuild(true);
        ASSERT_TRUE(BuildSheet(worker, sheet)) << ::testing::PrintToString(worker.Errors);
        EXPECT_TRUE(worker.GetSkipKwbBuild());
        const std::vector<std::string> information = QivBuildTest::TextsOfLevel(worker, LogType::Information);
        EXPECT_EQ(std::count(information.begin(), information.end(), "Encoding..."), 0);
        const std::string& stream = sheet->GetKwbStreamFilePath();
        if (stream.empty())
            continue;
        const std::string line = "OK\t\t\"" + stream + "\"\t\"" + std::to_string(FileUtility::GetFileSize(stream)) +
                                 "\"\t\"" + FileUtility::GetLastModifiedText(stream) + "\"";
        EXPECT_NE(std::find(worker.DetailLines.begin(), worker.DetailLines.end(), line), worker.DetailLines.end())
            << ::testing::PrintToString(worker.DetailLines);
    }
}

// A streamed waveform of a stream-bank folder plays from that folder's bank,
// another of the same sheet from the main stream bank: the KCB lists every
// stream bank of its sheet, each with the digest of the bank on disk, and
// each streamed waveform names its bank's row.
TEST_F(BuildItemSampleTest, StreamsOfABankFolderPlayFromTheFoldersBankListedInTheKcb)
{
    KfOoWaveformSubFolder* music = nullptr;
    for (KfOoWaveformSubFolder* folder : FindChildObjects<KfOoWaveformSubFolder>(root_, true, false))
        if (folder->GetName() == "Music")
            music = folder;
    ASSERT_NE(music, nullptr);
    auto* ambience = dynamic_cast<KfOoWaveform*>(Qivx::Selka::FindChildByName(music, "forest_ambience.wav"));
    ASSERT_NE(ambience, nullptr);
    auto* bankFolder = AddChild<KfOoWaveformSubFolder>(music, "Bank");
    bankFolder->SetStreamKwbRoot(true);
    const std::string source = ambience->GetSrcFileAbsolutePath();
    Qivx::Selka::Detach(ambience);
    Qivx::Selka::AppendChild(bankFolder, ambience);
    std::filesystem::create_directories(FileUtility::GetDirectoryPath(source) + "/Bank");
    std::filesystem::copy_file(source, FileUtility::GetDirectoryPath(source) + "/Bank/forest_ambience.wav");
    QivBuildTest::RelinkSampleMaterials(context_, root_);
    KfMakeKestoFile worker(&context_.Core());
    int mixed = 0;
    int streamed = 0;
    for (KfOoCueSheet* sheet : sheets_) {
        SCOPED_TRACE(sheet->GetName());
        ASSERT_TRUE(BuildSheet(worker, sheet)) << ::testing::PrintToString(worker.Errors);
        const std::vector<std::string> banks = worker.GetKwbStreamFilePaths(sheet);
        mixed += !sheet->GetKwbStreamFilePath().empty() && banks.size() > 1 ? 1 : 0;
        const QivTest::UtfReadTable header =
            QivTest::ReadUtfTable(ReadBytes(out_ + "/PC/" + sheet->GetName() + ".kcb"));
        // Each bank by its name and digest; a sheet without banks stores 16 zeros.
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> listed;
        if (header.At(0, "StreamKwbHash").bytes != std::vector<std::uint8_t>(16, 0)) {
            const QivTest::UtfReadTable rows = header.Nested(0, "StreamKwbHash");
            for (std::size_t row = 0; row < rows.RowCount(); ++row)
                listed.emplace_back(rows.At(row, "Name").text, rows.At(row, "Hash").bytes);
        }
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> expected;
        for (const std::string& bank : banks) {
            const std::vector<std::uint8_t> bytes = ReadBytes(bank);
            const QByteArray digest = QCryptographicHash::hash(
                QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                QCryptographicHash::Md5);
            expected.emplace_back(std::filesystem::path(bank).stem().string(),
                                  std::vector<std::uint8_t>(digest.begin(), digest.end()));
        }
        EXPECT_EQ(listed, expected);
        const QivTest::UtfReadTable waveforms = header.Nested(0, "WaveformTable");
        std::set<std::uint64_t> ports;
        for (std::size_t row = 0; row < waveforms.RowCount(); ++row) {
            if (waveforms.At(row, "Streaming").Uint() == 0)
                continue;
            ++streamed;
            ports.insert(waveforms.At(row, "StreamKwbPortNo").Uint());
        }
        // Every bank is played from, and no streamed waveform lacks its bank.
        std::set<std::uint64_t> rows;
        for (std::size_t row = 0; row < banks.size(); ++row)
            rows.insert(row);
        EXPECT_EQ(ports, rows);
    }
    EXPECT_EQ(mixed, 1) << "one sheet has a main and a folder bank";
    EXPECT_GT(streamed, 0);
}

// A sheet that played from banks and then lost every waveform region has
// nothing to encode: its next build names no bank, neither in the KCB, nor
// on the sheet, nor in its result lines.
TEST_F(BuildItemSampleTest, ASheetWithoutWaveformsAnyMoreNamesNoBankOfItsLastBuild)
{
    KfMakeKestoFile worker(&context_.Core());
    KfOoCueSheet* sheet = nullptr;
    for (KfOoCueSheet* candidate : sheets_) {
        ASSERT_TRUE(BuildSheet(worker, candidate)) << ::testing::PrintToString(worker.Errors);
        if (!candidate->GetKwbOutputPath().empty() && !candidate->GetKwbStreamFilePath().empty())
            sheet = candidate;
    }
    ASSERT_NE(sheet, nullptr) << "the sample has a sheet with a memory and a stream bank";
    const std::string kcb = out_ + "/PC/" + sheet->GetName() + ".kcb";
    const std::vector<std::uint8_t> bankless(16, 0);
    {
        const QivTest::UtfReadTable header = QivTest::ReadUtfTable(ReadBytes(kcb));
        ASSERT_NE(header.At(0, "KwbFile").size, 0u);
        ASSERT_NE(header.At(0, "StreamKwbHash").bytes, bankless);
    }
    // Every waveform region deleted, and the beat synchronisation that
    // followed them with them.
    std::vector<Qivx::Selka::Selka2Object*> deleted;
    for (KfOoCueSynthWaveform* region : FindChildObjects<KfOoCueSynthWaveform>(sheet, true, false))
        deleted.push_back(region);
    for (KfOoBeatSync* sync : FindChildObjects<KfOoBeatSync>(sheet, true, false))
        deleted.push_back(sync);
    for (Qivx::Selka::Selka2Object* object : deleted) {
        Qivx::Selka::Detach(object);
        Qivx::Selka::DeleteTree(object);
    }
    ASSERT_TRUE(BuildSheet(worker, sheet)) << ::testing::PrintToString(worker.Errors);
    EXPECT_EQ(sheet->GetKwbOutputPath(), "");
    EXPECT_EQ(sheet->GetKwbStreamFilePath(), "");
    EXPECT_TRUE(worker.GetKwbStreamFilePaths(sheet).empty());
    const QivTest::UtfReadTable header = QivTest::ReadUtfTable(ReadBytes(kcb));
    EXPECT_EQ(header.At(0, "KwbFile").size, 0u);
    EXPECT_EQ(header.At(0, "StreamKwbHash").bytes, bankless);
    for (const std::string& line : worker.DetailLines)
        EXPECT_EQ(line.find(".kwb"), std::string::npos) << line;
}

// The catalogue is read without a lock: eight threads look texts up while
// the cue sheets build, whose own tasks report through it too.
TEST_F(BuildItemSampleTest, ConcurrencyEightThreadsLookUpTextsWhileTheCueSheetsBuild)
{
    using Qivx::SprockQt::Attributes::LocalizeTextAttribute;
    Qivx::SprockQt::Attributes::SetLocalizeLanguage("ja_JP");
    const auto& generate = KfLocalize::KfLocalizeBuilds::GenerateMessagesType;
    const auto& menuError = KfLocalize::KfLocalizeMenu::ErrorType;
    const std::string duplicate = LocalizeTextAttribute::GetTextWithArguments(generate, 0, {"x"});
    const QString muted = LocalizeTextAttribute::GetText(menuError, 7);
    ASSERT_FALSE(duplicate.empty());
    ASSERT_FALSE(muted.isEmpty());

    std::atomic<bool> building{true};
    std::atomic<int> lookups{0};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&] {
            do {
                if (LocalizeTextAttribute::GetTextWithArguments(generate, 0, {"x"}) != duplicate ||
                    LocalizeTextAttribute::GetText(menuError, 7) != muted)
                    ++mismatches;
                ++lookups;
            } while (building);
        });
    }
    KfMakeKestoFile worker(&context_.Core());
    for (KfOoCueSheet* sheet : sheets_)
        EXPECT_TRUE(BuildSheet(worker, sheet)) << ::testing::PrintToString(worker.Errors);
    building = false;
    for (std::thread& reader : readers)
        reader.join();
    Qivx::SprockQt::Attributes::SetLocalizeLanguage("");
    EXPECT_EQ(mismatches, 0);
    EXPECT_GE(lookups, 8);
}

TEST_F(BuildItemSampleTest, KcfItemsGiveReleaseThenInGameLines)
{
    KfMakeKestoFile worker(&context_.Core());
    ASSERT_TRUE(worker.BuildItem(nullptr, pc_, nullptr, out_, true, false, true, false, false, false, false))
        << ::testing::PrintToString(worker.Errors);
    ASSERT_EQ(worker.DetailLines.size(), 2u) << ::testing::PrintToString(worker.DetailLines);
    const std::string name = worker.GetKcfFileName(worker.GetProject());
    EXPECT_TRUE(StartsWith(worker.DetailLines[0], "OK\t\t\"" + out_ + "/PC/" + name + "\"\t\""));
    EXPECT_TRUE(StartsWith(worker.DetailLines[1], "OK\t\t\"" + out_ + "/PC/inGamePreview/" + name + "\"\t\""));
    EXPECT_TRUE(FileUtility::Exists(out_ + "/PC/inGamePreview/" + name));

    // An in-game item counts its own steps twice, not the run's total.
    worker.SetProgressCallback([](std::uint64_t, std::uint64_t, bool&) {});
    worker.ProgressMax = 1000;
    for (int i = 0; i < 2; ++i)
        worker.BuildItem(sheets_.front(), pc_, nullptr, out_, true, false, false, false, false, false, false);
    EXPECT_GT(worker.ProgressMax, 1000u);
    EXPECT_LT(worker.ProgressMax, 2000u);
}

TEST_F(BuildItemSampleTest, FailedBankMakesNoKcbAndAnNgLineWithTheFileOnDisk)
{
    // Materials whose files are gone cannot be encoded.
    KfOoCueSheet* sheet = nullptr;
    for (KfOoCueSheet* candidate : sheets_) {
        if (!FindChildObjects<KfOoCueSynthWaveform>(candidate, true, false).empty())
            sheet = candidate;
    }
    ASSERT_NE(sheet, nullptr);
    for (KfOoCueSynthWaveform* region : FindChildObjects<KfOoCueSynthWaveform>(sheet, true, false)) {
        if (KfOoWaveform* waveform = region->GetLinkWaveform())
            std::remove(waveform->GetSrcFileAbsolutePath().c_str());
    }
    const std::string kcb = out_ + "/PC/" + sheet->GetName() + ".kcb";
    KfMakeKestoFile worker(&context_.Core());
    EXPECT_FALSE(BuildSheet(worker, sheet));
    EXPECT_NE(std::find(worker.Errors.begin(), worker.Errors.end(), "Failed to make KWB file."), worker.Errors.end());
    EXPECT_FALSE(FileUtility::Exists(kcb));
    EXPECT_EQ(worker.DetailLines.back(), "NG\t\t\"" + kcb + "\"\t\"0.0Byte\"\t\" \"");

    FileUtility::WriteAllBytes(kcb, std::vector<unsigned char>(1234, 1));
    EXPECT_FALSE(BuildSheet(worker, sheet));
    EXPECT_EQ(worker.DetailLines.back(),
              "NG\t\t\"" + kcb + "\"\t\"1234Byte\"\t\"" + FileUtility::GetLastModifiedText(kcb) + "\"");
}

// The KCF item and every cue sheet's item with every side file asked for.
bool BuildWithSideFiles(KfMakeKestoFile& worker, KfOoTargetConfigPc* target, const std::vector<KfOoCueSheet*>& sheets,
                        const std::string& out)
{
    bool ok = worker.BuildItem(nullptr, target, nullptr, out, false, true, true, false, true, true, true);
    for (KfOoCueSheet* sheet : sheets)
        ok = worker.BuildItem(sheet, target, nullptr, out, false, true, false, false, true, true, true) && ok;
    return ok;
}

TEST_F(BuildItemSampleTest, ASecondBuildWithEverySideFileRewritesNone)
{
    FindChildObject<KfOoUserSettings>(root_, false, false)->SetJsonOutputFlag(true);
    KfMakeKestoFile worker(&context_.Core());
    ASSERT_TRUE(BuildWithSideFiles(worker, pc_, sheets_, out_)) << ::testing::PrintToString(worker.Errors);
    const std::string kcb = out_ + "/PC/" + sheets_.front()->GetName();
    for (const std::string& made : {kcb + ".h", kcb + ".cs", kcb + "_kcb.json", kcb + "_kcb_info.xml",
                                    out_ + "/PC/Assets/StreamingAssets/" + sheets_.front()->GetName() + ".kcb"})
        EXPECT_TRUE(FileUtility::Exists(made)) << made;
    // The times are left as built: the headers name the KCB's time, so
    // moving it would change them.
    std::vector<std::pair<std::string, QDateTime>> times;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out_)) {
        if (entry.is_regular_file())
            times.emplace_back(entry.path().string(), ModifiedAt(entry.path().string()));
    }
    // Nothing is synced: any file's sync would fail, and every folder's
    // sync is counted. The second run holds its descriptions back, as a
    // whole build does, and a third writes them at once.
    std::vector<std::string> synced;
    Qivx::Platform::SetWriteFaultForTests({"", EIO, 0, true});
    Qivx::Platform::SetFolderSyncFaultForTests({"", 0, [&](const std::string& folder) { synced.push_back(folder); }});
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "written at once");
        std::optional<KfMakeBinary::Descriptions::HeldDescriptions> holding;
        if (held)
            holding.emplace();
        KfMakeKestoFile second(&context_.Core());
        EXPECT_TRUE(BuildWithSideFiles(second, pc_, sheets_, out_)) << ::testing::PrintToString(second.Errors);
        std::string reason;
        EXPECT_TRUE(!holding || holding->Commit(reason)) << reason;
    }
    Qivx::Platform::ClearWriteFaultForTests();
    Qivx::Platform::ClearFolderSyncFaultForTests();
    EXPECT_EQ(synced, std::vector<std::string>{});
    for (const auto& [path, time] : times)
        EXPECT_EQ(ModifiedAt(path), time) << path;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out_))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, times.size()) << "nothing was left beside the outputs";
}

TEST_F(BuildItemSampleTest, AFailingHeaderGivesAnNgLineWhileTheOtherSideFilesAreWritten)
{
    KfOoCueSheet* sheet = sheets_.front();
    const std::string base = out_ + "/PC/" + sheet->GetName();
    std::filesystem::create_directories(out_ + "/PC");
    FileUtility::WriteAllBytes(base + ".h", std::vector<unsigned char>(3, 'x'));
    std::filesystem::permissions(base + ".h", std::filesystem::perms::owner_read);
    KfMakeKestoFile worker(&context_.Core());
    const bool built = worker.BuildItem(sheet, pc_, nullptr, out_, false, true, false, false, true, true, true);
    std::filesystem::permissions(base + ".h", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(built);
    EXPECT_TRUE(std::any_of(worker.Errors.begin(), worker.Errors.end(), [](const std::string& text) {
        return text.find("[CreateKcbCHeader]") != std::string::npos;
    })) << ::testing::PrintToString(worker.Errors);
    EXPECT_TRUE(StartsWith(worker.DetailLines.back(), "NG\t\t\"" + base + ".kcb\"")) << worker.DetailLines.back();
    for (const std::string& made : {base + ".kcb", base + ".cs", base + "_kcb_info.xml",
                                    out_ + "/PC/Assets/StreamingAssets/" + sheet->GetName() + ".kcb"})
        EXPECT_TRUE(FileUtility::Exists(made)) << made;
}

TEST_F(BuildItemSampleTest, AFailedCopyLeavesTheKcbInPlace)
{
    KfOoCueSheet* sheet = sheets_.front();
    const std::string kcb = out_ + "/PC/" + sheet->GetName() + ".kcb";
    // A folder where the copy goes cannot be written over.
    std::filesystem::create_directories(out_ + "/PC/Assets/StreamingAssets/" + sheet->GetName() + ".kcb/x");
    KfMakeKestoFile worker(&context_.Core());
    EXPECT_FALSE(worker.BuildItem(sheet, pc_, nullptr, out_, false, true, false, false, false, false, false));
    EXPECT_TRUE(FileUtility::Exists(kcb));
    EXPECT_FALSE(worker.Errors.empty());
    EXPECT_TRUE(StartsWith(worker.DetailLines.back(), "NG\t\t\"" + kcb + "\"")) << worker.DetailLines.back();
}

// Which banks a cue sheet that skips its wave-bank build needs on disk.
TEST(CanSkipKwbBuildTest, EveryNeededBankMustBeOnDisk)
{
    QivBuildTest::WorkerProject p;
    KfMakeKestoFile worker(&p.context.Core());
    auto* info = AddChild<KfOoMaterialInfoFile>(AddChild<KfOoMaterialInfoFolder>(p.root, "MaterialInfoFolder"), "Game");
    auto* materials = AddChild<KfOoWaveformFolder>(info, "Materials");
    auto* bankFolder = AddChild<KfOoWaveformSubFolder>(materials, "Bank");
    bankFolder->SetStreamKwbRoot(true);
    auto* memory = AddChild<KfOoWaveform>(materials, "m");
    memory->SetStreamType(StreamType::Memory);
    auto* stream = AddChild<KfOoWaveform>(materials, "s");
    stream->SetStreamType(StreamType::Stream);
    auto* inFolder = AddChild<KfOoWaveform>(bankFolder, "f");
    inFolder->SetStreamType(StreamType::Stream);

    const std::string temp = p.Path("/cache/Voice.kwbTmp");
    const std::string kwb = p.Path("/out/PC/Voice.kwb");
    const std::string folderBank = p.Path("/out/PC/Voice_Bank.kwb");
    struct Case {
        KfOoWaveform* waveform;
        std::vector<std::string> present;
        bool skip;
    };
    const std::vector<Case> cases{
        {memory, {temp}, true},         {memory, {}, false},        {memory, {kwb, folderBank}, false},
        {stream, {kwb}, true},          {stream, {temp}, false},    {inFolder, {folderBank}, true},
        {inFolder, {kwb, temp}, false},
    };
    auto* cue = AddChild<KfOoCueSynthCue>(p.voice, "Cue");
    auto* track = AddChild<KfOoCueSynthTrack>(cue, "Track");
    auto* region = AddChild<KfOoCueSynthWaveform>(track, "Region");
    for (const Case& c : cases) {
        for (const std::string& path : {temp, kwb, folderBank})
            FileUtility::DeleteFile(path, false);
        for (const std::string& path : c.present) {
            FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(path));
            FileUtility::WriteAllBytes(path, {1});
        }
        region->SetLinkWaveform(c.waveform);
        p.voice->SetSkipKwbBuild(true);
        EXPECT_EQ(worker.CanSkipKwbBuild(p.voice, p.target, nullptr, temp, kwb), c.skip)
            << c.waveform->GetName() << " with " << ::testing::PrintToString(c.present);
        p.voice->SetSkipKwbBuild(false);
        EXPECT_FALSE(worker.CanSkipKwbBuild(p.voice, p.target, nullptr, temp, kwb));
    }
}

} // namespace

namespace {

// A different sound of the same format: every sample byte of each source of
// the cue sheet's waveforms turned over, the chunks left as they are.
void ChangeTheSounds(KfOoCueSheet* sheet)
{
    std::set<std::string> sources;
    for (KfOoCueSynthWaveform* region : FindChildObjects<KfOoCueSynthWaveform>(sheet, true, false))
        if (KfOoWaveform* waveform = region->GetLinkWaveform())
            sources.insert(waveform->GetSrcFileAbsolutePath());
    for (const std::string& source : sources) {
        std::vector<std::uint8_t> bytes = ReadBytes(source);
        const std::string text(bytes.begin(), bytes.end());
        const std::size_t data = text.find("data");
        ASSERT_NE(data, std::string::npos) << source;
        for (std::size_t i = data + 8; i < bytes.size() && i < data + 8 + 4096; ++i)
            bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
        std::ofstream(source, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

std::filesystem::perms ModeOf(const std::string& path)
{
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

std::vector<std::string> HiddenFilesBelow(const std::string& folder)
{
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".qkf-part") != std::string::npos)
            hidden.push_back(entry.path().string());
    return hidden;
}

// A rebuild that replaces the outputs keeps the modes the user gave them; a
// KCB that cannot be written leaves it and its stream bank as the last good
// build made them, together, and the error names the path that failed.
TEST_F(BuildItemSampleTest, ReplacedOutputsKeepTheirModesAndAFailedKcbKeepsItsBanks)
{
    KfOoCueSheet* sheet = nullptr;
    {
        KfMakeKestoFile worker(&context_.Core());
        for (KfOoCueSheet* candidate : sheets_) {
            ASSERT_TRUE(worker.BuildItem(candidate, pc_, nullptr, out_, false, false, false, false, false, false, true))
                << ::testing::PrintToString(worker.Errors);
            if (!candidate->GetKwbStreamFilePath().empty())
                sheet = candidate;
        }
    }
    ASSERT_NE(sheet, nullptr) << "the sample streams a cue sheet";
    const std::string kcb = out_ + "/PC/" + sheet->GetName() + ".kcb";
    const std::string kwb = sheet->GetKwbStreamFilePath();
    const std::string header = out_ + "/PC/" + sheet->GetName() + ".h";
    using std::filesystem::perms;
    const std::vector<std::pair<std::string, perms>> modes{
        {kcb, perms::owner_read | perms::owner_write},
        {kwb, perms::owner_read | perms::owner_write | perms::group_read},
        {header, perms::owner_read | perms::owner_write | perms::group_read}};
    for (const auto& [path, mode] : modes)
        std::filesystem::permissions(path, mode);
    const std::vector<std::uint8_t> firstKcb = ReadBytes(kcb);
    ChangeTheSounds(sheet);
    {
        KfMakeKestoFile worker(&context_.Core());
        ASSERT_TRUE(worker.BuildItem(sheet, pc_, nullptr, out_, false, false, false, false, false, false, true))
            << ::testing::PrintToString(worker.Errors);
    }
    EXPECT_NE(ReadBytes(kcb), firstKcb);
    for (const auto& [path, mode] : modes)
        EXPECT_EQ(ModeOf(path), mode) << path;

    const std::vector<std::uint8_t> goodKcb = ReadBytes(kcb);
    const std::vector<std::uint8_t> goodKwb = ReadBytes(kwb);
    ChangeTheSounds(sheet);
    const std::string moved = kcb + ".kept";
    struct Case {
        const char* what;
        std::function<void()> block;
        std::function<void()> unblock;
        std::string error;
    };
    const std::vector<Case> cases{
        {"a read-only KCB", [&] { std::filesystem::permissions(kcb, perms::owner_read); },
         [&] { std::filesystem::permissions(kcb, perms::owner_read | perms::owner_write); },
         "[WriteKestoFile] Failed to WriteFile \"Access to the path \"" + kcb +
             "\" is denied. Please check whether the file has write permission.\""},
        {"a folder at the KCB",
         [&] {
             std::filesystem::rename(kcb, moved);
             std::filesystem::create_directories(kcb + "/inside");
         },
         [&] {
             std::filesystem::remove_all(kcb);
             std::filesystem::rename(moved, kcb);
         },
         "[WriteKestoFile] Failed to WriteFile. " + kcb + ": Is a directory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.block();
        KfMakeKestoFile worker(&context_.Core());
        const bool built = worker.BuildItem(sheet, pc_, nullptr, out_, false, false, false, false, false, false, true);
        c.unblock();
        EXPECT_FALSE(built);
        EXPECT_NE(std::find(worker.Errors.begin(), worker.Errors.end(), c.error), worker.Errors.end())
            << ::testing::PrintToString(worker.Errors);
        EXPECT_EQ(ReadBytes(kcb), goodKcb);
        EXPECT_EQ(ReadBytes(kwb), goodKwb);
        EXPECT_EQ(HiddenFilesBelow(out_), std::vector<std::string>{});
    }
    KfMakeKestoFile worker(&context_.Core());
    ASSERT_TRUE(worker.BuildItem(sheet, pc_, nullptr, out_, false, false, false, false, false, false, true))
        << ::testing::PrintToString(worker.Errors);
    EXPECT_NE(ReadBytes(kwb), goodKwb);
    EXPECT_NE(ReadBytes(kcb), goodKcb);
}

} // namespace
