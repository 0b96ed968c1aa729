#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "preview/KfPreviewCallbacks.h"
#include "preview/KfPreviewRecords.h"
#include "preview/KfPreviewWaveformPlayer.h"
#include "preview/client/QivKestoPreviewInterface.h"
#include "project/core/KfCoreEventArgs.h"

class QObject;

namespace Qivx::Platform {
class AudioOutputDevice;
}

namespace Qivx::Selka {
class Selka2Object;
class Selka2Variant;
} // namespace Qivx::Selka

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCommonEventArgs;
class KfCoreManager;
class KfOoCueSheet;
class KfOoCueSynth;
class KfOoCueSynthInstrumentPluginTrack;
class KfOoSoundProgram;
class KfOoSoundProgramBank;
class KfOoTargetConfigBase;
class KfOoUserSettings;
class KfPreviewEventArgs;
class KfProgressEventArgs;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {
class KfMakeKestoFile;
}

namespace Qivx::Zel2::QivKestoForge::KfPreview {

class KfPreviewComponent;
class KfPreviewObjectWatch;
class KfPreviewUpdateCore;

// One bus level entry of a meter source: one value per channel.
struct KfPreviewBusLevel {
    bool changed = false;
    float peak[16] = {};
    float rms[16] = {};
    float peakHold[16] = {};
};

// A cue's runtime id (-1 when unknown) and its status per player id.
struct KfPreviewCueStatus {
    std::int32_t runtimeCueId = -1;
    std::map<std::int32_t, std::int32_t> statuses;
};

// What the status poll reads of the previewer; events 51 to 54 carry it.
struct KfPreviewerStatus {
    static constexpr int kMeterSources = 6;
    static constexpr int kMeterEntries = 64;
    std::int32_t usedPlayers = 0;
    float cpuLoad = 0.0F;
    KfPreviewBusLevel meters[kMeterSources][kMeterEntries];
    std::map<Selka::Selka2Object*, KfPreviewCueStatus> cueStatuses;
};

// One cue sheet that a previewed cue sheet reaches through links and
// actions, with the cues found in it.
struct KfPreviewRelatedCueSheet {
    std::vector<Selka::Selka2Object*> cues;
    KfCore::KfOoCueSheet* cueSheet = nullptr;
};

// What the manager reports to the rest of the program, from whatever
// thread it runs on; a listener carries it to the main thread itself.
class KfPreviewManagerListener {
public:
    virtual ~KfPreviewManagerListener() = default;
    virtual void OnCommonEventArgs(const KfCore::KfCommonEventArgs& /*event*/) {}
    virtual void OnCommonEventWithText(std::int32_t /*code*/, Selka::Selka2Object* /*object*/,
                                       const std::vector<std::string>& /*texts*/)
    {
    }
    virtual void OnCommonEvent(std::int32_t /*code*/, Selka::Selka2Object* /*object*/) {}
    virtual void OnLog(std::int32_t /*level*/, std::string /*text*/) {}
    // Kind 0 begins a progress line, 1 updates it, 4 ends it.
    virtual void OnProgress(const KfCore::KfProgressEventArgs& /*progress*/) {}
    virtual void OnPreviewEvent(const KfCore::KfPreviewEventArgs& /*event*/) {}
    virtual void OnPreviewValue(std::int32_t /*code*/, const Selka::Selka2Variant& /*value*/) {}
    virtual void OnPreviewObject(std::int32_t /*code*/, Selka::Selka2Object* /*object*/) {}
    // Integer-coded notifications: 43 the previewer was reset after a failed
    // connection, 45 in-game preview stopped or failed, 46 it started.
    virtual void OnPreviewCode(std::int32_t /*code*/) {}
    virtual void OnPreviewerStatus(std::int32_t /*code*/, const KfPreviewerStatus& /*status*/) {}
    // 54 and 103: the in-game binaries.
    virtual void OnPreviewObjects(std::int32_t /*code*/, const KfPreviewBinaryList& /*binaries*/) {}
};

// One MIDI channel message: status 144 note on, 128 note off, 176 control
// change, 192 program change, 224 pitch bend.
struct KfPreviewMidiMessage {
    std::int32_t status = 0;
    std::int32_t channel = 0;
    std::int32_t data1 = 0;
    std::int32_t data2 = 0;
};

// The note-level calls to the in-process previewer's note-on players; each
// answers 1 when done. Tests put recorders in their place.
struct KfPreviewNoteCalls {
    std::function<std::int32_t(std::int32_t player, std::int32_t key, std::int32_t velocity)> noteOn;
    std::function<std::int32_t(std::int32_t player, std::int32_t key)> noteOff;
    std::function<std::int32_t(std::int32_t player, std::int32_t kcbId)> setPlayerKcb;
    std::function<std::int32_t(std::int32_t player)> clearPlayerKcb;
    std::function<std::int32_t(std::int32_t player, std::int32_t program)> setProgram;
    std::function<std::int32_t(std::int32_t player, std::int32_t controller, std::int32_t value)> controlChange;
    std::function<std::int32_t(std::int32_t player, std::int32_t value)> pitchBend;
    std::function<std::int32_t(std::int32_t player, std::int32_t controlId, float value)> setTavenControl;
    // Registers the KCB file; its id, 0 on failure.
    std::function<std::int32_t(const std::string& path, std::int32_t previousId)> loadKcb;
};

// The tool's side of every preview connection: the connection to the
// target, its players and voice pools, the binaries built for a game in
// in-game preview, and the messages to the listeners. One exists in the
// process; its state that connection threads touch is atomic or guarded.
class KfPreviewManager {
public:
    class Impl;

