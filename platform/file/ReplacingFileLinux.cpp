#include "platform/file/ReplacingFile.h"

#include "platform/file/FileLock.h"
#include "platform/file/TestFaultSlot.h"
#include "platform/signal/Interrupts.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Qivx::Platform {

namespace {

TestFaultSlot<WriteFaultForTests> gFault;
TestFaultSlot<FolderSyncFaultForTests> gFolderSyncFault;
TestFaultSlot<RenameFaultForTests> gRenameFault;
TestFaultSlot<FlushFaultForTests> gFlushFault;

std::atomic<unsigned long long> gFileSyncs{0};
std::atomic<unsigned long long> gFileSystemFlushes{0};
std::atomic<unsigned long long> gFolderSyncs{0};
std::atomic<unsigned long long> gFilesPlaced{0};
std::atomic<unsigned long long> gPlacedByRename{0};

thread_local FolderSyncBatch* gBatch = nullptr;
thread_local DeferredCommits* gDeferred = nullptr;

// The files this process's writes still use, by device and inode.
std::mutex gInUseLock;
std::multiset<std::pair<unsigned long long, unsigned long long>> gInUse;

bool InUseHere(const struct stat& status)
{
    std::lock_guard<std::mutex> guard(gInUseLock);
    return gInUse.count({static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)}) != 0;
}

// Hidden, and marked as this program's: no user names a file so by chance.
constexpr const char* kTemporaryMark = ".qkf-part";

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The final name of which `entry` is a temporary name as
// TemporaryNameBeside makes it; nothing for any other name. The process id
// in it tells nothing of who still uses the file: ids come back.
std::optional<std::string> SplitTemporaryName(const std::string& entry)
{
    const std::size_t mark = entry.rfind(kTemporaryMark);
    if (entry.empty() || entry.front() != '.' || mark == std::string::npos || mark < 2)
        return std::nullopt;
    const std::string rest = entry.substr(mark + std::strlen(kTemporaryMark));
    const std::size_t dash = rest.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dash == std::string::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)))
        return std::nullopt;
    return entry.substr(1, mark - 1);
}

// Whether `entry` is a temporary name of one of the file names `names`.
bool IsTemporaryNameOf(const std::string& entry, const std::set<std::string>& names)
{
    const auto split = SplitTemporaryName(entry);
    return split && names.count(*split) != 0;
}

// A fault set for tests on the folder's sync: told it, and true, `error`
// saying why, where it fails the sync.
bool FolderSyncFaulted(const std::string& folder, std::string& error)
{
    const auto fault = gFolderSyncFault.For(folder);
    if (!fault)
        return false;
    if (fault->seen)
        fault->seen(folder);
    if (fault->error == 0)
        return false;
    error = "\"" + folder + "\" cannot be synced: " + SystemErrorText(fault->error);
    return true;
}

bool SyncFolderNow(const std::string& folder, std::string& error)
{
    if (FolderSyncFaulted(folder, error))
        return false;
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int failure = descriptor < 0 ? errno : 0;
    if (descriptor >= 0)
        gFolderSyncs.fetch_add(1);
    while (descriptor >= 0 && ::fsync(descriptor) != 0) {
        // A file system that keeps no folder to sync has nothing to lose.
        if (errno != EINTR) {
            failure = errno == EINVAL || errno == EROFS ? 0 : errno;
            break;
        }
    }
    if (descriptor >= 0)
        ::close(descriptor);
    if (failure == 0)
        return true;
    error = "\"" + folder + "\" cannot be synced: " + SystemErrorText(failure);
    return false;
}

// One flush of the whole file system that holds the open file: every
// file's data and every name written there reaches the disk. 0, or why not.
int FlushFileSystem(int descriptor)
{
    gFileSystemFlushes.fetch_add(1);
    while (::syncfs(descriptor) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// The folders of one file system, by one flush of it: a fault set for any
// of them fails the flush, and each is told to it.
bool FlushFolders(const std::vector<std::string>& folders, std::string& error)
{
    for (const std::string& folder : folders)
        if (FolderSyncFaulted(folder, error))
            return false;
    const int descriptor = ::open(folders.front().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int failure = descriptor < 0 ? errno : FlushFileSystem(descriptor);
    if (descriptor >= 0)
        ::close(descriptor);
    if (failure == 0)
        return true;
    error = "\"" + folders.front() + "\" cannot be synced: " + SystemErrorText(failure);
    return false;
}

std::string DescriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// Tasks on a thread of their own, in order, so that the caller does not
// wait for them. `Post` refuses a task when too many wait or no thread can be
// had: the caller then does without.
class FileTasks {
public:
    explicit FileTasks(std::size_t mostWaiting) : mostWaiting_(mostWaiting) {}

    bool Post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (waiting_.size() >= mostWaiting_ || !Start())
                return false;
            waiting_.push_back(std::move(task));
        }
        wake_.notify_one();
        return true;
    }

private:
    // Under the lock.
    bool Start()
    {
        if (started_)
            return true;
        try {
            std::thread([this] { Run(); }).detach();
            started_ = true;
        } catch (const std::system_error&) {
            // No thread to spare.
        }
        return started_;
    }

    void Run()
    {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return !waiting_.empty(); });
            std::function<void()> task = std::move(waiting_.front());
            waiting_.pop_front();
            guard.unlock();
            task();
            guard.lock();
        }
    }

    const std::size_t mostWaiting_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> waiting_;
    bool started_ = false;
};

