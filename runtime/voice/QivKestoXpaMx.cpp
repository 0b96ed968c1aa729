#include "runtime/voice/QivKestoXpaMx.h"
#include "runtime/base/QivAlign.h"

#include "runtime/base/QivErr.h"
#include "runtime/voice/QivKestoCore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

struct Mixers {
    bool created = false;
    std::int32_t count = 0;
    QivKestoXpaMxVoice* voices[QIVKESTO_XPAMX_MAX_MIXERS] = {};
    void* allocated = nullptr;
};

constexpr int kStopPolls = 1000; // 10 ms each

// Guards the mixers between the application's set-up calls (which hold the
// core lock as well) and the server cycle. The cycle does not take the core
// lock: the core holds it while it waits for the server thread to end.
std::mutex g_lock;
Mixers g_mixers;

QivKestoXpaMxVoiceConfig VoiceConfig(const QivKestoExXpaMxConfig& c)
{
    QivKestoXpaMxVoiceConfig v;
    v.server_frequency = c.server_frequency;
    v.max_voices = c.max_voices;
    v.max_input_channels = c.max_input_channels;
    v.max_sampling_rate = c.max_sampling_rate;
    v.output_channels = c.output_channels;
    v.output_sampling_rate = c.output_sampling_rate;
    v.sound_renderer_type = c.sound_renderer_type;
    return v;
}


std::int32_t LibraryWorkSize(const void* config)
{
    return qivKestoXpaMxMixer_CalculateWorkSize(static_cast<const QivKestoExXpaMxConfig*>(config));
}

std::int32_t InitializeLibrary(const void* config, void* work, std::int32_t size)
{
    return qivKestoXpaMxMixer_Create(static_cast<const QivKestoExXpaMxConfig*>(config), work, size);
}

void ExecuteMixers()
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (std::int32_t i = 0; i < g_mixers.count; ++i)
        qivKestoXpaMxVoice_Execute(g_mixers.voices[i]);
}

const QivKestoVoiceInterface kInterface = [] {
    QivKestoVoiceInterface ops{};
    ops.calculateLibraryWorkSize = LibraryWorkSize;
    ops.initializeLibrary = InitializeLibrary;
    ops.finalizeLibrary = qivKestoXpaMxMixer_Destroy;
    ops.beginServerCycle = ExecuteMixers;
    return ops;
}();

std::atomic<std::uint32_t> g_generation{0};

void DestroyVoices()
{
    g_generation.fetch_add(1);
    for (std::int32_t i = 0; i < g_mixers.count; ++i) {
        qivKestoXpaMxVoice_Destroy(g_mixers.voices[i]);
        g_mixers.voices[i] = nullptr;
    }
    g_mixers.count = 0;
    qivKesto_SafeFree(g_mixers.allocated);
    g_mixers.allocated = nullptr;
    g_mixers.created = false;
}

} // namespace

const QivKestoVoiceInterface* qivKestoXpaMxMixer_GetInterface() { return &kInterface; }

std::uint32_t qivKestoXpaMxMixer_GetGeneration() { return g_generation.load(); }

std::int32_t qivKestoXpaMxMixer_CalculateWorkSize(const QivKestoExXpaMxConfig* config)
{
    const QivKestoExXpaMxConfig c = config != nullptr ? *config : QivKestoExXpaMxConfig{};
    if (c.num_mixers < 1 || c.num_mixers > QIVKESTO_XPAMX_MAX_MIXERS || c.max_voices < 0 ||
        c.max_input_channels < 1 || c.output_channels < 1) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021561", -2);
        return -1;
    }
    const QivKestoXpaMxVoiceConfig voice = VoiceConfig(c);
    const std::int32_t each = qivKestoXpaMxVoice_CalculateWorkSize(&voice);
    if (each < 0)
        return -1;
    const std::int64_t total = qivAlign_Up8(each) * c.num_mixers;
    return total > 0x7FFFFFFF ? -1 : std::int32_t(total);
}

std::int32_t qivKestoXpaMxMixer_Create(const QivKestoExXpaMxConfig* config, void* work, std::int32_t workSize)
{
    const QivKestoExXpaMxConfig c = config != nullptr ? *config : QivKestoExXpaMxConfig{};
    const std::int32_t total = qivKestoXpaMxMixer_CalculateWorkSize(&c);
    if (total < 0 || g_mixers.created)
        return 0;
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        allocated = qivKesto_Allocate(std::uint64_t(total));
        work = allocated;
        workSize = allocated != nullptr ? total : 0;
    }
    const QivKestoXpaMxVoiceConfig voiceConfig = VoiceConfig(c);
    const std::int32_t each = total / c.num_mixers;
    g_mixers.allocated = allocated;
    for (std::int32_t i = 0; i < c.num_mixers; ++i) {
        const std::int64_t offset = std::int64_t(each) * i;
        // A missing or short area is reported by the voice that does not fit.
        void* slice = work != nullptr && offset < workSize ? static_cast<std::uint8_t*>(work) + offset : nullptr;
        const std::int32_t room =
            slice != nullptr ? std::int32_t(std::min<std::int64_t>(each, workSize - offset)) : -1;
        QivKestoXpaMxVoice* voice = qivKestoXpaMxVoice_Create(&voiceConfig, slice, room);
        if (voice == nullptr) {
            DestroyVoices();
            return 0;
        }
        g_mixers.voices[g_mixers.count++] = voice;
    }
    for (std::int32_t i = 0; i < g_mixers.count; ++i)
        qivKestoXpaMxVoice_Start(g_mixers.voices[i]);
    g_mixers.created = true;
    return 1;
}

