#pragma once

#include "preview/transport/QivList.h"
#include "runtime/base/QivCs.h"

#include <cstdint>

// What a host connector created on its peer (players, voice pools, cue
// sheets uploaded or requested), and the TAVEN auto-modulation values the
// peer reports.

enum class QivKestoPreviewItemKind : std::int32_t {
    VoicePool = 1,
    Player = 2,
    Data = 3,
};

class QivKestoPreviewItem : public QivListItem {
public:
    // A new item with the next id of its kind; null when it cannot be made.
    static QivKestoPreviewItem* Create(QivKestoPreviewItemKind kind);
    // The id the next item of the kind would take, for tests that start a
    // counter near its end.
    static void SetCounterForTest(QivKestoPreviewItemKind kind, std::uint32_t value);

    QivKestoPreviewItemKind kind = QivKestoPreviewItemKind::Data;
    std::uint8_t guid[16] = {};
    std::uint32_t id = 0;
    // Players: 0 stopped, 1 a source was set or a start sent, 2 playing.
    std::int32_t status = 0;
    // Players: the state reports that the peer still owed for earlier
    // commands when a start was sent; those reports predate the start.
    std::int64_t reportsBeforeStart = 0;
    std::int32_t playingTime = 0;
    // In process: a data item's cue-sheet handle, a player's note-on player.
    void* handle = nullptr;
    std::uint32_t poolId = 0;
    std::uint32_t playerId = 0;
    std::uint32_t dataId = 0;
};

class QivKestoExMonitor_AutoModulationControl : public QivListItem {
public:
    // A new entry with value 0 and a zero GUID; null when its lock cannot be
    // made.
    static QivKestoExMonitor_AutoModulationControl* Create();

    void Release() override;
    void Unlock();
    ~QivKestoExMonitor_AutoModulationControl() override = default;
    bool Initialize() override;
    void Finalize() override;

    // The bits of the float "Taven Control".
    std::uint32_t value = 0;
    std::uint8_t guid[16] = {};

private:
    alignas(8) unsigned char lockArea_[QIV_CS_WORK_SIZE] = {};
    QivCs* lock_ = nullptr;
};
