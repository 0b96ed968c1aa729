#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/reflection/QivUuid.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewRecords.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoCueSynthCue;
class KfOoDspFxCustomPlugin;
class KfOoDspSetting;
class KfOoGlobalFolder;
class KfOoLanguageSettingFolder;
class KfOoProjectV2;
class KfOoUserSettings;
class KfOoWaveform;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {
class KfMakeKestoFile;
}

namespace Qivx::Zel2::QivKestoForge::KfPreview {

// The manager's working state that the preview operations share: the
// cached project objects, the players on the target and the binaries built
// for a game.
class KfPreviewManager::Impl {
public:
    using PlayerRef = std::shared_ptr<KfPreviewPlayerInfo>;

    explicit Impl(KfPreviewManager* manager, KfPreviewComponent* component);

    // --- Project objects -----------------------------------------------------
    // Caches the project, the global folder and the user settings below the
    // root and the language folder below the global folder; the user settings.
    KfCore::KfOoUserSettings* RefreshProjectObjects();
    KfCore::KfOoUserSettings* GetUserSettings() const { return cachedUserSettings; }
    // True without user settings.
    bool IsSingleCueBuildPreview() const;
    // A build worker for the loaded project whose messages go to the
    // manager's log.
    std::unique_ptr<KfMakeBinary::KfMakeKestoFile> CreateMakeKestoFile();

    // --- Players -------------------------------------------------------------
    void ClearPlayers();
    PlayerRef FindPlayer(std::int32_t playerId);
    // The pool's players, then the session's and the waveform player.
    std::vector<PlayerRef> AllPlayers();
    PlayerRef ChoosePlayer();
    std::vector<PlayerRef> PlayersPlayingObject(Selka::Selka2Object* object);
    void AttachPlayback(const PlayerRef& player, Selka::Selka2Object* object,
                        std::shared_ptr<PreviewKestoBinaryBase> binary);
    void DetachPlayback(const PlayerRef& player, Selka::Selka2Object* object);

    // --- In-game binaries ------------------------------------------------------
    std::shared_ptr<KfPreviewKcfInfo> FindKcfInfo();
    std::shared_ptr<KfPreviewKcbInfo> FindKcbInfoByTransferId(std::int32_t transferId);
    std::shared_ptr<KfPreviewKcbInfo> FindKcbInfoByCueSheet(const KfCore::KfOoCueSheet* cueSheet);
    std::shared_ptr<KfPreviewKcbInfo> FindKcbInfoByObjects(const KfCore::KfOoCueSheet* cueSheet,
                                                           const Selka::Selka2Object* object);
    std::vector<std::shared_ptr<KfPreviewKcbInfo>> KcbInfosForObject(Selka::Selka2Object* object);
    std::vector<std::shared_ptr<KfPreviewKcbInfo>> KcbInfosForCueSheetAndObject(const KfCore::KfOoCueSheet* cueSheet,
                                                                                Selka::Selka2Object* object);
    std::int32_t CheckInGameBinarySize(const std::shared_ptr<PreviewKestoBinaryBase>& record);

    // --- Preview build objects and plug-in records ----------------------------
    // The cue made to preview one material, in the cue sheet named after it
    // in a new hidden preview work unit (an earlier one is deleted first).
    KfCore::KfOoCueSynthCue* CreatePreviewWorkUnitCueSheet(KfCore::KfOoWaveform* waveform);
    KfCore::KfOoCueSheet* CreateSoundProgramCueSheet(Selka::Selka2Object* object);
    // Makes the cue sheet of the bank with that index and keeps it in
    // `bankCueSheets`; no bank with the index changes nothing.
    void BuildSoundProgramBankCueSheet(std::int32_t bankIndex);
    // The bank with the index under the project's instrument folder, null
    // when none has it; the programs below a bank.
    KfCore::KfOoSoundProgramBank* FindSoundProgramBank(std::int32_t bankIndex);
    static std::vector<KfCore::KfOoSoundProgram*> ProgramsOf(KfCore::KfOoSoundProgramBank* bank);
    static Selka::Selka2Object* FindOwnerSubSynthOrCue(Selka::Selka2Object* object);
    // The cues a preview of the object builds (what its cue links to, its
    // cue, the extra objects), adding their cue sheets to `cueSheets`.
    std::vector<Selka::Selka2Object*> CollectPreviewObjects(Selka::Selka2Object* object,
                                                            const std::vector<Selka::Selka2Object*>& extraObjects,
                                                            std::vector<Selka::Selka2Object*>& linkedCues,
                                                            std::vector<KfCore::KfOoCueSheet*>& cueSheets);
    static std::vector<KfCore::KfOoDspFxCustomPlugin*> CollectPluginEffects(KfCore::KfOoDspSetting* setting);
    std::vector<KfCore::KfOoDspFxCustomPlugin*> ListOpenPluginEditors();
    // The records of the plug-in effects of the current mixer (rack 0) and
    // of a differing pass-through mixer (rack 5); empty when an effect lies
    // outside a bus, and over a connection to another process.
    std::vector<KfPreviewPluginRecord> MakePluginRecords(KfCore::KfOoUserSettings* settings);

    KfPreviewManager* manager;
    KfPreviewComponent* component;
    KfCore::KfOoProjectV2* cachedProject = nullptr;
    KfCore::KfOoGlobalFolder* cachedGlobalFolder = nullptr;
    KfCore::KfOoUserSettings* cachedUserSettings = nullptr;
    KfCore::KfOoLanguageSettingFolder* cachedLanguageSettingFolder = nullptr;
    std::vector<PlayerRef> poolPlayers;
    std::vector<PlayerRef> sessionPlayers;
    PlayerRef waveformPlayer;
    // Guarded by inGameMutex.
    KfPreviewBinaryList inGameBinaries;
    std::mutex inGameMutex;
    // The binaries sent to the previewer in preview (a KCF record first).
    KfPreviewBinaryList binaryInfos;
    std::recursive_mutex binaryInfosMutex;
    // Guards players and their played objects.
    std::mutex playerMutex;
    std::int32_t useInternalPreviewer = 1;
    // The cues whose last start failed, by id, since a cue may be deleted
    // meanwhile; main thread only.
    std::vector<qiv_uuid> failedStarts;
    std::int32_t playerCount = -1;
    float listenerPosition[3] = {};
    float listenerVelocity[3] = {};
    float listenerFront[3] = {};
    // Sound-program-bank cue sheets by bank id, and sixteen slots for the
    // channel players of the sound-program preview.
    std::map<std::int32_t, KfCore::KfOoCueSheet*> bankCueSheets;
    std::shared_ptr<KfPreviewPlayerInfo> channelPlayers[16];
    // The note-on player of single-program preview, with the program and
    // the KCB id it was given last (-1 none).
    std::shared_ptr<KfPreviewPlayerInfo> soundProgramPlayer;
    std::int32_t lastProgramSent = -1;
    std::int32_t lastKcbSent = -1;
};

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
