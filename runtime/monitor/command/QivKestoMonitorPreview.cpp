#include "runtime/monitor/command/QivKestoMonitorPreview.h"

#include <chrono>
#include <string>
#include <thread>

#include "platform/audio/AudioOutput.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoKcf.h"
#include "runtime/mixer/QivKestoExKsr.h"
#include "runtime/mixer/QivKestoExKsrBus.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKestoExOutputPort.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrDspRegistry.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoMonitorInGame.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/player/QivKestoExFader.h"
#include "runtime/playback/player/QivKestoExNoteOnPlayer.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/cue/QivKestoExTrackSetup.h"
#include "runtime/monitor/command/QivKestoMonitorCapture.h"
#include "runtime/voice/QivKestoKwbRelease.h"
#include "runtime/voice/QivKestoBinaural.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/output/QivKestoDeviceOutput.h"
#include "runtime/voice/platform/QivKestoExPlatform.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoInstrument.h"
#include "runtime/voice/QivKestoPerfMon.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Reader = QivKestoPacketReader;
using Bytes = std::unique_ptr<std::uint8_t[]>;

// The largest upload a peer may announce: far above any cue sheet, and no
// peer makes the runtime take more memory than that.
constexpr std::int64_t kMaxUpload = 512LL * 1024 * 1024;
constexpr std::uint16_t kTransferResultCode = 2137;
constexpr std::uint16_t kPlayersCode = 2000;
constexpr std::int32_t kPreviewPlayerPaths = 256;
constexpr const char* kMaterialPreviewPort = "QivKestoForgeMaterialPreviewOutputPort";
constexpr const char* kAmbisonicsPort = "_ambisonics";

struct PreviewPlayer {
    QivKestoExPlayerHn player = nullptr;
    QivKestoEx3dSourceHn source = nullptr;
    QivKestoExNoteOnPlayerHn noteOn = nullptr;
    bool with3d = false;
};

struct PreviewData {
    QivKestoExKcbHn kcb = nullptr;
    // The bytes the cue sheet reads now, then those it read before an
    // update; voices may still play from the older ones.
    std::vector<Bytes> blocks;
};

struct Upload {
    bool active = false;
    std::uint16_t kind = 0;
    std::uint32_t target = 0;
    std::int64_t expected = 0;
    std::vector<std::uint8_t> bytes;
};

struct Preview {
    bool setUp = false;
    // Set up by a peer on the socket, not by the program the runtime is
    // linked into: that peer's session owns it.
    bool setUpBySocket = false;
    std::int32_t threadModel = -1;
    std::unique_ptr<Qivx::Platform::AudioOutputDevice> ownDevice;
    std::map<std::uint32_t, QivKestoExVoicePoolHn> pools;
    std::map<std::uint32_t, PreviewPlayer> players;
    std::map<std::uint32_t, PreviewData> data;
    std::vector<Bytes> kcf;
    QivKestoEx3dListenerHn listener = nullptr;
    // Players routed to the material preview rack alone go through it.
    QivKestoExOutputPortHn materialPort = nullptr;
    std::uint16_t trackNo = 0;
    std::uint8_t audioOutputSwitch = 0;
    Upload upload;
};

QivCsMutex& Lock()
{
    static QivCsMutex lock;
    return lock;
}

Preview& State()
{
    static Preview preview;
    return preview;
}

std::atomic<Qivx::Platform::AudioOutputDevice*> gAppDevice{nullptr};
// Preview::setUp, for the one command that runs without the preview's lock.
std::atomic<bool> gPreviewSetUp{false};

struct CodeState {
    std::uint16_t code;
    QivKestoPreviewCommandState state;
};

// Codes this runtime refuses, by why.
constexpr CodeState kRefusedCodes[] = {
    {1015, QivKestoPreviewCommandState::NoHandler}, // load a cue sheet by path
    {1021, QivKestoPreviewCommandState::NoHandler}, // AT9 voice pool
    {1022, QivKestoPreviewCommandState::NoHandler}, // current object
    {1023, QivKestoPreviewCommandState::NoHandler},
    {1044, QivKestoPreviewCommandState::NoHandler}, // vibration voice pool
    {1073, QivKestoPreviewCommandState::NoHandler}, // Opus voice pool
};

// Codes whose parameters are addresses of the sending process.
bool CarriesAddress(std::uint16_t code) { return code == 1046 || code == 1070 || code == 1071 || code == 1094; }

bool IsCommandCode(std::uint16_t code)
{
    switch (code) {
    case 1019: case 1020: case 1027: case 1041: case 1076: return false;
    default: return code >= 1000 && code <= 1095;
    }
}

std::uint32_t ItemOf(std::uint32_t target) { return target & ~QIVKESTO_ITEM_BIT; }

std::int64_t IntOr(const Reader& r, std::uint16_t id, std::int64_t fallback)
{
    std::int64_t v = 0;
    return r.Integer(id, &v) ? v : fallback;
}

float FloatOr(const Reader& r, std::uint16_t id, float fallback)
{
    float v = 0.0F;
    return r.Float(id, &v) ? v : fallback;
}

std::string TextOf(const Reader& r, std::uint16_t id)
{
    char text[1024];
    return r.Text(id, text, sizeof text) ? std::string(text) : std::string();
}

bool VectorOf(const Reader& r, std::uint16_t id, QivKestoExVector* out)
{
    QivKestoPacketItem item;
    if (!r.Find(id, &item) || item.bytes != 12)
        return false;
    float v[3];
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t bits = qivKestoPacket_Be32(item.value + 4 * i);
        std::memcpy(&v[i], &bits, sizeof v[i]);
    }
    *out = QivKestoExVector{v[0], v[1], v[2]};
    return true;
}

// The vector items of the 3D commands: position, velocity, cone (or
// front), in the order of their codes.
constexpr std::uint16_t kVectorIds[3] = {QIVKESTO_PARAM_3D_POS_VECTOR_POSITION, QIVKESTO_PARAM_3D_POS_VECTOR_VELOCITY,
                                         QIVKESTO_PARAM_3D_POS_VECTOR_CONE};

void Warn(const char* format, std::int64_t code) { qivErr_Notify1(QIV_ERR_LEVEL_WARNING, format, code); }

void WriteTransferResult(bool ok, std::int64_t size)
{
    const std::uint8_t result = ok ? 1 : 0;
    const std::int32_t bytes = static_cast<std::int32_t>(size);
    const QivKestoLogParam params[] = {{QIVKESTO_PARAM_RESULT, &result}, {QIVKESTO_PARAM_SIZE, &bytes}};
    qivKestoLog_WritePacket(QIVKESTO_PACKET_TRANSFER_RESULT, 0, qivKestoLog_GetTimeStamp(), kTransferResultCode, 0, 0,
                            params, 2);
}

