#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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
// kept there, and keeps its own there on Save. A file read within seconds
// of a change is kept only once it has settled and reads the same again: a
// write in the same tick of the system's clock would leave its stamp as it
// was. Safe from several threads.
class SourceDigestMemo {
public:
    SourceDigestMemo();
    ~SourceDigestMemo();
    SourceDigestMemo(const SourceDigestMemo&) = delete;
    SourceDigestMemo& operator=(const SourceDigestMemo&) = delete;

    std::string Get(const std::string& path);
    // True when Get would answer without reading the file.
    bool Holds(const std::string& path);

    // Joins the digests of the memo file (read once a process); attaching
    // again to the same file does nothing. An unreadable or foreign file
    // gives no digests.
    void Attach(const std::string& file);
    // Writes the memo file when digests were taken since it was last
    // written, leaving out the files that are gone. A failed write only
    // costs a later build the reading.
    void Save();

    // How long after its last change a file counts as settled; for tests.
    static void SetSettleTimeForTests(std::int64_t nanoseconds);

    struct Store;

private:
    std::shared_ptr<Store> mStore;
};

// The memo file's name inside the encode cache folder.
inline constexpr const char* kSourceDigestFileName = "SourceDigests.txt";

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
