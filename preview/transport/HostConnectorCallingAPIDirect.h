#pragma once

#include "preview/transport/HostConnector.h"

#include <cstdint>

// The host connector for the runtime linked into this program: every packet
// is executed by the monitor on the calling thread, and the monitor's
// outgoing packets are read from its send ring buffer. Cue sheets, wave
// banks, rack speaker mappings and note-on players may also be reached by
// direct calls.
class HostConnectorCallingAPIDirect final : public HostConnector {
public:
    explicit HostConnectorCallingAPIDirect(const HostConnectorConfig& config);
    ~HostConnectorCallingAPIDirect() override;

    // The connector of the process, null when none exists.
    static HostConnectorCallingAPIDirect* Instance();

    bool IsConnected() override;
    bool Connect() override;
    void Disconnect() override {}
    bool Send(std::uint16_t, const void*, std::int64_t) override { return true; }

    // In any mode other than 0 the first three send their packet forms.
    std::uint32_t SendCueSheetDataDirect(std::int64_t size, const void* data, std::uint32_t itemId);
    bool ReleaseCueSheetDataDirect(std::uint32_t itemId);
    bool AttachWaveBankDirect(std::uint32_t itemId, const char* path, const char* name);
    // The speaker mapping of the preview rack of the type (others: rack
    // 0), 3135 when the rack does not exist.
    bool GetRackSpeakerMappingDirect(std::int32_t rackType, std::int32_t* mapping);
    // Has the runtime make the player's note-on player and keeps its handle
    // in the player item; false in other modes, or when the item or the
    // note-on player is missing.
    bool CreateNoteOnPlayerDirect(std::uint32_t player);
    // On the note-on player of a player item; false when the item or its
    // handle is missing. NoteOnDirect gives the playback id for the key.
    std::int32_t NoteOnDirect(std::uint32_t player, std::int32_t key, std::int32_t velocity);
    bool NoteOffDirect(std::uint32_t player, std::int32_t key);
    bool SetNoteOnCueSheetDirect(std::uint32_t player, std::uint32_t dataItemId);
    bool ClearNoteOnCueSheetDirect(std::uint32_t player);
    bool ControlChangeDirect(std::uint32_t player, std::int32_t control, std::int32_t value);
    bool SetNoteOnControlsDirect(std::uint32_t player, std::int32_t value, float level);
    bool PitchBendDirect(std::uint32_t player, std::int32_t value);
    bool ProgramChangeDirect(std::uint32_t player, std::int32_t program);

protected:
    bool Initialize() override;
    // Detaches the peer and lets the monitor tear the preview down while
    // the cue sheets' bytes still exist.
    void PrepareEnd() override;
    void EndTransport() override;

private:
    void* NoteOnPlayer(std::uint32_t player);

    QivList ownedData_;
};
