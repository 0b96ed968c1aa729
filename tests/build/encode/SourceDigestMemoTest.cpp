#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "build/encode/SourceDigestMemo.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/QuickDigest.h"
#include "platform/file/FileStamp.h"
#include "platform/file/ReplacingFile.h"
#include "platform/signal/Interrupts.h"

namespace {

using Qivx::Platform::FileStamp;
using Qivx::SprockQt::FileUtility;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::kSourceSettleNs;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::SourceDigestMemo;

bool WriteText(const std::string& path, const std::string& text)
{
    return FileUtility::WriteAllBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

FileStamp StampOf(const std::string& path)
{
    FileStamp stamp;
    EXPECT_TRUE(Qivx::Platform::ReadFileStamp(path, stamp)) << path;
    return stamp;
}

// The memo's clock stands at a time after a file's last change; the system's
// clock comes back at the end of the test.
class SourceDigestMemoClock : public ::testing::Test {
protected:
    ~SourceDigestMemoClock() override { SourceDigestMemo::SetClockForTests(0); }
    static void At(const std::string& file, std::int64_t afterChangeNs)
    {
        SourceDigestMemo::SetClockForTests(StampOf(file).ChangedNs + afterChangeNs);
    }

    // A build reads the files and saves its memo file; each build a file of
    // its own, as the memo files of one process are shared.
    std::string Build(const std::vector<std::string>& files)
    {
        const std::string memoFile = folder_ + "/memo" + std::to_string(++memos_) + ".txt";
        SourceDigestMemo memo;
        memo.Attach(memoFile);
        for (const std::string& file : files)
            EXPECT_EQ(memo.Get(file), FileUtility::GetFileMd5Hash(file)) << file;
        memo.Save();
        return memoFile;
    }
    // A memo attached to a copy of the memo file, as the next build, a
    // process of its own, finds it.
    std::unique_ptr<SourceDigestMemo> NextBuild(std::string memoFile)
    {
        next_ = folder_ + "/memo" + std::to_string(++memos_) + ".txt";
        std::filesystem::copy_file(memoFile, next_);
        auto memo = std::make_unique<SourceDigestMemo>();
        memo->Attach(next_);
        return memo;
    }

    QTemporaryDir dir_;
    const std::string folder_ = dir_.path().toStdString();
    int memos_ = 0;
    // The memo file of the last NextBuild.
    std::string next_;
};

// A kept digest must never outlive a change of its file: whether the size or
// only the modification time tells of it.
TEST(SourceDigestMemo, AChangedFileIsReadAgain)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/tone.wav";
    ASSERT_TRUE(WriteText(path, "first"));
    SourceDigestMemo memo;
    EXPECT_FALSE(memo.Holds(path));
    EXPECT_EQ(memo.Get(path), FileUtility::GetFileMd5Hash(path));
    EXPECT_TRUE(memo.Holds(path));

    ASSERT_TRUE(WriteText(path, "second, longer"));
    EXPECT_FALSE(memo.Holds(path));
    EXPECT_EQ(memo.Get(path), FileUtility::GetFileMd5Hash(path));

    // The same size, a later modification time.
    const auto kept = std::filesystem::last_write_time(path);
    ASSERT_TRUE(WriteText(path, "third, longer!"));
    std::filesystem::last_write_time(path, kept + std::chrono::seconds(2));
    EXPECT_FALSE(memo.Holds(path));
    EXPECT_EQ(memo.Get(path), FileUtility::GetFileMd5Hash(path));
}

TEST(SourceDigestMemo, AMissingFileIsNeverKept)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/gone.wav";
    SourceDigestMemo memo;
    EXPECT_EQ(memo.Get(path), FileUtility::GetFileMd5Hash(path));
    EXPECT_FALSE(memo.Holds(path));
    ASSERT_TRUE(WriteText(path, "now here"));
    EXPECT_EQ(memo.Get(path), FileUtility::GetFileMd5Hash(path));
}

