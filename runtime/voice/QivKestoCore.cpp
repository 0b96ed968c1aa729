#include "runtime/voice/QivKestoCore.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/voice/QivLorvPcmOutputBuffer.h"
#include "runtime/voice/QivKestoVoiceInterface.h"
#include "runtime/voice/QivKestoStreamBandwidth.h"
#include "runtime/voice/QivKestoVoicePool.h"
#include "runtime/voice/QivSvm.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constinit QivAllocator coreAllocator{};
// Installation happens at set-up; the mutex keeps two installing threads
// from interleaving the pair of fields.
std::mutex allocatorSetupMutex;

QivCs* CoreLock()
{
    alignas(8) static unsigned char area[QIV_CS_WORK_SIZE];
    static QivCs* const lock = qivCs_Create(area, sizeof area);
    return lock;
}

} // namespace

void qivKesto_SetUserMallocFunction(QivAllocateFunc function, void* user)
{
    std::lock_guard<std::mutex> guard(allocatorSetupMutex);
    qivAllocator_SetAllocateFunction(&coreAllocator, function, user);
}

void qivKesto_SetUserFreeFunction(QivFreeFunc function, void* user)
{
    std::lock_guard<std::mutex> guard(allocatorSetupMutex);
    qivAllocator_SetFreeFunction(&coreAllocator, function, user);
}

int qivKesto_IsUserAllocatorRegistered()
{
    std::lock_guard<std::mutex> guard(allocatorSetupMutex);
    return coreAllocator.allocate != nullptr && coreAllocator.free != nullptr ? 1 : 0;
}

void* qivKesto_Allocate(std::uint64_t size) { return qivAllocator_Allocate(&coreAllocator, size); }

void qivKesto_Free(void* block) { qivAllocator_Free(&coreAllocator, block); }

void qivKesto_SafeFree(void* block)
{
    if (block != nullptr)
        qivKesto_Free(block);
}

void qivKesto_Lock() { qivCs_Enter(CoreLock()); }
void qivKesto_Unlock() { qivCs_Leave(CoreLock()); }

void* qivKesto_PrepareWorkArea(void* work, std::int32_t workSize, std::int32_t needed, void** allocation)
{
    if (allocation != nullptr)
        *allocation = nullptr;
    if (needed < 0)
        return nullptr;
    if (work != nullptr || workSize != 0) {
        if (work == nullptr || workSize < needed) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011122703", -2);
            return nullptr;
        }
        qivMem_Clear(work, static_cast<std::size_t>(needed));
        return work;
    }
    void* block = qivKesto_Allocate(static_cast<std::uint64_t>(needed));
    if (block == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011122704", -3);
        return nullptr;
    }
    qivMem_Clear(block, static_cast<std::size_t>(needed));
    if (allocation != nullptr)
        *allocation = block;
    return block;
}

namespace {

constexpr int kMaxServerSteps = 32;
constexpr int kMaxMaskChannels = 17;
constexpr float kMinServerFrequency = 14.0f;

struct ServerStep {
    QivKestoServerStepFunc function;
    void* user;
};

struct CoreState {
    std::atomic<std::int32_t> initCount{0};
    std::int32_t threadModel = 0;
    float serverFrequency = 60.0f;
    std::atomic<std::int32_t> initializationMethod{0};
    std::atomic<int> binaural{0};
    std::int32_t channelOrder[kMaxMaskChannels] = {};
    std::uint32_t channelMask[kMaxMaskChannels] = {};
    ServerStep steps[kMaxServerSteps] = {};
    int numSteps = 0;
    std::atomic<bool> playingThisStep{false};
    std::atomic<bool> playedLastStep{false};
    alignas(8) unsigned char bandwidthWork[1472] = {};
    QivKestoSequenceCommandCbFunc sequenceCallback = nullptr;
    void* sequenceUser = nullptr;
};

CoreState core;

QivCs* ServerLock()
{
    alignas(8) static unsigned char area[QIV_CS_WORK_SIZE];
    static QivCs* const lock = qivCs_Create(area, sizeof area);
    return lock;
}

// Speaker masks of the usual layouts by channel count.
constexpr std::uint32_t kDefaultMasks[kMaxMaskChannels] = {
    0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F, 0x63F, 0x63F, 0x63F, 0x63F, 0x63F, 0x63F, 0x63F, 0x63F};

void CoreServerFunction() { qivKesto_ExecuteServerFrame(); }

} // namespace

