#include <gtest/gtest.h>

#include "framework/utilities/BuildOutputFileSystem.h"
#include "tests/framework/utilities/FileTestSupport.h"

namespace fs = std::filesystem;
using namespace Qivx::SprockQt;

TEST(BuildOutputFileSystemTest, CreatesFolderChainsWithoutRaising)
{
    QivTest::ScratchFolder scratch;
    const fs::path chain = scratch.Path("a/b/c");
    CreateDirectoryChain(chain);
    EXPECT_TRUE(fs::is_directory(chain));
    EXPECT_NO_THROW(CreateDirectoryChain(chain));
    EXPECT_TRUE(fs::is_directory(chain));

    const fs::path blocked = fs::path(scratch.Write("file", "x")) / "sub";
    EXPECT_NO_THROW(CreateDirectoryChain(blocked));
    EXPECT_FALSE(PathExists(blocked));
}

TEST(BuildOutputFileSystemTest, RemovesWhateverIsThere)
{
    QivTest::ScratchFolder scratch;
    EXPECT_TRUE(RemoveIfExists(scratch.Path("missing")));

    const fs::path empty = scratch.MakeFolder("empty");
    EXPECT_TRUE(RemoveIfExists(empty));
    EXPECT_FALSE(PathExists(empty));

    const fs::path file = scratch.Write("file", "x");
    EXPECT_TRUE(PathExists(file));
    EXPECT_TRUE(RemoveIfExists(file));
    EXPECT_FALSE(PathExists(file));

    scratch.Write("tree/sub/file", "x");
    EXPECT_TRUE(RemoveIfExists(scratch.Path("tree")));
    EXPECT_FALSE(PathExists(scratch.Path("tree")));
}

TEST(BuildOutputFileSystemTest, TakesTheParentOfAPath)
{
    const std::pair<fs::path, fs::path> cases[] = {
        {"/cache/a/b.wav", "/cache/a"},
        {"/cache/a/", "/cache/a"},
        {"/x.wav", "/"},
        {"/", "/"},
    };
    for (const auto& [path, parent] : cases)
        EXPECT_EQ(GetParentPath(path), parent) << path;
}
