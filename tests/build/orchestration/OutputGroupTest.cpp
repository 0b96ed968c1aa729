#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "platform/file/ReplacingFile.h"

namespace {

namespace fs = std::filesystem;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::OutputFailure;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::OutputGroup;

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
        if (c.bankBefore)
            EXPECT_EQ(Bytes(kwb), "old bank");
        else
            EXPECT_FALSE(fs::exists(kwb));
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

} // namespace
