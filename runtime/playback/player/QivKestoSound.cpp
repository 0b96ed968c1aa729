#include "runtime/playback/player/QivKestoSound.h"
#include "runtime/base/QivAlign.h"

#include "runtime/base/QivErr.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExComplexInfo.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/player/QivKestoExSoundPlayer.h"
#include "runtime/playback/player/QivKestoExSoundVoice.h"
#include "runtime/voice/QivKestoSlotInfo.h"
#include "runtime/voice/QivKestoVoicePool.h"

namespace {

struct Layer {
    bool up = false;
    bool startedCore = false;
};
Layer g_layer;


struct Shares {
    std::int64_t slots;
    std::int64_t voices;
    std::int64_t elements;
    std::int64_t complexes;
};

bool ComputeShares(const QivKestoSoundConfig& c, Shares* out)
{
    if (c.max_virtual_voices < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2023080904:Invalid value (%d): Max Virtual Voices needs more than 0.",
                       c.max_virtual_voices);
        return false;
    }
    const std::int32_t voices =
        qivKestoSoundVoice_CalculateWorkSize(c.max_virtual_voices, c.max_voice_limit_groups, c.max_tavens,
                                             c.max_bus_sends);
    if (voices < 0)
        return false;
    const std::int32_t slots = qivKestoSlotInfo_CalculateWorkSize(c.max_virtual_voices);
    const std::int32_t elements = qivKestoElementInfo_CalculateWorkSize(c.max_virtual_voices);
    const std::int32_t complexes = qivKestoComplexInfo_CalculateWorkSize(c.max_virtual_voices);
    // A pool too large for a work area has no work size.
    if (slots < 0 || elements < 0 || complexes < 0)
        return false;
    out->slots = qivAlign_Up8<std::int64_t>(slots);
    out->voices = qivAlign_Up8<std::int64_t>(voices);
    out->elements = qivAlign_Up8<std::int64_t>(elements);
    out->complexes = qivAlign_Up8<std::int64_t>(complexes);
    return true;
}

QivKestoSoundConfig FromLibrary(const QivKestoExConfig* config)
{
    QivKestoSoundConfig c;
    c.max_virtual_voices = config->max_virtual_voices;
    c.max_voice_limit_groups = config->max_voice_limit_groups;
    c.max_pitch = config->max_pitch;
    // The layer may be the first to start the core: it starts it as the
    // library would.
    c.core = qivKestoEx_CoreConfigOf(config);
    c.categories_per_playback = config->categories_per_playback;
    c.max_tavens = config->max_tavens;
    c.max_bus_sends = config->max_bus_sends;
    return c;
}

std::int64_t HookSize(const QivKestoExConfig* config)
{
    const QivKestoSoundConfig c = FromLibrary(config);
    return qivKestoSound_CalculateWorkSize(&c);
}

void HookGroup(void*, std::int32_t group);
void HookManager(void*, std::int32_t);
void HookVoicePools(void*, std::int32_t);

bool HookInitialize(const QivKestoExConfig* config, void* work, std::int64_t size)
{
    const QivKestoSoundConfig c = FromLibrary(config);
    if (!qivKestoSound_Initialize(&c, work, size))
        return false;
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_VOICE_POOLS, HookVoicePools, nullptr);
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_SOUND_PLAYER_GROUP, HookGroup, nullptr);
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_SOUND_PLAYER_END, HookManager, nullptr);
    qivKestoExPlayer_InstallPlaybackBackend();
    return true;
}

void HookFinalize()
{
    qivKestoExPlayer_SetBackend(nullptr);
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_VOICE_POOLS, nullptr, nullptr);
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_SOUND_PLAYER_GROUP, nullptr, nullptr);
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_SOUND_PLAYER_END, nullptr, nullptr);
    qivKestoSound_Finalize();
}

void HookGroup(void*, std::int32_t group)
{
    qivKestoSound_ExecuteGroup(group);
}

