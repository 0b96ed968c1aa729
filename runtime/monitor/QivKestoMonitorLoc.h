#pragma once

#include "runtime/monitor/QivKestoMonitor.h"

using QivKestoSocketHandle = int;
inline constexpr QivKestoSocketHandle QivKestoInvalidSocket = -1;

// One connection of the monitor to a tool on the other side.
struct QivKestoMonitorTargetConnector {
    QivKestoSocketHandle socket = QivKestoInvalidSocket;
    unsigned long long sentBytes = 0;
    unsigned long long receivedBytes = 0;
};

// The monitor's context. The process has one, built before main: its
// construction only sets initial values (no memory, socket or thread is
// acquired) and its destruction releases nothing, so it can exist from
// static initialisation to exit without ordering concerns.
class QivKestoMonitorLoc : public QivKestoMonitor {
public:
    constexpr QivKestoMonitorLoc() = default;

    QivKestoMonitorTargetConnector targetConnectors[2];
    void* workArea = nullptr;
    unsigned long long workSize = 0;
    unsigned long long sentPacketCount = 0;
    int serverThread = -1;
    int captureRackId = -1;
};

// The process's one monitor context.
extern QivKestoMonitorLoc QivKestoMonitorGlobalContext;

// Makes the global context the current monitor context; false, changing
// nothing, while a context is current.
bool qivKestoMonitor_InitializeContext();
// Leaves no current context.
void qivKestoMonitor_FinalizeContext();
// The current context, or null.
QivKestoMonitorLoc* qivKestoMonitor_GetContext();
