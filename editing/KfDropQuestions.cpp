#include "editing/KfDropQuestions.h"

#include <QCoreApplication>
#include <QString>

#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

namespace {

constexpr const char* kTitle = "QIV Kesto Forge";
constexpr const char* kAppliesToAll = "Applies to all thereafter";

QString Tr(const char* text)
{
    return QCoreApplication::translate("Utils", text);
}

std::string Fill(const char* text, const std::string& name)
{
    return Tr(text).arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))).toStdString();
}

KfPromptQuestion CheckBoxQuestion(std::string text)
{
    KfPromptQuestion question;
    question.title = kTitle;
    question.text = std::move(text);
    question.checkBoxText = Tr(kAppliesToAll).toStdString();
    return question;
}

} // namespace

bool ConfirmSameNameObject(KfCoreManager* coreManager, int mode, const std::string& name, bool& askAgain)
{
    std::string text;
    if (mode == 2)
        text = Fill("An object with the same name already exists in the move destination. \n(%1)", name);
    else if (mode == 1)
        text = Fill("An object with the same name already exists in the copy destination. \n(%1)", name);
    KfPromptQuestion question = CheckBoxQuestion(std::move(text));
    question.buttons = {Tr("Rename and continue").toStdString(), "Abort"};
    question.safeButton = 1;
    const KfPromptAnswer answer = coreManager->GetPrompt().Ask(question);
    if (answer.checkBoxChecked)
        askAgain = false;
    return answer.button == 0;
}

int ConfirmActionTrackReference(KfCoreManager* coreManager, int mode, const std::string& cueName, bool& askAgain,
                                bool& cancelled)
{
    std::string text;
    if (mode == 2)
        text = Fill("The destination cue sheet contains a cue whose contents duplicate those of the cue referenced "
                    "by the action track.\n(%1)\nTo continue, rename and move the source.",
                    cueName);
    else if (mode == 1)
        text = Fill("The destination cue sheet contains a cue whose contents duplicate those of the cue referenced "
                    "by the action track.\n(%1)\nTo continue, rename and copy the source.",
                    cueName);
    KfPromptQuestion question = CheckBoxQuestion(std::move(text));
    question.buttons = {Tr("Rename and keep Both").toStdString(), "Cancel"};
    question.safeButton = 1;
    const KfPromptAnswer answer = coreManager->GetPrompt().Ask(question);
    if (answer.checkBoxChecked)
        askAgain = false;
    if (answer.button == 0)
        return kAnswerKeepBoth;
    cancelled = true;
    return 0;
}

int ConfirmCueLinkTargetCopy(KfCoreManager* coreManager, const std::string& cueName, bool& askAgain,
                             bool& cancelled)
{
    KfPromptQuestion question = CheckBoxQuestion(
        Fill("The destination cue sheet contains a cue whose contents duplicate those of the cue referenced by the "
             "cue link.\"%1\"\nTo continue, rename and copy the source.",
             cueName));
    question.buttons = {Tr("Rename and keep Both").toStdString(), "Cancel"};
    question.safeButton = 1;
    const KfPromptAnswer answer = coreManager->GetPrompt().Ask(question);
    askAgain = !answer.checkBoxChecked;
    if (answer.button == 0)
        return kAnswerKeepBoth;
    cancelled = true;
    return 0;
}

int ConfirmCueLinkReference(KfCoreManager* coreManager, int mode, const std::string& cueName, bool& askAgain,
                            bool& cancelled)
{
    std::string text;
    KfPromptQuestion question;
    if (mode == 1) {
        text = Fill("The cue link is included in the copy target.\nThe destination cuesheet contains a cue whose "
                    "contents duplicate those of the cue to which the cue link refers.\"%1\"\nDo you wish to "
                    "continue the copy process?",
                    cueName);
        question.buttons.push_back(Tr("Re-Link to copy destination Cue").toStdString());
    } else if (mode == 2) {
        text = Fill("The cue link is included in the move target.\nThe destination cuesheet contains a cue whose "
                    "contents duplicate those of the cue to which the cue link refers.\"%1\"\nDo you wish to "
                    "continue the move process?",
                    cueName);
        question.buttons.push_back(Tr("Re-Link to move destination Cue").toStdString());
    }
    const bool hasReLink = !question.buttons.empty();
    question.buttons.push_back(Tr("Convert Ex CueLink").toStdString());
    question.buttons.push_back("Cancel");
    question.safeButton = static_cast<int>(question.buttons.size()) - 1;
    question.title = kTitle;
    question.text = std::move(text);
    question.checkBoxText = Tr(kAppliesToAll).toStdString();
    const KfPromptAnswer answer = coreManager->GetPrompt().Ask(question);
    if (answer.checkBoxChecked)
        askAgain = false;
    if (hasReLink && answer.button == 0)
        return kAnswerReLink;
    if (answer.button == (hasReLink ? 1 : 0))
        return kAnswerConvertExternal;
    cancelled = true;
    return 0;
}

void WarnCategoryLimit(KfCoreManager* coreManager)
{
    KfPromptQuestion question;
    question.title = kTitle;
    question.text = Tr("You cannot set more categories than the maximum number of categories that can be set for "
                       "cue. \nPlease increase the \"Max Number Categories\" in the global settings.")
                        .toStdString();
    question.buttons = {"OK"};
    question.safeButton = 0;
    coreManager->GetPrompt().Ask(question);
}

int ConfirmSwitchCategory(KfCoreManager* coreManager)
{
    KfPromptQuestion question;
    question.title = kTitle;
    question.text = Tr("Do you want to switch categories in the same category group?").toStdString();
    question.buttons = {"OK", "Cancel"};
    question.safeButton = 1;
    return coreManager->GetPrompt().Ask(question).button == 0 ? kStandardOk : kStandardCancel;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
