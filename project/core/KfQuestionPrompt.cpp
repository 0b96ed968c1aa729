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

int IKfQuestionPrompt::ShowBox(KfPromptIcon icon, const std::string& title, const std::string& text,
                               std::vector<std::string> buttons)
{
    KfPromptQuestion box;
    box.icon = icon;
    box.title = title;
    box.text = text;
    box.buttons = buttons.empty() ? std::vector<std::string>{"OK"} : std::move(buttons);
    box.safeButton = static_cast<int>(box.buttons.size()) - 1;
    return Ask(box).button;
}

int IKfQuestionPrompt::Information(const std::string& title, const std::string& text, std::vector<std::string> buttons)
{
    return ShowBox(KfPromptIcon::Information, title, text, std::move(buttons));
}

int IKfQuestionPrompt::Warning(const std::string& title, const std::string& text, std::vector<std::string> buttons)
{
    return ShowBox(KfPromptIcon::Warning, title, text, std::move(buttons));
}

int IKfQuestionPrompt::Critical(const std::string& title, const std::string& text, std::vector<std::string> buttons)
{
    return ShowBox(KfPromptIcon::Critical, title, text, std::move(buttons));
}

std::string IKfQuestionPrompt::AskPath(const KfPathQuestion&) { return {}; }

int IKfQuestionPrompt::RunDialog(QDialog&) { return kRejected; }

std::string IKfQuestionPrompt::GetOpenFileName(const std::string& title, const std::string& folder,
                                               const std::string& filter)
{
    return AskPath({KfPathQuestion::Kind::OpenFile, title, folder, filter});
}

std::string IKfQuestionPrompt::GetSaveFileName(const std::string& title, const std::string& proposed,
                                               const std::string& filter)
{
    return AskPath({KfPathQuestion::Kind::SaveFile, title, proposed, filter});
}

std::string IKfQuestionPrompt::GetExistingDirectory(const std::string& title, const std::string& folder)
{
    return AskPath({KfPathQuestion::Kind::ExistingDirectory, title, folder, {}});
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
    if (!yesTitle_.empty() && question.title == yesTitle_ && !question.buttons.empty() && question.buttons[0] == "Yes")
        answer.button = 0;
    answer.checkBoxChecked = question.checkBoxChecked;
    const bool answered = answer.button >= 0 && answer.button < static_cast<int>(question.buttons.size());
    LogQuestion(question.title, question.text, answered ? "\"" + question.buttons[answer.button] + "\"" : "Cancel");
    return answer;
}

bool KfLoggedQuestionPrompt::AskText(const std::string& title, const std::string& label, std::string& text)
{
    text.clear();
    LogQuestion(title, label, "with an empty text");
    return false;
}

std::string KfLoggedQuestionPrompt::AskPath(const KfPathQuestion& question)
{
    LogQuestion(question.title, question.startPath, "with no path");
    return {};
}

int KfLoggedQuestionPrompt::RunDialog(QDialog&)
{
    LogQuestion("A dialog needs a window, which this program has not", {}, "Rejected");
    return kRejected;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
