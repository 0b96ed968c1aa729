#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "platform/file/ReplacingFile.h"

namespace {

namespace fs = std::filesystem;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::OutputFailure;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::OutputGroup;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::ReplaceOutput;

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A KCB whose rename fails after its stream bank took its place: the bank
// goes back, so that the pair stays the last good build's (or no bank, where
// there was none), and nothing is left beside them.
TEST(OutputGroupTest, ARefusedKcbRenamePutsTheEarlierBankBack)
{
    struct Case {
        const char* what;
        int error;
        bool bankBefore;
        bool failAtFolderSync;
    };
    const std::vector<Case> cases{
        {"an immutable KCB", EPERM, true, false},
        {"a failing disk", EIO, true, false},
        {"a bank that was not there", EPERM, false, false},
        {"a folder sync failing after the bank's rename", EIO, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const std::string out = folder.path().toStdString();
        const std::string kwb = out + "/BGM.kwb";
        const std::string kcb = out + "/BGM.kcb";
        if (c.bankBefore)
            std::ofstream(kwb, std::ios::binary) << "old bank";
        std::ofstream(kcb, std::ios::binary) << "old sheet";
        const std::vector<std::string> before = Names(out);

        OutputGroup group;
        OutputFailure failure;
        bool changed = false;
        ASSERT_TRUE(group.Add(kwb, "new bank", 8, changed, failure)) << failure.why;
        ASSERT_TRUE(group.Add(kcb, "new sheet", 9, changed, failure)) << failure.why;
        if (c.failAtFolderSync)
            Qivx::Platform::SetFolderSyncFaultForTests({out, c.error, {}});
        else
            Qivx::Platform::SetRenameFaultForTests({"/BGM.kcb", c.error});
        const bool committed = group.Commit(failure);
        Qivx::Platform::ClearRenameFaultForTests();
        Qivx::Platform::ClearFolderSyncFaultForTests();

        EXPECT_FALSE(committed);
        EXPECT_EQ(failure.path, c.failAtFolderSync ? kwb : kcb);
        EXPECT_EQ(Bytes(kcb), "old sheet");
        if (c.bankBefore) {
            EXPECT_EQ(Bytes(kwb), "old bank");
        } else {
            EXPECT_FALSE(fs::exists(kwb));
        }
        EXPECT_EQ(Names(out), before);
    }
}

// Once every rename went through, the earlier files kept aside are gone.
TEST(OutputGroupTest, APlacedGroupLeavesNothingBeside)
{
    QTemporaryDir folder;
    const std::string out = folder.path().toStdString();
    std::ofstream(out + "/BGM.kwb", std::ios::binary) << "old bank";
    std::ofstream(out + "/BGM.kcb", std::ios::binary) << "old sheet";
    OutputGroup group;
    OutputFailure failure;
    bool changed = false;
    ASSERT_TRUE(group.Add(out + "/BGM.kwb", "new bank", 8, changed, failure));
    ASSERT_TRUE(group.Add(out + "/BGM.kcb", "new sheet", 9, changed, failure));
    ASSERT_TRUE(group.Commit(failure)) << failure.why;
    EXPECT_EQ(Bytes(out + "/BGM.kwb"), "new bank");
    EXPECT_EQ(Bytes(out + "/BGM.kcb"), "new sheet");
    EXPECT_EQ(Names(out), (std::vector<std::string>{"BGM.kcb", "BGM.kwb"}));
}

// A group this process may give its files other than its own: any for the
// superuser, else one of its supplementary groups; none when there is none.
std::optional<gid_t> AnotherGroup()
{
    if (::geteuid() == 0)
        return static_cast<gid_t>(4242);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    groups.resize(static_cast<std::size_t>(std::max(0, ::getgroups(static_cast<int>(groups.size()), groups.data()))));
    for (const gid_t group : groups)
        if (group != ::getegid())
            return group;
    return std::nullopt;
}

// An access ACL in the kernel's form: owner rw, one more user (nobody) r,
// owning group r, mask r, others nothing.
std::string ReadForNobodyAcl()
{
    std::string acl;
    const auto add = [&acl](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    add(2, 4);
    const struct {
        std::uint16_t tag;
        std::uint16_t perm;
        std::uint32_t id;
    } entries[] = {{0x01, 6, 0xFFFFFFFFu}, {0x02, 4, 65534}, {0x04, 4, 0xFFFFFFFFu}, {0x10, 4, 0xFFFFFFFFu},
                   {0x20, 0, 0xFFFFFFFFu}};
    for (const auto& entry : entries) {
        add(entry.tag, 2);
        add(entry.perm, 2);
        add(entry.id, 4);
    }
    return acl;
}

std::string AclOf(const std::string& path)
{
    char bytes[1024];
    const ssize_t size = ::lgetxattr(path.c_str(), "system.posix_acl_access", bytes, sizeof bytes);
    return size > 0 ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

// A rebuild keeps the group and the access ACL the user gave a KCB, its
// stream bank and a single output, as "cp -a" would; skipped where neither
// another group nor ACLs can be had.
TEST(OutputGroupTest, ARebuiltOutputKeepsItsGroupModeAndAcl)
{
    QTemporaryDir folder;
    const std::string out = folder.path().toStdString();
    const std::vector<std::string> paths{out + "/BGM.kwb", out + "/BGM.kcb", out + "/BGM.h"};
    const std::optional<gid_t> group = AnotherGroup();
    const std::string acl = ReadForNobodyAcl();
    bool aclSet = false;
    for (const std::string& path : paths) {
        std::ofstream(path, std::ios::binary) << "old";
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        if (group) {
            ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), *group), 0);
        }
        aclSet = ::lsetxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    }
    if (!group && !aclSet)
        GTEST_SKIP() << "neither another group nor an ACL can be set here";
    const auto before = [](const std::string& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status;
    };
    const struct stat kept = before(paths[0]);
    const std::string keptAcl = AclOf(paths[0]);

    OutputGroup pair;
    OutputFailure failure;
    bool changed = false;
    ASSERT_TRUE(pair.Add(paths[0], "new bank", 8, changed, failure)) << failure.why;
    ASSERT_TRUE(pair.Add(paths[1], "new sheet", 9, changed, failure)) << failure.why;
    ASSERT_TRUE(pair.Commit(failure)) << failure.why;
    bool written = false;
    ASSERT_TRUE(ReplaceOutput(paths[2], "new header", 10, written, failure)) << failure.why;
    ASSERT_TRUE(written);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const struct stat now = before(path);
        EXPECT_NE(Bytes(path), "old");
        EXPECT_EQ(now.st_gid, kept.st_gid);
        EXPECT_EQ(now.st_mode & 07777, kept.st_mode & 07777);
        EXPECT_EQ(AclOf(path), keptAcl);
    }
}

} // namespace
