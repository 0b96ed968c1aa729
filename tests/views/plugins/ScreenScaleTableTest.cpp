#include "views/plugins/ScreenScaleTable.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {

using namespace Qivx::SprockQt;

double PrimaryDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return (screen->logicalDotsPerInchX() + screen->logicalDotsPerInchY()) / 2.0;
}

MonitorRecord MonitorOfPrimarySize(double dpi)
{
    const QRect geometry = QGuiApplication::primaryScreen()->geometry();
    return {true, 0, 0, geometry.width(), geometry.height(), dpi};
}

TEST(ScreenScaleTableTest, EachScreenScalesByItsLogicalDpiAndUnknownOnesByOne)
{
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    auto table = ScreenScaleTable::Build(QCoreApplication::instance());
    const double scale = PrimaryDpi() / 96.0;
    EXPECT_DOUBLE_EQ(table->GetScale(QGuiApplication::primaryScreen()), scale);
    // No screen stands for the primary one.
    EXPECT_DOUBLE_EQ(table->GetScale(nullptr), scale);
    int notAScreen = 0;
    EXPECT_DOUBLE_EQ(table->GetScale(reinterpret_cast<const QScreen*>(&notAScreen)), 1.0);
    EXPECT_DOUBLE_EQ(ScreenScaleTable::SystemDpi(), PrimaryDpi());
}

TEST(ScreenScaleTableTest, AScreenAt144DpiScalesByOneAndAHalf)
{
    if (PrimaryDpi() != 144.0)
        GTEST_SKIP() << "the screen has " << PrimaryDpi() << " DPI; views_tests_at_144_dpi runs this";
    auto table = ScreenScaleTable::Build(QCoreApplication::instance());
    EXPECT_DOUBLE_EQ(table->GetScale(QGuiApplication::primaryScreen()), 1.5);
}

TEST(ScreenScaleTableTest, MonitorsOfOneScreenSizeOverwriteEachOtherAndOthersGoToThePrimary)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    auto table = ScreenScaleTable::BuildFromMonitors({MonitorOfPrimarySize(144), MonitorOfPrimarySize(192)});
    EXPECT_DOUBLE_EQ(table->GetScale(primary), 2.0);

    // No screen of that size: the primary screen takes it.
    auto unmatched = ScreenScaleTable::BuildFromMonitors({{false, 0, 0, 7, 7, 120}});
    EXPECT_DOUBLE_EQ(unmatched->GetScale(primary), 1.25);
    EXPECT_DOUBLE_EQ(unmatched->GetScale(nullptr), 1.25);

    // A DPI that is not known counts as the system's.
    auto unknown = ScreenScaleTable::BuildFromMonitors({MonitorOfPrimarySize(0)});
    EXPECT_DOUBLE_EQ(unknown->GetScale(primary), PrimaryDpi() / 96.0);
}

} // namespace
