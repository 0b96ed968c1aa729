#include "preview/transport/HostConnector.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivDelegate.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivTimer.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int32_t kLogCopySize = 2048;
constexpr std::int32_t kMaxAutoModulations = 1024;
constexpr std::uint64_t kAutoModulationPauseUs = 10000000;
// The only protocol a peer may speak, and the first that sends its version
// text with the reply.
constexpr std::uint32_t kVersionWithText = 0x00910000;
constexpr std::uint32_t kOldestNewPeer = 0x00FFFFFF;
const std::uint8_t kNoGuid[16] = {};

// Which layout fields of a kind read by position lie inside the packet.
bool Holds(const QivKestoPacketReader& reader, std::int64_t end) { return reader.End() >= end; }

std::uint64_t NowUs()
{
    const std::uint64_t frequency = qivTimer_GetFrequency();
    const std::uint64_t count = qivTimer_GetCount();
    return frequency == 0 ? 0 : count / frequency * 1000000 + count % frequency * 1000000 / frequency;
}

// A text item into a name buffer of 256 bytes, cut and ended at its NUL.
void CopyName(char* name, const QivKestoPacketItem& item)
{
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(item.bytes), 255);
    const void* nul = std::memchr(item.value, 0, n);
    if (nul != nullptr)
        n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - item.value);
    std::memcpy(name, item.value, n);
    name[n] = '\0';
}

struct StateGuard {
    explicit StateGuard(QivCs* lock) : lock(lock) { qivCs_Enter(lock); }
    ~StateGuard() { qivCs_Leave(lock); }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;
    QivCs* lock;
};

} // namespace

std::int32_t HostConnector::GetRackId(std::int32_t rackType) const
{
    if (rackType == 0)
        return 0;
    if (rackType >= 1 && rackType <= 5)
        return rackIds_[rackType].load();
    return -1;
}

bool HostConnector::GetBusLevel(std::int32_t rackType, std::int32_t bus, std::int32_t channel, float* peak, float* rms,
                                float* peakHold) const
{
    float values[3] = {};
    const bool inside = bus >= 0 && bus < 64 && channel >= 0 && channel < 16 && busLevels_ != nullptr;
    if (inside) {
        const std::int32_t block = rackType >= 1 && rackType <= 5 ? rackType : 0;
        StateGuard guard(stateLock_);
        std::memcpy(values, busLevels_[block].levels[bus][channel], sizeof values);
    }
    if (peak != nullptr)
        *peak = values[0];
    if (rms != nullptr)
        *rms = values[1];
    if (peakHold != nullptr)
        *peakHold = values[2];
    return inside;
}

float HostConnector::GetAutoModulationValue(const std::uint8_t* guid)
{
    if (guid == nullptr)
        return -1.0F;
    StateGuard guard(stateLock_);
    for (QivListItem* at = autoModulations_.Head(); at != nullptr; at = at->next) {
        auto* entry = static_cast<QivKestoExMonitor_AutoModulationControl*>(at);
        if (std::memcmp(entry->guid, guid, 16) == 0) {
            float value = 0.0F;
            std::memcpy(&value, &entry->value, sizeof value);
            return value;
        }
    }
    return -1.0F;
}

void HostConnector::ForwardPacket(const std::uint8_t* packet, std::int64_t size)
{
    LogRecordCallbackFunc callback = logRecordCallback_.load();
    if (!logging_ || callback == nullptr || size >= kLogCopySize)
        return;
    std::uint8_t copy[kLogCopySize] = {};
    std::memcpy(copy, packet, static_cast<std::size_t>(size));
    StateGuard guard(stateLock_);
    callback(GetConnectionId(), copy);
}

void HostConnector::ForwardIfOlderPeer(const std::uint8_t* packet, std::int64_t size)
{
    if (peerVersion_.load() <= kOldestNewPeer && logRecordSeen_)
        ForwardPacket(packet, size);
}

