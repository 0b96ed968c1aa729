#include "runtime/mixer/QivKsrDspRegistry.h"

#include "runtime/mixer/QivKsrLocks.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/plugin/PluginBridgeRecords.h"

#include <atomic>
#include <cstring>

namespace {

using BuiltinGetter = const KfxInterface* (*)();

// The built-in places in their registration order.
struct Builtin {
    const char* name;
    BuiltinGetter get;
};
constexpr Builtin kBuiltins[QIVKSR_DSP_BUILTIN_COUNT] = {
    {"QIVTONE/Biquad", qivkfx_GetBiquadInterface},
    {"QIVTONE/Bandpass", qivkfx_GetBandpassInterface},
    {"QIVTONE/Delay", qivkfx_GetDelayInterface},
    {"QIVTONE/Echo", qivkfx_GetEchoInterface},
    {"QIVTONE/PitchShifter", qivkfx_GetPitchShifterInterface},
    {"QIVTONE/Reverb", qivkfx_GetReverbInterface},
    {"QIVTONE/Chorus", qivkfx_GetChorusInterface},
    {"QIVTONE/Flanger", qivkfx_GetFlangerInterface},
    {"QIVTONE/Distortion", qivkfx_GetDistortionInterface},
    {"QIVTONE/Compressor", qivkfx_GetCompressorInterface},
    {"QIVTONE/3BandsEQ", qivkfx_Get3BandsEqInterface},
    {"QIVTONE/32BandsEQ", qivkfx_Get32BandsEqInterface},
    {"QIVTONE/AmplitudeAnalyzer", qivkfx_GetAmplitudeAnalyzerInterface},
    {"QIVTONE/Surrounder", qivkfx_GetSurrounderInterface},
    {"QIVTONE/I3DL2Reverb", qivkfx_GetI3dl2ReverbInterface},
    {"QIVTONE/MultiTapDelay", qivkfx_GetMultiTapDelayInterface},
    {"QIVTONE/MultiTapDelay2", qivkfx_GetMultiTapDelay2Interface},
    {"QIVTONE/Limiter", qivkfx_GetLimiterInterface},
    {"QIVTONE/Matrix", qivkfx_GetMatrixInterface},
    {"QIVTONE/Matrix16", qivkfx_GetMatrix16Interface},
    {"QIVTONE/BitCrusher", qivkfx_GetBitCrusherInterface},
    {"QIVTONE/Phaser", qivkfx_GetPhaserInterface},
    {"QIVTONE/HeadphoneVirtualSurround", qivkfx_GetHeadphoneVirtualSurroundInterface},
    {"QIVTONE/BusBufferPool", qivkfx_GetBusBufferPoolInterface},
    {"QIVTONE/MidSide", qivkfx_GetMidSideInterface},
    {"QIVTONE/IRReverb", qivkfx_GetIrReverbInterface},
    {"QIVTONE/ChannelSplitEQ", qivkfx_GetChannelSplitEqInterface},
    {"QIVTONE/I3DL2Reverb2", qivkfx_GetI3dl2Reverb2Interface},
    {"QIVTONE/SurrounderWithEqualizer", qivkfx_GetSurrounderWithEqualizerInterface},
    {"QIVTONE/VST2_4BridgeForPreviewer", qivkfx_GetVst2BridgeInterface},
    {"QIVTONE/VST3BridgeForPreviewer", qivkfx_GetVst3BridgeInterface},
};

struct Registry {
    // Entries are only added while the renderer runs, so lookups read them
    // without the lock.
    std::atomic<const KfxInterface*> entries[QIVKSR_DSP_REGISTRY_SIZE];
    std::int32_t count = 0;
    std::atomic<bool> initialized{false};
    QivCs* lock = nullptr;
    alignas(8) std::uint8_t lockWork[QIV_CS_WORK_SIZE];
};

Registry g_registry;

struct RegistryLock {
    RegistryLock() { qivCs_Enter(g_registry.lock); }
    ~RegistryLock() { qivCs_Leave(g_registry.lock); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
};

const char* NameOf(const KfxInterface* ops) { return ops != nullptr && ops->GetName != nullptr ? ops->GetName() : nullptr; }

const char* SlotName(const QivKsrDspSlot* slot) { return slot != nullptr ? NameOf(slot->ops) : nullptr; }

// The pass-through: a few bytes of work area give each slot an instance of
// its own, so that the slot is found, bypassed and destroyed by its effect's
// name like any other.
constexpr std::int32_t kPassThroughBytes = 16;

const char* PassThroughName() { return "(pass-through)"; }
std::int32_t PassThroughWorkSize(const KfxConfig*) { return kPassThroughBytes; }
KfxHn PassThroughCreate(const KfxConfig*, void* work, std::int32_t size)
{
    return size >= kPassThroughBytes ? work : nullptr;
}
void PassThroughNothing(KfxHn) {}
// The result word stays as the bus set it: the chain goes on with its input.
void PassThroughProcess(KfxHn, const float* const*, float* const*, std::uint32_t, std::int32_t, std::int32_t*) {}
void PassThroughSet(KfxHn, std::uint32_t, float) {}
float PassThroughGet(KfxHn, std::uint32_t) { return 0.0F; }
void PassThroughChannels(KfxHn, std::int32_t*, std::int32_t*) {}

constexpr KfxInterface kPassThrough{PassThroughName,    PassThroughWorkSize, PassThroughCreate,  PassThroughNothing,
                                    PassThroughNothing, PassThroughProcess,  PassThroughSet,     PassThroughGet,
                                    PassThroughNothing, PassThroughChannels};

// The interface a described slot is created from: its stand-in, else the
// registered one its plug-in type names (null when nobody registered it).
const KfxInterface* SlotInterface(const QivKsrDspChainSlot& s, const char* name)
{
    return s.standIn != nullptr ? s.standIn : qivKsrDsp_FindInterface(name);
}

bool Ready(const QivKsrDspSlot* slot, const char* id, bool needsInstance = true)
{
    if (slot != nullptr && slot->ops != nullptr && (!needsInstance || slot->instance != nullptr))
        return true;
    qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, id, -2);
    return false;
}

} // namespace

