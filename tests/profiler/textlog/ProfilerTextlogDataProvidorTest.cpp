#include "profiler/textlog/ProfilerTextlogDataProvidor.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/objects/generated/Commands.h"
#include "tests/profiler/textlog/ProviderTestSupport.h"
#include "tests/profiler/window/WindowRecords.h"
#include "tests/support/Patience.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace Qivx::Zel2::Profiler {
namespace {

using QivProfilerTest::NumberedRecords;
using QivProfilerTest::RowTable;

struct Provided {
    explicit Provided(std::uint64_t count, std::vector<std::uint64_t> hidden = {})
        : source(count, std::move(hidden)),
          properties(std::make_shared<FilterProperties>(DefaultFilterProperties())),
          provider(source, [this] { return FilterPropertiesPtr(properties); }, table)
    {
        provider.SetLastLogId(count);
    }
    void LoadAt(std::uint64_t logId)
    {
        provider.setDataFromBaseIndex(logId);
        provider.WaitForLoad();
    }
    std::uint64_t DrawnLogId()
    {
        std::lock_guard lock(table.mutex);
        return table.rows.at(table.drawStart)->LogId();
    }

    NumberedRecords source;
    RowTable table;
    std::shared_ptr<FilterProperties> properties;
    ProfilerTextlogDataProvidor provider;
};

TEST(TextLogProvider, PositionedLoads)
{
    {
        Provided log(1000);
        log.LoadAt(500);
        const std::vector<std::uint64_t> ids = log.table.LogIds();
        EXPECT_EQ(ids.front(), 400u);
        EXPECT_EQ(ids.back(), 601u);
        EXPECT_EQ(log.DrawnLogId(), 500u);
    }
    {
        Provided log(1000);
        log.LoadAt(5000);
        EXPECT_EQ(log.table.LogIds().back(), 1000u) << "above the last id";
        EXPECT_EQ(log.DrawnLogId(), 1000u);
    }
    {
        Provided log(1000);
        log.LoadAt(980);
        const std::vector<std::uint64_t> ids = log.table.LogIds();
        EXPECT_EQ(ids.back(), 1000u) << "the window ends at the newest record";
        EXPECT_EQ(ids.front(), 800u);
        EXPECT_EQ(log.DrawnLogId(), 980u);
    }
    {
        Provided log(1000, {500});
        log.LoadAt(500);
        const std::vector<std::uint64_t> ids = log.table.LogIds();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 500u), 0) << "the base record is hidden";
        EXPECT_EQ(log.table.drawStart, ids.size() / 2);
    }
}

TEST(TextLogProvider, ALoadBackFromTheRecordWithoutALogIdEndsAtTheNewestRecord)
{
    // Whole pages bring the start-of-logging record, whose id is all ones,
    // into a window near the end of the log.
    Provided log(1000);
    const std::deque<RowPtr> rows = log.provider.LoadBackward(kNoValue, 20);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front()->LogId(), 1000u);
    EXPECT_EQ(log.source.queries.size(), 1u);
}

TEST(TextLogProvider, ExtensionRequestsAddUpWhileALoadRuns)
{
    Provided log(1000);
    log.LoadAt(500);
    log.source.Hold();
    log.provider.needMoreDataAtBack(20);
    ASSERT_TRUE(log.provider.IsLoading());
    log.provider.needMoreDataAtBack(20);
    log.provider.needMoreDataAtBack(20);
    log.source.Release();
    log.provider.WaitForLoad();
    log.source.queries.clear();
    log.provider.needMoreDataAtBack(20);
    log.provider.WaitForLoad();
    ASSERT_FALSE(log.source.queries.empty());
    const auto [first, last] = log.source.queries.front();
    EXPECT_EQ(last - first, 60u) << "the two requests made while loading and this one";
}

