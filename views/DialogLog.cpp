#include "views/DialogLog.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "framework/utilities/FileUtility.h"
#include "views/KfWidgetQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

using SprockQt::FileUtility;

QString Tr(const char* text) { return QCoreApplication::translate("DialogLog", text); }

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, const char* toolTip)
{
    auto* button = new QPushButton(Tr(text), parent);
    button->setObjectName(QLatin1String(name));
    if (toolTip)
        button->setToolTip(Tr(toolTip));
    return button;
}

// The line's colour by its prefix, tested with letter case; the prefix is
// taken off. Any other prefix ("DEBUG#" among them) stays in the text.
QColor TakeLevelColour(QString& line)
{
    static const struct {
        QLatin1String prefix;
        QColor colour;
    } kPrefixes[] = {
        {QLatin1String("WARN#"), QColor(255, 178, 50, 255)},
        {QLatin1String("ERR#"), QColor(255, 96, 32, 255)},
        {QLatin1String("LOG#"), QColor(QStringLiteral("#BBBBEE"))},
    };
    for (const auto& level : kPrefixes) {
        if (line.startsWith(level.prefix)) {
            line.remove(0, level.prefix.size());
            return level.colour;
        }
    }
    return QColor(QStringLiteral("#FFFFFF"));
}

// Whole text or nothing: the previous file stays when a byte fails.
bool WriteUtf8(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

DialogLog::DialogLog(QWidget* parent)
    : QDialog(parent), textEdit_log_(new QTextEdit(this)),
      pushButton_SaveLog_(MakeButton(this, "pushButton_SaveLog", "Save Log", "Save the logs in the text box to a file.")),
      pushButton_SaveBuildDetailedLog_(
          MakeButton(this, "pushButton_SaveBuildDetailedLog", "Save Build Detailed Log",
                     "Save the logs displayed in the log view to the file at build time.")),
      pushButton_OpenOutput_(MakeButton(this, "pushButton_OpenOutput", "Open Output", "Open the Output Path.")),
      pushButton_OK_(MakeButton(this, "pushButton_OK", "OK", nullptr))
{
    setObjectName(QStringLiteral("DialogLog"));
    setWindowTitle(Tr("Log"));
    resize(864, 300);
    setMinimumSize(0, 0);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    textEdit_log_->setObjectName(QStringLiteral("textEdit_log"));
    textEdit_log_->setReadOnly(true);
    pushButton_OK_->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textEdit_log_);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(pushButton_SaveLog_);
    buttons->addWidget(pushButton_SaveBuildDetailedLog_);
    buttons->addWidget(pushButton_OpenOutput_);
    buttons->addStretch();
    buttons->addWidget(pushButton_OK_);
    layout->addLayout(buttons);

    connect(pushButton_OK_, &QPushButton::clicked, this, &DialogLog::onAccepting);
    connect(pushButton_SaveLog_, &QPushButton::clicked, this, &DialogLog::onSaveLog);
    connect(pushButton_SaveBuildDetailedLog_, &QPushButton::clicked, this, &DialogLog::onSaveBuildDetailedLog);
    connect(pushButton_OpenOutput_, &QPushButton::clicked, this, &DialogLog::onOpenOutput);
    pushButton_SaveLog_->hide();
    pushButton_SaveBuildDetailedLog_->hide();
    pushButton_OpenOutput_->hide();
}

void DialogLog::AddLog(const QString& text)
{
    QTextCursor cursor(textEdit_log_->document());
    cursor.movePosition(QTextCursor::End);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        const QColor colour = TakeLevelColour(line);
        // Inserted as plain text: a log line that looks like markup (a path
        // in angle brackets) is shown and saved as it is.
        if (!textEdit_log_->document()->isEmpty())
            cursor.insertBlock();
        QTextCharFormat format;
        format.setForeground(colour);
        cursor.insertText(QStringLiteral("- ") + line, format);
    }
}

void DialogLog::SetDetailedLog(const QStringList& lines, bool showButton)
{
    if (lines.isEmpty())
        return;
    detailedLog_ = lines;
    pushButton_SaveBuildDetailedLog_->setVisible(showButton);
}

void DialogLog::SetLogFilePath(const QString& path)
{
    logFilePath_ = path;
    pushButton_SaveLog_->show();
}

void DialogLog::SetOutputPath(const QString& path)
{
    outputPath_ = path;
    pushButton_OpenOutput_->show();
}

void DialogLog::SetPrompt(KfCore::IKfQuestionPrompt* prompt) { prompt_ = prompt; }

QString DialogLog::DetailedLogProposal() const
{
    return FileUtility::GetDirectoryPath(logFilePath_) + QLatin1Char('/') +
           FileUtility::GetFileName(logFilePath_).replace(QLatin1String("BuildLog"), QLatin1String("BuildDetailedLog"));
}

QString DialogLog::PlainText() const { return textEdit_log_->toPlainText(); }

void DialogLog::onAccepting() { accept(); }

QString DialogLog::ChooseFile(const QString& proposed)
{
    KfCore::IKfQuestionPrompt& prompt = prompt_ ? *prompt_ : WidgetPrompt();
    const QString chosen =
        QString::fromStdString(prompt.GetSaveFileName(tr("Save Log File").toStdString(), proposed.toStdString()));
    if (chosen.isEmpty() || !QFileInfo(chosen).absoluteDir().exists())
        return {};
    return chosen;
}

void DialogLog::onSaveLog()
{
    const QString path = ChooseFile(logFilePath_);
    if (!path.isEmpty())
        WriteUtf8(path, PlainText().toUtf8());
}

void DialogLog::onSaveBuildDetailedLog()
{
    const QString path = ChooseFile(DetailedLogProposal());
    if (path.isEmpty())
        return;
    QByteArray bytes;
    for (const QString& line : detailedLog_)
        bytes += line.toUtf8() + '\n';
    WriteUtf8(path, bytes);
}

void DialogLog::onOpenOutput() { FileUtility::ShowInExplorer(outputPath_); }

} // namespace Qivx::Zel2::QivKestoForge::KfView