PreviewPlayer* PlayerOf(Preview& p, std::uint32_t target)
{
    const auto found = p.players.find(ItemOf(target));
    return found != p.players.end() ? &found->second : nullptr;
}

QivKestoExKcbHn CueSheetOf(Preview& p, std::int64_t id)
{
    const auto found = p.data.find(ItemOf(static_cast<std::uint32_t>(id)));
    return found != p.data.end() ? found->second.kcb : nullptr;
}

// A preview player plays on its own player and on its note-on player's.
void StopPlayerNow(PreviewPlayer& entry)
{
    if (entry.player != nullptr)
        qivKestoExPlayer_StopImmediately(entry.player, 0);
    if (entry.noteOn != nullptr)
        qivKestoExPlayer_StopImmediately(qivKestoExNoteOnPlayer_GetPlayer(entry.noteOn), 0);
}

// Sequences keep their player's address until they end: players go only
// once none runs (bounded, so a wedged server cannot hold the teardown).
void StopAndWaitForSequences(Preview& p)
{
    for (auto& [id, entry] : p.players)
        StopPlayerNow(entry);
    // The server changes the list of running sequences under the API lock.
    const auto running = [] {
        qivKestoEx_EnterLock();
        const bool any = qivKestoExSequencer_GetFirstRunning() != nullptr;
        qivKestoEx_LeaveLock();
        return any;
    };
    for (int i = 0; i < 200 && running(); ++i)
        qivKesto_WaitServerPass();
    if (running())
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2025011517:The preview's sequences still run after 200 server passes; its players are "
                      "destroyed regardless.");
}

void DestroyPlayer(PreviewPlayer& entry)
{
    if (entry.noteOn != nullptr)
        qivKestoExNoteOnPlayer_Destroy(entry.noteOn);
    if (entry.player != nullptr)
        qivKestoExPlayer_Destroy(entry.player);
    if (entry.source != nullptr)
        qivKestoEx3dSource_Destroy(entry.source);
    entry = PreviewPlayer{};
}

void ReleaseData(Preview& p, PreviewData& item)
{
    if (item.kcb != nullptr) {
        // A note-on player never reads a released cue sheet.
        for (auto& [id, entry] : p.players)
            if (entry.noteOn != nullptr && entry.noteOn->kcb == item.kcb)
                qivKestoExNoteOnPlayer_SetCueSheet(entry.noteOn, nullptr);
        qivKestoExPlayer_StopPlaybacksOfKcb(item.kcb, 1, 0);
        qivKestoExKcb_ReleaseWhenIdle(item.kcb);
    }
    item.kcb = nullptr;
    item.blocks.clear();
}

void ReleaseAllData(Preview& p)
{
    for (auto& [id, item] : p.data)
        ReleaseData(p, item);
    p.data.clear();
    qivKestoEx_UnregisterKcf();
    p.kcf.clear();
}

void TearDown(QivKestoMonitorLoc* monitor, Preview& p)
{
    if (!p.setUp)
        return;
    StopAndWaitForSequences(p);
    for (auto& [id, entry] : p.players)
        DestroyPlayer(entry);
    p.players.clear();
    if (p.materialPort != nullptr)
        qivKestoExOutputPort_Destroy(p.materialPort);
    p.materialPort = nullptr;
    if (p.listener != nullptr)
        qivKestoEx3dListener_Destroy(p.listener);
    p.listener = nullptr;
    ReleaseAllData(p);
    p.pools.clear();
    // A capture the session started records no rack that goes now.
    qivKestoMonitor_EndCaptures();
    qivKestoCue_SetInstrumentInstanceCallback(nullptr, nullptr);
    qivKestoPerfMon_Detach();
    qivKestoEx_FinalizeWASAPI();
    qivKestoDeviceOutput_SetDevice(nullptr);
    p.ownDevice.reset();
    qivKestoMonitor_FinalizeFs(monitor);
    p.upload = Upload{};
    p.setUp = false;
    gPreviewSetUp = false;
    p.setUpBySocket = false;
    p.threadModel = -1;
}

int SetUp(QivKestoMonitorLoc* monitor, Preview& p, const Reader& r)
{
    TearDown(monitor, p);
    if (qivKestoEx_IsInitialized() != 0) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2025011520:The runtime was started by the application; the preview does not set it up.");
        return 0;
    }
    Qivx::Platform::AudioOutputDevice* device = gAppDevice.load();
    if (device == nullptr) {
        std::string error;
        p.ownDevice = Qivx::Platform::CreateAudioOutputFromEnvironment(&error);
        if (p.ownDevice == nullptr) {
            const std::string message = "E2025011521:The preview cannot start: " + error + ".";
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, message.c_str());
            return 0;
        }
        device = p.ownDevice.get();
    }
    QivKestoExConfig_WASAPI c;
    QivKestoExConfig& ex = c.kesto_ex;
    ex.thread_model = static_cast<std::uint32_t>(IntOr(r, QIVKESTO_PARAM_THREAD_MODEL, 0));
    ex.server_frequency = FloatOr(r, QIVKESTO_PARAM_SERVER_FREQUENCY, ex.server_frequency);
    ex.parameter_update_interval = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_PARAMETER_UPDATE_INTERVAL, 1));
    ex.max_virtual_voices = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_VIRTUAL_VOICES, ex.max_virtual_voices));
    ex.max_parameter_blocks =
        static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_PARAMETER_BLOCKS, ex.max_parameter_blocks));
    ex.max_voice_limit_groups =
        static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_VOICE_LIMIT_GROUPS, ex.max_voice_limit_groups));
    ex.max_categories = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_CATEGORIES, ex.max_categories));
    ex.max_tavens = static_cast<std::uint8_t>(IntOr(r, QIVKESTO_PARAM_MAX_TAVENS, ex.max_tavens));
    ex.max_bus_sends = static_cast<std::uint8_t>(IntOr(r, QIVKESTO_PARAM_MAX_BUS_SENDS, ex.max_bus_sends));
    ex.categories_per_playback =
        static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_CATEGORIES_PER_PLAYBACK, ex.categories_per_playback));
    ex.max_sequences = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_SEQUENCES, ex.max_sequences));
    ex.max_tracks = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_TRACKS, ex.max_tracks));
    ex.max_track_items = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_TRACK_ITEMS, ex.max_track_items));
    ex.max_pitch = FloatOr(r, QIVKESTO_PARAM_MAX_PITCH, ex.max_pitch);
    ex.max_faders = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_FADERS, ex.max_faders));
    ex.coordinate_system = static_cast<std::uint32_t>(IntOr(r, QIVKESTO_PARAM_COORDINATE_SYSTEM, 0));
    QivKestoExKsrConfig& ksr = c.ksr;
    ksr.server_frequency = ex.server_frequency;
    ksr.num_buses = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_NUM_BUSES, ksr.num_buses));
    ksr.output_channels = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_OUTPUT_CHANNELS, ksr.output_channels));
    ksr.speaker_mapping = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_SPEAKER_MAPPING, ksr.speaker_mapping));
    ksr.output_sampling_rate =
        static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_OUTPUT_SAMPLING_RATE, ksr.output_sampling_rate));
    ksr.sound_renderer_type =
        static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_SOUND_RENDERER_TYPE, ksr.sound_renderer_type));
    ksr.max_racks = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_RACKS, ksr.max_racks));
    ksr.ambisonics_order_type =
        static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_AMBISONICS_ORDER_TYPE, ksr.ambisonics_order_type));
    QivKestoExXpaMxConfig& mx = c.xpa_mx;
    mx.server_frequency = ex.server_frequency;
    mx.num_mixers = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_NUM_MIXERS, mx.num_mixers));
    mx.max_voices = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_VOICES, mx.max_voices));
    mx.max_input_channels =
        static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_INPUT_CHANNELS, mx.max_input_channels));
    mx.max_sampling_rate = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_SAMPLING_RATE, mx.max_sampling_rate));
    mx.output_channels =
        static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_OUTPUT_CHANNELS_4_XPAMX, mx.output_channels));
    mx.output_sampling_rate =
        static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_OUTPUT_SAMPLING_RATE_4_XPAMX, mx.output_sampling_rate));
    mx.sound_renderer_type =
        static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_SOUND_RENDERER_TYPE_4_XPAMX, mx.sound_renderer_type));
    qivKestoDeviceOutput_SetDevice(device);
    qivKestoEx_InitializeWASAPI(&c, nullptr, 0);
    if (qivKestoEx_IsInitialized() == 0) {
        qivKestoDeviceOutput_SetDevice(nullptr);
        p.ownDevice.reset();
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2025011522:The preview runtime could not be started.");
        return 0;
    }
    // The monitor connection reads the server's times from it.
    qivKestoPerfMon_Attach();
    const QivKestoEx3dListenerConfig listener{};
    p.listener = qivKestoEx3dListener_Create(&listener, nullptr, 0);
    const std::int32_t materialRack = qivKestoExKsr_GetMaterialPreviewRackId(0);
    if (materialRack >= 0) {
        QivKestoExOutputPortConfig port;
        port.name = kMaterialPreviewPort;
        p.materialPort = qivKestoExOutputPort_Create(&port, nullptr, 0);
        if (p.materialPort != nullptr)
            qivKestoExOutputPort_SetKsrRackId(p.materialPort, materialRack);
    }
    p.threadModel = static_cast<std::int32_t>(ex.thread_model);
    p.setUp = true;
    gPreviewSetUp = true;
    return 1;
}

