#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/RegistryCleanup.h"

// The window's widgets need a widget application (offscreen in the test
// run) where the core's tests have a core one.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QivTest::AddRegistryCleanup();
    return RUN_ALL_TESTS();
}
