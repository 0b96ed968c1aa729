#pragma once

#include "runtime/codec/QivKestoCodec.h"
#include "runtime/fs/QivFs.h"
#include "runtime/voice/QivKestoKwb.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <cstdint>

// The low-level player: takes encoded data from memory, from a wave bank or
// from a file stream, decodes it with one of its attached decoders and hands
// the samples to its output voice in packets, one server step at a time.

struct QivKestoPlayerConfig {
    std::int32_t streamingFlag = 0;
    std::int32_t maxChannels = 2;
    std::int32_t soundRendererType = 2;
    std::int32_t maxSamplingRate = 48000;
    std::uint64_t rendererOption = 0;
};

// Stream buffer bytes, buffers, read requests and minimum units.
struct QivKestoStreamingParams {
    std::int32_t bufferBytes = 32768;
    std::int32_t numBuffers = 3;
    std::int32_t maxRequests = 8;
    std::int32_t minUnits = 1;
};

// What codec players and voice pools are configured with.
struct QivKestoCodecPlayerConfig {
    std::int32_t max_channels = 2;
    std::int32_t max_sampling_rate = 48000;
    std::int32_t streaming_flag = 0;
    std::int32_t sound_renderer_type = 2;
    std::int32_t decode_latency = 0;
    std::uint64_t renderer_option = 0;
};

inline constexpr std::int32_t QIVKESTO_PLAYER_STATUS_STOP = 0;
inline constexpr std::int32_t QIVKESTO_PLAYER_STATUS_PREP = 1;
inline constexpr std::int32_t QIVKESTO_PLAYER_STATUS_PLAYING = 2;
inline constexpr std::int32_t QIVKESTO_PLAYER_STATUS_PLAYEND = 3;
inline constexpr std::int32_t QIVKESTO_PLAYER_STATUS_ERROR = 4;

inline constexpr std::uint32_t QIVKESTO_PLAYER_FORMAT_WORD = 0x20002;
inline constexpr std::int32_t QIVKESTO_PLAYER_NUM_DECODERS = 2;

struct QivKestoPlayerObj;
using QivKestoPlayerHn = QivKestoPlayerObj*;

// Called when the player's data has run out; setting new data or a new
// file from inside continues the sound without a gap.
using QivKestoPlayerDataEndCbFunc = void (*)(void* user, QivKestoPlayerHn player);
using QivKestoPlayerStatusCbFunc = void (*)(void* user, QivKestoPlayerHn player, std::int32_t status);

void qivKestoPlayer_ConvertConfig(const QivKestoCodecPlayerConfig* codecConfig, QivKestoPlayerConfig* config,
                                  std::int32_t* decoderChannels);

std::int32_t qivKestoPlayer_CalculateWorkSize(const QivKestoPlayerConfig* config,
                                              const QivKestoStreamingParams* params, std::int32_t option,
                                              std::uint32_t formatWord);
std::int32_t qivKestoPlayer_CalculateDefaultWorkSize(const QivKestoPlayerConfig* config);
// Where the records that every server step and every block of a player
// reads go: the player's own and its voice's. A pool of thousands of
// players packs them here, apart from their packets and decoders, so that a
// step or a block walking them all touches few pages; the players' work
// areas are sized as without them.
struct QivKestoPlayerRecords {
    QivWorkArea players;
    QivWorkArea voices;
};
// Bytes that a player of the configuration takes of each of the records.
void qivKestoPlayer_CalculateRecordSizes(const QivKestoPlayerConfig* config, std::int32_t* player,
                                         std::int32_t* voice);
// With `records`, the records go there as far as they fit.
QivKestoPlayerHn qivKestoPlayer_CreateInWork(const QivKestoPlayerConfig* config,
                                             const QivKestoStreamingParams* params, std::int32_t option,
                                             std::uint32_t formatWord, void* work, std::int32_t workSize,
                                             QivKestoPlayerRecords* records = nullptr);
QivKestoPlayerHn qivKestoPlayer_CreateDefaultInWork(const QivKestoPlayerConfig* config, void* work,
                                                    std::int32_t workSize);
// The same under the server lock, with the codec type the caller plays.
QivKestoPlayerHn qivKestoPlayer_CreateLocked(const QivKestoPlayerConfig* config, std::int32_t codecType, void* work,
                                             std::int32_t workSize);
// Stops and releases the player, its decoders and a work block it owns.
void qivKestoPlayer_Destroy(QivKestoPlayerHn player);
// Runs first when the player is destroyed, for what a creator attached.
using QivKestoPlayerDestroyHookFunc = void (*)(QivKestoPlayerHn player);
void qivKestoPlayer_SetDestroyHook(QivKestoPlayerHn player, QivKestoPlayerDestroyHookFunc hook);
// A block from the runtime allocator that is freed with the player.
void qivKestoPlayer_SetAllocatedBlock(QivKestoPlayerHn player, void* block);

