#pragma once

#include <cstdint>

#include "plugins/PluginEditorHost.h"

// One plug-in instance reached the same way whatever its type: a fixed table
// of plain functions per type, each taking the instance value that the
// effect plug-in manager keeps (a VSTInstance, a VST3Instance, or the own
// format's AudioEffectPluginInterface). Texts go into the caller's buffer of
// kPluginTextBufferSize bytes, zero-terminated; values are floats from 0 to 1.
namespace Qivx::SprockQt {

// Plug-in types of the manager's instances.
enum PluginType : std::int32_t {
    kPluginTypeVst2 = 2,
    kPluginTypeVst3 = 3,
    kPluginTypeOwnFormat = 4,
};

struct PluginParameterProperties {
    std::int32_t stepCount = 0;
    std::uint8_t automatable = 0;
    std::uint8_t readOnly = 0;
    std::uint8_t bypass = 0;

    bool operator==(const PluginParameterProperties&) const = default;
};

static_assert(sizeof(PluginParameterProperties) == 8);

// The slots in their order. A slot that a type leaves empty is null.
struct PluginAccessTable {
    std::int32_t (*effectName)(void* instance, char* buffer) = nullptr;                                    // 0
    std::int32_t (*vendorString)(void* instance, char* buffer) = nullptr;                                  // 1
    std::int32_t (*productString)(void* instance, char* buffer) = nullptr;                                 // 2
    std::int32_t (*vendorVersion)(void* instance) = nullptr;                                               // 3
    std::int32_t (*category)(void* instance) = nullptr;                                                    // 4
    std::int32_t (*parameterCount)(void* instance) = nullptr;                                              // 5
    std::int32_t (*parameterName)(void* instance, std::int32_t index, char* buffer) = nullptr;             // 6
    std::int32_t (*parameterDisplay)(void* instance, std::int32_t index, char* buffer) = nullptr;          // 7
    void (*plainToNormalized)(void* instance, std::int32_t index, float plain, float* value) = nullptr;    // 8
    void (*setParameter)(void* instance, std::int32_t index, float value) = nullptr;                       // 9
    void (*getParameter)(void* instance, std::int32_t index, float* value) = nullptr;                      // 10
    std::int32_t (*programCount)(void* instance) = nullptr;                                                // 11
    void (*setProgram)(void* instance, std::int32_t index) = nullptr;                                      // 12
    std::int32_t (*currentProgram)(void* instance) = nullptr;                                              // 13
    std::int32_t (*programName)(void* instance, std::int32_t index, char* buffer) = nullptr;               // 14
    void (*parameterRange)(void* instance, std::int32_t index, float* minimum, float* maximum) = nullptr;  // 15
    void (*parameterProperties)(void* instance, std::int32_t index, PluginParameterProperties*) = nullptr; // 16
    bool (*hasEditor)(void* instance) = nullptr;                                                           // 17
    std::int32_t (*openEditor)(void* instance, NativeWindowHandle parent) = nullptr;                       // 18
    void (*closeEditor)(void* instance) = nullptr;                                                         // 19
    void (*editorRect)(void* instance, NativeWindowHandle parent, std::int16_t* top, std::int16_t* left,
                       std::int16_t* bottom, std::int16_t* right) = nullptr;                               // 20
    void* (*nativeHandle)(void* instance) = nullptr;                                                       // 21
    void (*reserved22)(void* instance) = nullptr;                                                          // 22
    void (*reserved23)(void* instance) = nullptr;                                                          // 23
    std::int32_t (*configParameterCount)(void* instance) = nullptr;                                        // 24
    std::int32_t (*copyText)(void* instance, std::int32_t unused, char* buffer) = nullptr;                 // 25
};

static_assert(sizeof(PluginAccessTable) == 26 * sizeof(void*));

extern const PluginAccessTable kVst2AccessTable;
extern const PluginAccessTable kVst3AccessTable;
extern const PluginAccessTable kOwnFormatAccessTable;

// The table of a plug-in type; null for any other type.
const PluginAccessTable* GetPluginAccessTable(std::int32_t pluginType);

} // namespace Qivx::SprockQt
