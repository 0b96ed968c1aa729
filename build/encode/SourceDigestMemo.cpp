#include "build/encode/SourceDigestMemo.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "build/encode/PathWatch.h"
#include "build/encode/KfEncodeCacheUtility.h"
#include "platform/file/ReplacingFile.h"
#include "platform/file/ReadingFile.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace {

constexpr const char* kHeader = "QivSourceDigests 1";
// Leads the line of a digest read too soon after its file changed to be
// taken by the stamp alone. An older reader takes the word for a foreign
// digest and skips the line, which is the safe reading.
constexpr std::string_view kRecent = "recent\t";
// Leads the line of a file the cache wrote, followed by the fields of a
// digest's line. An older reader skips it as a line it does not know.
constexpr std::string_view kWritten = "written\t";
std::atomic<std::int64_t> gTestClockNs{0};

// The save batches open in the process, and the generation of the outermost
// one while it is open (0 otherwise): a record seen in that generation is
// taken without reading its stamp again.
std::mutex gBatchLock;
int gBatchDepth = 0;
std::uint64_t gLastGeneration = 0;
std::atomic<std::uint64_t> gOpenGeneration{0};
std::set<std::shared_ptr<SourceDigestMemo::Store>>* gPending = nullptr;

std::uint64_t OpenGeneration() { return gOpenGeneration.load(); }

std::mutex gActivityLock;
bool gRecordActivity = false;
SourceDigestMemo::Activity gActivity;

void NoteCacheFile(const std::string& path) { PathWatch::Note(PathWatch::Channel::CacheFiles, path); }

bool StatFile(const std::string& path, Platform::FileStamp& stamp)
{
    {
        std::lock_guard lock(gActivityLock);
        if (gRecordActivity)
            ++gActivity.StampReads[path];
    }
    return Platform::ReadFileStamp(path, stamp);
}

std::int64_t Now()
{
    const std::int64_t fixed = gTestClockNs.load();
    return fixed != 0 ? fixed : Platform::FileClockNowNs();
}

bool Settled(const Platform::FileStamp& stamp) { return Now() - stamp.ChangedNs > kSourceSettleNs; }

bool IsDigest(const std::string& text)
{
    const std::size_t from = text.size() == 33 && text.front() == 'q' ? 1 : 0;
    return text.size() == 32 + from && text.find_first_not_of("0123456789abcdefABCDEF", from) == std::string::npos;
}

SourceDigestMemo::Kind KindOf(const std::string& digest)
{
    return !digest.empty() && digest.front() == 'q' ? SourceDigestMemo::Kind::Quick : SourceDigestMemo::Kind::Md5;
}

std::string ReadDigest(const std::string& path, SourceDigestMemo::Kind kind)
{
    return kind == SourceDigestMemo::Kind::Quick ? KfEncodeCacheUtility::GetSourceFileQuickDigest(path)
                                                 : KfEncodeCacheUtility::GetSourceFileMd5Hash(path);
}

template <class Number>
bool ReadField(const std::string& line, std::size_t& at, Number& value)
{
    const std::size_t end = line.find('\t', at);
    if (end == std::string::npos)
        return false;
    const auto [stop, error] = std::from_chars(line.data() + at, line.data() + end, value);
    at = end + 1;
    return error == std::errc() && stop == line.data() + end;
}

bool ReadStamp(const std::string& line, std::size_t& at, Platform::FileStamp& stamp)
{
    return ReadField(line, at, stamp.Device) && ReadField(line, at, stamp.Inode) && ReadField(line, at, stamp.Size)
           && ReadField(line, at, stamp.ModifiedNs) && ReadField(line, at, stamp.ChangedNs);
}

// One line of the memo, appended in place: a memo of tens of thousands of
// lines made each line's parts as strings of their own, most of its write.
void AppendLine(std::string& text, std::string_view prefix, const std::string& digest, const Platform::FileStamp& s,
                const std::string& name)
{
    text += prefix;
    text += digest;
    text += '\t';
    char digits[24];
    const auto put = [&](auto value) {
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text.append(digits, end);
        text.push_back('\t');
    };
    put(s.Device);
    put(s.Inode);
    put(s.Size);
    put(s.ModifiedNs);
    put(s.ChangedNs);
    text += name;
    text += '\n';
}

