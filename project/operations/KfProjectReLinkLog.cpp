// The relink object itself: its log, the bracket of its operations, the
// helpers every pass shares.

#include <mutex>

#include "framework/objects/Selka2Text.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

// One lock for the logs of every relink object and the operation count:
// the tasks of an operation log from several threads at once.
std::mutex& ReLinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::uint64_t operationCount = 0;

// The name of the work unit before the first occurrence of the marker.
std::string WorkUnitNameBefore(const std::string& path, const std::string& marker)
{
    const std::string::size_type at = path.find(marker);
    if (at == std::string::npos)
        return {};
    return Selka::GetLastPathComponent(path.substr(0, at));
}

} // namespace

KfProjectReLink::Operation::Operation(KfProjectReLink& relink) : relink_(relink)
{
    relink_.EnterOperation();
}

KfProjectReLink::Operation::~Operation()
{
    try {
        relink_.LeaveOperation();
    } catch (...) {
        // A receiver that throws must not end the program while an
        // exception of the operation is already on its way out.
    }
}

KfProjectReLink::KfProjectReLink(KfCoreManager* coreManager) : coreManager_(coreManager)
{
    globalFolder_ = Selka::FindChildOf<KfOoGlobalFolder>(GetRootObject());
}

KfProjectReLink::~KfProjectReLink()
{
    // Lines still pending are delivered whatever state the object is in:
    // no relink object leaves its lines to another.
    try {
        FlushLogs();
    } catch (...) {
    }
}

Selka2Object* KfProjectReLink::GetRootObject() const
{
    return coreManager_ ? coreManager_->GetRootObject() : nullptr;
}

void KfProjectReLink::AddLog(int level, std::string text)
{
    if (level == KfLogDetail)
        return;
    LogEntry entry{std::move(text), level};
    if (LogToGroupBuffer(entry))
        return;
    std::lock_guard<std::mutex> lock(ReLinkMutex());
    if (level == KfLogError)
        errorTexts_.push_back(entry.text);
    pendingLogs_.push_back(std::move(entry));
}

void KfProjectReLink::FlushLogs()
{
    std::vector<LogEntry> lines;
    {
        std::lock_guard<std::mutex> lock(ReLinkMutex());
        lines.swap(pendingLogs_);
    }
    const LogEntry* previous = nullptr;
    for (const LogEntry& line : lines) {
        const bool repeat = previous && *previous == line;
        previous = &line;
        if (!repeat && coreManager_)
            coreManager_->SendLogs(nullptr, line.level, line.text);
    }
}

std::vector<std::string> KfProjectReLink::GetErrorTexts() const
{
    std::lock_guard<std::mutex> lock(ReLinkMutex());
    return errorTexts_;
}

std::vector<KfProjectReLink::LogEntry> KfProjectReLink::GetPendingLogs() const
{
    std::lock_guard<std::mutex> lock(ReLinkMutex());
    return pendingLogs_;
}

bool KfProjectReLink::IsIdle() const
{
    std::lock_guard<std::mutex> lock(ReLinkMutex());
    return idle_;
}

void KfProjectReLink::EnterOperation()
{
    std::lock_guard<std::mutex> lock(ReLinkMutex());
    ++operationCount;
    ++operationDepth_;
    idle_ = false;
}

void KfProjectReLink::LeaveOperation()
{
    {
        std::lock_guard<std::mutex> lock(ReLinkMutex());
        if (operationDepth_ == 0)
            return;
        --operationCount;
        if (--operationDepth_ > 0)
            return;
    }
    FlushLogs();
    std::lock_guard<std::mutex> lock(ReLinkMutex());
    idle_ = operationDepth_ == 0;
}

std::uint64_t KfProjectReLink::GetOperationCount()
{
    std::lock_guard<std::mutex> lock(ReLinkMutex());
    return operationCount;
}

std::string MakeRelativeReferencePath(Selka2Object* base, const Selka2Object* placeholder)
{
    if (!ReLink::IsPlaceholder(placeholder))
        return {};
    std::string path = ReLink::StoredPathTail(placeholder);
    return base ? ReLink::DropFront(path, base->GetPath().size()) : path;
}

std::map<std::string, KfOoTaven*> CollectGlobalTavensByName(const Selka2Object* globalFolder)
{
    std::map<std::string, KfOoTaven*> byName;
    const auto* folder = FindChildObject<KfOoGlobalTavenFolder>(globalFolder, false, false);
    for (KfOoTaven* taven : FindChildObjects<KfOoTaven>(folder, true, true))
        byName.emplace(taven->GetName(), taven);
    return byName;
}

std::string GetWorkUnitNameBeforeCueSheetFolder(const std::string& path)
{
    return WorkUnitNameBefore(path, std::string("/").append(KfOoCueSheetFolder::GetDefaultName()).append("/"));
}

std::string GetWorkUnitNameBeforeReferences(const std::string& path)
{
    return WorkUnitNameBefore(path, std::string("/").append(KfOoReferenceFolder::GetDefaultName()).append("/"));
}

namespace ReLink {

std::string RemoveThroughFirst(const std::string& text, const std::string& marker)
{
    const std::string::size_type at = text.find(marker);
    return at == std::string::npos ? text : text.substr(at + marker.size());
}

std::string DropFront(const std::string& text, std::size_t count)
{
    return count < text.size() ? text.substr(count) : std::string();
}

std::string DropOneSlash(std::string text)
{
    if (!text.empty() && text.front() == '/')
        text.erase(0, 1);
    return text;
}

std::string Tr(const std::string& fixedText)
{
    return TranslateProjectText(fixedText.c_str());
}

std::string TrQuoted(const std::string& head, const std::string& value)
{
    return Tr(head + "\"") + value + "\"";
}

std::string LocalPathOf(const Selka2Object* object)
{
    const auto* base = dynamic_cast<const KfOoBase*>(object);
    return base ? base->GetToolObjectPath() : std::string();
}

} // namespace ReLink

} // namespace Qivx::Zel2::QivKestoForge::KfCore
