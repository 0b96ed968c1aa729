// The monitor's start and stop: the connection of runtime/log/ with the
// commands of this folder installed, and the monitor's part of every server
// step (the file-system server, the performance and meter records).

#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "runtime/monitor/command/QivKestoMonitorCapture.h"
#include "runtime/monitor/command/QivKestoMonitorGrid.h"
#include "runtime/monitor/command/QivKestoMonitorMeters.h"
#include "runtime/monitor/command/QivKestoMonitorPreview.h"
#include "runtime/playback/player/QivKestoExSoundVoice.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoPerfMon.h"

namespace {

// The performance records' half-second grid.
QivKestoMonitorGrid gPerformanceGrid(500000); // microseconds

void LogStarted()
{
    gPerformanceGrid.Reset();
    qivKestoMonitor_ResetMeterRecords();
}

// While a peer on the socket logs and a performance monitor measures the
// server, on a half-second grid of time stamps a performance record with the
// CPU load, the voices in use and the server's times. Without one there is
// nothing to report, which is no fault.
void WritePerformanceRecord()
{
    constexpr std::uint16_t kPerformanceCode = QIVKESTO_LOG_CODE_BASE + 138;
    QivKestoMonitorLoc* m = qivKestoExMonitor_GetMonitor();
    if (m == nullptr || m->inProcess || !m->logging.load() || !m->serverPeer.load() || !qivKestoPerfMon_IsAttached())
        return;
    const std::uint64_t now = qivKestoLog_GetTimeStamp();
    if (!gPerformanceGrid.IsDue(now))
        return;
    gPerformanceGrid.Advance(now);
    QivKestoPerformanceInfo perf{};
    qivKestoPerfMon_GetPerformanceInfo(&perf);
    const float load = perf.average_server_interval != 0
                           ? 100.0F * static_cast<float>(perf.average_server_time) /
                                 static_cast<float>(perf.average_server_interval)
                           : 0.0F;
    const std::int32_t voices = qivKestoSoundVoice_GetNumAllocated();
    const float averageTime = static_cast<float>(perf.average_server_time);
    const float averageInterval = static_cast<float>(perf.average_server_interval);
    const float maxTime = static_cast<float>(perf.max_server_time);
    const float maxInterval = static_cast<float>(perf.max_server_interval);
    const QivKestoLogParam params[] = {{QIVKESTO_PARAM_CPU_LOAD, &load},
                                       {QIVKESTO_PARAM_NUM_USED_VOICES, &voices},
                                       {QIVKESTO_PARAM_AVERAGE_SERVER_TIME, &averageTime},
                                       {QIVKESTO_PARAM_AVERAGE_SERVER_INTERVAL, &averageInterval},
                                       {QIVKESTO_PARAM_MAX_SERVER_TIME, &maxTime},
                                       {QIVKESTO_PARAM_MAX_SERVER_INTERVAL, &maxInterval}};
    qivKestoLog_WritePacket(QIVKESTO_PACKET_PERFORMANCE, 0, now, kPerformanceCode, 0, qivThread_GetCurrentId(), params,
                            6);
}

// The monitor's part of every server step.
void MonitorServerStep(void*)
{
    qivKestoMonitor_ExecuteFsServer(qivKestoExMonitor_GetMonitor());
    WritePerformanceRecord();
    QivKestoMonitorLoc* m = qivKestoExMonitor_GetMonitor();
    if (m != nullptr && !m->inProcess && m->logging.load() && m->serverPeer.load())
        qivKestoMonitor_WriteMeterRecords(qivKestoLog_GetTimeStamp());
}

constexpr QivKestoMonitorCommandTable kCommands{
    qivKestoMonitor_ExecutePreviewCommand,
    qivKestoMonitor_ExecuteUpload,
    qivKestoMonitor_EndPeerPreview,
    qivKestoMonitor_TearDownPreview,
    qivKestoMonitor_WritePlayerStates,
    qivKestoMonitor_ExecuteFsCommand,
    qivKestoMonitor_FinalizeFs,
    qivKestoMonitor_StartCapture,
    qivKestoMonitor_StopCapture,
    LogStarted,
};

} // namespace

bool qivKestoExMonitor_Initialize(const QivKestoExMonitorConfig* config, void* work, std::size_t workSize,
                                  bool inProcess)
{
    if (!qivKestoMonitor_InitializeConnection(config, work, workSize, inProcess, &kCommands))
        return false;
    qivKesto_AddServerStep(MonitorServerStep, nullptr);
    return true;
}

void qivKestoExMonitor_Finalize()
{
    qivKesto_RemoveServerStep(MonitorServerStep, nullptr);
    qivKestoMonitor_FinalizeConnection();
}
