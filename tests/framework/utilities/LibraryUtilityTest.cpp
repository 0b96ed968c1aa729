#include <gtest/gtest.h>

#include "framework/utilities/LibraryUtility.h"
#include "tests/framework/utilities/FileTestSupport.h"

#include <QFile>
#include <QLibrary>

#include <algorithm>

using Qivx::SprockQt::LibraryUtility;
using QivTest::ScratchFolder;

namespace {

const std::string kPluginFolder = QIV_TEST_PLUGIN_DIR;
const std::string kPluginA = kPluginFolder + "/libqiv_test_plugin_A.so";
const std::string kPluginB = kPluginFolder + "/libqiv_test_plugin_B.so";

void CopyInto(const std::string& from, const std::string& to)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(to)).absolutePath());
    ASSERT_TRUE(QFile::copy(QString::fromStdString(from), QString::fromStdString(to))) << from << " -> " << to;
}

int PluginId(QLibrary* library)
{
    using IdFunction = int (*)();
    auto id = reinterpret_cast<IdFunction>(library->resolve("QivTestPluginId"));
    return id ? id() : -1;
}

void Release(QLibrary* library)
{
    if (library) {
        library->unload();
        delete library;
    }
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

} // namespace

TEST(LibraryUtilityTest, LoadsOneLibraryByPathOrByItsDllName)
{
    QLibrary* library = LibraryUtility::LoadPluginLibrary(kPluginA, nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(PluginId(library), 1);
    Release(library);

    // Names written for the original platform find the library under this
    // platform's naming.
    library = LibraryUtility::LoadPluginLibrary(kPluginFolder + "/qiv_test_plugin_B.dll", nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(PluginId(library), 2);
    Release(library);
}

TEST(LibraryUtilityTest, ReportsAFileThatIsNoLibraryOnce)
{
    ScratchFolder scratch;
    const std::string text = scratch.Write("notes.txt", "not a library");
    testing::internal::CaptureStderr();
    QLibrary* library = LibraryUtility::LoadPluginLibrary(text, nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(Lines(errors), 1) << errors;
    EXPECT_NE(errors.find("notes.txt"), std::string::npos) << errors;
}

TEST(LibraryUtilityTest, LoadsTheLibrariesOfFoldersAndReportsTheOtherFiles)
{
    ScratchFolder scratch;
    CopyInto(kPluginA, scratch.Path("plugins/libqiv_test_plugin_A.so"));
    CopyInto(kPluginB, scratch.Path("plugins/sub/libqiv_test_plugin_B.so"));
    scratch.Write("plugins/readme.txt", "read me");

    testing::internal::CaptureStderr();
    std::vector<QLibrary*> libraries =
        LibraryUtility::LoadPluginLibraries({scratch.Path("plugins"), scratch.Path("missing")}, nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();

    ASSERT_EQ(libraries.size(), 2u);
    EXPECT_EQ(PluginId(libraries[0]), 1);
    EXPECT_EQ(PluginId(libraries[1]), 2);
    EXPECT_EQ(Lines(errors), 1) << errors;
    EXPECT_NE(errors.find("readme.txt"), std::string::npos) << errors;
    for (QLibrary* library : libraries)
        Release(library);
}

TEST(LibraryUtilityTest, LoadsNothingFromNoFolders)
{
    ScratchFolder scratch;
    scratch.MakeFolder("empty/sub");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(LibraryUtility::LoadPluginLibraries({}, nullptr).empty());
    EXPECT_TRUE(LibraryUtility::LoadPluginLibraries({scratch.Path("empty")}, nullptr).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
