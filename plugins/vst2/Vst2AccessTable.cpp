#include "plugins/PluginAccessTable.h"

#include <cstddef>

#include "plugins/PluginAccessSlots.h"
#include "plugins/PluginText.h"
#include "plugins/vst2/VSTInstance.h"

namespace Qivx::SprockQt {

// Named apart from the other types' slots, which share unity batches.
namespace Vst2Slots {

// The sizes an effect is given for its texts.
constexpr std::size_t kEffectNameSize = 32;
constexpr std::size_t kVendorTextSize = 64;
constexpr std::size_t kParameterDisplaySize = 8;
constexpr std::size_t kProgramNameSize = 24;
constexpr std::size_t kParameterNameSize = 128;

const VSTInstance& Of(void* instance) { return *static_cast<const VSTInstance*>(instance); }

Vst2::AEffect* EffectOf(void* instance) { return instance ? Of(instance).GetEffect() : nullptr; }

// The effect writes into room well past the size it is given; what it wrote
// is cut at that size and handed on with its terminator.
template <std::size_t Size>
std::int32_t ReadText(void* instance, std::int32_t opcode, std::int32_t index, char* buffer)
{
    WithSlack<char[Size]> text;
    if (instance)
        Of(instance).Dispatch(opcode, index, 0, text.value);
    WritePluginText(FixedText(text.value, Size), buffer);
    return 0;
}

std::int32_t EffectName(void* instance, char* buffer)
{
    return ReadText<kEffectNameSize>(instance, Vst2::kEffectGetEffectName, 0, buffer);
}

std::int32_t VendorString(void* instance, char* buffer)
{
    return ReadText<kVendorTextSize>(instance, Vst2::kEffectGetVendorString, 0, buffer);
}

std::int32_t ProductString(void* instance, char* buffer)
{
    return ReadText<kVendorTextSize>(instance, Vst2::kEffectGetProductString, 0, buffer);
}

std::int32_t VendorVersion(void* instance)
{
    return instance ? static_cast<std::int32_t>(Of(instance).Dispatch(Vst2::kEffectGetVendorVersion)) : 0;
}

std::int32_t Category(void* instance)
{
    return instance ? static_cast<std::int32_t>(Of(instance).Dispatch(Vst2::kEffectGetCategory)) : 0;
}

std::int32_t ParameterCount(void* instance)
{
    Vst2::AEffect* effect = EffectOf(instance);
    return effect ? effect->numParams : 0;
}

bool InRange(void* instance, std::int32_t index) { return index >= 0 && index < ParameterCount(instance); }

std::int32_t ParameterName(void* instance, std::int32_t index, char* buffer)
{
    return ReadText<kParameterNameSize>(instance, Vst2::kEffectGetParameterName, index, buffer);
}

std::int32_t ParameterDisplay(void* instance, std::int32_t index, char* buffer)
{
    return ReadText<kParameterDisplaySize>(instance, Vst2::kEffectGetParameterDisplay, index, buffer);
}

void PlainToNormalized(void*, std::int32_t, float, float* value) { *value = -1.0f; }

// Indices come from stored parameter lists; one past the effect's count
// would reach past its parameters.
void SetParameter(void* instance, std::int32_t index, float value)
{
    Vst2::AEffect* effect = EffectOf(instance);
    if (effect && effect->setParameter && InRange(instance, index))
        effect->setParameter(effect, index, value);
}

void GetParameter(void* instance, std::int32_t index, float* value)
{
    *value = 0.0f;
    Vst2::AEffect* effect = EffectOf(instance);
    if (effect && effect->getParameter && InRange(instance, index))
        *value = effect->getParameter(effect, index);
}

std::int32_t ProgramCount(void* instance)
{
    Vst2::AEffect* effect = EffectOf(instance);
    return effect ? effect->numPrograms : 0;
}

void SetProgram(void* instance, std::int32_t index)
{
    if (instance)
        Of(instance).Dispatch(Vst2::kEffectSetProgram, 0, index);
}

std::int32_t CurrentProgram(void* instance)
{
    return EffectOf(instance) ? static_cast<std::int32_t>(Of(instance).Dispatch(Vst2::kEffectGetProgram)) : -1;
}

// An effect that cannot name a program by index is switched to it and asked
// for its current program's name.
std::int32_t ProgramName(void* instance, std::int32_t index, char* buffer)
{
    WithSlack<char[kProgramNameSize]> text;
    if (instance && index >= 0) {
        const VSTInstance& vst = Of(instance);
        if (vst.Dispatch(Vst2::kEffectGetProgramNameIndexed, index, 0, text.value) == 0) {
            vst.Dispatch(Vst2::kEffectSetProgram, 0, index);
            vst.Dispatch(Vst2::kEffectGetProgramName, 0, 0, text.value);
        }
    }
    WritePluginText(FixedText(text.value, kProgramNameSize), buffer);
    return 0;
}

void ParameterProperties(void*, std::int32_t, PluginParameterProperties* properties)
{
    properties->automatable = 1;
    properties->readOnly = 1;
    properties->bypass = 1;
}

bool HasEditor(void* instance)
{
    Vst2::AEffect* effect = EffectOf(instance);
    return effect && (effect->flags & Vst2::kFlagHasEditor) != 0;
}

std::int32_t OpenEditor(void* instance, NativeWindowHandle parent)
{
    if (!instance)
        return 0;
    auto& vst = *static_cast<VSTInstance*>(instance);
    const auto result = static_cast<std::int32_t>(
        vst.Dispatch(Vst2::kEffectEditorOpen, 0, 0, reinterpret_cast<void*>(parent)));
    vst.SetEditorOpen(result != 0);
    return result;
}

void CloseEditor(void* instance)
{
    if (!instance)
        return;
    auto& vst = *static_cast<VSTInstance*>(instance);
    vst.Dispatch(Vst2::kEffectEditorClose);
    vst.SetEditorOpen(false);
}

void EditorRect(void* instance, NativeWindowHandle, std::int16_t* top, std::int16_t* left, std::int16_t* bottom,
                std::int16_t* right)
{
    Vst2::EditorRect* rect = nullptr;
    if (instance)
        Of(instance).Dispatch(Vst2::kEffectEditorGetRect, 0, 0, &rect);
    if (!rect)
        return;
    *top = rect->top;
    *left = rect->left;
    *bottom = rect->bottom;
    *right = rect->right;
}

} // namespace Vst2Slots

const PluginAccessTable kVst2AccessTable = {
    .effectName = Vst2Slots::EffectName,
    .vendorString = Vst2Slots::VendorString,
    .productString = Vst2Slots::ProductString,
    .vendorVersion = Vst2Slots::VendorVersion,
    .category = Vst2Slots::Category,
    .parameterCount = Vst2Slots::ParameterCount,
    .parameterName = Vst2Slots::ParameterName,
    .parameterDisplay = Vst2Slots::ParameterDisplay,
    .plainToNormalized = Vst2Slots::PlainToNormalized,
    .setParameter = Vst2Slots::SetParameter,
    .getParameter = Vst2Slots::GetParameter,
    .programCount = Vst2Slots::ProgramCount,
    .setProgram = Vst2Slots::SetProgram,
    .currentProgram = Vst2Slots::CurrentProgram,
    .programName = Vst2Slots::ProgramName,
    .parameterRange = AccessSlots::UnitParameterRange,
    .parameterProperties = Vst2Slots::ParameterProperties,
    .hasEditor = Vst2Slots::HasEditor,
    .openEditor = Vst2Slots::OpenEditor,
    .closeEditor = Vst2Slots::CloseEditor,
    .editorRect = Vst2Slots::EditorRect,
    .nativeHandle = AccessSlots::InstanceItself,
};

} // namespace Qivx::SprockQt
