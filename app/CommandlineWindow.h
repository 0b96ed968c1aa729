#pragma once

#include <atomic>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "project/core/KfCoreComponent.h"

class QTimer;

namespace Qivx::Zel2::QivKestoForge {

class CommandlineBuildManager;

namespace KfCore {
class KfCoreManager;
class KfProjectManageComponent;
}

namespace KfView {
class ProfilerView;
}

namespace KfPreview {
class KfPreviewComponent;
}

// One log line as a run prints it: the time of day, then the text; level 3
// in yellow on standard output, level 4 in red on standard error, level 2
// and empty texts not at all. Warnings and errors reach the console at once,
// and an error after the lines before it; other lines too unless
// `holdInfo`, when they wait for the next flush of `out` (a build flushes
// as each step ends, a line a write would cost a build of many small steps
// more than its steps' work).
void PrintConsoleLogLine(int level, const std::string& text, bool utf8Console, bool holdInfo = false);
void PrintConsoleLogLine(std::ostream& out, std::ostream& err, int level, const std::string& text, bool utf8Console,
                         bool holdInfo);

// A run that asks for the usage (-help, -h, --help) or names an unknown
// option, answered with the lines such a run prints before the
// application makes its per-user folders, settings and logs: the exit
// code, or -1 for a run that goes on. `arguments` are those after the
// program's path.
int AnswerUsageOrUnknownOption(const std::vector<std::string>& arguments, const std::string& startDirectory);

// The console front of a command-line run. It opens no window: it registers
// itself with the core manager, runs the build manager once and prints every
// log event of the run, warnings in yellow on standard output and errors in
// red on standard error, each line after the time of day.
class CommandlineWindow : public KfCore::KfCoreComponent {
public:
    CommandlineWindow(KfCore::KfCoreManager* manager, std::string startDirectory);
    ~CommandlineWindow() override;

    std::string GetName() const override { return "CommandlineWindow"; }
    void SetName(const std::string&) override {}
    const TypeInfo& GetTypeInfo() const override;

    void Run();
    int GetExitCode() const;

    // While a build runs, its information lines are held until its steps
    // end; the build's end prints what is held.
    void OnCommonEvent(Core::ComponentBase* sender, KfCore::KfCommonEventArgs* event) override;
    // Level 2 and empty texts print nothing.
    void OnSendLogs(Core::ComponentBase* sender, KfCore::KfSendLogsEventArgs* event) override;
    void PrintLogEvent(Core::ComponentBase* sender, KfCore::KfSendLogsEventArgs* event);

    bool IsUtf8Console() const { return utf8Console_; }

    CommandlineBuildManager& GetBuildManager() { return *buildManager_; }
    KfPreview::KfPreviewComponent& GetPreview() { return *preview_; }

private:
    std::unique_ptr<KfCore::KfProjectManageComponent> projectManagement_;
    std::unique_ptr<KfPreview::KfPreviewComponent> preview_;
    std::unique_ptr<CommandlineBuildManager> buildManager_;
    // Starts the profiler program when a component asks for it.
    std::unique_ptr<KfView::ProfilerView> profilerView_;
    bool utf8Console_ = false;
    // Encoding threads log too.
    std::atomic<bool> holdInfo_{false};
    static constexpr int kPreviewPollEvent = 48;
    static constexpr int kPreviewPollIntervalMs = 50;
    std::unique_ptr<QTimer> previewPoll_;
};

} // namespace Qivx::Zel2::QivKestoForge