void qivKestoXpaMxMixer_Destroy()
{
    if (!g_mixers.created) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2011013104:XPA Mixer has been finalized before initialization.");
        return;
    }
    bool playing = false;
    for (std::int32_t i = 0; i < g_mixers.count; ++i)
        playing = playing || qivKestoXpaMxVoice_IsPlaying(g_mixers.voices[i]) != 0;
    if (playing)
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2022120601:XPA Mixer has been finalized though some mixers are still active.");
    DestroyVoices();
}

void qivKestoXpaMxMixer_StopOutputs()
{
    for (std::int32_t i = 0; i < g_mixers.count; ++i)
        qivKestoXpaMxVoice_Stop(g_mixers.voices[i]);
}

std::int32_t qivKestoXpaMxMixer_AreOutputsStopped()
{
    bool stopped = true;
    for (std::int32_t i = 0; i < g_mixers.count; ++i)
        stopped = qivKestoXpaMxVoice_IsStopped(g_mixers.voices[i]) != 0 && stopped;
    return stopped ? 1 : 0;
}

std::int32_t qivKestoXpaMxMixer_GetKsrRackId(std::int32_t index)
{
    if (!g_mixers.created) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022060801", -6);
        return -1;
    }
    if (index < 0 || index >= g_mixers.count)
        return -1;
    return qivKestoXpaMxVoice_GetKsrRackId(g_mixers.voices[index]);
}

QivKestoXpaMxVoice* qivKestoXpaMxMixer_GetVoice(std::int32_t index)
{
    if (index < 0 || index >= g_mixers.count)
        return nullptr;
    return g_mixers.voices[index];
}

std::int32_t qivKestoXpaMx_CalculateWorkSize(const QivKestoExXpaMxConfig* config)
{
    if (config != nullptr && config->sound_renderer_type == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2014033102:QIVKESTO_SOUND_RENDERER_ANY is not available.");
        return -1;
    }
    return qivKestoXpaMxMixer_CalculateWorkSize(config);
}

void qivKestoXpaMx_Initialize(const QivKestoExXpaMxConfig* config, void* work, std::int32_t workSize)
{
    qivKesto_Lock();
    if (qivKesto_IsInitialized() == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010061022:Initialize Kesto library before initializing XPA-MX.");
        qivKesto_Unlock();
        return;
    }
    const QivKestoExXpaMxConfig c = config != nullptr ? *config : QivKestoExXpaMxConfig{};
    if (c.max_voices > 0 &&
        static_cast<std::int64_t>(c.server_frequency) != static_cast<std::int64_t>(qivKesto_GetServerFrequency())) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010061032:Invalid XPA-MX server frequency. Set same frequency as Kesto library's.");
        qivKesto_Unlock();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const bool ownsSlot = !g_mixers.created;
        qivKestoOutput_SetInterface(QIVKESTO_XPAMX_RENDERER_TYPE, &kInterface);
        if (!qivKestoOutput_InitializeType(QIVKESTO_XPAMX_RENDERER_TYPE, &c, work, workSize) && ownsSlot)
            qivKestoOutput_SetInterface(QIVKESTO_XPAMX_RENDERER_TYPE, nullptr);
    }
    qivKesto_Unlock();
}

namespace {

// The mixers' rack voices are rendered by the server step: they are
// stopped, checked and destroyed inside the server lock (taken after the
// core lock and before the mixers' own, as everywhere).
struct XpaMxServerSide {
    XpaMxServerSide()
    {
        qivKesto_Lock();
        qivKesto_EnterServerLock();
    }
    ~XpaMxServerSide()
    {
        qivKesto_LeaveServerLock();
        qivKesto_Unlock();
    }
    XpaMxServerSide(const XpaMxServerSide&) = delete;
    XpaMxServerSide& operator=(const XpaMxServerSide&) = delete;
};

} // namespace

void qivKestoXpaMx_Finalize()
{
    {
        const XpaMxServerSide locked;
        std::lock_guard<std::mutex> guard(g_lock);
        qivKestoXpaMxMixer_StopOutputs();
    }
    // The locks are let go between the tests so that the server step can
    // finish what the stop began. A renderer that never stops must not hold
    // the caller forever: after the bound the mixers go with a warning.
    for (int poll = 0; poll < kStopPolls; ++poll) {
        bool stopped = false;
        {
            const XpaMxServerSide locked;
            std::lock_guard<std::mutex> guard(g_lock);
            stopped = qivKestoXpaMxMixer_AreOutputsStopped() != 0;
        }
        if (stopped)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const XpaMxServerSide locked;
    std::unique_lock<std::mutex> guard(g_lock);
    const bool created = g_mixers.created;
    if (created)
        qivKestoOutput_FinalizeType(QIVKESTO_XPAMX_RENDERER_TYPE);
    // Without a start this reports it; mixers made outside the type's start
    // are destroyed here too.
    if (!created || g_mixers.created)
        qivKestoXpaMxMixer_Destroy();
    if (qivKestoOutput_GetInterface(QIVKESTO_XPAMX_RENDERER_TYPE) == &kInterface)
        qivKestoOutput_SetInterface(QIVKESTO_XPAMX_RENDERER_TYPE, nullptr);
}

std::int32_t qivKestoXpaMx_IsInitialized()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_mixers.created ? 1 : 0;
}

std::int32_t qivKestoXpaMx_GetKsrRackId(std::int32_t index)
{
    qivKesto_Lock();
    std::int32_t id = -1;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        id = qivKestoXpaMxMixer_GetKsrRackId(index);
    }
    qivKesto_Unlock();
    return id;
}
