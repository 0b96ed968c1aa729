#include "profiler/textlog/ProfilerTextLogTable.h"

#include "profiler/core/LogTypes.h"
#include "profiler/timeline/StringPool.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

namespace Qivx::Zel2::Profiler {

namespace {

// The overlay waits this long, so short loads do not flicker.
constexpr qint64 kLoadingOverlayMs = 700;

std::int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString TimeText(std::uint64_t microseconds) { return QString::fromStdString(FormatClockTime(microseconds)); }

} // namespace

ProfilerTextLogTable::ProfilerTextLogTable(QWidget* parent) : QAbstractScrollArea(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    viewport()->setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    UpdateScrollBar();
}

ProfilerTextLogTable::~ProfilerTextLogTable() { stopCheckTimer(); }

void ProfilerTextLogTable::setColumns(const QStringList& names)
{
    const QFontMetrics metrics(font());
    int x = 0;
    for (const QString& name : names) {
        Column column;
        if (!name.isEmpty()) {
            column.labelRect = metrics.boundingRect(name);
            column.rect = QRect(x, 0, std::max(column.labelRect.width() + 8, 100), headerHeight_);
            column.label = QStaticText(name);
            x = column.rect.right();
        }
        columns_.push_back(column);
    }
    headerRect_ = QRect(0, 0, viewport()->width(), headerHeight_);
    UpdateScrollBar();
    viewport()->update();
}

void ProfilerTextLogTable::setColumnWidth(int column, int width)
{
    if (column < 0 || column >= int(columns_.size()))
        return;
    columns_[std::size_t(column)].rect.setWidth(width);
    int x = columns_[std::size_t(column)].rect.right();
    for (std::size_t later = std::size_t(column) + 1; later < columns_.size(); ++later) {
        if (columns_[later].rect.isNull())
            continue;
        columns_[later].rect.moveLeft(x);
        x = columns_[later].rect.right();
    }
    UpdateScrollBar();
    viewport()->update();
}

void ProfilerTextLogTable::autoFitColumn(int column)
{
    if (column < 0 || column >= int(columns_.size()))
        return;
    int width = columns_[std::size_t(column)].labelRect.width();
    {
        std::lock_guard lock(mutex_);
        for (const RowPtr& row : rows_)
            if (row && std::size_t(column) < row->cells.size())
                width = std::max(width, row->cells[std::size_t(column)].measureRect.width() + 8);
    }
    setColumnWidth(column, width);
    updateCellTexts(0, rowCount());
    UpdateScrollBar();
    viewport()->update();
}

std::uint64_t ProfilerTextLogTable::visibleRowCount() const
{
    const double height = std::max(viewport()->height() - headerHeight_, 0);
    return std::uint64_t(std::ceil(height / rowHeight_));
}

int ProfilerTextLogTable::rowCount()
{
    std::lock_guard lock(mutex_);
    return int(rows_.size());
}

ProfilerTextLogTable::RowWindow ProfilerTextLogTable::LayoutRows(std::uint64_t count, int height) const
{
    RowWindow window;
    window.top = RowsTop();
    window.first = drawStart_;
    window.end = window.first + std::uint64_t(std::max(height, 0) / rowHeight_) + 1;
    if (window.end >= count) {
        window.end = count;
        const std::uint64_t visible = visibleRowCount();
        window.first = count > visible ? count - visible : 0;
    }
    if (window.first > 2) {
        // Bottom-aligned: the last row ends at the bottom edge.
        const int rest = std::max(height, 0) % rowHeight_;
        window.top += rest != 0 ? rest - rowHeight_ + 1 : 1;
    }
    return window;
}

void ProfilerTextLogTable::SetDrawStart(std::uint64_t index)
{
    const std::uint64_t visible = visibleRowCount();
    const std::uint64_t count = std::uint64_t(rowCount());
    std::uint64_t start;
    if ((index > count ? 0 : count - index) < visible) {
        start = count > visible ? count - visible : 0;
        checkPending_ = true;
    } else {
        start = count == 0 ? 0 : std::min(index, count - 1);
    }
    if (start == drawStart_)
        return;
    drawStart_ = start;
    checkPending_ = true;
    viewport()->update();
    emit changeDrawStartIndex();
}

void ProfilerTextLogTable::setDrawStartIndex(std::uint64_t index)
{
    if (!replacementLock_.load())
        SetDrawStart(index);
}

void ProfilerTextLogTable::SetDrawStartIndex(std::uint64_t index, bool force)
{
    if (!force && replacementLock_.load())
        return;
    // Loader threads land here; the table's state is the GUI thread's. By
    // name: no call object of this program's code crosses threads.
    QMetaObject::invokeMethod(this, "SetDrawStartFromLoader", Qt::AutoConnection, Q_ARG(qulonglong, index));
}

void ProfilerTextLogTable::SetDrawStartFromLoader(qulonglong index) { SetDrawStart(index); }

void ProfilerTextLogTable::ScrollToEnd() { scrollToEnd(); }

void ProfilerTextLogTable::ReplaceRows(RowList rows)
{
    {
        std::lock_guard lock(mutex_);
        rows_.swap(rows);
        paintListStale_ = true;
    }
    // The previous rows are released here, outside the lock.
}

void ProfilerTextLogTable::clearRows()
{
    std::lock_guard lock(mutex_);
    rows_.clear();
    paintList_.clear();
}

void ProfilerTextLogTable::buildCellTexts(int first, int last, RowList& rows)
{
    if (first >= last || pool_ == nullptr)
        return;
    const QFontMetrics metrics(font());
    struct Entry {
        QString full;
        QString shown;
        int measured = 0;
        int columnWidth = 0;
        QRect textRect;
    };
    // Per column: a text is elided to its column's width and placed in it.
    std::vector<std::unordered_map<TextId, Entry>> cache(columns_.size());
    const bool suspended = measuringSuspended_.load();
    for (int index = std::max(first, 0); index < last && index < int(rows.size()); ++index) {
        RowData* row = rows[std::size_t(index)].get();
        if (row == nullptr)
            continue;
        for (std::size_t c = 0; c < columns_.size() && c < row->textIds.size(); ++c) {
            const Column& column = columns_[c];
            if (column.rect.isNull())
                continue;
            QRect cellRect = column.rect;
            cellRect.setHeight(rowHeight_);
            const TextId id = row->textIds[c];
            std::unordered_map<TextId, Entry>& fitted = cache[c];
            auto found = fitted.find(id);
            if (found == fitted.end()) {
                Entry entry;
                entry.full = pool_->GetQString(id);
                entry.measured = suspended ? 0 : metrics.horizontalAdvance(entry.full);
                entry.columnWidth = cellRect.width();
                entry.shown = suspended ? entry.full : metrics.elidedText(entry.full, Qt::ElideRight, cellRect.width() - 4);
                entry.textRect = suspended ? QRect(cellRect.topLeft(), QSize(cellRect.width(), metrics.height()))
                                           : metrics.boundingRect(cellRect, column.alignment, entry.shown);
                found = fitted.emplace(id, entry).first;
            }
            const Entry& entry = found->second;
            if (c < row->cells.size()) {
                row->cells[c].text = QStaticText(entry.shown);
                row->cells[c].textRect = entry.textRect;
            } else {
                while (row->cells.size() < c)
                    row->cells.push_back({});
                RowCell cell;
                cell.text = QStaticText(entry.shown);
                cell.text.setPerformanceHint(QStaticText::AggressiveCaching);
                cell.text.setTextFormat(Qt::PlainText);
                cell.textId = id;
                cell.textRect = entry.textRect;
                cell.measureRect = QRect(cellRect.topLeft(), QSize(entry.measured, rowHeight_));
                row->cells.push_back(cell);
            }
        }
    }
}

void ProfilerTextLogTable::updateCellTexts(int first, int last)
{
    if (first >= last)
        return;
    RowList copy;
    {
        std::lock_guard lock(mutex_);
        copy = rows_;
    }
    buildCellTexts(first, last, copy);
    std::lock_guard lock(mutex_);
    paintListStale_ = true;
}

RowPtr ProfilerTextLogTable::rowAt(const QPoint& point)
{
    std::lock_guard lock(mutex_);
    const RowWindow window = LayoutRows(rows_.size(), viewport()->height() - RowsTop());
    const int width = columns_.empty() ? viewport()->width()
                                       : columns_.back().rect.right() - horizontalScrollBar()->value();
    for (std::uint64_t i = window.first; i < window.end && i < rows_.size(); ++i) {
        const QRect rect(0, window.top + int(i - window.first) * rowHeight_, width, rowHeight_);
        if (rect.contains(point))
            return rows_[i];
    }
    return nullptr;
}

void ProfilerTextLogTable::SetLoading(bool loading)
{
    if (loading && !loading_.load())
        loadingSince_.store(SteadyMilliseconds());
    loading_.store(loading);
}

void ProfilerTextLogTable::setShowTime(std::uint64_t time)
{
    showTime_ = time;
    showOverlay_ = time != kNoValue;
    UpdateScrollBar();
    viewport()->update();
}

void ProfilerTextLogTable::startCheckTimer()
{
    if (checkTimer_ != nullptr)
        return;
    checkTimer_ = new QTimer(this);
    connect(checkTimer_, &QTimer::timeout, this, &ProfilerTextLogTable::checkNeedMoreData);
    checkTimer_->start(100);
}

void ProfilerTextLogTable::stopCheckTimer()
{
    delete checkTimer_;
    checkTimer_ = nullptr;
}

void ProfilerTextLogTable::refresh()
{
    UpdateScrollBar();
    viewport()->update();
    update();
}

void ProfilerTextLogTable::Refresh()
{
    // By name: no call object of this program's code crosses threads.
    QMetaObject::invokeMethod(this, "refresh", Qt::AutoConnection);
}

void ProfilerTextLogTable::UpdateScrollBar()
{
    QScrollBar* bar = horizontalScrollBar();
    if (columns_.empty()) {
        bar->hide();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return;
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    bar->setPageStep(viewport()->width());
    bar->setRange(0, std::max(columns_.back().rect.right() - viewport()->width(), 0));
}

void ProfilerTextLogTable::checkNeedMoreData()
{
    if (!checkPending_)
        return;
    checkPending_ = false;
    const std::uint64_t count = std::uint64_t(rowCount());
    const std::uint64_t visible = visibleRowCount();
    const std::uint64_t margin = std::uint64_t(edgeMargin_);
    const std::uint64_t threshold = std::max(margin + 1, count > margin ? count - margin : 0);
    const std::uint64_t lastVisible = std::min(count == 0 ? 0 : count - 1, drawStart_ + visible);
    if (threshold < lastVisible)
        emit needMoreDataAtEnd(rowsPerRequest_);
    else if (drawStart_ < margin)
        emit needMoreDataAtBeginning(rowsPerRequest_);
}

void ProfilerTextLogTable::keyPressEvent(QKeyEvent* event)
{
    const std::uint64_t visible = visibleRowCount();
    std::uint64_t index = drawStart_;
    switch (event->key()) {
    case Qt::Key_Home: index = 0; break;
    case Qt::Key_End: index = std::uint64_t(rowCount()); break;
    case Qt::Key_Up: index = index > 0 ? index - 1 : 0; break;
    case Qt::Key_Down: index = index == kNoValue ? index : index + 1; break;
    case Qt::Key_PageUp: index = index > visible ? index - visible : 0; break;
    case Qt::Key_PageDown: index = index > kNoValue - visible ? kNoValue : index + visible; break;
    default: QWidget::keyPressEvent(event); return;
    }
    setDrawStartIndex(index);
    emit doScrollOperation();
}

void ProfilerTextLogTable::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (delta.x() != 0) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
    } else {
        setDrawStartIndex(delta.y() > 0 ? (drawStart_ > 0 ? drawStart_ - 1 : 0) : drawStart_ + 1);
        emit doScrollOperation();
    }
    Hover(viewport()->mapFromGlobal(QCursor::pos()), false);
}

