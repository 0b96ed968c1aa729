#pragma once
// Every message box of the profiler window and its start-up goes through one
// asker, so a test (or a host without a screen) can answer them.
#include <QMessageBox>
#include <QString>

#include <functional>

namespace Qivx::Zel2::Profiler {

struct MessageBoxRequest {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

using MessageAsker = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;

// An empty asker puts the modal boxes back.
void SetMessageAsker(MessageAsker asker);
// Shows the box (or asks the installed asker) and returns the answer.
QMessageBox::StandardButton AskUser(const MessageBoxRequest& request);

} // namespace Qivx::Zel2::Profiler
