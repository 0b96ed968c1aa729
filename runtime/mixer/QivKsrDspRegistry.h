#pragma once

#include "runtime/effects/QivKfxInterface.h"

#include <cstdint>

// The process-wide registry of effect interfaces, addressed by name, and the
// DSP chains of buses: eight slots, each an instance created from a
// registered interface in a work area that the DSP bus setting provides.

inline constexpr std::int32_t QIVKSR_DSP_REGISTRY_SIZE = 285;
// The built-in interfaces keep the first places in a fixed order; user
// interfaces follow them.
inline constexpr std::int32_t QIVKSR_DSP_BUILTIN_COUNT = 31;
inline constexpr std::int32_t QIVKSR_DSP_SLOTS = 8;
inline constexpr std::int32_t QIVKSR_DSP_CONFIG_VALUES = 4;

inline constexpr std::int32_t QIVKSR_DSP_PLUGIN_NAMED = 1;
inline constexpr std::int32_t QIVKSR_DSP_PLUGIN_VST2 = 2;
inline constexpr std::int32_t QIVKSR_DSP_PLUGIN_VST3 = 3;

// One slot of a bus: the interface, its instance and the effect's name.
struct QivKsrDspSlot {
    const KfxInterface* ops;
    KfxHn instance;
    const char* effectName;
};

// The chain of one bus as a DSP bus setting describes it. `standIn`, when
// set, is created in the slot instead of the interface the plug-in type
// names (the pass-through for an effect that nothing registered).
struct QivKsrDspChainSlot {
    std::int32_t bypass;
    std::int32_t pluginType;
    const char* effectName;
    KfxConfig config;
    float configValues[QIVKSR_DSP_CONFIG_VALUES];
    const KfxInterface* standIn;
};
struct QivKsrDspChainDesc {
    QivKsrDspChainSlot slots[QIVKSR_DSP_SLOTS];
    std::int32_t numSlots;
};

// The chain of a bus, as the bus record holds it.
struct QivKsrDspChain {
    QivKsrDspSlot slots[QIVKSR_DSP_SLOTS];
    std::int32_t bypass[QIVKSR_DSP_SLOTS];
    std::int32_t numSlots;
};

// Registers the built-in interfaces once; later calls do nothing.
void qivKsrDsp_InitializeRegistry();
// Clears every entry, user registrations too.
void qivKsrDsp_FinalizeRegistry();
bool qivKsrDsp_IsRegistryInitialized();

// 1 registered, 0 refused.
std::int32_t qivKestoExKsrRack_RegisterEffectInterface(const KfxInterfaceWithVersion* record);
// Null for a null or empty name or one nobody registered.
const KfxInterface* qivKsrDsp_FindInterface(const char* name);
// The registered interfaces in registry order: `index` 0 up to the count of
// entries; null for an empty entry.
const KfxInterface* qivKsrDsp_GetEntry(std::int32_t index);
// -1 ("E2017020201") for a name nobody registered.
std::int32_t qivKsrDsp_CalculateEffectWorkSize(const char* name, const KfxConfig* config);

// The name the registry knows a slot's plug-in type by, or null.
const char* qivKsrDsp_InterfaceName(std::int32_t pluginType, const char* effectName);
// An effect that writes nothing, so that its bus goes on with its input: the
// stand-in for an effect whose interface nobody registered. It is not in the
// registry and keeps no state; whatever handle it is given, it never reads.
const KfxInterface* qivKsrDsp_GetPassThroughInterface();
std::int32_t qivKsrDsp_CalculateChainWorkSize(const QivKsrDspChainDesc* description);
// Creates the chain's instances in order in the work area; a failure stops
// there and keeps the slots made so far (the slot count stays as it was).
void qivKestoKsr_AttachDsp(QivKsrDspChain* chain, const QivKsrDspChainDesc* description, void* work);
// Slot index 0 to 7 of the first slot with that effect, or -1.
std::int32_t qivKsrDsp_FindSlot(QivKsrDspChain* chain, const char* effectName, QivKsrDspSlot** slot);
// Bypass on resets the instance, so it starts clean when the bypass ends.
std::int32_t qivKsrDsp_SetBypass(QivKsrDspChain* chain, const char* effectName, std::int32_t on);
// Replaces the slot's instance (the caller owns both).
std::int32_t qivKsrDsp_SetInstance(QivKsrDspChain* chain, std::int32_t slot, const char* effectName,
                                   KfxHn instance);
void qivKsrDsp_DestroyChain(QivKsrDspChain* chain);

// The interface calls, checked: a missing interface or instance is
// reported with code -2.
std::int32_t qivKsrDsp_CallWorkSize(const QivKsrDspSlot* slot, const KfxConfig* config);
KfxHn qivKsrDsp_CallCreate(const QivKsrDspSlot* slot, const KfxConfig* config, void* work, std::int32_t size);
void qivKsrDsp_CallDestroy(QivKsrDspSlot* slot);
void qivKsrDsp_CallReset(const QivKsrDspSlot* slot);
void qivKsrDsp_CallProcess(const QivKsrDspSlot* slot, const float* const* in, float* const* out,
                           std::uint32_t samples, std::int32_t silent, std::int32_t* result);
void qivKsrDsp_CallGetChannels(const QivKsrDspSlot* slot, std::int32_t* inputs, std::int32_t* outputs);
void qivKsrDsp_CallSetParameter(const QivKsrDspSlot* slot, std::uint32_t index, float value);
void qivKsrDsp_CallApplyParameters(const QivKsrDspSlot* slot);
const char* qivKsrDsp_CallGetEffectName(const QivKsrDspSlot* slot);
