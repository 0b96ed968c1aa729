// The Meter dock of the window on a stored log with loudness and bus
// analysis records, as the monitor sends them.
#include "profiler/core/ProfilerImpl.h"
#include "profiler/meters/ProfilerBusMeterArea.h"
#include "profiler/meters/ProfilerMeter.h"
#include "profiler/meters/ProfilerMeterSequencer.h"
#include "profiler/meters/ProfilerMeterSettingDialog.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/meters/MeterRecords.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDockWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

constexpr std::uint64_t kMeterStart = 1'000'000;
constexpr std::uint64_t kStep = 500'000;
// 18 s: one page of the log.
constexpr int kReports = 36;
const QColor kChosen(200, 30, 160);

// Every 500 ms a loudness report and the reports of "MasterOut" (two
// channels) and "Reverb".
std::string RecordMeterSession(QivProfilerTest::WindowHost& host, const std::string& name)
{
    ProfilerImpl_v1_2 recorder;
    std::string path = host.Root();
    recorder.Notify(8, {path.data()});
    std::int32_t mode = -1;
    std::string folder = name;
    EXPECT_TRUE(recorder.Notify(0, {&mode, folder.data()}));
    std::uint64_t logId = 1;
    std::vector<std::vector<std::uint8_t>> bytes{QivProfilerTest::Hub::StartRecord(logId++, kMeterStart)};
    for (int i = 1; i <= kReports; ++i) {
        const std::uint64_t at = kMeterStart + std::uint64_t(i) * kStep;
        const float wave = float(i % 10);
        bytes.push_back(QivProfilerTest::LoudnessRecord(logId++, at, -20.0F - wave, -22.5F - wave / 2, -24.25F));
        bytes.push_back(QivProfilerTest::BusRecord(logId++, at, 0, "MasterOut", {0.1F + wave / 20, 0.05F},
                                                   {0.05F + wave / 40, 0.02F}));
        bytes.push_back(QivProfilerTest::BusRecord(logId++, at, 1, "Reverb", {0.02F + wave / 100}, {0.01F}));
    }
    for (const auto& record : bytes) {
        const auto* header = reinterpret_cast<const QivTcpLogHeader*>(record.data());
        recorder.PushRecords(&header, 1);
    }
    recorder.GetCore().Flush();
    recorder.Notify(1, {});
    return path + "/" + name;
}


// The loudness values of the exported CSV by log id: momentary, short
// term, integrated.
std::map<std::uint64_t, std::map<std::string, double>> CsvLoudness(const std::string& path)
{
    std::map<std::uint64_t, std::map<std::string, double>> values;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, ',');)
            fields.push_back(field);
        if (fields.size() < 7 || fields[2].rfind("Loudness", 0) != 0)
            continue;
        values[std::stoull(fields[0])][fields[2]] = std::stod(fields[6]);
    }
    return values;
}

// Pixels of the colour's hue, strong enough to be a curve drawn in it
// (antialiasing blends thin lines with the plot's dark ground).
int PixelsOf(const QImage& image, const QColor& color)
{
    int count = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor pixel(rgb.pixel(x, y));
            count += std::abs(pixel.hsvHue() - color.hsvHue()) <= 8 && pixel.hsvSaturation() > 120 && pixel.value() > 80;
        }
    return count;
}

// Picks `color` in the colour window the bus table opens.
void AnswerColourDialog(const QColor& color)
{
    QTimer::singleShot(0, [color] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QColorDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
                dialog->setCurrentColor(color);
                dialog->accept();
                return;
            }
        AnswerColourDialog(color);
    });
}