std::int32_t qivKestoPlayer_CalculateDecoderWorkSize(const QivKestoCodecInterface* codec, std::int32_t maxChannels);
std::int32_t qivKestoPlayer_AttachDecoder(QivKestoPlayerHn player, const QivKestoCodecInterface* codec,
                                          std::int32_t maxChannels, void* work, std::int32_t workSize);
void qivKestoPlayer_SetDecodeLatency(QivKestoPlayerHn player, std::int32_t latency);
std::int32_t qivKestoPlayer_GetCodecType(QivKestoPlayerHn player);
void qivKestoPlayer_SetCodecType(QivKestoPlayerHn player, std::int32_t codecType);
// The instrument decoder's instance, for instrument players.
QivKestoCodecInstance* qivKestoPlayer_GetDecoderInstance(QivKestoPlayerHn player, std::int32_t slot);
const QivKestoPlayerConfig* qivKestoPlayer_GetConfig(QivKestoPlayerHn player);
QivKestoVoice* qivKestoPlayer_GetVoice(QivKestoPlayerHn player);

// Sources; each replaces the previous one.
std::int32_t qivKestoPlayer_SetData(QivKestoPlayerHn player, const void* data, std::int32_t size);
std::int32_t qivKestoPlayer_SetFile(QivKestoPlayerHn player, QivFsBinderHn binder, const char* path);
std::int32_t qivKestoPlayer_SetWaveId(QivKestoPlayerHn player, QivKestoKwbHn bank, std::int32_t waveId);
// The first bank is used when it holds data; a streamed first bank with an
// in-memory second is skipped with "W2015051101". An in-memory first bank
// holds the head of the streamed entry `secondWaveId` (-1: the same id) of
// the second: a player with a streamer plays the head and goes on into the
// streamed rest without a gap.
std::int32_t qivKestoPlayer_SetWaveIdWithSecondBank(QivKestoPlayerHn player, QivKestoKwbHn first,
                                                    QivKestoKwbHn second, std::int32_t waveId,
                                                    std::int32_t secondWaveId = -1);

// A source that renders samples instead of decoding data (an instrument).
struct QivKestoPlayerRenderer {
    // 0 with the output format.
    std::int32_t (*getFormat)(void* user, std::int32_t* channels, std::int32_t* samplingRate);
    // Fills `frames` frames of every channel.
    void (*render)(void* user, float* const* outputs, std::int32_t channels, std::int32_t frames);
};
void qivKestoPlayer_SetRenderer(QivKestoPlayerHn player, const QivKestoPlayerRenderer* renderer, void* user);
// Takes the renderer's output format and makes it the player's source:
// -1 with "E2019103100" when the format cannot be had or does not fit the
// player.
std::int32_t qivKestoPlayer_FinishInstrumentSetup(QivKestoPlayerHn player);

void qivKestoPlayer_SetDataEndCallback(QivKestoPlayerHn player, QivKestoPlayerDataEndCbFunc callback, void* user);
void qivKestoPlayer_SetStatusCallback(QivKestoPlayerHn player, QivKestoPlayerStatusCbFunc callback, void* user);
void qivKestoPlayer_SetDecrypter(QivKestoPlayerHn player, const QivKestoDecrypter* decrypter);

void qivKestoPlayer_SetStartSample(QivKestoPlayerHn player, std::int64_t sample);
// Microseconds, converted once the sampling rate is known.
void qivKestoPlayer_SetStartTime(QivKestoPlayerHn player, std::int64_t microseconds);
// Delays the voice's start by whole milliseconds and microseconds (its
// stages 15 and 36); set before every start, 0 for none.
void qivKestoPlayer_SetStartDelay(QivKestoPlayerHn player, float milliseconds, float microseconds);
// -1 follows the data, 0 plays through the loop, -2 and -3 loop without limit.
std::int32_t qivKestoPlayer_SetLoopLimit(QivKestoPlayerHn player, std::int32_t limit);
void qivKestoPlayer_SetVolume(QivKestoPlayerHn player, float volume);
float qivKestoPlayer_GetVolume(QivKestoPlayerHn player);
void qivKestoPlayer_SetFrequencyRatio(QivKestoPlayerHn player, float ratio);
void qivKestoPlayer_SetMaxFrequencyRatio(QivKestoPlayerHn player, float ratio);
float qivKestoPlayer_GetFrequencyRatio(QivKestoPlayerHn player);
std::int32_t qivKestoPlayer_SetRackId(QivKestoPlayerHn player, std::int32_t rackId);
std::int32_t qivKestoPlayer_SetMixerId(QivKestoPlayerHn player, std::int32_t mixerId);
std::int32_t qivKestoPlayer_GetRackId(QivKestoPlayerHn player);
void qivKestoPlayer_SetSendLevel(QivKestoPlayerHn player, std::int32_t bus, float level);
void qivKestoPlayer_ClearSends(QivKestoPlayerHn player);
std::int32_t qivKestoPlayer_GetSendCount(QivKestoPlayerHn player);
void qivKestoPlayer_SetPan(QivKestoPlayerHn player, std::int32_t slot, float azimuth);
std::int32_t qivKestoPlayer_SetChannelLayout(QivKestoPlayerHn player, std::int32_t channels, std::int32_t mapping);
// Every processing stage of the voice back to its state before a start
// (filters, envelope and start delay off).
void qivKestoPlayer_ResetStages(QivKestoPlayerHn player);
void qivKestoPlayer_SwitchStage(QivKestoPlayerHn player, std::int32_t stage, std::int32_t on);
void qivKestoPlayer_SetInstrumentParameter(QivKestoPlayerHn player, std::int32_t stage, std::int32_t parameter,
                                           float value);
