#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/plugin/Vst2Effect.h"

// The QIV Audio Effect Format: an effect library exports
// `GetInterfaceForQivKestoForgePlugin`, which takes the host callback and
// returns its plug-in interface. The interface carries the effect's function
// table in the form of the runtime's effect modules and four functions that
// describe the effect's parameters. Native 64-bit layouts, C calling
// convention; the library owns every record it returns.
namespace Qivx::Fx {

inline constexpr const char* kOwnFormatEntryName = "GetInterfaceForQivKestoForgePlugin";

// The creation configuration: the host keeps it and passes it by address.
struct AudioEffectConfig {
    std::int32_t inputChannels;
    std::int32_t outputChannels;
    std::int32_t samplingRate;
    // Samples per block, 256.
    std::int32_t blockSize;
    std::uint32_t configValueCount;
    std::uint32_t padding;
    // Null when there are none.
    const float* configValues;
    std::uint8_t reserved[16];
};

static_assert(offsetof(AudioEffectConfig, configValueCount) == 16 && offsetof(AudioEffectConfig, configValues) == 24 &&
              offsetof(AudioEffectConfig, reserved) == 32 && sizeof(AudioEffectConfig) == 48);

// One parameter or configuration parameter, filled by the library into an
// array the host zero-fills.
struct AudioEffectParameterDesc {
    std::uint8_t unread[16];
    // Owned by the library; valid while it is loaded.
    const char* name;
    float value;
    std::uint32_t unreadTail;
};

static_assert(offsetof(AudioEffectParameterDesc, name) == 16 && offsetof(AudioEffectParameterDesc, value) == 24 &&
              sizeof(AudioEffectParameterDesc) == 32);

// The effect's function table; positions 4 and 5 are not called here.
struct AudioEffectInterface {
    // With a null argument: the vendor name, "/" and the effect name.
    const char* (*getName)(void* unused);
    std::int32_t (*getWorkSize)(const AudioEffectConfig* config);
    void* (*create)(const AudioEffectConfig* config, void* work, std::int32_t workSize);
    void (*destroy)(void* handle);
    void (*position4)();
    void (*position5)();
    void (*setParameter)(void* first, std::int32_t index, float value);
    float (*getParameter)(void* first, std::int32_t index);
};

static_assert(offsetof(AudioEffectInterface, setParameter) == 48 && offsetof(AudioEffectInterface, getParameter) == 56);

// The effect table behind a version field that is not read here.
struct AudioEffectVersionedInterface {
    std::uint64_t version;
    const AudioEffectInterface* table;
};

static_assert(offsetof(AudioEffectVersionedInterface, table) == 8);

// What the entry function returns.
struct AudioEffectPluginInterface {
    const AudioEffectVersionedInterface* effect;
    std::int32_t (*getParameterCount)(void* handle);
    void (*getParameterDescriptions)(void* handle, AudioEffectParameterDesc* descriptions);
    std::int32_t (*getConfigParameterCount)(void* handle);
    void (*getConfigParameterDescriptions)(void* handle, AudioEffectParameterDesc* descriptions);
};

static_assert(sizeof(AudioEffectPluginInterface) == 40);

using OwnFormatEntryFunction = AudioEffectPluginInterface* (*)(Vst2::HostCallback host);

} // namespace Qivx::Fx
