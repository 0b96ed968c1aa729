#include "views/KfWidgetQuestionPrompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "views/DialogOverallandDetailedProgress.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

using SprockQt::DialogOverallandDetailedProgress;


// The answer words the program uses, as the box's standard buttons, so that
// they take the platform's order and translation.
QMessageBox::StandardButton StandardButtonFor(const std::string& word)
{
    static const std::pair<const char*, QMessageBox::StandardButton> kWords[] = {
        {"OK", QMessageBox::Ok},         {"Ok", QMessageBox::Ok},       {"Cancel", QMessageBox::Cancel},
        {"Yes", QMessageBox::Yes},       {"No", QMessageBox::No},       {"Yes to All", QMessageBox::YesToAll},
        {"YesToAll", QMessageBox::YesToAll}, {"No to All", QMessageBox::NoToAll}, {"NoToAll", QMessageBox::NoToAll},
        {"Abort", QMessageBox::Abort},   {"Retry", QMessageBox::Retry}, {"Ignore", QMessageBox::Ignore},
        {"Save", QMessageBox::Save},     {"Discard", QMessageBox::Discard}, {"Close", QMessageBox::Close},
    };
    for (const auto& [text, button] : kWords)
        if (word == text)
            return button;
    return QMessageBox::NoButton;
}

QMessageBox::Icon IconFor(KfCore::KfPromptIcon icon)
{
    switch (icon) {
    case KfCore::KfPromptIcon::Information: return QMessageBox::Information;
    case KfCore::KfPromptIcon::Question: return QMessageBox::Question;
    case KfCore::KfPromptIcon::Warning: return QMessageBox::Warning;
    case KfCore::KfPromptIcon::Critical: return QMessageBox::Critical;
    case KfCore::KfPromptIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Reaches the dialog through its queued signals. The task runs on the
// dialog's thread, so each detail update lets the pending events other than
// user input through, or the bars would move only at the end; the callers
// send those at most every 200 ms.
class DialogProgressSink final : public KfCore::IKfProgressSink {
public:
    explicit DialogProgressSink(DialogOverallandDetailedProgress& dialog) : dialog_(dialog) {}

    void SetOverallMaximum(int maximum) override { emit dialog_.setOverallMaximum(maximum); }
    void SetOverallValue(int value) override { emit dialog_.setOverallValue(value); }
    void SetOverallLabelText(const std::string& text) override { emit dialog_.setOverallLabelText(QString::fromStdString(text)); }
    void SetMaximum(int maximum) override { emit dialog_.setMaximum(maximum); }
    void SetValue(int value) override
    {
        emit dialog_.setValue(value);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    DialogOverallandDetailedProgress& dialog_;
};

} // namespace

KfCore::KfPromptAnswer KfWidgetQuestionPrompt::Ask(const KfCore::KfPromptQuestion& question)
{
    QMessageBox box(IconFor(question.icon), QString::fromStdString(question.title), QString::fromStdString(question.text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    std::vector<QAbstractButton*> buttons;
    for (const std::string& word : question.buttons) {
        const QMessageBox::StandardButton standard = StandardButtonFor(word);
        buttons.push_back(standard != QMessageBox::NoButton ? box.addButton(standard)
                                                            : box.addButton(QString::fromStdString(word), QMessageBox::ActionRole));
    }
    const bool safeNamed = question.safeButton >= 0 && question.safeButton < static_cast<int>(buttons.size());
    if (safeNamed)
        box.setEscapeButton(buttons[question.safeButton]);
    QCheckBox* checkBox = nullptr;
    if (!question.checkBoxText.empty()) {
        checkBox = new QCheckBox(QString::fromStdString(question.checkBoxText), &box);
        checkBox->setChecked(question.checkBoxChecked);
        box.setCheckBox(checkBox);
    }
    box.exec();
    KfCore::KfPromptAnswer answer;
    answer.button = question.safeButton;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            answer.button = static_cast<int>(i);
    answer.checkBoxChecked = checkBox ? checkBox->isChecked() : question.checkBoxChecked;
    return answer;
}

bool KfWidgetQuestionPrompt::AskText(const std::string& title, const std::string& label, std::string& text)
{
    bool ok = false;
    const QString entered = QInputDialog::getText(QApplication::activeWindow(), QString::fromStdString(title), QString::fromStdString(label),
                                                  QLineEdit::Normal, QString::fromStdString(text), &ok);
    text = ok ? entered.toStdString() : std::string();
    return ok;
}

std::string KfWidgetQuestionPrompt::AskPath(const KfCore::KfPathQuestion& question)
{
    QWidget* parent = QApplication::activeWindow();
    const QString title = QString::fromStdString(question.title);
    const QString start = QString::fromStdString(question.startPath);
    switch (question.kind) {
    case KfCore::KfPathQuestion::Kind::OpenFile:
        return QFileDialog::getOpenFileName(parent, title, start, QString::fromStdString(question.filter)).toStdString();
    case KfCore::KfPathQuestion::Kind::SaveFile:
        return QFileDialog::getSaveFileName(parent, title, start, QString::fromStdString(question.filter)).toStdString();
    case KfCore::KfPathQuestion::Kind::ExistingDirectory:
        return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly).toStdString();
    }
    return {};
}

int KfWidgetQuestionPrompt::RunDialog(QDialog& dialog) { return dialog.exec(); }

void KfWidgetQuestionPrompt::RunWithProgress(QWidget* parentWindow, const std::string& title,
                                             const ProgressWork& work)
{
    if (!parentWindow) {
        IKfQuestionPrompt::RunWithProgress(parentWindow, title, work);
        return;
    }
    DialogOverallandDetailedProgress dialog(parentWindow);
    dialog.setWindowTitle(QString::fromStdString(title));
    DialogProgressSink sink(dialog);
    dialog.setTask([&] { work(sink); });
    RunDialog(dialog);
}

KfWidgetQuestionPrompt& WidgetPrompt()
{
    static KfWidgetQuestionPrompt prompt;
    return prompt;
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