// Putting a file in place of a large one makes the rename wait while the
// system releases the old file's blocks: tens of milliseconds for tens of
// megabytes where the disk is told of every freed block, most of it waiting
// on the disk. A descriptor held on the old file across the rename moves
// that release to the descriptor's close, which a thread of its own makes
// once the new file is in place. An ended process closes what is left.
constexpr long long kReleasedAsideBytes = 1 << 20;

// Never destroyed: their threads may still wait on them while the process
// ends.
FileTasks& Releaser()
{
    static FileTasks* releaser = new FileTasks(64);
    return *releaser;
}

// A sync waits for everything written since the one before, however early
// the system was asked to start on it: where the disk holds written data in
// a cache of its own, each sync waits while that cache is emptied. Syncs on
// a thread of their own while the file is still being written leave the
// last one little to wait for. Small files are synced once, at the end.
constexpr long long kEarlySyncBytes = 1 << 19;
// What may be written and not yet synced before a write waits for the disk:
// at a disk's hundred or more megabytes a second, a third of a second.
constexpr long long kUnsyncedBytes = 32LL << 20;

// Writes of a few pages each cost the file system several times what one
// large write of the same bytes costs (each leaves small page blocks behind,
// and the next one starts in the middle of a page); writes of a quarter of a
// megabyte or more cost as much as one.
constexpr std::size_t kGatheredBytes = 1 << 18;

FileTasks& Syncer()
{
    static FileTasks* syncer = new FileTasks(64);
    return *syncer;
}

// The files waiting in a group to take their names, by the folder (its
// device and inode) and the name they take, with the path that opens each
// for reading: its descriptor's, or its temporary name's.
struct WaitingFile {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    std::string opening;
    const void* owner = nullptr;
};
std::mutex gWaitingLock;
std::vector<WaitingFile> gWaiting;

bool FolderIdentity(const std::string& path, dev_t& device, ino_t& inode)
{
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0)
        return false;
    device = folder.st_dev;
    inode = folder.st_ino;
    return true;
}

} // namespace

int OpenWaitingForReading(const std::string& path, bool& waits)
{
    waits = false;
    {
        std::lock_guard<std::mutex> guard(gWaitingLock);
        if (gWaiting.empty())
            return -1;
    }
    dev_t device = 0;
    ino_t inode = 0;
    if (!FolderIdentity(path, device, inode))
        return -1;
    const std::string name = BaseNameOf(path);
    // Under the lock: the file's descriptor stays open while it is listed.
    std::lock_guard<std::mutex> guard(gWaitingLock);
    for (auto waiting = gWaiting.rbegin(); waiting != gWaiting.rend(); ++waiting) {
        if (waiting->device == device && waiting->inode == inode && waiting->name == name) {
            waits = true;
            return ::open(waiting->opening.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        }
    }
    return -1;
}

// The sync a thread of its own makes while the file is written, shared with
// that thread's task.
struct ReplacingFile::EarlySync {
    std::mutex lock;
    std::condition_variable done;
    bool running = false;
    // The bytes that a finished sync covers: those written when it started.
    long long covered = 0;
    // The first error a sync gave: a later sync of the same file need not
    // report it again.
    int error = 0;
};

std::string SystemErrorText(int error) { return std::generic_category().message(error); }

void SetWriteFaultForTests(const WriteFaultForTests& fault) { gFault.Set(fault); }

void ClearWriteFaultForTests() { gFault.Clear(); }

void SetFolderSyncFaultForTests(const FolderSyncFaultForTests& fault) { gFolderSyncFault.Set(fault); }

void ClearFolderSyncFaultForTests() { gFolderSyncFault.Clear(); }

void SetRenameFaultForTests(const RenameFaultForTests& fault) { gRenameFault.Set(fault); }

void ClearRenameFaultForTests() { gRenameFault.Clear(); }

void SetFlushFaultForTests(const FlushFaultForTests& fault) { gFlushFault.Set(fault); }

void ClearFlushFaultForTests() { gFlushFault.Clear(); }

WriteCounts WriteCountsForTests()
{
    return {gFileSyncs.load(), gFileSystemFlushes.load(), gFolderSyncs.load(), gFilesPlaced.load(),
            gPlacedByRename.load()};
}

namespace {

// Read from the system rather than set and restored, which would race with
// the files other threads create meanwhile.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    return static_cast<mode_t>(022);
}

} // namespace

bool GiveNewFilePermissions(const std::string& path, std::string& error)
{
    const mode_t mask = CurrentUmask();
    if (::chmod(path.c_str(), 0666 & ~mask) == 0)
        return true;
    error = "\"" + path + "\" cannot take its permissions: " + SystemErrorText(errno);
    return false;
}

