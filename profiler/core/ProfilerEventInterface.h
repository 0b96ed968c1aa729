#pragma once

#include "profiler/core/LogTypes.h"
#include "profiler/objects/CommandBaseObject.h"

#include <vector>

namespace Qivx::Zel2::Profiler {

// A listener of the log core. Every handler does nothing by default; the
// slot order is fixed, since panes built apart rely on it.
class ProfilerEventInterface {
public:
    virtual ~ProfilerEventInterface() = default;
    virtual void LogStarted(ProfilerEventInterface* /*sender*/, EventArgs* /*e*/) {}
    virtual void LogStopped(ProfilerEventInterface* /*sender*/, EventArgs* /*e*/) {}
    // Never raised.
    virtual void Reserved3() {}
    virtual void Reserved4() {}
    virtual void PageLogLoaded(ProfilerEventInterface* /*sender*/, const LogDirectoryInfo& /*info*/) {}
    virtual void AllReset(ProfilerEventInterface* /*sender*/, EventArgs* /*args*/) {}
    virtual void RequestFromCommand(RequestEventType /*eventType*/, std::vector<void*> /*parameters*/) {}
    // Raised on the logging thread with the objects stored since the last call.
    virtual void StackedLogObjects(const std::vector<Objects::CommandBaseObjectPtr>& /*objs*/) {}
    // The objects of the first 20 s of a stored log being opened.
    virtual void LoadLogObjects(const LogDirectoryInfo& /*info*/,
                                const std::vector<Objects::CommandBaseObjectPtr>& /*objs*/)
    {
    }
};

} // namespace Qivx::Zel2::Profiler
