#include "views/DialogOverallandDetailedProgress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QThread>

#include "tests/views/DialogShotRunner.h"

namespace {

using Qivx::SprockQt::DialogOverallandDetailedProgress;

QProgressBar* Bar(DialogOverallandDetailedProgress& dialog, const char* name)
{
    return dialog.findChild<QProgressBar*>(QLatin1String(name));
}

TEST(DialogOverallandDetailedProgressTest, RunsItsTaskOnItsOwnThreadAndCannotBeClosedMeanwhile)
{
    QWidget window;
    DialogOverallandDetailedProgress dialog(&window);
    int runs = 0;
    dialog.setTask([&] {
        ++runs;
        EXPECT_EQ(QThread::currentThread(), dialog.thread());
        EXPECT_TRUE(dialog.IsBusy());
        EXPECT_FALSE(dialog.close());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
        EXPECT_TRUE(dialog.isVisible());
    });
    // It closes itself through a close request once the task has returned.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(dialog.IsBusy());
    // Shown again, it runs the task again.
    dialog.exec();
    EXPECT_EQ(runs, 2);
}

TEST(DialogOverallandDetailedProgressTest, UpdatesShowWhenEventsRunAndTheMaximumGoesFirst)
{
    DialogOverallandDetailedProgress dialog;
    EXPECT_EQ(dialog.objectName(), "DialogOverallandDetailedProgress");
    EXPECT_EQ(dialog.size(), QSize(575, 160));
    // Before the first update both bars stand at 24 of 100.
    EXPECT_EQ(Bar(dialog, "progressBar_Overall")->value(), 24);
    EXPECT_EQ(Bar(dialog, "progressBar_Overall")->maximum(), 100);
    EXPECT_EQ(Bar(dialog, "progressBar_Overall")->format(), "%v / %m");
    EXPECT_EQ(Bar(dialog, "progressBar_Details")->value(), 24);

    int overallWhileRunning = -1;
    dialog.setTask([&] {
        // A value above the old maximum: the maximum is set first.
        dialog.updateOverallProgress(QStringLiteral("Save 2 / 3"), 150, 200);
        dialog.updateDetailedProgress(7, 9);
        // Queued: nothing shows until events are processed.
        overallWhileRunning = Bar(dialog, "progressBar_Overall")->value();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    dialog.exec();
    EXPECT_EQ(overallWhileRunning, 24);
    EXPECT_EQ(Bar(dialog, "progressBar_Overall")->value(), 150);
    EXPECT_EQ(Bar(dialog, "progressBar_Overall")->maximum(), 200);
    EXPECT_EQ(Bar(dialog, "progressBar_Details")->value(), 7);
    EXPECT_EQ(Bar(dialog, "progressBar_Details")->maximum(), 9);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label_Description"))->text(), "Save 2 / 3");
}

TEST(DialogOverallandDetailedProgressTest, WithoutATaskItOpensAndClosesAtOnce)
{
    DialogOverallandDetailedProgress dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace

namespace {

TEST(DialogOverallandDetailedProgressShotTest, ShowsBothLevelsWhileItsTaskRuns)
{
    // It closes itself once its task has run.
    const QJsonObject script =
        QivTest::Script(R"({"dialogs": {"DialogOverallandDetailedProgress": {"end": "wait"}}})");
    const QivTest::DialogShot shot = QivTest::RunDialogShot("DialogOverallandDetailedProgress", script, {{"files", "3"}});
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    ASSERT_TRUE(shot.Captured("DialogOverallandDetailedProgress-running")) << shot.Describe();
    const QJsonObject running = shot.Tree("DialogOverallandDetailedProgress-running");
    EXPECT_EQ(running.value("title").toString(), "Save Project");
    EXPECT_EQ(QivTest::FindNode(running, "groupBox_Overall").value("title").toString(), "Overall");
    EXPECT_EQ(QivTest::FindNode(running, "label_Description").value("text").toString(), "Save 3 / 3");
    EXPECT_EQ(QivTest::FindNode(running, "progressBar_Overall").value("text").toString(), "3 / 3");
    EXPECT_EQ(QivTest::FindNode(running, "progressBar_Details").value("value").toInt(), 30);
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("DialogOverallandDetailedProgress-running")), 4);
    EXPECT_EQ(shot.Result(), 0);
}

} // namespace