    explicit KfPreviewManager(KfPreviewComponent* component = nullptr);
    ~KfPreviewManager();
    KfPreviewManager(const KfPreviewManager&) = delete;
    KfPreviewManager& operator=(const KfPreviewManager&) = delete;

    Impl& GetImpl() { return *pImpl; }
    QivKestoPreviewInterface* GetClient() { return &client_; }
    std::int32_t GetConnectionId() const { return connectionId.load(); }
    // For the connection code and tests.
    void SetConnectionId(std::int32_t id) { connectionId = id; }
    KfCore::KfCoreManager* GetCoreManager() const { return coreManager_; }
    void SetCoreManager(KfCore::KfCoreManager* coreManager);
    Selka::Selka2Object* GetRootObject() const;

    // --- Listeners and messages ------------------------------------------
    // A listener added twice is still removed by one RemoveListener.
    void AddListener(KfPreviewManagerListener* listener);
    void RemoveListener(KfPreviewManagerListener* listener);
    // Level 5 is a progress line (dropped while a game's request is being
    // served); any other level goes to the listeners' log with "[Preview]"
    // in front.
    void SendMessage(std::int32_t level, const std::string& text);
    // Listeners get event 4 with the connected flag.
    bool NotifyConnectionState();
    void NotifyPreviewEvent(const KfCore::KfPreviewEventArgs& event);
    void NotifyListeners(std::int32_t code);
    void NotifyListenersWithData(std::int32_t code, const KfPreviewBinaryList& binaries);
    void NotifyPreviewerStatus(std::int32_t code);
    // Reaches no listener while a game's request is being served.
    void NotifyProgress(std::int32_t kind, const std::string& text, std::int32_t first = 0, std::int32_t second = 0,
                        std::int32_t third = 0);

    // --- Project objects -------------------------------------------------------
    void CacheProjectObjects();
    void ForgetProjectObjects();
    bool IsInGameConnection();
    bool IsNormalConnection();

    // --- Sent binaries ---------------------------------------------------------
    // The KCF record is recognised by its type, first in the list.
    void AddKcbInfo(std::shared_ptr<KfPreviewKcbInfo> record);
    void SetKcfInfo(std::shared_ptr<KfPreviewKcfInfo> record);
    void RemoveBinaryInfo(const std::shared_ptr<PreviewKestoBinaryBase>& record);
    void ClearBinaryInfos();
    std::vector<std::shared_ptr<KfPreviewKcbInfo>> GetKcbInfos();
    std::shared_ptr<KfPreviewKcfInfo> GetKcfInfo();
    void SetKcfNeedsRebuild(bool flag);
    std::shared_ptr<KfPreviewKcbInfo> FindKcbInfoById(std::int32_t runtimeId);
    // The record of the cue sheet (by cue sheet, not by path).
    std::shared_ptr<KfPreviewKcbInfo> FindKcbInfo(const Selka::Selka2Object* cueSheet);
    std::vector<std::shared_ptr<KfPreviewKcbInfo>> FindKcbInfos(const Selka::Selka2Object* cueSheet,
                                                                const Selka::Selka2Object* target);
    // Per (cue sheet, target) in single-cue build mode, else per cue sheet.
    std::shared_ptr<KfPreviewKcbInfo> FindKcbInfoFor(const Selka::Selka2Object* cueSheet,
                                                     const Selka::Selka2Object* target);
    // The records that concern the object's cue.
    std::vector<std::shared_ptr<KfPreviewKcbInfo>> KcbInfosConcerning(Selka::Selka2Object* object);
    double GetStartTime(Selka::Selka2Object* object);
    bool IsSingleCueBuildMode();
    // After a change of what the records of binaries (sent or built for a
    // game), the start times or the current bank name: the objects named
    // are watched, and when one is destroyed its records go (released from
    // the previewer of a normal connection, without a word to a game), so
    // does its start time, and a current bank it was is none. A deletion
    // alone changes nothing: the undo history holds the object. Main thread.
    void WatchRecordedObjects();