int AllocatePool(Preview& p, std::uint16_t code, std::uint32_t target, const Reader& r)
{
    QivKestoExStandardVoicePoolConfig standard;
    standard.num_voices = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_NUM_VOICES, standard.num_voices));
    standard.player_config.max_sampling_rate = 48000;
    standard.player_config.streaming_flag = 1;
    QivKestoExVoicePoolHn pool = nullptr;
    switch (code) {
    case 1003: pool = qivKestoExVoicePool_AllocateZelVoicePool(&standard, nullptr, 0); break;
    case 1004: pool = qivKestoExVoicePool_AllocateXpaVoicePool(&standard, nullptr, 0); break;
    case 1047: pool = qivKestoExVoicePool_AllocateWaveVoicePool(&standard, nullptr, 0); break;
    case 1085: pool = qivKestoExVoicePool_AllocateAiffVoicePool(&standard, nullptr, 0); break;
    case 1018: {
        QivKestoExXpaMxVoicePoolConfig mx;
        mx.num_voices = standard.num_voices;
        mx.streaming_flag = 1;
        pool = qivKestoExVoicePool_AllocateXpaMxVoicePool(&mx, nullptr, 0);
        break;
    }
    case 1072: {
        QivKestoExInstrumentVoicePoolConfig instrument;
        instrument.num_voices = standard.num_voices;
        pool = qivKestoExVoicePool_AllocateInstrumentVoicePool(&instrument, nullptr, 0);
        break;
    }
    default: break;
    }
    if (pool == nullptr)
        return 0;
    p.pools[ItemOf(target)] = pool;
    return 1;
}

int CreatePlayer(Preview& p, std::uint32_t target, bool with3d)
{
    const std::uint32_t item = ItemOf(target);
    if (p.players.count(item) != 0)
        DestroyPlayer(p.players[item]);
    QivKestoExPlayerConfig config;
    config.max_path = kPreviewPlayerPaths;
    PreviewPlayer entry;
    entry.player = qivKestoExPlayer_Create(&config, nullptr, 0);
    if (entry.player == nullptr) {
        p.players.erase(item);
        return 0;
    }
    entry.with3d = with3d;
    if (with3d) {
        const QivKestoEx3dSourceConfig source{};
        entry.source = qivKestoEx3dSource_Create(&source, nullptr, 0);
        if (entry.source != nullptr)
            qivKestoExPlayer_Set3dSourceHn(entry.player, entry.source);
        if (p.listener != nullptr)
            qivKestoExPlayer_Set3dListenerHn(entry.player, p.listener);
    }
    // The tool tells its players' playbacks apart by this context.
    qivKestoExPlayer_SetPreviewContext(entry.player, static_cast<std::int32_t>(QIVKESTO_ITEM_BIT | item));
    p.players[item] = entry;
    return 1;
}

