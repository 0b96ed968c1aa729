#include "build/encode/PathWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/file/FileStamp.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace {

std::mutex gLock;
std::set<std::string>* gWatched[2] = {nullptr, nullptr};

std::set<std::string>*& Watched(PathWatch::Channel channel) { return gWatched[static_cast<int>(channel)]; }

} // namespace

PathWatch::PathWatch(Channel channel) : channel_(channel)
{
    std::lock_guard lock(gLock);
    delete Watched(channel_);
    Watched(channel_) = new std::set<std::string>();
}

PathWatch::~PathWatch()
{
    std::lock_guard lock(gLock);
    delete Watched(channel_);
    Watched(channel_) = nullptr;
}

std::vector<std::string> PathWatch::Take()
{
    std::lock_guard lock(gLock);
    std::set<std::string>* watched = Watched(channel_);
    if (watched == nullptr)
        return {};
    std::vector<std::string> paths(watched->begin(), watched->end());
    watched->clear();
    return paths;
}

void PathWatch::Note(Channel channel, const std::string& path)
{
    std::lock_guard lock(gLock);
    if (std::set<std::string>* watched = Watched(channel))
        watched->insert(path);
}

FolderStamps::~FolderStamps()
{
    for (const auto& [folder, handle] : folders_)
        if (handle >= 0)
            ::close(handle);
}

bool FolderStamps::Read(const std::string& path, Platform::FileStamp& stamp)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return Platform::ReadFileStamp(path, stamp);
    const std::string_view folder(path.data(), slash == 0 ? 1 : slash);
    auto open = std::find_if(folders_.begin(), folders_.end(),
                             [folder](const auto& known) { return known.first == folder; });
    if (open == folders_.end()) {
        const std::string name(folder);
        folders_.emplace_back(name, ::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        open = folders_.end() - 1;
    }
    // A folder that cannot be looked up holds no file that can be.
    return open->second >= 0 && Platform::ReadFileStampAt(open->second, path.substr(slash + 1), stamp);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