    // --- Connection ----------------------------------------------------------
    // Whether the current connection stands; sets `connected`. When it does
    // not: the failure (with `report`), a reset of the previewer state and
    // notification 43.
    bool CheckConnection(bool report);
    // One attempt on a connect thread while this thread polls every 200 ms,
    // or, when the installed waiter takes the wait over, false at once with
    // the attempt parked (see IsAttemptParked).
    bool Connect(bool internalPreviewer);
    // The line of the last connect that failed, once; empty when none did.
    std::string TakeConnectFailure() { return std::exchange(connectFailure_, {}); }
    bool ConnectByName(const std::string& kindName, const std::string& address);
    bool EnsureConnected();
    // An attempt runs beside the main thread, or has ended and waits for the
    // request that began it to run again and take its outcome.
    bool IsAttemptParked() const { return parkedAttempt_ != nullptr; }
    // A connection is being made and nobody may begin another: false once a
    // parked attempt has ended, so that the next connect takes its outcome.
    bool IsConnecting() const;
    // A parked attempt has ended and nobody took its outcome yet: its
    // connection may stand, but what follows it on this thread has not run.
    bool HasEndedAttempt() const;
    // Whether a playback must connect first: not connected, or a parked
    // attempt waits to be taken.
    bool NeedsConnect() const { return !connected.load() || HasEndedAttempt(); }
    void Disconnect();
    void CleanManagerParameters();
    bool CleanPreviewer(bool disconnect);
    void ResetPreviewer();
    // Ends the preview, closing the device of this program's runtime last;
    // false when that device lost sound it was given (said once). The
    // console run asks it before its exit code, the destructor again.
    bool Finalize();
    void RefreshProjectSettings();
    bool IsPlaybackBlockedByInGame();
    // Whether the target configuration previews through the runtime of this
    // program.
    // `report`: warn when the target has no preview setting of its kind.
    void UpdateCurrentCommunicationType(KfCore::KfOoTargetConfigBase* target, bool report = true);
    bool UsesInternalPreviewer() const;
    // The device the runtime of this program plays on, made once from
    // QIV_AUDIO_OUT unless one is set; false, with the reason logged, when
    // the variable names none or its file cannot be created (Finalize then
    // fails).
    bool PrepareInternalAudioOutput();
    // Whether that device lost sound for good (its file could not be
    // written or finished): said once, naming the file and the reason.
    bool ReportAudioOutputFailure();
    // The folder the program was started in, below which a relative path of
    // QIV_AUDIO_OUT lies (the program makes its own folder current); empty:
    // the current folder.
    void SetStartDirectory(std::string folder) { startDirectory_ = std::move(folder); }

    // --- The previewer's runtime -----------------------------------------------
    void FileSystem_Initialize(std::int32_t loaders);
    void KestoEx_Initialize(const KfPreviewRuntimeConfig& config);
    std::int32_t KestoExAllocateZelVoicePool(std::int32_t voices);
    std::int32_t KestoExAllocateXpaVoicePool(std::int32_t voices);
    std::int32_t KestoExAllocateXpaMxVoicePool(std::int32_t voices);
    std::int32_t KestoExAllocateWaveVoicePool(std::int32_t voices);
    void KestoExAllocateInstrumentVoicePool(std::int32_t voices);
    // Frees every pool, also those never made (-1), and forgets its id.
    void KestoExFreeAllVoicePools();
    std::int32_t KestoExPlayer_Create();
    std::int32_t KestoExPlayer_CreateForSession();
    void KestoExPlayer_Destroy();
    std::int32_t ResetPlayerParameters(std::int32_t playerId);
    void ResetPlayerParametersOfObject(Selka::Selka2Object* object);
    std::int32_t DetachDspBusSetting();
    void ApplyCurrentDspBusAndBusSnapshot(KfCore::KfOoUserSettings* settings);
    void SetEnableBinauralizer(bool enable);
    std::vector<KfCore::KfPreviewEventArgs::TavenAutomodurationInfo> GetTavenAutomodurationInfoList(
        Selka::Selka2Object* cueSynth);
    // Hands the hosted plug-ins of the preview mixers' buses to the runtime
    // inside this program (command 1046); nothing goes to another process.
    void AttachBusDspPlugins(KfCore::KfOoUserSettings* settings);

