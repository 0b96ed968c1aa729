// The script's show_dialog in a windowed program: the dialog is shown
// through the prompt and the caption pressed is the answer.
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

#include <gtest/gtest.h>

#include "project/core/KfCoreManager.h"
#include "script/KfApiDispatcher.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/ScriptedQuestionPrompt.h"
#include "views/ScriptUserDialog.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;

class ScriptUserDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        manager.Initialize();
        manager.SetCommandLineMode(false);
        manager.SetPrompt(&prompt);
        dispatcher = std::make_unique<KfApi::KfApiDispatcher>(manager);
    }
    void TearDown() override
    {
        dispatcher.reset();
        manager.SetPrompt(nullptr);
        manager.Shutdown();
    }

    QJsonObject ShowDialog()
    {
        const QJsonObject arguments{{"message", "Go on?"}, {"button_name_list", QJsonArray{"Yes", "No"}}};
        std::vector<char> buffer(1 << 12);
        std::string log;
        dispatcher->Dispatch(nullptr, "m", "show_dialog", arguments, buffer.data(), static_cast<int>(buffer.size()),
                             log);
        return QJsonDocument::fromJson(buffer.data()).object()["response"].toObject();
    }

    KfCore::KfCoreManager manager;
    QivTest::ScriptedQuestionPrompt prompt;
    std::unique_ptr<KfApi::KfApiDispatcher> dispatcher;
};

TEST_F(ScriptUserDialogTest, TheCaptionPressedIsTheAnswerAndClosingAnswersNone)
{
    QString shown;
    prompt.dialogs.push_back([&shown](QDialog& dialog) {
        auto& user = dynamic_cast<KfScriptView::ScriptUserDialog&>(dialog);
        shown = user.windowTitle();
        dialog.findChild<QPushButton*>("button1")->click();
        return dialog.result();
    });
    const QJsonObject pressed = ShowDialog();
    EXPECT_EQ(shown, "QIV Kesto Forge");
    EXPECT_EQ(pressed["status"].toString(), "success");
    EXPECT_EQ(pressed["data"].toString(), "No");

    // Without a handler the prompt closes it.
    const QJsonObject closed = ShowDialog();
    EXPECT_EQ(closed["status"].toString(), "success");
    EXPECT_EQ(closed["data"].toString(), "");

    manager.SetCommandLineMode(true);
    const QJsonObject console = ShowDialog();
    EXPECT_EQ(console["status"].toString(), "error");
    EXPECT_EQ(console["message"].toString(), "The view module is not available from the console tool.");
    EXPECT_EQ(prompt.dialogsRun, 2);
}

} // namespace
