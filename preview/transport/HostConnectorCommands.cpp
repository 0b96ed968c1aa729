#include "preview/transport/HostConnector.h"

#include "runtime/base/QivCs.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"

#include <vector>

// One operation per preview command (kind 26, the code names the command).
// Operations on players, voice pools and checked data items send only when
// the connector's list holds the item.

namespace {

using Item = HostPacketItem;

std::uint64_t Bits(std::int64_t value) { return static_cast<std::uint64_t>(value); }
std::uint64_t Address(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

} // namespace

std::int32_t HostConnector::SendCommand(std::uint16_t code, std::uint32_t targetId, std::initializer_list<Item> items)
{
    std::int64_t bytes = 0;
    for (const Item& item : items)
        bytes += item.Bytes();
    // Only a set-up runtime reports its players: the set-up's own report is
    // the first, and after the finalisation none comes. Counted before the
    // send, since the report may be read before the send returns.
    qivCs_Enter(stateLock_);
    if (code == kSetupPreviewCode)
        reportsOwed_ = 0;
    ++reportsOwed_;
    qivCs_Leave(stateLock_);
    const std::int32_t sent = BuildAndSendPacket(QIVKESTO_PACKET_COMMAND, 0, targetId, 0, 0, code, bytes,
                                                 static_cast<std::int32_t>(items.size()), items.begin());
    qivCs_Enter(stateLock_);
    if (code == kFinalizePreviewCode)
        reportsOwed_ = 0;
    else if (sent == 0 && reportsOwed_ > 0)
        --reportsOwed_;
    qivCs_Leave(stateLock_);
    return sent;
}

bool HostConnector::SendToPlayer(std::uint16_t code, std::uint32_t player, std::initializer_list<Item> items,
                                 bool marksSource)
{
    qivCs_Enter(stateLock_);
    QivKestoPreviewItem* item = FindItem(players_, player);
    if (item != nullptr && marksSource)
        item->status = 1;
    if (item != nullptr && code == kStartPlayerCode) {
        // Reports written before the peer ran the start must not say that
        // the player is stopped.
        item->status = 1;
        item->reportsBeforeStart = reportsOwed_;
    }
    qivCs_Leave(stateLock_);
    if (item == nullptr)
        return false;
    return SendCommand(code, QIVKESTO_ITEM_BIT | player, items) != 0;
}

std::uint32_t HostConnector::AllocateVoicePool(std::uint16_t code, const std::int32_t* voices)
{
    QivKestoPreviewItem* item = QivKestoPreviewItem::Create(QivKestoPreviewItemKind::VoicePool);
    if (item == nullptr)
        return 0;
    const std::uint32_t id = item->id;
    qivCs_Enter(stateLock_);
    voicePools_.Append(item);
    qivCs_Leave(stateLock_);
    if (voices != nullptr)
        SendCommand(code, QIVKESTO_ITEM_BIT | id, {Item::Int(QIVKESTO_PARAM_NUM_VOICES, Bits(*voices))});
    else
        SendCommand(code, QIVKESTO_ITEM_BIT | id, {});
    return id;
}

std::uint32_t HostConnector::CreatePlayerItem(std::uint16_t code)
{
    QivKestoPreviewItem* item = QivKestoPreviewItem::Create(QivKestoPreviewItemKind::Player);
    if (item == nullptr)
        return 0;
    const std::uint32_t id = item->id;
    qivCs_Enter(stateLock_);
    players_.Append(item);
    qivCs_Leave(stateLock_);
    SendCommand(code, QIVKESTO_ITEM_BIT | id, {});
    return id;
}

std::uint32_t HostConnector::RackIdOrNone(std::int32_t rackType, bool* found) const
{
    const std::int32_t rack = GetRackId(rackType);
    *found = rack != -1;
    return static_cast<std::uint32_t>(rack);
}

std::int32_t HostConnector::SetupPreview(const KfPreviewRuntimeConfig& c)
{
    return SendCommand(kSetupPreviewCode, 0,
                       {Item::Int(QIVKESTO_PARAM_THREAD_MODEL, c.thread_model),
                        Item::Float(QIVKESTO_PARAM_SERVER_FREQUENCY, c.server_frequency),
                        Item::Int(QIVKESTO_PARAM_PARAMETER_UPDATE_INTERVAL, c.parameter_update_interval),
                        Item::Int(QIVKESTO_PARAM_MAX_VIRTUAL_VOICES, c.max_virtual_voices),
                        Item::Int(QIVKESTO_PARAM_MAX_PARAMETER_BLOCKS, c.max_parameter_blocks),
                        Item::Int(QIVKESTO_PARAM_MAX_VOICE_LIMIT_GROUPS, c.max_voice_limit_groups),
                        Item::Int(QIVKESTO_PARAM_MAX_CATEGORIES, c.max_categories),
                        Item::Int(QIVKESTO_PARAM_MAX_TAVENS, c.max_tavens),
                        Item::Int(QIVKESTO_PARAM_MAX_BUS_SENDS, c.max_bus_sends),
                        Item::Int(QIVKESTO_PARAM_CATEGORIES_PER_PLAYBACK, c.categories_per_playback),
                        Item::Int(QIVKESTO_PARAM_MAX_SEQUENCES, c.max_sequences),
                        Item::Int(QIVKESTO_PARAM_MAX_TRACKS, c.max_tracks),
                        Item::Int(QIVKESTO_PARAM_MAX_TRACK_ITEMS, c.max_track_items),
                        Item::Float(QIVKESTO_PARAM_MAX_PITCH, c.max_pitch),
                        Item::Int(QIVKESTO_PARAM_MAX_FADERS, c.max_faders),
                        Item::Int(QIVKESTO_PARAM_COORDINATE_SYSTEM, c.coordinate_system),
                        Item::Int(QIVKESTO_PARAM_NUM_BUSES, c.num_buses),
                        Item::Int(QIVKESTO_PARAM_OUTPUT_CHANNELS, c.output_channels),
                        Item::Int(QIVKESTO_PARAM_SPEAKER_MAPPING, Bits(c.speaker_mapping)),
                        Item::Int(QIVKESTO_PARAM_OUTPUT_SAMPLING_RATE, Bits(c.output_sampling_rate)),
                        Item::Int(QIVKESTO_PARAM_SOUND_RENDERER_TYPE, Bits(c.sound_renderer_type)),
                        Item::Int(QIVKESTO_PARAM_MAX_RACKS, c.max_racks),
                        Item::Int(QIVKESTO_PARAM_AMBISONICS_ORDER_TYPE, Bits(c.ambisonics_order_type)),
                        Item::Int(QIVKESTO_PARAM_NUM_MIXERS, c.num_mixers),
                        Item::Int(QIVKESTO_PARAM_MAX_VOICES, c.max_voices),
                        Item::Int(QIVKESTO_PARAM_MAX_INPUT_CHANNELS, c.max_input_channels),
                        Item::Int(QIVKESTO_PARAM_MAX_SAMPLING_RATE, Bits(c.max_sampling_rate)),
                        Item::Int(QIVKESTO_PARAM_OUTPUT_CHANNELS_4_XPAMX, c.output_channels_4_xpamx),
                        Item::Int(QIVKESTO_PARAM_OUTPUT_SAMPLING_RATE_4_XPAMX, Bits(c.output_sampling_rate_4_xpamx)),
                        Item::Int(QIVKESTO_PARAM_SOUND_RENDERER_TYPE_4_XPAMX, c.sound_renderer_type_4_xpamx)});
}

std::int32_t HostConnector::FinalizePreview() { return SendCommand(kFinalizePreviewCode, 0, {}); }

std::int32_t HostConnector::ReleaseAllData()
{
    configurationSent_ = false;
    return SendCommand(1002, 0, {});
}

std::uint32_t HostConnector::AllocateZelVoicePool(std::int32_t voices) { return AllocateVoicePool(1003, &voices); }
std::uint32_t HostConnector::AllocateXpaVoicePool(std::int32_t voices) { return AllocateVoicePool(1004, &voices); }
std::uint32_t HostConnector::AllocateXpaMxVoicePool(std::int32_t voices) { return AllocateVoicePool(1018, &voices); }
std::uint32_t HostConnector::AllocateAt9VoicePool(std::int32_t voices) { return AllocateVoicePool(1021, &voices); }
std::uint32_t HostConnector::AllocateVibrationVoicePool() { return AllocateVoicePool(1044, nullptr); }
std::uint32_t HostConnector::AllocateWaveVoicePool(std::int32_t voices) { return AllocateVoicePool(1047, &voices); }
std::uint32_t HostConnector::AllocateInstrumentVoicePool(std::int32_t voices) { return AllocateVoicePool(1072, &voices); }
std::uint32_t HostConnector::AllocateOpusVoicePool(std::int32_t voices) { return AllocateVoicePool(1073, &voices); }

bool HostConnector::FreeVoicePool(std::uint32_t pool)
{
    qivCs_Enter(stateLock_);
    QivKestoPreviewItem* item = FindItem(voicePools_, pool);
    if (item != nullptr)
        voicePools_.Remove(item);
    qivCs_Leave(stateLock_);
    if (item == nullptr)
        return false;
    const bool sent = SendCommand(1005, QIVKESTO_ITEM_BIT | pool, {}) != 0;
    item->Release();
    return sent;
}

std::uint32_t HostConnector::CreatePlayer() { return CreatePlayerItem(1006); }
std::uint32_t HostConnector::CreatePlayerWithout3d() { return CreatePlayerItem(1056); }

bool HostConnector::DestroyPlayer(std::uint32_t player)
{
    qivCs_Enter(stateLock_);
    QivKestoPreviewItem* item = FindItem(players_, player);
    if (item != nullptr)
        players_.Remove(item);
    qivCs_Leave(stateLock_);
    if (item == nullptr)
        return false;
    const bool sent = SendCommand(1007, QIVKESTO_ITEM_BIT | player, {}) != 0;
    item->Release();
    return sent;
}

bool HostConnector::StopPlayer(std::uint32_t player) { return SendToPlayer(1008, player, {}); }
bool HostConnector::StopPlayerWithoutReleaseTime(std::uint32_t player) { return SendToPlayer(1009, player, {}); }

bool HostConnector::SetPlayerTavenControl(std::uint32_t player, std::uint32_t controlId, float value)
{
    return SendToPlayer(1010, player,
                        {Item::Int(QIVKESTO_PARAM_TAVEN_CONTROL_ID, controlId), Item::Float(QIVKESTO_PARAM_TAVEN_CONTROL, value)});
}

bool HostConnector::ReleaseCueSheetData(std::uint32_t itemId)
{
    qivCs_Enter(stateLock_);
    QivKestoPreviewItem* item = FindItem(dataItems_, itemId);
    // Off the preview mode the game keeps its data, and so does the list.
    if (item != nullptr && config_.mode == 0)
        dataItems_.Remove(item);
    qivCs_Leave(stateLock_);
    if (item == nullptr)
        return false;
    const bool sent = SendCommand(1011, QIVKESTO_ITEM_BIT | itemId, {}) != 0;
    if (config_.mode == 0)
        item->Release();
    return sent;
}

bool HostConnector::SetPlayerCueById(std::uint32_t player, std::uint32_t cueSheetId, std::int32_t cueId)
{
    return SendToPlayer(1013, player,
                        {Item::Int(QIVKESTO_PARAM_CUE_SHEET_ID, QIVKESTO_ITEM_BIT | cueSheetId),
                         Item::Int(QIVKESTO_PARAM_CUE_ID, Bits(cueId))},
                        true);
}

bool HostConnector::SetPlayerCueByIndex(std::uint32_t player, std::uint32_t cueSheetId, std::uint16_t index)
{
    return SendToPlayer(1084, player,
                        {Item::Int(QIVKESTO_PARAM_CUE_SHEET_ID, QIVKESTO_ITEM_BIT | cueSheetId),
                         Item::Int(QIVKESTO_PARAM_INDEX, index)},
                        true);
}

std::int32_t HostConnector::LoadCueSheetFile(std::uint32_t itemId, const char* path)
{
    return SendCommand(1015, QIVKESTO_ITEM_BIT | itemId, {Item::Text(QIVKESTO_PARAM_PATH, path)});
}

bool HostConnector::SetPlayerStartTime(std::uint32_t player, std::int64_t milliseconds)
{
    return SendToPlayer(1016, player, {Item::Int(QIVKESTO_PARAM_START_TIME_MS, Bits(milliseconds))});
}

bool HostConnector::AttachDspBusSetting(const char* name)
{
    return SendCommand(1017, 0, {Item::Int(QIVKESTO_PARAM_RACK_ID, 0), Item::Text(QIVKESTO_PARAM_SETTING_NAME, name)}) !=
           0;
}

std::int32_t HostConnector::SetCurrentObject(std::int64_t key, std::uint8_t flag)
{
    return SendCommand(1022, 0, {Item::Int(QIVKESTO_PARAM_KEY, Bits(key)), Item::Int(QIVKESTO_PARAM_SW, flag)});
}

std::int32_t HostConnector::ClearCurrentObject() { return SendCommand(1023, 0, {}); }

bool HostConnector::SetPlayerFirstBlock(std::uint32_t player, const char* blockName)
{
    return SendToPlayer(1024, player, {Item::TextOrEmpty(QIVKESTO_PARAM_BLOCK_NAME, blockName)});
}

bool HostConnector::ResetPlayerParameters(std::uint32_t player) { return SendToPlayer(1025, player, {}); }
bool HostConnector::StartPlayer(std::uint32_t player) { return SendToPlayer(kStartPlayerCode, player, {}); }

bool HostConnector::DetachDspBusSetting() { return SendCommand(1028, 0, {Item::Int(QIVKESTO_PARAM_RACK_ID, 0)}) != 0; }

bool HostConnector::SetCategoryTavenControl(std::uint32_t categoryId, std::uint32_t controlId, float value)
{
    return SendCommand(1029, categoryId,
                       {Item::Int(QIVKESTO_PARAM_TAVEN_CONTROL_ID, controlId), Item::Float(QIVKESTO_PARAM_TAVEN_CONTROL, value)}) !=
           0;
}

bool HostConnector::SetGameVariableById(std::uint32_t variableId, float value)
{
    return SendCommand(1031, variableId, {Item::Float(QIVKESTO_PARAM_GAME_VARIABLE, value)}) != 0;
}

bool HostConnector::SetGameVariableByName(const char* name, float value)
{
    return SendCommand(1032, 0,
                       {Item::Text(QIVKESTO_PARAM_GAME_VARIABLE_NAME, name), Item::Float(QIVKESTO_PARAM_GAME_VARIABLE, value)}) !=
           0;
}

bool HostConnector::ApplyDspBusSnapshot(std::int32_t rackType, const char* name, std::int32_t milliseconds)
{
    bool found = false;
    const std::uint32_t rack = RackIdOrNone(rackType, &found);
    if (!found)
        return false;
    return SendCommand(1033, 0,
                       {Item::Int(QIVKESTO_PARAM_RACK_ID, rack), Item::Text(QIVKESTO_PARAM_SNAPSHOT_NAME, name),
                        Item::Int(QIVKESTO_PARAM_TIME_MS, Bits(milliseconds))}) != 0;
}

bool HostConnector::SetPreviewTrackNo(std::uint16_t track)
{
    return SendCommand(1034, 0, {Item::Int(QIVKESTO_PARAM_TRACK_NO, track)}) != 0;
}

bool HostConnector::SetPlayerSelectorLabel(std::uint32_t player, const char* selector, const char* label)
{
    return SendToPlayer(1035, player,
                        {Item::TextOrEmpty(QIVKESTO_PARAM_SELECTOR_NAME, selector),
                         Item::TextOrEmpty(QIVKESTO_PARAM_LABEL_NAME, label)});
}

bool HostConnector::AttachWaveBank(std::uint32_t itemId, const char* path, const char* name)
{
    return SendCommand(1036, QIVKESTO_ITEM_BIT | itemId,
                       {Item::Text(QIVKESTO_PARAM_PATH, path), Item::Text(QIVKESTO_PARAM_KWB_NAME, name)}) != 0;
}

bool HostConnector::DetachWaveBank(std::uint32_t itemId, const char* name)
{
    return SendCommand(1037, QIVKESTO_ITEM_BIT | itemId, {Item::Text(QIVKESTO_PARAM_KWB_NAME, name)}) != 0;
}

bool HostConnector::StopPlayback(std::uint32_t playbackId)
{
    return SendCommand(1038, 0, {Item::Int(QIVKESTO_PARAM_PLAYBACK_ID, playbackId)}) != 0;
}

bool HostConnector::PausePlayback(std::uint32_t playbackId, bool pause)
{
    return SendCommand(1039, 0,
                       {Item::Int(QIVKESTO_PARAM_PLAYBACK_ID, playbackId), Item::Int(QIVKESTO_PARAM_SW, pause ? 1 : 0)}) != 0;
}

bool HostConnector::SetPlayerVolume(std::uint32_t player, float volume)
{
    return SendToPlayer(1040, player, {Item::Float(QIVKESTO_PARAM_VOLUME, volume)});
}

bool HostConnector::SetSpeakerAngles(std::uint8_t speakerSystem, const float* a)
{
    const float none[8] = {};
    const float* angle = a != nullptr ? a : none;
    return SendCommand(1042, 0,
                       {Item::Int(QIVKESTO_PARAM_SPEAKER_SYSTEM, speakerSystem),
                        Item::Float(QIVKESTO_PARAM_LEFT_SPEAKER_ANGLE, angle[0]),
                        Item::Float(QIVKESTO_PARAM_RIGHT_SPEAKER_ANGLE, angle[1]),
                        Item::Float(QIVKESTO_PARAM_CENTER_SPEAKER_ANGLE, angle[2]),
                        Item::Float(QIVKESTO_PARAM_LFE_SPEAKER_ANGLE, angle[3]),
                        Item::Float(QIVKESTO_PARAM_SURROUND_LEFT_SPEAKER_ANGLE, angle[4]),
                        Item::Float(QIVKESTO_PARAM_SURROUND_RIGHT_SPEAKER_ANGLE, angle[5]),
                        Item::Float(QIVKESTO_PARAM_SURROUND_BACK_LEFT_SPEAKER_ANGLE, angle[6]),
                        Item::Float(QIVKESTO_PARAM_SURROUND_BACK_RIGHT_SPEAKER_ANGLE, angle[7])}) != 0;
}

std::int32_t HostConnector::ChangeDefaultPanSpeakerType(std::uint8_t type)
{
    return SendCommand(1043, 0, {Item::Int(QIVKESTO_PARAM_PAN_SPEAKER_TYPE, type)});
}

bool HostConnector::PausePlayer(std::uint32_t player, bool pause)
{
    return SendToPlayer(1045, player, {Item::Int(QIVKESTO_PARAM_SW, pause ? 1 : 0)});
}

bool HostConnector::SetBusDspPlugin(std::int32_t rackType, const char* bus, std::int32_t slot, std::int32_t pluginType,
                                    const char* name, const void* object)
{
    bool found = false;
    const std::uint32_t rack = RackIdOrNone(rackType, &found);
    // An address of this process means nothing to another one.
    if (!found || !inProcess_)
        return false;
    return SendCommand(1046, 0,
                       {Item::Int(QIVKESTO_PARAM_RACK_ID, rack), Item::Text(QIVKESTO_PARAM_BUS_NAME, bus),
                        Item::Text(QIVKESTO_PARAM_DSP_NAME, name), Item::Int(QIVKESTO_PARAM_DSP_PLUGIN_TYPE, Bits(pluginType)),
                        Item::Int(QIVKESTO_PARAM_DSP_SLOT_NO, Bits(slot)), Item::Int(QIVKESTO_PARAM_DSP_OBJECT, Address(object))}) != 0;
}

bool HostConnector::Set3dSourcePosition(std::uint32_t player, const float* xyz)
{
    return SendToPlayer(1048, player, {Item::Vector(QIVKESTO_PARAM_3D_POS_VECTOR_POSITION, xyz)});
}

bool HostConnector::Set3dSourceVelocity(std::uint32_t player, const float* xyz)
{
    return SendToPlayer(1049, player, {Item::Vector(QIVKESTO_PARAM_3D_POS_VECTOR_VELOCITY, xyz)});
}

bool HostConnector::Set3dSourceConeOrientation(std::uint32_t player, const float* xyz)
{
    return SendToPlayer(1050, player, {Item::Vector(QIVKESTO_PARAM_3D_POS_VECTOR_CONE, xyz)});
}

bool HostConnector::Update3dSource(std::uint32_t player) { return SendToPlayer(1051, player, {}); }

bool HostConnector::Set3dListenerPosition(const float* xyz)
{
    return SendCommand(1052, 0, {Item::Vector(QIVKESTO_PARAM_3D_POS_VECTOR_POSITION, xyz)}) != 0;
}

bool HostConnector::Set3dListenerVelocity(const float* xyz)
{
    return SendCommand(1053, 0, {Item::Vector(QIVKESTO_PARAM_3D_POS_VECTOR_VELOCITY, xyz)}) != 0;
}

bool HostConnector::Set3dListenerOrientation(const float* front, const float* top)
{
    return SendCommand(1054, 0,
                       {Item::Vector(QIVKESTO_PARAM_3D_POS_VECTOR_CONE, front),
                        Item::Vector(QIVKESTO_PARAM_3D_POS_VECTOR_LISTENER_TOP, top)}) != 0;
}

bool HostConnector::Update3dListener() { return SendCommand(1055, 0, {}) != 0; }

bool HostConnector::SetCategoryVolume(std::uint32_t categoryId, float volume)
{
    return SendCommand(1057, categoryId, {Item::Float(QIVKESTO_PARAM_VOLUME, volume)}) != 0;
}

bool HostConnector::StopCategory(std::uint32_t categoryId) { return SendCommand(1059, categoryId, {}) != 0; }

bool HostConnector::AttachPlayer3dSource(std::uint32_t player) { return SendToPlayer(1061, player, {}); }
bool HostConnector::DetachPlayer3dSource(std::uint32_t player) { return SendToPlayer(1062, player, {}); }
bool HostConnector::AttachPlayer3dListener(std::uint32_t player) { return SendToPlayer(1063, player, {}); }
bool HostConnector::DetachPlayer3dListener(std::uint32_t player) { return SendToPlayer(1064, player, {}); }
bool HostConnector::AttachPlayerFader(std::uint32_t player) { return SendToPlayer(1065, player, {}); }
bool HostConnector::DetachPlayerFader(std::uint32_t player) { return SendToPlayer(1066, player, {}); }
bool HostConnector::CreatePlayerNoteOn(std::uint32_t player) { return SendToPlayer(1077, player, {}); }

bool HostConnector::SetPlayerFadeInTime(std::uint32_t player, std::int32_t milliseconds)
{
    return SendToPlayer(1067, player, {Item::Int(QIVKESTO_PARAM_TIME_MS, Bits(milliseconds))});
}

bool HostConnector::SetPlayerFadeOutTime(std::uint32_t player, std::int32_t milliseconds)
{
    return SendToPlayer(1068, player, {Item::Int(QIVKESTO_PARAM_TIME_MS, Bits(milliseconds))});
}

void HostConnector::SetCueSheetKey(std::uint32_t itemId, std::uint64_t key)
{
    if (!HasDataItem(itemId))
        return;
    SendCommand(1069, 0, {Item::Int(QIVKESTO_PARAM_CUE_SHEET_ID, QIVKESTO_ITEM_BIT | itemId), Item::Int(QIVKESTO_PARAM_KEY, key)});
}

bool HostConnector::SetInstrumentCallback(const void* callback, const void* object)
{
    if (!inProcess_)
        return false;
    return SendCommand(1070, 0,
                       {Item::Int(QIVKESTO_PARAM_INSTRUMENT_INSTANCE_CALLBACK, Address(callback)),
                        Item::Int(QIVKESTO_PARAM_INSTRUMENT_INSTANCE_CALLBACK_OBJ, Address(object))}) != 0;
}

bool HostConnector::AttachInstrumentInstance(const void* player, const void* instance)
{
    if (!inProcess_)
        return false;
    return SendCommand(1071, 0,
                       {Item::Int(QIVKESTO_PARAM_INSTRUMENT_INSTANCE_ATTACH_PLAYER, Address(player)),
                        Item::Int(QIVKESTO_PARAM_INSTRUMENT_INSTANCE, Address(instance))}) != 0;
}

bool HostConnector::SetRackTavenControl(std::int32_t rackType, std::uint32_t controlId, float value)
{
    bool found = false;
    const std::uint32_t rack = RackIdOrNone(rackType, &found);
    if (!found)
        return false;
    return SendCommand(1075, 0,
                       {Item::Int(QIVKESTO_PARAM_RACK_ID, rack), Item::Int(QIVKESTO_PARAM_TAVEN_CONTROL_ID, controlId),
                        Item::Float(QIVKESTO_PARAM_TAVEN_CONTROL, value)}) != 0;
}

bool HostConnector::SetPlayerFormat(std::uint32_t player, std::int32_t format)
{
    return SendToPlayer(1086, player, {Item::Int(QIVKESTO_PARAM_FORMAT, Bits(format))}, true);
}

bool HostConnector::SetPlayerSamplingRate(std::uint32_t player, std::int32_t rate)
{
    return SendToPlayer(1087, player, {Item::Int(QIVKESTO_PARAM_MAX_SAMPLING_RATE, Bits(rate))}, true);
}

bool HostConnector::SetPlayerNumChannels(std::uint32_t player, std::uint8_t channels)
{
    return SendToPlayer(1088, player, {Item::Int(QIVKESTO_PARAM_MAX_CHANNELS, channels)}, true);
}

bool HostConnector::SetPlayerFile(std::uint32_t player, const char* path)
{
    return SendToPlayer(1089, player, {Item::Text(QIVKESTO_PARAM_PATH, path)}, true);
}

bool HostConnector::SetPlayerMaterialPreviewOutputPort(std::uint32_t player)
{
    return SendToPlayer(1090, player, {}, true);
}

bool HostConnector::SetPlayerAmbisonicsOutputPort(std::uint32_t player) { return SendToPlayer(1091, player, {}, true); }

bool HostConnector::EnableBinauralizer(bool on)
{
    return SendCommand(1092, 0, {Item::Int(QIVKESTO_PARAM_SW, on ? 1 : 0)}) != 0;
}

std::int32_t HostConnector::RegisterSoundxR(bool on) { return SendCommand(1093, 0, {Item::Int(QIVKESTO_PARAM_FLAG, on ? 1 : 0)}); }

bool HostConnector::RegisterDspInterface(const void* interfaceRecord)
{
    if (!inProcess_)
        return false;
    return SendCommand(1094, 0, {Item::Int(QIVKESTO_PARAM_DSP_OBJECT, Address(interfaceRecord))}) != 0;
}

std::int32_t HostConnector::SetAudioOutputSwitch(std::uint8_t value)
{
    return SendCommand(1095, 0, {Item::Int(QIVKESTO_PARAM_SW, value)});
}