    // --- Preview builds --------------------------------------------------------
    std::shared_ptr<KfPreviewKcbInfo> CreateKcbInfo(KfCore::KfOoCueSheet* cueSheet, Selka::Selka2Object* target);
    // 0, or 9.
    std::int32_t MakeKcf();
    // 0, or 6.
    std::int32_t CheckCueSheetBuildable(KfCore::KfOoCueSheet* cueSheet);
    // 0, or 9.
    std::int32_t MakeKcbAndKwb(const std::shared_ptr<KfPreviewKcbInfo>& record);
    std::int32_t BuildKcb(const std::shared_ptr<KfPreviewKcbInfo>& record);
    bool MarkAllBinariesForRebuild();
    // Two cue sheets of one name share their files: every other record whose
    // KCB or wave banks lie at one of the paths a build just wrote is built
    // again before it is sent.
    void MarkOthersWrittenOver(const PreviewKestoBinaryBase* writer, const std::vector<std::string>& paths);
    bool IsRelatedCueSheetOutdated(KfCore::KfOoCueSheet* cueSheet, Selka::Selka2Object* related);
    bool previewBuildActive = false;

    // --- Sending ---------------------------------------------------------------
    // 0, 3 or 9.
    std::int32_t SendKcf();
    // 0, 4, 6 or 9.
    std::int32_t SendKcb(std::shared_ptr<KfPreviewKcbInfo> record);
    void AttachStreamKwbFiles(const std::shared_ptr<KfPreviewKcbInfo>& record);
    std::vector<KfPreviewRelatedCueSheet> CollectRelatedCueSheets(const std::shared_ptr<KfPreviewKcbInfo>& record);
    void SendRelatedCueSheets(const std::shared_ptr<KfPreviewKcbInfo>& record,
                              std::vector<KfPreviewRelatedCueSheet> entries);

    // --- Unloading -------------------------------------------------------------
    void UnloadKcb(std::shared_ptr<KfPreviewKcbInfo> record);
    void UnloadKcbFiles(Selka::Selka2Object* object);
    void UnloadKcbsForInGame(KfCore::KfOoCueSheet* cueSheet);
    void UnloadAllKcbs(bool dropKcf);
    void UnregisterKcf(bool dropKcf);
    void DetachKwbFiles(const std::shared_ptr<KfPreviewKcbInfo>& record);
    void MarkPreviewInfoChanged();
    // Stops the players that play from the record (all players for none)
    // without release time, and lets the previewer's server run past the
    // starts still pending, so nothing plays from banks about to go.
    void StopPlayersBeforeUnloading(const KfPreviewKcbInfo* record);

    // --- Playback ----------------------------------------------------------------
    bool Play(Selka::Selka2Object* object, std::int32_t playerId);
    std::int32_t PlayCue(Selka::Selka2Object* object, std::int32_t playerId, bool singleCueBuild);
    bool PlayLoaded(Selka::Selka2Object* object);
    std::int32_t PrepareCuePlayback(Selka::Selka2Object* object, bool singleCueBuild);
    std::int32_t PrepareKcbForObject(Selka::Selka2Object* object);
    std::int32_t PrepareSingleCueKcb(Selka::Selka2Object* object);
    std::shared_ptr<KfPreviewKcbInfo> GetOrCreateKcbInfo(KfCore::KfOoCueSheet* cueSheet, Selka::Selka2Object* object);
    std::vector<Selka::Selka2Object*> CollectUnbuiltCues(const std::vector<KfCore::KfOoCueSheet*>& cueSheets,
                                                         const std::vector<Selka::Selka2Object*>& keep);
    void ReleaseIdleStreamKcbs();
    std::int32_t StartPlayer(const std::shared_ptr<KfPreviewPlayerInfo>& player,
                             const std::shared_ptr<KfPreviewKcbInfo>& record, Selka::Selka2Object* object);
    void SetPlayerCue(const std::shared_ptr<KfPreviewPlayerInfo>& player, const std::shared_ptr<KfPreviewKcbInfo>& record);
    bool PlayWaveform(Selka::Selka2Object* waveform);
    bool PlayWaveformFile(Selka::Selka2Object* object);
    void ResetWaveformFilePlayer();
    void TogglePlay(Selka::Selka2Object* object);
    void RestartObject(Selka::Selka2Object* object);
    bool Pause(std::int32_t playerId);
    bool Resume(std::int32_t playerId);
    void PauseObject(std::int32_t playerId, Selka::Selka2Object* cue);
    void ResumeObject(std::int32_t playerId, Selka::Selka2Object* cue);
    bool Stop(std::int32_t playerId);
    bool StopObject(std::int32_t playerId, Selka::Selka2Object* object);
    bool StopImmediately(std::int32_t playerId);
    bool StopAll();
    void StopAllImmediately(bool reapplyDsp);
    void ShowPlaybackHint(std::int32_t code);
    // Remembers whether the start of the object's cue failed.
    void NoteCueStart(Selka::Selka2Object* object, bool started);

