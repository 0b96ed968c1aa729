#pragma once

#include "preview/transport/QivKestoPreviewItem.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The authoring program's end of the monitor protocol: one connector serves
// one connection to one peer (a previewer or game over TCP, or the runtime
// linked into this program). The base builds and sends packets, uploads
// data in chunks, takes complete packets out of its receive ring buffer and
// dispatches them to the owner's callbacks, and remembers what it created
// on the peer.

struct QivCs;
struct QivDelegate;
struct QivSjRbf;
class QivKestoMonitorLoc;

struct HostConnectorConfig {
    std::int32_t platform = 1; // 1 PC, 7 Android, 8 iPhone, 15 Xbox One, 16, 17 PS4, 18 Switch, 19 WebGL
    std::int32_t mode = 0;     // 0 preview, 1 in-game preview, 2 log playback
    std::int32_t inProcess = 0;
};

// What a game asks of the owner.
enum PreviewCallbackCommand : std::int32_t {
    KcbRequest = 0,
    KcbReleased = 1,
    DisconnectRequest = 2,
    KcfRequest = 3,
    NotInGameData = 6,
};

// One playback report; fields an event does not name are 0 or empty.
struct PlaybackEventRecord {
    std::uint32_t connectionId = 0;
    // 0 information allocated, 1 playing, 2 ended, 3 sequence loop, 4 track
    // started, 5 track stopped, 6 mixer snapshot applied.
    std::uint32_t event = 0;
    std::uint32_t playbackId = 0;
    std::uint16_t trackNumber = 0;
    std::uint64_t position = 0;
    std::uint32_t context = 0;
    std::uint32_t status = 0;
    const std::uint8_t* guid = nullptr; // 16 bytes, event 1
    const char* dspSettingName = "";
    const char* snapshotName = "";
    std::int32_t fadeTimeMs = 0;
};

using PreviewCallbackFunc = std::int32_t (*)(std::uint32_t connectionId, PreviewCallbackCommand command,
                                             std::int32_t size, std::uint32_t targetId, const std::uint8_t* guid,
                                             std::int32_t count, std::int32_t requestId, const char* name);
using ErrorTextCallbackFunc = void (*)(std::uint32_t connectionId, const char* text);
using SequenceCallbackFunc = void (*)(std::uint32_t connectionId, std::int64_t position, std::int32_t value,
                                      const char* text);
using PlaybackEventCallbackFunc = bool (*)(const PlaybackEventRecord& record);
// A copy of the packet in a buffer of 2048 bytes.
using LogRecordCallbackFunc = void (*)(std::uint32_t connectionId, const std::uint8_t* packet);
using TrackMuteCallbackFunc = std::int32_t (*)(std::uint32_t connectionId, std::uint16_t track, std::uint8_t mute,
                                               const std::uint8_t* guid);
using WaveBankInfoCallbackFunc = std::int32_t (*)(std::uint32_t connectionId, std::int32_t phase, const char* name,
                                                  const std::uint8_t* md5);
using SnapshotCallbackFunc = void (*)(std::uint32_t connectionId, const char* dspSettingName, const char* snapshotName,
                                      std::int32_t fadeTimeMs);

// One parameter item for BuildAndSendPacket, by the type of its id.
struct HostPacketItem {
    enum class Kind { Integer, Real, Text, Bytes16, Vector } kind = Kind::Integer;
    std::uint16_t id = 0;
    std::uint64_t integer = 0;
    double real[3] = {};
    const char* text = nullptr;
    std::int32_t length = 0; // texts: bytes with the NUL
    const std::uint8_t* bytes = nullptr;

    static HostPacketItem Int(std::uint16_t id, std::uint64_t value);
    static HostPacketItem Float(std::uint16_t id, double value);
    // The text with its NUL; a null text is sent as the absent text.
    static HostPacketItem Text(std::uint16_t id, const char* text);
    // An absent text travels as the empty one (its NUL alone).
    static HostPacketItem TextOrEmpty(std::uint16_t id, const char* text);
    static HostPacketItem Guid(std::uint16_t id, const std::uint8_t* bytes);
    static HostPacketItem Vector(std::uint16_t id, const float* xyz);
    // Bytes of the item, its id included.
    std::int64_t Bytes() const;
    static void WriteAll(QivKestoPacketWriter& writer, const HostPacketItem* items, std::int32_t count);
};