// What a build kept, a later one takes without reading the sources, unless
// a source was replaced, even by one of the same size and modification time.
TEST_F(SourceDigestMemoClock, ALaterBuildTakesTheKeptDigestsAndRereadsWhatChanged)
{
    const std::string same = folder_ + "/same.wav";
    const std::string replaced = folder_ + "/replaced.wav";
    ASSERT_TRUE(WriteText(same, "kept as it is"));
    ASSERT_TRUE(WriteText(replaced, "first take"));
    At(replaced, kSourceSettleNs + 1);
    const std::string memoFile = folder_ + "/memo.txt";
    {
        SourceDigestMemo memo;
        memo.Get(same);
        memo.Attach(memoFile);
        memo.Get(replaced);
        memo.Save();
    }
    // Rewritten in place with the old modification time, in a later tick of
    // the file system's clock, as any edit by hand is.
    const FileStamp taken = StampOf(replaced);
    const auto modified = std::filesystem::last_write_time(replaced);
    do {
        ASSERT_TRUE(WriteText(replaced, "other take"));
        std::filesystem::last_write_time(replaced, modified);
    } while (StampOf(replaced).ChangedNs == taken.ChangedNs);

    const std::unique_ptr<SourceDigestMemo> later = NextBuild(memoFile);
    EXPECT_TRUE(later->Holds(same));
    EXPECT_EQ(later->Get(same), FileUtility::GetFileMd5Hash(same));
    EXPECT_FALSE(later->Holds(replaced));
    EXPECT_EQ(later->Get(replaced), FileUtility::GetFileMd5Hash(replaced));
}

// A write in the clock tick after a read would leave the stamp as it was: a
// file read up to the settle time after its last change is recorded as
// recent, and the next build reads it again; one read later is taken by its
// stamp.
TEST_F(SourceDigestMemoClock, AFileReadWithinTheSettleTimeOfItsChangeIsReadAgainByTheNextBuild)
{
    const std::string path = folder_ + "/fresh.wav";
    ASSERT_TRUE(WriteText(path, "just written"));
    for (const auto& [afterChange, trusted] : {std::pair{std::int64_t{0}, false},
                                               {kSourceSettleNs, false},
                                               {kSourceSettleNs + 1, true},
                                               {5 * kSourceSettleNs, true}}) {
        At(path, afterChange);
        const std::string memoFile = Build({path});
        SourceDigestMemo::SetClockForTests(0);
        const std::unique_ptr<SourceDigestMemo> next = NextBuild(memoFile);
        EXPECT_EQ(next->Holds(path), trusted) << afterChange << " ns after the change";
        EXPECT_EQ(next->Get(path), FileUtility::GetFileMd5Hash(path));
        EXPECT_TRUE(next->Holds(path));
    }
}

// The bytes tell, not the stamp: a recent record whose file reads otherwise
// under the same stamp (as after a write in the same tick) gives the file's
// digest, and the memo then records that one.
TEST_F(SourceDigestMemoClock, ARecentRecordIsTakenOnlyWhenTheBytesStillGiveIt)
{
    const std::string path = folder_ + "/tick.wav";
    ASSERT_TRUE(WriteText(path, "second write"));
    const FileStamp s = StampOf(path);
    const std::string stale(32, 'a');
    const std::string fields = std::to_string(s.Device) + "\t" + std::to_string(s.Inode) + "\t"
                               + std::to_string(s.Size) + "\t" + std::to_string(s.ModifiedNs) + "\t"
                               + std::to_string(s.ChangedNs) + "\t" + path + "\n";
    const std::string recent = folder_ + "/recent.txt";
    ASSERT_TRUE(WriteText(recent, "QivSourceDigests 1\nrecent\t" + stale + "\t" + fields));
    const std::string digest = FileUtility::GetFileMd5Hash(path);

    At(path, 5 * kSourceSettleNs);
    std::unique_ptr<SourceDigestMemo> next = NextBuild(recent);
    EXPECT_FALSE(next->Holds(path));
    EXPECT_EQ(next->Get(path), digest);
    next->Save();
    next = NextBuild(next_);
    EXPECT_TRUE(next->Holds(path));
    EXPECT_EQ(next->Get(path), digest);

    // A settled record is the stamp's word; a foreign one gives nothing.
    const std::string settled = folder_ + "/settled.txt";
    ASSERT_TRUE(WriteText(settled, "QivSourceDigests 1\n" + stale + "\t" + fields));
    EXPECT_EQ(NextBuild(settled)->Get(path), stale);
    const std::string foreign = folder_ + "/foreign.txt";
    ASSERT_TRUE(WriteText(foreign, "QivSourceDigests 1\nnot a digest\t" + fields));
    EXPECT_FALSE(NextBuild(foreign)->Holds(path));
}

