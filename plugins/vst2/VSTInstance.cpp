#include "plugins/vst2/VSTInstance.h"

#include <cstring>
#include <string_view>

#include "framework/utilities/ToolVersion.h"

namespace Qivx::SprockQt {

namespace {

constexpr std::intptr_t kHostVersionNumber = 2400;
constexpr std::intptr_t kHostSamplingRate = 48000;
constexpr std::intptr_t kHostBlockSize = 256;

// The number that the version text's digits spell, in their order.
constexpr std::intptr_t VersionDigits(std::string_view text)
{
    std::intptr_t number = 0;
    for (char c : text)
        if (c >= '0' && c <= '9')
            number = number * 10 + (c - '0');
    return number;
}

bool HostCanDo(const char* text)
{
    if (!text)
        return false;
    for (std::string_view can : {"openFileSelector", "closeFileSelector", "supportShell", "shellCategory",
                                 "supplyIdle", "offline"})
        if (can == text)
            return true;
    return false;
}

void WriteText(void* pointer, std::string_view text)
{
    if (!pointer)
        return;
    std::memcpy(pointer, text.data(), text.size());
    static_cast<char*>(pointer)[text.size()] = '\0';
}

} // namespace

std::intptr_t Vst2HostCallback(Vst2::AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void* pointer,
                               float)
{
    switch (opcode) {
    case Vst2::kHostVersion: return kHostVersionNumber;
    case Vst2::kHostCurrentId: return 1;
    case Vst2::kHostSamplingRate: return kHostSamplingRate;
    case Vst2::kHostBlockSize: return kHostBlockSize;
    case Vst2::kHostVendorString: WriteText(pointer, "QIVTONE"); return 0;
    case Vst2::kHostProductString: WriteText(pointer, "QivKestoForge"); return 0;
    case Vst2::kHostVendorVersion: return VersionDigits(kToolVersionText);
    case Vst2::kHostCanDo: return HostCanDo(static_cast<const char*>(pointer)) ? 1 : 0;
    case Vst2::kHostLanguage: return 1;
    default: return 0;
    }
}

struct VSTInstance::Record {
    Vst2::AEffect* effect = nullptr;
    bool editorOpen = false;
};

VSTInstance::VSTInstance() : record_(std::make_unique<Record>()) {}

VSTInstance::~VSTInstance()
{
    if (record_->effect)
        Dispatch(Vst2::kEffectClose);
    record_->effect = nullptr;
}

Vst2::AEffect* VSTInstance::GetEffect() const { return record_->effect; }

void VSTInstance::SetEffect(Vst2::AEffect* effect) { record_->effect = effect; }

bool VSTInstance::IsEditorOpen() const { return record_->editorOpen; }

void VSTInstance::SetEditorOpen(bool open) { record_->editorOpen = open; }

std::intptr_t VSTInstance::Dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* pointer,
                                    float option) const
{
    Vst2::AEffect* effect = record_->effect;
    if (!effect || !effect->dispatcher)
        return 0;
    return effect->dispatcher(effect, opcode, index, value, pointer, option);
}

} // namespace Qivx::SprockQt