// The thirty values of the preview runtime's set-up, each in the type of
// its item.
struct KfPreviewRuntimeConfig {
    std::uint8_t thread_model = 0;
    float server_frequency = 60.0F;
    std::uint16_t parameter_update_interval = 1;
    std::uint16_t max_virtual_voices = 64;
    std::uint16_t max_parameter_blocks = 1024;
    std::uint16_t max_voice_limit_groups = 16;
    std::uint16_t max_categories = 16;
    std::uint8_t max_tavens = 8;
    std::uint8_t max_bus_sends = 8;
    std::uint8_t categories_per_playback = 4;
    std::uint16_t max_sequences = 16;
    std::uint16_t max_tracks = 32;
    std::uint16_t max_track_items = 32;
    float max_pitch = 2400.0F;
    std::uint16_t max_faders = 4;
    std::uint8_t coordinate_system = 0;
    std::uint16_t num_buses = 8;
    std::uint8_t output_channels = 6;
    std::int32_t speaker_mapping = 0;
    std::int32_t output_sampling_rate = 48000;
    std::int32_t sound_renderer_type = 1;
    std::uint16_t max_racks = 8;
    std::int32_t ambisonics_order_type = 0;
    std::uint16_t num_mixers = 1;
    std::uint16_t max_voices = 16;
    std::uint8_t max_input_channels = 2;
    std::int32_t max_sampling_rate = 48000;
    std::uint8_t output_channels_4_xpamx = 6;
    std::int32_t output_sampling_rate_4_xpamx = 48000;
    std::uint8_t sound_renderer_type_4_xpamx = 2;
};

class HostConnector {
public:
    // The connector for the platform, or null (unknown platform, no
    // monitor, no lock or ring buffer). The first call of the process
    // installs the runtime's allocator and starts the monitor.
    static HostConnector* Create(const HostConnectorConfig& config);
    // Ends the connector and deletes it.
    void Destroy();

    HostConnector(const HostConnector&) = delete;
    HostConnector& operator=(const HostConnector&) = delete;

    // --- Transport --------------------------------------------------------
    virtual bool IsConnected() = 0;
    virtual bool Connect() = 0;
    virtual void Disconnect() = 0;
    virtual void SetAddress(const char* address);
    virtual const char* GetAddress() const;
    // Dispatches every complete packet that has arrived; false when the
    // connection ended.
    virtual bool ReceiveAndDispatch();

    // --- Data ---------------------------------------------------------------
    virtual std::uint32_t SendCueSheetData(std::int64_t size, const void* data, std::uint32_t itemId);
    virtual bool ReleaseCueSheetData(std::uint32_t itemId);
    virtual bool AttachWaveBank(std::uint32_t itemId, const char* path, const char* name);
    virtual bool DetachWaveBank(std::uint32_t itemId, const char* name);
    virtual std::int32_t LoadCueSheetFile(std::uint32_t itemId, const char* path);
    virtual bool UpdateCueSheetData(std::uint32_t itemId, const void* data, std::int64_t size);
    virtual bool UpdateConfigurationData(const void* data, std::int64_t size);
    virtual ~HostConnector();
    // Raw bytes on the wire (transports only).
    virtual bool Send(std::uint16_t kind, const void* data, std::int64_t size) = 0;

    // Non-zero when sent (in process: the monitor's result).
    std::int32_t BuildAndSendPacket(std::uint16_t kind, std::uint8_t category, std::uint32_t targetId,
                                    std::uint64_t timeStamp, std::uint64_t threadId, std::uint16_t code,
                                    std::int64_t parameterBytes, std::int32_t itemCount, const HostPacketItem* items);
    std::int32_t SendDataChunked(const void* data, std::int64_t size, std::uint32_t itemId, std::uint16_t beginKind,
                                 std::uint16_t chunkKind, std::int32_t requestId);
    std::int32_t SendConfigurationData(std::int64_t size, const void* data);
    std::int32_t SendRequestedData(bool isConfiguration, std::int64_t size, const void* data, std::int32_t requestId);
    std::int32_t ReplyToRequest(bool isConfiguration, std::int32_t requestId, std::int32_t result);
    std::int32_t RequestVersion();
    std::int32_t SendConnect();
    std::int32_t SendDisconnect();
    std::int32_t StartLogging(std::uint32_t mode);
    std::int32_t StopLogging();
    void SetErrorTextCallback(ErrorTextCallbackFunc callback);
    std::int32_t StartBounce(const char* path, std::int32_t channels);
    std::int32_t StopBounce();
    std::int32_t InitializeFileSystem(std::int32_t loaders);
    std::int32_t FinalizeFileSystem();