TEST(TextLogProvider, ExtensionsKeepOneRowPerItemAndTrimWholeLogIds)
{
    Provided log(1000);
    log.LoadAt(500);
    const std::uint64_t drawStart = log.table.drawStart;
    log.provider.needMoreDataAtBack(20);
    log.provider.WaitForLoad();
    std::vector<std::uint64_t> ids = log.table.LogIds();
    EXPECT_LE(ids.size(), 200u);
    EXPECT_EQ(ids.back(), 622u);
    EXPECT_EQ(std::set<std::uint64_t>(ids.begin(), ids.end()).size(), ids.size()) << "no duplicate rows";
    const std::uint64_t dropped = ids.front() - 400;
    EXPECT_EQ(log.table.drawStart, drawStart - dropped) << "the draw start follows the dropped rows";
    EXPECT_EQ(log.DrawnLogId(), 500u);

    log.provider.needMoreDataAtFront(20);
    log.provider.WaitForLoad();
    ids = log.table.LogIds();
    EXPECT_LE(ids.size(), 200u);
    EXPECT_EQ(std::set<std::uint64_t>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(log.DrawnLogId(), 500u) << "the shown rows stay in place";

    // New records that the window already holds appear once.
    for (std::uint64_t id = 590; id <= 600; ++id)
        log.source.newLogs.push_back(log.source.records[id]);
    const std::size_t before = log.table.LogIds().size();
    log.provider.AppendNewLogs();
    EXPECT_EQ(log.table.LogIds().size(), before);
    EXPECT_EQ(log.table.scrolledToEnd, 1);
}

TEST(TextLogProvider, ScansOnOverABusyAnswer)
{
    Provided log(1000);
    log.source.busyAnswers = 1;
    const std::deque<RowPtr> rows = log.provider.LoadForward(1, 50);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(log.source.queries[0], (std::pair<std::uint64_t, std::uint64_t>(1, 51)));
    EXPECT_EQ(log.source.queries[1].first, 52u) << "the next range, not the same one again";
}

TEST(TextLogProvider, RowCells)
{
    Provided log(10);
    namespace O = Objects;
    auto volume = QivProfilerTest::MakeCommand<O::SetGameVariable>(169, 7, 3'723'456'789);
    volume->gameVariable = 0.5F;
    std::vector<TextLogItemPtr> items;
    AppendTextLogItems(log.source.host, volume, items);
    ASSERT_EQ(items.size(), 1u);
    log.properties->types[kLogItemGameVariable] = 1;
    StringPool& pool = log.source.host.pool;
    const RowPtr row = log.provider.MakeRow(std::move(items[0]));
    ASSERT_TRUE(row);
    EXPECT_EQ(pool.GetText(row->textIds[kColumnLogId]), "7");
    EXPECT_EQ(pool.GetText(row->textIds[kColumnTime]), "01:02:03.457");
    EXPECT_EQ(pool.GetText(row->textIds[kColumnType]), ItemTypeToText(kLogItemGameVariable));
    EXPECT_EQ(pool.GetText(row->textIds[kColumnValue]), "0.500000");
    EXPECT_EQ(pool.GetText(row->textIds[kColumnThreadId]), "0");

    log.provider.SetLogging(true);
    auto number = std::make_unique<TextLogItem>();
    number->itemType = kLogItemPlayer;
    number->actionType = kLogActionStart;
    number->valueKind = kValueFloat;
    number->value.Set(0.5F);
    const RowPtr logging = log.provider.MakeRow(std::move(number));
    ASSERT_TRUE(logging);
    EXPECT_EQ(logging->textIds[kColumnValue], 0u) << "no number while logging";
}

TEST(TextLogProvider, CueRowsCanShowTheirValueBeforeTheName)
{
    Provided log(10);
    log.properties->withCueSheetName = true;
    auto item = std::make_unique<TextLogItem>();
    item->itemType = kLogItemCue;
    item->actionType = kLogActionPlay;
    item->name = log.source.host.pool.Intern("BGM_Main");
    item->valueKind = kValueText;
    item->value.Set(log.source.host.pool.Intern("Sheet"));
    const RowPtr row = log.provider.MakeRow(std::move(item));
    ASSERT_TRUE(row);
    EXPECT_EQ(log.source.host.pool.GetText(row->textIds[kColumnName]), "Sheet/BGM_Main");
}

TEST(TextLogProvider, ColoursArriveAfterTheRowsAreShown)
{
    Provided log(1000);
    ColorFilter rule = ColorFilter::New();
    rule.matchItemType = true;
    rule.itemTypes[kLogItemPlayer] = 1;
    rule.backgroundColor = Qt::darkCyan;
    log.properties->colorSettings = {rule};
    QEventLoop loop;
    QObject::connect(&log.provider, &ProfilerTextlogDataProvidor::requestUpdate, &loop, &QEventLoop::quit);
    QTimer::singleShot(std::chrono::milliseconds(QivTest::kPatience), &loop, &QEventLoop::quit);
    log.LoadAt(500);
    loop.exec();
    std::lock_guard lock(log.table.mutex);
    ASSERT_FALSE(log.table.rows.empty());
    EXPECT_EQ(log.table.rows.front()->backgroundColor, QColor(Qt::darkCyan));
}

TEST(TextLogProvider, ConcurrencyDestroyingWhileALoadRuns)
{
    for (int round = 0; round < 3; ++round) {
        auto log = std::make_unique<Provided>(1000);
        log->source.delay = std::chrono::milliseconds(2);
        log->provider.setDataFromBaseIndex(500);
        log->provider.needMoreDataAtBack(20);
        log->provider.setDataFromBaseIndex(100);
        log.reset();
    }
    SUCCEED();
}

} // namespace
} // namespace Qivx::Zel2::Profiler