void HostConnector::DispatchPacket(std::uint8_t* packet, std::int64_t size)
{
    const QivKestoPacketReader reader(packet, size);
    if (!reader.Valid())
        return;
    const QivKestoPacketHeader& h = reader.Header();
    const std::uint32_t id = GetConnectionId();
    std::int64_t value = 0;
    switch (h.kind) {
    case QIVKESTO_PACKET_CLOSE: {
        if (PreviewCallbackFunc callback = previewCallback_.load())
            callback(id, DisconnectRequest, 0, 0, kNoGuid, 0, 0, "");
        StateGuard guard(stateLock_);
        ReleaseAllItems(dataItems_);
        return;
    }
    case QIVKESTO_PACKET_LOG_RECORD: {
        ForwardPacket(packet, size);
        if (h.category == 2) {
            char text[1024];
            const bool found = reader.Text(QIVKESTO_PARAM_ERROR_STRING, text, sizeof text);
            if (ErrorTextCallbackFunc callback = errorTextCallback_.load())
                callback(id, found ? text : nullptr);
        }
        logRecordSeen_ = true;
        return;
    }
    case QIVKESTO_PACKET_PERFORMANCE: {
        float load = 0.0F;
        if (reader.Float(QIVKESTO_PARAM_CPU_LOAD, &load))
            cpuLoad_ = load;
        if (reader.Integer(QIVKESTO_PARAM_NUM_USED_PLAYERS, &value))
            usedPlayers_ = static_cast<std::int32_t>(value);
        ForwardIfOlderPeer(packet, size);
        return;
    }
    case QIVKESTO_PACKET_PLAYBACK_STARTED:
    case QIVKESTO_PACKET_PLAYBACK_STATUS: {
        const bool status = h.kind == QIVKESTO_PACKET_PLAYBACK_STATUS;
        if (!Holds(reader, status ? 78 : 62))
            return;
        PlaybackEventRecord record;
        record.connectionId = id;
        record.event = 1;
        record.playbackId = qivKestoPacket_Be32(packet + 34);
        record.guid = packet + 40;
        record.context = qivKestoPacket_Be32(packet + 58) & 0x7FFFFFFFu;
        record.status = status ? qivKestoPacket_Be32(packet + 64) : 2;
        record.position = status ? qivKestoPacket_Be64(packet + 70) : h.timeStamp;
        StateGuard guard(stateLock_);
        if (PlaybackEventCallbackFunc callback = playbackEventCallback_.load())
            callback(record);
        return;
    }
    case QIVKESTO_PACKET_PLAYBACK_ENDED: {
        if (reader.End() > 55 && Holds(reader, 38)) {
            PlaybackEventRecord record;
            record.connectionId = id;
            record.event = 2;
            record.playbackId = qivKestoPacket_Be32(packet + 34);
            StateGuard guard(stateLock_);
            if (PlaybackEventCallbackFunc callback = playbackEventCallback_.load())
                callback(record);
        }
        ForwardIfOlderPeer(packet, size);
        return;
    }
    case QIVKESTO_PACKET_PLAYERS:
        OnPlayerStates(reader);
        return;
    case QIVKESTO_PACKET_AUTO_MODULATION:
        OnAutoModulation(reader);
        return;
    case QIVKESTO_PACKET_KCB_REQUEST:
        OnCueSheetRequest(reader);
        return;
    case QIVKESTO_PACKET_KCB_RELEASED: {
        std::uint8_t guid[16] = {};
        reader.Bytes16(QIVKESTO_PARAM_GUID, guid);
        const std::uint32_t item = h.targetId & 0x7FFFFFFFu;
        if (PreviewCallbackFunc callback = previewCallback_.load())
            callback(id, KcbReleased, 0, 0, guid, 0, static_cast<std::int32_t>(item), "");
        RemoveDataItem(item);
        return;
    }
    case QIVKESTO_PACKET_KCF_REQUEST:
        OnConfigurationRequest(packet, reader.Header().size);
        return;
    case QIVKESTO_PACKET_BUS_LEVELS:
        OnBusLevels(reader);
        return;
    case QIVKESTO_PACKET_RACK_CHANGE:
        OnRackNotice(reader);
        return;
    case QIVKESTO_PACKET_SEQUENCE_CALLBACK: {
        std::int64_t position = 0;
        std::int64_t callbackValue = 0;
        char text[256];
        const bool hasPosition = reader.Integer(QIVKESTO_PARAM_SEQUENCE_PLAYBACK_POSITION, &position);
        const bool hasValue = reader.Integer(QIVKESTO_PARAM_CALLBACK_VALUE, &callbackValue);
        const bool hasText = reader.Text(QIVKESTO_PARAM_CALLBACK_STRING, text, sizeof text);
        if (SequenceCallbackFunc callback = sequenceCallback_.load())
            callback(id, hasPosition ? position : 0, hasValue ? static_cast<std::int32_t>(callbackValue) : 0,
                     hasText ? text : nullptr);
        return;
    }
    case QIVKESTO_PACKET_TRACK_MUTE: {
        std::uint8_t guid[16] = {};
        std::int64_t track = 0;
        std::int64_t mute = 0;
        reader.Bytes16(QIVKESTO_PARAM_GUID, guid);
        reader.Integer(QIVKESTO_PARAM_TRACK_NO, &track);
        reader.Integer(QIVKESTO_PARAM_MUTE, &mute);
        StateGuard guard(stateLock_);
        if (TrackMuteCallbackFunc callback = trackMuteCallback_.load())
            callback(id, static_cast<std::uint16_t>(track), static_cast<std::uint8_t>(mute), guid);
        return;
    }
    case QIVKESTO_PACKET_PLAYBACK_INFO:
        OnPlaybackInformation(reader);
        return;
    case QIVKESTO_PACKET_STREAM_KWB:
        OnStreamWaveBank(reader);
        return;
    case QIVKESTO_PACKET_VERSION: {
        StateGuard guard(stateLock_);
        peerVersion_ = h.targetId;
        compatible_ = h.targetId == QIVKESTO_PROTOCOL_VERSION;
        if (h.targetId >= kVersionWithText)
            reader.Text(QIVKESTO_PARAM_VERSION_STRING, peerVersionText_, sizeof peerVersionText_);
        return;
    }
    default:
        // 41, 97, 112 and whatever else a peer sends carry nothing this
        // program uses.
        return;
    }
}

