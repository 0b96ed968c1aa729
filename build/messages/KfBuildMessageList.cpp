#include "build/messages/KfBuildMessageList.h"

#include <iterator>
#include <mutex>

namespace Qivx::Zel2::QivKestoForge {

std::string FillMessageArgs(std::string text, const std::vector<std::string>& args)
{
    for (std::size_t i = args.size(); i > 0; --i) {
        const std::string marker = std::string("%").append(std::to_string(i));
        for (std::size_t at = text.find(marker); at != std::string::npos;
             at = text.find(marker, at + args[i - 1].size())) {
            text.replace(at, marker.size(), args[i - 1]);
        }
    }
    return text;
}

namespace {

thread_local bool gMayWait = false;

std::mutex& MessageMutex()
{
    static std::mutex mutex;
    return mutex;
}

void AddNonEmpty(std::vector<std::string>& lines, const BuildMessage& message)
{
    if (!message.MainText.empty()) {
        lines.push_back(message.MainText);
    }
    if (!message.SubText.empty()) {
        lines.push_back(message.SubText);
    }
}

template <class T>
void AppendAll(std::vector<T>& to, std::vector<T>& from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

} // namespace

KfBuildMessageList::KfBuildMessageList(KfBuildMessageList* parent) : Parent(parent) {}

KfBuildMessageList::~KfBuildMessageList()
{
    if (Parent == nullptr) {
        return;
    }
    AppendAll(Parent->Messages, Messages);
    AppendAll(Parent->MainTexts, MainTexts);
    AppendAll(Parent->Errors, Errors);
    AppendAll(Parent->Warnings, Warnings);
    AppendAll(Parent->DetailLines, DetailLines);
}

void KfBuildMessageList::AddMessage(KfCore::LogType level, std::string text)
{
    PostMessage({level, std::move(text), {}});
}

void KfBuildMessageList::AddSubMessage(KfCore::LogType level, std::string text)
{
    PostMessage({level, {}, std::move(text)});
}

void KfBuildMessageList::PostMessage(BuildMessage message)
{
    std::lock_guard lock(MessageMutex());
    switch (message.Level) {
    case KfCore::LogType::Error:
        AddNonEmpty(Errors, message);
        break;
    case KfCore::LogType::Warning:
        AddNonEmpty(Warnings, message);
        break;
    case KfCore::LogType::Debug:
        return;
    default:
        break;
    }
    if (MainCallback && !message.MainText.empty()) {
        MainCallback(message.Level, message.MainText);
    }
    if (SubCallback && !message.SubText.empty()) {
        SubCallback(message.Level, message.SubText);
    }
    MainTexts.push_back(message.MainText);
    Messages.push_back(std::move(message));
}

bool KfBuildMessageList::SetProgress(std::uint64_t value)
{
    if (!ProgressCallback) {
        return false;
    }
    ProgressValue = value;
    bool cancel = false;
    const QuickReports withinStep;
    ProgressCallback(value, ProgressMax, cancel);
    return cancel;
}

bool KfBuildMessageList::ProgressReportMayWait() { return gMayWait; }

KfBuildMessageList::QuickReports::QuickReports(bool quick) : outer_(gMayWait) { gMayWait = gMayWait || quick; }

KfBuildMessageList::QuickReports::~QuickReports() { gMayWait = outer_; }

} // namespace Qivx::Zel2::QivKestoForge
