#include "framework/utilities/StringUtility.h"
#include "profiler/meters/ProfilerSummaryViewer.h"
#include "profiler/textlog/ProfilerTextLog.h"
#include "profiler/textlog/ProfilerTextLogTable.h"
#include "profiler/window/ProfilerItemFilterDialog.h"
#include "profiler/window/ProfilerMasterBus.h"
#include "profiler/window/ProfilerSettings.h"
#include "profiler/window/ProfilerToolBar.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QCoreApplication>
#include <QSettings>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <QDockWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace {

using QivProfilerTest::DockPane;


TEST(PanesInWindow, AStoredLogFillsTheTextLogAndTheSummary)
{
    QivProfilerTest::WindowHost host;
    host.Record("stored", 40);
    View::ProfilerWindow& window = host.Window();
    auto* textLog = DockPane<ProfilerTextLog>(window, "TextLog");
    auto* summary = DockPane<ProfilerSummaryViewer>(window, "Summary");
    ASSERT_NE(textLog, nullptr);
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(DockPane<ProfilerMasterBus>(window, "MasterBus"), nullptr);
    window.resize(1400, 900);
    window.show();
    window.LoadLog("stored", 6);
    textLog->Provider()->WaitForLoad();
    QCoreApplication::processEvents();
    EXPECT_GE(textLog->Table()->rowCount(), 40);
    const auto header = window.GetViewManager().GetLogHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(summary->Tree()->topLevelItem(13)->text(1),
              QString::fromStdString(SprockQt::StringUtility::FormatByteSize(header->folderSize, 0)));
    EXPECT_EQ(summary->Tree()->topLevelItem(4)->text(1), "40");
    const QImage shot = QivTest::SaveWidgetShot(*textLog, QStringLiteral("ProfilerWindowTextLog"));
    EXPECT_GT(QivTest::DistinctColours(shot), 8);
}

TEST(PanesInWindow, ACutLogShowsTheRecordsBeforeTheDamage)
{
    QivProfilerTest::WindowHost host;
    const std::string folder = host.Record("cut", 40);
    QFile pages(QString::fromStdString(folder + "/logs.profv4"));
    ASSERT_TRUE(pages.open(QIODevice::ReadWrite));
    ASSERT_TRUE(pages.resize(pages.size() / 2));
    pages.close();
    View::ProfilerWindow& window = host.Window();
    auto* textLog = DockPane<ProfilerTextLog>(window, "TextLog");
    ASSERT_NE(textLog, nullptr);
    window.show();
    // Asked to repair: yes, then cancel the repair, which still opens the log.
    host.answers = {QMessageBox::Yes};
    QTimer::singleShot(0, &window, [&] {
        if (auto* progress = window.findChild<QProgressDialog*>())
            progress->cancel();
    });
    window.LoadLog("cut", 3);
    textLog->Provider()->WaitForLoad();
    QCoreApplication::processEvents();
    const int rows = textLog->Table()->rowCount();
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 40);
}

TEST(PanesInWindow, TheLayoutIsStoredOnCloseAndResetToTheBuiltOne)
{
    QivProfilerTest::WindowHost host;
    View::ProfilerWindow& window = host.Window();
    window.show();
    QDockWidget* summary = nullptr;
    for (QDockWidget* dock : window.GetDocks())
        if (dock->objectName() == "Summary")
            summary = dock;
    ASSERT_NE(summary, nullptr);
    summary->setFloating(true);
    QCloseEvent close;
    QApplication::sendEvent(&window, &close);
    const auto store = OpenProfilerSettings();
    EXPECT_TRUE(store->value("windowLayout/Summary/floating").toBool());
    EXPECT_TRUE(store->contains("windowGeometry"));
    emit window.GetToolBar()->PushResetViewLayout();
    EXPECT_FALSE(summary->isFloating());
    EXPECT_TRUE(window.isVisible());
}

TEST(PanesInWindow, FilterOpensTheItemFilterThatTheHubReads)
{
    QivProfilerTest::WindowHost host;
    View::ProfilerWindow& window = host.Window();
    auto* button = window.GetToolBar()->findChild<QPushButton*>("filterButton");
    ASSERT_NE(button, nullptr);
    button->setEnabled(true);
    button->click();
    auto* dialog = window.GetToolBar()->findChild<ProfilerItemFilterDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->isEnableFilter->setChecked(true);
    dialog->itemNameBox->setText("BGM");
    dialog->addItemButton->click();
    dialog->isEnableFilter->setChecked(true);
    dialog->applyButton->click();
    EXPECT_TRUE(window.GetViewManager().IsFilteredOut(2, "Voice"));
    EXPECT_FALSE(window.GetViewManager().IsFilteredOut(2, "BGM"));
}

} // namespace
} // namespace Qivx::Zel2::Profiler
