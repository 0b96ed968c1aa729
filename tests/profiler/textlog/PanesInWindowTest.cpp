#include "framework/utilities/StringUtility.h"
#include "profiler/meters/ProfilerSummaryViewer.h"
#include "profiler/textlog/ProfilerTextLog.h"
#include "profiler/textlog/ProfilerTextLogTable.h"
#include "profiler/window/ProfilerMasterBus.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace {

template <typename Pane>
Pane* DockPane(View::ProfilerWindow& window, const QString& title)
{
    for (QDockWidget* dock : window.GetDocks())
        if (dock->objectName() == title)
            return dynamic_cast<Pane*>(dock->widget());
    return nullptr;
}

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

} // namespace
} // namespace Qivx::Zel2::Profiler
