#pragma once

#include <cstdint>

// In-game preview, the game's side: the runtime of a running game asks the
// connected tool for fresh binaries (the KCF with kind 87, a cue sheet's
// KCB with kind 73), receives them as uploads (kinds 89/91 and 75/77,
// which the monitor loads) and learns the tool's answers (kinds 88 and
// 74; 114 when the tool is busy with another request). A released cue
// sheet is reported with kind 79.

struct QivKestoExKcbObj;
struct QivKestoExNoteOnPlayerObj;

struct QivKestoExMonitorKcfRequest {
    // The bytes the game reserved for the KCF.
    std::int32_t size = 0;
    std::int32_t numCategories = -1;
    // The name of the KCF the game loaded; may be empty.
    const char* name = "";
    std::int32_t requestId = 0;
    std::uint32_t targetId = 0;
};

struct QivKestoExMonitorKcbRequest {
    std::int32_t size = 0;
    const std::uint8_t* guid = nullptr; // 16 bytes
    const char* name = "";
    // -1 marks data embedded in the game that cannot be replaced.
    std::int32_t requestId = 0;
    std::uint32_t targetId = 0;
    std::int32_t numStreamKwb = 0;
};

struct QivKestoExMonitorReply {
    std::uint16_t kind = 0; // 88 KCF, 74 KCB, 114 busy
    std::int32_t requestId = 0;
    std::int32_t result = 0;
    // For a KCB: the item under which the tool sent it (0 when none came).
    std::uint32_t item = 0;
};

// False when no tool is connected or the packet does not fit.
bool qivKestoExMonitor_RequestKcf(const QivKestoExMonitorKcfRequest& request);
bool qivKestoExMonitor_RequestKcb(const QivKestoExMonitorKcbRequest& request);
bool qivKestoExMonitor_ReleaseKcb(std::uint32_t item, const std::uint8_t* guid);
// The oldest answer not taken yet; false when none waits.
bool qivKestoExMonitor_TakeReply(QivKestoExMonitorReply* reply);

// The monitor's side: a reply packet arrived (kinds 74, 88, 114); a
// requested KCB's upload began for an item.
void qivKestoMonitor_RecordReply(std::uint16_t kind, std::int32_t requestId, std::int32_t result);
void qivKestoMonitor_RecordRequestedItem(std::int32_t requestId, std::uint32_t item);
// The cue sheet the monitor loaded for an item; null when none.
QivKestoExKcbObj* qivKestoMonitor_GetPreviewKcb(std::uint32_t item);
// The note-on player the monitor made for a player (command 1077); null
// when none.
QivKestoExNoteOnPlayerObj* qivKestoMonitor_GetPreviewNoteOnPlayer(std::uint32_t player);