    // --- Status --------------------------------------------------------------------
    bool IsPlayerPlaying(std::int32_t playerId);
    bool IsAnyPlayerPlaying();
    // The runtime's status of the cue's playback on the player; 4 when none.
    std::int32_t GetCueStatusOnPlayer(std::int32_t playerId, Selka::Selka2Object* object);
    // The status preview event 67 answers for the cue: on the player, or on
    // any preview player for player 0; 4 when none plays it, or
    // kStartFailedStatus when its last start failed or it plays into a
    // device that lost sound, so that a script waiting for it to play (or
    // end) learns that it never will be heard.
    static constexpr std::int32_t kStartFailedStatus = -1;
    std::int32_t GetCueStatus(std::int32_t playerId, Selka::Selka2Object* object);

    // --- In-game binaries ---------------------------------------------------
    std::shared_ptr<KfPreviewKcfInfo> GetInGameKcfInfo();
    std::shared_ptr<KfPreviewKcbInfo> GetInGameKcbInfo(KfCore::KfOoCueSheet* cueSheet);
    std::shared_ptr<KfPreviewKcbInfo> GetInGameKcbInfoByTransferId(std::int32_t transferId);
    std::shared_ptr<KfPreviewKcbInfo> CreateInGameKcbInfo(KfCore::KfOoCueSheet* cueSheet, Selka::Selka2Object* object);
    // The cue sheet's KCB for in-game preview, built into the record: 0, or
    // non-zero when it could not be built.
    std::int32_t BuildInGameKcb(const std::shared_ptr<KfPreviewKcbInfo>& record);
    // The KCF for in-game preview, built into the in-game KCF record (made
    // when missing): 0, or 9.
    std::int32_t MakeInGameKcf();
    // 1, 3 (too large) or 4 (more categories than the game's KCF holds).
    std::int32_t CheckInGameBinarySize(const std::shared_ptr<PreviewKestoBinaryBase>& record);
    void AddInGameBinary(const std::shared_ptr<PreviewKestoBinaryBase>& record);
    void RemoveInGameBinary(const std::shared_ptr<PreviewKestoBinaryBase>& record);
    void SetInGameKcfRebuildFlag(bool flag);
    void MarkInGameBinariesForRebuild();
    // The next periodic update tells the listeners the in-game binaries.
    void MarkInGameBinariesChanged();
    KfPreviewBinaryList GetInGameBinaries();

    // The periodic update on the main thread: a game's close request closes
    // the connection, changed in-game binaries are announced and the steps
    // waiting for the main thread run. The target's reports wait for the
    // status poll.
    void Update();

    // --- In-game preview start and stop --------------------------------------
    // A failed start logs, tells the listeners 45 and leaves
    // inGamePreviewActive false.
    bool StartInGamePreview();
    bool StartInGamePreviewByName(std::string kindName, std::string address);
    // Waits up to about 10 s for a request of the game being served.
    bool StopInGamePreview();

    bool CloseConnection();

