#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Qivx::Platform {

class DeferredCommits;

// The system's own words for an error number ("No space left on device").
std::string SystemErrorText(int error);

// Marks a file of one of this process's writes in progress, by the file
// itself, for as long as the mark lives: a cleanup of what ended runs left
// (RemoveStrayTemporaries) leaves it, whatever process its name tells of.
// A name's process id is no proof: ids come back, and a program started
// alone in a container has the same one in every run.
class TemporaryInUse {
public:
    TemporaryInUse() = default;
    ~TemporaryInUse() { Release(); }
    TemporaryInUse(TemporaryInUse&& other) noexcept;
    TemporaryInUse& operator=(TemporaryInUse&& other) noexcept;
    TemporaryInUse(const TemporaryInUse&) = delete;
    TemporaryInUse& operator=(const TemporaryInUse&) = delete;

    // The file open at `descriptor`.
    void Mark(int descriptor);
    void Mark(unsigned long long device, unsigned long long inode);
    void Release();

private:
    bool marked_ = false;
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
};

// A file written beside its final name and put there only when every byte
// has reached the disk. Each write is checked, and so is the sync before the
// file takes its name: a full disk, a failed sync or a failed rename leaves
// whatever stood at the name as it was and says why in the system's words.
// The file being written has no name of its own where the system allows
// that, so an ended process leaves nothing behind. A large file is synced on
// another thread while it is still being written, and a write waits for the
// disk once more than a block of 32 MB is written and not synced: the sync
// of the commit, which nothing cuts short, never has more than that left.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string path);
    // An uncommitted file is cancelled.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Before Open: where the path already holds exactly the bytes written,
    // the file there is left as it is, time stamps included, and nothing is
    // written or synced: an unchanged output is not rewritten. The new file
    // is started only once a byte differs.
    void KeepIdenticalFile() { keepIdentical_ = true; }
    // Before Commit, for a file that nothing reads by its name before the
    // group that takes it is finished: while a DeferredCommits is open on
    // the thread, the commit only sends the data on its way to the disk, and
    // the group's Finish puts it in place with the group's other files, all
    // of whose data the disk takes in one flush.
    void DeferCommit() { deferCommit_ = true; }
    // Before Open: the file is compared with the path's and takes what the
    // user set on it as any other, but takes the name `elsewhere`, beside
    // the path, when it is committed: for a file held back until a later
    // step puts it in place.
    void PlaceAt(std::string elsewhere) { placeAt_ = std::move(elsewhere); }
    // The same into `group`, whatever is open on the thread: for files that
    // are put in place together by their owner (DeferredCommits::Detached).
    void DeferCommitTo(DeferredCommits& group)
    {
        deferCommit_ = true;
        group_ = &group;
    }

    // Before Commit: the file takes a name that nothing has, never another
    // file's place: its path where that is free, else the names `next` gives
    // in turn (empty: none is left), so that two writers that both found a
    // name free keep a file each. Path tells the name it took.
    void TakeAFreeName(std::function<std::string(const std::string& taken)> next) { freeName_ = std::move(next); }
    const std::string& Path() const { return path_; }

    // Starts the file in the folder of the path, which must exist.
    bool Open();
    // The whole buffer, or false; after a failure every later call fails.
    // Small writes may reach the system only at a later call: a failure
    // they meet is reported there, at the latest by Commit.
    bool Write(const char* data, std::size_t size);
    // Syncs the data to the disk and puts the file in place of the path. A
    // symbolic link at the path is replaced, never written through; a
    // device or a pipe there fails the commit. An existing file's
    // permissions and access ACL are kept, and its owner and group where the
    // process may set them; a large one is let go by another
    // thread, so that the caller does not wait while the system frees it.
    bool Commit();
    // Drops what was written; the path is left as it was.
    void Cancel();

    // After a Commit with KeepIdenticalFile: the path's file already held
    // the bytes and was left as it was.
    bool Kept() const { return kept_; }

    bool Failed() const { return !error_.empty(); }
    // Why the last call failed, in the system's words; empty without a failure.
    const std::string& GetError() const { return error_; }

