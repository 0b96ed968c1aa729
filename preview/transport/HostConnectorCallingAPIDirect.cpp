#include "preview/transport/HostConnectorCallingAPIDirect.h"

#include "runtime/base/QivCs.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoMonitorInGame.h"
#include "runtime/playback/player/QivKestoExNoteOnPlayer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<HostConnectorCallingAPIDirect*> gDirectConnector{nullptr};

// A data item's own copy of the cue-sheet bytes, which must outlive the
// loaded cue sheet.
class OwnedData : public QivListItem {
public:
    ~OwnedData() override { std::free(bytes); }
    void* bytes = nullptr;
};

// The runtime's racks for the preview rack types 1 to 5 (Ambisonic, 7.1.4,
// object-based, fallback, pass-through); asking reports nothing.
std::int32_t PreviewRackId(std::int32_t rackType)
{
    switch (rackType) {
    case 1: return qivKestoExKsr_GetAmbisonicsRackId(0);
    case 2: return qivKestoExKsr_Get714RackId(0);
    case 3: return qivKestoExKsr_GetObjectBasedAudioRackId(0);
    case 4: return qivKestoExKsr_GetFallbackRackId(0);
    case 5: return qivKestoExKsr_GetPassThroughRackId(0);
    default: return -1;
    }
}

// The speaker-mapping code of a rack's channel configuration.
std::int32_t SpeakerMappingOf(std::int32_t configuration)
{
    switch (configuration) {
    case 1: return 4;
    case 2: return 3;
    case 3: return 3087;
    case 4: return 3135;
    case 5: return 789519;
    case 6: return 789567;
    case 7: return 212031;
    case 8: return 63126591;
    case 9: return 0x7F000001;
    case 10: return 0x7F000002;
    case 11: return 0x7F000003;
    default: return 0;
    }
}

constexpr std::int32_t kMissingRackMapping = 3135;

} // namespace

HostConnectorCallingAPIDirect::HostConnectorCallingAPIDirect(const HostConnectorConfig& config) : HostConnector(config)
{
}

HostConnectorCallingAPIDirect::~HostConnectorCallingAPIDirect() = default;

HostConnectorCallingAPIDirect* HostConnectorCallingAPIDirect::Instance() { return gDirectConnector.load(); }

bool HostConnectorCallingAPIDirect::Initialize()
{
    if (!HostConnector::Initialize())
        return false;
    gDirectConnector.store(this);
    return true;
}

bool HostConnectorCallingAPIDirect::IsConnected()
{
    const bool connected = gDirectConnector.load() != nullptr;
    connected_ = connected;
    return connected;
}

bool HostConnectorCallingAPIDirect::Connect()
{
    if (monitor_ != nullptr)
        monitor_->SetPeerDetached(0);
    connected_ = true;
    return true;
}

void HostConnectorCallingAPIDirect::PrepareEnd()
{
    HostConnectorCallingAPIDirect* self = this;
    gDirectConnector.compare_exchange_strong(self, nullptr);
    // The preview's cue sheets go with the runtime's preview, before the
    // items that hold their bytes are released.
    if (monitor_ != nullptr) {
        monitor_->SetPeerDetached(1);
        monitor_->TearDownPreview();
    }
}

std::uint32_t HostConnectorCallingAPIDirect::SendCueSheetDataDirect(std::int64_t size, const void* data,
                                                                  std::uint32_t itemId)
{
    if (config_.mode != 0)
        return SendCueSheetData(size, data, itemId);
    if (data == nullptr || size <= 0)
        return 0;
    QivKestoPreviewItem* item = QivKestoPreviewItem::Create(QivKestoPreviewItemKind::Data);
    auto* owned = new OwnedData;
    owned->bytes = std::malloc(static_cast<std::size_t>(size));
    if (item == nullptr || owned->bytes == nullptr) {
        if (item != nullptr)
            item->Release();
        owned->Release();
        return 0;
    }
    std::memcpy(owned->bytes, data, static_cast<std::size_t>(size));
    QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(owned->bytes, size, nullptr, nullptr, nullptr, 0);
    if (kcb == nullptr) {
        item->Release();
        owned->Release();
        return 0;
    }
    item->handle = kcb;
    const std::uint32_t id = item->id;
    qivCs_Enter(stateLock_);
    dataItems_.Append(item);
    ownedData_.Append(owned);
    qivCs_Leave(stateLock_);
    return id;
}

