#include "profiler/window/ProfilerMasterBus.h"

#include "profiler/meters/LevelMeter.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/window/ProfilerMasterBusPropertyDialog.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/WindowRecords.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace Qivx::Zel2::Profiler {
namespace {

namespace O = Objects;

class MasterBusStore : public ::testing::Test {
protected:
    ProfilerMasterBusPropertyDialog::StoreOpener Opener()
    {
        return [path = directory.filePath("pane.ini")] {
            return std::make_unique<QSettings>(path, QSettings::IniFormat);
        };
    }
    QSpinBox* Box(QDialog& dialog, const char* name) { return dialog.findChild<QSpinBox*>(name); }
    void Click(QDialog& dialog, const char* name) { dialog.findChild<QPushButton*>(name)->click(); }
    QTemporaryDir directory;
};

TEST_F(MasterBusStore, EmptyStoreDefaultsAndTheSwappedKeys)
{
    ProfilerMasterBusPropertyDialog dialog(nullptr, nullptr, Opener());
    EXPECT_EQ(dialog.GetSettings(), (MasterBusViewSettings{-48, 12, 6, 6}));
    dialog.show();
    EXPECT_EQ(Box(dialog, "numCh")->value(), 6) << "the stored default, not the form's 8";
    EXPECT_EQ(Box(dialog, "minValue")->maximum(), 11);
    Box(dialog, "minValue")->setValue(20);
    EXPECT_EQ(Box(dialog, "minValue")->value(), 11) << "the lower end stays below the upper";
    Box(dialog, "minValue")->setValue(-60);
    Box(dialog, "maxValue")->setValue(6);
    int accepted = 0;
    QObject::connect(&dialog, &QDialog::accepted, [&] { ++accepted; });
    Click(dialog, "ok_button");
    EXPECT_EQ(accepted, 1);
    const auto store = Opener()();
    EXPECT_EQ(store->value("MasterBus/min").toInt(), 6);
    EXPECT_EQ(store->value("MasterBus/max").toInt(), -60);
    ProfilerMasterBusPropertyDialog reread(nullptr, nullptr, Opener());
    EXPECT_EQ(reread.GetSettings(), (MasterBusViewSettings{-60, 6, 6, 6}));
}

TEST_F(MasterBusStore, CancelPutsTheBoxesBackAndStoresNothing)
{
    ProfilerMasterBusPropertyDialog dialog(nullptr, nullptr, Opener());
    dialog.show();
    Box(dialog, "minValue")->setValue(-90);
    Box(dialog, "maxValue")->setValue(-70);
    Box(dialog, "yTic")->setValue(3);
    Click(dialog, "cancel_button");
    EXPECT_EQ(Box(dialog, "maxValue")->value(), 12);
    EXPECT_EQ(Box(dialog, "minValue")->value(), -48);
    EXPECT_EQ(Box(dialog, "yTic")->value(), 6);
    EXPECT_FALSE(Opener()()->contains("MasterBus/min"));
    dialog.hide();
    // A committed range wholly below the shown one comes back whole.
    Box(dialog, "minValue")->setValue(-90);
    Box(dialog, "maxValue")->setValue(-70);
    Click(dialog, "apply_button");
    dialog.hide();
    Box(dialog, "maxValue")->setValue(40);
    Box(dialog, "minValue")->setValue(30);
    dialog.show();
    EXPECT_EQ(Box(dialog, "maxValue")->value(), -70);
    EXPECT_EQ(Box(dialog, "minValue")->value(), -90);
}

std::shared_ptr<O::KsrBusAnalyzeInfoAllCh> BusOf(std::vector<float> peaks)
{
    auto bus = QivProfilerTest::MakeCommand<O::KsrBusAnalyzeInfoAllCh>(163, 1, 0);
    bus->numCh = static_cast<std::uint8_t>(peaks.size());
    for (float peak : peaks)
        bus->channelLevels.push_back({peak, 0.0F, 0.0F});
    return bus;
}

TEST_F(MasterBusStore, LevelsOfARecord)
{
    ProfilerMasterBus pane(nullptr, nullptr, Opener());
    pane.Meter()->SetChannelCount(6);
    pane.showBusRecord(*BusOf({0.0F, -1.0F, 1.0F, 2.0F, 0.5F}));
    EXPECT_EQ(pane.Meter()->Levels(), (QList<double>{-96.0, -96.0, 0.0, 0.0, 20.0 * std::log10(0.5)}));
    EXPECT_EQ(pane.ValueText()->text(), "0");
    pane.showBusRecord(*BusOf({0.0F, 0.0F}));
    EXPECT_EQ(pane.ValueText()->text(), "---");
    pane.Meter()->SetChannelCount(2);
    pane.showBusRecord(*BusOf({0.25F, 0.125F, 1.0F, 1.0F, 1.0F, 1.0F}));
    EXPECT_EQ(pane.Meter()->Levels().size(), 2);
    EXPECT_EQ(pane.ValueText()->text(), "-12");
    pane.AllReset(nullptr, nullptr);
    EXPECT_EQ(pane.Meter()->Levels(), (QList<double>{-96.0, -96.0, -96.0, -96.0, -96.0, -96.0}));
    EXPECT_EQ(pane.ValueText()->text(), "---");
}

std::vector<std::uint8_t> BusRecord(std::uint64_t logId, std::uint64_t time, float peak)
{
    namespace Id = QivProfilerTest::Id;
    return QivProfilerTest::RecordBuilder(2163)
        .TimeStamp(time)
        .LogId(logId)
        .U8(Id::kBusNo, 0)
        .Text(Id::kBusName, "MasterOut")
        .U8(Id::kNumCh, 1)
        .Float(Id::kPeakLevel, peak)
        .Float(Id::kRmsLevel, peak)
        .Float(Id::kPeakHoldLevel, peak)
        .Bytes();
}

TEST_F(MasterBusStore, FollowsTheNewestAndShowsTheRecordAtASelectedTime)
{
    QivProfilerTest::Hub hub;
    ProfilerMasterBus pane(&hub.hub, nullptr, Opener());
    hub.hub.AddListener(&pane);
    hub.StartLog();
    hub.Push(QivProfilerTest::Hub::StartRecord(1, 1'000'000));
    hub.Push(BusRecord(2, 2'000'000, 0.25F));
    hub.Push(BusRecord(3, 3'000'000, 0.5F));
    hub.hub.OnTimeElapsed(16'000);
    EXPECT_EQ(pane.ValueText()->text(), "-6.02") << "the newest record";

    pane.TimeSelected(nullptr, {}, 1'500'000);
    EXPECT_EQ(pane.ValueText()->text(), "-12") << "the record at 1 s";
    EXPECT_FALSE(hub.hub.GetSequencerManager()->IsAutoScroll());
    ASSERT_EQ(pane.StoredRecords().size(), 2u);

    hub.hub.GetSequencerManager()->SetAutoScroll(true);
    pane.TimeSelected(nullptr, {}, 20'000'000);
    EXPECT_EQ(pane.ValueText()->text(), "-6.02") << "later than every record: the last one";
    EXPECT_TRUE(hub.hub.GetSequencerManager()->IsAutoScroll()) << "inside the window";
    pane.TimeSelected(nullptr, {}, 500'000);
    EXPECT_EQ(pane.ValueText()->text(), "-6.02") << "before every record: unchanged";
    hub.hub.RemoveListener(&pane);
}

void MouseAt(QWidget& widget, QEvent::Type type, QPoint at)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(SettingButton, ClicksCountInTheShiftedRectangle)
{
    SettingButton button;
    button.setFixedSize(12, 12);
    button.setMouseTracking(true);
    button.show();
    int pushes = 0;
    QObject::connect(&button, &SettingButton::pushButton, [&] { ++pushes; });
    const auto click = [&](QPoint at) {
        MouseAt(button, QEvent::MouseMove, at);
        MouseAt(button, QEvent::MouseButtonPress, at);
        MouseAt(button, QEvent::MouseButtonRelease, at);
    };
    click({2, 2});
    EXPECT_EQ(pushes, 0) << "inside the drawn rectangle only";
    click({14, 14});
    EXPECT_EQ(pushes, 1);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
