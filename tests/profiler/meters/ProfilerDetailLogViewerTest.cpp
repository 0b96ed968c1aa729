#include "profiler/meters/ProfilerDetailLogViewer.h"

#include "profiler/window/ProfilerResources.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/meters/DetailLogRecords.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "tests/profiler/window/ProfilerHubSupport.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTranslator>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Qivx::Zel2::Profiler {
namespace {

using namespace QivProfilerTest;

// The pane over a hub that has taken the records of the detail log.
struct DetailPane {
    explicit DetailPane(const std::vector<std::vector<std::uint8_t>>& records = DetailLogRecords())
    {
        hub.StartLog();
        for (const auto& record : records)
            hub.Push(record);
        hub.hub.OnTimeElapsed(16'000);
    }

    QTreeWidgetItem* Top(const QString& label) const
    {
        const QList<QTreeWidgetItem*> found = pane.Tree()->findItems(label, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.front();
    }
    QString Value(const QString& label) const
    {
        QTreeWidgetItem* item = Top(label);
        return item ? item->text(1) : QStringLiteral("<none>");
    }
    QStringList Labels(QTreeWidgetItem* parent = nullptr) const
    {
        QStringList labels;
        const int count = parent ? parent->childCount() : pane.Tree()->topLevelItemCount();
        for (int i = 0; i < count; ++i)
            labels << (parent ? parent->child(i) : pane.Tree()->topLevelItem(i))->text(0);
        return labels;
    }

    Hub hub;
    ProfilerDetailLogViewer pane{&hub.hub};
};


TEST(ProfilerDetailLogViewer, BusLevelsInDecibels)
{
    const struct {
        float linear;
        const char* text;
    } cases[] = {
        {0.0F, "-96 dB"},   {-1.0F, "-96 dB"},  {1e-9F, "-96 dB"}, {0.5F, "-6.021 dB"},
        {1.0F, "0 dB"},     {2.0F, "6.021 dB"}, {100000.0F, "96 dB"}, {1e9F, "96 dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetailLevelText(c.linear), QString::fromLatin1(c.text)) << c.linear;
}

TEST(ProfilerDetailLogViewer, ParameterValuesByType)
{
    Objects::ParameterEntry integer;
    integer.integer = 0x1'0000'FFFFULL;
    Objects::ParameterEntry real;
    real.real = 0.1F;
    const char text[] = "abc\0junk";
    Objects::ParameterEntry string;
    string.count = 9;
    string.data = reinterpret_cast<const std::uint8_t*>(text);
    Objects::ParameterEntry unterminated;
    unterminated.count = 2;
    unterminated.data = reinterpret_cast<const std::uint8_t*>(text);
    Objects::ParameterEntry guid;
    const std::uint8_t guidBytes[16] = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56,
                                        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    std::memcpy(guid.block, guidBytes, 16);
    const std::int32_t ints[] = {1, -2, 300};
    Objects::ParameterEntry intList;
    intList.count = 3;
    intList.data = reinterpret_cast<const std::uint8_t*>(ints);
    const float floats[] = {0.5F, 1e-7F};
    Objects::ParameterEntry floatList;
    floatList.count = 2;
    floatList.data = reinterpret_cast<const std::uint8_t*>(floats);
    const float vectors[] = {1.0F, 2.0F, 3.0F, -1.0F, 0.0F, 0.5F};
    Objects::ParameterEntry vectorList;
    vectorList.count = 2;
    vectorList.data = reinterpret_cast<const std::uint8_t*>(vectors);
    Objects::ParameterEntry empty;

    const struct {
        std::int32_t type;
        const Objects::ParameterEntry* entry;
        const char* text;
    } cases[] = {
        {0, &integer, "255"},
        {1, &integer, "65535"},
        {2, &integer, "65535"},
        {3, &integer, "4295032831"},
        {4, &real, "0.1"},
        {5, &string, "abc"},
        {5, &unterminated, "ab"},
        {5, &empty, ""},
        {6, &integer, "0x10000ffff"},
        {7, &guid, "{12345678-1234-5678-0102-030405060708}"},
        {8, &guid, "{12345678-1234-5678-0102-030405060708}"},
        {9, &real, ""},
        {10, &intList, "[1, -2, 300]"},
        {10, &empty, "[]"},
        {11, &vectorList, "[(1, 2, 3), (-1, 0, 0.5)]"},
        {12, &floatList, "[0.5, 1e-07]"},
        {13, &integer, ""},
        {200, &integer, ""},
        {-1, &integer, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetailParameterValue(c.type, *c.entry), QString::fromUtf8(c.text)) << c.type;
}

TEST(ProfilerDetailLogViewer, PerformanceValuesWithTheirUnits)
{
    EXPECT_EQ(DetailPerformanceValue(13, 12.5, true), "12.50%");
    EXPECT_EQ(DetailPerformanceValue(14, 7, true), "7");
    EXPECT_EQ(DetailPerformanceValue(15, 1.5, false), "1.50");
    EXPECT_EQ(DetailPerformanceValue(24, 3.25, true), "3.25Mbps");
    EXPECT_EQ(DetailPerformanceValue(20, 1.0, true), "");
}

// The property trees of representative records, compared as text with the
// files beside the other fixtures. QIV_UPDATE_DETAIL_TREES=1 writes them.
TEST(ProfilerDetailLogViewer, GoldenTreesOfARecordedLog)
{
    DetailPane detail;
    const struct {
        std::uint64_t logId;
        const char* name;
    } cases[] = {
        {kPlaybackLog, "cue-play"},        {kSourceLog, "source-update"},   {kVoiceLog, "voice-allocate"},
        {kBusLog, "bus-levels"},           {kErrorLog, "error"},            {kLimitLog, "stop-by-limit"},
        {kFreeVoiceLog, "voice-free"},     {kParameterLog, "set-parameter"}, {kListenerLog, "listener-update"},
        {kFreePlaybackLog, "cue-free"},
    };
    const bool update = qEnvironmentVariableIsSet("QIV_UPDATE_DETAIL_TREES");
    for (const auto& c : cases) {
        detail.pane.ShowLog(c.logId);
        const QString tree = TreeText(*detail.pane.Tree());
        QFile file(QStringLiteral(QIV_SOURCE_DIR "/tests/fixtures/profiler-detail/%1.txt").arg(c.name));
        if (update) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << c.name;
            file.write(tree.toUtf8());
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(tree.toStdString(), QString::fromUtf8(file.readAll()).toStdString()) << c.name;
    }
}

TEST(ProfilerDetailLogViewer, AnUnknownLogIdLeavesTheTreeEmptyAndTheTextBoxHidden)
{
    DetailPane detail;
    detail.pane.show();
    detail.pane.ShowLog(kErrorLog);
    ASSERT_GT(detail.pane.Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(detail.pane.TextBox()->isVisible());
    EXPECT_EQ(detail.pane.TextBox()->toPlainText(), "E2010030101:Invalid cue name.");
    EXPECT_FALSE(detail.pane.BinaryData().isEmpty());

    detail.hub.hub.BroadcastSelection(nullptr, 9999);
    detail.pane.LogSelected(nullptr, 9999);
    EXPECT_EQ(detail.pane.Tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(detail.pane.TextBox()->isVisible());
    EXPECT_TRUE(detail.pane.BinaryData().isEmpty());

    detail.pane.ShowLog(kErrorLog);
    detail.pane.AllReset(nullptr, nullptr);
    EXPECT_EQ(detail.pane.Tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(detail.pane.TextBox()->isVisible());
}

TEST(ProfilerDetailLogViewer, ExpandedStatesAreRememberedPerLabel)
{
    DetailPane detail;
    detail.pane.ShowLog(kVoiceLog);
    // Seen for the first time: collapsed; the fixed groups open.
    ASSERT_NE(detail.Top("Parent Cue"), nullptr);
    EXPECT_FALSE(detail.Top("Parent Cue")->isExpanded());
    EXPECT_TRUE(detail.Top("Play Cue")->isExpanded());
    EXPECT_TRUE(detail.Top("Items")->isExpanded());

    detail.Top("Parent Cue")->setExpanded(true);
    detail.Top("Items")->setExpanded(false);
    detail.pane.ShowLog(kPlaybackLog);
    ASSERT_NE(detail.Top("Child Items"), nullptr);
    EXPECT_FALSE(detail.Top("Child Items")->isExpanded());
    EXPECT_TRUE(detail.Top("Items")->isExpanded());

    detail.pane.ShowLog(kVoiceLog);
    EXPECT_TRUE(detail.Top("Parent Cue")->isExpanded());
    detail.Top("Parent Cue")->setExpanded(false);
    detail.pane.ShowLog(kBusLog);
    EXPECT_TRUE(detail.Top("Peak")->isExpanded());
    EXPECT_TRUE(detail.Top("RMS")->isExpanded());
    detail.pane.ShowLog(kVoiceLog);
    EXPECT_FALSE(detail.Top("Parent Cue")->isExpanded());
}

TEST(ProfilerDetailLogViewer, PlaybackTimesOnlyWhenKnown)
{
    using namespace QivProfilerTest;
    // A voice allocated at the time origin (relative time 0) and freed
    // before it: no play time, and a second voice freed before it started.
    auto records = DetailLogRecords();
    records.resize(kVoiceLog);
    records.push_back(RecordBuilder(2131)
                          .TimeStamp(kDetailOrigin)
                          .U64(456, 70)
                          .U64(459, 901)
                          .LogId(kVoiceLog + 1)
                          .Bytes());
    records.push_back(RecordBuilder(2131)
                          .TimeStamp(kDetailOrigin + 900'000)
                          .U64(456, 70)
                          .U64(459, 902)
                          .LogId(kVoiceLog + 2)
                          .Bytes());
    records.push_back(RecordBuilder(2126)
                          .TimeStamp(kDetailOrigin + 800'000)
                          .U64(456, 70)
                          .U64(459, 902)
                          .LogId(kVoiceLog + 3)
                          .Bytes());
    DetailPane detail(records);

    // Still sounding: a play time only.
    detail.pane.ShowLog(kVoiceLog);
    EXPECT_EQ(detail.Value("Play Time Point"), "00:00:00.200");
    EXPECT_EQ(detail.Top("Stop Time Point"), nullptr);
    EXPECT_EQ(detail.Top("Playback Time"), nullptr);

    detail.pane.ShowLog(kVoiceLog + 1);
    EXPECT_EQ(detail.Top("Play Time Point"), nullptr);
    EXPECT_EQ(detail.Top("Playback Time"), nullptr);
    EXPECT_EQ(detail.Value("Unique Voice ID"), "901");

    detail.pane.ShowLog(kVoiceLog + 2);
    EXPECT_EQ(detail.Value("Play Time Point"), "00:00:00.900");
    EXPECT_EQ(detail.Value("Stop Time Point"), "00:00:00.800");
    EXPECT_EQ(detail.Value("Playback Time"), "00:00:00.000");
}

TEST(ProfilerDetailLogViewer, AStopByLimitNamesItsTriggerOnlyWhenItHasOne)
{
    auto records = DetailLogRecords();
    records.resize(kLimitLog - 1);
    // A second playback of the cue, then a limit stop that it triggered.
    records.push_back(RecordBuilder(2086)
                          .TimeStamp(kDetailOrigin + 380'000)
                          .Handle(42, 0x1000)
                          .Text(123, "BGM")
                          .Text(72, "Theme")
                          .U64(456, 71)
                          .U32(51, 8)
                          .LogId(kLimitLog)
                          .Bytes());
    records.push_back(RecordBuilder(2118)
                          .TimeStamp(kDetailOrigin + 400'000)
                          .U32(51, 7)
                          .U32(114, 8)
                          .U16(219, 47)
                          .LogId(kLimitLog + 1)
                          .Bytes());
    DetailPane detail(records);
    detail.pane.ShowLog(kLimitLog + 1);
    const QStringList labels = detail.Labels();
    EXPECT_TRUE(labels.contains("Category Cue Limit")) << labels.join(", ").toStdString();
    ASSERT_NE(detail.Top("Target Item"), nullptr);
    ASSERT_NE(detail.Top("Trigger Item"), nullptr);
    EXPECT_TRUE(detail.Labels(detail.Top("Target Item")).contains("ExPlaybackId"));
    EXPECT_EQ(detail.Top("Target Item")->child(0)->text(1), "0x7");
    EXPECT_EQ(detail.Top("Trigger Item")->child(0)->text(1), "0x8");
}

TEST(ProfilerDetailLogViewer, AKillRequestDescribesItsLimitInTheTextBox)
{
    auto records = DetailLogRecords();
    records.resize(kVoiceLog);
    // By the voice limit group, by the voice pool, by neither.
    for (std::uint16_t flag : {184, 185, 186})
        records.push_back(RecordBuilder(2151)
                              .TimeStamp(kDetailOrigin + 300'000)
                              .U64(456, 70)
                              .U64(459, 900)
                              .U8(flag, 1)
                              .LogId(20 + flag)
                              .Bytes());
    DetailPane detail(records);
    detail.pane.show();
    const struct {
        std::uint64_t logId;
        QString text;
    } cases[] = {
        {20 + 184, "The number of voices exceeds in the voice limit group"},
        {20 + 185, "The number of voices exceeds in the voice pool"},
        {20 + 186, ""},
    };
    for (const auto& c : cases) {
        detail.pane.ShowLog(c.logId);
        EXPECT_EQ(detail.pane.TextBox()->isVisible(), !c.text.isEmpty()) << c.logId;
        if (c.text.isEmpty()) {
            EXPECT_EQ(detail.Top("Description"), nullptr);
            continue;
        }
        EXPECT_EQ(detail.Value("Description"), c.text);
        EXPECT_EQ(detail.pane.TextBox()->toPlainText(), c.text);
        EXPECT_EQ(detail.Value("Unique Voice ID"), "900");
    }
}

TEST(ProfilerDetailLogViewer, BadRecordsGiveEmptyValuesWithoutACrash)
{
    auto records = DetailLogRecords();
    records.resize(kLimitLog - 1);
    // An allocation with no parameters but its log id, one whose handle
    // and pan type come as texts, a bus report without levels, a set
    // parameter without its value and an error without a message.
    records.push_back(RecordBuilder(2131).TimeStamp(kDetailOrigin + 400'000).LogId(20).Bytes());
    records.push_back(RecordBuilder(2131)
                          .TimeStamp(kDetailOrigin + 410'000)
                          .U64(456, 70)
                          .U64(459, 903)
                          .Text(113, "not a handle")
                          .LogId(21)
                          .Bytes());
    records.push_back(RecordBuilder(2163).TimeStamp(kDetailOrigin + 420'000).U8(130, 4).LogId(22).Bytes());
    records.push_back(RecordBuilder(2202).TimeStamp(kDetailOrigin + 430'000).LogId(23).Bytes());
    records.push_back(RecordBuilder(2060).TimeStamp(kDetailOrigin + 440'000).Text(67, "").LogId(24).Bytes());
    records.push_back(RecordBuilder(2149).TimeStamp(kDetailOrigin + 450'000).LogId(25).Bytes());
    DetailPane detail(records);
    detail.pane.show();
    // Its text where a handle belongs makes the rest unreadable, its log id
    // included: nothing to select.
    detail.pane.ShowLog(21);
    EXPECT_EQ(detail.pane.Tree()->topLevelItemCount(), 0);
    for (std::uint64_t logId : {20, 22, 23, 24, 25}) {
        detail.pane.ShowLog(logId);
        EXPECT_FALSE(detail.pane.TextBox()->isVisible()) << logId;
        EXPECT_NE(detail.Top("Items"), nullptr) << logId;
    }
    detail.pane.ShowLog(20);
    EXPECT_EQ(detail.Top("Play Cue"), nullptr);
    EXPECT_EQ(detail.Top("Unique Voice ID"), nullptr);
    EXPECT_EQ(detail.Value("Type"), "Voice");
    // Four channels announced, none sent: silent channels.
    detail.pane.ShowLog(22);
    QTreeWidgetItem* peak = detail.Top("Peak");
    ASSERT_NE(peak, nullptr);
    for (int channel = 0; channel < peak->childCount(); ++channel)
        EXPECT_EQ(peak->child(channel)->text(1), "-96 dB");
    detail.pane.ShowLog(23);
    EXPECT_EQ(detail.Value("Parameter ID"), "0");
    detail.pane.ShowLog(25);
    EXPECT_EQ(detail.Top("User Log"), nullptr);
}

TEST(ProfilerDetailLogViewer, JapaneseLabelsFromTheProgramsCatalogue)
{
    InitializeProfilerResources();
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/language/language/profilerapp_ja.qm")));
    QApplication::installTranslator(&translator);
    DetailPane detail;
    detail.pane.ShowLog(kVoiceLog);
    QApplication::removeTranslator(&translator);
    EXPECT_EQ(detail.pane.Tree()->headerItem()->text(0), QStringLiteral("プロパティ名"));
    EXPECT_EQ(detail.pane.Tree()->headerItem()->text(1), QStringLiteral("値"));
    EXPECT_EQ(detail.pane.Tree()->topLevelItem(0)->text(0), QStringLiteral("時刻"));
    ASSERT_NE(detail.Top(QStringLiteral("再生キュー")), nullptr);
    EXPECT_TRUE(detail.Top(QStringLiteral("再生キュー"))->isExpanded());
    EXPECT_TRUE(detail.Top(QStringLiteral("アイテム"))->isExpanded());
    EXPECT_NE(detail.Top(QStringLiteral("Unique Voice ID")), nullptr);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
