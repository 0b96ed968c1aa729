#pragma once

#include "preview/client/QivKestoPreviewInterface.h"

#include <cstdint>
#include <vector>

// The operations of the preview client on one connection. Each takes the
// interface and the connection id first and returns -1 (-1.0 for a float)
// when the interface is not initialised or no slot carries the id, 0 when
// its gate is not met (unless noted), and otherwise what the connector
// answers. Gates: "connected" (the slot has a platform), "PC" (platform
// 1), "in process" (the runtime linked into this program). Players, voice
// pools and cue-sheet items are named by the ids the connector gave.

// The whole file, read through the runtime's file system (started for the
// call when it is not running); empty when it cannot be read.
std::vector<std::uint8_t> ReadWholeFile(const char* path);

// --- Binaries and transfers ------------------------------------------------
// Kind 0 KCB, 1 KCF. A missing or empty file gives 0 before anything else;
// a KCB gives its transfer id.
std::int32_t qivKestoPreview_SendBinary(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t kind,
                                        const char* path, std::int32_t requestId);
// The result packet of a game's request (kinds 74 and 88); 1 when sent.
std::int32_t qivKestoPreview_SendOverwriteResult(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t kind,
                                                 std::int32_t requestId, std::int32_t result);
// The item id of the loaded cue sheet.
std::int32_t qivKestoPreview_LoadCueSheetFile(QivKestoPreviewInterface* iface, std::int32_t id, const char* path,
                                              std::int32_t itemId);
std::int32_t qivKestoPreview_LoadCueSheetFileByPacket(QivKestoPreviewInterface* iface, std::int32_t id,
                                                      const char* path, std::int32_t itemId);
std::int32_t qivKestoPreview_ReleaseCueSheet(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t itemId);
std::int32_t qivKestoPreview_ReleaseCueSheetByPacket(QivKestoPreviewInterface* iface, std::int32_t id,
                                                     std::int32_t itemId);
std::int32_t qivKestoPreview_AttachWaveBank(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t itemId,
                                            const char* path, const char* name);
std::int32_t qivKestoPreview_AttachWaveBankByPacket(QivKestoPreviewInterface* iface, std::int32_t id,
                                                    std::int32_t itemId, const char* path, const char* name);
std::int32_t qivKestoPreview_DetachWaveBank(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t itemId,
                                            const char* name);
std::int32_t qivKestoPreview_DetachWaveBankByPacket(QivKestoPreviewInterface* iface, std::int32_t id,
                                                    std::int32_t itemId, const char* name);
std::int32_t qivKestoPreview_UpdateCueSheetData(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t itemId,
                                                const void* data, std::int64_t size);
// 1 also when not connected; 0 for a missing or empty file.
std::int32_t qivKestoPreview_LoadConfigurationFile(QivKestoPreviewInterface* iface, std::int32_t id, const char* path);
std::int32_t qivKestoPreview_UpdateConfigurationData(QivKestoPreviewInterface* iface, std::int32_t id,
                                                     const void* data, std::int64_t size);
std::int32_t qivKestoPreview_UnregisterConfiguration(QivKestoPreviewInterface* iface, std::int32_t id);
std::int32_t qivKestoPreview_SetCueSheetKey(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t cueSheetId,
                                            std::uint64_t key);

// --- The target's runtime ----------------------------------------------------
std::int32_t qivKestoPreview_InitializeRuntime(QivKestoPreviewInterface* iface, std::int32_t id,
                                               const KfPreviewRuntimeConfig& config);
std::int32_t qivKestoPreview_FinalizeRuntime(QivKestoPreviewInterface* iface, std::int32_t id);
std::int32_t qivKestoPreview_InitializeFileSystem(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t loaders);
std::int32_t qivKestoPreview_FinalizeFileSystem(QivKestoPreviewInterface* iface, std::int32_t id);
std::int32_t qivKestoPreview_AllocateStandardVoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                       std::int32_t voices);
std::int32_t qivKestoPreview_AllocateXpaVoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t voices);
std::int32_t qivKestoPreview_AllocateXpaMxVoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                    std::int32_t voices);
std::int32_t qivKestoPreview_AllocateWaveVoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   std::int32_t voices);
std::int32_t qivKestoPreview_AllocateInstrumentVoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                         std::int32_t voices);
// Only PS4 (platform 17) has AT9 and only Switch (18) Opus pools: elsewhere
// 1 with nothing sent.
std::int32_t qivKestoPreview_AllocateAt9VoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t voices);
std::int32_t qivKestoPreview_AllocateOpusVoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   std::int32_t voices);
std::int32_t qivKestoPreview_AllocateVibrationVoicePool(QivKestoPreviewInterface* iface, std::int32_t id);
std::int32_t qivKestoPreview_FreeVoicePool(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t pool);
// Left, right, center, LFE, surround left and right, surround back left
// and right.
std::int32_t qivKestoPreview_SetSpeakerAngles(QivKestoPreviewInterface* iface, std::int32_t id,
                                              std::int32_t speakerSystem, const float* angles);
