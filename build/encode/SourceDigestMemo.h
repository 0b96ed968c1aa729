#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/file/FileStamp.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// The digests of the source files that the build reads, so that the change
// test and the cache name read each file once, and a later build reads none
// that stayed as they were. A digest is kept with the file's stamp (size,
// times, identity) from before it was read and is used again only while the
// stamp is unchanged; a file that changed while it was read is not kept.
//
// Attached to a memo file, the memo shares its digests with every other
// memo of the process attached to that file, takes those an earlier build
// kept there, and keeps its own there on Save. A write in the same tick of
// the system's clock would leave a file's stamp as it was, so a digest read
// within seconds of a change is kept as recent: a later build reads that
// file again and takes the digest only when the bytes still give it. The
// memo file is written only when what it records changes. Safe from
// several threads.
class SourceDigestMemo {
public:
    SourceDigestMemo();
    ~SourceDigestMemo();
    SourceDigestMemo(const SourceDigestMemo&) = delete;
    SourceDigestMemo& operator=(const SourceDigestMemo&) = delete;

    // How a file's digest is taken: MD5, as cache names and binaries hold
    // it, or the quick digest ("q" and 32 digits), for a file whose digest
    // only a build's change test reads. A file recorded with the other kind
    // is read again.
    enum class Kind { Md5, Quick };
    std::string Get(const std::string& path, Kind kind = Kind::Md5);
    // True when Get would answer without reading the file.
    bool Holds(const std::string& path, Kind kind = Kind::Md5);

    // Joins the digests of the memo file (read once a process); attaching
    // again to the same file does nothing. An unreadable or foreign file
    // gives no digests.
    void Attach(const std::string& file);
    // Why the attached memo file could not be used (a folder or a device at
    // its name, one too large); said once a process, empty otherwise.
    std::string TakeReadProblem();
    // Writes the memo file when a digest or a stamp it records changed since
    // it was read or last written, leaving out the files that are gone. A
    // failed write only costs a later build the reading, and the encoding
    // of the cache files it would have recorded. While a SaveBatch is open,
    // the write waits for its close.
    void Save();
    bool IsAttached() const;

    // The encode cache's own files: the stamp and digest a file had when the
    // cache wrote it whole, so that a later build takes it only while it
    // still holds that. Files below the memo file's folder are recorded by
    // their path from there, so that a copied project keeps its records.
    enum class CacheFile { Unrecorded, Intact, Damaged };
    // Records the file as it is now; false when it could not be read whole.
    bool RecordWritten(const std::string& path);
    // Records the file, just written with bytes of that digest, as it is now.
    bool RecordWritten(const std::string& path, const std::string& digest);
    // The digest of the bytes the cache wrote at `path` while it still holds
    // them (as CheckWritten tells); empty otherwise.
    std::string WrittenDigest(const std::string& path);
    // Unrecorded also when no regular file is there. Reads the file only
    // when its stamp is no longer the one recorded.
    CacheFile CheckWritten(const std::string& path);
    // True when CheckWritten would answer Intact without reading the file.
    // The three note the path on PathWatch's cache channel.
    bool HoldsWritten(const std::string& path);
    // A file of the same name that the cache recorded writing in another of
    // its folders and that still holds it, or empty. A cache file's name
    // tells everything its bytes come from, so that such a twin (another
    // cue sheet's) holds what an encode would write at `path`.
    std::string IntactTwin(const std::string& path);
    // Records `path` as a copy of `twin` made just now: false, and nothing
    // recorded, when the twin no longer holds what was recorded.
    bool RecordCopy(const std::string& path, const std::string& twin);
    // Stamps of the cache's files read while a SaveBatch is open (a listing
    // of the cache once the build wrote what it writes): a file found as its
    // record took it is taken by that reading for the rest of the batch, as
    // if the memo had read the stamp itself, so that its write need not look
    // again. Outside a batch it does nothing.
    void NoteStamps(const std::vector<std::pair<std::string, Platform::FileStamp>>& stamps);

    // While one is open anywhere in the process, Save only marks its memo
    // file, and each file marked is written once, when the outermost one
    // closes: a build opens one, so that its cue sheets do not each rewrite
    // the memo. A file whose stamp was read once while it is open is taken
    // by that reading for the rest of it (the build's own writes record
    // theirs), so that each file is examined once a build, however many cue
    // sheets use it. A build killed before the close costs the next one
    // what a failed write costs.
    class SaveBatch {
    public:
        SaveBatch();
        ~SaveBatch();
        SaveBatch(const SaveBatch&) = delete;
        SaveBatch& operator=(const SaveBatch&) = delete;
    };

    // The clock that tells whether a file has settled, fixed at a time in
    // the terms of the file's stamp; 0 gives the system's clock back.
    static void SetClockForTests(std::int64_t nanoseconds);
    // What the memos of the process did to the file system: each stamp read
    // (by the path read) and each memo file written.
    struct Activity {
        std::map<std::string, int> StampReads;
        int MemoWrites = 0;
        // The most stamp reads of any one file.
        int MostStampReads() const;
    };
    // Starts recording afresh, or stops with false.
    static void RecordActivityForTests(bool on);
    static Activity TakeActivityForTests();

    struct Store;

private:
    bool TakeWritten(const std::string& path, const Platform::FileStamp& stamp, const std::string& digest);

    std::shared_ptr<Store> mStore;
};

// The memo file's name inside the encode cache folder.
inline constexpr const char* kSourceDigestFileName = "SourceDigests.txt";
// How long after its last change a file counts as settled: some file systems
// keep times in ticks of two seconds.
inline constexpr std::int64_t kSourceSettleNs = 3'000'000'000;

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
