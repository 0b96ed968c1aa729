#include "profiler/textlog/ProfilerTextlogDataProvidor.h"
#include "profiler/window/ProfilerDebugLog.h"

#include "profiler/core/LogTypes.h"
#include "profiler/core/LogVocabulary.h"
#include "profiler/core/PlaybackManager.h"

#include <QDebug>
#include <QMetaObject>

#include <algorithm>

namespace Qivx::Zel2::Profiler {

namespace {

bool RowBefore(const RowPtr& a, const RowPtr& b)
{
    return a->LogId() != b->LogId() ? a->LogId() < b->LogId() : a->SubIndex() < b->SubIndex();
}

bool SameRow(const RowPtr& a, const RowPtr& b) { return a->LogId() == b->LogId() && a->SubIndex() == b->SubIndex(); }

void SortUnique(RowList& rows)
{
    std::stable_sort(rows.begin(), rows.end(), RowBefore);
    rows.erase(std::unique(rows.begin(), rows.end(), SameRow), rows.end());
}

std::uint64_t ThreadIdOf(const Objects::CommandBaseObject* object)
{
    const std::uint8_t* record = object != nullptr ? object->GetRecord() : nullptr;
    if (record == nullptr)
        return 0;
    std::uint64_t id = 0;
    for (int i = 24; i < 32; ++i)
        id = (id << 8) | record[i];
    return id;
}

std::optional<float> NumericValue(const TextLogItem& item)
{
    switch (item.valueKind) {
    case kValueFloat: return item.value.Get<float>();
    case kValueInt:
    case kValueCount:
    case kValueFlag: return float(item.value.Get<std::int32_t>());
    default: return std::nullopt;
    }
}

} // namespace

ProfilerTextlogDataProvidor::ProfilerTextlogDataProvidor(TextLogRecordSource& source, FilterSource filter,
                                                         TextLogRowTable& table, QObject* parent)
    : QObject(parent), source_(source), filter_(std::move(filter)), table_(table)
{
    colourWorker_ = std::thread([this] { ColourWorker(); });
}

ProfilerTextlogDataProvidor::~ProfilerTextlogDataProvidor()
{
    StopLoad();
    {
        std::lock_guard lock(colourMutex_);
        colourStop_ = true;
    }
    colourWake_.notify_all();
    colourWorker_.join();
}

void ProfilerTextlogDataProvidor::StopLoad()
{
    if (!load_.joinable())
        return;
    cancelRequested_.store(true);
    load_.join();
    cancelRequested_.store(false);
}

void ProfilerTextlogDataProvidor::WaitForLoad()
{
    if (load_.joinable())
        load_.join();
}

void ProfilerTextlogDataProvidor::StartLoad(std::function<void()> work)
{
    if (load_.joinable())
        load_.join();
    loading_.store(true);
    table_.SetLoading(true);
    table_.Refresh();
    load_ = std::thread([this, work = std::move(work)] {
        work();
        table_.SetRowReplacementLock(false);
        table_.SetLoading(false);
        table_.Refresh();
        loading_.store(false);
    });
}

void ProfilerTextlogDataProvidor::Reset()
{
    {
        std::lock_guard lock(table_.TableMutex());
        table_.Rows().clear();
    }
    table_.Refresh();
    frontRequestCount_ = backRequestCount_ = 0;
}

std::vector<TextLogItemPtr> ProfilerTextlogDataProvidor::ItemsOf(const Objects::CommandBaseObjectPtr& object)
{
    std::vector<TextLogItemPtr> items;
    AppendTextLogItems(source_.ConversionHost(), object, items);
    return items;
}

RowPtr ProfilerTextlogDataProvidor::MakeRow(TextLogItemPtr item)
{
    const FilterPropertiesPtr properties = filter_();
    const bool logging = logging_.load();
    FilterRecord judged{item->itemType, item->actionType, {}, NumericValue(*item), item->logId};
    if (properties && !IsRecordVisible(*properties, logging, judged))
        return nullptr;
    StringPool& pool = source_.ConversionHost().GetStringPool();
    auto row = std::make_shared<RowData>();
    TextId value = 0;
    switch (item->valueKind) {
    case kValueText: value = item->value.Get<TextId>(); break;
    case kValueFloat:
        // Numbers are not formatted while logging, to keep up with the records.
        if (!logging)
            value = pool.FloatText(item->value.Get<float>());
        break;
    case kValueInt:
    case kValueCount:
    case kValueFlag: value = pool.IntText(item->value.Get<std::int32_t>()); break;
    default: break;
    }
    TextId name = item->name;
    if (item->itemType == kLogItemCue && properties && properties->withCueSheetName)
        name = pool.Intern(std::string(pool.GetText(value)) + "/" + std::string(pool.GetText(item->name)));
    // The texts that differ from record to record are computed ids: the
    // pool would otherwise keep every row ever shown.
    row->textIds = {pool.DecimalText(item->logId),
                    pool.TimeLabel(item->time),
                    pool.Intern(ItemTypeToText(item->itemType)),
                    name,
                    pool.Intern(ActionToText(item->actionType)),
                    value,
                    pool.DecimalText(ThreadIdOf(item->object.get()))};
    row->item = std::move(item);
    return row;
}

std::vector<RowPtr> ProfilerTextlogDataProvidor::MakeRows(std::vector<TextLogItemPtr> items)
{
    std::vector<RowPtr> rows;
    for (TextLogItemPtr& item : items)
        if (RowPtr row = MakeRow(std::move(item)))
            rows.push_back(std::move(row));
    return rows;
}

FilterRecord ProfilerTextlogDataProvidor::RecordOf(const RowData& row) const
{
    StringPool& pool = source_.ConversionHost().GetStringPool();
    return {row.item->itemType, row.item->actionType, pool.GetQString(row.textIds[kColumnName]),
            NumericValue(*row.item), row.LogId()};
}

PlaybackInfo ProfilerTextlogDataProvidor::PlaybackOfLog(std::uint64_t logId) const
{
    const auto playbacks = source_.ConversionHost().GetPlaybackManager();
    return playbacks ? playbacks->GetPlaybackInfo(logId) : PlaybackInfo{};
}

PlaybackInfo ProfilerTextlogDataProvidor::PlaybackByKey(std::uint64_t key) const { return PlaybackOfLog(key); }

std::vector<FilterRecord> ProfilerTextlogDataProvidor::RecordsOfLog(std::uint64_t logId) const
{
    auto* self = const_cast<ProfilerTextlogDataProvidor*>(this);
    std::vector<FilterRecord> records;
    for (TextLogItemPtr& item : self->ItemsOf(source_.FindLog(logId)))
        if (RowPtr row = self->MakeRow(std::move(item)))
            records.push_back(RecordOf(*row));
    return records;
}

bool ProfilerTextlogDataProvidor::MatchColorRules(const RowData& row, QColor& background, QColor& text)
{
    const FilterPropertiesPtr properties = filter_();
    if (!properties)
        return false;
    const std::optional<RowColors> colors =
        Profiler::MatchColorRules(*properties, logging_.load(), RecordOf(row), this);
    if (colors) {
        background = colors->background;
        text = colors->text;
    }
    return bool(colors);
}

std::deque<RowPtr> ProfilerTextlogDataProvidor::LoadForward(std::uint64_t first, int wanted)
{
    std::deque<RowPtr> rows;
    const std::size_t limit = std::size_t(std::max(wanted, 0));
    std::uint64_t start = first;
    for (;;) {
        const std::uint64_t lastId = lastLogId_.load();
        const std::uint64_t last = std::min(lastId, SaturatingAdd(start, limit));
        if (start > last)
            return rows;
        bool seen = false;
        std::uint64_t remembered = 0;
        for (const Objects::CommandBaseObjectPtr& record : source_.GetLogsByIndex(start, last)) {
            if (!record || record->GetLogId() < start)
                continue;
            seen = true;
            remembered = record->GetLogId();
            std::vector<TextLogItemPtr> items = ItemsOf(record);
            if (Cancelled())
                return {};
            for (TextLogItemPtr& item : items)
                if (RowPtr row = MakeRow(std::move(item)))
                    rows.push_back(std::move(row));
            if (rows.size() > limit)
                return rows;
        }
        if (Cancelled())
            return {};
        if (rows.size() > limit || lastId <= last || last == kNoValue)
            return rows;
        // A busy answer gives nothing: go on with the next range.
        start = SaturatingAdd(seen ? remembered : last, 1);
    }
}

std::deque<RowPtr> ProfilerTextlogDataProvidor::LoadBackward(std::uint64_t last, int wanted)
{
    std::deque<RowPtr> rows;
    const std::size_t limit = std::size_t(std::max(wanted, 0));
    // The runtime's start-of-logging record has no log id (all ones); a
    // window ending at it ends at the newest record, instead of walking
    // down from the all-ones id a few ids at a time.
    std::uint64_t end = last == kNoValue ? lastLogId_.load() : last;
    for (;;) {
        const std::uint64_t first = end >= limit ? end - limit : 0;
        std::vector<Objects::CommandBaseObjectPtr> records = source_.GetLogsByIndex(first, end);
        bool seen = false;
        std::uint64_t oldest = first;
        for (auto record = records.rbegin(); record != records.rend(); ++record) {
            if (!*record || (*record)->GetLogId() > end)
                continue;
            seen = true;
            oldest = (*record)->GetLogId();
            std::vector<TextLogItemPtr> items = ItemsOf(*record);
            for (auto item = items.rbegin(); item != items.rend(); ++item)
                if (RowPtr row = MakeRow(std::move(*item)))
                    rows.push_back(std::move(row));
            if (rows.size() > limit)
                return rows;
        }
        if (first == 0 || Cancelled())
            return rows;
        const std::uint64_t next = seen ? std::min(oldest, first) : first;
        if (next == 0)
            return rows;
        end = next - 1;
    }
}

void ProfilerTextlogDataProvidor::QueueForColours(const std::deque<RowPtr>& rows)
{
    {
        std::lock_guard lock(colourMutex_);
        colourQueue_.insert(colourQueue_.end(), rows.begin(), rows.end());
    }
    colourWake_.notify_one();
}

void ProfilerTextlogDataProvidor::ColourWorker()
{
    std::unique_lock lock(colourMutex_);
    for (;;) {
        colourWake_.wait(lock, [this] { return colourStop_ || !colourQueue_.empty(); });
        if (colourStop_)
            return;
        std::vector<RowPtr> batch;
        batch.swap(colourQueue_);
        lock.unlock();
        std::vector<std::pair<QColor, QColor>> colours(batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i)
            MatchColorRules(*batch[i], colours[i].first, colours[i].second);
        {
            std::lock_guard table(table_.TableMutex());
            for (std::size_t i = 0; i < batch.size(); ++i) {
                batch[i]->backgroundColor = colours[i].first;
                batch[i]->textColor = colours[i].second;
            }
        }
        // By name: no call object of this program's code crosses threads.
        QMetaObject::invokeMethod(this, "requestUpdate", Qt::QueuedConnection);
        lock.lock();
    }
}

void ProfilerTextlogDataProvidor::setDataFromBaseIndex(std::uint64_t needLoadIndex)
{
    StopLoad();
    frontRequestCount_ = backRequestCount_ = 0;
    StartLoad([this, needLoadIndex] { PositionedLoad(needLoadIndex); });
}

void ProfilerTextlogDataProvidor::PositionedLoad(std::uint64_t requested)
{
    const int capacity = table_.RowCapacity();
    const std::uint64_t base = std::min(lastLogId_.load(), requested);
    const int half = capacity / 2;
    table_.SetRowReplacementLock(true);
    std::deque<RowPtr> back = LoadBackward(base, half);
    if (Cancelled())
        return;
    const int want = int(back.size()) >= half ? half : std::max(capacity - int(back.size()), 0);
    std::deque<RowPtr> forward = LoadForward(SaturatingAdd(base, 1), want);
    if (Cancelled())
        return;
    if (int(back.size()) >= half && int(forward.size()) < half) {
        // Near the newest record: end the window there.
        const std::uint64_t end = forward.empty() ? lastLogId_.load() : forward.back()->LogId();
        back = LoadBackward(end, capacity);
        forward.clear();
        if (Cancelled())
            return;
    }
    std::deque<RowPtr> rows(back.rbegin(), back.rend());
    rows.insert(rows.end(), forward.begin(), forward.end());
    const auto found = std::find_if(rows.begin(), rows.end(), [base](const RowPtr& row) { return row->LogId() == base; });
    QueueForColours(rows);
    if (Cancelled())
        return;
    if (!rows.empty())
        qCDebug(lcProfilerDebug) << "[Load Table] base : " << base << ", start : " << rows.front()->LogId()
                 << ", end : " << rows.back()->LogId();
    SetTableRows(rows);
    table_.SetRowReplacementLock(false);
    table_.SetDrawStartIndex(found != rows.end() ? std::uint64_t(found - rows.begin()) : rows.size() / 2, true);
}

void ProfilerTextlogDataProvidor::needMoreDataAtBack(int numLoadLog)
{
    backRequestCount_ += numLoadLog;
    if (loading_.load())
        return;
    std::uint64_t last = 0;
    {
        std::lock_guard lock(table_.TableMutex());
        if (table_.Rows().empty() || !table_.Rows().back())
            return;
        last = table_.Rows().back()->LogId();
    }
    if (last == 0)
        return;
    const int count = backRequestCount_;
    frontRequestCount_ = backRequestCount_ = 0;
    StartLoad([this, last, count] { ExtensionLoad(true, last, count); });
}

void ProfilerTextlogDataProvidor::needMoreDataAtFront(int numLoadLog)
{
    frontRequestCount_ += numLoadLog;
    if (loading_.load())
        return;
    std::uint64_t first = 0;
    {
        std::lock_guard lock(table_.TableMutex());
        if (table_.Rows().empty() || !table_.Rows().front())
            return;
        first = table_.Rows().front()->LogId();
    }
    if (first == 0)
        return;
    const int count = frontRequestCount_;
    frontRequestCount_ = backRequestCount_ = 0;
    StartLoad([this, first, count] { ExtensionLoad(false, first, count); });
}

void ProfilerTextlogDataProvidor::ExtensionLoad(bool atBack, std::uint64_t logId, int count)
{
    const std::deque<RowPtr> rows = atBack ? LoadForward(SaturatingAdd(logId, 1), count) : LoadBackward(logId - 1, count);
    if (rows.empty() || Cancelled())
        return;
    QueueForColours(rows);
    if (Cancelled())
        return;
    table_.SetRowReplacementLock(true);
    std::uint64_t drawStart = table_.DrawStartIndex();
    if (atBack) {
        AppendTableRows({rows.begin(), rows.end()}, drawStart);
    } else {
        // Newest first from the loader; the table keeps log order.
        PrependTableRows({rows.rbegin(), rows.rend()}, drawStart);
    }
    table_.SetRowReplacementLock(false);
    table_.SetDrawStartIndex(drawStart, true);
}

void ProfilerTextlogDataProvidor::SetTableRows(const std::deque<RowPtr>& rows)
{
    table_.ReplaceRows({rows.begin(), rows.end()});
}

void ProfilerTextlogDataProvidor::AppendTableRows(const std::vector<RowPtr>& rows, std::uint64_t& drawStart)
{
    RowList list;
    {
        std::lock_guard lock(table_.TableMutex());
        list = table_.Rows();
    }
    list.insert(list.end(), rows.begin(), rows.end());
    SortUnique(list);
    const std::size_t capacity = std::size_t(table_.RowCapacity());
    if (list.size() > capacity) {
        // Drop whole log ids from the front.
        const std::uint64_t keep = list[list.size() - capacity]->LogId();
        const std::size_t first =
            std::size_t(std::find_if(list.begin(), list.end(), [keep](const RowPtr& r) { return r->LogId() == keep; }) -
                        list.begin());
        list.erase(list.begin(), list.begin() + std::ptrdiff_t(first));
        drawStart = drawStart > first ? drawStart - first : 0;
    }
    table_.ReplaceRows(std::move(list));
}

void ProfilerTextlogDataProvidor::PrependTableRows(const std::vector<RowPtr>& rows, std::uint64_t& drawStart)
{
    RowList list;
    {
        std::lock_guard lock(table_.TableMutex());
        list = table_.Rows();
    }
    const RowPtr oldFirst = list.empty() ? nullptr : list.front();
    list.insert(list.begin(), rows.begin(), rows.end());
    SortUnique(list);
    const std::size_t capacity = std::size_t(table_.RowCapacity());
    if (list.size() > capacity) {
        // Drop whole log ids from the end.
        const std::uint64_t keep = list[capacity - 1]->LogId();
        std::size_t end = capacity;
        while (end < list.size() && list[end]->LogId() == keep)
            ++end;
        list.erase(list.begin() + std::ptrdiff_t(end), list.end());
    }
    // The rows shown stay where they were: the old first row moved down.
    if (oldFirst) {
        const auto moved = std::find(list.begin(), list.end(), oldFirst);
        if (moved != list.end())
            drawStart = SaturatingAdd(drawStart, std::uint64_t(moved - list.begin()));
    }
    table_.ReplaceRows(std::move(list));
}

void ProfilerTextlogDataProvidor::AppendNewLogs()
{
    frontRequestCount_ = backRequestCount_ = 0;
    const std::vector<Objects::CommandBaseObjectPtr> objects = source_.GetNewLogs();
    if (objects.empty() || loading_.load())
        return;
    if (load_.joinable())
        load_.join();
    loading_.store(true);
    table_.SetLoading(true);
    table_.Refresh();
    std::vector<RowPtr> rows;
    for (const Objects::CommandBaseObjectPtr& object : objects)
        for (RowPtr& row : MakeRows(ItemsOf(object)))
            rows.push_back(std::move(row));
    if (!rows.empty()) {
        std::uint64_t drawStart = table_.DrawStartIndex();
        AppendTableRows(rows, drawStart);
        table_.ScrollToEnd();
    }
    table_.SetLoading(false);
    table_.Refresh();
    loading_.store(false);
}

void ProfilerTextlogDataProvidor::ReloadAtFirstRow()
{
    std::uint64_t first = 0;
    {
        std::lock_guard lock(table_.TableMutex());
        if (table_.Rows().empty() || !table_.Rows().front())
            return;
        first = table_.Rows().front()->LogId();
    }
    setDataFromBaseIndex(first);
}

} // namespace Qivx::Zel2::Profiler