// A file is recorded with the kind of digest last asked of it: the other
// kind is never given in its place, and each is taken by the stamp once
// kept.
TEST_F(SourceDigestMemoClock, EachKindOfDigestIsGivenOnlyAsItself)
{
    const std::string path = folder_ + "/Music.ksfgunit";
    const std::string bytes = "<WorkUnit/>";
    ASSERT_TRUE(WriteText(path, bytes));
    Qivx::Sprock::QuickDigest expected;
    expected.Add(bytes);
    const std::string quick = "q" + expected.Hex();
    const std::string md5 = FileUtility::GetFileMd5Hash(path);
    At(path, 5 * kSourceSettleNs);
    const std::string memoFile = folder_ + "/kinds.txt";
    {
        SourceDigestMemo memo;
        memo.Attach(memoFile);
        EXPECT_EQ(memo.Get(path), md5);
        EXPECT_FALSE(memo.Holds(path, SourceDigestMemo::Kind::Quick));
        EXPECT_EQ(memo.Get(path, SourceDigestMemo::Kind::Quick), quick);
        memo.Save();
    }
    std::unique_ptr<SourceDigestMemo> next = NextBuild(memoFile);
    EXPECT_TRUE(next->Holds(path, SourceDigestMemo::Kind::Quick));
    EXPECT_FALSE(next->Holds(path));
    EXPECT_EQ(next->Get(path, SourceDigestMemo::Kind::Quick), quick);
    EXPECT_EQ(next->Get(path), md5);
    next->Save();
    next = NextBuild(next_);
    EXPECT_TRUE(next->Holds(path));
    EXPECT_EQ(next->Get(path), md5);
}

struct MemoFileState {
    FileStamp stamp;
    std::string bytes;
    bool operator==(const MemoFileState&) const = default;
};

void PrintTo(const MemoFileState& state, std::ostream* out)
{
    *out << "inode " << state.stamp.Inode << ", changed at " << state.stamp.ChangedNs << " ns, bytes:\n" << state.bytes;
}

MemoFileState StateOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {StampOf(file), std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}

// A build with nothing changed writes no memo file, however soon after the
// sources' last change each build runs: whether the first recorded them as
// recent or as settled, and whether the next confirms or upgrades them.
TEST_F(SourceDigestMemoClock, ABuildWithNothingChangedWritesNoMemoFile)
{
    const std::string a = folder_ + "/a.wav";
    const std::string b = folder_ + "/b.wav";
    ASSERT_TRUE(WriteText(a, "first source"));
    ASSERT_TRUE(WriteText(b, "second source"));
    const std::vector<std::int64_t> times{0, 1'000'000'000, 2'500'000'000, 5'000'000'000};
    for (const std::int64_t first : times) {
        At(b, first);
        const std::string memoFile = Build({a, b});
        for (const std::int64_t next : times) {
            if (next < first)
                continue;
            At(b, next);
            const std::unique_ptr<SourceDigestMemo> rebuild = NextBuild(memoFile);
            const MemoFileState before = StateOf(next_);
            EXPECT_EQ(rebuild->Get(a), FileUtility::GetFileMd5Hash(a));
            EXPECT_EQ(rebuild->Get(b), FileUtility::GetFileMd5Hash(b));
            rebuild->Save();
            EXPECT_EQ(StateOf(next_), before) << "built " << first << " ns and again " << next << " ns after";
        }
    }
}

} // namespace