void qivKestoPlayer_ApplyInstrumentParameters(QivKestoPlayerHn player, std::int32_t stage);
std::int32_t qivKestoPlayer_SetStreamingCacheId(QivKestoPlayerHn player, std::int64_t cacheId);
void qivKestoPlayer_SetPlaybackId(QivKestoPlayerHn player, std::uint32_t playbackId);
std::uint32_t qivKestoPlayer_GetPlaybackId(QivKestoPlayerHn player);

std::int32_t qivKestoPlayer_Start(QivKestoPlayerHn player);
std::int32_t qivKestoPlayer_Stop(QivKestoPlayerHn player, std::int32_t reason);
// The stop of the layers above, which ask again until the player stopped:
// a stop already running is left to run (the player's own stop would refuse
// it with "E2009010525"); otherwise as qivKestoPlayer_Stop.
std::int32_t qivKestoPlayer_StopUnlessStopping(QivKestoPlayerHn player, std::int32_t reason);
void qivKestoPlayer_ForceStop(QivKestoPlayerHn player);
std::int32_t qivKestoPlayer_GetStatus(QivKestoPlayerHn player);
bool qivKestoPlayer_IsForceStopped(QivKestoPlayerHn player);
bool qivKestoPlayer_GetNumPlayedSamples(QivKestoPlayerHn player, std::int64_t* samples, std::int32_t* samplingRate);
std::int32_t qivKestoPlayer_HasPendingNextData(QivKestoPlayerHn player);
// The samples the data holds once its header is known, 0xFFFFFFFF before.
std::uint32_t qivKestoPlayer_GetSampleLimit(QivKestoPlayerHn player);
// Whether the decoder has reached the end of the data.
bool qivKestoPlayer_IsDataEnd(QivKestoPlayerHn player);
// The loop setting of qivKestoPlayer_SetLoopLimit (-1 when none was set).
std::int32_t qivKestoPlayer_GetLoopLimit(QivKestoPlayerHn player);
// Format, channels, sampling rate and total samples once the header is known.
bool qivKestoPlayer_GetFormatInfo(QivKestoPlayerHn player, QivKestoCodecHeaderInfo* info);
// The file source's state (-1 without one), whether the voice plays, and
// whether a stop is pending.
std::int32_t qivKestoPlayer_GetStreamerStatus(QivKestoPlayerHn player);
std::int32_t qivKestoPlayer_GetVoiceStatus(QivKestoPlayerHn player);
std::int32_t qivKestoPlayer_GetStopRequest(QivKestoPlayerHn player);
std::int64_t qivKestoPlayer_GetPlayedTimeMs(QivKestoPlayerHn player);
// The wave bank and wave id of the last wave-id source (null and -1 for
// other sources), and the streaming cache set before playing (-1 none).
QivKestoKwbHn qivKestoPlayer_GetWaveBank(QivKestoPlayerHn player);
std::int32_t qivKestoPlayer_GetWaveId(QivKestoPlayerHn player);
std::int64_t qivKestoPlayer_GetStreamingCacheId(QivKestoPlayerHn player);
// Bits of the decode loop's progress, for stuck-player reports: 1 header
// known, 2 voice started, 4 data end, 8 end of data sent, 16 forcibly
// stopped, 32 the last step took a signal.
std::uint32_t qivKestoPlayer_GetInternalStatus(QivKestoPlayerHn player);
// Raises the player's signal flag, which its next server step takes.
void qivKestoPlayer_SetSignal(QivKestoPlayerHn player);
// The low-level player has no pause of its own: always 0.
std::int32_t qivKestoPlayer_IsPaused(QivKestoPlayerHn player);
// Whether the data is streamed from a file.
bool qivKestoPlayer_IsStreaming(QivKestoPlayerHn player);
// True while the player's file source waits for the loader to read.
bool qivKestoPlayer_IsReadingFile(QivKestoPlayerHn player);

// Every low-level player, in creation order.
QivKestoPlayerHn qivKestoPlayer_First();
QivKestoPlayerHn qivKestoPlayer_Next(QivKestoPlayerHn player);
// Every player's work for one server step (run by the core's frame).
void qivKestoPlayer_ExecuteAll();