    // --- Preview commands (kind 26) -----------------------------------------
    std::int32_t SetupPreview(const KfPreviewRuntimeConfig& config);
    std::int32_t FinalizePreview();
    std::int32_t ReleaseAllData();
    std::uint32_t AllocateZelVoicePool(std::int32_t voices);
    std::uint32_t AllocateXpaVoicePool(std::int32_t voices);
    std::uint32_t AllocateXpaMxVoicePool(std::int32_t voices);
    std::uint32_t AllocateAt9VoicePool(std::int32_t voices);
    std::uint32_t AllocateWaveVoicePool(std::int32_t voices);
    std::uint32_t AllocateInstrumentVoicePool(std::int32_t voices);
    std::uint32_t AllocateOpusVoicePool(std::int32_t voices);
    std::uint32_t AllocateVibrationVoicePool();
    bool FreeVoicePool(std::uint32_t pool);
    std::uint32_t CreatePlayer();
    std::uint32_t CreatePlayerWithout3d();
    bool DestroyPlayer(std::uint32_t player);
    bool StopPlayer(std::uint32_t player);
    bool StopPlayerWithoutReleaseTime(std::uint32_t player);
    bool SetPlayerTavenControl(std::uint32_t player, std::uint32_t controlId, float value);
    bool SetPlayerCueById(std::uint32_t player, std::uint32_t cueSheetId, std::int32_t cueId);
    bool SetPlayerCueByIndex(std::uint32_t player, std::uint32_t cueSheetId, std::uint16_t index);
    bool SetPlayerStartTime(std::uint32_t player, std::int64_t milliseconds);
    bool AttachDspBusSetting(const char* name);
    bool DetachDspBusSetting();
    std::int32_t SetCurrentObject(std::int64_t key, std::uint8_t flag);
    std::int32_t ClearCurrentObject();
    bool SetPlayerFirstBlock(std::uint32_t player, const char* blockName);
    bool ResetPlayerParameters(std::uint32_t player);
    bool StartPlayer(std::uint32_t player);
    bool SetCategoryTavenControl(std::uint32_t categoryId, std::uint32_t controlId, float value);
    bool SetGameVariableById(std::uint32_t variableId, float value);
    bool SetGameVariableByName(const char* name, float value);
    bool ApplyDspBusSnapshot(std::int32_t rackType, const char* name, std::int32_t milliseconds);
    bool SetPreviewTrackNo(std::uint16_t track);
    bool SetPlayerSelectorLabel(std::uint32_t player, const char* selector, const char* label);
    bool StopPlayback(std::uint32_t playbackId);
    bool PausePlayback(std::uint32_t playbackId, bool pause);
    bool SetPlayerVolume(std::uint32_t player, float volume);
    // The angles in the order left, right, center, LFE, surround left and
    // right, surround back left and right.
    bool SetSpeakerAngles(std::uint8_t speakerSystem, const float* angles);
    std::int32_t ChangeDefaultPanSpeakerType(std::uint8_t type);
    bool PausePlayer(std::uint32_t player, bool pause);
    bool SetBusDspPlugin(std::int32_t rackType, const char* bus, std::int32_t slot, std::int32_t pluginType,
                         const char* name, const void* object);
    bool Set3dSourcePosition(std::uint32_t player, const float* xyz);
    bool Set3dSourceVelocity(std::uint32_t player, const float* xyz);
    bool Set3dSourceConeOrientation(std::uint32_t player, const float* xyz);
    bool Update3dSource(std::uint32_t player);
    bool Set3dListenerPosition(const float* xyz);
    bool Set3dListenerVelocity(const float* xyz);
    bool Set3dListenerOrientation(const float* front, const float* top);
    bool Update3dListener();
    bool SetCategoryVolume(std::uint32_t categoryId, float volume);
    bool StopCategory(std::uint32_t categoryId);
    bool AttachPlayer3dSource(std::uint32_t player);
    bool DetachPlayer3dSource(std::uint32_t player);
    bool AttachPlayer3dListener(std::uint32_t player);
    bool DetachPlayer3dListener(std::uint32_t player);
    bool AttachPlayerFader(std::uint32_t player);
    // The previewer gives the player a note-on player of its own (1077).
    bool CreatePlayerNoteOn(std::uint32_t player);
    bool DetachPlayerFader(std::uint32_t player);
    bool SetPlayerFadeInTime(std::uint32_t player, std::int32_t milliseconds);
    bool SetPlayerFadeOutTime(std::uint32_t player, std::int32_t milliseconds);
    void SetCueSheetKey(std::uint32_t itemId, std::uint64_t key);
    bool SetInstrumentCallback(const void* callback, const void* object);
    bool AttachInstrumentInstance(const void* player, const void* instance);
    bool SetRackTavenControl(std::int32_t rackType, std::uint32_t controlId, float value);
    bool SetPlayerFormat(std::uint32_t player, std::int32_t format);
    bool SetPlayerSamplingRate(std::uint32_t player, std::int32_t rate);
    bool SetPlayerNumChannels(std::uint32_t player, std::uint8_t channels);
    bool SetPlayerFile(std::uint32_t player, const char* path);
    bool SetPlayerMaterialPreviewOutputPort(std::uint32_t player);
    bool SetPlayerAmbisonicsOutputPort(std::uint32_t player);
    bool EnableBinauralizer(bool on);
    std::int32_t RegisterSoundxR(bool on);
    bool RegisterDspInterface(const void* interfaceRecord);
    std::int32_t SetAudioOutputSwitch(std::uint8_t value);