struct Entry {
    Platform::FileStamp Taken;
    std::string Digest;
    // Read once the file had settled: the stamp alone vouches for it.
    bool Kept = false;
    // Read by this process, which takes it while the stamp holds.
    bool Read = false;
    // The batch in which the stamp was last found as taken.
    std::uint64_t SeenIn = 0;

    bool Records(const Platform::FileStamp& stamp, const std::string& digest) const
    {
        return Taken == stamp && Digest == digest;
    }
};

// "[recent,] digest, device, inode, size, modified, changed, path",
// tab-separated.
bool ParseLine(const std::string& line, std::string& path, Entry& entry)
{
    const bool recent = line.compare(0, kRecent.size(), kRecent) == 0;
    const std::size_t start = recent ? kRecent.size() : 0;
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string::npos)
        return false;
    entry.Digest = line.substr(start, tab - start);
    entry.Kept = !recent;
    std::size_t at = tab + 1;
    if (!IsDigest(entry.Digest) || !ReadStamp(line, at, entry.Taken))
        return false;
    path = line.substr(at);
    return !path.empty();
}

// A file the cache wrote: its digest then, and its stamp when that was
// taken, which vouches for it while it stays: no one but the cache writes
// there, and any write changes the stamp.
struct LinkGroup;
// Which names of one file a record shares its stamp with. A copy of a
// record is not one of those names: copying leaves it out, and assigning
// keeps the target's own.
struct LinkMembership {
    LinkGroup* Group = nullptr;
    // The group's version the record last took.
    std::uint64_t Version = 0;
    LinkMembership() = default;
    LinkMembership(const LinkMembership&) {}
    LinkMembership& operator=(const LinkMembership&) { return *this; }
};

struct WrittenFile {
    Platform::FileStamp Taken;
    std::string Digest;
    std::uint64_t SeenIn = 0;
    LinkMembership Link;
    bool operator==(const WrittenFile& other) const { return Taken == other.Taken && Digest == other.Digest; }
};

// The names this process gave one file. A new name changes the stamp of
// every name: the group keeps it once, and each name takes it when it is
// next looked at, so that linking a file into thousands of folders costs
// one step a link, not one a name.
struct LinkGroup {
    WrittenFile Now;
    std::uint64_t Version = 0;
    std::vector<WrittenFile*> Names;
};

void TakeGroupStamp(WrittenFile& written)
{
    const LinkGroup* group = written.Link.Group;
    if (group == nullptr || written.Link.Version == group->Version)
        return;
    written.Taken = group->Now.Taken;
    written.Digest = group->Now.Digest;
    written.SeenIn = group->Now.SeenIn;
    written.Link.Version = group->Version;
}

// Each name keeps the stamp it has and no longer follows the group's.
void LeaveGroup(WrittenFile& written)
{
    LinkGroup* group = written.Link.Group;
    if (group == nullptr)
        return;
    TakeGroupStamp(written);
    group->Names.erase(std::find(group->Names.begin(), group->Names.end(), &written));
    written.Link.Group = nullptr;
}

// Every name keeps the stamp it has: the file they named is gone.
void DissolveGroup(LinkGroup& group)
{
    for (WrittenFile* written : group.Names) {
        TakeGroupStamp(*written);
        written->Link.Group = nullptr;
    }
    group.Names.clear();
}

void JoinGroup(LinkGroup& group, WrittenFile& written)
{
    if (written.Link.Group == &group)
        return;
    LeaveGroup(written);
    group.Names.push_back(&written);
    written.Link.Group = &group;
    written.Link.Version = group.Version;
}

bool ParseWrittenLine(const std::string& line, std::string& path, WrittenFile& file)
{
    if (line.compare(0, kWritten.size(), kWritten) != 0)
        return false;
    const std::size_t tab = line.find('\t', kWritten.size());
    if (tab == std::string::npos)
        return false;
    file.Digest = line.substr(kWritten.size(), tab - kWritten.size());
    std::size_t at = tab + 1;
    if (!IsDigest(file.Digest) || !ReadStamp(line, at, file.Taken))
        return false;
    path = line.substr(at);
    return !path.empty();
}

