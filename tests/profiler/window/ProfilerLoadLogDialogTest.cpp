#include "profiler/window/ProfilerLoadLogDialog.h"

#include "framework/utilities/StringUtility.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A log root with a readable log, one whose page file starts with zeros,
// one of the older format and an empty folder.
class LoadLogDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        WriteFile(Path("20240105_1730/logs.profv4"), QByteArray(200, '\x01'));
        WriteFile(Path("20240105_1730/header.profhd"), QByteArray(56, '{'));
        WriteFile(Path("Blank/logs.profv4"), QByteArray(128, '\0') + QByteArray(10, '\x02'));
        WriteFile(Path("older/a.profv3"), QByteArray(10, '\x01'));
        WriteFile(Path("older/logs.profv4"), QByteArray(10, '\x01'));
        QDir().mkpath(Path("empty"));
    }
    QString Path(const char* relative) const { return root_.filePath(QString::fromLatin1(relative)); }

    ProfilerLoadLogDialog* Open()
    {
        auto* dialog = new ProfilerLoadLogDialog(nullptr, root_.path().toStdString());
        dialog->SetReveal([this](const QString& path) {
            revealed_ << path;
            return true;
        });
        dialog->SetWarn([this](QWidget*, const QString& title, const QString& text) { warnings_ << title + ": " + text; });
        QObject::connect(dialog, &ProfilerLoadLogDialog::LoadLog, [this](const QString& folder) { loaded_ << folder; });
        dialog->show();
        return dialog;
    }
    static QTableWidget* Table(QDialog* dialog) { return dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget")); }
    static void Click(QDialog* dialog, const char* button)
    {
        dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }

    QTemporaryDir root_;
    QStringList revealed_;
    QStringList warnings_;
    QStringList loaded_;
};

TEST_F(LoadLogDialog, ListsTheCurrentFormatsLogsAndGreysOneWithoutRecords)
{
    QPointer<ProfilerLoadLogDialog> dialog = Open();
    QTableWidget* table = Table(dialog);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("20240105_1730"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("Ver.4"));
    EXPECT_EQ(table->item(0, 2)->text(), QString::fromStdString(SprockQt::StringUtility::ToSizeText(256, 0)));
    EXPECT_TRUE(table->item(0, 0)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("Blank"));
    for (int column = 0; column < 3; ++column)
        EXPECT_FALSE(table->item(1, column)->flags() & Qt::ItemIsEnabled) << column;
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("loadButton"))->isEnabled());
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("showInButton"))->text(),
              QStringLiteral("Show in Explorer"));
    const QImage shot = QivTest::SaveWidgetShot(*dialog, QStringLiteral("ProfilerLoadLogDialog"));
    EXPECT_GT(QivTest::DistinctColours(shot), 8);

    table->setCurrentCell(0, 1);
    Click(dialog, "loadButton");
    EXPECT_EQ(loaded_, QStringList{QStringLiteral("20240105_1730")});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(LoadLogDialog, DeletedSelectionWarnsAndKeepsTheDialogOpen)
{
    QPointer<ProfilerLoadLogDialog> dialog = Open();
    Table(dialog)->setCurrentCell(0, 0);
    ASSERT_TRUE(QDir(Path("20240105_1730")).removeRecursively());

    Click(dialog, "loadButton");
    EXPECT_TRUE(loaded_.isEmpty());
    EXPECT_EQ(warnings_, QStringList{QStringLiteral("Error: Log file not found. It may have been deleted.")});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());

    Click(dialog, "showInButton");
    EXPECT_EQ(warnings_.size(), 2);
    EXPECT_EQ(revealed_, QStringList{root_.path()});
    delete dialog;
}

TEST_F(LoadLogDialog, SelectionOutlivesARefreshThatEmptiesTheTable)
{
    QPointer<ProfilerLoadLogDialog> dialog = Open();
    Click(dialog, "showInButton");
    EXPECT_TRUE(revealed_.isEmpty());
    Table(dialog)->setCurrentCell(0, 0);
    Click(dialog, "showInButton");
    EXPECT_EQ(revealed_, QStringList{Path("20240105_1730")});

    // The folder stays but no longer holds a listed log.
    ASSERT_TRUE(QFile::rename(Path("20240105_1730/logs.profv4"), Path("20240105_1730/a.profv3")));
    ASSERT_TRUE(QDir(Path("Blank")).removeRecursively());
    Click(dialog, "refreshButton");
    EXPECT_EQ(Table(dialog)->rowCount(), 0);
    Click(dialog, "loadButton");
    EXPECT_EQ(loaded_, QStringList{QStringLiteral("20240105_1730")});
    EXPECT_TRUE(warnings_.isEmpty());
}

TEST_F(LoadLogDialog, DoubleClickLoadsTheRowItNames)
{
    QPointer<ProfilerLoadLogDialog> dialog = Open();
    QTableWidget* table = Table(dialog);
    emit table->doubleClicked(table->model()->index(0, 2));
    EXPECT_EQ(loaded_, QStringList{QStringLiteral("20240105_1730")});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(LoadLogDialog, MissingRootListsNothing)
{
    ProfilerLoadLogDialog dialog(nullptr, Path("absent").toStdString());
    EXPECT_EQ(Table(&dialog)->rowCount(), 0);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