int ExecutePlayerCommand(Preview& p, std::uint16_t code, PreviewPlayer& e, const Reader& r)
{
    QivKestoExPlayerHn player = e.player;
    switch (code) {
    case 1008: qivKestoExPlayer_Stop(player); return 1;
    case 1009: qivKestoExPlayer_StopWithoutReleaseTime(player); return 1;
    case 1010:
        qivKestoExPlayer_SetTavenControlValue(player, static_cast<std::uint32_t>(IntOr(r, QIVKESTO_PARAM_TAVEN_CONTROL_ID, 0)),
                                              FloatOr(r, QIVKESTO_PARAM_TAVEN_CONTROL, 0.0F));
        qivKestoExPlayer_UpdateAll(player);
        return 1;
    case 1012:
    case 1013:
    case 1014:
    case 1084: {
        QivKestoExKcbHn kcb = CueSheetOf(p, IntOr(r, QIVKESTO_PARAM_CUE_SHEET_ID, 0));
        if (kcb == nullptr)
            return 0;
        if (code == 1012)
            qivKestoExPlayer_SetCueName(player, kcb, TextOf(r, QIVKESTO_PARAM_CUE_NAME).c_str());
        else if (code == 1013)
            qivKestoExPlayer_SetCueId(player, kcb, static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_CUE_ID, -1)));
        else
            qivKestoExPlayer_SetCueIndex(player, kcb, static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_INDEX, -1)));
        return 1;
    }
    case 1016: qivKestoExPlayer_SetStartTime(player, IntOr(r, QIVKESTO_PARAM_START_TIME_MS, 0)); return 1;
    case 1024: {
        const std::string name = TextOf(r, QIVKESTO_PARAM_BLOCK_NAME);
        QivKestoExKcbHn kcb = qivKestoExPlayer_GetSelectedKcb(player);
        const std::int32_t block =
            name.empty() || kcb == nullptr
                ? -1
                : qivKestoExKcb_GetBlockIndexByName(kcb, qivKestoExPlayer_GetSelectedCueIndex(player), name.c_str());
        qivKestoExPlayer_SetFirstBlockIndex(player, block < 0 ? 0 : block);
        return 1;
    }
    case 1025:
        qivKestoExPlayer_ResetParameters(player);
        if (e.with3d) {
            qivKestoExPlayer_Set3dSourceHn(player, e.source);
            qivKestoExPlayer_Set3dListenerHn(player, p.listener);
        }
        qivKestoExPlayer_SetKsrRackId(player, 0);
        return 1;
    case 1026: {
        const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
        if (id == QIVKESTOEX_INVALID_PLAYBACK_ID)
            return 0;
        qivKestoLog_WritePlaybackStarted(id);
        return 1;
    }
    case 1035:
        qivKestoExPlayer_SetSelectorLabel(player, TextOf(r, QIVKESTO_PARAM_SELECTOR_NAME).c_str(),
                                          TextOf(r, QIVKESTO_PARAM_LABEL_NAME).c_str());
        return 1;
    case 1040:
        qivKestoExPlayer_SetVolume(player, FloatOr(r, QIVKESTO_PARAM_VOLUME, 1.0F));
        qivKestoExPlayer_UpdateAll(player);
        return 1;
    case 1045: qivKestoExPlayer_Pause(player, static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_SW, 0))); return 1;
    case 1048:
    case 1049:
    case 1050: {
        QivKestoExVector v{};
        if (e.source == nullptr || !VectorOf(r, kVectorIds[code - 1048], &v))
            return 0;
        if (code == 1048)
            qivKestoEx3dSource_SetPosition(e.source, &v);
        else if (code == 1049)
            qivKestoEx3dSource_SetVelocity(e.source, &v);
        else
            qivKestoEx3dSource_SetConeOrientation(e.source, &v);
        return 1;
    }
    case 1051:
        if (e.source == nullptr)
            return 0;
        qivKestoEx3dSource_Update(e.source);
        return 1;
    case 1061: qivKestoExPlayer_Set3dSourceHn(player, e.source); return e.source != nullptr ? 1 : 0;
    case 1062: qivKestoExPlayer_Set3dSourceHn(player, nullptr); return 1;
    case 1063: qivKestoExPlayer_Set3dListenerHn(player, p.listener); return p.listener != nullptr ? 1 : 0;
    case 1064: qivKestoExPlayer_Set3dListenerHn(player, nullptr); return 1;
    case 1065: qivKestoExPlayer_AttachFader(player, nullptr, nullptr, 0); return 1;
    case 1066: qivKestoExPlayer_DetachFader(player); return 1;
    case 1067: qivKestoExPlayer_SetFadeInTime(player, static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_TIME_MS, 0))); return 1;
    case 1068: qivKestoExPlayer_SetFadeOutTime(player, static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_TIME_MS, 0))); return 1;
    case 1074: {
        QivKestoExKcbHn kcb = CueSheetOf(p, IntOr(r, QIVKESTO_PARAM_CUE_SHEET_ID, 0));
        if (kcb == nullptr)
            return 0;
        qivKestoExPlayer_SetNote(player, kcb, static_cast<std::uint32_t>(IntOr(r, QIVKESTO_PARAM_PROGRAM_NO, 0)),
                                 static_cast<std::uint32_t>(IntOr(r, QIVKESTO_PARAM_KEY_NO, 0)));
        return 1;
    }
    case 1077: {
        if (e.noteOn != nullptr)
            return 1;
        const QivKestoExNoteOnPlayerConfig config{nullptr};
        e.noteOn = qivKestoExNoteOnPlayer_Create(&config, nullptr, 0);
        return e.noteOn != nullptr ? 1 : 0;
    }
    case 1086: qivKestoExPlayer_SetFormat(player, static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_FORMAT, 0))); return 1;
    case 1087:
        qivKestoExPlayer_SetSamplingRate(player, static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_SAMPLING_RATE, 48000)));
        return 1;
    case 1088: qivKestoExPlayer_SetNumChannels(player, static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_MAX_CHANNELS, 1))); return 1;
    case 1089: qivKestoExPlayer_SetFile(player, nullptr, TextOf(r, QIVKESTO_PARAM_PATH).c_str()); return 1;
    case 1090:
        if (p.materialPort == nullptr) {
            qivKestoExKsr_GetMaterialPreviewRackId(1);
            return 0;
        }
        qivKestoExPlayer_ClearOutputPorts(player);
        qivKestoExPlayer_AddOutputPort(player, p.materialPort);
        return 1;
    case 1091: {
        // The configuration's reserved port of the ambisonics rack.
        QivKestoExOutputPortHn port = qivKestoExOutputPort_FindByName(kAmbisonicsPort);
        if (port == nullptr) {
            qivKestoExKsr_GetAmbisonicsRackId(1);
            return 0;
        }
        qivKestoExPlayer_ClearOutputPorts(player);
        qivKestoExPlayer_AddOutputPort(player, port);
        return 1;
    }
    default: break;
    }
    // The note-on player's commands.
    if (e.noteOn == nullptr)
        return 0;
    switch (code) {
    case 1078:
        qivKestoExNoteOnPlayer_Destroy(e.noteOn);
        e.noteOn = nullptr;
        return 1;
    case 1079: {
        QivKestoExKcbHn kcb = CueSheetOf(p, IntOr(r, QIVKESTO_PARAM_CUE_SHEET_ID, 0));
        qivKestoExNoteOnPlayer_SetCueSheet(e.noteOn, kcb);
        return kcb != nullptr ? 1 : 0;
    }
    case 1080:
        qivKestoExNoteOnPlayer_ProgramChange(e.noteOn, static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_PROGRAM_NO, 0)));
        return 1;
    case 1081:
        qivKestoExNoteOnPlayer_NoteOn(e.noteOn, static_cast<std::uint32_t>(IntOr(r, QIVKESTO_PARAM_KEY_NO, 0)),
                                      static_cast<std::uint32_t>(IntOr(r, QIVKESTO_PARAM_VELOCITY, 0)));
        return 1;
    case 1082:
        qivKestoExNoteOnPlayer_NoteOff(e.noteOn, static_cast<std::uint32_t>(IntOr(r, QIVKESTO_PARAM_KEY_NO, 0)));
        return 1;
    case 1083:
        qivKestoExNoteOnPlayer_PitchBend(e.noteOn, static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_PITCH_BEND, 0)));
        qivKestoExNoteOnPlayer_Update(e.noteOn);
        return 1;
    default: return 0;
    }
}