private:
    friend class DeferredCommits;

    bool Fail(int error);
    bool Fail(const std::string& text);
    // The second half of a commit, from the sync of the written file on.
    bool FinishCommit();
    // Syncs the file's data to the disk, as a commit of the file alone does.
    bool SyncData();
    // After a flush of its file system: whether its data reached the disk,
    // as the system reports a failed write of this file.
    bool CheckWritten();
    // Puts the synced file at the first free name of TakeAFreeName's.
    bool PlaceAtAFreeName();
    // Puts the synced file at its path. With `kept`, a file it replaces
    // stays under that hidden name (empty where there was none), so that
    // it can be put back.
    bool Place(std::string* kept = nullptr);
    // Gives the nameless file a temporary name beside the path.
    bool Name();
    // Lists the file, committed into a group, for OpenWaitingForReading
    // until it is placed or cancelled.
    void ListWaiting();
    void UnlistWaiting();
    // Makes the file that is written beside the path.
    // `nothingStood`: the path was just found to name nothing, and is not
    // looked at again.
    bool Start(bool nothingStood = false);
    // Small writes are gathered and given to the system in large blocks.
    bool Put(const char* data, std::size_t size);
    bool PutNow(const char* data, std::size_t size);
    // Gives the system what was gathered.
    bool Flush();
    // Whether the path's file holds these bytes where the comparison is.
    bool Matches(const char* data, std::size_t size);
    // The output differs from the path's file: the new file is started with
    // the bytes that matched.
    bool Diverge();
    void ForgetOld();
    // After a write: starts a sync on another thread when enough came since
    // the last one. The sync, not the writing thread, waits for the disk,
    // unless more than a block is written and not yet synced.
    void KeepDiskBusy();
    // Starts a sync of all written so far on another thread unless one runs;
    // false when none could be started.
    bool StartEarlySync();
    // Until no early sync runs; the first error one gave, else 0.
    int WaitForEarlySync();

    struct EarlySync;

    std::string path_;
    // Where the file is put, when not at the path.
    std::string placeAt_;
    std::string temporary_;
    int descriptor_ = -1;
    bool nameless_ = false;
    long long written_ = 0;
    // What was written when the last early sync was asked for.
    long long syncAsked_ = 0;
    std::shared_ptr<EarlySync> early_;
    // The size of the file the path held when this one was opened.
    long long replacedSize_ = 0;
    std::unique_ptr<char[]> gathered_;
    std::size_t gatheredSize_ = 0;
    bool keepIdentical_ = false;
    std::function<std::string(const std::string&)> freeName_;
    bool deferCommit_ = false;
    DeferredCommits* group_ = nullptr;
    // Whether Place put the file at its path.
    bool placed_ = false;
    // The file written, and the replaced one kept for a group to put back.
    TemporaryInUse inUse_;
    TemporaryInUse keptInUse_;
    // Whether it waits in a group, readable by OpenWaitingForReading.
    bool waiting_ = false;
    bool kept_ = false;
    // The path's file while the output may turn out identical to it, -1
    // otherwise; `matched_` bytes of it equal those written so far.
    int old_ = -1;
    long long matched_ = 0;
    std::string error_;
};

// A group of files written whole and put in place together. While one is
// open on a thread, the commits of that thread's files that asked for it
// (DeferCommit) join it, and Finish puts them in place: first one flush for
// the data of all of them (a flush of each file system they lie on; a group
// of one file syncs that file alone), then, once every file's data is known
// to be on the disk, their names, in the order they were committed, and the
// folders that hold the names are synced after them (by the thread's
// FolderSyncBatch, or at once). A flush of a file system also waits for
// whatever other programs have written there and not yet synced.
class DeferredCommits {
public:
    // How the files take their names: each on its own, or all of them or
    // none, a file that a later one's failure would leave new put back.
    enum class Placing { EachOnItsOwn, AllOrNone };
    struct Detached {};

    // The thread's group.
    DeferredCommits();
    // A group on a thread that works for another one: its files join
    // `joined` (what Current gave on that thread, which outlives this one);
    // with none, each commit of this thread is whole at once.
    explicit DeferredCommits(DeferredCommits* joined);
    // A group of no thread, that files join through DeferCommitTo.
    DeferredCommits(Detached, Placing placing);
    // Finishes what Finish did not.
    ~DeferredCommits();
    DeferredCommits(const DeferredCommits&) = delete;
    DeferredCommits& operator=(const DeferredCommits&) = delete;

