#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// The digests of the source files that one build step reads, so that the
// change test and the cache name read each file once. A digest is kept with
// the file's size and modification time from before it was read and is used
// again only while both are unchanged; a file that changed while it was read
// is not kept. Safe from several threads.
class SourceDigestMemo {
public:
    std::string Get(const std::string& path);
    // True when Get would answer without reading the file.
    bool Holds(const std::string& path);

private:
    struct Stamp {
        bool Known = false;
        std::uintmax_t Size = 0;
        std::int64_t Modified = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp Taken;
        std::string Digest;
    };

    static Stamp StampOf(const std::string& path);

    std::mutex mMutex;
    std::map<std::string, Entry> mEntries;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