// Far more lines than any project's materials give.
constexpr std::uint64_t kMostMemoBytes = std::uint64_t{256} << 20;

std::string ReadWholeFile(const std::string& file, std::string* problem = nullptr)
{
    std::string bytes;
    std::string error;
    Platform::ReadFailure failure = Platform::ReadFailure::None;
    if (!Platform::ReadWholeFile(file, kMostMemoBytes, bytes, error, &failure) && problem != nullptr
        && failure != Platform::ReadFailure::Missing)
        *problem = error;
    return bytes;
}

} // namespace

struct SourceDigestMemo::Store {
    std::mutex Mutex;
    std::map<std::string, Entry> Entries;
    // Keyed as WrittenKey gives.
    std::map<std::string, WrittenFile> Written;
    // The key of a recorded file by its name alone, for twins in other folders.
    std::map<std::string, std::string> Twins;
    bool TwinsIndexed = false;
    // The names this process gave one file (by device and inode), which
    // share its stamp; entries of Written, which none leave.
    std::map<std::pair<std::uint64_t, std::uint64_t>, LinkGroup> Linked;
    std::string File;
    std::string ReadProblem;
    // A digest or a stamp differs from what the memo file holds.
    bool Changed = false;

    // What this process read, joined with what was recorded: a record that
    // the reading confirms stays as it is.
    void Take(const std::string& path, Entry entry)
    {
        const auto found = Entries.find(path);
        if (found != Entries.end() && found->second.Records(entry.Taken, entry.Digest)) {
            found->second.Kept = found->second.Kept || entry.Kept;
            found->second.Read = found->second.Read || entry.Read;
            found->second.SeenIn = std::max(found->second.SeenIn, entry.SeenIn);
            return;
        }
        Entries[path] = std::move(entry);
        Changed = true;
    }

