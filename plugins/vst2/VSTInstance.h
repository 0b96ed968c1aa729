#pragma once

#include <cstdint>
#include <memory>

#include "runtime/plugin/Vst2Effect.h"

namespace Qivx::SprockQt {

// The answers the host gives a VST 2.4 effect (and an own-format library)
// about itself. Keeps no state; any thread may call it.
std::intptr_t Vst2HostCallback(Vst2::AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                               void* pointer, float option);

// The owner of one VST 2.4 effect as the effect plug-in manager keeps it.
// Destroying it closes the effect.
class VSTInstance {
public:
    VSTInstance();
    virtual ~VSTInstance();
    VSTInstance(const VSTInstance&) = delete;
    VSTInstance& operator=(const VSTInstance&) = delete;

    // Null until set.
    Vst2::AEffect* GetEffect() const;
    void SetEffect(Vst2::AEffect* effect);

    // Set while the effect's editor is open.
    bool IsEditorOpen() const;
    void SetEditorOpen(bool open);

    // A dispatcher call; 0 without an effect.
    std::intptr_t Dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* pointer = nullptr, float option = 0.0f) const;

private:
    struct Record;
    std::unique_ptr<Record> record_;
};

} // namespace Qivx::SprockQt
