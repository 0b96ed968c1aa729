// The text-log pane over a log folder of a million records written by the
// runtime's own record writer: the windowed profiler opens the folder
// offscreen (its overview and timeline left out), and the pane scrolls from
// the first record to the last and back by pages, then jumps through the
// position bar from the top to the bottom and back. It prints the rows a second scrolled and the process's resident
// memory, beside the same run over a folder of 100,000 records; each run is
// a fresh process of this program. The provider holds about 200 rows
// whatever the log's size, so the larger log's private memory must stay
// within the smaller one's plus a fixed margin: exit 2 otherwise. The page
// file is mapped, and the pages a scroll has read stay resident as the
// system's cache of that file: they are printed, not bounded.
//
//   textlog_bench [records] [smaller] [jumps]   (1000000, 100000 and 200 by default)
#include "bench/BenchResult.h"
#include "bench/profiler/panes/PaneBench.h"
#include "bench/WorkingFolders.h"
#include "profiler/textlog/ProfilerTextLog.h"
#include "profiler/textlog/ProfilerTextLogTable.h"
#include "profiler/timeline/ProfilerTimeline.h"
#include "profiler/timeline/ProfilerTimelineOverview.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/RuntimeRecordMix.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include "framework/utilities/HelpOption.h"

namespace {

using namespace Qivx::Zel2::Profiler;
using QivPaneBench::Clock;

// The private memory the larger log may take beyond the smaller one's: the
// log core keeps a table entry for every playback of the log (about 240
// bytes each; the larger log has some 110,000 more, 27 MB), and three
// decoded pages of objects (about 15 MB each) plus the pages the queries
// hold while that cache turns over; the smaller log's two pages never turn
// it over.
constexpr std::uint64_t kMarginKiB = 128 * 1024;
// A game logging heavily: a thousand records a second.
constexpr std::uint64_t kMicrosecondsApart = 1000;
constexpr std::uint64_t kFirstTime = 1'000'000;
// A step that moves nothing this many times in a row is the end of the log.
constexpr int kStillSteps = 3;

struct ScrollFigures {
    std::uint64_t rows = 0;
    double seconds = 0;
    std::uint64_t steps = 0;
};

class Scroller {
public:
    explicit Scroller(ProfilerTextLog& pane) : pane_(pane), table_(*pane.Table()) {}

    // The rows between the first and the last record, paged through in the
    // direction of the key, each page painted.
    ScrollFigures Pages(int key)
    {
        ScrollFigures figures;
        const Clock::time_point start = Clock::now();
        int still = 0;
        while (still < kStillSteps) {
            const RowPtr before = FirstShown();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&table_, &press);
            // The table's timer asks for more rows every 100 ms; asked at
            // once, the scroll goes as fast as the rows arrive.
            table_.checkNeedMoreData();
            Settle();
            const std::uint64_t moved = RowsMoved(before);
            figures.rows += moved;
            ++figures.steps;
            still = moved == 0 ? still + 1 : 0;
            if (figures.steps % 64 == 0)
                Sample();
        }
        figures.seconds = QivPaneBench::SecondsSince(start);
        return figures;
    }

    // `count` drags of the position bar, evenly from its top to its bottom
    // (or back); how many moved the table.
    int Jumps(int count, bool down, double& seconds)
    {
        ProfilerTextLogScrollBar& bar = *pane_.PositionBar();
        int landed = 0;
        const Clock::time_point start = Clock::now();
        for (int i = 1; i <= count; ++i) {
            const double share = double(down ? i : count - i) / double(count);
            const std::uint64_t span = bar.Maximum() - bar.Minimum();
            const std::uint64_t target = bar.Minimum() + std::uint64_t(double(span) * share);
            const std::uint64_t before = FirstShownLogId();
            Drag(bar, bar.PixelOf(bar.Start()) + 1, bar.PixelOf(target) + 1);
            Settle();
            landed += FirstShownLogId() != before ? 1 : 0;
            Sample();
        }
        seconds = QivPaneBench::SecondsSince(start);
        return landed;
    }

    void Settle()
    {
        pane_.Provider()->WaitForLoad();
        QCoreApplication::processEvents();
        table_.viewport()->repaint();
    }

    // The memory the process holds: what the allocator keeps free in
    // reserve (the freed pages of objects as the core's page cache turns
    // over) is handed back first.
    void Sample()
    {
        malloc_trim(0);
        const QivPaneBench::Memory now = QivPaneBench::ReadMemory();
        peak_.resident = std::max(peak_.resident, now.resident);
        peak_.anonymous = std::max(peak_.anonymous, now.anonymous);
        peak_.file = std::max(peak_.file, now.file);
    }
    const QivPaneBench::Memory& Peak() const { return peak_; }