TEST(ProfilerMeterWindowTest, AStoredLogShowsCurvesAndColumnsAndTheColumnsFollowASelectedTime)
{
    QivProfilerTest::WindowHost host;
    const std::string folder = RecordMeterSession(host, "meters");
    View::ProfilerWindow& window = host.Window();
    QDockWidget* dock = QivProfilerTest::FindDock(window, "Meter");
    ASSERT_NE(dock, nullptr);
    auto* pane = dynamic_cast<ProfilerMeter*>(dock->widget());
    ASSERT_NE(pane, nullptr);
    window.resize(1400, 900);
    window.show();
    window.LoadLog("meters", 6);
    QCoreApplication::processEvents();

    ASSERT_EQ(pane->LoadedItems().size(), std::size_t(3 * kReports));
    ProfilerMeterGraph* loudness = pane->View(MeterType::Loudness)->Sequencer()->Area()->Graph();
    for (unsigned series = 0; series < 3; ++series)
        EXPECT_GE(loudness->GetGraphData(series).size(), std::size_t(kReports)) << series;
    ProfilerBusMeterArea* peaks = pane->View(MeterType::Peak)->BusMeterArea();
    ASSERT_EQ(peaks->Columns().size(), 2u);
    EXPECT_EQ(pane->Pool().GetQString(peaks->Columns()[1].name), "Reverb");
    EXPECT_EQ(pane->View(MeterType::Loudness)->BusMeterArea()->Columns().size(), 3u);

    // Between the reports at 5.0 and 5.5 s: the loudness record at 5.0 s,
    // as the folder's CSV has it.
    std::string name = folder;
    ASSERT_TRUE(host.instance.Notify(5, {name.data()}));
    const auto csv = CsvLoudness(folder + "/log.csv");
    ProfilerViewManager& hub = window.GetViewManager();
    hub.BroadcastSelectTime(nullptr, {0, 10'000'000}, 5'250'000);
    const std::uint64_t before = 2 + 3 * (10 - 1); // the 10th loudness record
    ASSERT_EQ(csv.count(before), 1u);
    const auto& columns = pane->View(MeterType::Loudness)->BusMeterArea()->Columns();
    EXPECT_DOUBLE_EQ(columns[0].meter->Label()->Value(), csv.at(before).at("Loudness (Momentary)"));
    EXPECT_DOUBLE_EQ(columns[1].meter->Label()->Value(), csv.at(before).at("Loudness (Short Term)"));
    EXPECT_DOUBLE_EQ(columns[2].meter->Label()->Value(), csv.at(before).at("Loudness (Integrated)"));
    EXPECT_NEAR(peaks->Columns()[0].meter->Label()->Value(), 20 * std::log10(0.1), 1e-5) << "wave 0 at 5.0 s";

    // A colour chosen in the dialog: the curves take it, and it is stored.
    ProfilerMeterSettingDialog* dialog = pane->Settings().GetDialog();
    dialog->show();
    QTableWidget* table = dialog->BusTable();
    ASSERT_GE(table->rowCount(), 2);
    AnswerColourDialog(kChosen);
    emit table->doubleClicked(table->model()->index(0, 2));
    dialog->findChild<QPushButton*>(QStringLiteral("ok_button"))->click();
    EXPECT_EQ(pane->Settings().GetBusSettings().busColors.at(peaks->Columns()[0].name), kChosen);

    pane->Tabs()->setCurrentIndex(int(MeterType::Peak));
    QCoreApplication::processEvents();
    const QImage shot = QivTest::SaveWidgetShot(*dock, QStringLiteral("ProfilerMeterDock"));
    EXPECT_GT(QivTest::DistinctColours(shot), 8);
    ProfilerMeterGraph* peakGraph = pane->View(MeterType::Peak)->Sequencer()->Area()->Graph();
    const QImage curves = QivTest::SaveWidgetShot(*peakGraph, QStringLiteral("ProfilerMeterPeakCurves"));
    EXPECT_GT(PixelsOf(curves, kChosen), 20) << "the MasterOut curve";
    EXPECT_GT(PixelsOf(curves, QColor(0, 217, 255)), 20) << "the Reverb curve";

    // A second window reads the stored colour.
    std::unique_ptr<View::ProfilerWindow> restarted(View::ProfilerWindow::CreateProfilerWindow(&host.instance, nullptr));
    auto* again = dynamic_cast<ProfilerMeter*>(QivProfilerTest::FindDock(*restarted, "Meter")->widget());
    ASSERT_NE(again, nullptr);
    const TextId master = again->Pool().Intern(std::string_view("MasterOut"));
    EXPECT_EQ(again->Settings().GetBusSettings().busColors.at(master), kChosen);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
