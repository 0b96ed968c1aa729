#include "plugins/haptics/VibrelPluginLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/plugins/FakePluginSupport.h"
#include "tests/plugins/FakeVst3Support.h"

namespace {

using Qivx::SprockQt::VibrelPluginLoader;
using QivFakePlugins::HapticsEvents;
using Names = std::vector<std::string>;

class VibrelPluginLoaderTest : public QivTest::FakePluginTest {
protected:
    // A copy of the library at the path below the folder.
    void Put(const std::string& library, const std::string& path)
    {
        const QString target = dir.filePath(QString::fromStdString(path));
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(QString::fromStdString(library), target)) << path;
    }
    std::string Folder() const { return dir.path().toStdString(); }

    QTemporaryDir dir;
};

TEST_F(VibrelPluginLoaderTest, ALibraryWithoutPlugInStopsTheLoadAndKeepsWhatCameBefore)
{
    Put(QivTest::FakeVibrelEffectLibraryPath(), "a_effect.so");
    Put(QivTest::PlainLibraryPath(), "b_plain.so");
    Put(QivTest::FakeVibrelImmersionLibraryPath(), "c_immersion.so");
    {
        VibrelPluginLoader loader;
        EXPECT_FALSE(loader.LoadPlugins(Folder()));
        EXPECT_EQ(loader.GetFailedFiles(), Names{"b_plain.so"});
        EXPECT_EQ(loader.GetLoadedFiles(), Names{"a_effect.so"});
        EXPECT_TRUE(loader.HasPlugin("QivVibrelEffect"));
        EXPECT_FALSE(loader.HasPlugin("QivVibrelImmersionTsEffect"));
        // Names are compared exactly.
        EXPECT_FALSE(loader.HasPlugin("qivvibreleffect"));
        EXPECT_FALSE(loader.HasPlugin("QivVibrelEffect "));
        EXPECT_TRUE(HapticsEvents().empty());
    }
    EXPECT_EQ(HapticsEvents(), Names{"release QivVibrelEffect"});
}

TEST_F(VibrelPluginLoaderTest, AFileNameSeenBeforeKeepsTheFirstPlugInAndBothLibrariesGo)
{
    Put(QivTest::FakeVibrelEffectLibraryPath(), "haptics.so");
    Put(QivTest::FakeVibrelImmersionLibraryPath(), "nested/haptics.so");
    {
        VibrelPluginLoader loader;
        EXPECT_TRUE(loader.LoadPlugins(Folder()));
        EXPECT_EQ(loader.GetLoadedFiles(), (Names{"haptics.so", "haptics.so"}));
        EXPECT_TRUE(loader.HasPlugin("QivVibrelEffect"));
        EXPECT_FALSE(loader.HasPlugin("QivVibrelImmersionTsEffect"));
    }
    // The second library is unloaded without a release.
    EXPECT_EQ(HapticsEvents(), Names{"release QivVibrelEffect"});
}

TEST_F(VibrelPluginLoaderTest, OnlyLibrariesThatStayInTheFolderAreLoaded)
{
    QTemporaryDir outside;
    const QString elsewhere = outside.filePath("elsewhere.so");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(QivTest::FakeVibrelEffectLibraryPath()), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, dir.filePath("link.so")));
    Put(QivTest::FakeVibrelImmersionLibraryPath(), "inside.so");
    ASSERT_TRUE(QFile::link(dir.filePath("inside.so"), dir.filePath("alias.so")));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(QivTest::FakeVibrelEffectLibraryPath()), dir.filePath("notes.txt")));

    testing::internal::CaptureStderr();
    VibrelPluginLoader loader;
    EXPECT_TRUE(loader.LoadPlugins(Folder()));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loader.HasPlugin("QivVibrelEffect")) << "loaded through a link out of the folder or a .txt file";
    EXPECT_TRUE(loader.HasPlugin("QivVibrelImmersionTsEffect"));
    EXPECT_EQ(loader.GetLoadedFiles(), (Names{"alias.so", "inside.so"}));
    EXPECT_NE(errors.find("link.so: it leads out of its folder"), std::string::npos) << errors;
    EXPECT_NE(errors.find("notes.txt"), std::string::npos) << errors;
}

TEST_F(VibrelPluginLoaderTest, AFolderWithoutLibrariesLoadsNothingAndSucceeds)
{
    VibrelPluginLoader loader;
    EXPECT_TRUE(loader.LoadPlugins(Folder() + "/missing"));
    EXPECT_TRUE(loader.GetLoadedFiles().empty());
    EXPECT_FALSE(loader.HasPlugin("QivVibrelEffect"));
    EXPECT_TRUE(loader.UnloadPlugin("never.so"));
}

} // namespace