bool IsPlayerCode(std::uint16_t code)
{
    switch (code) {
    case 1008: case 1009: case 1010: case 1012: case 1013: case 1014: case 1016: case 1024: case 1025: case 1026:
    case 1035: case 1040: case 1045: case 1048: case 1049: case 1050: case 1051: case 1061: case 1062: case 1063:
    case 1064: case 1065: case 1066: case 1067: case 1068: case 1074: case 1077: case 1078: case 1079: case 1080:
    case 1081: case 1082: case 1083: case 1084: case 1086: case 1087: case 1088: case 1089: case 1090: case 1091:
        return true;
    default: return false;
    }
}

// An address the in-process peer sends: its own, in this process.
template <typename T>
T* AddressOf(const Reader& r, std::uint16_t id)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(IntOr(r, id, 0)));
}

// Whether a slot of a bus (by name) holds the instance: the lookup reports
// nothing, the mixer has reported why it was not set.
bool SlotHolds(std::int32_t rack, const char* busName, std::int32_t slot, KfxHn instance)
{
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(rack);
    const std::uint16_t number = qivKestoExKsrRack_GetBusNumberOfNameIndex(rack, qivKestoKcf_GetBusNameIndex(busName));
    QivKsrBus* bus = m != nullptr && number < m->numBuses ? qivKsrBusMixer_GetBus(m, number) : nullptr;
    return bus != nullptr && slot >= 0 && slot < QIVKSR_DSP_SLOTS && bus->chain.slots[slot].instance == instance;
}

// Racks, their DSP bus settings and the effect registry. The mixer reports
// its own refusals; the result says whether what was asked holds now.
int ExecuteRackCommand(std::uint16_t code, const Reader& r)
{
    const auto rack = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_RACK_ID, 0));
    switch (code) {
    case 1017:
        // An attach detaches what the rack had first, so a setting there now
        // is the one asked for.
        qivKestoExKsrRack_AttachDspBusSetting(rack, TextOf(r, QIVKESTO_PARAM_SETTING_NAME).c_str(), nullptr, 0);
        return qivKestoExKsrRack_HasDspBusSetting(rack) ? 1 : 0;
    case 1028: qivKestoExKsrRack_DetachDspBusSetting(rack); return 1;
    case 1033: {
        const std::string name = TextOf(r, QIVKESTO_PARAM_SNAPSHOT_NAME);
        const auto ms = IntOr(r, QIVKESTO_PARAM_TIME_MS, 0);
        qivKestoExKsrRack_ApplyDspBusSnapshot(rack, name.c_str(), static_cast<std::int32_t>(ms));
        const char* current = qivKestoExKsrRack_GetCurrentSnapshotName(rack);
        return ms >= 0 && current != nullptr && name == current ? 1 : 0;
    }
    case 1046: {
        const std::string bus = TextOf(r, QIVKESTO_PARAM_BUS_NAME);
        const std::string dsp = TextOf(r, QIVKESTO_PARAM_DSP_NAME);
        const auto slot = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_DSP_SLOT_NO, -1));
        const auto pluginType = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_DSP_PLUGIN_TYPE, 0));
        KfxHn instance = AddressOf<void>(r, QIVKESTO_PARAM_DSP_OBJECT);
        qivKestoExKsrRack_SetDspObjectByName(rack, bus.c_str(), slot, qivKsrDsp_InterfaceName(pluginType, dsp.c_str()),
                                             instance);
        return instance != nullptr && SlotHolds(rack, bus.c_str(), slot, instance) ? 1 : 0;
    }
    case 1075: {
        const auto control = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_TAVEN_CONTROL_ID, 0));
        return qivKestoExKsrRack_SetTavenControlById(rack, control, FloatOr(r, QIVKESTO_PARAM_TAVEN_CONTROL, 0.0F));
    }
    case 1092:
        // The switch is kept even when nothing can binauralize yet.
        qivKestoExKsr_EnableBinauralizer(IntOr(r, QIVKESTO_PARAM_SW, 0) != 0 ? 1 : 0);
        return 1;
    case 1094:
        return qivKestoExKsrRack_RegisterEffectInterface(
            AddressOf<const KfxInterfaceWithVersion>(r, QIVKESTO_PARAM_DSP_OBJECT));
    default: return 0;
    }
}