namespace {

using CacheFile = SourceDigestMemo::CacheFile;

// What the cache wrote is taken only while the file still holds it; a file
// the cache never recorded is not vouched for. The records are kept in the
// memo file by their path from its folder, so that a copied project keeps
// them.
TEST(SourceDigestMemo, ACacheFileIsTakenOnlyWhileItHoldsWhatWasWritten)
{
    QTemporaryDir dir;
    const std::string cache = dir.path().toStdString() + "/Game_Cache";
    std::filesystem::create_directories(cache + "/PC");
    const std::string bank = cache + "/PC/Sheet.kwbTmp";
    ASSERT_TRUE(WriteText(bank, "AFS2 and the packed files"));
    {
        SourceDigestMemo memo;
        memo.Attach(cache + "/SourceDigests.txt");
        EXPECT_EQ(memo.CheckWritten(bank), CacheFile::Unrecorded);
        ASSERT_TRUE(memo.RecordWritten(bank));
        EXPECT_EQ(memo.CheckWritten(bank), CacheFile::Intact);
        EXPECT_EQ(memo.CheckWritten(cache + "/PC/Other.kwbTmp"), CacheFile::Unrecorded);
        memo.Save();
    }
    const std::string copy = dir.path().toStdString() + "/Copy_Cache";
    std::filesystem::copy(cache, copy, std::filesystem::copy_options::recursive);
    const std::string copied = copy + "/PC/Sheet.kwbTmp";

    // Each check as a later build makes it: a memo file of its own, beside
    // the cache files, read by a memo that has read nothing yet.
    int builds = 0;
    const auto check = [&] {
        const std::string memoFile = copy + "/SourceDigests" + std::to_string(++builds) + ".txt";
        std::filesystem::copy_file(copy + "/SourceDigests.txt", memoFile);
        SourceDigestMemo memo;
        memo.Attach(memoFile);
        return memo.CheckWritten(copied);
    };
    EXPECT_EQ(check(), CacheFile::Intact);
    // Read once there, the record takes the copy's stamp: the build after
    // takes the file without reading it.
    {
        std::filesystem::copy_file(copy + "/SourceDigests.txt", copy + "/Relocated.txt");
        SourceDigestMemo memo;
        memo.Attach(copy + "/Relocated.txt");
        EXPECT_FALSE(memo.HoldsWritten(copied));
        EXPECT_EQ(memo.CheckWritten(copied), CacheFile::Intact);
        memo.Save();
        std::filesystem::copy_file(copy + "/Relocated.txt", copy + "/Relocated2.txt");
        SourceDigestMemo after;
        after.Attach(copy + "/Relocated2.txt");
        EXPECT_TRUE(after.HoldsWritten(copied));
    }
    for (const auto& [damage, bytes] : {std::pair<const char*, std::string>{"empty", ""},
                                        {"truncated", "AFS2 and the"},
                                        {"other bytes of the same size", "AFS2 and the packed filez"}}) {
        ASSERT_TRUE(WriteText(copied, bytes));
        EXPECT_EQ(check(), CacheFile::Damaged) << damage;
    }
    std::filesystem::remove(copied);
    EXPECT_EQ(check(), CacheFile::Unrecorded);
}

// Ctrl+C or SIGTERM held back while a cache file is read for its digest (an
// hour's file takes a second): the read stops, nothing is recorded, and a
// file whose check was cut short is kept, not taken for a damaged one.
TEST(SourceDigestMemo, AHeldInterruptStopsTheReadAndKeepsTheCacheFile)
{
    QTemporaryDir dir;
    const std::string cache = dir.path().toStdString() + "/Game_Cache";
    std::filesystem::create_directories(cache + "/PC");
    const std::string bank = cache + "/PC/Sheet.kwbTmp";
    ASSERT_TRUE(WriteText(bank, "AFS2 and the packed files"));
    const auto held = [](const auto& work) {
        Qivx::Platform::InterruptDeferral deferral;
        std::raise(Qivx::Platform::TerminateSignal());
        work();
        EXPECT_EQ(Qivx::Platform::TakePendingInterrupt(), Qivx::Platform::TerminateSignal());
    };
    {
        SourceDigestMemo memo;
        memo.Attach(cache + "/SourceDigests.txt");
        held([&] { EXPECT_FALSE(memo.RecordWritten(bank)); });
        EXPECT_EQ(memo.CheckWritten(bank), CacheFile::Unrecorded);
        ASSERT_TRUE(memo.RecordWritten(bank));
        memo.Save();
    }
    // A copied cache: the stamps differ, so the check reads the file.
    const std::string copy = dir.path().toStdString() + "/Copy_Cache";
    std::filesystem::copy(cache, copy, std::filesystem::copy_options::recursive);
    SourceDigestMemo memo;
    memo.Attach(copy + "/SourceDigests.txt");
    held([&] { EXPECT_EQ(memo.CheckWritten(copy + "/PC/Sheet.kwbTmp"), CacheFile::Unrecorded); });
    EXPECT_EQ(memo.CheckWritten(copy + "/PC/Sheet.kwbTmp"), CacheFile::Intact);
}

} // namespace

