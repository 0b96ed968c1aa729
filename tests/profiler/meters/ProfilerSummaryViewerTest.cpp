#include "profiler/meters/ProfilerSummaryViewer.h"

#include "framework/utilities/StringUtility.h"
#include "profiler/window/ProfilerResources.h"
#include "tests/profiler/window/ProfilerHubSupport.h"

#include <QApplication>
#include <QTranslator>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace {

QStringList Values(const ProfilerSummaryViewer& pane)
{
    QStringList values;
    for (int row = 0; row < pane.Tree()->topLevelItemCount(); ++row)
        values << pane.Tree()->topLevelItem(row)->text(1);
    return values;
}

TEST(ProfilerSummaryViewer, EmptyBeforeAnyLogAndZeroAfterAReset)
{
    QivProfilerTest::Hub hub;
    ProfilerSummaryViewer pane(&hub.hub);
    ASSERT_EQ(pane.Tree()->topLevelItemCount(), ProfilerSummaryViewer::kRowCount);
    EXPECT_EQ(pane.Tree()->topLevelItem(13)->text(0), "Log Size");
    for (const QString& value : Values(pane))
        EXPECT_TRUE(value.isEmpty());

    hub.hub.AllReset(nullptr, nullptr);
    pane.AllReset(nullptr, nullptr);
    const QStringList values = Values(pane);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(values[row], "00:00:00.000") << row;
    for (int row = 4; row < 13; ++row)
        EXPECT_EQ(values[row], "0") << row;
    EXPECT_EQ(values[13], QString::fromStdString(SprockQt::StringUtility::FormatByteSize(0, 0)));
}

TEST(ProfilerSummaryViewer, FollowsTheHubWhileHidden)
{
    QivProfilerTest::Hub hub;
    ProfilerSummaryViewer pane(&hub.hub);
    hub.hub.AddListener(&pane);
    ASSERT_FALSE(pane.isVisible());
    hub.StartLog();
    hub.Push(QivProfilerTest::Hub::StartRecord(1, 1'000'000));
    hub.Push(QivProfilerTest::Hub::ErrorRecord(2, 3'723'456'789 + 1'000'000, "E1: broken"));
    hub.Push(QivProfilerTest::Hub::ErrorRecord(3, 3'723'456'789 + 1'000'000, "W1: odd"));
    hub.hub.OnTimeElapsed(16'000);
    const QStringList values = Values(pane);
    EXPECT_EQ(values[1], "01:02:03.457");
    EXPECT_EQ(values[5], "1");
    EXPECT_EQ(values[6], "1");
    const auto header = hub.hub.GetLogHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(values[13], QString::fromStdString(SprockQt::StringUtility::FormatByteSize(header->folderSize, 0)));
    hub.hub.RemoveListener(&pane);
}

TEST(ProfilerSummaryViewer, JapaneseLabelsFromTheProgramsCatalogue)
{
    InitializeProfilerResources();
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/language/language/profilerapp_ja.qm")));
    QApplication::installTranslator(&translator);
    ProfilerSummaryViewer pane(nullptr);
    QApplication::removeTranslator(&translator);
    EXPECT_EQ(pane.Tree()->topLevelItem(0)->text(0), QStringLiteral("ビュー開始時刻"));
    EXPECT_EQ(pane.Tree()->topLevelItem(13)->text(0), QStringLiteral("ログサイズ"));
    EXPECT_EQ(pane.Tree()->headerItem()->text(0), QStringLiteral("プロパティ"));
}

} // namespace
} // namespace Qivx::Zel2::Profiler
