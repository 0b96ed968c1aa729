#pragma once

#include <string>

#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

// The windowed side of the core manager's prompt: a long operation given a
// parent window runs behind a DialogOverallandDetailedProgress on it, on the
// dialog's worker thread, while the caller waits in the dialog's modal loop.
// Questions go to the prompt it wraps.
class KfWindowProgressPrompt : public KfCore::IKfQuestionPrompt {
public:
    explicit KfWindowProgressPrompt(KfCore::IKfQuestionPrompt& questions) : questions_(questions) {}

    KfCore::KfPromptAnswer Ask(const KfCore::KfPromptQuestion& question) override;
    bool AskText(const std::string& title, const std::string& label, std::string& text) override;
    void RunWithProgress(QWidget* parentWindow, const std::string& title, const ProgressWork& work) override;

private:
    KfCore::IKfQuestionPrompt& questions_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
