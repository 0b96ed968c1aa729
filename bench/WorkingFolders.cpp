#include "bench/WorkingFolders.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/process/ChildProcesses.h"
#include "platform/signal/InterruptWatch.h"

namespace QivBench {

namespace {

// A program started by a benchmark (the authoring program in a build) ends
// within a second of the signal; one that has not after this is killed.
constexpr std::chrono::seconds kChildrenWait{10};
// A thread of the benchmark may still write into a folder while it goes;
// the removal is tried again until the folder is gone.
constexpr int kRemovalTries = 5;

struct Folders {
    std::mutex lock;
    std::vector<std::string> paths;
};

// Never destroyed: the watch may use it while the program ends.
Folders& Registered()
{
    static auto* folders = new Folders;
    return *folders;
}

void RemoveAll(int signal)
{
    Qivx::Platform::StopChildProcesses(signal, kChildrenWait);
    Folders& folders = Registered();
    std::lock_guard<std::mutex> hold(folders.lock);
    for (const std::string& path : folders.paths) {
        std::error_code error;
        for (int i = 0; i < kRemovalTries && std::filesystem::symlink_status(path, error).type() ==
                                                 std::filesystem::file_type::directory;
             ++i)
            std::filesystem::remove_all(path, error);
    }
}

} // namespace

RemovedOnInterrupt::RemovedOnInterrupt(std::string folder) : folder_(std::move(folder))
{
    if (folder_.empty())
        return;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder_, error);
    if (!error)
        folder_ = absolute.string();
    Qivx::Platform::WatchInterrupts(RemoveAll);
    Folders& folders = Registered();
    std::lock_guard<std::mutex> hold(folders.lock);
    folders.paths.push_back(folder_);
}

RemovedOnInterrupt::~RemovedOnInterrupt()
{
    if (folder_.empty())
        return;
    Folders& folders = Registered();
    std::lock_guard<std::mutex> hold(folders.lock);
    for (auto at = folders.paths.begin(); at != folders.paths.end(); ++at) {
        if (*at == folder_) {
            folders.paths.erase(at);
            break;
        }
    }
}

} // namespace QivBench