    std::uint64_t FirstShownLogId()
    {
        const RowPtr row = FirstShown();
        return row ? row->LogId() : kNoValue;
    }

    std::size_t HeldRows()
    {
        std::lock_guard lock(table_.TableMutex());
        return table_.Rows().size();
    }

private:
    RowPtr FirstShown()
    {
        std::lock_guard lock(table_.TableMutex());
        const ProfilerTextLogTable::RowWindow window =
            table_.LayoutRows(table_.Rows().size(), table_.viewport()->height() - table_.HeaderHeight());
        return window.first < table_.Rows().size() ? table_.Rows()[window.first] : nullptr;
    }

    // How many rows the first shown row moved by since `before` was first.
    std::uint64_t RowsMoved(const RowPtr& before)
    {
        std::lock_guard lock(table_.TableMutex());
        const RowList& rows = table_.Rows();
        const ProfilerTextLogTable::RowWindow window =
            table_.LayoutRows(rows.size(), table_.viewport()->height() - table_.HeaderHeight());
        const auto at = std::find(rows.begin(), rows.end(), before);
        if (at == rows.end() || window.first >= rows.size())
            return 0;
        const auto was = std::uint64_t(at - rows.begin());
        return window.first > was ? window.first - was : was - window.first;
    }

    static void Drag(QWidget& bar, int from, int to)
    {
        const int x = bar.width() / 2;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(x, to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &release);
    }

    ProfilerTextLog& pane_;
    ProfilerTextLogTable& table_;
    QivPaneBench::Memory peak_;
};

int Write(const std::string& root, const std::string& name, std::size_t count)
{
    const std::string folder = QivPaneBench::RecordLogFolder(
        root, name,
        QivPaneBench::LogRecords(QivProfilerTest::WriteTimedRuntimeRecordMix(count, kFirstTime, kMicrosecondsApart)));
    if (folder.empty()) {
        std::fprintf(stderr, "textlog_bench: no log folder of %zu records below %s\n", count, root.c_str());
        return 1;
    }
    return 0;
}

int Scroll(int argc, char** argv, const std::string& root, const std::string& name, int jumps)
{
    QApplication app(argc, argv);
    QivPaneBench::OffscreenProfiler profiler(root);
    View::ProfilerWindow& window = profiler.Window();
    window.resize(1400, 900);
    window.show();
    auto* pane = profiler.Dock<ProfilerTextLog>("TextLog");
    if (pane == nullptr) {
        std::fprintf(stderr, "textlog_bench: the window has no text-log pane\n");
        return 1;
    }
    // The text log alone: the overview reads the whole log once to draw
    // it, and the timeline loads windows of its own.
    if (auto* overview = profiler.Dock<ProfilerTimelineOverview>("OverView"))
        window.GetViewManager().RemoveListener(overview);
    if (auto* timeline = profiler.Dock<ProfilerTimeline>("Timeline"))
        timeline->Unregister();
    const Clock::time_point opening = Clock::now();
    profiler.Open(name);
    Scroller scroller(*pane);
    scroller.Settle();
    const double open = QivPaneBench::SecondsSince(opening);
    // Opening reads the log's playback table from its JSON file, whose
    // document is freed again: the first sample hands that back, and the
    // opening's height is printed apart.
    const std::uint64_t openPeak = QivPaneBench::ReadMemory().peak;
    scroller.Sample();
    const std::uint64_t opened = scroller.Peak().anonymous;
    const std::uint64_t records = window.GetViewManager().GetSummary()->totalLogCount;
    if (records == 0 || scroller.FirstShownLogId() == kNoValue) {
        std::fprintf(stderr, "textlog_bench: %s/%s opened with no rows\n", root.c_str(), name.c_str());
        return 1;
    }
    const ScrollFigures down = scroller.Pages(Qt::Key_PageDown);
    const std::uint64_t lastShown = scroller.FirstShownLogId();
    const ScrollFigures up = scroller.Pages(Qt::Key_PageUp);
    const std::uint64_t firstShown = scroller.FirstShownLogId();
    double downSeconds = 0, upSeconds = 0;
    const int landedDown = scroller.Jumps(jumps, true, downSeconds);
    const int landedUp = scroller.Jumps(jumps, false, upSeconds);
    const QivPaneBench::Memory& peak = scroller.Peak();
    std::printf("records %llu\nopen %.6f\nopen_peak %llu\nopened %llu\n", (unsigned long long)records, open,
                (unsigned long long)openPeak, (unsigned long long)opened);
    std::printf("down_rows %llu\ndown_seconds %.6f\ndown_steps %llu\n", (unsigned long long)down.rows, down.seconds,
                (unsigned long long)down.steps);
    std::printf("up_rows %llu\nup_seconds %.6f\nup_steps %llu\n", (unsigned long long)up.rows, up.seconds,
                (unsigned long long)up.steps);
    std::printf("last_shown %llu\nfirst_shown %llu\n", (unsigned long long)lastShown, (unsigned long long)firstShown);
    std::printf("jumps %d\nlanded %d\njump_seconds %.6f\n", 2 * jumps, landedDown + landedUp, downSeconds + upSeconds);
    std::printf("held_rows %zu\n", scroller.HeldRows());
    std::printf("resident %llu\nanonymous %llu\nfile %llu\n", (unsigned long long)peak.resident,
                (unsigned long long)peak.anonymous, (unsigned long long)peak.file);
    return 0;
}