void ProfilerTextLogTable::Hover(const QPoint& point, bool touchCursor)
{
    const RowPtr row = rowAt(point);
    if (row && !row->hovered) {
        std::lock_guard lock(mutex_);
        for (const RowPtr& each : rows_)
            if (each)
                each->hovered = false;
        row->hovered = true;
    } else if (touchCursor) {
        viewport()->unsetCursor();
    }
    viewport()->update();
}

void ProfilerTextLogTable::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    const int scroll = horizontalScrollBar()->value();
    if (resizingColumn_) {
        const int width = pressWidth_ + (pos.x() - pressX_);
        if (width > 20)
            setColumnWidth(borderColumn_, width);
        viewport()->update();
        return;
    }
    if (headerRect_.contains(pos)) {
        borderColumn_ = -1;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (columns_[c].rect.isNull())
                continue;
            const int edge = columns_[c].rect.right() - scroll;
            if (edge - 5 < pos.x() && pos.x() < edge + 5) {
                borderColumn_ = int(c);
                viewport()->setCursor(Qt::SplitHCursor);
                viewport()->update();
                return;
            }
        }
    }
    Hover(pos, true);
}

void ProfilerTextLogTable::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->pos();
    if (headerRect_.contains(pos) && borderColumn_ >= 0 && !columns_[std::size_t(borderColumn_)].rect.isNull()) {
        resizingColumn_ = true;
        pressX_ = pos.x();
        pressWidth_ = columns_[std::size_t(borderColumn_)].rect.width();
        viewport()->setCursor(Qt::SplitHCursor);
        return;
    }
    const RowPtr row = rowAt(pos);
    if (!row)
        return;
    {
        std::lock_guard lock(mutex_);
        for (const RowPtr& each : rows_)
            if (each)
                each->hovered = each->selected = false;
        row->selected = true;
    }
    emit selectItem(row);
    viewport()->update();
}