namespace {

using CacheFile = SourceDigestMemo::CacheFile;

// A build's cue sheets each read the same sources and cache files and save
// the memo: the memo file is written once, when the batch closes, and each
// file's stamp is read as often as for one cue sheet. The next batch reads
// every stamp again, so a change between builds is seen.
TEST(SourceDigestMemo, ABatchWritesTheMemoOnceAndReadsEachFileOnce)
{
    QTemporaryDir dir;
    const std::string cache = dir.path().toStdString() + "/Game_Cache";
    std::filesystem::create_directories(cache);
    const std::vector<std::string> sources{cache + "/../a.wav", cache + "/../b.wav"};
    const std::vector<std::string> encoded{cache + "/a.zel", cache + "/b.zel"};
    for (const std::string& file : sources)
        ASSERT_TRUE(WriteText(file, "source " + file));
    for (const std::string& file : encoded)
        ASSERT_TRUE(WriteText(file, "encoded " + file));

    SourceDigestMemo::RecordActivityForTests(true);
    // A memo file each, as the memo files of one process are shared.
    const auto build = [&](const std::string& memoFile, int sheets) {
        const SourceDigestMemo::SaveBatch batch;
        for (int sheet = 0; sheet < sheets; ++sheet) {
            SourceDigestMemo memo;
            memo.Attach(memoFile);
            for (const std::string& file : sources)
                EXPECT_EQ(memo.Get(file), FileUtility::GetFileMd5Hash(file));
            for (const std::string& file : encoded) {
                if (sheet == 0) {
                    EXPECT_TRUE(memo.RecordWritten(file));
                }
                EXPECT_EQ(memo.CheckWritten(file), CacheFile::Intact) << file;
            }
            memo.Save();
            EXPECT_FALSE(std::filesystem::exists(memoFile)) << "written before the batch closed";
        }
    };
    build(cache + "/One.txt", 1);
    const SourceDigestMemo::Activity one = SourceDigestMemo::TakeActivityForTests();
    const std::string memoFile = cache + "/Five.txt";
    build(memoFile, 5);
    const SourceDigestMemo::Activity five = SourceDigestMemo::TakeActivityForTests();
    SourceDigestMemo::RecordActivityForTests(false);
    EXPECT_EQ(five.MemoWrites, 1);
    EXPECT_EQ(five.StampReads, one.StampReads);
    EXPECT_LE(five.MostStampReads(), 2);

    // A cache file changed since is not taken on the last batch's word.
    ASSERT_TRUE(WriteText(encoded[0], "other bytes"));
    const SourceDigestMemo::SaveBatch next;
    SourceDigestMemo memo;
    memo.Attach(memoFile);
    EXPECT_EQ(memo.CheckWritten(encoded[0]), CacheFile::Damaged);
    EXPECT_EQ(memo.CheckWritten(encoded[1]), CacheFile::Intact);
}

} // namespace

