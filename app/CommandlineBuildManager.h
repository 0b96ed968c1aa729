#pragma once

#include <string>

namespace Qivx::Zel2::QivKestoForge {

namespace KfCore {
class KfCoreManager;
}

// Owner of the one request of a command-line run. Options and steps are not
// available yet: a run without arguments succeeds, any argument fails with
// an error line.
class CommandlineBuildManager {
public:
    // `startDirectory` is the working directory the process was started in;
    // relative paths of the command line are taken from there.
    CommandlineBuildManager(KfCore::KfCoreManager* manager, std::string startDirectory);

    void Run();
    // 0 success, 1 failure.
    int GetExitCode() const { return exitCode_; }
    const std::string& GetStartDirectory() const { return startDirectory_; }

private:
    KfCore::KfCoreManager* manager_;
    std::string startDirectory_;
    std::string programPath_;
    int exitCode_ = 0;
};

} // namespace Qivx::Zel2::QivKestoForge
