// The DetailLog dock of the main window on a stored log: a voice's row
// picked in the text log shows the voice's property tree.
#include "profiler/meters/ProfilerDetailLogViewer.h"
#include "profiler/textlog/ProfilerTextLog.h"
#include "profiler/textlog/ProfilerTextLogTable.h"
#include "profiler/textlog/ProfilerTextlogDataProvidor.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/meters/DetailLogRecords.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <mutex>

namespace Qivx::Zel2::Profiler {
namespace {


// The detail log's records stored as the folder `name` below the root.
void StoreDetailLog(QivProfilerTest::WindowHost& host, const std::string& name)
{
    ProfilerImpl_v1_2 recorder;
    std::string root = host.Root();
    recorder.Notify(8, {root.data()});
    std::int32_t mode = -1;
    std::string folder = name;
    ASSERT_TRUE(recorder.Notify(0, {&mode, folder.data()}));
    for (const auto& record : QivProfilerTest::DetailLogRecords()) {
        const auto* header = reinterpret_cast<const QivTcpLogHeader*>(record.data());
        recorder.PushRecords(&header, 1);
    }
    recorder.GetCore().Flush();
    recorder.Notify(1, {});
}

TEST(DetailLogInWindow, PickingAVoiceInTheTextLogShowsItsTree)
{
    QivProfilerTest::WindowHost host;
    StoreDetailLog(host, "detail");
    View::ProfilerWindow& window = host.Window();
    QDockWidget* dock = QivProfilerTest::FindDock(window, "DetailLog");
    ASSERT_NE(dock, nullptr);
    auto* detail = dynamic_cast<ProfilerDetailLogViewer*>(dock->widget());
    ASSERT_NE(detail, nullptr);
    QDockWidget* textDock = QivProfilerTest::FindDock(window, "TextLog");
    ASSERT_NE(textDock, nullptr);
    auto* textLog = dynamic_cast<ProfilerTextLog*>(textDock->widget());
    ASSERT_NE(textLog, nullptr);
    window.resize(1400, 900);
    window.show();
    window.LoadLog("detail", 6);
    textLog->Provider()->WaitForLoad();
    QCoreApplication::processEvents();

    RowPtr voiceRow;
    {
        ProfilerTextLogTable* table = textLog->Table();
        std::lock_guard<std::mutex> lock(table->TableMutex());
        for (const RowPtr& row : table->Rows())
            if (row && row->LogId() == QivProfilerTest::kVoiceLog)
                voiceRow = row;
    }
    ASSERT_TRUE(voiceRow);
    emit textLog->Table()->selectItem(voiceRow);
    QCoreApplication::processEvents();

    const QList<QTreeWidgetItem*> ids = detail->Tree()->findItems("Unique Voice ID", Qt::MatchExactly, 0);
    ASSERT_EQ(ids.size(), 1) << QivProfilerTest::TreeText(*detail->Tree()).toStdString();
    EXPECT_EQ(ids.front()->text(1), "900");
    EXPECT_FALSE(detail->Tree()->findItems("Play Cue", Qt::MatchExactly, 0).isEmpty());

    const QImage shot = QivTest::SaveWidgetShot(*dock, QStringLiteral("ProfilerWindowDetailLog"));
    // A reset of all panes (a log opened again, say) empties the tree; the
    // rows drawn before it are what the picture holds beyond the frame.
    window.GetViewManager().BroadcastAllReset(nullptr, nullptr);
    EXPECT_EQ(detail->Tree()->topLevelItemCount(), 0);
    const QImage empty = QivTest::SaveWidgetShot(*dock, QStringLiteral("ProfilerWindowDetailLogEmpty"));
    EXPECT_GT(QivTest::DistinctColours(shot), QivTest::DistinctColours(empty) + 8);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