std::int32_t qivKestoPreview_ChangeDefaultPanSpeakerType(QivKestoPreviewInterface* iface, std::int32_t id,
                                                         std::int32_t type);
std::int32_t qivKestoPreview_EnableBinauralizer(QivKestoPreviewInterface* iface, std::int32_t id, std::uint8_t on);
std::int32_t qivKestoPreview_RegisterSoundxR(QivKestoPreviewInterface* iface, std::int32_t id, std::uint8_t flag);
std::int32_t qivKestoPreview_SetDspObject(QivKestoPreviewInterface* iface, std::int32_t id, const void* object);
std::int32_t qivKestoPreview_SetBusDspPlugin(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t rackType,
                                             const char* bus, const char* name, std::int32_t slot,
                                             std::int32_t pluginType, const void* object);
std::int32_t qivKestoPreview_SetAudioOutputSwitch(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::uint8_t value);
std::int32_t qivKestoPreview_AttachInstrumentInstance(QivKestoPreviewInterface* iface, std::int32_t id,
                                                      const void* player, const void* instance);

// --- Players -----------------------------------------------------------------
std::int32_t qivKestoPreview_CreatePlayer(QivKestoPreviewInterface* iface, std::int32_t id);
std::int32_t qivKestoPreview_CreatePlayerWithout3d(QivKestoPreviewInterface* iface, std::int32_t id);
std::int32_t qivKestoPreview_DestroyPlayer(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player);
std::int32_t qivKestoPreview_StartPlayer(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player);
std::int32_t qivKestoPreview_StopPlayer(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player);
std::int32_t qivKestoPreview_StopPlayerWithoutReleaseTime(QivKestoPreviewInterface* iface, std::int32_t id,
                                                          std::int32_t player);
std::int32_t qivKestoPreview_PausePlayer(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                         std::uint8_t on);
std::int32_t qivKestoPreview_ResetPlayerParameters(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   std::int32_t player);
std::int32_t qivKestoPreview_SetPlayerCueById(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                              std::int32_t cueSheetId, std::int32_t cueId);
std::int32_t qivKestoPreview_SetPlayerCueByIndex(QivKestoPreviewInterface* iface, std::int32_t id,
                                                 std::int32_t player, std::int32_t cueSheetId, std::uint16_t index);
std::int32_t qivKestoPreview_SetPlayerFirstBlock(QivKestoPreviewInterface* iface, std::int32_t id,
                                                 std::int32_t player, const char* blockName);
std::int32_t qivKestoPreview_SetPlayerSelectorLabel(QivKestoPreviewInterface* iface, std::int32_t id,
                                                    std::int32_t player, const char* selector, const char* label);
std::int32_t qivKestoPreview_SetPlayerStartTime(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                                std::int64_t milliseconds);
std::int32_t qivKestoPreview_SetPlayerVolume(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                             float volume);
std::int32_t qivKestoPreview_SetPlayerTavenControl(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   std::int32_t player, std::int32_t controlId, float value);
std::int32_t qivKestoPreview_SetPlayerFadeInTime(QivKestoPreviewInterface* iface, std::int32_t id,
                                                 std::int32_t player, std::int32_t milliseconds);
std::int32_t qivKestoPreview_SetPlayerFadeOutTime(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t player, std::int32_t milliseconds);
std::int32_t qivKestoPreview_SetPlayerFile(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                           const char* path);
std::int32_t qivKestoPreview_SetPlayerFormat(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                             std::int32_t format);
std::int32_t qivKestoPreview_SetPlayerNumChannels(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t player, std::int32_t channels);
std::int32_t qivKestoPreview_SetPlayerSamplingRate(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   std::int32_t player, std::int32_t rate);
std::int32_t qivKestoPreview_SetPlayerMaterialPreviewOutputPort(QivKestoPreviewInterface* iface, std::int32_t id,
                                                                std::int32_t player);
std::int32_t qivKestoPreview_SetPlayerAmbisonicsOutputPort(QivKestoPreviewInterface* iface, std::int32_t id,
                                                           std::int32_t player);
std::int32_t qivKestoPreview_AttachPlayerFader(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player);
std::int32_t qivKestoPreview_DetachPlayerFader(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player);
std::int32_t qivKestoPreview_AttachPlayer3dListener(QivKestoPreviewInterface* iface, std::int32_t id,
                                                    std::int32_t player);
std::int32_t qivKestoPreview_DetachPlayer3dListener(QivKestoPreviewInterface* iface, std::int32_t id,
                                                    std::int32_t player);
std::int32_t qivKestoPreview_AttachPlayer3dSource(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t player);
std::int32_t qivKestoPreview_DetachPlayer3dSource(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t player);
// No packet: 2 while the target last reported the player playing, else 0.
std::int32_t qivKestoPreview_GetPlayerStatus(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player);
std::int32_t qivKestoPreview_StopPlayback(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t playbackId);
std::int32_t qivKestoPreview_PausePlayback(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t playbackId,
                                           std::uint8_t on);