bool qivKesto_Initialize(const QivKestoCoreConfig* config)
{
    const QivKestoCoreConfig defaults;
    if (config == nullptr)
        config = &defaults;
    qivKesto_Lock();
    if (core.initCount.load() > 0) {
        core.initCount.fetch_add(1);
        qivKesto_Unlock();
        return true;
    }
    core.threadModel = config->threadModel;
    core.serverFrequency = std::max(config->serverFrequency, kMinServerFrequency);
    std::copy(std::begin(kDefaultMasks), std::end(kDefaultMasks), core.channelMask);
    std::fill(std::begin(core.channelOrder), std::end(core.channelOrder), 0);
    core.playedLastStep.store(false);
    QivSvmConfig svm;
    svm.thread_model = config->threadModel == 0 ? 0 : 1;
    svm.server_drive_type = config->serverDriveType == 0 ? 0 : 1;
    qivSvm_Initialize(&svm);
    qivSvm_SetServerFrequency(core.serverFrequency);
    core.initCount.store(1);
    qivSvm_SetServerFunction(CoreServerFunction, QIVKESTO_CORE_SERVER_SLOT);
    qivKestoVoicePool_StartRegistry();
    // Players that hand their PCM to a reader play into renderer type 12.
    qivKestoOutput_SetInterface(QIVLORV_PCM_OUTPUT_BUFFER_TYPE, qivLorvPcmOutputBuffer_GetInterface());
    qivKestoOutput_InitializeType(QIVLORV_PCM_OUTPUT_BUFFER_TYPE, nullptr, nullptr, 0);
    // Streams share the device's bit rate through the groups of the control.
    // The server thread already runs and steps the control under the server
    // lock, so it is brought up (and down) under that lock.
    qivKesto_EnterServerLock();
    qivKestoStreamBandwidth_Initialize(core.bandwidthWork, static_cast<std::int32_t>(sizeof core.bandwidthWork));
    qivKesto_LeaveServerLock();
    qivKesto_Unlock();
    return true;
}

void qivKesto_Finalize()
{
    qivKesto_Lock();
    const std::int32_t count = core.initCount.load();
    if (count > 1) {
        core.initCount.fetch_sub(1);
    } else if (count == 1) {
        qivKestoVoicePool_StopRegistry();
        if (qivKestoOutput_GetInterface(QIVLORV_PCM_OUTPUT_BUFFER_TYPE) == qivLorvPcmOutputBuffer_GetInterface()) {
            qivKestoOutput_FinalizeType(QIVLORV_PCM_OUTPUT_BUFFER_TYPE);
            qivKestoOutput_SetInterface(QIVLORV_PCM_OUTPUT_BUFFER_TYPE, nullptr);
        }
        qivKesto_EnterServerLock();
        qivKestoStreamBandwidth_Finalize();
        qivKesto_LeaveServerLock();
        qivSvm_SetServerFunction(nullptr, QIVKESTO_CORE_SERVER_SLOT);
        qivSvm_Finalize();
        core.initCount.store(0);
    }
    qivKesto_Unlock();
}

int qivKesto_IsInitialized() { return core.initCount.load() > 0 ? 1 : 0; }
std::int32_t qivKesto_GetThreadModel() { return core.threadModel; }
float qivKesto_GetServerFrequency() { return core.serverFrequency; }
std::int32_t qivKesto_GetInitializationMethod() { return core.initializationMethod.load(); }
void qivKesto_SetInitializationMethod(std::int32_t method) { core.initializationMethod.store(method); }
int qivKesto_IsBinauralEnabled() { return core.binaural.load(); }
void qivKesto_SetBinauralEnabled(int enabled) { core.binaural.store(enabled != 0 ? 1 : 0); }
// The runtime's own binauralizer (type 1) while binaural processing is on;
// 0 when it was switched off (then binaural output is silent).
std::int32_t qivKesto_GetBinauralizerSetting() { return core.binaural.load() != 0 ? 1 : 0; }

