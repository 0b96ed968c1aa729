#include "profiler/textlog/ProfilerTextLog.h"

#include "profiler/core/LogVocabulary.h"

#include "profiler/textlog/ProfilerTextLogTable.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <map>

namespace Qivx::Zel2::Profiler {
namespace {

std::vector<std::uint8_t> PlayerStart(std::uint64_t logId, std::uint64_t time)
{
    return QivProfilerTest::RecordBuilder(2048)
        .TimeStamp(time)
        .ThreadId(7000 + logId % 3)
        .LogId(logId)
        .Handle(QivProfilerTest::Id::kPlayerHn, 0x100 + logId)
        .Bytes();
}

// A log of a start record and 300 player starts, recorded by the core and
// announced to the hub, with a text-log pane over it.
class RecordedLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub_.StartLog();
        hub_.Push(QivProfilerTest::Hub::StartRecord(1, 1'000'000));
        for (std::uint64_t id = 2; id <= 301; ++id)
            hub_.Push(PlayerStart(id, 1'000'000 + id * 1'500));
        hub_.hub.OnTimeElapsed(16'000);
        hub_.instance.Notify(1, {});
        ProfilerTextLog::Hooks hooks;
        hooks.chooseFolder = [this](QWidget*, const QString&) { return output_.path(); };
        hooks.exported = [this](const QString& path) { exported_.push_back(path); };
        hooks.request = [this](int type, std::vector<void*> parameters) {
            hub_.instance.Notify(unsigned(type), std::move(parameters));
        };
        hooks.filter = [] { return std::make_shared<const FilterProperties>(DefaultFilterProperties()); };
        pane_ = std::make_unique<ProfilerTextLog>(&hub_.hub, nullptr, hooks);
        pane_->resize(900, 600);
        pane_->show();
        pane_->PageLogLoaded(nullptr, {});
        pane_->Provider()->WaitForLoad();
        QCoreApplication::processEvents();
    }
    void TearDown() override { pane_.reset(); }

    std::map<std::uint64_t, QStringList> Csv(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        std::map<std::uint64_t, QStringList> rows;
        QTextStream in(&file);
        in.readLine();
        while (!in.atEnd()) {
            const QStringList cells = in.readLine().split(',');
            rows[cells[0].toULongLong()] = cells;
        }
        return rows;
    }

    QivProfilerTest::Hub hub_;
    QTemporaryDir output_;
    std::vector<QString> exported_;
    std::unique_ptr<ProfilerTextLog> pane_;
};

TEST_F(RecordedLog, RowsMatchTheCsvExportOfTheSameRecords)
{
    // A name that is taken makes the core write "log 1.csv"; the pane names it.
    QFile taken(output_.filePath("log.csv"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    pane_->ExportCsv();
    ASSERT_EQ(exported_.size(), 1u);
    EXPECT_EQ(exported_[0], output_.filePath("log 1.csv"));
    const auto csv = Csv(exported_[0]);

    ProfilerTextLogTable& table = *pane_->Table();
    StringPool& pool = pane_->Pool();
    std::lock_guard lock(table.TableMutex());
    ASSERT_GT(table.Rows().size(), 100u);
    int compared = 0;
    for (const RowPtr& row : table.Rows()) {
        // The export leaves out the start-of-logging row the pane shows.
        if (row->item->itemType == kLogItemStartLogging)
            continue;
        const auto found = csv.find(row->LogId());
        ASSERT_NE(found, csv.end()) << row->LogId();
        const QStringList& cells = found->second;
        // LogID, Time, Type, Action, Command, Name, Value, Thread ID.
        const QString expected[kTextLogColumnCount] = {cells[0], cells[1], cells[2], cells[5],
                                                       cells[3], cells[6], cells[7]};
        for (int column = 0; column < kTextLogColumnCount; ++column)
            EXPECT_EQ(pool.GetQString(row->textIds[std::size_t(column)]), expected[column])
                << "log id " << row->LogId() << " column " << column;
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

TEST_F(RecordedLog, OpensAtTheFirstRecordAndPaintsTheRows)
{
    EXPECT_FALSE(pane_->IsAutoScroll());
    {
        std::lock_guard lock(pane_->Table()->TableMutex());
        ASSERT_FALSE(pane_->Table()->Rows().empty());
        EXPECT_EQ(pane_->Table()->Rows().front()->LogId(), 1u);
    }
    pane_->Table()->updateCellTexts(0, pane_->Table()->rowCount());
    const QImage shot = QivTest::SaveWidgetShot(*pane_, QStringLiteral("ProfilerTextLog"));
    EXPECT_GT(QivTest::DistinctColours(shot), 8);
}

TEST_F(RecordedLog, ScrollingAwayTurnsAutoScrollOffEverywhere)
{
    QivProfilerTest::NotedPane& other = hub_.pane;
    other.events.clear();
    hub_.hub.AddListener(pane_.get());
    pane_->AutoScrollChanged(nullptr, true);
    emit pane_->Table()->doScrollOperation();
    EXPECT_FALSE(pane_->IsAutoScroll());
    EXPECT_NE(std::find(other.events.begin(), other.events.end(), "AutoScroll off"), other.events.end());
    hub_.hub.RemoveListener(pane_.get());
}

TEST_F(RecordedLog, APositionBarDragShowsTheRecordAtOrAfterItsTime)
{
    // Log id k is stamped k * 1.5 ms after the start; a drag seldom ends on
    // a stamp, and a drag past the last record finds none.
    const struct {
        std::uint64_t time;
        std::uint64_t logId;
    } drags[] = {{150 * 1'500, 150}, {150 * 1'500 + 700, 151}, {200 * 1'500 + 1, 201}, {400 * 1'500, 0}};
    ProfilerTextLogTable& table = *pane_->Table();
    for (const auto& drag : drags) {
        pane_->Provider()->setDataFromBaseIndex(1);
        pane_->Provider()->WaitForLoad();
        QCoreApplication::processEvents();
        emit pane_->PositionBar()->rangeMovedWithDelta(drag.time - 1, drag.time, 1);
        pane_->Provider()->WaitForLoad();
        QCoreApplication::processEvents();
        std::lock_guard lock(table.TableMutex());
        ASSERT_LT(table.drawStartIndex(), table.Rows().size());
        const std::uint64_t shown = table.Rows()[table.drawStartIndex()]->LogId();
        EXPECT_EQ(shown, drag.logId != 0 ? drag.logId : 1u) << drag.time;
    }
}

TEST_F(RecordedLog, DestroyingThePaneWhileALoadRuns)
{
    pane_->Provider()->setDataFromBaseIndex(150);
    pane_->Provider()->needMoreDataAtBack(20);
    pane_.reset();
    SUCCEED();
}

} // namespace
} // namespace Qivx::Zel2::Profiler
