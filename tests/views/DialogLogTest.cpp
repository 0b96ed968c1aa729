#include "views/DialogLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>

#include "tests/support/ScriptedQuestionPrompt.h"
#include "tests/views/DialogShotRunner.h"

namespace {

using Qivx::Zel2::QivKestoForge::KfView::DialogLog;

struct Paragraph {
    QString text;
    QColor colour;
};

std::vector<Paragraph> Paragraphs(DialogLog& dialog)
{
    std::vector<Paragraph> paragraphs;
    const QTextDocument* document = dialog.findChild<QTextEdit*>("textEdit_log")->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (!block.text().isEmpty())
            paragraphs.push_back({block.text(), block.begin().fragment().charFormat().foreground().color()});
    return paragraphs;
}

QPushButton* Button(DialogLog& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

TEST(DialogLogTest, LinesTakeTheColourOfTheirPrefixWhichIsTakenOff)
{
    DialogLog dialog;
    dialog.AddLog("WARN#Low\n\nERR#Broken\nLOG#Note\nPlain");
    dialog.AddLog("DEBUG#Kept\n WARN#Indented\nwarn#lower\n<b>not bold</b>");
    const std::vector<Paragraph> shown = Paragraphs(dialog);
    const std::vector<std::pair<QString, QColor>> expected = {
        {"- Low", QColor(255, 178, 50)},     {"- Broken", QColor(255, 96, 32)},
        {"- Note", QColor("#BBBBEE")},       {"- Plain", QColor("#FFFFFF")},
        {"- DEBUG#Kept", QColor("#FFFFFF")}, {"-  WARN#Indented", QColor("#FFFFFF")},
        {"- warn#lower", QColor("#FFFFFF")}, {"- <b>not bold</b>", QColor("#FFFFFF")},
    };
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i].text, expected[i].first);
        EXPECT_EQ(shown[i].colour, expected[i].second) << expected[i].first.toStdString();
    }
}

TEST(DialogLogTest, OptionalButtonsAppearThroughTheirSetters)
{
    DialogLog dialog;
    EXPECT_EQ(dialog.objectName(), "DialogLog");
    EXPECT_EQ(dialog.windowTitle(), "Log");
    EXPECT_EQ(dialog.size(), QSize(864, 300));
    EXPECT_TRUE(Button(dialog, "pushButton_OK")->isDefault());
    for (const char* name : {"pushButton_SaveLog", "pushButton_SaveBuildDetailedLog", "pushButton_OpenOutput"})
        EXPECT_TRUE(Button(dialog, name)->isHidden()) << name;
    dialog.SetDetailedLog({}, true);
    EXPECT_TRUE(Button(dialog, "pushButton_SaveBuildDetailedLog")->isHidden());
    dialog.SetDetailedLog({"a"}, true);
    EXPECT_FALSE(Button(dialog, "pushButton_SaveBuildDetailedLog")->isHidden());
    dialog.SetLogFilePath("/tmp/x.txt");
    dialog.SetOutputPath("/tmp");
    EXPECT_FALSE(Button(dialog, "pushButton_SaveLog")->isHidden());
    EXPECT_FALSE(Button(dialog, "pushButton_OpenOutput")->isHidden());
    dialog.SetDetailedLog({"b"}, false);
    EXPECT_TRUE(Button(dialog, "pushButton_SaveBuildDetailedLog")->isHidden());
}

TEST(DialogLogTest, TheDetailedLogIsProposedBesideTheBuildLog)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/p/BuildLog-2024-01-31-12-00.txt", "/p/BuildDetailedLog-2024-01-31-12-00.txt"},
        {"/p/MyBuildLog.txt", "/p/MyBuildDetailedLog.txt"},
        {"/p/Errors.txt", "/p/Errors.txt"},
        {"C:\\p\\BuildLog.txt", "C:/p/BuildDetailedLog.txt"},
    };
    for (const auto& [log, proposed] : cases) {
        DialogLog dialog;
        dialog.SetLogFilePath(log);
        EXPECT_EQ(dialog.DetailedLogProposal(), proposed);
    }
}

TEST(DialogLogTest, SavingWritesWhatIsShownOrTheDetailedLinesAsUtf8)
{
    QTemporaryDir folder;
    QivTest::ScriptedQuestionPrompt prompt;
    DialogLog dialog;
    dialog.SetPrompt(&prompt);
    dialog.AddLog("ERR#Fehler: Größe\nfine");
    dialog.SetLogFilePath(folder.filePath("BuildLog-1.txt"));
    dialog.SetDetailedLog({"Build Start", "Größe"}, true);

    prompt.paths = {folder.filePath("saved.txt").toStdString(), folder.filePath("detail.txt").toStdString()};
    dialog.onSaveLog();
    dialog.onSaveBuildDetailedLog();
    ASSERT_EQ(prompt.pathQuestions.size(), 2u);
    EXPECT_EQ(prompt.pathQuestions[0].title, "Save Log File");
    EXPECT_EQ(prompt.pathQuestions[0].startPath, folder.filePath("BuildLog-1.txt").toStdString());
    EXPECT_EQ(prompt.pathQuestions[1].startPath, folder.filePath("BuildDetailedLog-1.txt").toStdString());
    EXPECT_EQ(Read(folder.filePath("saved.txt")), QString("- Fehler: Größe\n- fine").toUtf8());
    EXPECT_EQ(Read(folder.filePath("detail.txt")), QString("Build Start\nGröße\n").toUtf8());

    // Cancelled, or a folder that is gone: nothing is written.
    prompt.paths = {"", folder.filePath("gone/saved.txt").toStdString()};
    dialog.onSaveLog();
    dialog.onSaveLog();
    EXPECT_FALSE(QDir(folder.filePath("gone")).exists());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
}

TEST(DialogLogShotTest, ShowsEveryLevelInItsColourWithItsButtons)
{
    const QivTest::DialogShot shot = QivTest::RunDialogShot("DialogLog");
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    const QJsonObject tree = shot.Tree("DialogLog");
    EXPECT_EQ(tree.value("title").toString(), "Build Log");
    const QJsonArray paragraphs = QivTest::FindNode(tree, "textEdit_log").value("paragraphs").toArray();
    ASSERT_EQ(paragraphs.size(), 5) << shot.Describe();
    const std::pair<const char*, const char*> expected[] = {
        {"- A warning line", "#ffffb232"}, {"- An error line", "#ffff6020"}, {"- A log line", "#ffbbbbee"},
        {"- A plain line", "#ffffffff"},   {"- DEBUG#A debug line", "#ffffffff"},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(paragraphs.at(i).toObject().value("text").toString(), expected[i].first);
        EXPECT_EQ(paragraphs.at(i).toObject().value("color").toString(), expected[i].second);
    }
    for (const char* name : {"pushButton_SaveLog", "pushButton_SaveBuildDetailedLog", "pushButton_OpenOutput",
                             "pushButton_OK"})
        EXPECT_TRUE(QivTest::FindNode(tree, name).value("visible").toBool()) << name;
    EXPECT_EQ(QivTest::FindNode(tree, "pushButton_SaveLog").value("toolTip").toString(),
              "Save the logs in the text box to a file.");
    EXPECT_TRUE(shot.Output("detailedLogProposal").toString().endsWith("/BuildDetailedLog-2024-01-31-12-00.txt"));
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("DialogLog")), 8);
    // The harness closed it: rejected.
    EXPECT_EQ(shot.Result(), 0);
}

} // namespace