    // --- Sound programs and MIDI channel messages ----------------------------
    // Only the in-process previewer takes note-level calls.
    bool CanPreviewSoundProgram();
    // Note messages on the sound-program player, with the program's own KCB;
    // false when nothing can be played.
    bool PlaySoundProgram(KfCore::KfOoSoundProgram* program, const std::vector<KfPreviewMidiMessage>& messages);
    bool ProcessMidiMessages(const std::vector<KfPreviewMidiMessage>& messages);
    bool LoadBank(std::int32_t bankIndex);
    void AssignBankToChannels(std::int32_t bankIndex);
    // Builds the bank's KCB (the KCF first when missing) and lists it.
    std::int32_t PrepareBankKcb(const std::shared_ptr<KfPreviewKcbInfo>& record);
    // The KCB and the memory wave bank of a bank's or a program's preview
    // cue sheet, always for preview.
    std::int32_t MakeBankKcbForPreview(const std::shared_ptr<KfPreviewKcbInfo>& record);
    std::int32_t SendBankKcb(const std::shared_ptr<KfPreviewKcbInfo>& record);
    std::shared_ptr<KfPreviewKcbInfo> CreateSoundProgramKcbInfo(KfCore::KfOoCueSheet* cueSheet,
                                                                KfCore::KfOoSoundProgram* program);
    // After a change inside a bank: its KCBs are built again when next used.
    void RebuildSoundProgramKcbInfos(Selka::Selka2Object* object);
    // Index -1 keeps the bank's preview object.
    void ResetBankChannels(KfCore::KfOoSoundProgramBank* bank, std::int32_t index);
    // A deleted bank: its KCB and its preview cue sheet go.
    void ReleaseBank(KfCore::KfOoSoundProgramBank* bank);
    void ResetMidiChannels();
    void UnloadSoundProgramBanks();
    // Unloads the KCBs of a bank's or a program's preview cue sheet.
    void UnloadSoundProgramKcbFiles(KfCore::KfOoCueSheet* cueSheet);
    // The note-on players on the in-process previewer: the sixteen channel
    // players and the sound-program player, made after the players of the
    // set-up.
    void CreateNoteOnPlayers();
    // Hands the note-on players over (to be destroyed) and forgets them.
    std::vector<std::shared_ptr<KfPreviewPlayerInfo>> TakeNoteOnPlayers();
    // Channel player records with consecutive ids from the first.
    void CreateMidiChannelPlayers(std::int32_t firstPlayerId);
    std::shared_ptr<KfPreviewPlayerInfo> GetMidiChannelPlayer(std::int32_t channel);
    std::shared_ptr<KfPreviewPlayerInfo> GetSoundProgramPlayer();
    // The instrument plug-in instance the track's plug-in made goes.
    void ReleaseInstrumentPluginInstance(KfCore::KfOoCueSynthInstrumentPluginTrack* track);
    // The bank's preview cue sheet and its KCB record, made when missing.
    std::shared_ptr<KfPreviewKcbInfo> BankKcbInfo(std::int32_t bankIndex);
    KfPreviewNoteCalls noteCalls;
    // The client's note calls, installed by the constructor.
    void InstallClientNoteCalls();

    // --- Bounce and profiling ----------------------------------------------
    // Connects first when no connection stands or is being made; false (and
    // logged) when the request did not reach the previewer or, in process,
    // the file's folder does not exist.
    bool StartBounce(const std::string& path, std::int32_t channels);
    bool StopBounce();
    // True at once while profiling runs; needs a connection.
    bool StartProfiling(std::int32_t logMode);
    // False when no profiling ran.
    bool StopProfiling();

    // --- Commands on the connection ----------------------------------------
    std::int32_t SetPlayerVolume(std::int32_t player, float volume);
    std::int32_t SetPlayerFadeInTime(std::int32_t player, std::int32_t milliseconds);
    std::int32_t SetPlayerFadeOutTime(std::int32_t player, std::int32_t milliseconds);
    std::int32_t AttachPlayerFader(std::int32_t player);
    std::int32_t DetachPlayerFader(std::int32_t player);
    std::int32_t SetCategoryTavenControl(std::int32_t category, std::int32_t control, float value);
    std::int32_t SetCategoryVolume(std::int32_t category, float volume);
    std::int32_t StopCategory(std::int32_t category);
    std::int32_t Update3dListener();
    void SetListenerPosition(float x, float y, float z);
    void SetListenerVelocity(float x, float y, float z);
    // Sent with the top vector (0, 1, 0).
    void SetListenerFront(float x, float y, float z);
    void SetSourcePosition(std::int32_t player, float x, float y, float z);
    void SetSourceVelocity(std::int32_t player, float x, float y, float z);
    void SetSourceConeOrientation(std::int32_t player, float x, float y, float z);
    void Update3dSource(std::int32_t player);
    void SetPlayer3d(std::int32_t player, bool on);
    // The index of the direct block of the object that the player's playback
    // of it is in; -1 when none.
    std::int32_t GetPlayingBlockIndex(std::int32_t player, Selka::Selka2Object* object);
    void NotifySessionPlayers();

    // The preview's steps that read or change the project run on the main
    // thread, which owns it. From another thread the step is queued there
    // and waited for; false when the connection whose request runs on this
    // thread ends first (the step then never runs). An exception of the
    // step is thrown here.
    bool RunOnMainThread(const std::function<void()>& step);
    // Queues the step for the main thread without waiting (runs it at once
    // on the main thread or without an application).
    void PostToMainThread(std::function<void()> step);
    // On the main thread: runs the steps that wait for it.
    void RunPendingMainThreadSteps();

    // The clock and the pause of waits, for tests.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sleep = std::function<void(std::chrono::milliseconds)>;
    void SetClockForTest(Clock clock, Sleep sleep);