void qivKsrDsp_InitializeRegistry()
{
    if (g_registry.initialized.load())
        return;
    qivkfx_RecordVersionBanner();
    g_registry.lock = qivCs_Create(g_registry.lockWork, sizeof g_registry.lockWork);
    for (auto& entry : g_registry.entries)
        entry.store(nullptr);
    for (std::int32_t i = 0; i < QIVKSR_DSP_BUILTIN_COUNT; ++i)
        g_registry.entries[i].store(kBuiltins[i].get());
    g_registry.count = QIVKSR_DSP_BUILTIN_COUNT;
    g_registry.initialized.store(true);
}

void qivKsrDsp_FinalizeRegistry()
{
    if (!g_registry.initialized.load())
        return;
    {
        RegistryLock lock;
        for (auto& entry : g_registry.entries)
            entry.store(nullptr);
        g_registry.count = 0;
    }
    qivCs_Destroy(g_registry.lock);
    g_registry.lock = nullptr;
    g_registry.initialized.store(false);
}

bool qivKsrDsp_IsRegistryInitialized() { return g_registry.initialized.load(); }

std::int32_t qivKestoExKsrRack_RegisterEffectInterface(const KfxInterfaceWithVersion* record)
{
    if (record == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017083100", -2);
        return 0;
    }
    if (!g_registry.initialized.load()) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017111615", -6);
        return 0;
    }
    if (record->version != KFX_INTERFACE_VERSION) {
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR,
                       "E2017020705:DSP interface registration failed: Mismatch between user defined interface header "
                       "version(=%d) and Kesto Library effect interface version(=%d).",
                       std::int64_t(record->version), std::int64_t(KFX_INTERFACE_VERSION));
        return 0;
    }
    const char* name = NameOf(record->interface);
    RegistryLock lock;
    if (g_registry.count >= QIVKSR_DSP_REGISTRY_SIZE) {
        // The text has always shown 256, the user places it once meant.
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2017020706:DSP interface registration failed: Exceed the max number of user defined effect "
                       "interfaces(=%d).",
                       256);
        return 0;
    }
    for (const auto& entry : g_registry.entries) {
        const char* registered = NameOf(entry.load());
        if (registered != nullptr && name != nullptr && std::strcmp(registered, name) == 0) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2017021715:DSP interface registration failed: Detect a dupulicate effect interface "
                           "name(name:%s) in already registed interfaces.",
                           qivKsr_TextArgument(name));
            return 0;
        }
    }
    for (std::int32_t i = QIVKSR_DSP_BUILTIN_COUNT; i < QIVKSR_DSP_REGISTRY_SIZE; ++i) {
        if (g_registry.entries[i].load() == nullptr) {
            g_registry.entries[i].store(record->interface);
            ++g_registry.count;
            return 1;
        }
    }
    return 0;
}

const KfxInterface* qivKsrDsp_FindInterface(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    qivKsrDsp_InitializeRegistry();
    for (const auto& entry : g_registry.entries) {
        const KfxInterface* ops = entry.load();
        const char* registered = NameOf(ops);
        if (registered != nullptr && std::strcmp(registered, name) == 0)
            return ops;
    }
    return nullptr;
}

const KfxInterface* qivKsrDsp_GetEntry(std::int32_t index)
{
    return index >= 0 && index < QIVKSR_DSP_REGISTRY_SIZE ? g_registry.entries[index].load() : nullptr;
}