namespace {

// Owner and group first: a change of owner may clear the mode's set-id bits.
// Another owner is for privileged processes only, and a group only one the
// user belongs to: what the process may not set stays its own.
void TakeOwnerAndGroup(int descriptor, const struct stat& existing)
{
    if (::fchown(descriptor, existing.st_uid, existing.st_gid) != 0)
        (void)::fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid);
}

// What the user set on the file at `path` (a regular file, as `existing`
// tells), given to the file that takes its place, as "cp -a" keeps it: owner
// and group where the process may set them, then the mode, then the access
// ACL, which holds the mode's group bits as its mask and so comes last.
// False with errno set when the mode could not be given; an ACL that cannot
// be read or set (a file system without them) is left out.
bool GiveWhatTheFileHad(int descriptor, const std::string& path, const struct stat& existing)
{
    TakeOwnerAndGroup(descriptor, existing);
    if (::fchmod(descriptor, existing.st_mode & 07777) != 0)
        return false;
    constexpr const char* kAccessAcl = "system.posix_acl_access";
    const int saved = errno;
    char acl[4096];
    const ssize_t size = ::lgetxattr(path.c_str(), kAccessAcl, acl, sizeof acl);
    if (size > 0)
        (void)::fsetxattr(descriptor, kAccessAcl, acl, static_cast<std::size_t>(size), 0);
    errno = saved;
    return true;
}

} // namespace

bool KeepPermissionsOf(const std::string& source, const std::string& target, std::string& error)
{
    struct stat existing {};
    if (::lstat(source.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode))
        return true;
    const int descriptor = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        error = "\"" + target + "\" cannot take the permissions of \"" + source + "\": " + SystemErrorText(errno);
        return false;
    }
    const bool given = GiveWhatTheFileHad(descriptor, source, existing);
    if (!given)
        error = "\"" + target + "\" cannot take the permissions of \"" + source + "\": " + SystemErrorText(errno);
    ::close(descriptor);
    return given;
}

TemporaryInUse::TemporaryInUse(TemporaryInUse&& other) noexcept
    : marked_(std::exchange(other.marked_, false)), device_(other.device_), inode_(other.inode_)
{
}

TemporaryInUse& TemporaryInUse::operator=(TemporaryInUse&& other) noexcept
{
    if (this != &other) {
        Release();
        marked_ = std::exchange(other.marked_, false);
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

void TemporaryInUse::Mark(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) == 0)
        Mark(status.st_dev, status.st_ino);
}

void TemporaryInUse::Mark(unsigned long long device, unsigned long long inode)
{
    Release();
    std::lock_guard<std::mutex> guard(gInUseLock);
    gInUse.insert({device, inode});
    marked_ = true;
    device_ = device;
    inode_ = inode;
}

void TemporaryInUse::Release()
{
    if (!marked_)
        return;
    std::lock_guard<std::mutex> guard(gInUseLock);
    if (const auto found = gInUse.find({device_, inode_}); found != gInUse.end())
        gInUse.erase(found);
    marked_ = false;
}

std::string TemporaryNameBeside(const std::string& path)
{
    static std::atomic<unsigned long long> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + "." + BaseNameOf(path) + kTemporaryMark + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
}

bool IsTemporaryName(const std::string& entry, const std::string& prefix)
{
    const auto split = SplitTemporaryName(entry);
    return split && split->starts_with(prefix);
}

std::vector<std::string> RemoveStrayTemporaries(const std::string& folder, const std::set<std::string>& names)
{
    std::vector<std::string> removed;
    // Only a run that keeps every other run out of the folder knows that
    // nobody is still writing there.
    if (names.empty() || !LockHeldOver(folder))
        return removed;
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = descriptor < 0 ? nullptr : ::fdopendir(descriptor);
    if (entries == nullptr) {
        if (descriptor >= 0)
            ::close(descriptor);
        return removed;
    }
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(entries)) {
        if (IsTemporaryNameOf(entry->d_name, names))
            found.push_back(entry->d_name);
    }
    for (const std::string& name : found) {
        // A folder or a link of that name is not what the program makes; a
        // file a write of this process uses, or another run holds, is theirs.
        const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
        struct stat standing {};
        if (::fstatat(descriptor, name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(standing.st_mode) &&
            !InUseHere(standing) && RemoveUnlessHeld(path))
            removed.push_back(path);
    }
    ::closedir(entries);
    std::sort(removed.begin(), removed.end());
    return removed;
}

FolderSyncBatch::FolderSyncBatch() : previous_(gBatch), outer_(gBatch) { gBatch = this; }

FolderSyncBatch::FolderSyncBatch(FolderSyncBatch* joined) : previous_(gBatch), outer_(joined)
{
    if (joined != nullptr)
        gBatch = this;
    else
        finished_ = true;
}

FolderSyncBatch* FolderSyncBatch::Current() { return gBatch; }

void FolderSyncBatch::Add(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(lock_);
    folders_.insert(folder);
}

FolderSyncBatch::~FolderSyncBatch()
{
    std::string ignored;
    Finish(ignored);
}

