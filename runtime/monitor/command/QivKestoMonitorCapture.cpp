#include "runtime/monitor/command/QivKestoMonitorCapture.h"

#include "runtime/base/QivErr.h"
#include "runtime/fs/QivFs.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/mixer/QivKestoBounce.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivSvm.h"

#include <bitset>
#include <mutex>

int qivKestoMonitor_ExecuteFsCommand(QivKestoMonitorLoc* m, std::uint16_t code, const std::int32_t* numLoaders)
{
    if (code == QIVKESTO_FS_CODE_TEAR_DOWN) {
        qivKestoMonitor_FinalizeFs(m);
        return 1;
    }
    if (code != QIVKESTO_FS_CODE_SET_UP) {
        if (!m->fsSetUp) {
            qivKestoMonitor_SendClosePackets();
            return 0;
        }
        return 1;
    }
    if (m->fsSetUp)
        return 1;
    const std::int32_t loaders = numLoaders != nullptr ? *numLoaders : 0;
    // The count comes from a packet: it must not overflow the work-size
    // request nor ask for an absurd file system.
    if (loaders < 0 || loaders > QIVKESTO_MONITOR_FS_MAX_COUNT - QIVKESTO_MONITOR_FS_BASE_COUNT) {
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR, "E2026121701:NumLoaders (%d) of the file-system command must be 0 to %d.",
                       loaders, QIVKESTO_MONITOR_FS_MAX_COUNT - QIVKESTO_MONITOR_FS_BASE_COUNT);
        return 1;
    }
    const std::int32_t n = loaders + QIVKESTO_MONITOR_FS_BASE_COUNT;
    QivFsConfig config;
    config.threadModel = 0;
    config.numBinders = n;
    config.numLoaders = n;
    config.numGroupLoaders = 2;
    config.numStdioHandles = 16;
    config.numInstallers = 0;
    config.numBinds = n;
    config.numFiles = 16;
    config.maxPath = 256;
    config.version = -1;
    config.versionString = "2.87.31";
    config.enableCrcCheck = 0;
    m->fsCount = n;
    std::int32_t size = 0;
    if (qivFs_CalculateWorkSizeForLibrary(&config, &size) != 0 || size <= 0)
        return 1;
    void* work = qivKesto_Allocate(std::uint64_t(size));
    if (work == nullptr)
        return 1;
    if (qivFs_InitializeLibrary(&config, work, size) != 0) {
        qivKesto_Free(work);
        return 1;
    }
    m->fsWork = work;
    // The server's steps drive the file system under the server lock.
    qivKesto_EnterServerLock();
    m->fsSetUp = true;
    qivKesto_LeaveServerLock();
    return 1;
}

namespace {

// The racks whose capture a peer started: a preview's end ends them.
std::mutex gCapturesLock;
std::bitset<256> gCaptures;

bool IsCaptureRack(std::int32_t rackId) { return rackId >= 0 && rackId < static_cast<std::int32_t>(gCaptures.size()); }

} // namespace

void qivKestoMonitor_StartCapture(const char* path, std::int32_t channels, std::int32_t rackId)
{
    // A rack that records already (the application's own capture) is not
    // this command's.
    const bool idle = qivKestoKsr_GetRackOutputHook(rackId) == nullptr;
    qivKestoBounce_StartRecording(rackId, path, channels);
    if (idle && IsCaptureRack(rackId) && qivKestoKsr_GetRackOutputHook(rackId) != nullptr) {
        std::lock_guard<std::mutex> guard(gCapturesLock);
        gCaptures.set(static_cast<std::size_t>(rackId));
    }
}

void qivKestoMonitor_StopCapture(std::int32_t rackId)
{
    qivKestoBounce_StopRecording(rackId);
    if (IsCaptureRack(rackId)) {
        std::lock_guard<std::mutex> guard(gCapturesLock);
        gCaptures.reset(static_cast<std::size_t>(rackId));
    }
}

void qivKestoMonitor_EndCaptures()
{
    std::bitset<256> captures;
    {
        std::lock_guard<std::mutex> guard(gCapturesLock);
        captures = gCaptures;
        gCaptures.reset();
    }
    for (std::size_t rack = 0; rack < captures.size(); ++rack)
        if (captures.test(rack))
            qivKestoBounce_StopRecording(static_cast<std::int32_t>(rack));
}

void qivKestoMonitor_ExecuteFsServer(QivKestoMonitorLoc* m)
{
    // The file system's step is one server execution; inside an execution
    // it is that execution itself, and starting another one from there
    // would recurse (no server thread) or keep the thread awake for ever.
    if (m != nullptr && m->fsSetUp && qivSvm_IsExecuting() == 0)
        qivFs_ExecuteMain();
}

void qivKestoMonitor_FinalizeFs(QivKestoMonitorLoc* m)
{
    if (m == nullptr || !m->fsSetUp)
        return;
    // No server step drives it from here on.
    qivKesto_EnterServerLock();
    m->fsSetUp = false;
    qivKesto_LeaveServerLock();
    qivFs_FinalizeLibrary();
    qivKesto_Free(m->fsWork);
    m->fsWork = nullptr;
    m->fsCount = 0;
}