    // --- What the peer reported ---------------------------------------------
    // 0 for type 0, the reported id for 1 to 5 (-1 until reported), -1 else.
    std::int32_t GetRackId(std::int32_t rackType) const;
    bool GetBusLevel(std::int32_t rackType, std::int32_t bus, std::int32_t channel, float* peak, float* rms,
                     float* peakHold) const;
    float GetAutoModulationValue(const std::uint8_t* guid);
    std::uint32_t GetConnectionId() const { return connectionId_.load(); }
    void SetConnectionId(std::uint32_t id) { connectionId_.store(id); }
    std::uint32_t GetPeerVersion() const { return peerVersion_.load(); }
    bool IsCompatible() const { return compatible_.load(); }
    // The peer's version text (empty until it reported one), cut to the
    // buffer.
    void GetPeerVersionText(char* buffer, std::size_t bufferSize) const;
    float GetCpuLoad() const { return cpuLoad_.load(); }
    std::int32_t GetNumUsedPlayers() const { return usedPlayers_.load(); }
    const HostConnectorConfig& GetConfig() const { return config_; }
    // The status the peer last reported for a player (Part of the player
    // states), -1 for an unknown player.
    std::int32_t GetPlayerStatus(std::uint32_t player);
    // Whether a list holds the item.
    bool HasPlayer(std::uint32_t player);
    bool HasVoicePool(std::uint32_t pool);
    bool HasDataItem(std::uint32_t item);
    // A player's note-on player in process (the runtime's handle).
    bool SetPlayerNoteOnHandle(std::uint32_t player, void* handle);

    // --- Callback slots -----------------------------------------------------
    void SetPreviewCallback(PreviewCallbackFunc f) { previewCallback_.store(f); }
    void SetPlaybackEventCallback(PlaybackEventCallbackFunc f) { playbackEventCallback_.store(f); }
    void SetSequenceCallback(SequenceCallbackFunc f) { sequenceCallback_.store(f); }
    void SetLogRecordCallback(LogRecordCallbackFunc f) { logRecordCallback_.store(f); }
    void SetTrackMuteCallback(TrackMuteCallbackFunc f) { trackMuteCallback_.store(f); }
    void SetWaveBankInfoCallback(WaveBankInfoCallbackFunc f) { waveBankInfoCallback_.store(f); }
    void SetSnapshotCallback(SnapshotCallbackFunc f) { snapshotCallback_.store(f); }
    PreviewCallbackFunc GetPreviewCallback() const { return previewCallback_.load(); }

