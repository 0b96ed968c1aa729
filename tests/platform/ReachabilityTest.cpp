#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <sys/stat.h>

#include "platform/network/Reachability.h"

namespace {

using Qivx::Platform::CheckReachableWith;
using Qivx::Platform::ReachabilityResult;

// A ping stand-in that records its arguments and ends with the code.
class FakePing {
public:
    explicit FakePing(int exitCode)
    {
        path_ = dir_.path().toStdString() + "/ping";
        argumentsFile_ = dir_.path().toStdString() + "/arguments";
        std::ofstream(path_) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << argumentsFile_
                             << "'\nexit " << exitCode << "\n";
        ::chmod(path_.c_str(), 0755);
    }
    const std::string& Path() const { return path_; }
    std::string Arguments() const
    {
        std::ifstream in(argumentsFile_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    QTemporaryDir dir_;
    std::string path_;
    std::string argumentsFile_;
};

TEST(ReachabilityTest, OnlyThePingsExitCodeDecidesAndTwoLeavesItToTheConnect)
{
    struct Case {
        int exitCode;
        ReachabilityResult expected;
    };
    for (const Case& c : {Case{0, ReachabilityResult::Reachable}, Case{1, ReachabilityResult::Unreachable},
                          Case{2, ReachabilityResult::Unknown}}) {
        const FakePing ping(c.exitCode);
        const auto reach = CheckReachableWith(ping.Path(), "10.0.0.7");
        EXPECT_EQ(reach.result, c.expected) << c.exitCode;
        EXPECT_EQ(ping.Arguments(), "-c\n1\n-W\n1\n--\n10.0.0.7\n") << c.exitCode;
        EXPECT_EQ(reach.reason.empty(), c.expected != ReachabilityResult::Unknown) << reach.reason;
    }
}

TEST(ReachabilityTest, AnythingButADottedAddressIsRefusedWithoutRunningThePing)
{
    const FakePing ping(0);
    for (const char* address : {"", "localhost", "1.2.3", "0.0.0.0:1", "-c 5 10.0.0.1", "10.0.0.1; true"}) {
        EXPECT_EQ(CheckReachableWith(ping.Path(), address).result, ReachabilityResult::NotAnAddress) << address;
        EXPECT_EQ(ping.Arguments(), "") << address;
    }
}

TEST(ReachabilityTest, APingThatCannotBeStartedLeavesItToTheConnect)
{
    const auto reach = CheckReachableWith("/nonexistent/ping", "10.0.0.7");
    EXPECT_EQ(reach.result, ReachabilityResult::Unknown);
    EXPECT_NE(reach.reason.find("/nonexistent/ping"), std::string::npos) << reach.reason;
}

} // namespace