void HookManager(void*, std::int32_t)
{
    qivKestoSound_ExecuteManager();
}

void HookVoicePools(void*, std::int32_t)
{
    qivKestoVoicePool_ExecuteFrame();
}

} // namespace

std::int32_t qivKestoSound_CalculateWorkSize(const QivKestoSoundConfig* config)
{
    const QivKestoSoundConfig c = config != nullptr ? *config : QivKestoSoundConfig{};
    Shares s{};
    if (!ComputeShares(c, &s))
        return -1;
    const std::int64_t total = s.slots + s.voices + s.elements + s.complexes + 8;
    return total > 2147483647 ? -1 : static_cast<std::int32_t>(total);
}

bool qivKestoSound_Initialize(const QivKestoSoundConfig* config, void* work, std::int64_t size)
{
    const QivKestoSoundConfig c = config != nullptr ? *config : QivKestoSoundConfig{};
    Shares s{};
    if (g_layer.up || !ComputeShares(c, &s) || work == nullptr || size < qivKestoSound_CalculateWorkSize(&c))
        return false;
    g_layer.startedCore = false;
    if (qivKesto_IsInitialized() == 0) {
        qivKesto_Initialize(&c.core);
        g_layer.startedCore = true;
    } else {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2010062701:Kesto library has already been initialized.");
    }
    auto* cursor = reinterpret_cast<unsigned char*>(qivAlign_Up8(reinterpret_cast<std::intptr_t>(work)));
    bool ok = qivKestoSlotInfo_Initialize(c.max_virtual_voices, cursor, static_cast<std::int32_t>(s.slots)) != 0;
    cursor += s.slots;
    ok = ok && qivKestoSoundVoice_Initialize(c.max_virtual_voices, c.max_voice_limit_groups, c.max_tavens,
                                             c.max_bus_sends, cursor, s.voices);
    cursor += s.voices;
    ok = ok && qivKestoSoundVoice_SetMaxPitch(c.max_pitch);
    ok = ok && qivKestoElementInfo_Initialize(c.max_virtual_voices, cursor, s.elements);
    cursor += s.elements;
    ok = ok && qivKestoComplexInfo_Initialize(c.max_virtual_voices, cursor, s.complexes);
    qivKestoSoundPlayer_InitializeGroups();
    g_layer.up = true;
    if (!ok) {
        qivKestoSound_Finalize();
        return false;
    }
    return true;
}

void qivKestoSound_Finalize()
{
    if (!g_layer.up)
        return;
    qivKestoSoundPlayer_CheckGroupsAtFinalize();
    qivKestoComplexInfo_Finalize();
    qivKestoElementInfo_Finalize();
    qivKestoSoundVoice_Finalize();
    qivKestoSlotInfo_Finalize();
    if (g_layer.startedCore)
        qivKesto_Finalize();
    g_layer = Layer{};
}

void qivKestoSound_ExecuteGroup(std::int32_t group)
{
    if (g_layer.up)
        qivKestoSoundPlayer_ExecuteGroup(group);
}

void qivKestoSound_ExecuteManager()
{
    if (g_layer.up)
        qivKestoSoundPlayer_ExecuteAllGroups();
}

std::int32_t qivKestoSound_CountVoicesInUse()
{
    // The pools change their counts under the server lock.
    qivKesto_EnterServerLock();
    std::int32_t used = 0;
    for (QivKestoVoicePoolHn pool = qivKestoVoicePool_First(); pool != nullptr; pool = qivKestoVoicePool_Next(pool))
        used += qivKestoVoicePool_GetNumVoices(pool) - qivKestoVoicePool_GetFreeCount(pool);
    qivKesto_LeaveServerLock();
    return used;
}

const QivKestoExModuleHooks* qivKestoSound_GetModuleHooks()
{
    static const QivKestoExModuleHooks hooks{HookSize, HookInitialize, HookFinalize};
    return &hooks;
}
