#include "runtime/log/QivKestoMonitorLoc.h"

#include <atomic>

// Constant-initialised, so it is ready before any code of main runs.
constinit QivKestoMonitorLoc QivKestoMonitorGlobalContext;

namespace {

constinit std::atomic<QivKestoMonitorLoc*> currentContext{nullptr};

} // namespace

bool qivKestoMonitor_InitializeContext()
{
    QivKestoMonitorLoc* none = nullptr;
    return currentContext.compare_exchange_strong(none, &QivKestoMonitorGlobalContext);
}

void qivKestoMonitor_FinalizeContext() { currentContext.store(nullptr); }

QivKestoMonitorLoc* qivKestoMonitor_GetContext() { return currentContext.load(); }
