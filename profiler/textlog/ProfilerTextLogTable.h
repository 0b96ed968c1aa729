#pragma once
// The text log's virtualised table: it draws a window of the loaded rows
// itself (header, grid, cells, hover and selection), lets columns be resized
// and asks for more rows when the window nears either end of what is loaded.
// Loader threads hand rows over through the mutex-guarded row list.
#include "profiler/textlog/TextLogRows.h"
#include "profiler/window/RangeSlider.h"

#include <QAbstractScrollArea>
#include <QStaticText>
#include <QStringList>

#include <atomic>

class QTimer;

namespace Qivx::Zel2::Profiler {

class ProfilerTextLogTable : public QAbstractScrollArea, public TextLogRowTable {
    Q_OBJECT

public:
    struct Column {
        QRect rect;
        QRect labelRect;
        QStaticText label;
        int alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };
    // The rows a layout height shows: [first, end) and the top of the first.
    struct RowWindow {
        std::uint64_t first = 0;
        std::uint64_t end = 0;
        int top = 0;
    };

    explicit ProfilerTextLogTable(QWidget* parent = nullptr);
    ~ProfilerTextLogTable() override;

    void setStringPool(StringPool* pool) { pool_ = pool; }
    void setColumns(const QStringList& names);
    void setColumnWidth(int column, int width);
    void autoFitColumn(int column);
    const std::vector<Column>& columns() const { return columns_; }

    std::uint64_t visibleRowCount() const;
    int rowCount();
    std::uint64_t drawStartIndex() const { return drawStart_; }
    void setDrawStartIndex(std::uint64_t index);
    void scrollToEnd() { setDrawStartIndex(std::uint64_t(rowCount())); }
    void clearRows();
    void buildCellTexts(int first, int last, RowList& rows);
    void updateCellTexts(int first, int last);
    RowPtr rowAt(const QPoint& point);
    void setShowTime(std::uint64_t time);
    void setTextMeasuringSuspended(bool suspended) { measuringSuspended_ = suspended; }
    void startCheckTimer();
    void stopCheckTimer();
    Q_INVOKABLE void refresh();
    RowWindow LayoutRows(std::uint64_t rowCount, int height) const;
    int RowHeight() const { return rowHeight_; }
    int HeaderHeight() const { return headerHeight_; }
    bool IsCheckPending() const { return checkPending_; }

    // What the provider fills.
    std::mutex& TableMutex() override { return mutex_; }
    RowList& Rows() override { return rows_; }
    void ReplaceRows(RowList rows) override;
    std::uint64_t DrawStartIndex() const override { return drawStart_; }
    void SetDrawStartIndex(std::uint64_t index, bool force) override;
    void SetRowReplacementLock(bool locked) override { replacementLock_.store(locked); }
    void SetLoading(bool loading) override;
    void Refresh() override;
    void ScrollToEnd() override;

signals:
    void needMoreDataAtBeginning(int numLoadLog);
    void needMoreDataAtEnd(int numLoadLog);
    void selectItem(std::shared_ptr<Qivx::Zel2::Profiler::RowData> item);
    void changeDrawStartIndex();
    void doScrollOperation();

public slots:
    void checkNeedMoreData();

private slots:
    void SetDrawStartFromLoader(qulonglong index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int RowsTop() const { return columns_.empty() ? 0 : headerHeight_; }
    void UpdateScrollBar();
    void Hover(const QPoint& point, bool touchCursor);
    void SetDrawStart(std::uint64_t index);

    StringPool* pool_ = nullptr;
    std::uint64_t drawStart_ = 0;
    bool checkPending_ = false;
    bool resizingColumn_ = false;
    bool paintListStale_ = false;
    std::atomic<bool> replacementLock_{false};
    std::atomic<bool> loading_{false};
    bool showOverlay_ = false;
    std::atomic<bool> measuringSuspended_{false};
    int rowHeight_ = 28;
    // Milliseconds of the steady clock when loading was last set.
    std::atomic<std::int64_t> loadingSince_{0};
    RowList rows_;
    RowList paintList_;
    int borderColumn_ = -1;
    int pressX_ = -1;
    int pressWidth_ = 0;
    int rowsPerRequest_ = 20;
    int edgeMargin_ = 5;
    int headerHeight_ = 28;
    std::vector<Column> columns_;
    QTimer* checkTimer_ = nullptr;
    QRect headerRect_;
    std::uint64_t showTime_ = 0;
    std::mutex mutex_;
};

// The pane's position bar: a vertical range slider whose whole range is
// dragged, drawn as a bar with an arrow.
class ProfilerTextLogScrollBar : public RangeSlider {
    Q_OBJECT

public:
    explicit ProfilerTextLogScrollBar(QWidget* parent = nullptr);
    virtual QRect grooveRect() const;

protected:
    int AreaHeight() const override { return std::max(height() - MinimumHandleSize(), 0); }
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Qivx::Zel2::Profiler
