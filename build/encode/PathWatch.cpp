#include "build/encode/PathWatch.h"

#include <mutex>
#include <set>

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

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
