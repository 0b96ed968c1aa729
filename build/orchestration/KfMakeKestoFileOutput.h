#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file/FileLock.h"

namespace Qivx::Platform {
class DeferredCommits;
struct FileStamp;
class ReplacingFile;
class ScratchFile;
struct WriteFaultForTests;
}

// How a build puts its outputs on the disk. Each output takes its place by
// one rename over the file there, so that its path holds the old file or the
// new one at every moment, whenever the run ends; an output that already
// holds its new bytes is left as it is and nothing is written or synced; a
// replaced file keeps its permissions.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// Why an output could not be written: the path that failed and the reason
// in the system's words. `refused` is set when the file there may not be
// written, `why` then being the access-denied text.
struct OutputFailure {
    std::string path;
    std::string why;
    bool refused = false;
};

// A result line's time of the file, to the second in local time, from its
// stamp; false where it has none, or, with `fourDigitYear`, where its year
// is not of the four digits the file's own queries write.
bool ResultLineTime(const Platform::FileStamp& stamp, std::string& text, bool fourDigitYear = false);

// Whether the regular file at `path` holds exactly these bytes.
bool FileHoldsBytes(const std::string& path, const char* data, std::size_t size);

// Readies `path` to take an output: removes what an ended run left of it
// (RemoveStraysOf) and a pipe, socket or device standing there, never a
// folder; refuses a file without its owner's write permission.
bool PrepareOutput(const std::string& path, OutputFailure& failure);
// Puts the bytes at `path` (whose folder must exist). `written` tells
// whether the file was created or changed. A file there without its owner's
// write permission is refused, whatever it holds. With `withGroup`, a file
// that nothing reads before the group open on the thread is finished takes
// its place with that group (Platform::ReplacingFile::DeferCommit).
bool ReplaceOutput(const std::string& path, const char* data, std::size_t size, bool& written,
                   OutputFailure& failure, bool withGroup = false);

// Bytes held back for outputs that take their places only later, all of
// them in one file of the run that has no name (made beside the first
// output held): a dropped hold leaves nothing on the disk to remove, however
// the run ends.
class HeldBytes {
public:
    HeldBytes();
    ~HeldBytes();
    HeldBytes(HeldBytes&&) noexcept;
    HeldBytes& operator=(HeldBytes&&) noexcept;

    // Holds the bytes for `path` (whose folder must exist) in place of what
    // was held for it before; `path` is not touched.
    bool Hold(const std::string& path, const char* data, std::size_t size, OutputFailure& failure);
    // The same with the bytes of the file written for `path` that waits in a
    // group to take that name (Platform::OpenWaitingForReading).
    bool HoldWritten(const std::string& path, OutputFailure& failure);
    void Forget(const std::string& path);
    bool Empty() const { return pieces_.empty(); }
    // Writes each output held at its path, as ReplaceOutput would (the
    // replaced file's permissions kept), in groups of a few hundred that each
    // take their names whole or not at all: one flush for a group's data,
    // then its names, then its folders. False with each output that failed
    // and why; where the held bytes cannot be read back, none is replaced.
    // Nothing stays held. A stop is taken until the first group is in place,
    // every path then left as it was.
    bool Place(std::vector<OutputFailure>& failures);

    // Tests only: the held bytes are cut short, as a damaged disk would.
    void CutForTests();

private:
    struct Piece {
        std::uint64_t offset = 0;
        std::size_t size = 0;
    };
    // Drops what was held for `path` and readies the file of held bytes.
    bool Start(const std::string& path, OutputFailure& failure);
    // Adds the bytes to `piece`, which they follow in the file.
    bool Put(const std::string& path, const char* data, std::size_t size, Piece& piece, OutputFailure& failure);
    std::map<std::string, Piece> pieces_;
    std::unique_ptr<Platform::ScratchFile> file_;
};

// Outputs that belong together (a KCB and its stream banks): each is written
// whole beside its path first, and all take their places only once every one
// of them is whole, after one flush of the disk for all of them; a failure,
// of a rename too, leaves every path as it was. An output that already holds
// its bytes takes no part.
class OutputGroup {
public:
    OutputGroup();
    // Drops what was not put in place.
    ~OutputGroup();
    OutputGroup(const OutputGroup&) = delete;
    OutputGroup& operator=(const OutputGroup&) = delete;

    // `changed` tells whether the output joined the group.
    bool Add(const std::string& path, const char* data, std::size_t size, bool& changed, OutputFailure& failure);
    // The same with the bytes of the file at `source`.
    bool AddCopy(const std::string& path, const std::string& source, bool& changed, OutputFailure& failure);
    // The output at `path`, opened for the caller to write the bytes that the
    // file at `source` is given at the same time, and to commit; a path that
    // already holds them is left as it is. Null, `failure` saying why, where
    // the path cannot take an output.
    std::unique_ptr<Platform::ReplacingFile> Begin(const std::string& path, OutputFailure& failure);
    // After the caller committed what Begin gave: the output joins the group
    // unless its path held the bytes already (`changed` tells).
    bool Took(const std::string& path, const std::string& source, Platform::ReplacingFile& file, bool& changed,
              OutputFailure& failure);
    bool Empty() const { return entries_.empty(); }
    // The file whose copy waits to take the place of `path`; empty when
    // none does.
    std::string SourceOf(const std::string& path) const;
    // Puts every output in place, in the order they were added. Interrupts
    // wait until the last one is in place.
    bool Commit(OutputFailure& failure);
    // Removes every output not yet in place; the paths stay as they were.
    void Drop();

private:
    // An output added again replaces what was added for it before.
    void Forget(const std::string& path);
    // Refuses what cannot take the output, before anything is written.
    static bool CanTake(const std::string& path, OutputFailure& failure);

    struct Entry {
        std::string path;
        std::string source;
    };
    std::vector<Entry> entries_;
    std::unique_ptr<Platform::DeferredCommits> files_;
    // The staging fault of the output that Begin gave, for tests.
    std::shared_ptr<void> writing_;
};

// Removes what a run that ended while writing left of the output at `path`:
// the program's hidden temporaries of it, also those of the files it was
// written through, and its "_tmp" and "_bak" files. Only regular files go,
// never a folder or a link, and the hidden ones only where this process
// holds a lock over the folder. Each folder is looked through once a run.
// Notes the path on PathWatch's output channel.
void RemoveStraysOf(const std::string& path);
// A new run: the folders are looked through again.
void ForgetStrayScans();

// While a build writes below an output folder over which no lock is held
// (one outside the project), the folder's own lock, taken only when no other
// run holds it: then what killed builds left there is removed as it is
// inside the project. A folder that does not exist yet holds nothing to
// remove and is not made.
class OutputFolderLock {
public:
    explicit OutputFolderLock(const std::string& folder);
    OutputFolderLock(const OutputFolderLock&) = delete;
    OutputFolderLock& operator=(const OutputFolderLock&) = delete;

    static constexpr const char* kFileName = ".qkf-outputs.lock";

private:
    Platform::FileLock lock_;
};

// Tests only: an output of a group whose path ends with the fault's suffix
// is written beside it as if its own path had that write fault.
void SetStagingFaultForTests(const Platform::WriteFaultForTests& fault);
void ClearStagingFaultForTests();
// Tests only: called once an output took its place, with its path; an
// interrupt it raises takes effect after it returns. An empty hook ends that.
void SetOutputPlacedHookForTests(std::function<void(const std::string& path)> hook);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