std::map<std::string, double> Figures(const std::vector<std::string>& lines)
{
    std::map<std::string, double> figures;
    for (const std::string& line : lines) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            figures[line.substr(0, space)] = std::strtod(line.c_str() + space + 1, nullptr);
    }
    return figures;
}

// Rows paged down and up a second.
double RowsPerSecond(std::map<std::string, double>& f)
{
    const double seconds = f["down_seconds"] + f["up_seconds"];
    return seconds > 0 ? (f["down_rows"] + f["up_rows"]) / seconds : 0.0;
}

void Print(const char* label, std::map<std::string, double>& f)
{
    const double rows = f["down_rows"] + f["up_rows"];
    const double seconds = f["down_seconds"] + f["up_seconds"];
    std::printf("%s: %.0f records, opened in %.0f ms; paged down %.0f rows and up %.0f rows in %.2f s: %.0f rows a "
                "second (%.1f us a row)\n",
                label, f["records"], f["open"] * 1e3, f["down_rows"], f["up_rows"], seconds, RowsPerSecond(f),
                rows > 0 ? seconds / rows * 1e6 : 0.0);
    std::printf("%s: %.0f position-bar jumps, %.0f moved the table, %.2f ms each; %.0f rows held at the end\n", label,
                f["jumps"], f["landed"], f["jumps"] > 0 ? f["jump_seconds"] / f["jumps"] * 1e3 : 0.0, f["held_rows"]);
    std::printf("%s: resident while scrolling at most %.1f MiB: private %.1f MiB, mapped files %.1f MiB (opening: "
                "%.1f MiB)\n",
                label, f["resident"] / 1024, f["anonymous"] / 1024, f["file"] / 1024, f["open_peak"] / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv,
            "usage: textlog_bench [large records] [small records] [jumps]\n",
            {{"--write", true}, {"--scroll", true}});
        answer >= 0)
        return answer;
    if (argc == 5 && std::string(argv[1]) == "--write")
        return Write(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
    if (argc == 5 && std::string(argv[1]) == "--scroll") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return Scroll(argc, argv, argv[2], argv[3], std::atoi(argv[4]));
    }
    const std::size_t large = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const std::size_t small = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000;
    const int jumps = argc > 3 ? std::atoi(argv[3]) : 200;
    QTemporaryDir root(QDir::currentPath() + "/textlog_bench-XXXXXX");
    const QivBench::RemovedOnInterrupt removed(root.path().toStdString());
    if (!root.isValid()) {
        std::fprintf(stderr, "textlog_bench: no temporary folder in %s\n", QDir::currentPath().toLocal8Bit().data());
        return 1;
    }
    const std::string rootPath = root.path().toStdString();
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* self = program.c_str();
    std::map<std::string, double> figures[2];
    const std::size_t sizes[2] = {small, large};
    for (int i = 0; i < 2; ++i) {
        const std::string name = "log" + std::to_string(sizes[i]);
        if (!QivPaneBench::RunSelf(self, {"--write", rootPath, name, std::to_string(sizes[i])}))
            return 1;
        const auto lines = QivPaneBench::RunSelf(self, {"--scroll", rootPath, name, std::to_string(jumps)});
        if (!lines)
            return 1;
        figures[i] = Figures(*lines);
    }
    Print("smaller log", figures[0]);
    Print("larger log", figures[1]);
    const double bound = figures[0]["anonymous"] + double(kMarginKiB);
    std::printf("private memory of the larger log: %.1f MiB, bound %.1f MiB (the smaller log's %.1f MiB + %llu MiB)\n",
                figures[1]["anonymous"] / 1024, bound / 1024, figures[0]["anonymous"] / 1024,
                (unsigned long long)(kMarginKiB / 1024));
    const bool met = figures[1]["anonymous"] <= bound;
    QivBench::PrintResult("textlog.private_growth", "mib", (figures[1]["anonymous"] - figures[0]["anonymous"]) / 1024,
                          {"<=", double(kMarginKiB / 1024)}, met);
    QivBench::PrintResult("textlog.rows_per_second", "rows_per_second", RowsPerSecond(figures[1]));
    if (!met) {
        std::printf("goal missed: the larger log's private memory is beyond the bound\n");
        return 2;
    }
    return 0;
}
