#pragma once

#include "runtime/monitor/QivKestoMonitorPacket.h"

#include <cstdint>

// The monitor's file-system and capture commands: a file system the monitor
// owns (so that a tool can make the runtime read files when the
// application set none up), and the capture of a rack into a wave file.

class QivKestoMonitorLoc;

inline constexpr std::uint16_t QIVKESTO_FS_CODE_SET_UP = 5000;
inline constexpr std::uint16_t QIVKESTO_FS_CODE_TEAR_DOWN = 5001;

// Binders, loaders and binds beyond the packet's loader count.
inline constexpr std::int32_t QIVKESTO_MONITOR_FS_BASE_COUNT = 96;
inline constexpr std::int32_t QIVKESTO_MONITOR_FS_MAX_COUNT = 4096;

// `numLoaders` is null when the packet has none. The result of the command.
int qivKestoMonitor_ExecuteFsCommand(QivKestoMonitorLoc* monitor, std::uint16_t code, const std::int32_t* numLoaders);
void qivKestoMonitor_StartCapture(const char* path, std::int32_t channels, std::int32_t rackId);
void qivKestoMonitor_StopCapture(std::int32_t rackId);
// Stops the captures the commands started, for the end of a preview.
void qivKestoMonitor_EndCaptures();
// The monitor's server step and teardown.
void qivKestoMonitor_ExecuteFsServer(QivKestoMonitorLoc* monitor);
void qivKestoMonitor_FinalizeFs(QivKestoMonitorLoc* monitor);