bool HostConnectorCallingAPIDirect::ReleaseCueSheetDataDirect(std::uint32_t itemId)
{
    if (config_.mode != 0)
        return ReleaseCueSheetData(itemId);
    qivCs_Enter(stateLock_);
    QivKestoPreviewItem* item = FindItem(dataItems_, itemId);
    auto* kcb = item != nullptr ? static_cast<QivKestoExKcbHn>(item->handle) : nullptr;
    if (item != nullptr)
        item->handle = nullptr;
    qivCs_Leave(stateLock_);
    // No item releases no handle, which the runtime reports.
    qivKestoExKcb_Release(kcb);
    return true;
}

bool HostConnectorCallingAPIDirect::AttachWaveBankDirect(std::uint32_t itemId, const char* path, const char* name)
{
    if (config_.mode != 0)
        return AttachWaveBank(itemId, path, name);
    qivCs_Enter(stateLock_);
    QivKestoPreviewItem* item = FindItem(dataItems_, itemId);
    auto* kcb = item != nullptr ? static_cast<QivKestoExKcbHn>(item->handle) : nullptr;
    qivCs_Leave(stateLock_);
    if (kcb == nullptr)
        return false;
    qivKestoExKcb_AttachKwbFile(kcb, nullptr, path, name, nullptr, 0);
    return true;
}

bool HostConnectorCallingAPIDirect::GetRackSpeakerMappingDirect(std::int32_t rackType, std::int32_t* mapping)
{
    if (config_.mode != 0)
        return false;
    const std::int32_t rack = rackType >= 1 && rackType <= 5 ? PreviewRackId(rackType) : 0;
    const bool exists = rack >= 0 && qivKestoKsr_IsInitialized() && qivKestoKsr_GetRack(rack) != nullptr;
    if (mapping != nullptr)
        *mapping = exists ? SpeakerMappingOf(qivKestoKsr_GetRackLayoutCode(rack)) : kMissingRackMapping;
    return true;
}

bool HostConnectorCallingAPIDirect::CreateNoteOnPlayerDirect(std::uint32_t player)
{
    if (config_.mode != 0 || !CreatePlayerNoteOn(player))
        return false;
    void* handle = qivKestoMonitor_GetPreviewNoteOnPlayer(player);
    return handle != nullptr && SetPlayerNoteOnHandle(player, handle);
}

void* HostConnectorCallingAPIDirect::NoteOnPlayer(std::uint32_t player)
{
    if (config_.mode != 0)
        return nullptr;
    qivCs_Enter(stateLock_);
    QivKestoPreviewItem* item = FindItem(players_, player);
    void* handle = item != nullptr ? item->handle : nullptr;
    qivCs_Leave(stateLock_);
    return handle;
}

std::int32_t HostConnectorCallingAPIDirect::NoteOnDirect(std::uint32_t player, std::int32_t key, std::int32_t velocity)
{
    auto* noteOn = static_cast<QivKestoExNoteOnPlayerHn>(NoteOnPlayer(player));
    if (noteOn == nullptr)
        return -1;
    qivKestoExNoteOnPlayer_NoteOn(noteOn, static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(velocity));
    return static_cast<std::int32_t>(qivKestoExNoteOnPlayer_GetPlaybackId(noteOn, static_cast<std::uint32_t>(key)));
}

