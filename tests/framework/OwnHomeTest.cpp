// The test programs' own per-user folders (tests/support/OwnHome.h), as
// every test of every program relies on them.
#include "tests/support/OwnHome.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool Below(const std::string& path, const fs::path& folder)
{
    const std::string base = folder.string() + "/";
    return path.rfind(base, 0) == 0;
}

TEST(OwnHomeTest, EveryPerUserFolderLiesInATemporaryFolderOfTheProgram)
{
    // Set by the program's main, before any test.
    const char* set = std::getenv("HOME");
    ASSERT_NE(set, nullptr);
    const fs::path home = set;
    EXPECT_EQ(home, fs::path(QivTest::OwnHome()));
    const fs::path root = home.parent_path();
    EXPECT_TRUE(Below(root.string(), fs::temp_directory_path())) << root;
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        EXPECT_FALSE(Below(home.string() + "/", fs::path(user->pw_dir))) << home;
    }
    for (const auto location : {QStandardPaths::HomeLocation, QStandardPaths::AppDataLocation,
                                QStandardPaths::GenericDataLocation, QStandardPaths::ConfigLocation,
                                QStandardPaths::DocumentsLocation, QStandardPaths::CacheLocation,
                                QStandardPaths::RuntimeLocation}) {
        const std::string path = QStandardPaths::writableLocation(location).toStdString();
        EXPECT_TRUE(path == home.string() || Below(path, root)) << location << ": " << path;
    }
    EXPECT_EQ(fs::status(root / "runtime").permissions() & fs::perms::all, fs::perms::owner_all);
}

// Run by the next test as a program of its own: says where its home is.
TEST(OwnHomeTest, SaysWhereItsHomeIs)
{
    if (qEnvironmentVariableIsEmpty("QIV_TEST_SAY_HOME"))
        GTEST_SKIP() << "run by the test below";
    std::printf("home %s\n", QivTest::OwnHome().c_str());
}

TEST(OwnHomeTest, AnotherRunHasAnotherFolderAndItGoesWhenTheProgramEnds)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A run of its own, as ctest starts it, not one started by this test.
    environment.remove("QIV_TEST_OWN_FOLDER");
    environment.insert("QIV_TEST_SAY_HOME", "1");
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
              {"--gtest_filter=OwnHomeTest.SaysWhereItsHomeIs"});
    ASSERT_TRUE(run.waitForFinished(600000));
    EXPECT_EQ(run.exitCode(), 0);
    const std::string output = run.readAllStandardOutput().toStdString();
    const std::size_t at = output.find("home ");
    ASSERT_NE(at, std::string::npos) << output;
    const fs::path other = output.substr(at + 5, output.find('\n', at) - at - 5);
    EXPECT_NE(other, fs::path(QivTest::OwnHome()));
    EXPECT_FALSE(fs::exists(other.parent_path())) << other;
}

} // namespace