void ProfilerTextLogTable::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !resizingColumn_)
        return;
    updateCellTexts(0, rowCount());
    borderColumn_ = -1;
    resizingColumn_ = false;
    pressX_ = -1;
    pressWidth_ = 0;
    viewport()->update();
}

void ProfilerTextLogTable::leaveEvent(QEvent* event)
{
    QAbstractScrollArea::leaveEvent(event);
    borderColumn_ = -1;
    resizingColumn_ = false;
    pressX_ = -1;
    pressWidth_ = 0;
    viewport()->update();
}

void ProfilerTextLogTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !headerRect_.contains(event->pos()) || measuringSuspended_.load())
        return;
    const int scroll = horizontalScrollBar()->value();
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const QRect rect = columns_[c].rect.translated(-scroll, 0);
        const int edge = rect.right();
        if (!rect.isNull() && rect.adjusted(0, 0, 5, 0).contains(event->pos()) && edge - 5 < event->pos().x() &&
            event->pos().x() < edge + 5) {
            autoFitColumn(int(c));
            return;
        }
    }
}

void ProfilerTextLogTable::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    viewport()->update();
    headerRect_ = QRect(0, 0, viewport()->width(), headerHeight_);
    const std::uint64_t last = drawStart_ + std::uint64_t(std::max(height() - RowsTop(), 0) / rowHeight_) + 1;
    {
        std::lock_guard lock(mutex_);
        if (rows_.size() <= last) {
            const std::uint64_t visible = visibleRowCount();
            drawStart_ = rows_.size() > visible ? rows_.size() - visible : 0;
        }
    }
    checkPending_ = true;
    UpdateScrollBar();
}

