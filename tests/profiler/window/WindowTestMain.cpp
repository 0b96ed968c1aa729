#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/support/OwnHome.h"
#include "tests/support/RegistryCleanup.h"

// The window's widgets need a widget application (offscreen in the test
// run) where the core's tests have a core one.
int main(int argc, char** argv)
{
    // Before anything reads the per-user folders.
    QivTest::OwnHome();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    // The settings stores the tests write go to a folder of the run, never
    // to the settings of the user who runs them.
    QTemporaryDir settings;
    QivProfilerTest::UseRunSettings(settings.path());
    QivTest::AddRegistryCleanup();
    return RUN_ALL_TESTS();
}