void HostConnector::OnPlayerStates(const QivKestoPacketReader& source)
{
    QivKestoPacketReader reader = source;
    reader.Rewind();
    StateGuard guard(stateLock_);
    QivKestoPacketItem item;
    std::uint32_t entryId = 0;
    std::int64_t status = 0;
    std::int64_t playingTime = 0;
    // Each entry ends with its GUID; the reader never leaves the packet.
    while (reader.Next(&item)) {
        switch (item.id) {
        case QIVKESTO_PARAM_ID: entryId = static_cast<std::uint32_t>(item.Unsigned()); break;
        case QIVKESTO_PARAM_STATUS: status = item.Signed(); break;
        case QIVKESTO_PARAM_PLAYING_TIME: playingTime = item.Signed(); break;
        case QIVKESTO_PARAM_GUID: {
            for (QivListItem* at = players_.Head(); at != nullptr; at = at->next) {
                auto* player = static_cast<QivKestoPreviewItem*>(at);
                if ((player->id | QIVKESTO_ITEM_BIT) != entryId)
                    continue;
                const bool stopped = status == 0 || status == 3;
                // A "stopped" written before the peer ran the player's start
                // says nothing of that start; any other state is the start's
                // own news, also when the count of owed reports is off.
                if (player->reportsBeforeStart > 0) {
                    if (stopped)
                        continue;
                    player->reportsBeforeStart = 0;
                }
                player->status = stopped ? 0 : 2;
                player->playingTime = static_cast<std::int32_t>(playingTime);
                std::memcpy(player->guid, item.value, 16);
            }
            entryId = 0;
            status = 0;
            playingTime = 0;
            break;
        }
        default: break;
        }
    }
    if (reportsOwed_ > 0)
        --reportsOwed_;
    for (QivListItem* at = players_.Head(); at != nullptr; at = at->next) {
        auto* player = static_cast<QivKestoPreviewItem*>(at);
        if (player->reportsBeforeStart > 0)
            --player->reportsBeforeStart;
    }
}

