#include "app/CommandlineWindow.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <initializer_list>
#include <iostream>
#include <utility>

#include "app/CommandlineBuildManager.h"
#include "app/KfApplicationSetting.h"
#include "app/ProfilerView.h"
#include "build/orchestration/BuildManager.h"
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

void CommandlineWindow::OnCommonEvent(Core::ComponentBase*, KfCore::KfCommonEventArgs* event)
{
    if (event == nullptr)
        return;
    if (event->GetCode() == KfView::BuildManager::kCommonBuildStarted) {
        holdInfo_.store(true);
    } else if (event->GetCode() == KfView::BuildManager::kCommonBuildEnded) {
        holdInfo_.store(false);
        std::cout.flush();
    }
}

void CommandlineWindow::PrintLogEvent(Core::ComponentBase*, KfCore::KfSendLogsEventArgs* event)
{
    if (event)
        PrintConsoleLogLine(event->GetLevel(), event->GetText(), utf8Console_, holdInfo_.load());
}

void PrintConsoleLogLine(int level, const std::string& text, bool utf8Console, bool holdInfo)
{
    PrintConsoleLogLine(std::cout, std::cerr, level, text, utf8Console, holdInfo);
}

void PrintConsoleLogLine(std::ostream& out, std::ostream& err, int level, const std::string& text, bool utf8Console,
                         bool holdInfo)
{
    if (level == 2 || text.empty())
        return;
    const std::string prefix = SprockQt::StringUtility::GetCurrentTimeText() + " : ";
    const std::string body = utf8Console ? text : QString::fromUtf8(text.c_str()).toLocal8Bit().toStdString();
    if (level == 3) {
        PrintTaggedLine(out, prefix, body, kYellowText, {kBrightYellowBackground, kBold, kBlackText}, "[Warning]");
    } else if (level == 4) {
        // The lines held before it come first, where both streams share a file.
        out.flush();
        PrintTaggedLine(err, prefix, body, kBrightRedText, {kBold, kRedBackground}, "[Error]");
    } else {
        out << prefix << body << '\n';
        if (!holdInfo)
            out.flush();
    }
}

int AnswerUsageOrUnknownOption(const std::vector<std::string>& arguments, const std::string& startDirectory)
{
    // A manager of its own, without components: the option table and the
    // parse need nothing else, and the lines are kept until it is known
    // whether this run is answered here. No arguments ask for the usage.
    std::vector<std::pair<int, std::string>> lines;
    KfCore::KfCoreManager manager;
    manager.SetCommandLineMode(true);
    // Read only: the feature switch that shows the SDK options lives there.
    manager.SetApplicationDataFolder(KfCore::KfApplicationSetting::GetApplicationDataFolder());
    manager.SetLogSink([&lines](int level, const std::string& text) { lines.emplace_back(level, text); });
    CommandlineBuildManager run(&manager, startDirectory);
    run.PrintBanner();
    run.ParseArguments(arguments);
    if (!run.IsHelpRequested() && !run.IsUnknownOptionFound())
        return -1;
    // As the run ends these: the usage wins over an unknown option beside it.
    const bool help = run.IsHelpRequested();
    if (help) {
        run.PrintUsage();
        run.LogInfo("ExitCode = EXIT_SUCCESS (0)");
    } else {
        run.Log(4, "ExitCode = EXIT_FAILURE (1)");
    }
    const bool utf8Console = Platform::ConsolePrintsUtf8();
    for (const auto& [level, text] : lines)
        PrintConsoleLogLine(level, text, utf8Console);
    return help ? 0 : 1;
}

} // namespace Qivx::Zel2::QivKestoForge
