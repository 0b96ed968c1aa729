#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfCore {

// Level of a log message, shared with the application's log.
enum class LogType : std::int32_t {
    Information = 0,
    Debug = 2,
    Warning = 3,
    Error = 4,
    Progress = 5,
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge {

// The text with each "%N" marker replaced by the Nth argument (from 1), the
// highest first, so that "%1" leaves the markers from "%10" on alone.
std::string FillMessageArgs(std::string text, const std::vector<std::string>& args);

// One recorded message: a level, a main text and a sub text.
struct BuildMessage {
    KfCore::LogType Level = KfCore::LogType::Information;
    std::string MainText;
    std::string SubText;
};

// What a build step reports: leveled messages, the error, warning and detail
// lines that the build's dialogs show at the end, and progress with a
// cancellation poll. A list with a parent hands everything it collected to
// the parent when it is destroyed, so the parent ends up with its children's
// reports in the order the children finished.
class KfBuildMessageList {
public:
    using TextCallback = std::function<void(KfCore::LogType, const std::string&)>;
    // (value, maximum, cancel): sets cancel to ask the build to stop.
    using ProgressFunction = std::function<void(std::uint64_t, std::uint64_t, bool&)>;

    explicit KfBuildMessageList(KfBuildMessageList* parent = nullptr);
    KfBuildMessageList(const KfBuildMessageList&) = delete;
    KfBuildMessageList& operator=(const KfBuildMessageList&) = delete;
    ~KfBuildMessageList();

    // An empty callable clears the slot.
    void SetCallback(TextCallback callback) { MainCallback = std::move(callback); }
    void SetSubCallback(TextCallback callback) { SubCallback = std::move(callback); }
    void SetProgressCallback(ProgressFunction callback) { ProgressCallback = std::move(callback); }

    void AddMessage(KfCore::LogType level, std::string text);
    void AddSubMessage(KfCore::LogType level, std::string text);
    // Safe from any thread: one lock serializes the posts of every list. The
    // callbacks run under that lock and must not post themselves.
    void PostMessage(BuildMessage message);
    void AddDetailLine(std::string text) { DetailLines.push_back(std::move(text)); }
    // True when cancellation was asked for; always false without a progress
    // callback, and then the value is not stored.
    bool SetProgress(std::uint64_t value);
    // Whether the progress report this thread makes need not reach a
    // redirected console at once: one from within a step (inside
    // SetProgress's callback), or one that a QuickReports scope marks.
    static bool ProgressReportMayWait();
    // While it lives, this thread's progress reports are those of a step
    // that takes no time worth seeing at once (one taken as current).
    class QuickReports {
    public:
        explicit QuickReports(bool quick = true);
        ~QuickReports();
        QuickReports(const QuickReports&) = delete;
        QuickReports& operator=(const QuickReports&) = delete;

    private:
        bool outer_;
    };

    KfBuildMessageList* Parent;
    TextCallback MainCallback;
    TextCallback SubCallback;
    ProgressFunction ProgressCallback;
    std::vector<BuildMessage> Messages;
    // The main text of every recorded message, empty ones included.
    std::vector<std::string> MainTexts;
    std::vector<std::string> Errors;
    std::vector<std::string> Warnings;
    std::vector<std::string> DetailLines;
    std::uint64_t ProgressMax = 0;
    std::uint64_t ProgressValue = 0;
};

} // namespace Qivx::Zel2::QivKestoForge