    std::string Folder() const
    {
        const std::size_t slash = File.rfind('/');
        return slash == std::string::npos ? std::string() : File.substr(0, slash + 1);
    }
    std::string WrittenKey(const std::string& path) const
    {
        const std::string folder = Folder();
        return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                       && path[folder.size()] != '/'
                   ? path.substr(folder.size())
                   : path;
    }
    WrittenFile* FindWritten(const std::string& path)
    {
        const auto found = Written.find(WrittenKey(path));
        if (found == Written.end())
            return nullptr;
        TakeGroupStamp(found->second);
        return &found->second;
    }
    // The record of `key`, made when there is none.
    WrittenFile& WrittenAt(const std::string& key)
    {
        WrittenFile& written = Written[key];
        TakeGroupStamp(written);
        return written;
    }
    // The digest of a record whose stamp was found as taken in the open
    // batch, which holds for the rest of it.
    const std::string* SeenDigest(const std::string& path, std::uint64_t batch, SourceDigestMemo::Kind kind) const
    {
        if (batch == 0)
            return nullptr;
        const auto found = Entries.find(path);
        return found != Entries.end() && found->second.SeenIn == batch &&
                       (found->second.Kept || found->second.Read) && KindOf(found->second.Digest) == kind
                   ? &found->second.Digest
                   : nullptr;
    }
    std::string WrittenPath(const std::string& key) const
    {
        return key.front() == '/' ? key : Folder() + key;
    }
    static std::string NameOf(const std::string& path)
    {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    void IndexTwin(const std::string& key)
    {
        if (TwinsIndexed)
            Twins[NameOf(key)] = key;
    }
};

namespace {

// The stores of the memo files attached in this process; they live until it
// ends, so that each cue sheet's and target's step finds the others' digests.
std::shared_ptr<SourceDigestMemo::Store> SharedStore(const std::string& file, bool& made)
{
    static std::mutex lock;
    static auto* stores = new std::map<std::string, std::shared_ptr<SourceDigestMemo::Store>>;
    std::lock_guard guard(lock);
    std::shared_ptr<SourceDigestMemo::Store>& store = (*stores)[file];
    made = store == nullptr;
    if (made) {
        store = std::make_shared<SourceDigestMemo::Store>();
        store->File = file;
    }
    return store;
}

void ReadMemoFile(SourceDigestMemo::Store& store)
{
    std::istringstream in(ReadWholeFile(store.File, &store.ReadProblem));
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
        return;
    std::string path;
    while (std::getline(in, line)) {
        Entry entry;
        WrittenFile written;
        if (ParseWrittenLine(line, path, written))
            store.Written.emplace(path, std::move(written));
        else if (ParseLine(line, path, entry))
            store.Entries.emplace(path, std::move(entry));
    }
}

// Writes the store's file when what it records changed. A record seen in
// the batch `seen` (0: none) is known to be there as recorded.
void WriteMemoFile(SourceDigestMemo::Store& store, std::uint64_t seen)
{
    std::lock_guard lock(store.Mutex);
    if (store.File.empty() || !store.Changed)
        return;
    const std::filesystem::path target(store.File);
    std::error_code error;
    if (!std::filesystem::is_directory(target.parent_path(), error))
        return;
    std::string text = std::string(kHeader) + "\n";
    // A line cannot hold a path with a tab or a line break.
    const auto lineSafe = [](const std::string& part) { return part.find_first_of("\t\n\r") == std::string::npos; };
    const auto there = [seen](const std::string& path, std::uint64_t seenIn, const Platform::FileStamp& taken,
                              Platform::FileStamp& now) {
        if (seen != 0 && seenIn == seen) {
            now = taken;
            return true;
        }
        return StatFile(path, now);
    };
    for (auto& [path, entry] : store.Entries) {
        Platform::FileStamp now;
        if (!lineSafe(path) || !there(path, entry.SeenIn, entry.Taken, now))
            continue;
        // A recent file that has settled since is read once more, so that
        // the next build need not: from then on its stamp changes with any
        // write.
        if (!entry.Kept && now == entry.Taken && Settled(now)) {
            // Read again in blocks: a build that is being ended keeps the
            // record it had.
            std::string again = ReadDigest(path, KindOf(entry.Digest));
            Platform::FileStamp after;
            if (IsDigest(again) && StatFile(path, after) && after == now) {
                entry.Digest = std::move(again);
                entry.Kept = true;
            }
        }
        AppendLine(text, entry.Kept ? std::string_view() : kRecent, entry.Digest, entry.Taken, path);
    }
    for (auto& [key, written] : store.Written) {
        TakeGroupStamp(written);
        Platform::FileStamp now;
        if (!lineSafe(key) || !there(store.WrittenPath(key), written.SeenIn, written.Taken, now))
            continue;
        AppendLine(text, kWritten, written.Digest, written.Taken, key);
    }
    // Another run may have written the same already.
    if (ReadWholeFile(store.File) == text) {
        store.Changed = false;
        return;
    }
    // Written aside and renamed over the old one, so that a reader never
    // sees half a file; a link at the memo's name is replaced.
    Platform::ReplacingFile aside(store.File);
    if (aside.Open() && aside.Write(text.data(), text.size()) && aside.Commit()) {
        store.Changed = false;
        std::lock_guard count(gActivityLock);
        if (gRecordActivity)
            ++gActivity.MemoWrites;
    }
}

} // namespace

SourceDigestMemo::SourceDigestMemo() : mStore(std::make_shared<Store>()) {}

void SourceDigestMemo::SetClockForTests(std::int64_t nanoseconds) { gTestClockNs.store(nanoseconds); }

SourceDigestMemo::~SourceDigestMemo() = default;

bool SourceDigestMemo::Holds(const std::string& path, Kind kind)
{
    const std::uint64_t batch = OpenGeneration();
    // The stamp is read under the lock, so that threads asking about one
    // file at once read it once.
    std::lock_guard lock(mStore->Mutex);
    if (mStore->SeenDigest(path, batch, kind) != nullptr)
        return true;
    Platform::FileStamp now;
    if (!StatFile(path, now))
        return false;
    const auto found = mStore->Entries.find(path);
    if (found == mStore->Entries.end() || found->second.Taken != now || !(found->second.Kept || found->second.Read) ||
        KindOf(found->second.Digest) != kind)
        return false;
    found->second.SeenIn = batch;
    return true;
}

std::string SourceDigestMemo::Get(const std::string& path, Kind kind)
{
    const std::uint64_t batch = OpenGeneration();
    Platform::FileStamp before;
    bool known = false;
    {
        std::lock_guard lock(mStore->Mutex);
        if (const std::string* seen = mStore->SeenDigest(path, batch, kind))
            return *seen;
        known = StatFile(path, before);
        const auto found = mStore->Entries.find(path);
        if (known && found != mStore->Entries.end() && found->second.Taken == before
            && (found->second.Kept || found->second.Read) && KindOf(found->second.Digest) == kind) {
            found->second.SeenIn = batch;
            return found->second.Digest;
        }
    }
    const bool settled = Settled(before);
    std::string digest = ReadDigest(path, kind);
    Platform::FileStamp after;
    if (known && IsDigest(digest) && StatFile(path, after) && after == before) {
        std::lock_guard lock(mStore->Mutex);
        mStore->Take(path, Entry{before, digest, settled, true, batch});
    }
    return digest;
}

void SourceDigestMemo::Attach(const std::string& file)
{
    if (file.empty() || file == mStore->File)
        return;
    bool made = false;
    std::shared_ptr<Store> shared = SharedStore(file, made);
    // The store left goes after the lock on its mutex, not under it.
    const std::shared_ptr<Store> left = mStore;
    std::scoped_lock lock(shared->Mutex, left->Mutex);
    if (made)
        ReadMemoFile(*shared);
    // What this memo read already is newer than the file's word.
    for (auto& [path, entry] : mStore->Entries)
        shared->Take(path, std::move(entry));
    for (auto& [key, written] : mStore->Written) {
        TakeGroupStamp(written);
        WrittenFile& into = shared->WrittenAt(shared->WrittenKey(mStore->WrittenPath(key)));
        if (!(into == written)) {
            into = std::move(written);
            shared->Changed = true;
        }
    }
    mStore->Entries.clear();
    mStore->Written.clear();
    mStore->Linked.clear();
    mStore = std::move(shared);
}

bool SourceDigestMemo::IsAttached() const
{
    std::lock_guard lock(mStore->Mutex);
    return !mStore->File.empty();
}

bool SourceDigestMemo::RecordWritten(const std::string& path)
{
    NoteCacheFile(path);
    Platform::FileStamp before;
    if (!StatFile(path, before))
        return false;
    // An hour's encoded file takes a second to read: a build that is being
    // ended leaves it unrecorded, to be read by the next one.
    const std::string digest = KfEncodeCacheUtility::GetSourceFileMd5Hash(path);
    Platform::FileStamp after;
    if (!IsDigest(digest) || !StatFile(path, after) || after != before)
        return false;
    return TakeWritten(path, before, digest);
}

bool SourceDigestMemo::RecordWritten(const std::string& path, const std::string& digest)
{
    NoteCacheFile(path);
    Platform::FileStamp now;
    return IsDigest(digest) && StatFile(path, now) && TakeWritten(path, now, digest);
}

bool SourceDigestMemo::TakeWritten(const std::string& path, const Platform::FileStamp& stamp, const std::string& digest)
{
    std::lock_guard lock(mStore->Mutex);
    const std::string key = mStore->WrittenKey(path);
    WrittenFile& written = mStore->WrittenAt(key);
    const WrittenFile now{stamp, digest, OpenGeneration(), {}};
    if (!(written == now))
        mStore->Changed = true;
    // A file written whole is a file of its own, no longer a name of the
    // one whose names it shared.
    LeaveGroup(written);
    written = now;
    mStore->IndexTwin(key);
    return true;
}

std::string SourceDigestMemo::WrittenDigest(const std::string& path)
{
    if (CheckWritten(path) != CacheFile::Intact)
        return {};
    std::lock_guard lock(mStore->Mutex);
    const WrittenFile* written = mStore->FindWritten(path);
    return written != nullptr ? written->Digest : std::string();
}

std::string SourceDigestMemo::IntactTwin(const std::string& path)
{
    const std::uint64_t batch = OpenGeneration();
    std::lock_guard lock(mStore->Mutex);
    if (mStore->File.empty())
        return {};
    if (!mStore->TwinsIndexed) {
        mStore->TwinsIndexed = true;
        for (const auto& [key, written] : mStore->Written)
            mStore->IndexTwin(key);
    }
    const auto twin = mStore->Twins.find(Store::NameOf(path));
    if (twin == mStore->Twins.end())
        return {};
    const std::string twinPath = mStore->WrittenPath(twin->second);
    WrittenFile* written = mStore->FindWritten(twinPath);
    if (written == nullptr || twinPath == path || mStore->WrittenKey(path) == twin->second)
        return {};
    Platform::FileStamp now;
    if ((batch == 0 || written->SeenIn != batch) && (!StatFile(twinPath, now) || written->Taken != now))
        return {};
    written->SeenIn = batch;
    return twinPath;
}

bool SourceDigestMemo::RecordCopy(const std::string& path, const std::string& twin)
{
    NoteCacheFile(path);
    Platform::FileStamp twinNow;
    Platform::FileStamp copy;
    if (!StatFile(path, copy))
        return false;
    std::lock_guard lock(mStore->Mutex);
    WrittenFile* source = mStore->FindWritten(twin);
    if (source == nullptr)
        return false;
    // A second name of the recorded file is that file: the twin need not
    // be looked at again.
    const bool named = copy.Device == source->Taken.Device && copy.Inode == source->Taken.Inode;
    if (!named && !StatFile(twin, twinNow))
        return false;
    if (named)
        twinNow = copy;
    const bool linked = copy.Device == twinNow.Device && copy.Inode == twinNow.Inode;
    if (linked) {
        // A new name changes only the file's status time: the bytes are
        // those recorded while the rest of the stamp holds.
        const Platform::FileStamp& was = source->Taken;
        if (was.Device != copy.Device || was.Inode != copy.Inode || was.Size != copy.Size ||
            was.ModifiedNs != copy.ModifiedNs)
            return false;
    } else if (source->Taken != twinNow) {
        // Changed while it was copied, the copy holds what no record vouches for.
        return false;
    }
    const std::string key = mStore->WrittenKey(path);
    WrittenFile& record = mStore->WrittenAt(key);
    LinkGroup& group = mStore->Linked[{copy.Device, copy.Inode}];
    if (linked) {
        // Names that the twin is not among are those of a file that had
        // this number before and is gone.
        if (source->Link.Group != &group) {
            DissolveGroup(group);
            JoinGroup(group, *source);
        }
    } else {
        // A new file that took the number of one this process named before.
        DissolveGroup(group);
    }
    JoinGroup(group, record);
    const WrittenFile now{copy, source->Digest, OpenGeneration(), {}};
    if (!(group.Now == now) || !(record == now))
        mStore->Changed = true;
    group.Now = now;
    ++group.Version;
    // The names before it were indexed when they were recorded.
    mStore->IndexTwin(key);
    return true;
}

void SourceDigestMemo::NoteStamps(const std::vector<std::pair<std::string, Platform::FileStamp>>& stamps)
{
    const std::uint64_t batch = OpenGeneration();
    if (batch == 0)
        return;
    std::lock_guard lock(mStore->Mutex);
    const std::string folder = mStore->Folder();
    if (folder.empty())
        return;
    // A listing comes in the order of its paths, as the records keep theirs
    // below the folder: one walk along both, without a key made for each
    // file (a build's end lists tens of thousands).
    auto record = mStore->Written.begin();
    std::string_view last;
    for (const auto& [path, stamp] : stamps) {
        if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] == '/')
            continue;
        const std::string_view key = std::string_view(path).substr(folder.size());
        if (key < last)
            record = mStore->Written.begin();
        last = key;
        while (record != mStore->Written.end() && std::string_view(record->first) < key)
            ++record;
        if (record == mStore->Written.end() || record->first != key)
            continue;
        TakeGroupStamp(record->second);
        if (record->second.Taken == stamp)
            record->second.SeenIn = batch;
    }
}