int ExecuteCommand(QivKestoMonitorLoc* monitor, Preview& p, std::uint16_t code, std::uint32_t target, const Reader& r,
                   bool fromSocket)
{
    if (IsPlayerCode(code)) {
        PreviewPlayer* entry = PlayerOf(p, target);
        if (entry == nullptr || entry->player == nullptr) {
            Warn("W2025011511:The preview command %d names a player that does not exist.", code);
            return 0;
        }
        return ExecutePlayerCommand(p, code, *entry, r);
    }
    // The program's own runtime, set up through the preview, is the
    // application's: a remote peer neither replaces nor ends it.
    const bool applications = p.setUp && !p.setUpBySocket && fromSocket;
    switch (code) {
    case 1000:
        if (applications) {
            qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                          "W2025011520:The runtime was started by the application; the preview does not set it up.");
            return 0;
        }
        if (SetUp(monitor, p, r) == 0)
            return 0;
        p.setUpBySocket = fromSocket;
        return 1;
    case 1001:
        if (applications) {
            qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                          "W2025011516:The runtime was started by the application; the preview does not finalize it.");
            return 0;
        }
        TearDown(monitor, p);
        return 1;
    case 1002: ReleaseAllData(p); return 1;
    case 1017: case 1028: case 1033: case 1046: case 1075: case 1092: case 1094:
        return ExecuteRackCommand(code, r);
    case 1003: case 1004: case 1018: case 1047: case 1072: case 1085:
        return AllocatePool(p, code, target, r);
    case 1005: {
        const auto found = p.pools.find(ItemOf(target));
        if (found == p.pools.end())
            return 0;
        qivKestoExVoicePool_Free(found->second);
        p.pools.erase(found);
        return 1;
    }
    case 1006: return CreatePlayer(p, target, true);
    case 1056: return CreatePlayer(p, target, false);
    case 1007: {
        const auto found = p.players.find(ItemOf(target));
        if (found == p.players.end())
            return 0;
        StopPlayerNow(found->second);
        for (int i = 0; i < 200 && found->second.player != nullptr &&
                        qivKestoExPlayer_GetStatus(found->second.player) == QIVKESTOEXPLAYER_STATUS_PLAYING;
             ++i)
            qivKesto_WaitServerPass();
        DestroyPlayer(found->second);
        p.players.erase(found);
        return 1;
    }
    case 1011: {
        const auto found = p.data.find(ItemOf(target));
        if (found == p.data.end())
            return 0;
        ReleaseData(p, found->second);
        p.data.erase(found);
        return 1;
    }
    case 1029:
        qivKestoExCategory_SetTavenControlById(target, static_cast<std::uint32_t>(IntOr(r, QIVKESTO_PARAM_TAVEN_CONTROL_ID, 0)),
                                               FloatOr(r, QIVKESTO_PARAM_TAVEN_CONTROL, 0.0F));
        return 1;
    case 1030:
        qivKestoExCategory_SetTavenControlByName(TextOf(r, QIVKESTO_PARAM_CATEGORY_NAME).c_str(),
                                                 TextOf(r, QIVKESTO_PARAM_TAVEN_CONTROL_NAME).c_str(),
                                                 FloatOr(r, QIVKESTO_PARAM_TAVEN_CONTROL, 0.0F));
        return 1;
    case 1031:
        // Game variables are numbered in the low 16 bits of the target.
        qivKestoEx_SetGameVariableById(static_cast<std::int32_t>(target & 0xFFFFu),
                                       FloatOr(r, QIVKESTO_PARAM_GAME_VARIABLE, 0.0F));
        return 1;
    case 1032:
        qivKestoEx_SetGameVariableByName(TextOf(r, QIVKESTO_PARAM_GAME_VARIABLE_NAME).c_str(),
                                         FloatOr(r, QIVKESTO_PARAM_GAME_VARIABLE, 0.0F));
        return 1;
    case 1034: p.trackNo = static_cast<std::uint16_t>(IntOr(r, QIVKESTO_PARAM_TRACK_NO, 0)); return 1;
    case 1069: {
        // The data item travels in "CueSheetId", not in the target.
        QivKestoExKcbHn kcb = CueSheetOf(p, IntOr(r, QIVKESTO_PARAM_CUE_SHEET_ID, 0));
        if (kcb == nullptr)
            return 0;
        qivKestoExKcb_SetKey(kcb, static_cast<std::uint64_t>(IntOr(r, QIVKESTO_PARAM_KEY, 0)));
        return 1;
    }
    case 1070:
        qivKestoCue_SetInstrumentInstanceCallback(
            reinterpret_cast<QivKestoExInstrumentInstanceFunc>(
                static_cast<std::uintptr_t>(IntOr(r, QIVKESTO_PARAM_INSTRUMENT_INSTANCE_CALLBACK, 0))),
            AddressOf<void>(r, QIVKESTO_PARAM_INSTRUMENT_INSTANCE_CALLBACK_OBJ));
        return 1;
    case 1036:
    case 1037: {
        const auto found = p.data.find(ItemOf(target));
        if (found == p.data.end() || found->second.kcb == nullptr)
            return 0;
        const std::string name = TextOf(r, QIVKESTO_PARAM_KWB_NAME);
        if (code == 1037)
            return qivKestoExKcb_DetachKwbFile(found->second.kcb, name.c_str()) != 0 ? 1 : 0;
        if (qivKestoExKcb_AttachKwbFile(found->second.kcb, nullptr, TextOf(r, QIVKESTO_PARAM_PATH).c_str(),
                                        name.c_str(), nullptr, 0) == 0)
            return 0;
        // A start right after the attach must find the bank's table read;
        // a bank whose table failed stays unreadable, and nothing may stream
        // from it.
        if (qivKestoExKcb_AwaitStreamBanks(found->second.kcb, name.c_str()) == 0) {
            qivKestoExKcb_DetachKwbFile(found->second.kcb, name.c_str());
            return 0;
        }
        return 1;
    }
    case 1038:
        qivKestoExPlayback_Stop(static_cast<QivKestoExPlaybackId>(IntOr(r, QIVKESTO_PARAM_PLAYBACK_ID, -1)));
        return 1;
    case 1039:
        qivKestoExPlayback_Pause(static_cast<QivKestoExPlaybackId>(IntOr(r, QIVKESTO_PARAM_PLAYBACK_ID, -1)),
                                 static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_SW, 0)));
        return 1;
    case 1042: {
        const std::uint16_t ids[] = {QIVKESTO_PARAM_LEFT_SPEAKER_ANGLE, QIVKESTO_PARAM_RIGHT_SPEAKER_ANGLE,
                                     QIVKESTO_PARAM_CENTER_SPEAKER_ANGLE, QIVKESTO_PARAM_LFE_SPEAKER_ANGLE,
                                     QIVKESTO_PARAM_SURROUND_LEFT_SPEAKER_ANGLE, QIVKESTO_PARAM_SURROUND_RIGHT_SPEAKER_ANGLE,
                                     QIVKESTO_PARAM_SURROUND_BACK_LEFT_SPEAKER_ANGLE,
                                     QIVKESTO_PARAM_SURROUND_BACK_RIGHT_SPEAKER_ANGLE};
        float angles[8];
        for (int i = 0; i < 8; ++i)
            angles[i] = FloatOr(r, ids[i], 0.0F);
        qivKestoEx_SetSpeakerAngleArray(static_cast<std::uint32_t>(IntOr(r, QIVKESTO_PARAM_SPEAKER_SYSTEM, 0)), angles);
        return 1;
    }
    case 1043: {
        // Only the two default pan speaker types take effect.
        const auto type = static_cast<std::int32_t>(IntOr(r, QIVKESTO_PARAM_PAN_SPEAKER_TYPE, 0));
        if (type == 10 || type == 11)
            qivKestoExPlayer_ChangeDefaultPanSpeakerType(type);
        return 1;
    }
    case 1052:
    case 1053:
    case 1054: {
        QivKestoExVector v{};
        QivKestoExVector top{};
        if (p.listener == nullptr || !VectorOf(r, kVectorIds[code - 1052], &v))
            return 0;
        if (code == 1052)
            qivKestoEx3dListener_SetPosition(p.listener, &v);
        else if (code == 1053)
            qivKestoEx3dListener_SetVelocity(p.listener, &v);
        else if (VectorOf(r, QIVKESTO_PARAM_3D_POS_VECTOR_LISTENER_TOP, &top))
            qivKestoEx3dListener_SetOrientation(p.listener, &v, &top);
        else
            return 0;
        return 1;
    }
    case 1055:
        if (p.listener == nullptr)
            return 0;
        qivKestoEx3dListener_Update(p.listener);
        return 1;
    case 1057: qivKestoExCategorySetVolumeById(target, FloatOr(r, QIVKESTO_PARAM_VOLUME, 1.0F)); return 1;
    case 1058:
        qivKestoExCategorySetVolumeByName(TextOf(r, QIVKESTO_PARAM_CATEGORY_NAME).c_str(),
                                          FloatOr(r, QIVKESTO_PARAM_VOLUME, 1.0F));
        return 1;
    case 1059: qivKestoExCategory_StopById(target); return 1;
    case 1060: qivKestoExCategory_StopByName(TextOf(r, QIVKESTO_PARAM_CATEGORY_NAME).c_str()); return 1;
    case 1093: {
        const bool on = IntOr(r, QIVKESTO_PARAM_FLAG, 0) != 0;
        return qivKestoExKsr_RegisterSoundxRPluginInterface(on ? qivKestoSoundxr_GetPluginInterface() : nullptr) >= 0 ? 1
                                                                                                                    : 0;
    }
    case 1095: p.audioOutputSwitch = static_cast<std::uint8_t>(IntOr(r, QIVKESTO_PARAM_SW, 0)); return 1;
    default: return 0;
    }
}