void ProfilerTextLogTable::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    updateCellTexts(0, rowCount());
}

void ProfilerTextLogTable::paintEvent(QPaintEvent* event)
{
    if (!isVisible())
        return;
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const QRect exposed = event->rect();
    painter.fillRect(exposed, colours.color(QPalette::Base));
    {
        std::lock_guard lock(mutex_);
        if (paintListStale_) {
            if (rows_.empty())
                return;
            paintList_ = rows_;
            paintListStale_ = false;
        }
    }
    const int scroll = horizontalScrollBar()->value();
    const int right = columns_.empty() ? exposed.right() : columns_.back().rect.right() - scroll;
    const RowWindow window = LayoutRows(paintList_.size(), exposed.height());
    // Rows a loader handed over are laid out here, on the GUI thread, when
    // they are first shown.
    const std::uint64_t shownEnd = std::min<std::uint64_t>(window.end, paintList_.size());
    for (std::uint64_t i = window.first; i < shownEnd; ++i)
        if (paintList_[i] && paintList_[i]->cells.empty()) {
            buildCellTexts(int(window.first), int(shownEnd), paintList_);
            break;
        }
    QColor pen;
    {
        // Colours are the colour worker's; read them under the table's lock.
        std::lock_guard lock(mutex_);
        for (std::uint64_t i = window.first; i < window.end && i < paintList_.size(); ++i) {
            const RowData* row = paintList_[i].get();
            if (row == nullptr)
                continue;
            const QRect rect(0, window.top + int(i - window.first) * rowHeight_ - 1, viewport()->width(), rowHeight_);
            const QColor background = row->selected ? colours.color(QPalette::Highlight)
                                      : row->backgroundColor.isValid() ? row->backgroundColor
                                                                        : colours.color(QPalette::Base);
            const QColor text = row->selected ? colours.color(QPalette::HighlightedText)
                                : row->textColor.isValid() ? row->textColor
                                                           : colours.color(QPalette::Text);
            painter.fillRect(rect, background);
            if (row->hovered) {
                QColor hover = colours.color(QPalette::Highlight);
                hover.setAlpha(192);
                painter.fillRect(rect, hover);
            }
            if (text != pen) {
                painter.setPen(text);
                pen = text;
            }
            for (std::size_t c = 0; c < columns_.size() && c < row->cells.size(); ++c) {
                const Column& column = columns_[c];
                if (column.rect.isNull())
                    continue;
                const QRect cell(column.rect.left() - scroll + 1, rect.top(), column.rect.width() - 1, rowHeight_);
                QRect place = row->cells[c].textRect;
                if (column.alignment & Qt::AlignHCenter)
                    place.moveLeft(cell.left() + (cell.width() - place.width()) / 2);
                else if (column.alignment & Qt::AlignLeft)
                    place.moveLeft(cell.left() + 2);
                if (column.alignment & Qt::AlignVCenter)
                    place.moveTop(rect.top() + (rect.height() - place.height()) / 2);
                else
                    place.moveTop(cell.top() + 2);
                painter.setClipRect(cell);
                painter.drawStaticText(place.topLeft(), row->cells[c].text);
                painter.setClipping(false);
            }
        }
    }
    painter.setPen(QPen(colours.color(QPalette::Mid), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (std::uint64_t i = window.first; i < window.end; ++i) {
        const int bottom = window.top + int(i - window.first + 1) * rowHeight_ - 2;
        painter.drawLine(0, bottom, viewport()->width(), bottom);
    }
    if (!columns_.empty()) {
        painter.fillRect(headerRect_, colours.color(QPalette::Button));
        for (const Column& column : columns_) {
            if (column.rect.isNull())
                continue;
            const QRect rect = column.rect.translated(-scroll, 0);
            if (rect.right() < 0 || rect.left() > viewport()->width())
                continue;
            painter.setPen(QPen(colours.color(QPalette::Mid), 1));
            painter.drawLine(rect.topRight(), QPoint(rect.right(), exposed.bottom()));
            painter.setPen(colours.color(QPalette::ButtonText));
            QRect label = column.labelRect;
            label.moveCenter(rect.center());
            painter.setClipRect(rect);
            painter.drawStaticText(label.topLeft(), column.label);
            painter.setClipping(false);
        }
        painter.setPen(QPen(colours.color(QPalette::Mid), 2));
        painter.drawLine(0, headerHeight_, width(), headerHeight_);
    }
    if (right < exposed.right()) {
        painter.setClipping(false);
        painter.fillRect(QRect(QPoint(right + 1, exposed.top()), exposed.bottomRight()), colours.color(QPalette::Window));
    }
    const bool loadingLong = loading_.load() && SteadyMilliseconds() - loadingSince_.load() > kLoadingOverlayMs;
    if (loadingLong || showOverlay_) {
        painter.fillRect(viewport()->rect(), QColor(0, 0, 0, 164));
        painter.setPen(Qt::white);
        painter.drawText(viewport()->rect(), Qt::AlignHCenter | Qt::AlignVCenter,
                         loadingLong ? tr("Loading...") : tr("Show %1").arg(TimeText(showTime_)));
    }
}

ProfilerTextLogScrollBar::ProfilerTextLogScrollBar(QWidget* parent) : RangeSlider(Qt::Vertical, parent)
{
    SetHandlesEnabled(false);
    SetMinimumHandleSize(24);
    SetMinimumSpan(1);
    setRange(0, 1);
}

QRect ProfilerTextLogScrollBar::grooveRect() const
{
    const int track = AreaHeight();
    return QRect(0, height() / 2 - track / 2, width(), track);
}

void ProfilerTextLogScrollBar::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor handle = style()->standardPalette().color(QPalette::Highlight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Dark));
    const QRect groove = grooveRect();
    painter.drawRect(width() / 2 - 5, groove.top(), 10, groove.height());
    const QRect rect = StartHandleRect().adjusted(10, 0, 0, 0);
    painter.setBrush(handle);
    painter.drawRect(rect);
    QPainterPath arrow;
    arrow.setFillRule(Qt::OddEvenFill);
    arrow.moveTo(rect.topLeft());
    arrow.lineTo(rect.bottomLeft());
    arrow.lineTo(0, rect.center().y());
    arrow.closeSubpath();
    painter.drawPath(arrow);
}

} // namespace Qivx::Zel2::Profiler
