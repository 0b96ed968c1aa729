// The kf_dialog_shot commands of the README and of docs/views.md, run as
// written: from a folder laid out as the repository's top folder (the sample
// under examples/, the sanitizer build as out/sanitize), without the tests'
// LSAN_OPTIONS and without a display, as a user of a fresh clone runs them.

#include <gtest/gtest.h>

#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/DocumentBlocks.h"

namespace {

// The commands of the first "sh" block under the heading `section`; empty
// when there is none.
QString FirstShellBlock(const QString& document, const QString& section)
{
    for (const QivTest::DocumentBlock& block : QivTest::ReadDocumentBlocks(document.toStdString()))
        if (block.section == section.toStdString() && block.language == "sh")
            return QString::fromStdString(block.text);
    return {};
}

} // namespace

TEST(DialogShotDocumentation, TheDocumentedCommandsSucceedAsWritten)
{
    const struct {
        const char* document;
        const char* section;
    } blocks[] = {
        {"README.md", "## Windows and dialogs"},
        {"docs/views.md", "## `kf_dialog_shot`"},
    };
    for (const auto& block : blocks) {
        SCOPED_TRACE(block.document);
        const QString commands =
            FirstShellBlock(QDir(QStringLiteral(QIV_SOURCE_DIR)).filePath(QLatin1String(block.document)),
                            QString::fromUtf8(block.section));
        ASSERT_TRUE(commands.contains(QLatin1String("out/sanitize/tools/kf_dialog_shot/kf_dialog_shot --dialog")))
            << commands.toStdString();

        QTemporaryDir top;
        ASSERT_TRUE(top.isValid());
        const QDir folder(top.path());
        ASSERT_TRUE(QFile::link(QDir(QStringLiteral(QIV_SOURCE_DIR)).filePath(QStringLiteral("examples")),
                                folder.filePath(QStringLiteral("examples"))));
        ASSERT_TRUE(folder.mkpath(QStringLiteral("out")));
        ASSERT_TRUE(QFile::link(QStringLiteral(QIV_BUILD_DIR), folder.filePath(QStringLiteral("out/sanitize"))));
        QFile script(folder.filePath(QStringLiteral("commands.sh")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Text));
        script.write(commands.toUtf8());
        script.close();

        // A fresh user's folders; no display, no suppressions from outside.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LSAN_OPTIONS", "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("home/.config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("home/.local/share")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("home")));
        ASSERT_TRUE(folder.mkpath(QStringLiteral("home")));

        QProcess shell;
        shell.setProcessEnvironment(environment);
        shell.setWorkingDirectory(folder.path());
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(QStringLiteral("bash"), {QStringLiteral("-e"), script.fileName()});
        ASSERT_TRUE(shell.waitForStarted());
        if (!shell.waitForFinished(600000)) {
            shell.kill();
            shell.waitForFinished();
        }
        const QString output = QString::fromUtf8(shell.readAll());
        EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(shell.exitCode(), 0) << output.toStdString();
        EXPECT_FALSE(output.contains(QLatin1String("Sanitizer"))) << output.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("out/shots/DialogBuildProgress.png"))))
            << output.toStdString();
    }
}
