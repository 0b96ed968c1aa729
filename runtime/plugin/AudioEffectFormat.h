#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/effects/QivKfxInterface.h"
#include "runtime/plugin/Vst2Effect.h"

// The QIV Audio Effect Format: an effect library exports
// `GetInterfaceForQivKestoForgePlugin`, which takes the host callback and
// returns its plug-in interface. The interface carries the effect's function
// table and four functions that describe the effect's parameters. Native
// 64-bit layouts, C calling convention; the library owns every record it
// returns.
namespace Qivx::Fx {

inline constexpr const char* kOwnFormatEntryName = "GetInterfaceForQivKestoForgePlugin";

// The creation configuration (the host keeps it and passes it by address)
// and the effect's function table are those of the runtime's effect
// modules, so an effect of a library runs in the renderer as it is.
using AudioEffectConfig = KfxConfig;
using AudioEffectInterface = KfxInterface;
// The table behind its version field, which is not read here.
using AudioEffectVersionedInterface = KfxInterfaceWithVersion;

static_assert(offsetof(AudioEffectConfig, num_config_values) == 16 &&
              offsetof(AudioEffectConfig, config_values) == 24 && sizeof(AudioEffectConfig) == 48);
static_assert(offsetof(AudioEffectInterface, SetParameter) == 48 && offsetof(AudioEffectInterface, GetParameter) == 56);
static_assert(offsetof(AudioEffectVersionedInterface, interface) == 8);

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