    // --- Marks and state that the connection's threads share -----------------
    std::atomic<std::int32_t> connectionId{0};
    std::atomic<bool> connecting{false};
    std::atomic<bool> connected{false};
    // A game's request is being served.
    std::atomic<bool> progressMuted{false};
    std::atomic<bool> kcfSentToGame{false};
    std::atomic<bool> kcbBeforeKcfWarned{false};
    // The game asked to end the connection; the periodic update closes it.
    std::atomic<bool> closeRequested{false};
    // An in-game binary is being built or sent.
    std::atomic<bool> inGameTransferActive{false};
    std::atomic<bool> profilingActive{false};
    std::atomic<bool> inGamePreviewActive{false};
    // Written under statusMutex.
    std::atomic<bool> statusChanged{false};

    // The voice pools on the previewer; -1 for none.
    std::int32_t zelVoicePoolId = -1;
    std::int32_t xpaVoicePoolId = -1;
    std::int32_t xpaMxVoicePoolId = -1;
    std::int32_t waveVoicePoolId = -1;
    std::int32_t aiffVoicePoolId = -1;
    std::int32_t instrumentVoicePoolId = -1;
    // The request id of the first session player, carried by event 59.
    std::int32_t sessionPlayerId = -1;

    Selka::Selka2Object* currentSoundProgramBank = nullptr;
    Selka::Selka2Object* lastPlayedObject = nullptr;
    // Preview start times in milliseconds per cue or sub-synth.
    std::map<Selka::Selka2Object*, double> startTimes;
    KfPreviewerStatus previewerStatus;
    bool playersIdle = true;
    bool cleaningUp = false;
    std::int32_t streamFileCount = 0;
    std::int32_t snapshotFadeTimeMs = 1000;
    std::recursive_mutex statusMutex;
    std::unique_ptr<KfPreviewUpdateCore> updateCore;

    // --- Keeping the previewer in step: values sent while sound plays, the
    // status poll and the previewer's messages ----------------------------
    // Player id 0: every preview player, each storing the value for its
    // next starts.
    void SetTavenControl(Selka::Selka2Object* control, std::int32_t playerId);
    static bool IsAutoModulatedTaven(Selka::Selka2Object* object);
    void SetMixerTavenControl(Selka::Selka2Object* object, std::int32_t controlId, float value);
    std::int32_t SetGameVariableById(std::int32_t id, float value);
    std::int32_t SetGameVariableByName(const std::string& name, float value);
    void SetBlock(Selka::Selka2Object* cue, std::int32_t playerId, std::int32_t index);
    void SetSelectorLabel(const std::string& selector, const std::string& label, Selka::Selka2Object* cue,
                          std::int32_t playerId);
    void SendStartTime(Selka::Selka2Object* object);
    void SetSnapshotFadeTime(std::int32_t milliseconds) { snapshotFadeTimeMs = milliseconds; }
    std::int32_t SendCueSheetUpdateData(std::int32_t kcbId, const void* data, std::int64_t size);
    std::int32_t SendKcfUpdateData(const void* data, std::int64_t size);
    // The periodic poll (preview event 48) on the main thread.
    void PollPreviewer();
    // Every playback the client keeps for the connection (none while not
    // connected), without those whose id is -1.
    std::vector<KfCore::KfPreviewEventArgs::PlaybackRecord> GetPlaybackInfoList();
    void ProcessPreviewerMessages();
    void FlushSequenceCallbackMessages();
    void ApplyQueuedSnapshotChanges();
    void UpdateBusLevels(std::int32_t source, KfPreviewBusLevel (&block)[KfPreviewerStatus::kMeterEntries]);
    void UpdateCueStatusMap();
    void UpdateCueStatus(Selka::Selka2Object* cueSynth);
    void UpdatePlayerStates();
    // Events 103, 55 and 51 with the players, the sent binaries and the status.
    void NotifyPreviewerStatus();
    std::string TranslatePreviewerMessage(const std::string& text);
    static bool IsPreviewerTerminatedMessage(const std::string& text);
    // A previewer message asked for a reset or reload since the last
    // connection; the next comes only after a new connection.
    bool previewerRestartDone = false;
    bool soundProgramBankChanged = false;

