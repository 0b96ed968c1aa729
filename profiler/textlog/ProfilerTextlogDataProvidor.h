#pragma once
// Fills the text log's table with a window of about 200 rows around a log
// id, extends it at either end as the table scrolls, appends new records
// while logging and colours rows by the filter's rules after they are shown.
// Loads run on one worker thread at a time and colours on a worker of the
// provider's own; both are joined, never left running past the provider.
#include "profiler/textlog/TextLogFilter.h"
#include "profiler/textlog/TextLogRows.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Qivx::Zel2::Profiler {

// Where the provider's records come from: the view manager's queries and
// the converters' host.
class TextLogRecordSource {
public:
    virtual ~TextLogRecordSource() = default;
    // The records of the log-id range (may hold some outside it), by log id.
    virtual std::vector<Objects::CommandBaseObjectPtr> GetLogsByIndex(std::uint64_t first, std::uint64_t last) = 0;
    virtual Objects::CommandBaseObjectPtr FindLog(std::uint64_t logId) = 0;
    virtual std::vector<Objects::CommandBaseObjectPtr> GetNewLogs() = 0;
    virtual ItemConversionHost& ConversionHost() = 0;
};

class ProfilerTextlogDataProvidor : public QObject, private RelatedRecordSource {
    Q_OBJECT

public:
    using FilterSource = std::function<FilterPropertiesPtr()>;

    ProfilerTextlogDataProvidor(TextLogRecordSource& source, FilterSource filter, TextLogRowTable& table,
                                QObject* parent = nullptr);
    ~ProfilerTextlogDataProvidor() override;

    void SetLogging(bool logging) { logging_.store(logging); }
    void SetLastLogId(std::uint64_t logId) { lastLogId_.store(logId); }
    void Reset();
    void AppendNewLogs();
    void ReloadAtFirstRow();
    bool IsLoading() const { return loading_.load(); }
    // Waits for the running load, if any, to deliver.
    void WaitForLoad();

    // Null when the filter hides the item.
    RowPtr MakeRow(TextLogItemPtr item);
    std::vector<RowPtr> MakeRows(std::vector<TextLogItemPtr> items);
    bool MatchColorRules(const RowData& row, QColor& background, QColor& text);
    std::deque<RowPtr> LoadForward(std::uint64_t first, int wanted);
    std::deque<RowPtr> LoadBackward(std::uint64_t last, int wanted);

signals:
    void requestUpdate();

public slots:
    void setDataFromBaseIndex(std::uint64_t needLoadIndex);
    void needMoreDataAtFront(int numLoadLog);
    void needMoreDataAtBack(int numLoadLog);

private:
    PlaybackInfo PlaybackOfLog(std::uint64_t logId) const override;
    PlaybackInfo PlaybackByKey(std::uint64_t key) const override;
    std::vector<FilterRecord> RecordsOfLog(std::uint64_t logId) const override;

    FilterRecord RecordOf(const RowData& row) const;
    std::vector<TextLogItemPtr> ItemsOf(const Objects::CommandBaseObjectPtr& object);
    void StartLoad(std::function<void()> work);
    void StopLoad();
    void PositionedLoad(std::uint64_t base);
    void ExtensionLoad(bool atBack, std::uint64_t logId, int count);
    void QueueForColours(const std::deque<RowPtr>& rows);
    void ColourWorker();
    void SetTableRows(const std::deque<RowPtr>& rows);
    void AppendTableRows(const std::vector<RowPtr>& rows, std::uint64_t& drawStart);
    void PrependTableRows(const std::vector<RowPtr>& rows, std::uint64_t& drawStart);
    bool Cancelled() const { return cancelRequested_.load(); }

    TextLogRecordSource& source_;
    FilterSource filter_;
    TextLogRowTable& table_;
    std::atomic<std::uint64_t> lastLogId_{150};
    int frontRequestCount_ = 0;
    int backRequestCount_ = 0;
    std::atomic<bool> logging_{false};
    std::atomic<bool> loading_{false};
    std::atomic<bool> cancelRequested_{false};
    std::thread load_;

    std::mutex colourMutex_;
    std::condition_variable colourWake_;
    std::vector<RowPtr> colourQueue_;
    bool colourStop_ = false;
    std::thread colourWorker_;
};

} // namespace Qivx::Zel2::Profiler
