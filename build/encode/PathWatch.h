#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Qivx::Platform {
struct FileStamp;
}

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// While one is open on its channel in the process, the paths noted on that
// channel, from any thread, are kept: what one step of a build wrote or
// relied on.
class PathWatch {
public:
    enum class Channel {
        // Every output path a build readies for writing, whether it is then
        // written, left as it is or held back.
        Outputs,
        // Every file of the encode cache that a memo records or checks.
        CacheFiles,
    };
    explicit PathWatch(Channel channel);
    ~PathWatch();
    PathWatch(const PathWatch&) = delete;
    PathWatch& operator=(const PathWatch&) = delete;

    // The paths noted so far, each once, sorted.
    std::vector<std::string> Take();

    static void Note(Channel channel, const std::string& path);

private:
    Channel channel_;
};

// The stamps of many files, each folder looked up once and its files
// relative to it: the check of a step's files walks the path of each of its
// few folders rather than of each file. For one check: a folder replaced
// while it is open is still read as it was opened.
class FolderStamps {
public:
    FolderStamps() = default;
    ~FolderStamps();
    FolderStamps(const FolderStamps&) = delete;
    FolderStamps& operator=(const FolderStamps&) = delete;

    // As Platform::ReadFileStamp: false when the path names no regular file.
    bool Read(const std::string& path, Platform::FileStamp& stamp);

private:
    // Each folder's path and its handle, -1 where it could not be opened.
    std::vector<std::pair<std::string, int>> folders_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