void HostConnector::OnAutoModulation(const QivKestoPacketReader& reader)
{
    std::uint8_t guid[16] = {};
    float control = 0.0F;
    const bool hasGuid = reader.Bytes16(QIVKESTO_PARAM_GUID, guid);
    const bool hasValue = reader.Float(QIVKESTO_PARAM_TAVEN_CONTROL, &control);
    StateGuard guard(stateLock_);
    const std::uint64_t now = NowUs();
    if (autoModulationSeen_ && now - lastAutoModulationUs_ > kAutoModulationPauseUs)
        ReleaseAllItems(autoModulations_);
    autoModulationSeen_ = true;
    lastAutoModulationUs_ = now;
    if (!hasGuid || !hasValue)
        return;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &control, sizeof bits);
    for (QivListItem* at = autoModulations_.Head(); at != nullptr; at = at->next) {
        auto* entry = static_cast<QivKestoExMonitor_AutoModulationControl*>(at);
        if (std::memcmp(entry->guid, guid, 16) == 0) {
            entry->value = bits;
            return;
        }
    }
    // A peer cannot grow the table without bound.
    if (autoModulations_.Count() >= kMaxAutoModulations)
        return;
    QivKestoExMonitor_AutoModulationControl* entry = QivKestoExMonitor_AutoModulationControl::Create();
    if (entry == nullptr)
        return;
    entry->value = bits;
    std::memcpy(entry->guid, guid, 16);
    autoModulations_.Append(entry);
}

bool HostConnector::NameTooLong(const QivKestoPacketReader& reader, std::size_t bufferSize)
{
    QivKestoPacketItem item;
    return reader.Find(QIVKESTO_PARAM_KCB_NAME, &item) && static_cast<std::size_t>(item.bytes) > bufferSize;
}

void HostConnector::OnCueSheetRequest(const QivKestoPacketReader& reader)
{
    if (previewCallback_.load() == nullptr)
        return;
    std::int64_t value = 0;
    const std::int32_t requestId =
        reader.Integer(QIVKESTO_PARAM_REQUEST_ID, &value) ? static_cast<std::int32_t>(value) : 0;
    qivCs_Enter(stateLock_);
    const bool busy = request_.open;
    if (!busy) {
        request_ = CueSheetRequest{};
        request_.open = true;
    }
    qivCs_Leave(stateLock_);
    if (busy) {
        // One request at a time: the second one is refused, not queued.
        const HostPacketItem item = HostPacketItem::Int(QIVKESTO_PARAM_REQUEST_ID, static_cast<std::uint32_t>(requestId));
        BuildAndSendPacket(QIVKESTO_PACKET_BUSY, 0, reader.Header().targetId, 0, 0, 0, item.Bytes(), 1, &item);
        return;
    }
    if (NameTooLong(reader, sizeof request_.name)) {
        // The game's text is its own input: a name that does not fit is
        // refused, never served under a name cut short.
        qivCs_Enter(stateLock_);
        request_ = CueSheetRequest{};
        qivCs_Leave(stateLock_);
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2025011540:A cue-sheet request names a binary longer than %d bytes; it is refused.",
                       static_cast<std::int64_t>(sizeof request_.name - 1));
        const HostPacketItem items[] = {
            HostPacketItem::Int(QIVKESTO_PARAM_REQUEST_ID, static_cast<std::uint32_t>(requestId)),
            HostPacketItem::Int(QIVKESTO_PARAM_RESULT, 0)};
        BuildAndSendPacket(QIVKESTO_PACKET_KCB_REPLY, 0, 0, 0, 0, 0, items[0].Bytes() + items[1].Bytes(), 2, items);
        return;
    }
    if (WaveBankInfoCallbackFunc callback = waveBankInfoCallback_.load())
        callback(GetConnectionId(), 0, "", kNoGuid);
    StateGuard guard(stateLock_);
    request_.size = reader.Integer(QIVKESTO_PARAM_SIZE, &value) ? static_cast<std::int32_t>(value) : 0;
    reader.Bytes16(QIVKESTO_PARAM_GUID, request_.guid);
    if (!reader.Text(QIVKESTO_PARAM_KCB_NAME, request_.name, sizeof request_.name))
        request_.name[0] = '\0';
    request_.requestId = requestId;
    request_.targetId = reader.Integer(QIVKESTO_PARAM_TARGET_ID, &value) ? static_cast<std::uint32_t>(value) : 0;
    request_.numStreamKwb = reader.Integer(QIVKESTO_PARAM_NUM_STREAM_KWB, &value) ? static_cast<std::int32_t>(value) : 0;
    request_.command = requestId == -1 ? NotInGameData : KcbRequest;
    request_.ready = request_.numStreamKwb <= 0;
}

