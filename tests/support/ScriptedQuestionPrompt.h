#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "project/core/KfQuestionPrompt.h"

namespace QivTest {

// A prompt that answers as the test scripts it and records what it was
// asked: message boxes take the next scripted button (else their safe one),
// text boxes and choosers the next scripted text or path (else cancelled),
// and dialogs the next scripted handler (else Rejected, without showing).
class ScriptedQuestionPrompt : public Qivx::Zel2::QivKestoForge::KfCore::IKfQuestionPrompt {
public:
    using Question = Qivx::Zel2::QivKestoForge::KfCore::KfPromptQuestion;
    using Answer = Qivx::Zel2::QivKestoForge::KfCore::KfPromptAnswer;
    using PathQuestion = Qivx::Zel2::QivKestoForge::KfCore::KfPathQuestion;
    using DialogHandler = std::function<int(QDialog&)>;

    Answer Ask(const Question& question) override
    {
        questions.push_back(question);
        Answer answer;
        answer.button = question.safeButton;
        answer.checkBoxChecked = question.checkBoxChecked;
        if (!buttons.empty()) {
            answer.button = buttons.front();
            buttons.pop_front();
        }
        return answer;
    }

    bool AskText(const std::string& title, const std::string&, std::string& text) override
    {
        textTitles.push_back(title);
        if (texts.empty()) {
            text.clear();
            return false;
        }
        text = texts.front();
        texts.pop_front();
        return true;
    }

    std::string AskPath(const PathQuestion& question) override
    {
        pathQuestions.push_back(question);
        if (paths.empty())
            return {};
        std::string path = paths.front();
        paths.pop_front();
        return path;
    }

    int RunDialog(QDialog& dialog) override
    {
        ++dialogsRun;
        if (dialogs.empty())
            return kRejected;
        DialogHandler handler = std::move(dialogs.front());
        dialogs.pop_front();
        return handler(dialog);
    }

    std::deque<int> buttons;
    std::deque<std::string> texts;
    std::deque<std::string> paths;
    std::deque<DialogHandler> dialogs;

    std::vector<Question> questions;
    std::vector<std::string> textTitles;
    std::vector<PathQuestion> pathQuestions;
    int dialogsRun = 0;
};

} // namespace QivTest
