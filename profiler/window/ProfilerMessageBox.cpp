#include "profiler/window/ProfilerMessageBox.h"

#include <utility>

namespace Qivx::Zel2::Profiler {
namespace {

MessageAsker& InstalledAsker()
{
    static MessageAsker asker;
    return asker;
}

} // namespace

void SetMessageAsker(MessageAsker asker) { InstalledAsker() = std::move(asker); }

QMessageBox::StandardButton AskUser(const MessageBoxRequest& request)
{
    if (InstalledAsker())
        return InstalledAsker()(request);
    QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace Qivx::Zel2::Profiler