void HostConnector::OnStreamWaveBank(const QivKestoPacketReader& reader)
{
    if (previewCallback_.load() == nullptr)
        return;
    StateGuard guard(stateLock_);
    if (!request_.open || request_.ready)
        return;
    std::uint8_t md5[16] = {};
    char name[256];
    reader.Bytes16(QIVKESTO_PARAM_MD5, md5);
    if (!reader.Text(QIVKESTO_PARAM_KWB_NAME, name, sizeof name))
        name[0] = '\0';
    if (WaveBankInfoCallbackFunc callback = waveBankInfoCallback_.load())
        callback(GetConnectionId(), 1, name, md5);
    if (++request_.waveBanksSeen >= request_.numStreamKwb)
        request_.ready = true;
}

void HostConnector::OnConfigurationRequest(const std::uint8_t* packet, std::int64_t size)
{
    if (previewCallback_.load() == nullptr)
        return;
    // A worker whose job has ended is no job to wait for.
    DestroyWorkerIfIdle();
    // The copy belongs to a configuration job that runs or waits: that
    // request is the one served.
    if (configurationWaiting_ || (worker_ != nullptr && workerServesConfiguration_))
        return;
    // The job reads its own copy: the packet's bytes go back to the ring
    // buffer once this returns.
    std::free(configurationRequest_.copy);
    configurationRequest_.copy = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
    configurationRequest_.copySize = configurationRequest_.copy != nullptr ? size : 0;
    if (configurationRequest_.copy == nullptr)
        return;
    std::memcpy(configurationRequest_.copy, packet, static_cast<std::size_t>(size));
    // A cue-sheet request's job runs: this one waits for it to end.
    configurationWaiting_ = worker_ != nullptr;
    if (!configurationWaiting_)
        StartConfigurationJob();
}

void HostConnector::StartConfigurationJob()
{
    qivCs_Enter(stateLock_);
    configurationRequestOpen_ = true;
    qivCs_Leave(stateLock_);
    worker_ = qivDelegate_Create(workerArea_, sizeof workerArea_);
    workerServesConfiguration_ = true;
    if (worker_ != nullptr)
        qivDelegate_Post(worker_, ConfigurationJob, this);
}

void HostConnector::OnBusLevels(const QivKestoPacketReader& source)
{
    QivKestoPacketReader reader = source;
    reader.Rewind();
    const QivKestoPacketHeader& h = reader.Header();
    const std::uint32_t bus = h.targetId;
    StateGuard guard(stateLock_);
    std::int32_t block = 0;
    QivKestoPacketItem item;
    if (h.code != 0) {
        // With a rack: its id, then the setting's and the snapshot's names.
        if (!reader.Next(&item))
            return;
        const auto rack = static_cast<std::int32_t>(item.Signed());
        for (std::int32_t type = 1; type <= 5 && rack != 0; ++type)
            if (rackIds_[type].load() == rack) {
                block = type;
                break;
            }
        for (char* name : {busLevels_[block].dspSettingName, busLevels_[block].snapshotName}) {
            if (!reader.Next(&item))
                return;
            if (item.type == QIVKESTO_MONITOR_TYPE_STRING)
                CopyName(name, item);
        }
    }
    BusLevelBlock& levels = busLevels_[block];
    std::int32_t channel = 0;
    while (reader.Next(&item)) {
        std::int32_t slot = -1;
        switch (item.id) {
        case QIVKESTO_PARAM_PEAK_LEVEL: slot = 0; break;
        case QIVKESTO_PARAM_RMS_LEVEL: slot = 1; break;
        case QIVKESTO_PARAM_PEAK_HOLD_LEVEL: slot = 2; break;
        case QIVKESTO_PARAM_SNAPSHOT_NAME:
        case QIVKESTO_PARAM_DSP_SETTING_NAME:
            if (h.code == 0) {
                CopyName(item.id == QIVKESTO_PARAM_SNAPSHOT_NAME ? levels.snapshotName : levels.dspSettingName, item);
            }
            break;
        default: break;
        }
        if (slot < 0)
            continue;
        // A bus or channel outside the cache writes nothing.
        if (bus < 64 && channel < 16)
            levels.levels[bus][channel][slot] = item.Float();
        if (slot == 2)
            ++channel;
    }
}

