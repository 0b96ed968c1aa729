#pragma once

#include "profiler/core/Profiler.h"
#include "profiler/core/ProfilerManager.h"

#include <mutex>
#include <string>

namespace Qivx::Zel2::Profiler {

// The instance behind the exported interface: a log core, the folders it
// names, and the host's callbacks.
//
// Notify codes: 0 start logging into a new log folder below the root (a
// pointer to the log mode and a folder name may be given; an empty name is
// "Log" and the local time; a taken name gets " 1", " 2", ...); 1 stop
// logging; 2 open the stored log named by code 4; 4 set that name; 5 export
// CSV (see CsvRequestFromParameters; false when no file was written); 7 drop the current log; 8 set the
// root; 9 set the language of the texts; 10 and 11 ask the host to connect
// and to disconnect; 12 repair a stored log, with a progress function. Any
// other code goes to the listeners as RequestFromCommand and answers true.
class ProfilerImpl_v1_1 : public Profiler {
public:
    ProfilerImpl_v1_1();
    ~ProfilerImpl_v1_1() override;

    void PushRecords(const QivTcpLogHeader* const* records, std::uint64_t count) override;
    void PushRecord(const QivTcpLogHeader* record) override;
    // May throw Utility::MemoryMapException (code 0): no folder stays claimed
    // and no thread runs after it.
    bool Notify(unsigned code, std::vector<void*> parameters) override;
    void SetLogCallback(LogCallback callback) override;
    void SetStatusCallback(StatusCallback callback) override;

    // Hands the request to the host's callback, when there is one.
    void InvokeLogCallback(int type, std::vector<void*> parameters);

    ProfilerManager& GetCore() { return core_; }
    const std::string& GetLogRoot() const { return root_; }

private:
    // The host's answer; true without a host.
    bool CallHost(ReceivedEventType type, EventParameter parameters);
    bool HasHost();
    bool StartLog(const std::vector<void*>& parameters);
    // False when the recording lost records (see ProfilerManager::StopLogging).
    bool StopLog(bool raiseEvents);
    void OpenLog();
    void RepairLog(const std::vector<void*>& parameters);

    ProfilerManager core_;
    std::string root_;
    std::string folderName_;
    bool connected_ = false;
    std::mutex callbackMutex_;
    LogCallback logCallback_;
    StatusCallback statusCallback_;
};

// The version 1.2 instance that CreateProfilerInstance makes.
class ProfilerImpl_v1_2 final : public ProfilerImpl_v1_1 {
public:
    static constexpr std::uint32_t kVersion = 0x10200;
};

} // namespace Qivx::Zel2::Profiler
