#include "project/core/KfQuestionPrompt.h"

#include <gtest/gtest.h>

#include "tests/project/ProjectTestSupport.h"

namespace {

namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;

// The console program's prompt answers at once with the safe answer and
// leaves one warning line naming the question.
TEST(KfLoggedQuestionPromptTest, AnswersEveryKindAtOnceWithItsSafeAnswerAndLogsIt)
{
    QivTest::ProjectTestContext context;
    KfCore::KfLoggedQuestionPrompt prompt(&context.Core());

    EXPECT_EQ(prompt.Information("Show Command", "cmd /c dir"), 0);
    EXPECT_EQ(prompt.Warning("Delete", "Really?", {"Yes", "No"}), 1);
    EXPECT_EQ(prompt.Critical("Error", "Broken", {"Retry", "Abort"}), 1);
    EXPECT_FALSE(prompt.AskYesNo("Post Process", "Run it?"));
    EXPECT_EQ(prompt.GetSaveFileName("Save Log File", "/p/BuildLog.txt"), "");
    EXPECT_EQ(prompt.GetOpenFileName("Select Exexute", "/p"), "");
    EXPECT_EQ(prompt.GetExistingDirectory("Select Output Directory", "/p"), "");
    std::string text = "kept?";
    EXPECT_FALSE(prompt.AskText("Name", "Name", text));
    EXPECT_EQ(text, "");

    const std::vector<std::string> warnings = context.LinesOfLevel(KfCore::KfLogWarning);
    const std::vector<std::string> expected = {
        "Show Command : cmd /c dir (answered \"OK\")",
        "Delete : Really? (answered \"No\")",
        "Error : Broken (answered \"Abort\")",
        "Post Process : Run it? (answered \"No\")",
        "Save Log File : /p/BuildLog.txt (answered with no path)",
        "Select Exexute : /p (answered with no path)",
        "Select Output Directory : /p (answered with no path)",
        "Name : Name (answered with an empty text)",
    };
    EXPECT_EQ(warnings, expected);
}

// A prompt that knows only message boxes still answers the choosers and
// dialogs without showing anything.
TEST(KfQuestionPromptTest, ThePromptsOwnFormsAreTheSafeAnswers)
{
    struct BoxesOnly final : KfCore::IKfQuestionPrompt {
        KfCore::KfPromptAnswer Ask(const KfCore::KfPromptQuestion& question) override
        {
            asked = question;
            return {question.safeButton, false};
        }
        bool AskText(const std::string&, const std::string&, std::string&) override { return false; }
        KfCore::KfPromptQuestion asked;
    } prompt;
    EXPECT_EQ(prompt.GetOpenFileName("t", "/"), "");
    EXPECT_EQ(prompt.Information("Title", "Text"), 0);
    EXPECT_EQ(prompt.asked.icon, KfCore::KfPromptIcon::Information);
    EXPECT_EQ(prompt.asked.buttons, std::vector<std::string>{"OK"});
    prompt.Critical("Title", "Text", {"Retry", "Cancel"});
    EXPECT_EQ(prompt.asked.icon, KfCore::KfPromptIcon::Critical);
    EXPECT_EQ(prompt.asked.safeButton, 1);
}

} // namespace
