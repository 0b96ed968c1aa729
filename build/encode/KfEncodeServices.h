#pragma once

#include <string>

namespace Qivx::Core {
class ComponentManager;
}

// What the encoding and the waveform analysis need of the program above this
// library: the core manager's log and the parallel-encode setting. The
// program registers them at start-up, before any build or analysis runs;
// tests may register their own.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

class IKfCoreLog {
public:
    virtual ~IKfCoreLog() = default;
    // A line of the core manager's log: level 0 information, 3 warning, 4
    // error.
    virtual void SendLogs(Core::ComponentManager* coreManager, int level, const std::string& text) = 0;
};

// None forgets the log; lines are then dropped. The log is not owned.
void RegisterCoreLog(IKfCoreLog* log);
// Sends through the registered log; nothing without one or without a manager.
void SendCoreLog(Core::ComponentManager* coreManager, int level, const std::string& text);

// The application setting "EnableParallelsEncode"; none forgets the reader.
using ParallelEncodeSettingReader = bool (*)();
void RegisterParallelEncodeSetting(ParallelEncodeSettingReader reader);
// The registered reader's answer; true when none is registered, as for a
// setting that is absent.
bool KfApplicationSetting_IsParallelEncodeEnabled();

// At most this many tasks of one kind queued or running at once: the stage's
// own limit, and no more than the processors the process may run on (a run
// under `taskset` or a container's CPU set gets as many as it has).
unsigned BoundedTaskCount(unsigned stageLimit);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