std::int32_t qivKsrDsp_CalculateEffectWorkSize(const char* name, const KfxConfig* config)
{
    qivKsrDsp_InitializeRegistry();
    const KfxInterface* ops = qivKsrDsp_FindInterface(name);
    if (ops == nullptr) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2017020201:Specified DSP name(=%s) was not found.", qivKsr_TextArgument(name));
        return -1;
    }
    const QivKsrDspSlot slot{ops, nullptr, name};
    return qivKsrDsp_CallWorkSize(&slot, config);
}

const KfxInterface* qivKsrDsp_GetPassThroughInterface() { return &kPassThrough; }

const char* qivKsrDsp_InterfaceName(std::int32_t pluginType, const char* effectName)
{
    switch (pluginType) {
    case QIVKSR_DSP_PLUGIN_NAMED: return effectName;
    case QIVKSR_DSP_PLUGIN_VST2: return "QIVTONE/VST2_4BridgeForPreviewer";
    case QIVKSR_DSP_PLUGIN_VST3: return "QIVTONE/VST3BridgeForPreviewer";
    default: return nullptr;
    }
}

std::int32_t qivKsrDsp_CalculateChainWorkSize(const QivKsrDspChainDesc* description)
{
    qivKsrDsp_InitializeRegistry();
    std::int64_t total = 0;
    for (std::int32_t i = 0; i < description->numSlots && i < QIVKSR_DSP_SLOTS; ++i) {
        const QivKsrDspChainSlot& s = description->slots[i];
        if (s.effectName == nullptr && s.pluginType == 0)
            continue;
        const char* name = qivKsrDsp_InterfaceName(s.pluginType, s.effectName);
        if (name == nullptr) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2017110101:Failed to get Interface name in CalculateWorkSize for Attach Dsp. (plugin "
                           "type:%d)",
                           s.pluginType);
            return -1;
        }
        const KfxInterface* ops = SlotInterface(s, name);
        if (ops == nullptr) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2017091300:Failed to find effect(name:%s) interface. Please check effect interface "
                           "registration.",
                           qivKsr_TextArgument(name));
            return -1;
        }
        const QivKsrDspSlot slot{ops, nullptr, s.effectName};
        const std::int32_t size = qivKsrDsp_CallWorkSize(&slot, &s.config);
        if (size < 0) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2017020301:Failed to calculate effect(name:%s) work size.",
                           qivKsr_TextArgument(name));
            return -1;
        }
        total += size;
    }
    return total > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(total);
}

void qivKestoKsr_AttachDsp(QivKsrDspChain* chain, const QivKsrDspChainDesc* description, void* work)
{
    auto* cursor = static_cast<std::uint8_t*>(work);
    for (std::int32_t i = 0; i < description->numSlots && i < QIVKSR_DSP_SLOTS; ++i) {
        const QivKsrDspChainSlot& s = description->slots[i];
        const char* name = qivKsrDsp_InterfaceName(s.pluginType, s.effectName);
        if (name == nullptr) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2017110100:Failed to get Interface name in Attach Dsp. (plugin type:%d)", s.pluginType);
            return;
        }
        const KfxInterface* ops = SlotInterface(s, name);
        if (ops == nullptr)
            return;
        QivKsrDspSlot slot{ops, nullptr, s.effectName};
        const std::int32_t size = qivKsrDsp_CallWorkSize(&slot, &s.config);
        if (size < 0) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2017020600:Failed to calculate effect(plugin name:%s) work size.",
                           qivKsr_TextArgument(name));
            return;
        }
        slot.instance = qivKsrDsp_CallCreate(&slot, &s.config, cursor, size);
        if (slot.instance == nullptr) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2017021700:Failed to create effect(plugin name:%s). ", qivKsr_TextArgument(name));
            return;
        }
        qivKsrDsp_CallReset(&slot);
        chain->slots[i] = slot;
        chain->bypass[i] = s.bypass & 0xFF;
        cursor += size;
    }
    chain->numSlots = description->numSlots;
}

std::int32_t qivKsrDsp_FindSlot(QivKsrDspChain* chain, const char* effectName, QivKsrDspSlot** slot)
{
    for (std::int32_t i = 0; i < QIVKSR_DSP_SLOTS && effectName != nullptr; ++i) {
        QivKsrDspSlot& s = chain->slots[i];
        if (s.ops != nullptr && s.instance != nullptr && s.effectName != nullptr &&
            std::strcmp(s.effectName, effectName) == 0) {
            if (slot != nullptr)
                *slot = &s;
            return i;
        }
    }
    if (slot != nullptr)
        *slot = nullptr;
    return -1;
}

