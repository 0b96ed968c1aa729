#include "profiler/core/ProfilerImpl.h"

#include "profiler/core/LogPaths.h"
#include "profiler/core/LogVocabulary.h"
#include "profiler/core/MemoryMapException.h"
#include "profiler/core/ProfilerCsvLog.h"

#include <ctime>
#include <filesystem>
#include <system_error>

namespace Qivx::Zel2::Profiler {

namespace {

std::string TextAt(const std::vector<void*>& parameters, std::size_t index)
{
    return index < parameters.size() && parameters[index] != nullptr ? static_cast<const char*>(parameters[index])
                                                                       : "";
}

} // namespace

ProfilerImpl_v1_1::ProfilerImpl_v1_1() : root_(DefaultLogRoot()) {}

ProfilerImpl_v1_1::~ProfilerImpl_v1_1() = default;

void ProfilerImpl_v1_1::PushRecords(const QivTcpLogHeader* const* records, std::uint64_t count)
{
    if (records == nullptr)
        return;
    std::vector<const std::uint8_t*> bytes(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i)
        bytes[i] = records[i] != nullptr ? records[i]->Bytes() : nullptr;
    core_.PushRecords(bytes.data(), count);
}

void ProfilerImpl_v1_1::PushRecord(const QivTcpLogHeader* record) { PushRecords(&record, 1); }

void ProfilerImpl_v1_1::SetLogCallback(LogCallback callback)
{
    std::lock_guard<std::mutex> guard(callbackMutex_);
    logCallback_ = std::move(callback);
}

void ProfilerImpl_v1_1::SetStatusCallback(StatusCallback callback)
{
    std::lock_guard<std::mutex> guard(callbackMutex_);
    statusCallback_ = std::move(callback);
}

bool ProfilerImpl_v1_1::CallHost(ReceivedEventType type, EventParameter parameters)
{
    LogCallback callback;
    {
        std::lock_guard<std::mutex> guard(callbackMutex_);
        callback = logCallback_;
    }
    return callback ? callback(type, std::move(parameters)) : true;
}

void ProfilerImpl_v1_1::InvokeLogCallback(int type, std::vector<void*> parameters)
{
    CallHost(static_cast<ReceivedEventType>(type), std::move(parameters));
}

bool ProfilerImpl_v1_1::HasHost()
{
    std::lock_guard<std::mutex> guard(callbackMutex_);
    return static_cast<bool>(logCallback_);
}

bool ProfilerImpl_v1_1::Notify(unsigned code, std::vector<void*> parameters)
{
    switch (code) {
    case 0: return StartLog(parameters);
    case 1: {
        // The answer stays true, as a host's stop sequence relies on; a host
        // that gives a bool learns whether the log kept every record.
        const bool whole = StopLog(true);
        if (!parameters.empty() && parameters[0] != nullptr)
            *static_cast<bool*>(parameters[0]) = whole;
        return true;
    }
    case 2:
        OpenLog();
        return true;
    case 4: folderName_ = TextAt(parameters, 0); return true;
    case 5:
        core_.ClearMessages();
        // False when no file was written: the reason is among the messages.
        return ExportLogToCsv(core_, CsvRequestFromParameters(parameters)).has_value();
    case 7:
        StopLog(false);
        core_.Reset();
        return true;
    case 8: root_ = TextAt(parameters, 0); return true;
    case 9:
        if (!parameters.empty() && parameters[0] != nullptr)
            SetVocabularyLanguage(*static_cast<const std::int32_t*>(parameters[0]));
        return true;
    case 10: {
        if (connected_)
            return true;
        connected_ = HasHost() && CallHost(ConnectRequest, std::move(parameters));
        return connected_;
    }
    case 11:
        if (!connected_)
            return false;
        connected_ = !CallHost(DisconnectRequest, std::move(parameters));
        return connected_;
    case 12:
        RepairLog(parameters);
        return true;
    default:
        core_.ForEachCoreListener([&](ProfilerEventInterface* listener) {
            listener->RequestFromCommand(static_cast<RequestEventType>(code), parameters);
        });
        return true;
    }
}

bool ProfilerImpl_v1_1::StartLog(const std::vector<void*>& parameters)
{
    if (core_.IsLogging())
        return true;
    core_.ClearMessages();
    std::string name = TextAt(parameters, 1);
    if (name.empty())
        name = DefaultLogName(std::time(nullptr));
    std::string error;
    const std::optional<std::string> folder = MakeLogFolder(root_, name, error);
    if (!folder) {
        core_.Report("Profiler log: " + error);
        CallHost(LogStop, {});
        return false;
    }
    std::int32_t noMode = -1;
    void* mode = !parameters.empty() && parameters[0] != nullptr ? parameters[0] : &noMode;
    std::string path = *folder;
    std::error_code ignored;
    if (!CallHost(LogStart, {mode, path.data()})) {
        // Refused by the host: the empty folder made for it goes again.
        std::filesystem::remove(*folder, ignored);
        return true;
    }
    std::unique_ptr<LogFolder> log;
    try {
        log = LogFolder::Create(*folder);
    } catch (const Utility::MemoryMapException& failure) {
        // Only what this start made is in the folder.
        std::filesystem::remove_all(*folder, ignored);
        core_.Report(failure.what());
        CallHost(LogStop, {});
        throw;
    }
    core_.StartLogging(std::move(log));
    core_.ForEachCoreListener([](ProfilerEventInterface* listener) { listener->LogStarted(nullptr, nullptr); });
    return true;
}

bool ProfilerImpl_v1_1::StopLog(bool raiseEvents)
{
    if (!core_.IsLogging())
        return true;
    core_.Flush();
    CallHost(LogStop, {});
    const bool whole = core_.StopLogging();
    if (raiseEvents)
        core_.ForEachCoreListener([](ProfilerEventInterface* listener) { listener->LogStopped(nullptr, nullptr); });
    return whole;
}

void ProfilerImpl_v1_1::OpenLog()
{
    StopLog(true);
    core_.ClearMessages();
    core_.ForEachCoreListener([](ProfilerEventInterface* listener) { listener->AllReset(nullptr, nullptr); });
    const std::optional<ProfilerManager::OpenedLog> opened = core_.OpenLog(ResolveLogFolder(root_, folderName_));
    if (!opened)
        return;
    core_.ForEachCoreListener([&](ProfilerEventInterface* listener) {
        listener->LoadLogObjects(opened->info, opened->firstObjects);
    });
    core_.ForEachCoreListener([&](ProfilerEventInterface* listener) { listener->PageLogLoaded(nullptr, opened->info); });
}

void ProfilerImpl_v1_1::RepairLog(const std::vector<void*>& parameters)
{
    core_.ClearMessages();
    const std::string folder = ResolveLogFolder(root_, TextAt(parameters, 0));
    RepairProgress progress;
    if (parameters.size() > 1 && parameters[1] != nullptr)
        progress = *static_cast<const RepairProgress*>(parameters[1]);
    if (folder.empty())
        return;
    if (IsSameFolder(core_.GetCurrentLogFolderPath(), folder)) {
        if (core_.IsLogging()) {
            core_.Report("Profiler log: " + folder + " is being recorded and cannot be repaired");
            return;
        }
        // Its pages are about to change under the current log's reading.
        core_.Reset();
    }
    std::vector<std::string> messages;
    LogFolder::Repair(folder, progress, messages);
    for (const std::string& line : messages)
        core_.Report(line);
}

} // namespace Qivx::Zel2::Profiler

extern "C" Qivx::Zel2::Profiler::Profiler* CreateProfilerInstance()
{
    return new Qivx::Zel2::Profiler::ProfilerImpl_v1_2();
}

extern "C" void DestroyProfilerInstance(Qivx::Zel2::Profiler::Profiler* profiler) { delete profiler; }

extern "C" std::uint32_t GetProfilerInstanceVersion() { return Qivx::Zel2::Profiler::ProfilerImpl_v1_2::kVersion; }
