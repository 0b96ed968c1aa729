#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/OwnHome.h"
#include "tests/support/RegistryCleanup.h"

int main(int argc, char** argv)
{
    // Before anything reads the per-user folders.
    QivTest::OwnHome();
    ::testing::InitGoogleTest(&argc, argv);
    // Translators and other Qt services need an application object. It lives
    // on main's stack, so a test child that ends with exit() never destroys
    // it after Qt's own statics are gone.
    QCoreApplication application(argc, argv);
    QivTest::AddRegistryCleanup();
    return RUN_ALL_TESTS();
}
