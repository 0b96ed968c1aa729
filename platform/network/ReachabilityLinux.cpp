#include "platform/network/Reachability.h"

#include "platform/process/ProcessRunner.h"
#include "platform/socket/TcpSocket.h"

#include <QStandardPaths>
#include <QString>

#include <cstdint>

namespace Qivx::Platform {

namespace {

// iputils ping ends with 1 when no reply came and with 2 for any other
// failure, which for a dotted address is an ICMP socket the process may not
// open.
constexpr int kOtherFailure = 2;

} // namespace

Reachability CheckReachableWith(const std::string& pingProgram, const std::string& address)
{
    Reachability outcome;
    std::uint32_t parsed = 0;
    if (ParseIPv4Address(address.c_str(), &parsed) != 1) {
        outcome.result = ReachabilityResult::NotAnAddress;
        return outcome;
    }
    // An argument list, never a shell; "--" keeps the address an operand.
    ProcessRequest request;
    request.Program = pingProgram;
    request.Arguments = {"-c", "1", "-W", "1", "--", address};
    request.TimeLimitMs = 10000;
    const ProcessResult run = RunProcess(request);
    switch (run.Status) {
    case ProcessStatus::Finished:
        if (run.ExitCode == 0) {
            outcome.result = ReachabilityResult::Reachable;
        } else if (run.ExitCode == kOtherFailure) {
            outcome.result = ReachabilityResult::Unknown;
            outcome.reason = "the ping program may not send its request here (exit code 2)";
        } else {
            outcome.result = ReachabilityResult::Unreachable;
        }
        return outcome;
    case ProcessStatus::NotStarted:
        outcome.reason = "the ping program " + pingProgram + " could not be started";
        return outcome;
    case ProcessStatus::Crashed:
        outcome.reason = "the ping program ended abnormally";
        return outcome;
    case ProcessStatus::TimedOut:
        outcome.reason = "the ping program did not end in time";
        return outcome;
    case ProcessStatus::Interrupted:
        outcome.reason = "the run was interrupted";
        return outcome;
    }
    return outcome;
}

Reachability CheckReachable(const std::string& address)
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ping"));
    if (found.isEmpty()) {
        std::uint32_t parsed = 0;
        Reachability outcome;
        outcome.result = ParseIPv4Address(address.c_str(), &parsed) == 1 ? ReachabilityResult::Unknown
                                                                         : ReachabilityResult::NotAnAddress;
        outcome.reason = "no ping program was found";
        return outcome;
    }
    return CheckReachableWith(found.toStdString(), address);
}

} // namespace Qivx::Platform