bool FolderSyncBatch::Finish(std::string& error)
{
    if (finished_)
        return true;
    finished_ = true;
    // Batches end in the reverse order of their start on one thread.
    if (gBatch == this)
        gBatch = previous_;
    std::set<std::string> folders;
    {
        std::lock_guard<std::mutex> guard(lock_);
        folders.swap(folders_);
    }
    if (outer_ != nullptr) {
        std::lock_guard<std::mutex> guard(outer_->lock_);
        outer_->folders_.insert(folders.begin(), folders.end());
        return true;
    }
    return SyncFoldersNow(folders, error);
}

std::set<std::string> FolderSyncBatch::Release()
{
    std::set<std::string> folders;
    {
        std::lock_guard<std::mutex> guard(lock_);
        folders.swap(folders_);
    }
    finished_ = true;
    if (gBatch == this)
        gBatch = previous_;
    return folders;
}

bool SyncFoldersNow(const std::set<std::string>& folders, std::string& error)
{
    // By file system: where several folders of one are synced, one flush of
    // it costs what the sync of one of them costs.
    std::map<dev_t, std::vector<std::string>> byDevice;
    std::vector<std::string> unknown;
    for (const std::string& folder : folders) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) == 0)
            byDevice[status.st_dev].push_back(folder);
        else
            unknown.push_back(folder);
    }
    bool ok = true;
    const auto note = [&](bool synced, const std::string& failure) {
        if (!synced && ok) {
            error = failure;
            ok = false;
        }
    };
    for (const auto& [device, together] : byDevice) {
        std::string failure;
        note(together.size() == 1 ? SyncFolderNow(together.front(), failure) : FlushFolders(together, failure),
             failure);
    }
    for (const std::string& folder : unknown) {
        std::string failure;
        note(SyncFolderNow(folder, failure), failure);
    }
    return ok;
}

bool SyncFolderOf(const std::string& path, std::string& error)
{
    const std::string folder = FolderOf(path);
    if (gBatch != nullptr) {
        gBatch->Add(folder);
        return true;
    }
    return SyncFolderNow(folder, error);
}

bool RenameOver(const std::string& from, const std::string& to, int& error, std::string& why)
{
    if (const auto fault = gRenameFault.For(to); fault && fault->error != 0) {
        error = fault->error;
        why = SystemErrorText(error);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = errno;
        why = SystemErrorText(error);
        return false;
    }
    error = 0;
    if (SyncFolderOf(to, why))
        return true;
    error = EIO;
    return false;
}

bool LinkOver(const std::string& from, const std::string& to, std::string& why)
{
    // Where nothing has the name yet, the link takes it at once, whole.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (SyncFolderOf(to, why))
            return true;
        ::unlink(to.c_str());
        return false;
    }
    if (errno != EEXIST) {
        why = SystemErrorText(errno);
        return false;
    }
    static std::atomic<unsigned> counter{0};
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long seed = (static_cast<unsigned long long>(::getpid()) << 20) ^ counter.fetch_add(1);
        std::string temporary = to + ".part_";
        for (int i = 0; i < 6; ++i, seed /= 36)
            temporary += kDigits[seed % 36];
        if (::link(from.c_str(), temporary.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            why = SystemErrorText(errno);
            return false;
        }
        int error = 0;
        const bool moved = RenameOver(temporary, to, error, why);
        // A rename onto a name of the same file leaves both names.
        ::unlink(temporary.c_str());
        return moved;
    }
    why = SystemErrorText(EEXIST);
    return false;
}

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {}

ReplacingFile::~ReplacingFile() { Cancel(); }

bool ReplacingFile::Fail(int error) { return Fail(SystemErrorText(error)); }

bool ReplacingFile::Fail(const std::string& text)
{
    if (error_.empty())
        error_ = text;
    return false;
}

bool ReplacingFile::Open()
{
    if (descriptor_ >= 0 || old_ >= 0 || Failed())
        return Fail("the file is open already");
    if (keepIdentical_) {
        // A link at the path is replaced, however alike what it points to.
        struct stat existing {};
        const bool found = ::lstat(path_.c_str(), &existing) == 0;
        if (!found && errno == ENOENT)
            return Start(true);
        if (found && S_ISREG(existing.st_mode))
            old_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (old_ >= 0)
            return true;
    }
    return Start();
}

