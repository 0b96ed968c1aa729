#pragma once

#include <cstddef>
#include <cstdint>

// The VST 2.4 effect as this project hosts it, for the host and the
// runtime's bridge alike: a library exports `VSTPluginMain`, which takes the
// host's callback and returns its effect, and the host then talks to the
// effect through its dispatcher and its parameter functions. Only the
// members the project uses are declared, in this project's own order, so a
// library built elsewhere does not fit.
namespace Qivx::Vst2 {

struct AEffect;

// (effect, opcode, index, value, pointer, float) for both directions.
using HostCallback = std::intptr_t (*)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                       std::intptr_t value, void* pointer, float option);
using DispatcherFunction = HostCallback;
using EntryFunction = AEffect* (*)(HostCallback host);

inline constexpr const char* kEntryName = "VSTPluginMain";

struct AEffect {
    DispatcherFunction dispatcher;
    void (*setParameter)(AEffect* effect, std::int32_t index, float value);
    float (*getParameter)(AEffect* effect, std::int32_t index);
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t flags;
    // What the runtime's bridge calls on the renderer's thread: the
    // effect's audio in place of its outputs, and its channel counts.
    void (*processReplacing)(AEffect* effect, float** inputs, float** outputs, std::int32_t frames);
    std::int32_t numInputs;
    std::int32_t numOutputs;
};

static_assert(offsetof(AEffect, dispatcher) == 0 && offsetof(AEffect, setParameter) == 8 &&
              offsetof(AEffect, getParameter) == 16 && offsetof(AEffect, numPrograms) == 24 &&
              offsetof(AEffect, numParams) == 28 && offsetof(AEffect, flags) == 32 &&
              offsetof(AEffect, processReplacing) == 40 && offsetof(AEffect, numInputs) == 48 &&
              offsetof(AEffect, numOutputs) == 52 && sizeof(AEffect) == 56);

// Bit 0 of `flags`.
inline constexpr std::int32_t kFlagHasEditor = 1;

// What the host asks of the effect through its dispatcher.
enum EffectOpcode : std::int32_t {
    kEffectOpen = 0,
    kEffectClose = 1,
    kEffectSetProgram = 2,
    kEffectGetProgram = 3,
    kEffectGetProgramName = 5,
    kEffectGetParameterDisplay = 7,
    kEffectGetParameterName = 8,
    kEffectSetSamplingRate = 10,
    kEffectSetBlockSize = 11,
    kEffectMainsChanged = 12,
    kEffectEditorGetRect = 13,
    kEffectEditorOpen = 14,
    kEffectEditorClose = 15,
    kEffectGetChunk = 23,
    kEffectSetChunk = 24,
    kEffectGetProgramNameIndexed = 29,
    kEffectGetCategory = 35,
    kEffectGetEffectName = 45,
    kEffectGetVendorString = 47,
    kEffectGetProductString = 48,
    kEffectGetVendorVersion = 49,
};

// What the effect asks of the host through its callback.
enum HostOpcode : std::int32_t {
    kHostVersion = 1,
    kHostCurrentId = 2,
    kHostSamplingRate = 16,
    kHostBlockSize = 17,
    kHostVendorString = 32,
    kHostProductString = 33,
    kHostVendorVersion = 34,
    kHostCanDo = 37,
    kHostLanguage = 38,
};

// The editor rectangle opcode 13 hands back through its pointer argument
// (a pointer to the effect's rectangle).
struct EditorRect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

} // namespace Qivx::Vst2