// A cache file of one name that another cue sheet's folder holds, as the
// cache recorded writing it, is that file's twin: linked at the new name it
// is taken there, its own record stays good for the next build, and a twin
// that changed after its record, or the file itself, is none.
TEST(SourceDigestMemo, AnIntactCacheFileOfTheSameNameElsewhereIsATwinThatALinkTakesWhole)
{
    using CacheFile = SourceDigestMemo::CacheFile;
    QTemporaryDir dir;
    const std::string cache = dir.path().toStdString() + "/Game_Cache";
    std::filesystem::create_directories(cache + "/WU_A");
    std::filesystem::create_directories(cache + "/WU_B");
    const std::string first = cache + "/WU_A/0123abcd.zel";
    const std::string second = cache + "/WU_B/0123abcd.zel";
    const std::string memoFile = cache + "/SourceDigests.txt";
    ASSERT_TRUE(WriteText(first, "encoded bytes"));
    {
        const SourceDigestMemo::SaveBatch batch;
        SourceDigestMemo memo;
        memo.Attach(memoFile);
        EXPECT_EQ(memo.IntactTwin(first), "");
        ASSERT_TRUE(memo.RecordWritten(first));
        EXPECT_EQ(memo.IntactTwin(first), "");
        EXPECT_EQ(memo.IntactTwin(cache + "/WU_B/other.zel"), "");
        ASSERT_EQ(memo.IntactTwin(second), first);
        std::string why;
        ASSERT_TRUE(Qivx::Platform::LinkOver(first, second, why)) << why;
        ASSERT_TRUE(memo.RecordCopy(second, first));
        EXPECT_EQ(memo.CheckWritten(second), CacheFile::Intact);
        memo.Save();
    }
    ASSERT_EQ(StampOf(first), StampOf(second));
    // No temporary name of the link is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache + "/WU_B"), {}), 1);
    {
        // The next build takes both names by their stamps alone.
        std::filesystem::copy_file(memoFile, cache + "/Next.txt");
        SourceDigestMemo next;
        next.Attach(cache + "/Next.txt");
        EXPECT_TRUE(next.HoldsWritten(first));
        EXPECT_TRUE(next.HoldsWritten(second));
    }
    // Rewritten after its record, the file is no twin of anything.
    std::filesystem::remove(second);
    ASSERT_TRUE(WriteText(first, "other bytes"));
    std::filesystem::copy_file(memoFile, cache + "/Later.txt");
    SourceDigestMemo later;
    later.Attach(cache + "/Later.txt");
    EXPECT_EQ(later.IntactTwin(second), "");
}