bool ReplacingFile::Start(bool nothingStood)
{
    const std::string folder = FolderOf(path_);
    // A nameless file vanishes with the process however it ends; it gets a
    // name only when it is complete. It is always a new file: one that
    // another process may hold open or mapped is never written into.
    descriptor_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    nameless_ = descriptor_ >= 0;
    // The file gets its name through its descriptor's path: looked at until
    // one such path was found, as the process's /proc stays for its life.
    static std::atomic<bool> descriptorPathsFound{false};
    if (nameless_ && !descriptorPathsFound.load(std::memory_order_relaxed)) {
        if (::access(DescriptorPath(descriptor_).c_str(), F_OK) == 0) {
            descriptorPathsFound.store(true, std::memory_order_relaxed);
        } else {
            ::close(descriptor_);
            descriptor_ = -1;
            nameless_ = false;
        }
    }
    while (descriptor_ < 0) {
        temporary_ = TemporaryNameBeside(path_);
        descriptor_ = ::open(temporary_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (descriptor_ < 0 && errno != EEXIST && errno != EINTR) {
            temporary_.clear();
            return Fail(errno);
        }
        // Held as a temporary in use, so that a cleanup of leftovers by
        // another run leaves it; one that took it before the hold leaves
        // this name to nothing, and another is made.
        if (descriptor_ >= 0 && !HoldOpenTemporary(descriptor_, temporary_)) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }
    // Also once it is closed before it takes its name, or while it has a
    // temporary one and no hold.
    inUse_.Mark(descriptor_);
    struct stat existing {};
    if (!nothingStood && ::lstat(path_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        (void)GiveWhatTheFileHad(descriptor_, path_, existing);
        replacedSize_ = static_cast<long long>(existing.st_size);
    }
    return true;
}

void ReplacingFile::ForgetOld()
{
    if (old_ >= 0)
        ::close(old_);
    old_ = -1;
}

bool ReplacingFile::Matches(const char* data, std::size_t size)
{
    char bytes[16384];
    long long at = matched_;
    while (size > 0) {
        const std::size_t step = std::min(size, sizeof bytes);
        const ssize_t got = ::pread(old_, bytes, step, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != static_cast<ssize_t>(step) || std::memcmp(bytes, data, step) != 0)
            return false;
        data += step;
        size -= step;
        at += static_cast<long long>(step);
    }
    return true;
}

bool ReplacingFile::Diverge()
{
    const int old = old_;
    old_ = -1;
    bool ok = Start();
    char bytes[16384];
    for (long long at = 0; ok && at < matched_;) {
        const std::size_t step = static_cast<std::size_t>(std::min<long long>(matched_ - at, sizeof bytes));
        const ssize_t got = ::pread(old, bytes, step, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            ok = Fail(got < 0 ? errno : EIO);
        else
            ok = Put(bytes, static_cast<std::size_t>(got));
        at += got > 0 ? got : 0;
    }
    ::close(old);
    return ok;
}

bool ReplacingFile::Write(const char* data, std::size_t size)
{
    if ((descriptor_ < 0 && old_ < 0) || Failed())
        return Fail("the file is not open");
    if (old_ >= 0) {
        if (Matches(data, size)) {
            matched_ += static_cast<long long>(size);
            return true;
        }
        if (!Diverge())
            return false;
    }
    return Put(data, size);
}

bool ReplacingFile::Put(const char* data, std::size_t size)
{
    // The block is written only when full, so that each write starts where a
    // whole block ended; a large write with nothing gathered goes straight
    // through.
    while (size > 0) {
        if (gatheredSize_ == 0 && size >= kGatheredBytes)
            return PutNow(data, size);
        if (!gathered_)
            gathered_ = std::make_unique_for_overwrite<char[]>(kGatheredBytes);
        const std::size_t step = std::min(size, kGatheredBytes - gatheredSize_);
        std::memcpy(gathered_.get() + gatheredSize_, data, step);
        gatheredSize_ += step;
        data += step;
        size -= step;
        if (gatheredSize_ == kGatheredBytes && !Flush())
            return false;
    }
    return true;
}

bool ReplacingFile::Flush()
{
    const std::size_t size = gatheredSize_;
    gatheredSize_ = 0;
    return size == 0 || PutNow(gathered_.get(), size);
}

bool ReplacingFile::PutNow(const char* data, std::size_t size)
{
    std::optional<int> injected;
    if (const auto fault = gFault.For(path_); fault && fault->error != 0 && !fault->atSync && !fault->atEarlySync) {
        const long long room = fault->afterBytes > written_ ? fault->afterBytes - written_ : 0;
        if (static_cast<long long>(size) > room) {
            size = static_cast<std::size_t>(room);
            injected = fault->error;
        }
    }
    while (size > 0) {
        const ssize_t done = ::write(descriptor_, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        // A write that took nothing would take nothing again.
        if (done == 0)
            return Fail(ENOSPC);
        data += done;
        size -= static_cast<std::size_t>(done);
        written_ += done;
    }
    if (injected)
        return Fail(*injected);
    KeepDiskBusy();
    return true;
}

void ReplacingFile::KeepDiskBusy()
{
    if (written_ - syncAsked_ >= kEarlySyncBytes)
        StartEarlySync();
    if (!early_)
        return;
    std::unique_lock<std::mutex> guard(early_->lock);
    if (written_ - early_->covered <= kUnsyncedBytes)
        return;
    guard.unlock();
    // The disk takes less than is written: the writer waits for it here, a
    // block at a time, so that the commit (and a build ended meanwhile)
    // never waits for the whole file.
    if (const auto fault = gFault.For(path_); fault && fault->onWaitForDisk)
        fault->onWaitForDisk(written_);
    for (int round = 0; round < 2; ++round) {
        guard.lock();
        early_->done.wait(guard, [this] { return !early_->running; });
        // A sync that failed fails the commit; waiting again would not help.
        const bool behind = early_->error == 0 && written_ - early_->covered > kUnsyncedBytes;
        guard.unlock();
        if (!behind || !StartEarlySync())
            return;
    }
}

bool ReplacingFile::StartEarlySync()
{
    if (!early_)
        early_ = std::make_shared<EarlySync>();
    {
        std::lock_guard<std::mutex> guard(early_->lock);
        // One at a time: the next covers whatever came meanwhile.
        if (early_->running)
            return true;
        early_->running = true;
    }
    std::function<void()> sync = [early = early_, descriptor = descriptor_, path = path_, from = written_] {
        int error = 0;
        const auto fault = gFault.For(path);
        if (fault && fault->onEarlySync)
            fault->onEarlySync();
        if (fault && fault->error != 0 && fault->atEarlySync)
            error = fault->error;
        else if (::fdatasync(descriptor) != 0 && errno != EINTR)
            error = errno;
        std::lock_guard<std::mutex> guard(early->lock);
        if (error != 0 && early->error == 0)
            early->error = error;
        if (error == 0)
            early->covered = std::max(early->covered, from);
        early->running = false;
        early->done.notify_all();
    };
    if (Syncer().Post(std::move(sync))) {
        syncAsked_ = written_;
        // Where the writer shares its processor with the syncing thread, that
        // thread would wait for the writer's turn to end, and the disk with
        // it: it only asks the disk to start, then sleeps.
        std::this_thread::yield();
        return true;
    }
    std::lock_guard<std::mutex> guard(early_->lock);
    early_->running = false;
    return false;
}

int ReplacingFile::WaitForEarlySync()
{
    if (!early_)
        return 0;
    std::unique_lock<std::mutex> guard(early_->lock);
    early_->done.wait(guard, [this] { return !early_->running; });
    return early_->error;
}

bool ReplacingFile::Name()
{
    const std::string self = DescriptorPath(descriptor_);
    for (;;) {
        temporary_ = TemporaryNameBeside(placeAt_.empty() ? path_ : placeAt_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST && errno != EINTR) {
            const int error = errno;
            temporary_.clear();
            return Fail(error);
        }
    }
}

bool ReplacingFile::Commit()
{
    if ((descriptor_ < 0 && old_ < 0) || Failed()) {
        Fail("the file is not open");
        Cancel();
        return false;
    }
    if (old_ >= 0) {
        // Nothing beyond the bytes that matched: the file already is the output.
        struct stat old {};
        if (::fstat(old_, &old) == 0 && static_cast<long long>(old.st_size) == matched_) {
            ForgetOld();
            kept_ = true;
            return true;
        }
        if (!Diverge()) {
            Cancel();
            return false;
        }
    }
    if (!Flush()) {
        Cancel();
        return false;
    }
    DeferredCommits* group = deferCommit_ ? (group_ != nullptr ? group_ : gDeferred) : nullptr;
    if (group != nullptr) {
        // The disk starts on the data now and is waited for at the group's
        // end; a failure of this start shows there.
        (void)::sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE);
        auto held = std::make_unique<ReplacingFile>(path_);
        held->temporary_ = std::move(temporary_);
        held->descriptor_ = descriptor_;
        held->nameless_ = nameless_;
        held->written_ = written_;
        held->early_ = std::move(early_);
        held->replacedSize_ = replacedSize_;
        held->placeAt_ = placeAt_;
        held->inUse_ = std::move(inUse_);
        descriptor_ = -1;
        temporary_.clear();
        early_.reset();
        group->Take(std::move(held));
        return true;
    }
    return FinishCommit();
}

bool ReplacingFile::FinishCommit() { return SyncData() && Place(); }

bool ReplacingFile::SyncData()
{
    bool ok = true;
    if (const auto fault = gFault.For(path_); fault && fault->error != 0 && fault->atSync)
        ok = Fail(fault->error);
    // The last sync need not wait for one still running: it covers all that
    // was written, whatever that one covers.
    if (ok)
        gFileSyncs.fetch_add(1);
    while (ok && ::fdatasync(descriptor_) != 0) {
        if (errno != EINTR)
            ok = Fail(errno);
    }
    // The descriptor stays open until no sync of it is running, and an error
    // an earlier sync met fails the file.
    if (const int error = WaitForEarlySync(); error != 0)
        ok = Fail(error);
    if (!ok)
        Cancel();
    return ok;
}

bool ReplacingFile::CheckWritten()
{
    bool ok = true;
    if (const auto fault = gFault.For(path_); fault && fault->error != 0 && fault->atSync)
        ok = Fail(fault->error);
    if (const int error = WaitForEarlySync(); error != 0)
        ok = Fail(error);
    // After the flush nothing is left to write: the wait only reports a
    // write of this file that the disk refused since it was opened.
    while (ok && ::sync_file_range(descriptor_, 0, 0,
                                   SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) !=
                     0) {
        if (errno != EINTR)
            ok = Fail(errno);
    }
    return ok;
}

bool ReplacingFile::Place(std::string* kept)
{
    UnlistWaiting();
    bool ok = true;
    if (kept != nullptr)
        kept->clear();
    const std::string& name = placeAt_.empty() ? path_ : placeAt_;
    if (const auto fault = gRenameFault.For(name)) {
        if (fault->beforePlace)
            fault->beforePlace();
        if (fault->error != 0)
            ok = Fail(fault->error);
    }
    if (ok && freeName_ && placeAt_.empty())
        return PlaceAtAFreeName();
    // Where nothing has the name, the file takes it at once, whole: one
    // step of the folder's rather than a temporary name and a rename. The
    // name is looked at only when it is taken.
    bool placed = false;
    if (ok && nameless_) {
        if (::linkat(AT_FDCWD, DescriptorPath(descriptor_).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            placed = true;
        else if (errno != EEXIST && errno != ENOENT)
            ok = Fail(errno);
    }
    // Only a file or a link is replaced: a device or a pipe at the path is
    // never the program's own output.
    struct stat standing {};
    const bool taken = !placed && ::lstat(name.c_str(), &standing) == 0;
    if (ok && taken &&
        (S_ISCHR(standing.st_mode) || S_ISBLK(standing.st_mode) || S_ISFIFO(standing.st_mode) ||
         S_ISSOCK(standing.st_mode)))
        ok = Fail("it is not a regular file");
    if (ok && !placed && nameless_)
        ok = Name();
    // Some file systems report a failed write only when the file is closed.
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0 && errno != EINTR && ok) {
        ok = Fail(errno);
        // Nothing stood at the path: nothing stays there.
        if (placed)
            ::unlink(name.c_str());
        placed = false;
    }
    placed_ = placed;
    if (ok && !placed) {
        // Kept under a second name, a replaced file can go back.
        if (kept != nullptr && taken && S_ISREG(standing.st_mode)) {
            keptInUse_.Mark(standing.st_dev, standing.st_ino);
            *kept = TemporaryNameBeside(name);
            if (::link(name.c_str(), kept->c_str()) != 0) {
                kept->clear();
                keptInUse_.Release();
            }
        }
        const int replaced =
            replacedSize_ >= kReleasedAsideBytes && placeAt_.empty() ? ::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
                                                                      : -1;
        if (::rename(temporary_.c_str(), name.c_str()) == 0) {
            placed_ = true;
            gPlacedByRename.fetch_add(1);
        } else {
            ok = Fail(errno);
            if (kept != nullptr && !kept->empty()) {
                ::unlink(kept->c_str());
                kept->clear();
                keptInUse_.Release();
            }
        }
        if (replaced >= 0 && !(ok && Releaser().Post([replaced] { ::close(replaced); })))
            ::close(replaced);
    }
    if (!ok) {
        Cancel();
        return false;
    }
    temporary_.clear();
    inUse_.Release();
    gFilesPlaced.fetch_add(1);
    // The new name lasts only once its folder is synced.
    std::string unsynced;
    return SyncFolderOf(name, unsynced) || Fail(unsynced);
}

bool ReplacingFile::PlaceAtAFreeName()
{
    // A link fails where the name is taken, in one step of the folder's: no
    // look at the name can be overtaken by another writer.
    bool ok = true;
    bool placed = false;
    while (ok && !placed) {
        const int linked =
            nameless_ ? ::linkat(AT_FDCWD, DescriptorPath(descriptor_).c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW)
                      : ::link(temporary_.c_str(), path_.c_str());
        if (linked == 0)
            placed = true;
        else if (errno != EEXIST)
            ok = Fail(errno);
        else if (std::string next = freeName_(path_); !next.empty())
            path_ = std::move(next);
        else
            ok = Fail(EEXIST);
    }
    const int descriptor = std::exchange(descriptor_, -1);
    if (::close(descriptor) != 0 && errno != EINTR && ok) {
        ok = Fail(errno);
        ::unlink(path_.c_str());
        placed = false;
    }
    placed_ = placed;
    if (!ok) {
        Cancel();
        return false;
    }
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    inUse_.Release();
    gFilesPlaced.fetch_add(1);
    std::string unsynced;
    return SyncFolderOf(path_, unsynced) || Fail(unsynced);
}

DeferredCommits::DeferredCommits() : previous_(gDeferred), outer_(this), onThread_(true) { gDeferred = this; }

DeferredCommits::DeferredCommits(DeferredCommits* joined)
    : previous_(gDeferred), outer_(joined != nullptr ? joined->outer_ : nullptr)
{
    if (joined != nullptr) {
        gDeferred = this;
        onThread_ = true;
    } else {
        finished_ = true;
    }
}

DeferredCommits::DeferredCommits(Detached, Placing placing) : outer_(this), placing_(placing) {}

DeferredCommits::~DeferredCommits()
{
    std::string ignored;
    Finish(ignored);
}

DeferredCommits* DeferredCommits::Current() { return gDeferred; }

bool DeferredCommits::Empty() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return files_.empty();
}

void DeferredCommits::Drop(const std::string& path)
{
    std::vector<std::unique_ptr<ReplacingFile>> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto file = files_.begin(); file != files_.end();) {
            if (path.empty() || (*file)->path_ == path) {
                dropped.push_back(std::move(*file));
                file = files_.erase(file);
            } else {
                ++file;
            }
        }
    }
    for (const auto& file : dropped)
        file->Cancel();
}

void ReplacingFile::ListWaiting()
{
    WaitingFile waiting;
    const std::string& name = placeAt_.empty() ? path_ : placeAt_;
    if (!FolderIdentity(name, waiting.device, waiting.inode))
        return;
    waiting.name = BaseNameOf(name);
    waiting.opening = nameless_ ? DescriptorPath(descriptor_) : temporary_;
    waiting.owner = this;
    std::lock_guard<std::mutex> guard(gWaitingLock);
    gWaiting.push_back(std::move(waiting));
    waiting_ = true;
}

void ReplacingFile::UnlistWaiting()
{
    if (!waiting_)
        return;
    std::lock_guard<std::mutex> guard(gWaitingLock);
    gWaiting.erase(std::remove_if(gWaiting.begin(), gWaiting.end(),
                                  [this](const WaitingFile& waiting) { return waiting.owner == this; }),
                   gWaiting.end());
    waiting_ = false;
}

std::size_t DeferredCommits::Count() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return files_.size();
}