void HostConnector::OnRackNotice(const QivKestoPacketReader& reader)
{
    const std::uint8_t* p = reader.Bytes();
    const std::uint16_t code = reader.Header().code;
    if (code == 2) {
        if (!Holds(reader, 56))
            return;
        const auto type = static_cast<std::int32_t>(qivKestoPacket_Be32(p + 46));
        if (type >= 1 && type <= 5)
            rackIds_[type] = static_cast<std::int32_t>(qivKestoPacket_Be32(p + 52));
    } else if (code == 1) {
        if (!Holds(reader, 50))
            return;
        const auto rack = static_cast<std::int32_t>(qivKestoPacket_Be32(p + 46));
        if (qivKestoPacket_Be32(p + 34) == 0x00010004u)
            rackIds_[1] = rack;
        if (qivKestoPacket_Be32(p + 40) == 7u)
            rackIds_[2] = rack;
    } else {
        if (!Holds(reader, 38))
            return;
        const auto rack = static_cast<std::int32_t>(qivKestoPacket_Be32(p + 34));
        if (rackIds_[1].load() == rack)
            rackIds_[1] = -1;
        else if (rackIds_[2].load() == rack)
            rackIds_[2] = -1;
    }
}

void HostConnector::OnPlaybackInformation(const QivKestoPacketReader& reader)
{
    std::int64_t value = 0;
    PlaybackEventRecord record;
    record.connectionId = GetConnectionId();
    record.playbackId = reader.Integer(QIVKESTO_PARAM_PLAYBACK_ID, &value) ? static_cast<std::uint32_t>(value) : 0;
    const std::uint16_t track =
        reader.Integer(QIVKESTO_PARAM_TRACK_NO, &value) ? static_cast<std::uint16_t>(value) : std::uint16_t{0xFFFF};
    const std::uint64_t position =
        reader.Integer(QIVKESTO_PARAM_SEQUENCE_PLAYBACK_POSITION, &value) ? static_cast<std::uint64_t>(value) : 0;
    const std::int32_t timeMs = reader.Integer(QIVKESTO_PARAM_TIME_MS, &value) ? static_cast<std::int32_t>(value) : 0;
    const std::uint32_t loops =
        reader.Integer(QIVKESTO_PARAM_REMAINED_LOOP_COUNT, &value) ? static_cast<std::uint32_t>(value) : 0;
    const std::uint32_t loopId =
        reader.Integer(QIVKESTO_PARAM_SEQUENCE_LOOP_ID, &value) ? static_cast<std::uint32_t>(value) : 0;
    char snapshot[256];
    char setting[256];
    if (!reader.Text(QIVKESTO_PARAM_SNAPSHOT_NAME, snapshot, sizeof snapshot))
        snapshot[0] = '\0';
    if (!reader.Text(QIVKESTO_PARAM_DSP_SETTING_NAME, setting, sizeof setting))
        setting[0] = '\0';
    switch (reader.Header().code) {
    case 2058: record.event = 0; break;
    case 2142:
        record.event = 3;
        record.position = position;
        record.context = loopId;
        record.status = loops;
        break;
    case 2165:
    case 2166:
        record.event = reader.Header().code == 2165 ? 4 : 5;
        record.trackNumber = track;
        break;
    case 2538:
        record.event = 6;
        record.dspSettingName = setting;
        record.snapshotName = snapshot;
        record.fadeTimeMs = timeMs;
        break;
    default: return;
    }
    StateGuard guard(stateLock_);
    if (PlaybackEventCallbackFunc callback = playbackEventCallback_.load())
        callback(record);
    if (record.event == 6)
        if (SnapshotCallbackFunc callback = snapshotCallback_.load())
            callback(record.connectionId, setting, snapshot, timeMs);
}