std::int32_t qivKestoPreview_SetPreviewTrackNo(QivKestoPreviewInterface* iface, std::int32_t id, std::uint16_t track);
std::int32_t qivKestoPreview_SetCurrentObject(QivKestoPreviewInterface* iface, std::int32_t id, std::uint64_t key,
                                              std::uint8_t on);
std::int32_t qivKestoPreview_ClearCurrentObject(QivKestoPreviewInterface* iface, std::int32_t id);

// --- 3D, categories, racks and game variables ------------------------------
std::int32_t qivKestoPreview_Set3dListenerPosition(QivKestoPreviewInterface* iface, std::int32_t id, const float* xyz);
std::int32_t qivKestoPreview_Set3dListenerVelocity(QivKestoPreviewInterface* iface, std::int32_t id, const float* xyz);
std::int32_t qivKestoPreview_Set3dListenerOrientation(QivKestoPreviewInterface* iface, std::int32_t id,
                                                      const float* front, const float* top);
std::int32_t qivKestoPreview_Update3dListener(QivKestoPreviewInterface* iface, std::int32_t id);
std::int32_t qivKestoPreview_Set3dSourcePosition(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                                 const float* xyz);
std::int32_t qivKestoPreview_Set3dSourceVelocity(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                                 const float* xyz);
std::int32_t qivKestoPreview_Set3dSourceConeOrientation(QivKestoPreviewInterface* iface, std::int32_t id,
                                                        std::int32_t player, const float* xyz);
std::int32_t qivKestoPreview_Update3dSource(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player);
std::int32_t qivKestoPreview_SetCategoryVolume(QivKestoPreviewInterface* iface, std::int32_t id,
                                               std::int32_t categoryId, float volume);
std::int32_t qivKestoPreview_SetCategoryTavenControl(QivKestoPreviewInterface* iface, std::int32_t id,
                                                     std::int32_t categoryId, std::int32_t controlId, float value);
std::int32_t qivKestoPreview_StopCategory(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t categoryId);
std::int32_t qivKestoPreview_SetGameVariableById(QivKestoPreviewInterface* iface, std::int32_t id,
                                                 std::int32_t variableId, float value);
std::int32_t qivKestoPreview_SetGameVariableByName(QivKestoPreviewInterface* iface, std::int32_t id, const char* name,
                                                   float value);
std::int32_t qivKestoPreview_AttachDspBusSetting(QivKestoPreviewInterface* iface, std::int32_t id, const char* name);
std::int32_t qivKestoPreview_DetachDspBusSetting(QivKestoPreviewInterface* iface, std::int32_t id);
// A rack type whose rack the target has not reported sends nothing: 0.
std::int32_t qivKestoPreview_ApplyDspBusSnapshot(QivKestoPreviewInterface* iface, std::int32_t id,
                                                 std::int32_t rackType, const char* name, std::int32_t milliseconds);
std::int32_t qivKestoPreview_SetRackTavenControl(QivKestoPreviewInterface* iface, std::int32_t id,
                                                 std::int32_t rackType, std::int32_t controlId, float value);

// --- Readings: no packet ---------------------------------------------------
// -1.0 for a GUID the target never reported.
float qivKestoPreview_GetAutoModulationValue(QivKestoPreviewInterface* iface, std::int32_t id,
                                             const std::uint8_t* guid);
// All outputs 0.0 and 0 for a bus or channel out of range.
std::int32_t qivKestoPreview_GetBusLevel(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t rackType,
                                         std::int32_t bus, std::int32_t channel, float* peak, float* rms,
                                         float* peakHold);
std::int32_t qivKestoPreview_GetRackChannelLayout(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t rackType, std::int32_t* layout);

// --- The in-process previewer's note player --------------------------------
// Gives the player a note-on player, which the calls below drive.
std::int32_t qivKestoPreview_CreateNotePlayer(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player);
std::int32_t qivKestoPreview_SetNotePlayerCueSheet(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   std::int32_t player, std::int32_t itemId);
std::int32_t qivKestoPreview_ClearNotePlayerCueSheet(QivKestoPreviewInterface* iface, std::int32_t id,
                                                     std::int32_t player);
// The playback id of the note.
std::int32_t qivKestoPreview_NoteOn(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                    std::int32_t note, std::int32_t velocity);
std::int32_t qivKestoPreview_NoteOff(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                     std::int32_t note);
std::int32_t qivKestoPreview_NoteControlChange(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                               std::int32_t controller, std::int32_t value);
std::int32_t qivKestoPreview_NotePitchBend(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                           std::int32_t value);
std::int32_t qivKestoPreview_NoteProgramChange(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                               std::int32_t program);
// Value from 0 to 1, sent as value x 127.
std::int32_t qivKestoPreview_SetNotePlayerTavenControl(QivKestoPreviewInterface* iface, std::int32_t id,
                                                       std::int32_t player, std::int32_t controlId, float value);

// --- Bounce ------------------------------------------------------------------
std::int32_t qivKestoPreview_StartBounce(QivKestoPreviewInterface* iface, std::int32_t id, const char* path,
                                         std::int32_t channels);
std::int32_t qivKestoPreview_StopBounce(QivKestoPreviewInterface* iface, std::int32_t id);