    // The connector whose request job runs on the calling thread, null on
    // every other thread: what the owner sends while it serves a request
    // reaches this connector without the client's slot lock, which a
    // closing connection holds while it waits for that job.
    static HostConnector* GetCurrentRequestConnector();
    // Set once the connector is being destroyed: a request job that waits
    // for something gives up.
    bool IsEnding() const { return ending_.load(); }

    // The largest packet a peer may announce: the receive buffer's size.
    static constexpr std::int64_t kReceiveBufferSize = 0x400000;

protected:
    explicit HostConnector(const HostConnectorConfig& config);
    // Sets up the locks, the ring buffer and the timer; false when one of
    // them cannot be made.
    virtual bool Initialize();
    // Runs before the item lists are released.
    virtual void PrepareEnd() {}
    // Ends what the transport made; the last step before deletion.
    virtual void EndTransport() {}
    // A peer announced a packet that can never complete.
    virtual void OnProtocolError() {}
    // Sends under the send lock (one packet at a time on the wire).
    bool SendLocked(std::uint16_t kind, const void* data, std::int64_t size);
    // The send lock held over a whole upload, its begin packet and every
    // chunk: the peer keeps one upload at a time, and a begin packet of
    // another thread's upload between them would end this one there.
    class UploadHold {
    public:
        explicit UploadHold(HostConnector& connector);
        ~UploadHold();
        UploadHold(const UploadHold&) = delete;
        UploadHold& operator=(const UploadHold&) = delete;

    private:
        QivCs* lock_;
    };
    // An upload's data after its begin packet: one chunk in process, else
    // chunks by the socket rule; false when a send failed.
    bool SendChunks(const void* data, std::int64_t size, std::uint16_t chunkKind, std::uint32_t target);
    // Drops a data item whose upload did not reach the peer.
    void RemoveDataItem(std::uint32_t id);
    // The chunk header and its bytes, together, under the send lock.
    bool SendChunkLocked(std::uint16_t kind, std::uint32_t targetId, const void* data, std::int64_t bytes,
                         std::int64_t filled);
    void DispatchPacket(std::uint8_t* packet, std::int64_t size);

    HostConnectorConfig config_;
    bool inProcess_ = false;
    std::atomic<bool> connected_{false};
    // The monitor's answer to the last chunk sent in process.
    std::int32_t lastChunkResult_ = 0;
    QivKestoMonitorLoc* monitor_ = nullptr;
    QivSjRbf* receiveBuffer_ = nullptr;
    QivCs* stateLock_ = nullptr;
    QivCs* sendLock_ = nullptr;
    QivCs* receiveLock_ = nullptr;

private:
    struct CueSheetRequest {
        bool open = false;
        bool ready = false;
        bool jobStarted = false;
        std::int32_t waveBanksSeen = 0;
        PreviewCallbackCommand command = KcbRequest;
        std::int32_t size = 0;
        std::uint32_t targetId = 0;
        std::uint8_t guid[16] = {};
        std::int32_t numStreamKwb = 0;
        std::int32_t requestId = 0;
        char name[256] = {};
    };
    struct BusLevelBlock {
        float levels[64][16][3] = {};
        char dspSettingName[256] = {};
        char snapshotName[256] = {};
    };

    static constexpr std::uint16_t kSetupPreviewCode = 1000;
    static constexpr std::uint16_t kFinalizePreviewCode = 1001;
    static constexpr std::uint16_t kStartPlayerCode = 1026;

