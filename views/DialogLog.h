#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;
class QTextEdit;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class IKfQuestionPrompt;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// Shows a finished operation's log as coloured lines ("WARN#", "ERR#" and
// "LOG#" lines without their prefix, each behind "- ") and lets the user save
// it as UTF-8 text, save the full detailed log of a build, and open the
// output folder. The optional buttons appear through their setters.
class DialogLog : public QDialog {
    Q_OBJECT
public:
    explicit DialogLog(QWidget* parent = nullptr);

    // Appends the text's non-empty lines, one paragraph each.
    void AddLog(const QString& text);
    // An empty list changes nothing; otherwise it replaces the stored list
    // and shows or hides "Save Build Detailed Log".
    void SetDetailedLog(const QStringList& lines, bool showButton);
    void SetLogFilePath(const QString& path);
    void SetOutputPath(const QString& path);
    // Where the save choosers are asked; the windowed prompt until set.
    void SetPrompt(KfCore::IKfQuestionPrompt* prompt);

    const QString& LogFilePath() const { return logFilePath_; }
    const QStringList& DetailedLog() const { return detailedLog_; }
    const QString& OutputPath() const { return outputPath_; }
    // The shown text, one "- " line per paragraph.
    QString PlainText() const;

    // What "Save Build Detailed Log" proposes: the log file's name with
    // every "BuildLog" made "BuildDetailedLog", in the same folder.
    QString DetailedLogProposal() const;

public Q_SLOTS:
    void onAccepting();
    void onSaveLog();
    void onSaveBuildDetailedLog();
    void onOpenOutput();

private:
    // The chosen file, or empty when the chooser was cancelled or the
    // chosen folder does not exist.
    QString ChooseFile(const QString& proposed);

    QTextEdit* textEdit_log_;
    QPushButton* pushButton_SaveLog_;
    QPushButton* pushButton_SaveBuildDetailedLog_;
    QPushButton* pushButton_OpenOutput_;
    QPushButton* pushButton_OK_;
    QString logFilePath_;
    QStringList detailedLog_;
    QString outputPath_;
    KfCore::IKfQuestionPrompt* prompt_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
