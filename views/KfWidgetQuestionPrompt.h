#pragma once

#include <string>

#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

// The windowed side of the core manager's prompt: message boxes, the text
// box, the file and folder choosers and modal dialogs on screen, and a long
// operation given a parent window behind a two-level progress dialog on it.
class KfWidgetQuestionPrompt : public KfCore::IKfQuestionPrompt {
public:
    KfCore::KfPromptAnswer Ask(const KfCore::KfPromptQuestion& question) override;
    bool AskText(const std::string& title, const std::string& label, std::string& text) override;
    std::string AskPath(const KfCore::KfPathQuestion& question) override;
    int RunDialog(QDialog& dialog) override;
    void RunWithProgress(QWidget* parentWindow, const std::string& title, const ProgressWork& work) override;
};

// The process's windowed prompt, for dialogs that have no core manager.
KfWidgetQuestionPrompt& WidgetPrompt();

} // namespace Qivx::Zel2::QivKestoForge::KfView