std::int32_t qivKsrDsp_SetBypass(QivKsrDspChain* chain, const char* effectName, std::int32_t on)
{
    QivKsrDspSlot* slot = nullptr;
    const std::int32_t index = qivKsrDsp_FindSlot(chain, effectName, &slot);
    if (index < 0)
        return 0;
    chain->bypass[index] = on & 0xFF;
    if (on != 0)
        qivKsrDsp_CallReset(slot);
    return 1;
}

std::int32_t qivKsrDsp_SetInstance(QivKsrDspChain* chain, std::int32_t slot, const char* effectName,
                                   KfxHn instance)
{
    if (effectName == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017091400", -2);
        return 0;
    }
    if (slot < 0 || slot >= QIVKSR_DSP_SLOTS) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017070422:Dsp chain slot no is out of range.");
        return 0;
    }
    QivKsrDspSlot& s = chain->slots[slot];
    // A pass-through holds no effect that an instance could be given to.
    if (s.ops == nullptr || s.ops == &kPassThrough) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017062301:Invalid Dsp slot number is specifyed.");
        return 0;
    }
    if (s.effectName == nullptr || std::strcmp(s.effectName, effectName) != 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017072403:Mismatch effect name between Dsp and argument.");
        return 0;
    }
    // A bridge calls through what it is given: only a record that the
    // plug-in host of this process registered goes into its slot.
    const bool bridge = s.ops == qivkfx_GetVst2BridgeInterface() || s.ops == qivkfx_GetVst3BridgeInterface();
    if (bridge && !qivKfxBridge_IsRegisteredRecord(instance)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017072404:The DSP object is not a plug-in record of this process.");
        return 0;
    }
    s.instance = instance;
    return 1;
}

void qivKsrDsp_DestroyChain(QivKsrDspChain* chain)
{
    for (QivKsrDspSlot& s : chain->slots)
        if (s.ops != nullptr && s.instance != nullptr)
            qivKsrDsp_CallDestroy(&s);
    std::memset(chain, 0, sizeof *chain);
}

std::int32_t qivKsrDsp_CallWorkSize(const QivKsrDspSlot* slot, const KfxConfig* config)
{
    if (!Ready(slot, "E2017041801", false))
        return -1;
    const std::int32_t size = slot->ops->CalculateWorkSize(config);
    if (size < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2017041802:Failed to caluculate DSP(name:%s) work size.",
                       qivKsr_TextArgument(SlotName(slot)));
        return -1;
    }
    return size;
}

KfxHn qivKsrDsp_CallCreate(const QivKsrDspSlot* slot, const KfxConfig* config, void* work, std::int32_t size)
{
    if (!Ready(slot, "E2017041922", false))
        return nullptr;
    if (size < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017041922", -2);
        return nullptr;
    }
    KfxHn instance = slot->ops->Create(config, work, size);
    if (instance == nullptr)
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2017041923:Failed to create DSP (name:%s).", qivKsr_TextArgument(SlotName(slot)));
    return instance;
}

void qivKsrDsp_CallDestroy(QivKsrDspSlot* slot)
{
    if (!Ready(slot, "E2017041803"))
        return;
    slot->ops->Destroy(slot->instance);
    slot->instance = nullptr;
}

void qivKsrDsp_CallReset(const QivKsrDspSlot* slot)
{
    if (Ready(slot, "E2017041804"))
        slot->ops->Reset(slot->instance);
}

void qivKsrDsp_CallProcess(const QivKsrDspSlot* slot, const float* const* in, float* const* out,
                           std::uint32_t samples, std::int32_t silent, std::int32_t* result)
{
    if (Ready(slot, "E2017041805"))
        slot->ops->Process(slot->instance, in, out, samples, silent, result);
}

void qivKsrDsp_CallGetChannels(const QivKsrDspSlot* slot, std::int32_t* inputs, std::int32_t* outputs)
{
    if (Ready(slot, "E2017041809"))
        slot->ops->GetChannels(slot->instance, inputs, outputs);
}

void qivKsrDsp_CallSetParameter(const QivKsrDspSlot* slot, std::uint32_t index, float value)
{
    if (Ready(slot, "E2017041806"))
        slot->ops->SetParameter(slot->instance, index, value);
}

void qivKsrDsp_CallApplyParameters(const QivKsrDspSlot* slot)
{
    if (Ready(slot, "E2017041808"))
        slot->ops->ApplyParameters(slot->instance);
}

const char* qivKsrDsp_CallGetEffectName(const QivKsrDspSlot* slot)
{
    if (slot == nullptr || slot->ops == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017060810", -2);
        return nullptr;
    }
    if (slot->effectName == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017071301:Invalid effect name.");
        return nullptr;
    }
    return slot->effectName;
}