    KfPreviewProfilerLink profilerLink;
    // Receives the profiler records of the connection; none is installed in
    // this program.
    std::function<std::int32_t(std::int32_t connectionId, const std::uint8_t* record)> recordHandler;
    // The waveform-file player of the connection.
    KfPreviewWaveformPlayer waveformPlayer;
    // Where the previewer's set-up takes the effect plug-in manager's preview
    // list and an instrument request its preview record; until the plug-in
    // hosting provides them, the list is empty and no record is made.
    std::function<std::vector<const void*>()> previewPluginList;
    std::function<void*(std::uint16_t pluginIndex, std::int32_t layout)> instrumentRecordMaker;

private:
    // Writes the record's KCB with the KCF's build objects; 0 or 9.
    std::int32_t BuildKcbFile(KfMakeBinary::KfMakeKestoFile& maker, const std::shared_ptr<KfPreviewKcbInfo>& record,
                              const std::shared_ptr<KfPreviewKcfInfo>& kcf, const std::string& kcbPath, bool inGame,
                              bool showProgress);
    enum class InGameStart { Refused, Running, Ready };
    // Steps of both starts before the connect.
    InGameStart PrepareInGameStart(KfCore::KfOoUserSettings*& settings);
    // A start whose attempt was parked, run again to take its outcome.
    InGameStart ResumeInGameStart(KfCore::KfOoUserSettings*& settings);
    bool ReportInGameStart(bool started);
    bool StopInGamePreviewSteps();
    void UpdateOnce();
    // What a reset forgets of the previewer: its binaries and its players.
    void ForgetPreviewerState();
    // The connection went away by itself (a game that ended or died): said
    // once, naming the target; what the previewer held is forgotten and the
    // next playback connects again. An in-game connection is closed.
    void DropLostConnection();
    // "[<target>] (<address>)" of the connection that stands, for the loss.
    std::string connectionTarget_;
    enum class AttemptOutcome { Succeeded, Failed, Parked };
    struct ConnectAttempt;
    AttemptOutcome RunConnectAttempt(std::function<bool(class KfPreviewConnection&)> attempt);
    // The attempt's last reports and its messages, once it has ended.
    bool ConcludeAttempt(ConnectAttempt& attempt);
    // Gives a parked attempt up and waits a little for it to end: its thread
    // must not outlive the manager.
    void EndParkedAttempt();
    std::shared_ptr<ConnectAttempt> parkedAttempt_;
    // A connection that the next connect's attempt resets first, on the
    // attempt's thread (a reset's handshake may wait as long as an open's),
    // beside the requests answered meanwhile, after the calls that let go of
    // what the previewer held (each waits as long for a silent previewer).
    std::int32_t resetFirst_ = 0;
    std::string connectFailure_;
    std::vector<std::function<void()>> callsBeforeReset_;
    bool deferPreviewerCalls_ = false;
    // Runs a call to the previewer now, or keeps it for the reset's attempt
    // while its calls are deferred.
    void CallPreviewer(std::function<void()> call);
    // The reset and the calls before it; on any thread.
    static void ResetAfter(QivKestoPreviewInterface* client, std::atomic<std::int32_t>& connectionId,
                           std::int32_t reset, const std::vector<std::function<void()>>& before);
    void ResetWithoutConnect();
    // On the main thread: delivers the reports that other threads queued
    // for it, so that they keep their order with what this thread says.
    void DeliverQueuedReports();
    void WaitFor(std::chrono::milliseconds wait);
    std::chrono::steady_clock::time_point Now() const;
    // Lets the previewer go of the record's KCB; false when it held none.
    bool ReleaseFromPreviewer(const std::shared_ptr<KfPreviewKcbInfo>& record);
    // A watched object was destroyed, on the thread that destroyed it.
    void ForgetFreedObject(const Selka::Selka2Object* node);

    std::unique_ptr<Impl> pImpl;
    std::unique_ptr<KfPreviewObjectWatch> objectWatch_;
    // Set by a previewer message; the poll resets after releasing statusMutex.
    bool previewerRestartPending_ = false;
    std::unique_ptr<Platform::AudioOutputDevice> audioOutput_;
    std::atomic<bool> audioOutputFailureReported_{false};
    // Why the internal previewer could not start, when a start failed so:
    // the run's end fails with it, whatever a script made of the answer.
    std::string audioOutputStartFailure_;
    std::string startDirectory_;
    QivKestoPreviewInterface client_;
    bool clientReady_ = false;
    KfCore::KfCoreManager* coreManager_ = nullptr;
    KfPreviewComponent* component_ = nullptr;
    std::recursive_mutex listenersMutex_;
    std::vector<KfPreviewManagerListener*> listeners_;
    std::recursive_mutex stateMutex_;
    // The game's requests that wait, cleared when the connection closes.
    std::mutex pendingRequestsMutex_;
    std::vector<std::int32_t> pendingRequests_;
    std::atomic<bool> binariesChanged_{false};
    // Lives on the main thread: the steps are queued to it.
    std::unique_ptr<QObject> mainThreadReceiver_;
    Clock clock_;
    Sleep sleep_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
