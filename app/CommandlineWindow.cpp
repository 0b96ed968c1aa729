#include "app/CommandlineWindow.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <initializer_list>
#include <iostream>

#include "app/CommandlineBuildManager.h"
#include "app/ProfilerView.h"
#include "preview/KfPreviewComponent.h"
#include "project/KfProjectManagementComponent.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "framework/utilities/StringUtility.h"
#include "platform/console/ConsoleCharset.h"

namespace Qivx::Zel2::QivKestoForge {

namespace {

enum ConsoleColor {
    kReset = 0,
    kBold = 1,
    kBlackText = 30,
    kYellowText = 33,
    kRedBackground = 41,
    kBrightRedText = 91,
    kBrightYellowBackground = 103,
};

void WriteConsoleColor(std::ostream& out, int code) { out << '\x1b' << '[' << code << 'm'; }

// Continuation lines start under the first line's text.
std::string IndentContinuationLines(const std::string& body, std::size_t width)
{
    std::string indent(width + 1, ' ');
    indent.front() = '\n';
    return SprockQt::StringUtility::ReplaceAll(body, "\n", indent);
}

// The time in the line's colour, the tag in its own colours, then the text,
// continuation lines indented under it.
void PrintTaggedLine(std::ostream& out, const std::string& prefix, const std::string& body, int lineColor,
                     std::initializer_list<int> tagColors, const char* tag)
{
    WriteConsoleColor(out, lineColor);
    out << prefix;
    WriteConsoleColor(out, kReset);
    for (int color : tagColors)
        WriteConsoleColor(out, color);
    out << tag;
    WriteConsoleColor(out, kReset);
    WriteConsoleColor(out, lineColor);
    out << IndentContinuationLines(body, prefix.size());
    WriteConsoleColor(out, kReset);
    out << std::endl;
}

} // namespace

CommandlineWindow::CommandlineWindow(KfCore::KfCoreManager* manager, std::string startDirectory)
    : projectManagement_(std::make_unique<KfCore::KfProjectManageComponent>()),
      preview_(std::make_unique<KfPreview::KfPreviewComponent>()),
      buildManager_(std::make_unique<CommandlineBuildManager>(manager, std::move(startDirectory)))
{
    // The preview ends before the run's exit code, so a file it plays into
    // is finished and its failure counts.
    buildManager_->SetRunEnd([this] { return preview_->GetPreviewManager().Finalize(); });
    // The project-management component marks the files that the run's
    // edits touch, so that a save writes them.
    preview_->GetPreviewManager().SetStartDirectory(buildManager_->GetStartDirectory());
    manager->RegisterComponent(projectManagement_.get());
    manager->RegisterComponent(preview_.get());
    manager->RegisterComponent(this);
    profilerView_ = std::make_unique<KfView::ProfilerView>(manager);
    utf8Console_ = Platform::ConsolePrintsUtf8();
    // While a previewer is connected, its status poll runs on this thread,
    // also while a script runs on its own.
    if (QCoreApplication::instance() != nullptr) {
        previewPoll_ = std::make_unique<QTimer>();
        QObject::connect(previewPoll_.get(), &QTimer::timeout, [this, manager] {
            if (preview_->GetPreviewManager().connected.load())
                manager->NotifyPreview(this, kPreviewPollEvent);
        });
        previewPoll_->start(kPreviewPollIntervalMs);
    }
}

CommandlineWindow::~CommandlineWindow() { previewPoll_.reset(); }

const TypeInfo& CommandlineWindow::GetTypeInfo() const { return TypeInfoOf<CommandlineWindow>(); }

void CommandlineWindow::Run() { buildManager_->Run(); }

int CommandlineWindow::GetExitCode() const { return buildManager_->GetExitCode(); }

void CommandlineWindow::OnSendLogs(Core::ComponentBase* sender, KfCore::KfSendLogsEventArgs* event)
{
    PrintLogEvent(sender, event);
}

void CommandlineWindow::PrintLogEvent(Core::ComponentBase*, KfCore::KfSendLogsEventArgs* event)
{
    if (!event || event->GetLevel() == 2 || event->GetText().empty())
        return;
    const std::string prefix = SprockQt::StringUtility::GetCurrentTimeText() + " : ";
    const std::string body =
        utf8Console_ ? event->GetText() : QString::fromUtf8(event->GetText().c_str()).toLocal8Bit().toStdString();
    if (event->GetLevel() == 3)
        PrintTaggedLine(std::cout, prefix, body, kYellowText, {kBrightYellowBackground, kBold, kBlackText}, "[Warning]");
    else if (event->GetLevel() == 4)
        PrintTaggedLine(std::cerr, prefix, body, kBrightRedText, {kBold, kRedBackground}, "[Error]");
    else
        std::cout << prefix << body << std::endl;
}

} // namespace Qivx::Zel2::QivKestoForge
