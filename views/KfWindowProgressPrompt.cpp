#include "views/KfWindowProgressPrompt.h"

#include "views/DialogOverallandDetailedProgress.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

// Reaches the dialog only through its signals, from the worker's thread.
class DialogProgressSink final : public KfCore::IKfProgressSink {
public:
    explicit DialogProgressSink(DialogOverallandDetailedProgress& dialog) : dialog_(dialog) {}

    void SetOverallMaximum(int maximum) override { emit dialog_.setOverallMaximum(maximum); }
    void SetOverallValue(int value) override { emit dialog_.setOverallValue(value); }
    void SetOverallLabelText(const std::string& text) override
    {
        emit dialog_.setOverallLabelText(QString::fromStdString(text));
    }
    void SetMaximum(int maximum) override { emit dialog_.setMaximum(maximum); }
    void SetValue(int value) override { emit dialog_.setValue(value); }

private:
    DialogOverallandDetailedProgress& dialog_;
};

} // namespace

KfCore::KfPromptAnswer KfWindowProgressPrompt::Ask(const KfCore::KfPromptQuestion& question)
{
    return questions_.Ask(question);
}

bool KfWindowProgressPrompt::AskText(const std::string& title, const std::string& label, std::string& text)
{
    return questions_.AskText(title, label, text);
}

void KfWindowProgressPrompt::RunWithProgress(QWidget* parentWindow, const std::string& title,
                                             const ProgressWork& work)
{
    if (!parentWindow) {
        IKfQuestionPrompt::RunWithProgress(parentWindow, title, work);
        return;
    }
    DialogOverallandDetailedProgress dialog(parentWindow);
    dialog.setWindowTitle(QString::fromStdString(title));
    DialogProgressSink sink(dialog);
    dialog.SetWorker([&] { work(sink); });
    dialog.exec();
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