bool SourceDigestMemo::HoldsWritten(const std::string& path)
{
    NoteCacheFile(path);
    const std::uint64_t batch = OpenGeneration();
    std::lock_guard lock(mStore->Mutex);
    WrittenFile* written = mStore->FindWritten(path);
    if (written == nullptr)
        return false;
    if (batch != 0 && written->SeenIn == batch)
        return true;
    Platform::FileStamp now;
    if (!StatFile(path, now) || written->Taken != now)
        return false;
    written->SeenIn = batch;
    return true;
}

SourceDigestMemo::CacheFile SourceDigestMemo::CheckWritten(const std::string& path)
{
    NoteCacheFile(path);
    const std::uint64_t batch = OpenGeneration();
    WrittenFile expected;
    Platform::FileStamp now;
    {
        std::lock_guard lock(mStore->Mutex);
        WrittenFile* written = mStore->FindWritten(path);
        if (written == nullptr)
            return CacheFile::Unrecorded;
        if (batch != 0 && written->SeenIn == batch)
            return CacheFile::Intact;
        if (!StatFile(path, now))
            return CacheFile::Unrecorded;
        if (now == written->Taken) {
            written->SeenIn = batch;
            return CacheFile::Intact;
        }
        expected = *written;
    }
    // A size that differs needs no reading. A read cut short by an
    // interrupt says nothing of the file, which is kept.
    if (now.Size != expected.Taken.Size)
        return CacheFile::Damaged;
    const std::string digest = KfEncodeCacheUtility::GetSourceFileMd5Hash(path);
    if (digest.empty() && KfEncodeCacheUtility::IsBuildInterrupted())
        return CacheFile::Unrecorded;
    if (digest != expected.Digest)
        return CacheFile::Damaged;
    // The same bytes under another stamp, as in a copied cache: the record
    // takes the stamp, so that the next build need not read the file.
    Platform::FileStamp after;
    if (StatFile(path, after) && after == now) {
        std::lock_guard lock(mStore->Mutex);
        WrittenFile& written = mStore->WrittenAt(mStore->WrittenKey(path));
        if (written.Digest == expected.Digest && !(written.Taken == now)) {
            written.Taken = now;
            written.SeenIn = batch;
            mStore->Changed = true;
        }
    }
    return CacheFile::Intact;
}

