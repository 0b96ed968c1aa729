#pragma once
// One row of the text log and what the row provider needs of the table
// that shows the rows.
#include "profiler/window/ViewItems.h"

#include <QColor>
#include <QRect>
#include <QStaticText>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Qivx::Zel2::Profiler {

enum TextLogColumn { kColumnLogId, kColumnTime, kColumnType, kColumnName, kColumnAction, kColumnValue, kColumnThreadId };
inline constexpr int kTextLogColumnCount = 7;

// One laid-out cell of a row.
struct RowCell {
    QStaticText text;
    TextId textId = 0;
    QRect textRect;
    // The column's rectangle, as wide as the whole text measured (0 while
    // measuring is suspended).
    QRect measureRect;
};

struct RowData {
    virtual ~RowData() = default;
    TextLogItemPtr item;
    // Laid out by the table on the GUI thread.
    std::vector<RowCell> cells;
    // Pool ids of the cell texts in column order; 0 is an empty cell.
    std::array<TextId, kTextLogColumnCount> textIds{};
    // Written by the colour worker under the table's mutex; invalid: the
    // palette's.
    QColor backgroundColor;
    QColor textColor;
    bool hovered = false;
    bool selected = false;

    std::uint64_t LogId() const { return item->logId; }
    std::uint8_t SubIndex() const { return item->sequence; }
};
using RowPtr = std::shared_ptr<RowData>;
using RowList = std::vector<RowPtr>;

// The rows of a table and its drawing state, as the provider fills them.
class TextLogRowTable {
public:
    virtual ~TextLogRowTable() = default;
    virtual int RowCapacity() const { return 200; }
    // Guards the row list and the rows' colours.
    virtual std::mutex& TableMutex() = 0;
    // Read and written under TableMutex.
    virtual RowList& Rows() = 0;
    // Swaps a new list in (takes the mutex).
    virtual void ReplaceRows(RowList rows) = 0;
    virtual std::uint64_t DrawStartIndex() const = 0;
    // Ignored while the replacement lock is set, unless `force`.
    virtual void SetDrawStartIndex(std::uint64_t index, bool force = false) = 0;
    virtual void SetRowReplacementLock(bool locked) = 0;
    virtual void SetLoading(bool loading) = 0;
    // Schedules a repaint; callable from any thread.
    virtual void Refresh() = 0;
    virtual void ScrollToEnd() = 0;
};

} // namespace Qivx::Zel2::Profiler
