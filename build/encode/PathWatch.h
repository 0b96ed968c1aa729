#pragma once

#include <string>
#include <vector>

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

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
