#include "profiler/window/WindowLayout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

// A main window with three docks named as their keys are.
struct Window {
    Window()
    {
        window.setCentralWidget(new QLabel("centre"));
        for (const char* name : {"TextLog", "Summary", "MasterBus"}) {
            auto* dock = new QDockWidget(name, &window);
            dock->setObjectName(name);
            dock->setWidget(new QLabel(name));
            window.addDockWidget(Qt::RightDockWidgetArea, dock);
            docks.append(dock);
        }
    }
    QMainWindow window;
    QList<QDockWidget*> docks;
};

class WindowLayout : public ::testing::Test {
protected:
    std::unique_ptr<QSettings> Store()
    {
        return std::make_unique<QSettings>(directory.filePath("pane.ini"), QSettings::IniFormat);
    }
    QTemporaryDir directory;
};

TEST_F(WindowLayout, SaveAndRestoreRoundTrip)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed(screen.topLeft() + QPoint(40, 30), QSize(640, 480));
    {
        Window first;
        first.window.show();
        first.window.setGeometry(placed);
        first.docks[1]->setFloating(true);
        first.docks[2]->hide();
        auto store = Store();
        SaveDockLayout(first.docks, *store);
        SaveWindowGeometry(first.window, *store);
    }
    auto store = Store();
    EXPECT_TRUE(store->contains("windowLayout/Summary/geometory"));
    EXPECT_FALSE(store->value("windowLayout/MasterBus/visible").toBool());
    Window second;
    RestoreWindowGeometry(second.window, *store);
    RestoreDockLayout(second.docks, *store);
    EXPECT_EQ(second.window.geometry(), placed);
    EXPECT_TRUE(second.docks[1]->isFloating());
    EXPECT_TRUE(second.docks[2]->isHidden());
    EXPECT_FALSE(second.docks[0]->isHidden());
}

TEST_F(WindowLayout, FirstRunShowsEveryDock)
{
    Window window;
    window.docks[2]->hide();
    auto store = Store();
    RestoreWindowGeometry(window.window, *store);
    RestoreDockLayout(window.docks, *store);
    for (QDockWidget* dock : window.docks)
        EXPECT_FALSE(dock->isHidden()) << dock->objectName().toStdString();
}

TEST(WindowPlacement, RectangleOfAScreenThatIsGoneIsCentred)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect gone(screen.right() + 5000, screen.bottom() + 5000, 300, 200);
    const QRect placed = PlaceOnScreen(gone);
    EXPECT_EQ(placed.size(), gone.size());
    EXPECT_EQ(placed.center(), screen.center());
    const QRect onScreen(screen.topLeft() + QPoint(10, 10), QSize(300, 200));
    EXPECT_EQ(PlaceOnScreen(onScreen), onScreen);
}

TEST(LayoutSnapshot, ResetBringsTheDocksBackAndKeepsAMaximisedWindow)
{
    Window window;
    window.window.show();
    LayoutSnapshot snapshot;
    snapshot.Capture(window.window);
    window.docks[0]->setFloating(true);
    window.window.tabifyDockWidget(window.docks[1], window.docks[2]);
    window.window.showMaximized();
    snapshot.Reset();
    EXPECT_FALSE(window.docks[0]->isFloating());
    EXPECT_TRUE(window.window.isMaximized());
    EXPECT_TRUE(window.window.isVisible());

    window.window.showNormal();
    snapshot.Reset();
    EXPECT_EQ(window.window.geometry().size(), QSize(1200, 700));
}

std::vector<QString> gDebugLines;
void KeepDebugLines(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg)
        gDebugLines.push_back(text);
}

// The geometry lines are a developer's tracing: nothing reaches the debug
// output unless their category is switched on.
TEST_F(WindowLayout, TracesTheGeometryOnlyWhenAskedTo)
{
    gDebugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepDebugLines);
    Window window;
    auto store = Store();
    SaveWindowGeometry(window.window, *store);
    RestoreWindowGeometry(window.window, *store);
    EXPECT_TRUE(gDebugLines.empty()) << gDebugLines.front().toStdString();

    QLoggingCategory::setFilterRules(QStringLiteral("qiv.profiler.panes.debug=true"));
    SaveWindowGeometry(window.window, *store);
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    ASSERT_EQ(gDebugLines.size(), 1u);
    EXPECT_TRUE(gDebugLines[0].startsWith(QStringLiteral("geometry :"))) << gDebugLines[0].toStdString();
}

} // namespace
} // namespace Qivx::Zel2::Profiler