void DeferredCommits::HandTo(DeferredCommits& other)
{
    std::vector<std::unique_ptr<ReplacingFile>> files;
    {
        std::lock_guard<std::mutex> guard(lock_);
        files.swap(files_);
    }
    DeferredCommits* into = other.outer_ != nullptr ? other.outer_ : &other;
    std::lock_guard<std::mutex> guard(into->lock_);
    for (auto& file : files)
        into->files_.push_back(std::move(file));
}

void DeferredCommits::Take(std::unique_ptr<ReplacingFile> file)
{
    file->ListWaiting();
    DeferredCommits* into = outer_ != nullptr ? outer_ : this;
    std::lock_guard<std::mutex> guard(into->lock_);
    into->files_.push_back(std::move(file));
}

bool DeferredCommits::Finish(std::string& error)
{
    if (onThread_ && gDeferred == this) {
        // Groups end in the reverse order of their start on one thread.
        gDeferred = previous_;
        onThread_ = false;
    }
    if (finished_ || outer_ != this) {
        finished_ = true;
        return true;
    }
    std::vector<std::unique_ptr<ReplacingFile>> files;
    {
        std::lock_guard<std::mutex> guard(lock_);
        files.swap(files_);
    }
    failures_.clear();
    if (files.empty())
        return true;
    // Once it starts, the group is whole before Ctrl+C or SIGTERM takes effect.
    const InterruptDeferral deferral;
    const auto named = [this, &error](const ReplacingFile& file, const std::string& why) {
        error += (error.empty() ? "" : "; ") + ("\"" + file.path_ + "\" was not written: " + why);
        failures_.emplace_back(file.path_, why);
    };
    bool written = true;
    if (files.size() == 1) {
        // Alone, the file syncs its own data.
        if (!files.front()->SyncData()) {
            named(*files.front(), files.front()->GetError());
            written = false;
        }
    } else {
        // One flush of each file system the files lie on; then each file is
        // asked whether its own data reached the disk.
        std::vector<dev_t> devices(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            struct stat status {};
            devices[i] = ::fstat(files[i]->descriptor_, &status) == 0 ? status.st_dev : dev_t{0};
        }
        std::map<dev_t, int> flushed;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (flushed.count(devices[i]) != 0)
                continue;
            int failure = 0;
            for (std::size_t j = i; j < files.size(); ++j)
                if (devices[j] == devices[i])
                    if (const auto fault = gFlushFault.For(files[j]->path_); fault && fault->error != 0)
                        failure = fault->error;
            flushed[devices[i]] = failure != 0 ? failure : FlushFileSystem(files[i]->descriptor_);
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            ReplacingFile& file = *files[i];
            if (!file.CheckWritten() || (flushed[devices[i]] != 0 && !file.Fail(flushed[devices[i]]))) {
                named(file, file.GetError());
                written = false;
            }
        }
    }
    if (!written) {
        // Not one file takes its name: what stood at each path stays.
        if (files.size() > 1)
            error += "; no file of the group was put in place";
        for (const auto& file : files)
            file->Cancel();
        return false;
    }
    bool ok = true;
    std::vector<std::string> kept(files.size());
    const bool together = placing_ == Placing::AllOrNone;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i]->Place(together ? &kept[i] : nullptr))
            continue;
        named(*files[i], files[i]->GetError());
        ok = false;
        if (!together)
            continue;
        // The ones put in place before go back (and this one, where only the
        // sync of its folder failed), so that the group stays as it was: the
        // old file where one was kept, none where there was none.
        for (std::size_t j = files[i]->placed_ ? i + 1 : i; j-- > 0;) {
            const std::string& name = files[j]->placeAt_.empty() ? files[j]->path_ : files[j]->placeAt_;
            if (!kept[j].empty())
                (void)::rename(kept[j].c_str(), name.c_str());
            else
                (void)::unlink(name.c_str());
            kept[j].clear();
        }
        for (std::size_t j = i + 1; j < files.size(); ++j)
            files[j]->Cancel();
        break;
    }
    for (const std::string& old : kept)
        if (!old.empty())
            (void)::unlink(old.c_str());
    for (const auto& file : files)
        file->keptInUse_.Release();
    return ok;
}

void ReplacingFile::Cancel()
{
    UnlistWaiting();
    gatheredSize_ = 0;
    ForgetOld();
    if (descriptor_ >= 0) {
        WaitForEarlySync();
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    inUse_.Release();
}

} // namespace Qivx::Platform
