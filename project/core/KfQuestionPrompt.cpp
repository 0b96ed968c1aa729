#include "project/core/KfQuestionPrompt.h"

#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

bool IKfQuestionPrompt::AskYesNo(const std::string& title, const std::string& question)
{
    KfPromptQuestion box;
    box.title = title;
    box.text = question;
    box.buttons = {"Yes", "No"};
    box.safeButton = 1;
    return Ask(box).button == 0;
}

namespace {

class SilentProgress final : public IKfProgressSink {
public:
    void SetOverallMaximum(int) override {}
    void SetOverallValue(int) override {}
    void SetOverallLabelText(const std::string&) override {}
    void SetMaximum(int) override {}
    void SetValue(int) override {}
};

} // namespace

void IKfQuestionPrompt::RunWithProgress(QWidget*, const std::string&, const ProgressWork& work)
{
    SilentProgress progress;
    work(progress);
}

void KfLoggedQuestionPrompt::LogQuestion(const std::string& title, const std::string& text, const std::string& answer)
{
    if (!coreManager_)
        return;
    std::string line = title.empty() ? text : text.empty() ? title : title + " : " + text;
    line += " (answered " + answer + ")";
    coreManager_->SendLogs(nullptr, KfLogWarning, line);
}

KfPromptAnswer KfLoggedQuestionPrompt::Ask(const KfPromptQuestion& question)
{
    KfPromptAnswer answer;
    answer.button = question.safeButton;
    answer.checkBoxChecked = question.checkBoxChecked;
    const bool named = question.safeButton >= 0 && question.safeButton < static_cast<int>(question.buttons.size());
    LogQuestion(question.title, question.text, named ? "\"" + question.buttons[question.safeButton] + "\"" : "Cancel");
    return answer;
}

bool KfLoggedQuestionPrompt::AskText(const std::string& title, const std::string& label, std::string& text)
{
    text.clear();
    LogQuestion(title, label, "with an empty text");
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