bool HostConnectorCallingAPIDirect::NoteOffDirect(std::uint32_t player, std::int32_t key)
{
    auto* noteOn = static_cast<QivKestoExNoteOnPlayerHn>(NoteOnPlayer(player));
    if (noteOn == nullptr)
        return false;
    qivKestoExNoteOnPlayer_NoteOff(noteOn, static_cast<std::uint32_t>(key));
    return true;
}

bool HostConnectorCallingAPIDirect::SetNoteOnCueSheetDirect(std::uint32_t player, std::uint32_t dataItemId)
{
    auto* noteOn = static_cast<QivKestoExNoteOnPlayerHn>(NoteOnPlayer(player));
    if (noteOn == nullptr)
        return false;
    qivCs_Enter(stateLock_);
    QivKestoPreviewItem* item = FindItem(dataItems_, dataItemId);
    auto* kcb = item != nullptr ? static_cast<QivKestoExKcbHn>(item->handle) : nullptr;
    qivCs_Leave(stateLock_);
    if (item == nullptr)
        return false;
    // A cue sheet sent as packets is the monitor's.
    if (kcb == nullptr)
        kcb = qivKestoMonitor_GetPreviewKcb(dataItemId);
    qivKestoExNoteOnPlayer_SetCueSheet(noteOn, kcb);
    return true;
}

bool HostConnectorCallingAPIDirect::ClearNoteOnCueSheetDirect(std::uint32_t player)
{
    auto* noteOn = static_cast<QivKestoExNoteOnPlayerHn>(NoteOnPlayer(player));
    if (noteOn == nullptr)
        return false;
    qivKestoExNoteOnPlayer_SetCueSheet(noteOn, nullptr);
    return true;
}

bool HostConnectorCallingAPIDirect::ControlChangeDirect(std::uint32_t player, std::int32_t control, std::int32_t value)
{
    auto* noteOn = static_cast<QivKestoExNoteOnPlayerHn>(NoteOnPlayer(player));
    if (noteOn == nullptr)
        return false;
    qivKestoExNoteOnPlayer_ControlChange(noteOn, control, value);
    qivKestoExNoteOnPlayer_Update(noteOn);
    return true;
}

bool HostConnectorCallingAPIDirect::SetNoteOnControlsDirect(std::uint32_t player, std::int32_t value, float level)
{
    auto* noteOn = static_cast<QivKestoExNoteOnPlayerHn>(NoteOnPlayer(player));
    if (noteOn == nullptr)
        return false;
    qivKestoExNoteOnPlayer_ControlChange(noteOn, qivKestoExNoteOnPlayer_GetFirstPresetControl(), value);
    qivKestoExNoteOnPlayer_ControlChange(noteOn, qivKestoExNoteOnPlayer_GetSecondPresetControl(),
                                         static_cast<std::int32_t>(level * 127.0F));
    qivKestoExNoteOnPlayer_Update(noteOn);
    return true;
}

bool HostConnectorCallingAPIDirect::PitchBendDirect(std::uint32_t player, std::int32_t value)
{
    auto* noteOn = static_cast<QivKestoExNoteOnPlayerHn>(NoteOnPlayer(player));
    if (noteOn == nullptr)
        return false;
    qivKestoExNoteOnPlayer_PitchBend(noteOn, value);
    qivKestoExNoteOnPlayer_Update(noteOn);
    return true;
}

bool HostConnectorCallingAPIDirect::ProgramChangeDirect(std::uint32_t player, std::int32_t program)
{
    auto* noteOn = static_cast<QivKestoExNoteOnPlayerHn>(NoteOnPlayer(player));
    if (noteOn == nullptr)
        return false;
    qivKestoExNoteOnPlayer_ProgramChange(noteOn, program);
    return true;
}

void HostConnectorCallingAPIDirect::EndTransport()
{
    HostConnectorCallingAPIDirect* self = this;
    gDirectConnector.compare_exchange_strong(self, nullptr);
    qivCs_Enter(stateLock_);
    while (QivListItem* owned = ownedData_.Head()) {
        ownedData_.Remove(owned);
        owned->Release();
    }
    qivCs_Leave(stateLock_);
}
