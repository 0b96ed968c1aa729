#include "views/DialogBuildProgress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "tests/views/DialogShotRunner.h"

namespace {

using Qivx::Zel2::QivKestoForge::KfView::DialogBuildProgress;

TEST(DialogBuildProgressTest, TheBarCountsAThousandStepsTruncated)
{
    DialogBuildProgress dialog;
    EXPECT_EQ(dialog.windowTitle(), "Building...");
    for (const auto& [rate, value] : {std::pair{0.4567, 456}, {1.0, 1000}, {0.0, 0}, {0.0009, 0}}) {
        dialog.progressReceivedRate(rate);
        EXPECT_EQ(dialog.ProgressBar()->value(), value) << rate;
    }
}

TEST(DialogBuildProgressTest, DetailLinesWaitWhileTheMainLineIsCollapsed)
{
    DialogBuildProgress dialog;
    dialog.progressReceivedMainMessage("Building");
    dialog.progressReceivedMainMessage("");
    EXPECT_EQ(dialog.MainItem()->text(0), "Building");
    dialog.progressReceivedSubMessage("first");
    dialog.progressReceivedSubMessage("second");
    EXPECT_EQ(dialog.DetailItem()->text(0), "");
    EXPECT_EQ(dialog.PendingDetail(), "second");
    dialog.MainItem()->setExpanded(true);
    EXPECT_EQ(dialog.DetailItem()->text(0), "second");
    dialog.progressReceivedSubMessage("third");
    EXPECT_EQ(dialog.DetailItem()->text(0), "third");
}

TEST(DialogBuildProgressTest, ALongMainLineWidensTheColumnUpToTheMaximumWidth)
{
    DialogBuildProgress dialog;
    auto* tree = dialog.findChild<QTreeWidget*>("treeWidget");
    dialog.show();
    tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    tree->setColumnWidth(0, 280);
    const QString wide = QString("Building ").repeated(20);
    dialog.setMaximumWidth(QFontMetrics(tree->font()).boundingRect(wide).width() + 100);
    dialog.progressReceivedMainMessage(wide);
    EXPECT_GT(tree->columnWidth(0), 280);
    // Wider than the maximum width: left as it is.
    tree->setColumnWidth(0, 280);
    dialog.setMaximumWidth(200);
    dialog.progressReceivedMainMessage(wide + wide);
    EXPECT_EQ(tree->columnWidth(0), 280);
}

TEST(DialogBuildProgressTest, CancellingAsksOnceAndKeepsTheDialogOpenUntilTheResult)
{
    DialogBuildProgress dialog;
    QSignalSpy cancels(&dialog, &DialogBuildProgress::CallCancel);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(cancels.count(), 1);
    EXPECT_FALSE(dialog.findChild<QPushButton*>("pushButton_Cancel")->isEnabled());
    EXPECT_EQ(dialog.DetailItem()->text(0), "Canceling to build CueSheet binaries...");
    dialog.resultReceived(0);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(DialogBuildProgressTest, ItCentresItselfOnTheScreenWhenResized)
{
    DialogBuildProgress dialog;
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    dialog.show();
    EXPECT_EQ(dialog.pos(), QPoint((screen.width() - 480) / 2, (screen.height() - 240) / 2));
    // Moves that the program makes are no user's: it still centres.
    dialog.move(10, 10);
    dialog.resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(dialog.pos(), QPoint((screen.width() - 500) / 2, (screen.height() - 300) / 2));
}

TEST(DialogBuildProgressShotTest, EscapeWritesTheCancelTextAndTheDialogStaysOpen)
{
    const QJsonObject script = QivTest::Script(R"({"dialogs": {"DialogBuildProgress": {"steps": [
        {"expand": "treeWidget"}, {"key": "Escape"}]}}})");
    const QivTest::DialogShot shot = QivTest::RunDialogShot("DialogBuildProgress", script, {{"rate", "0.4567"}});
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    const QJsonObject tree = shot.Tree("DialogBuildProgress");
    EXPECT_TRUE(tree.value("visible").toBool());
    EXPECT_EQ(QivTest::FindNode(tree, "progressBar").value("value").toInt(), 456);
    EXPECT_EQ(QivTest::FindNode(tree, "progressBar").value("maximum").toInt(), 1000);
    EXPECT_FALSE(QivTest::FindNode(tree, "pushButton_Cancel").value("enabled").toBool());
    const QJsonObject main = QivTest::FindNode(tree, "treeWidget").value("items").toArray().at(0).toObject();
    EXPECT_EQ(main.value("text").toString(), "[1 / 3] Building [PC] Jingle");
    EXPECT_EQ(main.value("children").toArray().at(0).toObject().value("text").toString(),
              "Canceling to build CueSheet binaries...");
    EXPECT_EQ(shot.Output("cancelCalls").toInt(), 1);
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("DialogBuildProgress")), 4);
}

} // namespace
