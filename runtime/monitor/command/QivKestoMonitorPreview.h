#pragma once

#include <cstdint>

// The monitor's preview: a tool sets up a runtime of its own through
// preview commands (kind 26), uploads its configuration and cue sheets, and
// drives players on it. The state lives here, apart from the monitor's
// context; every entry is serialised by one lock.

class QivKestoMonitorLoc;
class QivKestoPacketReader;

namespace Qivx::Platform {
class AudioOutputDevice;
}

// How the runtime treats a command code.
enum class QivKestoPreviewCommandState : std::int32_t {
    Executed,
    // This runtime has no handler for it at all.
    NoHandler,
    Unknown,
};
QivKestoPreviewCommandState qivKestoMonitor_GetPreviewCommandState(std::uint16_t code);

// Kind 26. `fromSocket`: the packet came from a remote peer, which may not
// make this process call an address it names.
int qivKestoMonitor_ExecutePreviewCommand(QivKestoMonitorLoc* monitor, const QivKestoPacketReader& packet,
                                          bool fromSocket);
// Upload begin packets and chunks (kinds 49 to 91); answered by kind 41.
int qivKestoMonitor_ExecuteUpload(QivKestoMonitorLoc* monitor, const QivKestoPacketReader& packet);
bool qivKestoMonitor_IsPreviewSetUp();
// The thread model the preview runtime runs with; -1 when none is set up.
std::int32_t qivKestoMonitor_GetPreviewThreadModel();
void qivKestoMonitor_TearDownPreview(QivKestoMonitorLoc* monitor);
// The end of a peer's session: its preview goes, one that the program the
// runtime is linked into set up (its own runtime) stays. `socketPeer`: the
// peer on the monitor's socket, else the program itself.
void qivKestoMonitor_EndPeerPreview(QivKestoMonitorLoc* monitor, bool socketPeer);
// The device the preview's runtime plays into (not owned). With none the
// set-up opens the one QIV_AUDIO_OUT names, and fails when that names none.
void qivKestoMonitor_SetPreviewDevice(Qivx::Platform::AudioOutputDevice* device);
Qivx::Platform::AudioOutputDevice* qivKestoMonitor_GetPreviewDevice();
// Writes the state of the preview's players (kind 61).
void qivKestoMonitor_WritePlayerStates();
