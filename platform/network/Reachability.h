#pragma once

#include <string>

// Whether a machine answers on the network, asked before the preview
// connects to a target: one echo request with a wait of one second. Only
// the outcome is used; the program's output is not shown.
namespace Qivx::Platform {

enum class ReachabilityResult {
    Reachable,
    // No answer came.
    Unreachable,
    // The address is no dotted IPv4 address: nothing was run.
    NotAnAddress,
    // The check could not be made (no ping program, or one that may not
    // open its socket, as in many containers); the connect decides.
    Unknown,
};

struct Reachability {
    ReachabilityResult result = ReachabilityResult::Unknown;
    // Why the check could not be made (for Unknown).
    std::string reason;
};

Reachability CheckReachable(const std::string& address);
// The same with the ping program named, for tests.
Reachability CheckReachableWith(const std::string& pingProgram, const std::string& address);

} // namespace Qivx::Platform