// A cache file that was linked into another folder, then removed with its
// link (a clean), and written again is a file of its own: it keeps its own
// record when a new file that took the removed one's number is linked in
// turn, in this process and in the next.
TEST(SourceDigestMemo, ANameWrittenAgainKeepsItsOwnStampWhenItsOldFilesNumberIsLinkedAgain)
{
    using CacheFile = SourceDigestMemo::CacheFile;
    QTemporaryDir dir;
    const std::string cache = dir.path().toStdString() + "/Game_Cache";
    std::filesystem::create_directories(cache + "/WU_A");
    std::filesystem::create_directories(cache + "/WU_B");
    const std::string memoFile = cache + "/SourceDigests.txt";
    const std::string first = cache + "/WU_A/0123abcd.zel";
    const auto put = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        return StampOf(path);
    };
    std::string why;
    SourceDigestMemo memo;
    memo.Attach(memoFile);
    const std::uint64_t removed = put(first, "encoded bytes").Inode;
    ASSERT_TRUE(memo.RecordWritten(first));
    ASSERT_TRUE(Qivx::Platform::LinkOver(first, cache + "/WU_B/0123abcd.zel", why)) << why;
    ASSERT_TRUE(memo.RecordCopy(cache + "/WU_B/0123abcd.zel", first));
    std::filesystem::remove(first);
    std::filesystem::remove(cache + "/WU_B/0123abcd.zel");
    // New files until one takes the removed file's number, as the encodes
    // after a clean do where the file system gives numbers again.
    std::string other;
    for (int i = 0; i < 20000 && other.empty(); ++i) {
        const std::string made = cache + "/WU_A/" + std::to_string(i) + ".zel";
        if (put(made, "other encoded bytes, longer").Inode == removed)
            other = made;
    }
    if (other.empty())
        GTEST_SKIP() << "the file system gave the removed file's number to no new file";
    ASSERT_TRUE(memo.RecordWritten(other));
    put(first, "encoded bytes");
    ASSERT_TRUE(memo.RecordWritten(first));
    ASSERT_TRUE(Qivx::Platform::LinkOver(other, cache + "/WU_B/other.zel", why)) << why;
    ASSERT_TRUE(memo.RecordCopy(cache + "/WU_B/other.zel", other));

    EXPECT_EQ(memo.CheckWritten(first), CacheFile::Intact);
    EXPECT_TRUE(memo.HoldsWritten(first));
    memo.Save();
    std::filesystem::copy_file(memoFile, cache + "/Next.txt");
    SourceDigestMemo next;
    next.Attach(cache + "/Next.txt");
    for (const std::string& name : {first, other, cache + "/WU_B/other.zel"})
        EXPECT_TRUE(next.HoldsWritten(name)) << name;
}

// Each new name of a linked cache file changes the status time of all its
// names: every one of them, however many links later, is saved with the
// stamp it has now, also after one name was removed and linked again, and
// a copy of its own beside them keeps its own.
TEST(SourceDigestMemo, EveryNameOfAFileLinkedManyTimesKeepsTheStampItHasNow)
{
    using CacheFile = SourceDigestMemo::CacheFile;
    QTemporaryDir dir;
    const std::string cache = dir.path().toStdString() + "/Game_Cache";
    const std::string memoFile = cache + "/SourceDigests.txt";
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        std::filesystem::create_directories(cache + "/WU_" + std::to_string(i));
        names.push_back(cache + "/WU_" + std::to_string(i) + "/0123abcd.zel");
    }
    ASSERT_TRUE(WriteText(names[0], "encoded bytes"));
    std::string why;
    {
        const SourceDigestMemo::SaveBatch batch;
        SourceDigestMemo memo;
        memo.Attach(memoFile);
        ASSERT_TRUE(memo.RecordWritten(names[0]));
        for (std::size_t i = 1; i + 1 < names.size(); ++i) {
            ASSERT_TRUE(Qivx::Platform::LinkOver(names[0], names[i], why)) << why;
            ASSERT_TRUE(memo.RecordCopy(names[i], names[0]));
        }
        // A copy at the last name: a file of its own.
        std::filesystem::copy_file(names[0], names[5]);
        ASSERT_TRUE(memo.RecordCopy(names[5], names[1]));
        std::filesystem::remove(names[2]);
        ASSERT_TRUE(Qivx::Platform::LinkOver(names[4], names[2], why)) << why;
        ASSERT_TRUE(memo.RecordCopy(names[2], names[4]));
        ASSERT_TRUE(Qivx::Platform::LinkOver(names[0], names[3], why)) << why;
        ASSERT_TRUE(memo.RecordCopy(names[3], names[0]));
        memo.Save();
    }
    std::filesystem::copy_file(memoFile, cache + "/Next.txt");
    SourceDigestMemo next;
    next.Attach(cache + "/Next.txt");
    for (const std::string& name : names) {
        EXPECT_TRUE(next.HoldsWritten(name)) << name;
        EXPECT_EQ(next.CheckWritten(name), CacheFile::Intact) << name;
    }
    EXPECT_NE(StampOf(names[5]).Inode, StampOf(names[0]).Inode);
}
