#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

// The kind of a message box, which decides its icon.
enum class KfPromptIcon { None, Information, Question, Warning, Critical };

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
    KfPromptIcon icon = KfPromptIcon::None;
};

struct KfPromptAnswer {
    int button = 0;
    bool checkBoxChecked = false;
};

// A file or folder chooser.
struct KfPathQuestion {
    enum class Kind { OpenFile, SaveFile, ExistingDirectory };
    Kind kind = Kind::OpenFile;
    std::string title;
    // The folder to start in, or the proposed file of a save.
    std::string startPath;
    // Qt's filter text ("Logs (*.txt)"); empty for every file.
    std::string filter;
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

// Where every modal box and dialog of the program reaches the user: no code
// outside the views builds a message box or a file chooser or runs a dialog
// modally itself. The program has one prompt, reached through the core
// manager; the views install the windowed one, and tests install their own
// that answer as they script it.
class IKfQuestionPrompt {
public:
    // What a modal dialog returns, as QDialog numbers them.
    static constexpr int kRejected = 0;
    static constexpr int kAccepted = 1;

    virtual ~IKfQuestionPrompt() = default;

    virtual KfPromptAnswer Ask(const KfPromptQuestion& question) = 0;
    // A text-input box; false when it was cancelled, `text` then empty.
    virtual bool AskText(const std::string& title, const std::string& label, std::string& text) = 0;
    // The chosen path; empty when the chooser was cancelled. This form has
    // nobody to choose and answers empty.
    virtual std::string AskPath(const KfPathQuestion& question);
    // Runs the dialog modally and returns its result. This form shows
    // nothing and answers kRejected, as closing the dialog would.
    virtual int RunDialog(QDialog& dialog);

    // A Yes/No box whose safe answer is No; true for Yes.
    bool AskYesNo(const std::string& title, const std::string& question);
    // A box with the buttons (OK alone when none are given) whose safe
    // answer is the last one; the index of the button pressed.
    int Information(const std::string& title, const std::string& text, std::vector<std::string> buttons = {});
    int Warning(const std::string& title, const std::string& text, std::vector<std::string> buttons = {});
    int Critical(const std::string& title, const std::string& text, std::vector<std::string> buttons = {});

    std::string GetOpenFileName(const std::string& title, const std::string& folder, const std::string& filter = {});
    std::string GetSaveFileName(const std::string& title, const std::string& proposed, const std::string& filter = {});
    std::string GetExistingDirectory(const std::string& title, const std::string& folder);

    using ProgressWork = std::function<void(IKfProgressSink& progress)>;
    // Runs the work and returns when it has ended. A prompt that can show a
    // window runs it behind a modal progress dialog on the parent window;
    // this form, and any run without a parent window, runs it on the
    // calling thread and shows nothing.
    virtual void RunWithProgress(QWidget* parentWindow, const std::string& title, const ProgressWork& work);

private:
    int ShowBox(KfPromptIcon icon, const std::string& title, const std::string& text, std::vector<std::string> buttons);
};

// The prompt of runs without a window (the console program, scripts, the
// script server): nobody can answer, so each question is logged as a
// warning with its title and answered at once with its safe button (an
// empty text or path for an input box or a chooser, Rejected for a dialog)
// rather than waiting for a window no one sees.
class KfLoggedQuestionPrompt final : public IKfQuestionPrompt {
public:
    explicit KfLoggedQuestionPrompt(KfCoreManager* coreManager) : coreManager_(coreManager) {}
    KfPromptAnswer Ask(const KfPromptQuestion& question) override;
    bool AskText(const std::string& title, const std::string& label, std::string& text) override;
    std::string AskPath(const KfPathQuestion& question) override;
    int RunDialog(QDialog& dialog) override;

    // While set, a Yes/No question with this title is answered Yes (still
    // logged with its answer); empty restores the safe answer.
    void SetYesTitle(std::string title) { yesTitle_ = std::move(title); }

private:
    void LogQuestion(const std::string& title, const std::string& text, const std::string& answer);

    KfCoreManager* coreManager_;
    std::string yesTitle_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
