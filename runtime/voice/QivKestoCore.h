#pragma once

#include "runtime/voice/QivAllocator.h"

#include <cstdint>

// The low-level core's allocator registry and its lock.

// Install the application's allocation and release functions; refused
// while blocks from the installed ones are alive.
void qivKesto_SetUserMallocFunction(QivAllocateFunc function, void* user);
void qivKesto_SetUserFreeFunction(QivFreeFunc function, void* user);
// 1 when both functions are installed.
int qivKesto_IsUserAllocatorRegistered();
// A block from the user allocator, or null.
void* qivKesto_Allocate(std::uint64_t size);
void qivKesto_Free(void* block);
// The same, ignoring null.
void qivKesto_SafeFree(void* block);

// The core lock, a re-entrant critical section.
void qivKesto_Lock();
void qivKesto_Unlock();

// A usable work area of at least `needed` bytes, zero-filled: the caller's
// (too small: "E2011122703", code -2, null) or, with neither work nor size,
// one taken from the allocator and returned in `allocation` for freeing
// ("E2011122704", code -3, on failure).
void* qivKesto_PrepareWorkArea(void* work, std::int32_t workSize, std::int32_t needed, void** allocation);

// --- counted initialisation ---

struct QivKestoCoreConfig {
    // 0: the server manager runs its own thread; 1 to 4: the application
    // drives the server (4: the output pulls samples).
    std::int32_t threadModel = 0;
    float serverFrequency = 60.0f;
    // With thread model 0: 1 runs the server thread at the server
    // frequency, 0 wakes it once per qivSvm_Execute.
    std::int32_t serverDriveType = 1;
};

// The core's server step goes in slot 3 of the server manager until a
// higher layer takes the slot and calls the frame itself.
inline constexpr int QIVKESTO_CORE_SERVER_SLOT = 3;

// Counted; the first call starts the server manager at a frequency of at
// least 14 Hz (a step longer than about 71 ms would outrun the stream
// buffers' margins). Returns true once initialised.
bool qivKesto_Initialize(const QivKestoCoreConfig* config);
// Counted; the last call releases what the first started.
void qivKesto_Finalize();
int qivKesto_IsInitialized();
std::int32_t qivKesto_GetThreadModel();
float qivKesto_GetServerFrequency();

std::int32_t qivKesto_GetInitializationMethod();
void qivKesto_SetInitializationMethod(std::int32_t method);
int qivKesto_IsBinauralEnabled();
void qivKesto_SetBinauralEnabled(int enabled);
std::int32_t qivKesto_GetBinauralizerSetting();
// 0 or 1 for a channel count.
std::int32_t qivKesto_GetChannelOrder(std::int32_t channels);
void qivKesto_SetChannelOrder(std::int32_t channels, std::int32_t order);
// Speaker mask of a channel count; 789519 marks the alternative 8-channel
// mapping.
std::uint32_t qivKesto_GetChannelMask(std::int32_t channels);
void qivKesto_SetChannelMask(std::int32_t channels, std::uint32_t mask);
std::int32_t qivKesto_GetDefaultChannelConfig(std::int32_t channels);
inline constexpr std::uint32_t QIVKESTO_CHANNEL_MASK_ALT_8CH = 789519;

// The server manager's thread while it runs one, else null.
struct QivServerThread;
QivServerThread* qivKesto_GetServerThreadSettings();
std::uint64_t qivKesto_GetDefaultAffinity();

// The server lock, held for a whole server step.
void qivKesto_EnterServerLock();
void qivKesto_LeaveServerLock();

// Parts of the server step that other modules contribute, run in
// registration order between the output's cycle begin and end.
using QivKestoServerStepFunc = void (*)(void* user);
void qivKesto_AddServerStep(QivKestoServerStepFunc function, void* user);
void qivKesto_RemoveServerStep(QivKestoServerStepFunc function, void* user);

// The whole step and its two halves; nothing while not initialised.
void qivKesto_ExecuteServerFrame();
void qivKesto_BeginServerFrame();
void qivKesto_EndServerFrame();
// One step through the server manager (slot order), for callers that wait.
void qivKesto_ExecuteServer();
// One pass of a caller that polls until the server has done something:
// without a server thread the caller runs the server and the core's step
// itself; with one it waits, waking a thread that steps only when asked
// (thread model 3), so two server executions never overlap. Then it sleeps
// 10 ms.
void qivKesto_WaitServerPass();

// Players report whether they played during a step; the warning below
// reads the result of the last step.
void qivKesto_NotePlaying();
void qivKesto_WarnWhenPlaying(int level, const char* text);

float qivKesto_RoundFloat(float value);

// Fills rows[target][source] with the gains that carry a source layout to
// a target layout (layout 0: by count). Unknown pairs map channel to
// channel. Keep: leave rows that cannot be mapped as they are.
bool qivKesto_BuildPanningMatrix(std::int32_t sourceChannels, std::int32_t sourceLayout,
                                 std::int32_t targetChannels, std::int32_t targetLayout, float* const* rows,
                                 int keep);

using QivKestoSequenceCommandCbFunc = void (*)(void* user, std::int32_t command, const void* payload,
                                               std::int64_t timeBalance);
void qivKesto_SetSequenceCommandCallback(QivKestoSequenceCommandCbFunc callback, void* user);
void qivKesto_CallSequenceCommandCallback(std::int32_t command, const void* payload, std::int64_t timeBalance);

// Downmix in place along 7.1 -> 5.1 -> quad -> stereo -> mono, and mono to
// stereo; other up-conversions leave the channels alone.
void qivKestoChannelMapping_Convert(float* const* channels, std::int32_t frames, std::int32_t fromLayout,
                                    std::int32_t toLayout);
// Interleave; target channels beyond the source are zero. Frames written.
std::int32_t qivKestoPcm_InterleaveFloat(std::int32_t sourceChannels, const float* const* channels,
                                         std::int32_t frames, std::int32_t targetChannels, void* target,
                                         std::int32_t bytes);
std::int32_t qivKestoPcm_InterleaveInt16(std::int32_t sourceChannels, const float* const* channels,
                                         std::int32_t frames, std::int32_t targetChannels, void* target,
                                         std::int32_t bytes);
std::int32_t qivKestoPcm_InterleaveInt24(std::int32_t sourceChannels, const float* const* channels,
                                         std::int32_t frames, std::int32_t targetChannels, void* target,
                                         std::int32_t bytes);
