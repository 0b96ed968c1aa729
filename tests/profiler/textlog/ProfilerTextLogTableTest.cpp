#include "profiler/textlog/ProfilerTextLogTable.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace {

RowList NumberedRows(int count)
{
    RowList rows;
    for (int i = 0; i < count; ++i) {
        auto row = std::make_shared<RowData>();
        row->item = std::make_unique<TextLogItem>();
        row->item->logId = std::uint64_t(i);
        rows.push_back(row);
    }
    return rows;
}

// A table whose viewport is `height` pixels high and wide enough for its
// columns.
struct Table {
    explicit Table(int rows, int height = 300)
    {
        table.setStringPool(&pool);
        table.setColumns({"LogID", "Time", "Type", "Name", "Action", "Value", "Thread ID"});
        table.resize(1200, height);
        table.show();
        // The frame and the horizontal bar (shown or not) take their share.
        for (int pass = 0; pass < 3 && table.viewport()->height() != height; ++pass)
            table.resize(1200, table.height() + (height - table.viewport()->height()));
        table.ReplaceRows(NumberedRows(rows));
    }
    StringPool pool;
    ProfilerTextLogTable table;
};

TEST(TextLogTable, LastPageIsBottomAligned)
{
    Table shown(100);
    ASSERT_EQ(shown.table.viewport()->height(), 300);
    EXPECT_EQ(shown.table.visibleRowCount(), 10u);
    shown.table.setDrawStartIndex(95);
    EXPECT_EQ(shown.table.drawStartIndex(), 90u) << "the last page, whatever the index";
    const auto window = shown.table.LayoutRows(100, 300);
    EXPECT_EQ(window.first, 90u);
    EXPECT_EQ(window.end, 100u);
    EXPECT_EQ(window.top - 1, 20) << "row 90 is painted from y = 20, under the header";

    {
        std::lock_guard lock(shown.table.TableMutex());
        shown.table.Rows()[90]->backgroundColor = Qt::red;
        shown.table.Rows()[91]->backgroundColor = Qt::blue;
    }
    shown.table.ReplaceRows(RowList(shown.table.Rows()));
    const QImage image = shown.table.viewport()->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(600, 40)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(600, 50)), QColor(Qt::blue));
    EXPECT_NE(QColor(image.pixel(600, 10)), QColor(Qt::red)) << "the header covers the row's top";
}

TEST(TextLogTable, AsksForMoreRowsNearEitherEnd)
{
    struct Case {
        int rows;
        std::uint64_t start;
        bool end;
        bool beginning;
    } cases[] = {
        {100, 86, true, false},
        {100, 50, false, false},
        {100, 2, false, true},
        {8, 0, true, false},
    };
    for (const Case& c : cases) {
        Table shown(c.rows);
        int ends = 0, beginnings = 0;
        QObject::connect(&shown.table, &ProfilerTextLogTable::needMoreDataAtEnd, [&](int n) { ends += n; });
        QObject::connect(&shown.table, &ProfilerTextLogTable::needMoreDataAtBeginning, [&](int n) { beginnings += n; });
        shown.table.setDrawStartIndex(c.start + 1);
        shown.table.setDrawStartIndex(c.start);
        shown.table.checkNeedMoreData();
        EXPECT_EQ(ends, c.end ? 20 : 0) << c.rows << " rows from " << c.start;
        EXPECT_EQ(beginnings, c.beginning ? 20 : 0) << c.rows << " rows from " << c.start;
        EXPECT_FALSE(shown.table.IsCheckPending());
    }
}

TEST(TextLogTable, KeysClampToTheLastPage)
{
    Table shown(100);
    const auto key = [&](int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(&shown.table, &event);
    };
    int scrolls = 0;
    QObject::connect(&shown.table, &ProfilerTextLogTable::doScrollOperation, [&] { ++scrolls; });
    key(Qt::Key_End);
    EXPECT_EQ(shown.table.drawStartIndex(), 90u);
    key(Qt::Key_Home);
    EXPECT_EQ(shown.table.drawStartIndex(), 0u);
    key(Qt::Key_PageDown);
    EXPECT_EQ(shown.table.drawStartIndex(), 10u);
    key(Qt::Key_Up);
    EXPECT_EQ(shown.table.drawStartIndex(), 9u);
    EXPECT_EQ(scrolls, 4);
    shown.table.SetRowReplacementLock(true);
    shown.table.setDrawStartIndex(50);
    EXPECT_EQ(shown.table.drawStartIndex(), 9u) << "ignored while the provider swaps rows";
}

TEST(TextLogTable, NarrowColumnBordersAreRefused)
{
    Table shown(5);
    const int before = shown.table.columns()[1].rect.width();
    shown.table.setColumnWidth(0, 150);
    EXPECT_EQ(shown.table.columns()[1].rect.left(), shown.table.columns()[0].rect.right());
    EXPECT_EQ(shown.table.columns()[1].rect.width(), before);
}

// One text in two columns (a cue named as its cue sheet, shown beside it) is
// fitted to each column: elided in the narrow one, whole in the wide one.
TEST(TextLogTable, OneTextInTwoColumnsIsFittedToEach)
{
    Table shown(0);
    const std::string text = "A cue named after its cue sheet, too long for a narrow column";
    RowList rows = NumberedRows(1);
    rows[0]->textIds[kColumnName] = shown.pool.Intern(text);
    rows[0]->textIds[kColumnValue] = rows[0]->textIds[kColumnName];
    shown.table.setColumnWidth(kColumnName, 100);
    shown.table.setColumnWidth(kColumnValue, 600);
    shown.table.ReplaceRows(rows);
    shown.table.updateCellTexts(0, 1);
    std::lock_guard lock(shown.table.TableMutex());
    const RowData& row = *shown.table.Rows()[0];
    ASSERT_GT(row.cells.size(), std::size_t(kColumnValue));
    EXPECT_EQ(row.cells[kColumnValue].text.text().toStdString(), text);
    EXPECT_NE(row.cells[kColumnName].text.text().toStdString(), text) << "elided to its own column";
}

} // namespace
} // namespace Qivx::Zel2::Profiler