std::int32_t qivKesto_GetChannelOrder(std::int32_t channels)
{
    return channels > 0 && channels < kMaxMaskChannels ? core.channelOrder[channels] : 0;
}

void qivKesto_SetChannelOrder(std::int32_t channels, std::int32_t order)
{
    if (channels > 0 && channels < kMaxMaskChannels)
        core.channelOrder[channels] = order != 0 ? 1 : 0;
}

std::uint32_t qivKesto_GetChannelMask(std::int32_t channels)
{
    if (channels <= 0 || channels >= kMaxMaskChannels)
        return 0;
    return core.channelMask[channels] != 0 ? core.channelMask[channels] : kDefaultMasks[channels];
}

void qivKesto_SetChannelMask(std::int32_t channels, std::uint32_t mask)
{
    if (channels > 0 && channels < kMaxMaskChannels)
        core.channelMask[channels] = mask;
}

std::int32_t qivKesto_GetDefaultChannelConfig(std::int32_t channels)
{
    return qivKestoOutputVoice_GetLayoutCode(channels);
}

QivServerThread* qivKesto_GetServerThreadSettings()
{
    return qivKesto_IsInitialized() != 0 && core.threadModel == 0 ? qivSvm_GetServerThread() : nullptr;
}

std::uint64_t qivKesto_GetDefaultAffinity() { return 0; }

void qivKesto_EnterServerLock() { qivCs_Enter(ServerLock()); }
void qivKesto_LeaveServerLock() { qivCs_Leave(ServerLock()); }

void qivKesto_AddServerStep(QivKestoServerStepFunc function, void* user)
{
    qivKesto_EnterServerLock();
    bool present = false;
    for (int i = 0; i < core.numSteps; ++i)
        present = present || (core.steps[i].function == function && core.steps[i].user == user);
    if (!present && core.numSteps < kMaxServerSteps)
        core.steps[core.numSteps++] = ServerStep{function, user};
    qivKesto_LeaveServerLock();
}

void qivKesto_RemoveServerStep(QivKestoServerStepFunc function, void* user)
{
    qivKesto_EnterServerLock();
    for (int i = 0; i < core.numSteps; ++i) {
        if (core.steps[i].function == function && core.steps[i].user == user) {
            std::copy(core.steps + i + 1, core.steps + core.numSteps, core.steps + i);
            --core.numSteps;
            break;
        }
    }
    qivKesto_LeaveServerLock();
}

void qivKesto_BeginServerFrame()
{
    if (qivKesto_IsInitialized() == 0)
        return;
    qivKesto_EnterServerLock();
    core.playingThisStep.store(false);
    qivKestoOutput_BeginServerCycle();
    if (qivKestoStreamBandwidth_IsInitialized())
        qivKestoStreamBandwidth_ExecuteServer();
    for (int i = 0; i < core.numSteps; ++i)
        core.steps[i].function(core.steps[i].user);
    qivKesto_LeaveServerLock();
}

void qivKesto_EndServerFrame()
{
    if (qivKesto_IsInitialized() == 0)
        return;
    qivKesto_EnterServerLock();
    qivKestoOutput_EndServerCycle();
    core.playedLastStep.store(core.playingThisStep.load());
    qivKesto_LeaveServerLock();
}

void qivKesto_ExecuteServerFrame()
{
    qivKesto_BeginServerFrame();
    qivKesto_EndServerFrame();
}

void qivKesto_ExecuteServer()
{
    if (qivKesto_IsInitialized() == 0)
        return;
    // A function registered since the last execution (a library started,
    // its server not run yet) is taken and run by this one.
    if (qivSvm_HasServerFunction(QIVKESTO_CORE_SERVER_SLOT) != 0)
        qivSvm_Execute();
    else
        qivKesto_ExecuteServerFrame();
}