// The chunk kind's begin kind (uploads are a begin packet and its chunks,
// two kinds apart).
bool IsUploadBegin(std::uint16_t kind)
{
    switch (kind) {
    case 49: case 53: case 65: case 75: case 83: case 89: return true;
    default: return false;
    }
}

// A DSP bus setting attached to a rack, with the snapshot applied last.
struct AttachedSetting {
    std::int32_t rack;
    std::string name;
    std::string snapshot;
};

std::vector<AttachedSetting> AttachedSettings()
{
    std::vector<AttachedSetting> out;
    qivKestoExKsrRack_ForEachDspBusSetting(
        [](void* user, std::int32_t rack) {
            const char* name = qivKestoExKsrRack_GetDspBusSettingName(rack);
            const char* snapshot = qivKestoExKsrRack_GetCurrentSnapshotName(rack);
            static_cast<std::vector<AttachedSetting>*>(user)->push_back(
                {rack, name != nullptr ? name : "", snapshot != nullptr ? snapshot : ""});
        },
        &out);
    return out;
}

// After the configuration changed: the settings' buses take the values the
// new bytes give them (attached anew when the configuration was registered
// anew), then the snapshot that was applied, at once.
void ApplySettingsAgain(const std::vector<AttachedSetting>& settings, bool attach)
{
    for (const AttachedSetting& s : settings) {
        if (attach)
            qivKestoExKsrRack_AttachDspBusSetting(s.rack, s.name.c_str(), nullptr, 0);
        else
            qivKestoExKsrRack_ReapplyDspBusSetting(s.rack);
        if (!s.snapshot.empty() && qivKestoExKsrRack_HasDspBusSetting(s.rack))
            qivKestoExKsrRack_ApplyDspBusSnapshot(s.rack, s.snapshot.c_str(), 0);
    }
}

// Registers the bytes as the preview's KCF in place of the one before.
bool RegisterKcf(Preview& p, Bytes block, std::int64_t size)
{
    qivKestoEx_UnregisterKcf();
    p.kcf.clear();
    if (qivKestoEx_RegisterKcfData(block.get(), size) == 0)
        return false;
    p.kcf.push_back(std::move(block));
    return true;
}

bool FinishUpload(Preview& p, Upload& u)
{
    auto block = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(std::max<std::int64_t>(u.expected, 1)));
    std::memcpy(block.get(), u.bytes.data(), static_cast<std::size_t>(u.expected));
    const std::uint32_t item = ItemOf(u.target);
    switch (u.kind) {
    case QIVKESTO_PACKET_KCF_DATA:
    case QIVKESTO_PACKET_REQUESTED_KCF:
        return RegisterKcf(p, std::move(block), u.expected);
    case QIVKESTO_PACKET_KCF_UPDATE: {
        if (qivKestoExKcf_IsRegistered(0) == 0)
            return false;
        const std::vector<AttachedSetting> attached = AttachedSettings();
        // The changed tables take effect and the buses take their new base
        // values; what plays goes on. One hold of the API lock keeps the
        // server step from moving the buses in between.
        qivKestoEx_EnterLock();
        const bool replaced = qivKestoExKcf_ReplaceRegisteredData(block.get(), u.expected) != 0;
        if (replaced)
            ApplySettingsAgain(attached, false);
        qivKestoEx_LeaveLock();
        if (replaced) {
            // The settings' effects keep their names in the earlier bytes.
            p.kcf.insert(p.kcf.begin(), std::move(block));
            return true;
        }
        // Other table sizes need the pools carved again: registered anew,
        // which detaches the settings, so they are attached again.
        if (!RegisterKcf(p, std::move(block), u.expected))
            return false;
        ApplySettingsAgain(attached, true);
        return true;
    }
    case QIVKESTO_PACKET_KCB_UPDATE: {
        const auto found = p.data.find(item);
        if (found == p.data.end() || found->second.kcb == nullptr)
            return false;
        qivKestoEx_EnterLock();
        const bool replaced = qivKestoExKcb_ReplaceData(found->second.kcb, block.get(), u.expected) != 0;
        // Playing cues read their parameters from the new data at once.
        if (replaced)
            qivKestoExSequencer_NotifyAll(found->second.kcb, 0xFFFF);
        qivKestoEx_LeaveLock();
        if (!replaced)
            return false;
        found->second.blocks.insert(found->second.blocks.begin(), std::move(block));
        return true;
    }
    default: {
        const auto found = p.data.find(item);
        if (found != p.data.end()) {
            ReleaseData(p, found->second);
            p.data.erase(found);
        }
        QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(block.get(), u.expected, nullptr, nullptr, nullptr, 0);
        if (kcb == nullptr)
            return false;
        PreviewData& entry = p.data[item];
        entry.kcb = kcb;
        entry.blocks.push_back(std::move(block));
        return true;
    }
    }
}

} // namespace

QivKestoPreviewCommandState qivKestoMonitor_GetPreviewCommandState(std::uint16_t code)
{
    for (const CodeState& c : kRefusedCodes)
        if (c.code == code)
            return c.state;
    return IsCommandCode(code) ? QivKestoPreviewCommandState::Executed : QivKestoPreviewCommandState::Unknown;
}

