#include "platform/uuid/Uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Qivx::Platform::Guid;
using Qivx::Platform::UuidCreate;
using Qivx::Platform::UuidOk;
using Qivx::Platform::UuidToString;

std::string Created()
{
    Guid id;
    EXPECT_EQ(UuidCreate(id), UuidOk);
    std::string text;
    UuidToString(id, text);
    return text;
}

TEST(UuidCreateTest, ManyIdentitiesAreDistinctRandomVersionFour)
{
    constexpr int kCount = 100000;
    std::set<std::string> seen;
    for (int i = 0; i < kCount; ++i) {
        const std::string text = Created();
        ASSERT_EQ(text[14], '4') << text;
        ASSERT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kCount));
}

// A forked child must not repeat the identities its parent goes on making.
TEST(UuidCreateTest, ForkedChildMakesOtherIdentitiesThanItsParent)
{
    Created();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string texts;
        for (int i = 0; i < 8; ++i)
            texts += Created();
        const bool written = write(pipeEnds[1], texts.data(), texts.size()) == static_cast<ssize_t>(texts.size());
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::set<std::string> parent;
    for (int i = 0; i < 8; ++i)
        parent.insert(Created());
    std::string received(8 * 36, '\0');
    std::size_t got = 0;
    while (got < received.size()) {
        const ssize_t n = read(pipeEnds[0], received.data() + got, received.size() - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, received.size());
    for (std::size_t at = 0; at < received.size(); at += 36)
        EXPECT_EQ(parent.count(received.substr(at, 36)), 0u) << received.substr(at, 36);
}

} // namespace