void qivKesto_WaitServerPass()
{
    if (qivKesto_GetServerThreadSettings() == nullptr) {
        qivKesto_ExecuteServer();
        qivKesto_ExecuteServerFrame();
    } else {
        // A server thread that steps only when asked (thread model 3) is
        // asked; one that keeps its own time takes no signal.
        qivSvm_Execute();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Every playing player notes it in every step: a store only when it is
// not noted yet, so that the steps of thousands of players do not each
// fence.
void qivKesto_NotePlaying()
{
    if (!core.playingThisStep.load(std::memory_order_relaxed))
        core.playingThisStep.store(true, std::memory_order_relaxed);
}

void qivKesto_WarnWhenPlaying(int level, const char* text)
{
    if (core.playedLastStep.load() && text != nullptr)
        qivErr_Notify(level, text);
}

float qivKesto_RoundFloat(float value) { return std::round(value); }

namespace {

// Channel order of the layouts by their code: 0 mono, 1 stereo, 3 quad,
// 4 5.1, 5 and 6 7.1 (L R C LFE Ls Rs Lb Rb).
constexpr float kHalfPower = 0.70710678f;

int LayoutOf(std::int32_t channels, std::int32_t layout)
{
    return layout != 0 || channels == 1 ? layout : qivKestoOutputVoice_GetLayoutCode(channels);
}

int ChannelsOfLayout(std::int32_t layout)
{
    switch (layout) {
    case 0: return 1;
    case 1: return 2;
    case 3: return 4;
    case 4: return 6;
    case 5:
    case 6: return 8;
    default: return 0;
    }
}

} // namespace

bool qivKesto_BuildPanningMatrix(std::int32_t sourceChannels, std::int32_t sourceLayout,
                                 std::int32_t targetChannels, std::int32_t targetLayout, float* const* rows,
                                 int keep)
{
    if (rows == nullptr || sourceChannels <= 0 || targetChannels <= 0)
        return false;
    const int from = LayoutOf(sourceChannels, sourceLayout);
    const int to = LayoutOf(targetChannels, targetLayout);
    if (keep == 0)
        for (int t = 0; t < targetChannels; ++t)
            std::fill(rows[t], rows[t] + sourceChannels, 0.0f);
    // Push a unit impulse of each source channel through the in-place
    // conversion: the matrix is exactly what the conversion does.
    std::vector<std::vector<float>> probe(8, std::vector<float>(1));
    std::vector<float*> pointers(8);
    for (int s = 0; s < sourceChannels; ++s) {
        for (int c = 0; c < 8; ++c) {
            probe[std::size_t(c)][0] = c == s ? 1.0f : 0.0f;
            pointers[std::size_t(c)] = probe[std::size_t(c)].data();
        }
        if (s < 8 && ChannelsOfLayout(from) == sourceChannels && ChannelsOfLayout(to) == targetChannels)
            qivKestoChannelMapping_Convert(pointers.data(), 1, from, to);
        for (int t = 0; t < targetChannels; ++t) {
            const float gain = t < 8 && s < 8 ? probe[std::size_t(t)][0] : (t == s ? 1.0f : 0.0f);
            if (keep == 0 || gain != 0.0f)
                rows[t][s] = gain;
        }
    }
    return true;
}

void qivKesto_SetSequenceCommandCallback(QivKestoSequenceCommandCbFunc callback, void* user)
{
    qivKesto_Lock();
    core.sequenceCallback = callback;
    core.sequenceUser = user;
    qivKesto_Unlock();
}

void qivKesto_CallSequenceCommandCallback(std::int32_t command, const void* payload, std::int64_t timeBalance)
{
    qivKesto_Lock();
    QivKestoSequenceCommandCbFunc callback = core.sequenceCallback;
    void* user = core.sequenceUser;
    qivKesto_Unlock();
    if (callback != nullptr)
        callback(user, command, payload, timeBalance);
}

void qivKestoChannelMapping_Convert(float* const* ch, std::int32_t frames, std::int32_t fromLayout,
                                    std::int32_t toLayout)
{
    if (ch == nullptr || frames <= 0)
        return;
    int layout = fromLayout == 6 ? 5 : fromLayout;
    const int target = toLayout == 6 ? 5 : toLayout;
    if (layout == 0 && target == 1) {
        std::copy(ch[0], ch[0] + frames, ch[1]);
        return;
    }
    const auto rank = [](int l) { return l == 5 ? 4 : l == 4 ? 3 : l == 3 ? 2 : l == 1 ? 1 : l == 0 ? 0 : -1; };
    if (rank(layout) < 0 || rank(target) < 0 || rank(target) >= rank(layout))
        return;
    for (std::int32_t i = 0; i < frames; ++i) {
        int l = layout;
        if (l == 5) { // 7.1 -> 5.1: back pair into the side pair
            ch[4][i] += ch[6][i] * kHalfPower;
            ch[5][i] += ch[7][i] * kHalfPower;
            l = 4;
        }
        if (l == 4 && l != target) { // 5.1 -> quad: centre into the front pair, sides to 2 and 3
            ch[0][i] += ch[2][i] * kHalfPower;
            ch[1][i] += ch[2][i] * kHalfPower;
            ch[2][i] = ch[4][i];
            ch[3][i] = ch[5][i];
            l = 3;
        }
        if (l == 3 && l != target) { // quad -> stereo
            ch[0][i] += ch[2][i] * kHalfPower;
            ch[1][i] += ch[3][i] * kHalfPower;
            l = 1;
        }
        if (l == 1 && l != target) // stereo -> mono
            ch[0][i] = (ch[0][i] + ch[1][i]) * 0.5f;
    }
}

namespace {

template <typename Store>
std::int32_t Interleave(std::int32_t sourceChannels, const float* const* channels, std::int32_t frames,
                        std::int32_t targetChannels, void* target, std::int32_t bytes, std::int32_t sampleBytes,
                        Store store)
{
    if (channels == nullptr || target == nullptr || frames <= 0 || targetChannels <= 0 || bytes <= 0)
        return 0;
    const std::int32_t fit = bytes / (sampleBytes * targetChannels);
    const std::int32_t n = std::min(frames, fit);
    auto* out = static_cast<std::uint8_t*>(target);
    for (std::int32_t f = 0; f < n; ++f)
        for (std::int32_t c = 0; c < targetChannels; ++c) {
            const float v = c < sourceChannels && channels[c] != nullptr ? channels[c][f] : 0.0f;
            store(out + (std::size_t(f) * std::size_t(targetChannels) + std::size_t(c)) * std::size_t(sampleBytes), v);
        }
    return n;
}

std::int32_t Clip(float value, float scale, std::int32_t low, std::int32_t high)
{
    const float scaled = value * scale;
    if (!(scaled > float(low)))
        return low;
    if (scaled >= float(high))
        return high;
    return static_cast<std::int32_t>(scaled);
}

} // namespace

std::int32_t qivKestoPcm_InterleaveFloat(std::int32_t sourceChannels, const float* const* channels,
                                         std::int32_t frames, std::int32_t targetChannels, void* target,
                                         std::int32_t bytes)
{
    return Interleave(sourceChannels, channels, frames, targetChannels, target, bytes, 4,
                      [](std::uint8_t* p, float v) { std::memcpy(p, &v, 4); });
}

std::int32_t qivKestoPcm_InterleaveInt16(std::int32_t sourceChannels, const float* const* channels,
                                         std::int32_t frames, std::int32_t targetChannels, void* target,
                                         std::int32_t bytes)
{
    return Interleave(sourceChannels, channels, frames, targetChannels, target, bytes, 2, [](std::uint8_t* p, float v) {
        const auto s = static_cast<std::int16_t>(Clip(v, 32768.0f, -32768, 32767));
        std::memcpy(p, &s, 2);
    });
}

std::int32_t qivKestoPcm_InterleaveInt24(std::int32_t sourceChannels, const float* const* channels,
                                         std::int32_t frames, std::int32_t targetChannels, void* target,
                                         std::int32_t bytes)
{
    return Interleave(sourceChannels, channels, frames, targetChannels, target, bytes, 4, [](std::uint8_t* p, float v) {
        const auto s = static_cast<std::int32_t>(static_cast<std::uint32_t>(Clip(v, 8388608.0f, -8388608, 8388607)) << 8);
        std::memcpy(p, &s, 4);
    });
}