std::string SourceDigestMemo::TakeReadProblem()
{
    std::lock_guard lock(mStore->Mutex);
    return std::exchange(mStore->ReadProblem, std::string());
}

void SourceDigestMemo::Save()
{
    {
        std::lock_guard lock(gBatchLock);
        if (gBatchDepth > 0) {
            gPending->insert(mStore);
            return;
        }
    }
    WriteMemoFile(*mStore, 0);
}

SourceDigestMemo::SaveBatch::SaveBatch()
{
    std::lock_guard lock(gBatchLock);
    if (gBatchDepth++ == 0) {
        if (gPending == nullptr)
            gPending = new std::set<std::shared_ptr<Store>>;
        gOpenGeneration.store(++gLastGeneration);
    }
}

SourceDigestMemo::SaveBatch::~SaveBatch()
{
    std::set<std::shared_ptr<Store>> pending;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(gBatchLock);
        if (--gBatchDepth > 0)
            return;
        generation = gOpenGeneration.exchange(0);
        pending.swap(*gPending);
    }
    for (const std::shared_ptr<Store>& store : pending)
        WriteMemoFile(*store, generation);
}

void SourceDigestMemo::RecordActivityForTests(bool on)
{
    std::lock_guard lock(gActivityLock);
    gRecordActivity = on;
    gActivity = {};
}

int SourceDigestMemo::Activity::MostStampReads() const
{
    int most = 0;
    for (const auto& [path, reads] : StampReads)
        most = std::max(most, reads);
    return most;
}

SourceDigestMemo::Activity SourceDigestMemo::TakeActivityForTests()
{
    std::lock_guard lock(gActivityLock);
    return std::exchange(gActivity, {});
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
