#include "build/encode/SourceDigestMemo.h"

#include <QTemporaryFile>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "framework/utilities/FileUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace {

constexpr const char* kHeader = "QivSourceDigests 1";
// A file changed this recently may change again within the clock's tick,
// which on some file systems is two seconds long.
std::atomic<std::int64_t> gSettledNs{3'000'000'000};

bool IsDigest(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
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

struct Entry {
    Platform::FileStamp Taken;
    std::string Digest;
    bool Kept = false;
};

// "digest, device, inode, size, modified, changed, path", tab-separated.
bool ParseLine(const std::string& line, std::string& path, Platform::FileStamp& stamp, std::string& digest)
{
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos)
        return false;
    digest = line.substr(0, tab);
    std::size_t at = tab + 1;
    if (!IsDigest(digest) || !ReadField(line, at, stamp.Device) || !ReadField(line, at, stamp.Inode)
        || !ReadField(line, at, stamp.Size) || !ReadField(line, at, stamp.ModifiedNs)
        || !ReadField(line, at, stamp.ChangedNs))
        return false;
    path = line.substr(at);
    return !path.empty();
}

} // namespace

struct SourceDigestMemo::Store {
    std::mutex Mutex;
    std::map<std::string, Entry> Entries;
    std::string File;
    bool Changed = false;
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
    std::ifstream in(std::filesystem::path(store.File), std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
        return;
    std::string path;
    std::string digest;
    while (std::getline(in, line)) {
        Platform::FileStamp stamp;
        if (ParseLine(line, path, stamp, digest))
            store.Entries.emplace(path, Entry{stamp, digest, true});
    }
}

} // namespace

SourceDigestMemo::SourceDigestMemo() : mStore(std::make_shared<Store>()) {}

void SourceDigestMemo::SetSettleTimeForTests(std::int64_t nanoseconds) { gSettledNs.store(nanoseconds); }

SourceDigestMemo::~SourceDigestMemo() = default;

bool SourceDigestMemo::Holds(const std::string& path)
{
    Platform::FileStamp now;
    if (!Platform::ReadFileStamp(path, now))
        return false;
    std::lock_guard lock(mStore->Mutex);
    const auto found = mStore->Entries.find(path);
    return found != mStore->Entries.end() && found->second.Taken == now;
}

std::string SourceDigestMemo::Get(const std::string& path)
{
    Platform::FileStamp before;
    const bool known = Platform::ReadFileStamp(path, before);
    if (known) {
        std::lock_guard lock(mStore->Mutex);
        const auto found = mStore->Entries.find(path);
        if (found != mStore->Entries.end() && found->second.Taken == before)
            return found->second.Digest;
    }
    const bool settled = Platform::FileClockNowNs() - before.ChangedNs > gSettledNs.load();
    std::string digest = SprockQt::FileUtility::GetFileMd5Hash(path);
    Platform::FileStamp after;
    if (known && IsDigest(digest) && Platform::ReadFileStamp(path, after) && after == before) {
        std::lock_guard lock(mStore->Mutex);
        mStore->Entries[path] = Entry{before, digest, settled};
        mStore->Changed = true;
    }
    return digest;
}

void SourceDigestMemo::Attach(const std::string& file)
{
    if (file.empty() || file == mStore->File)
        return;
    bool made = false;
    std::shared_ptr<Store> shared = SharedStore(file, made);
    std::scoped_lock lock(shared->Mutex, mStore->Mutex);
    if (made)
        ReadMemoFile(*shared);
    // What this memo read already is newer than the file's word.
    for (auto& [path, entry] : mStore->Entries)
        shared->Entries[path] = std::move(entry);
    shared->Changed = shared->Changed || !mStore->Entries.empty();
    mStore->Entries.clear();
    mStore = std::move(shared);
}

void SourceDigestMemo::Save()
{
    Store& store = *mStore;
    std::lock_guard lock(store.Mutex);
    if (store.File.empty() || !store.Changed)
        return;
    const std::filesystem::path target(store.File);
    std::error_code error;
    if (!std::filesystem::is_directory(target.parent_path(), error))
        return;
    std::string text = std::string(kHeader) + "\n";
    bool waiting = false;
    for (auto& [path, entry] : store.Entries) {
        Platform::FileStamp now;
        if (path.find_first_of("\t\n\r") != std::string::npos || !Platform::ReadFileStamp(path, now))
            continue;
        // A file read soon after it changed is read once more when it has
        // settled: from then on its stamp changes with any write.
        if (!entry.Kept && now == entry.Taken) {
            if (Platform::FileClockNowNs() - now.ChangedNs <= gSettledNs.load()) {
                waiting = true;
                continue;
            }
            const std::string again = SprockQt::FileUtility::GetFileMd5Hash(path);
            Platform::FileStamp after;
            entry.Kept = again == entry.Digest && Platform::ReadFileStamp(path, after) && after == now;
        }
        if (!entry.Kept)
            continue;
        const Platform::FileStamp& s = entry.Taken;
        text += entry.Digest + '\t' + std::to_string(s.Device) + '\t' + std::to_string(s.Inode) + '\t'
                + std::to_string(s.Size) + '\t' + std::to_string(s.ModifiedNs) + '\t' + std::to_string(s.ChangedNs)
                + '\t' + path + '\n';
    }
    store.Changed = waiting;
    // Written aside and renamed over the old one, so that a reader never
    // sees half a file.
    QTemporaryFile aside(QString::fromStdString(store.File + ".XXXXXX"));
    if (!aside.open()
        || aside.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())
        || !aside.flush())
        return;
    std::filesystem::rename(std::filesystem::path(aside.fileName().toStdString()), target, error);
    if (!error)
        aside.setAutoRemove(false);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