    // Puts the files in place; false when one of them could not be, `error`
    // then naming each that failed and why. Where the data of one did not
    // reach the disk, no file of the group takes its name.
    bool Finish(std::string& error);
    // The files that the last Finish could not put in place, each with why.
    const std::vector<std::pair<std::string, std::string>>& Failures() const { return failures_; }
    bool Empty() const;
    // Drops the files waiting for `path` (all of them with no path): their
    // paths stay as they are.
    void Drop(const std::string& path = {});
    // How many files wait to take their names.
    std::size_t Count() const;
    // Hands the files waiting here to `other`, after its own: they take
    // their names with its files, when it finishes.
    void HandTo(DeferredCommits& other);

    // The group open on the calling thread; null without one.
    static DeferredCommits* Current();

private:
    friend class ReplacingFile;

    void Take(std::unique_ptr<ReplacingFile> file);

    DeferredCommits* previous_ = nullptr;
    // The group that takes this one's files: itself, or another thread's.
    DeferredCommits* outer_ = nullptr;
    bool onThread_ = false;
    Placing placing_ = Placing::EachOnItsOwn;
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<ReplacingFile>> files_;
    std::vector<std::pair<std::string, std::string>> failures_;
    bool finished_ = false;
};

// A descriptor for reading the file that waits in a DeferredCommits to take
// the name `path` (the last one committed for it where several do): what a
// step wrote is read before it takes its name. The folder is told by what
// it is, not by how its path is spelt. -1 when none waits, `waits` false;
// -1 with `waits` set and errno saying why when one waits and cannot be
// opened.
int OpenWaitingForReading(const std::string& path, bool& waits);

// A rename is durable only once the folder that holds the new name is
// synced. A batch open on a thread gathers the folders into which that
// thread's renames (a Commit, RenameOver) put a file and syncs each of them
// once when it finishes (several of one file system by one flush of it),
// so that a save of many files into one folder syncs that folder once. Without a batch a rename syncs its folder at once. A
// batch opened inside another hands its folders on to the outer one.
class FolderSyncBatch {
public:
    FolderSyncBatch();
    // A batch on a thread that works for another one: it hands its folders
    // to `joined` (what Current gave on that thread, which outlives this
    // batch) when it finishes; with none, it does nothing and each rename
    // syncs its folder at once.
    explicit FolderSyncBatch(FolderSyncBatch* joined);
    // Finishes the batch when Finish was not called.
    ~FolderSyncBatch();
    FolderSyncBatch(const FolderSyncBatch&) = delete;
    FolderSyncBatch& operator=(const FolderSyncBatch&) = delete;

    // Syncs the folders gathered so far; false when one of them could not
    // be synced, `error` then naming it and saying why.
    bool Finish(std::string& error);
    // Ends the batch without syncing: the folders gathered are the caller's
    // to sync, for instance those of tasks on other threads, all at once.
    std::set<std::string> Release();

    // The batch open on the calling thread; null without one.
    static FolderSyncBatch* Current();
    // A folder to sync when the batch finishes, from any thread.
    void Add(const std::string& folder);

private:

    // The thread's batch before this one, and the batch that takes this
    // one's folders (the same, or a batch of another thread).
    FolderSyncBatch* previous_;
    FolderSyncBatch* outer_;
    // Batches of other threads may hand their folders in at any time.
    std::mutex lock_;
    std::set<std::string> folders_;
    bool finished_ = false;
};

// After a rename put a file at `path`: syncs its folder, or leaves that to
// the thread's open batch. False when the sync failed, `error` then saying
// why.
bool SyncFolderOf(const std::string& path, std::string& error);
// Syncs each folder at once, whatever batch is open, those of one file
// system by one flush of it; false when one could not be synced, `error`
// then naming it.
bool SyncFoldersNow(const std::set<std::string>& folders, std::string& error);

// Puts the file at `from` in place of `to` in one step and syncs the folder
// as above. Whatever stands at `to`, a symbolic link included, is replaced,
// never written through. False with `error` the system's error number
// (EXDEV when the two lie on different file systems) and `why` its words.
bool RenameOver(const std::string& from, const std::string& to, int& error, std::string& why);
// Gives the file at `from` a second name at `to` (a hard link; where `to`
// is taken, under a temporary name beside it renamed over it,
// "<to>.part_XXXXXX"), the folder synced as above; no data is copied. False with `why` where the file
// system keeps no links or the two lie on different ones.
bool LinkOver(const std::string& from, const std::string& to, std::string& why);

