// The window on a log recorded from the game program playing the built
// sample through its mixer: the meter and master-bus panes show the mixer's
// buses with levels that move, and the picture of the whole window is
// written (it is the one the user documentation shows).
#include "profiler/core/LogVocabulary.h"
#include "profiler/meters/ProfilerBusMeterArea.h"
#include "profiler/meters/ProfilerMeter.h"
#include "profiler/textlog/ProfilerTextLog.h"
#include "profiler/textlog/ProfilerTextLogTable.h"
#include "profiler/textlog/ProfilerTextlogDataProvidor.h"
#include "profiler/timeline/ProfilerSequencerManager.h"
#include "profiler/timeline/ProfilerTimelineOverview.h"
#include "profiler/window/ProfilerMasterBus.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/window/GameProgram.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

using QivProfilerTest::Settle;

constexpr double kSilence = -96.0;

// The log folder below the root that the recording made.
std::string RecordedFolder(const std::string& root)
{
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (std::filesystem::exists(entry.path() / "logs.profv4"))
            return entry.path().filename().string();
    return {};
}

// Each column's level by bus name.
std::map<std::string, double> Levels(ProfilerMeter& pane, MeterType type)
{
    std::map<std::string, double> levels;
    for (const ProfilerBusMeterArea::Column& column : pane.View(type)->BusMeterArea()->Columns())
        levels[pane.Pool().GetQString(column.name).toStdString()] = column.meter->Label()->Value();
    return levels;
}

TEST(ProfilerWindowSampleGame, TheMeterAndMasterBusPanesShowTheSampleMixersBusesMovingOnARecordedLog)
{
    const QivTest::SampleProjectBuild& build = QivTest::SampleProjectBuild::Get();
    ASSERT_TRUE(build.ok) << build.log;
    QivProfilerTest::WindowHost host;
    View::ProfilerWindow& window = host.Window();
    window.resize(1600, 1000);
    window.show();
    {
        QivProfilerTest::GameProgram game({"--play", QString::fromStdString(build.outputs.string())}, "mixer Mixer");
        QivProfilerTest::GameRecording recording(host, game.port);
        ASSERT_TRUE(recording.Connected());
        Settle(5500);
    }
    const std::string folder = RecordedFolder(host.Root());
    ASSERT_FALSE(folder.empty()) << "no log recorded below " << host.Root();

    QDockWidget* location = QivProfilerTest::FindDock(window, "Location");
    ASSERT_NE(location, nullptr);
    location->show();
    const auto dock = [&](const char* name) { return QivProfilerTest::FindDock(window, name); };
    window.resizeDocks({dock("TextLog"), location}, {330, 560}, Qt::Vertical);
    window.resizeDocks({location, dock("DetailLog"), dock("MasterBus")}, {330, 500, 110}, Qt::Horizontal);
    window.LoadLog(folder.c_str(), folder.size());
    auto* textLog = QivProfilerTest::DockPane<ProfilerTextLog>(window, "TextLog");
    auto* meter = QivProfilerTest::DockPane<ProfilerMeter>(window, "Meter");
    auto* masterBus = QivProfilerTest::DockPane<ProfilerMasterBus>(window, "MasterBus");
    ASSERT_TRUE(textLog != nullptr && meter != nullptr && masterBus != nullptr);
    textLog->Provider()->WaitForLoad();
    Settle(300);

    // The levels every quarter second: each bus's peak and RMS move, and
    // the master-bus pane shows the master bus, the last of each round.
    const std::set<std::string> mixer{"MasterOut", "EQ", "Reverb"};
    ProfilerViewManager& hub = window.GetViewManager();
    std::map<std::string, std::vector<double>> peaks, rmss;
    std::set<QString> masterTexts;
    std::uint64_t shotTime = 0;
    for (std::uint64_t time = 250'000; time <= 5'000'000; time += 250'000) {
        SCOPED_TRACE(time);
        hub.BroadcastSelectTime(nullptr, hub.GetSequencerManager()->GetShowRange(), time);
        QCoreApplication::processEvents();
        const std::map<std::string, double> peak = Levels(*meter, MeterType::Peak);
        const std::map<std::string, double> rms = Levels(*meter, MeterType::Rms);
        std::set<std::string> names;
        for (const auto& [name, level] : peak) {
            names.insert(name);
            peaks[name].push_back(level);
        }
        EXPECT_EQ(names, mixer);
        for (const auto& [name, level] : rms)
            rmss[name].push_back(level);
        if (shotTime == 0 && peak.size() == mixer.size() && std::all_of(peak.begin(), peak.end(), [](const auto& bus) { return bus.second > -60.0; }))
            shotTime = time;
        const QString text = masterBus->ValueText()->text();
        masterTexts.insert(text);
        const double master = std::clamp(peak.count("MasterOut") != 0 ? peak.at("MasterOut") : kSilence, kSilence, 0.0);
        if (master > kSilence) {
            EXPECT_NEAR(text.toDouble(), master, 0.06) << text.toStdString();
        }
    }
    for (const auto* levels : {&peaks, &rmss})
        for (const std::string& name : mixer) {
            SCOPED_TRACE(name);
            ASSERT_EQ(levels->count(name), 1u);
            const auto [low, high] = std::minmax_element(levels->at(name).begin(), levels->at(name).end());
            EXPECT_GT(*high, -60.0) << "heard";
            EXPECT_GT(*high - *low, 3.0) << "moving";
        }
    EXPECT_GE(masterTexts.size(), 5u);

    // The picture: at the first time every bus sounds; the first voice's
    // record shows its details, the meter its buses' peaks.
    ASSERT_NE(shotTime, 0u) << "no time at which every bus sounds";
    RowPtr voiceRow;
    {
        ProfilerTextLogTable* table = textLog->Table();
        std::lock_guard<std::mutex> lock(table->TableMutex());
        for (const RowPtr& row : table->Rows())
            if (!voiceRow && row && row->item && row->item->itemType == kLogItemVoice)
                voiceRow = row;
    }
    ASSERT_TRUE(voiceRow) << "a voice's row among the text log's first rows";
    emit textLog->Table()->selectItem(voiceRow);
    hub.BroadcastSelectTime(nullptr, hub.GetSequencerManager()->GetShowRange(), shotTime);
    auto* overview = QivProfilerTest::DockPane<ProfilerTimelineOverview>(window, "OverView");
    ASSERT_NE(overview, nullptr);
    overview->WaitForWorker();
    meter->Tabs()->setCurrentIndex(int(MeterType::Peak));
    Settle(300);
    const QImage shot = QivTest::SaveWidgetShot(window, QStringLiteral("ProfilerWindowSampleGame"));
    for (QDockWidget* holder : window.GetDocks()) {
        QWidget* widget = holder->widget();
        ASSERT_NE(widget, nullptr);
        const QRect area(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        EXPECT_GT(QivTest::DistinctColours(shot.copy(area)), 4) << holder->objectName().toStdString() << " is drawn";
    }
}

} // namespace
} // namespace Qivx::Zel2::Profiler