int qivKestoMonitor_ExecutePreviewCommand(QivKestoMonitorLoc* monitor, const QivKestoPacketReader& packet,
                                          bool fromSocket)
{
    const std::uint16_t code = packet.Header().code;
    const std::uint32_t target = packet.Header().targetId;
    if (code == 1071 && !fromSocket && gPreviewSetUp.load()) {
        // The host's answer to the instance request of a track set-up, which
        // holds the API lock: taking the preview's lock here could wait for
        // a command that waits for that lock.
        qivKestoInstrumentPlayer_SetInstance(AddressOf<QivKestoPlayerObj>(packet, QIVKESTO_PARAM_INSTRUMENT_INSTANCE_ATTACH_PLAYER),
                                             AddressOf<void>(packet, QIVKESTO_PARAM_INSTRUMENT_INSTANCE));
        return 1;
    }
    std::lock_guard<QivCsMutex> guard(Lock());
    Preview& p = State();
    if (!p.setUp && code != 1000 && code != 1093 && code != 1095) {
        Warn("W2025011510:The preview command %d is refused: no preview is set up.", code);
        if (monitor != nullptr)
            monitor->sessionRefused = true;
        qivKestoMonitor_SendClosePackets();
        return 0;
    }
    if (fromSocket && CarriesAddress(code)) {
        // A remote peer never makes this process call an address it chose.
        Warn("W2025011512:The preview command %d carries an address and is refused from a remote peer.", code);
        return 0;
    }
    switch (qivKestoMonitor_GetPreviewCommandState(code)) {
    case QivKestoPreviewCommandState::NoHandler:
        // The program the runtime is linked into sends some of these on
        // every preview (the decrypter's 1022 and 1023): refused quietly.
        if (fromSocket)
            Warn("W2025011514:The preview command %d has no handler in this runtime; it is refused.", code);
        return 0;
    case QivKestoPreviewCommandState::Unknown:
        Warn("W2025011515:The preview command %d is unknown; it is refused.", code);
        return 0;
    case QivKestoPreviewCommandState::Executed: break;
    }
    return ExecuteCommand(monitor, p, code, target, packet, fromSocket);
}

int qivKestoMonitor_ExecuteUpload(QivKestoMonitorLoc*, const QivKestoPacketReader& packet)
{
    const QivKestoPacketHeader& h = packet.Header();
    std::lock_guard<QivCsMutex> guard(Lock());
    Preview& p = State();
    Upload& u = p.upload;
    if (IsUploadBegin(h.kind)) {
        u = Upload{};
        std::int64_t size = 0;
        packet.Integer(QIVKESTO_PARAM_SIZE, &size);
        if (qivKestoEx_IsInitialized() == 0 || size <= 0 || size > kMaxUpload) {
            if (size > kMaxUpload)
                qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2025011523:An upload of %d bytes is refused.", size);
            WriteTransferResult(false, size);
            return 0;
        }
        u.active = true;
        u.kind = h.kind;
        u.target = h.targetId;
        u.expected = size;
        if (h.kind == QIVKESTO_PACKET_REQUESTED_KCB) {
            std::int64_t requestId = 0;
            if (packet.Integer(QIVKESTO_PARAM_REQUEST_ID, &requestId))
                qivKestoMonitor_RecordRequestedItem(static_cast<std::int32_t>(requestId), ItemOf(h.targetId));
        }
        u.bytes.reserve(static_cast<std::size_t>(std::min<std::int64_t>(size, 64LL * 1024 * 1024)));
        return 1;
    }
    if (!u.active || h.kind != u.kind + 2 || h.targetId != u.target) {
        u = Upload{};
        return 0;
    }
    // Chunks over a socket end with zeros to a multiple of 32; only the
    // announced bytes count.
    const std::int64_t bytes = std::min<std::int64_t>(h.size - QIVKESTO_PACKET_HEADER_SIZE,
                                                      u.expected - static_cast<std::int64_t>(u.bytes.size()));
    const std::uint8_t* data = packet.Bytes() + QIVKESTO_PACKET_HEADER_SIZE;
    u.bytes.insert(u.bytes.end(), data, data + bytes);
    if (static_cast<std::int64_t>(u.bytes.size()) < u.expected)
        return 1;
    const bool ok = FinishUpload(p, u);
    WriteTransferResult(ok, u.expected);
    u = Upload{};
    return ok ? 1 : 0;
}

QivKestoExKcbObj* qivKestoMonitor_GetPreviewKcb(std::uint32_t item)
{
    std::lock_guard<QivCsMutex> guard(Lock());
    return CueSheetOf(State(), item);
}

QivKestoExNoteOnPlayerObj* qivKestoMonitor_GetPreviewNoteOnPlayer(std::uint32_t player)
{
    std::lock_guard<QivCsMutex> guard(Lock());
    PreviewPlayer* entry = PlayerOf(State(), player);
    return entry != nullptr ? entry->noteOn : nullptr;
}

bool qivKestoMonitor_IsPreviewSetUp()
{
    std::lock_guard<QivCsMutex> guard(Lock());
    return State().setUp;
}

std::int32_t qivKestoMonitor_GetPreviewThreadModel()
{
    std::lock_guard<QivCsMutex> guard(Lock());
    return State().threadModel;
}

void qivKestoMonitor_TearDownPreview(QivKestoMonitorLoc* monitor)
{
    std::lock_guard<QivCsMutex> guard(Lock());
    TearDown(monitor, State());
}

void qivKestoMonitor_EndPeerPreview(QivKestoMonitorLoc* monitor, bool socketPeer)
{
    std::lock_guard<QivCsMutex> guard(Lock());
    Preview& p = State();
    if (p.setUp && p.setUpBySocket == socketPeer)
        TearDown(monitor, p);
}

void qivKestoMonitor_SetPreviewDevice(Qivx::Platform::AudioOutputDevice* device) { gAppDevice.store(device); }

Qivx::Platform::AudioOutputDevice* qivKestoMonitor_GetPreviewDevice() { return gAppDevice.load(); }

void qivKestoMonitor_WritePlayerStates()
{
    std::lock_guard<QivCsMutex> guard(Lock());
    Preview& p = State();
    if (!p.setUp || !qivKestoMonitor_IsConnected())
        return;
    std::vector<QivKestoLogParam> params;
    std::vector<std::uint32_t> ids;
    std::vector<std::uint8_t> states;
    std::vector<std::int32_t> times;
    ids.reserve(p.players.size());
    states.reserve(p.players.size());
    times.reserve(p.players.size());
    static const std::uint8_t kNoGuid[16] = {};
    const auto count = static_cast<std::int32_t>(p.players.size());
    params.push_back({QIVKESTO_PARAM_NUM_PLAYERS, &count});
    for (auto& [item, entry] : p.players) {
        ids.push_back(QIVKESTO_ITEM_BIT | item);
        states.push_back(static_cast<std::uint8_t>(qivKestoExPlayer_GetStatus(entry.player)));
        times.push_back(static_cast<std::int32_t>(qivKestoExPlayer_GetTime(entry.player)));
        params.push_back({QIVKESTO_PARAM_ID, &ids.back()});
        params.push_back({QIVKESTO_PARAM_STATUS, &states.back()});
        params.push_back({QIVKESTO_PARAM_PLAYING_TIME, &times.back()});
        params.push_back({QIVKESTO_PARAM_GUID, kNoGuid});
    }
    qivKestoLog_WritePacket(QIVKESTO_PACKET_PLAYERS, 0, qivKestoLog_GetTimeStamp(), kPlayersCode, 0, 0, params.data(),
                            static_cast<std::int32_t>(params.size()));
}
