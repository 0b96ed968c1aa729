#pragma once
// The folders a benchmark works in go when Ctrl+C or SIGTERM stops it, as
// they go when it ends by itself.

#include <string>

namespace QivBench {

// While it lives, the folder is removed with everything in it when Ctrl+C
// or SIGTERM stops the program: the programs it started are stopped first,
// so that none writes on, and the program then ends as the signal ends it.
// Declared after what makes the folder, so that it is gone before that
// removes the folder itself. An empty path registers nothing.
class RemovedOnInterrupt {
public:
    explicit RemovedOnInterrupt(std::string folder);
    ~RemovedOnInterrupt();
    RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
    RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

private:
    std::string folder_;
};

} // namespace QivBench
