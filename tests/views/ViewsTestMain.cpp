#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/OwnHome.h"
#include "tests/support/RegistryCleanup.h"
#include "views/KfViewsStartup.h"

// The views need a widget application (offscreen in the test run) where the
// other test programs have a core one.
int main(int argc, char** argv)
{
    // Before anything reads the per-user folders.
    QivTest::OwnHome();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    Qivx::Zel2::QivKestoForge::KfView::InitializeViews();
    QivTest::AddRegistryCleanup();
    return RUN_ALL_TESTS();
}