    QivKestoPreviewItem* FindItem(QivList& list, std::uint32_t id) const;
    bool ListHolds(QivList& list, std::uint32_t id);
    // A new data item in the list; its id, 0 when none could be made.
    std::uint32_t AppendDataItem();
    // Sends a preview command; the count of parameter bytes comes from the
    // items.
    std::int32_t SendCommand(std::uint16_t code, std::uint32_t targetId, std::initializer_list<HostPacketItem> items);
    bool SendToPlayer(std::uint16_t code, std::uint32_t player, std::initializer_list<HostPacketItem> items,
                      bool marksSource = false);
    std::uint32_t AllocateVoicePool(std::uint16_t code, const std::int32_t* voices);
    std::uint32_t CreatePlayerItem(std::uint16_t code);
    std::uint32_t RackIdOrNone(std::int32_t rackType, bool* found) const;
    void ReleaseAllItems(QivList& list);
    void ForwardPacket(const std::uint8_t* packet, std::int64_t size);
    void ForwardIfOlderPeer(const std::uint8_t* packet, std::int64_t size);
    // Whether the request's name is longer than the buffer it is kept in.
    static bool NameTooLong(const QivKestoPacketReader& reader, std::size_t bufferSize);
    void OnCueSheetRequest(const QivKestoPacketReader& reader);
    void OnConfigurationRequest(const std::uint8_t* packet, std::int64_t size);
    void OnBusLevels(const QivKestoPacketReader& reader);
    void OnRackNotice(const QivKestoPacketReader& reader);
    void OnAutoModulation(const QivKestoPacketReader& reader);
    void OnPlayerStates(const QivKestoPacketReader& reader);
    void OnPlaybackInformation(const QivKestoPacketReader& reader);
    void OnStreamWaveBank(const QivKestoPacketReader& reader);
    void StartRequestJobIfReady();
    void StartConfigurationJob();
    void DestroyWorkerIfIdle();
    static void CueSheetJob(void* connector);
    static void ConfigurationJob(void* connector);

    alignas(8) unsigned char stateLockArea_[72] = {};
    alignas(8) unsigned char sendLockArea_[72] = {};
    alignas(8) unsigned char receiveLockArea_[72] = {};
    alignas(8) unsigned char workerArea_[376] = {};
    void* receiveWork_ = nullptr;
    QivDelegate* worker_ = nullptr;
    bool timerRegistered_ = false;

    QivList dataItems_;
    QivList players_;
    // The player-state reports (kind 61) the peer owes: a set-up runtime
    // writes one after every preview command, in order.
    std::int64_t reportsOwed_ = 0;
    QivList voicePools_;
    QivList autoModulations_;
    std::uint64_t lastAutoModulationUs_ = 0;
    bool autoModulationSeen_ = false;

    std::atomic<std::uint32_t> connectionId_{0};
    std::atomic<bool> logging_{false};
    std::atomic<bool> logRecordSeen_{false};
    std::atomic<bool> configurationSent_{false};
    std::atomic<std::uint32_t> peerVersion_{0};
    std::atomic<bool> compatible_{false};
    char peerVersionText_[32] = {};
    std::atomic<float> cpuLoad_{0.0F};
    std::atomic<std::int32_t> usedPlayers_{0};
    std::atomic<std::int32_t> rackIds_[6] = {0, -1, -1, -1, -1, -1};
    BusLevelBlock* busLevels_ = nullptr; // six blocks
    CueSheetRequest request_;
    // A configuration request whose job was posted and not yet answered.
    bool configurationRequestOpen_ = false;
    // A configuration request copied while a cue-sheet job ran, whose job
    // starts when that one has ended; and whether the worker's job is a
    // configuration job (both on the dispatching thread).
    bool configurationWaiting_ = false;
    bool workerServesConfiguration_ = false;
    std::atomic<bool> ending_{false};
    struct ConfigurationRequest {
        std::int32_t size = 0;
        std::uint32_t targetId = 0;
        std::int32_t numCategories = 0;
        std::int32_t requestId = 0;
        char name[260] = {};
        std::uint8_t* copy = nullptr;
        std::int64_t copySize = 0;
    } configurationRequest_;

    std::atomic<PreviewCallbackFunc> previewCallback_{nullptr};
    std::atomic<ErrorTextCallbackFunc> errorTextCallback_{nullptr};
    std::atomic<SequenceCallbackFunc> sequenceCallback_{nullptr};
    std::atomic<PlaybackEventCallbackFunc> playbackEventCallback_{nullptr};
    std::atomic<LogRecordCallbackFunc> logRecordCallback_{nullptr};
    std::atomic<TrackMuteCallbackFunc> trackMuteCallback_{nullptr};
    std::atomic<WaveBankInfoCallbackFunc> waveBankInfoCallback_{nullptr};
    std::atomic<SnapshotCallbackFunc> snapshotCallback_{nullptr};

    friend class HostConnectorCallingAPIDirect;
};