// Gives the file at `path` the permissions a file the process creates
// gets, 0666 without the bits of its umask: for a file that a maker of
// private temporary files created. False with `error` set when it fails.
bool GiveNewFilePermissions(const std::string& path, std::string& error);

// Gives the file at `target` the permissions and access ACL of the regular
// file at `source`, and its owner and group where the process may set them, so that
// a file written aside and put in place of `source` keeps what the user set.
// Nothing is changed when `source` is no regular file. False with `error`
// set when the permissions could not be given.
bool KeepPermissionsOf(const std::string& source, const std::string& target, std::string& error);

// A name beside `path` that no other writer of this process or another one
// picks at the same time, hidden and marked as this program's: "." + the
// file name + ".qkf-part" + process id + "-" + a count.
std::string TemporaryNameBeside(const std::string& path);
// Whether `entry`, a name in a folder, is one that TemporaryNameBeside
// makes beside a name that starts with `prefix`. For temporaries whose
// final names vary, such as folders named after a time.
bool IsTemporaryName(const std::string& entry, const std::string& prefix);
// Removes what a run that ended while writing left in `folder` under the
// temporary name of one of the file names `names`: regular files only,
// never a folder and never through a link, never one that a write of this
// process still uses (TemporaryInUse) nor one that a write holds (see
// FileHold).
// Nothing is removed unless this process holds a FileLock in the folder or
// above it, as only then no other run may still be writing there. Returns
// the paths removed.
std::vector<std::string> RemoveStrayTemporaries(const std::string& folder, const std::set<std::string>& names);

// Tests only: the files written through ReplacingFile whose final path ends
// with `pathSuffix` fail with `error` once `afterBytes` bytes have been
// written, or at the sync when `atSync` is set (in a group, as the system
// reports a failed write of the file after the group's flush), as a full
// disk would make them fail; with `atEarlySync`, every sync made while the file is still
// being written fails so, as a failing disk would make it (an error of 0
// fails nothing). Stays until
// cleared. `onEarlySync` runs on the syncing thread before each sync made
// while the file is written (a slow disk holds it there), `onWaitForDisk`
// when a write starts to wait for the disk, with the bytes written so far.
struct WriteFaultForTests {
    std::string pathSuffix;
    int error = 0;
    long long afterBytes = 0;
    bool atSync = false;
    bool atEarlySync = false;
    std::function<void()> onEarlySync = {};
    std::function<void(long long written)> onWaitForDisk = {};
};
void SetWriteFaultForTests(const WriteFaultForTests& fault);
void ClearWriteFaultForTests();

// Tests only: every sync of a folder whose path ends with `pathSuffix` is
// told to `seen` (when set) and fails with `error` when that is not 0.
struct FolderSyncFaultForTests {
    std::string pathSuffix;
    int error = 0;
    std::function<void(const std::string& folder)> seen;
};
void SetFolderSyncFaultForTests(const FolderSyncFaultForTests& fault);
void ClearFolderSyncFaultForTests();

// Tests only: the flush of the file system of a group holding a file whose
// path ends with `pathSuffix` fails with `error`, as a failing disk makes
// it fail.
struct FlushFaultForTests {
    std::string pathSuffix;
    int error = 0;
};
void SetFlushFaultForTests(const FlushFaultForTests& fault);
void ClearFlushFaultForTests();

// Tests only: how often this process asked the disk to make written data
// last (syncs of one file's data, flushes of a whole file system and syncs
// of a folder), how many files written through ReplacingFile took their
// names, and how many of those by a rename of a temporary name.
struct WriteCounts {
    unsigned long long fileSyncs = 0;
    unsigned long long fileSystemFlushes = 0;
    unsigned long long folderSyncs = 0;
    unsigned long long filesPlaced = 0;
    unsigned long long placedByRename = 0;
};
WriteCounts WriteCountsForTests();

// Tests only: RenameOver onto a path that ends with `pathSuffix` renames
// nothing and fails with `error`, as an immutable file or a failing disk
// makes it fail. `beforePlace` runs just before a committed file takes such
// a name (another writer may take it first).
struct RenameFaultForTests {
    std::string pathSuffix;
    int error = 0;
    std::function<void()> beforePlace = {};
};
void SetRenameFaultForTests(const RenameFaultForTests& fault);
void ClearRenameFaultForTests();

} // namespace Qivx::Platform
