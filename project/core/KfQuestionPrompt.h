#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

// One modal question: a message box with its buttons (answer words in the
// order they are shown) and an optional check box.
struct KfPromptQuestion {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    // The button that answers without risk (No, Cancel or Abort): what a run
    // without a window answers, and what closing the box means.
    int safeButton = 0;
    // Empty for a box without a check box.
    std::string checkBoxText;
    bool checkBoxChecked = false;
};

struct KfPromptAnswer {
    int button = 0;
    bool checkBoxChecked = false;
};

// Where a long operation reports its progress: an overall bar with its
// label, and a detail bar for the current step. Called from the thread that
// runs the operation.
class IKfProgressSink {
public:
    virtual ~IKfProgressSink() = default;

    virtual void SetOverallMaximum(int maximum) = 0;
    virtual void SetOverallValue(int value) = 0;
    virtual void SetOverallLabelText(const std::string& text) = 0;
    virtual void SetMaximum(int maximum) = 0;
    virtual void SetValue(int value) = 0;
};

// Where every modal box and dialog of the program reaches the user. The
// program has one, reached through the core manager; tests install their own
// that answer as they script it.
class IKfQuestionPrompt {
public:
    virtual ~IKfQuestionPrompt() = default;

    virtual KfPromptAnswer Ask(const KfPromptQuestion& question) = 0;
    // A text-input box; false when it was cancelled, `text` then empty.
    virtual bool AskText(const std::string& title, const std::string& label, std::string& text) = 0;

    // A Yes/No box whose safe answer is No; true for Yes.
    bool AskYesNo(const std::string& title, const std::string& question);

    using ProgressWork = std::function<void(IKfProgressSink& progress)>;
    // Runs the work and returns when it has ended. A prompt that can show a
    // window runs it behind a modal progress dialog on the parent window;
    // this form, and any run without a parent window, runs it on the
    // calling thread and shows nothing.
    virtual void RunWithProgress(QWidget* parentWindow, const std::string& title, const ProgressWork& work);
};

// The prompt of runs without a window (the console program, scripts, the
// script server): nobody can answer, so each question is logged as a
// warning with its title and answered at once with its safe button (an
// empty text for an input box) rather than waiting for a box no one sees.
class KfLoggedQuestionPrompt final : public IKfQuestionPrompt {
public:
    explicit KfLoggedQuestionPrompt(KfCoreManager* coreManager) : coreManager_(coreManager) {}
    KfPromptAnswer Ask(const KfPromptQuestion& question) override;
    bool AskText(const std::string& title, const std::string& label, std::string& text) override;

private:
    void LogQuestion(const std::string& title, const std::string& text, const std::string& answer);

    KfCoreManager* coreManager_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
