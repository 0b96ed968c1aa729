#include "plugins/PluginAccessTable.h"

#include "plugins/PluginAccessSlots.h"
#include "plugins/PluginText.h"
#include "plugins/vst3/VST3Instance.h"

namespace Qivx::SprockQt {

// Named apart from the other types' slots, which share unity batches.
namespace Vst3Slots {

VST3Instance& Of(void* instance) { return *static_cast<VST3Instance*>(instance); }

VST3Plugin& PluginOf(void* instance) { return Of(instance).GetPlugin(); }

std::int32_t EffectName(void* instance, char* buffer)
{
    WritePluginText(PluginOf(instance).GetEffectName(), buffer);
    return 0;
}

std::int32_t VendorString(void* instance, char* buffer)
{
    WritePluginText(PluginOf(instance).GetClassInfo().vendor, buffer);
    return 0;
}

std::int32_t ProductString(void* instance, char* buffer)
{
    WritePluginText(PluginOf(instance).GetClassInfo().name, buffer);
    return 0;
}

std::int32_t VendorVersion(void* instance)
{
    return VST3Instance::ParseVersion(PluginOf(instance).GetClassInfo().version);
}

std::int32_t Category(void* instance)
{
    return VST3Instance::GetCategory(PluginOf(instance).GetClassInfo().subCategories);
}

std::int32_t ParameterCount(void* instance) { return instance ? PluginOf(instance).GetNumParameters() : 0; }

bool InRange(void* instance, std::int32_t index) { return index >= 0 && index < ParameterCount(instance); }

std::int32_t ParameterName(void* instance, std::int32_t index, char* buffer)
{
    if (InRange(instance, index))
        WritePluginText(PluginOf(instance).GetParameterInfoByIndex(index).title, buffer);
    return 0;
}

// The value text of the current value, with the units in brackets when the
// parameter has any.
std::int32_t ParameterDisplay(void* instance, std::int32_t index, char* buffer)
{
    if (!InRange(instance, index))
        return 0;
    const VST3Plugin& plugin = PluginOf(instance);
    const ParameterRecord& parameter = plugin.GetParameterInfoByIndex(index);
    std::string text = plugin.GetParameterValueString(parameter.id, plugin.GetParameterValueByIndex(index));
    if (!parameter.units.empty())
        text += "[" + parameter.units + "]";
    WritePluginText(text, buffer);
    return 0;
}

void PlainToNormalized(void* instance, std::int32_t index, float plain, float* value)
{
    if (InRange(instance, index))
        *value = static_cast<float>(PluginOf(instance).PlainToNormalizedByIndex(index, plain));
}

void SetParameter(void* instance, std::int32_t index, float value)
{
    if (!InRange(instance, index))
        return;
    const VST3Plugin& plugin = PluginOf(instance);
    plugin.GetEditController()->setParamNormalized(plugin.GetParameterInfoByIndex(index).id, value);
}

void GetParameter(void* instance, std::int32_t index, float* value)
{
    *value = 0.0f;
    if (InRange(instance, index))
        *value = static_cast<float>(PluginOf(instance).GetParameterValueByIndex(index));
}

std::int32_t ProgramCount(void* instance)
{
    return instance ? static_cast<std::int32_t>(Of(instance).GetPrograms().size()) : 0;
}

void SetProgram(void* instance, std::int32_t index)
{
    if (index >= 0)
        PluginOf(instance).SetProgramIndex(static_cast<std::uint32_t>(index), 0);
}

std::int32_t CurrentProgram(void* instance) { return instance ? PluginOf(instance).GetProgramIndex(0) : -1; }

std::int32_t ProgramName(void* instance, std::int32_t index, char* buffer)
{
    const std::vector<ProgramRecord>& programs = Of(instance).GetPrograms();
    if (index < 0)
        WritePluginText("Default", buffer);
    else if (static_cast<std::size_t>(index) < programs.size())
        WritePluginText(programs[static_cast<std::size_t>(index)].name, buffer);
    return 0;
}

void ParameterProperties(void* instance, std::int32_t index, PluginParameterProperties* properties)
{
    if (!InRange(instance, index))
        return;
    const ParameterRecord& parameter = PluginOf(instance).GetParameterInfoByIndex(index);
    properties->stepCount = parameter.stepCount;
    properties->automatable = parameter.canAutomate ? 1 : 0;
    properties->readOnly = parameter.readOnly ? 1 : 0;
    properties->bypass = parameter.bypass ? 1 : 0;
}

bool HasEditor(void* instance) { return PluginOf(instance).ProbeEditor(0); }

std::int32_t OpenEditor(void* instance, NativeWindowHandle parent)
{
    const bool open = PluginOf(instance).OpenEditor(parent, nullptr);
    Of(instance).SetEditorOpen(open);
    return open ? 1 : 0;
}

void CloseEditor(void* instance)
{
    PluginOf(instance).CloseEditor();
    Of(instance).SetEditorOpen(false);
}

void EditorRect(void* instance, NativeWindowHandle parent, std::int16_t* top, std::int16_t* left,
                std::int16_t* bottom, std::int16_t* right)
{
    const Vst3::ViewRect rect = PluginOf(instance).GetPreferredEditorSize(parent);
    *top = static_cast<std::int16_t>(rect.top);
    *left = static_cast<std::int16_t>(rect.left);
    *bottom = static_cast<std::int16_t>(rect.bottom);
    *right = static_cast<std::int16_t>(rect.right);
}

} // namespace Vst3Slots

const PluginAccessTable kVst3AccessTable = {
    .effectName = Vst3Slots::EffectName,
    .vendorString = Vst3Slots::VendorString,
    .productString = Vst3Slots::ProductString,
    .vendorVersion = Vst3Slots::VendorVersion,
    .category = Vst3Slots::Category,
    .parameterCount = Vst3Slots::ParameterCount,
    .parameterName = Vst3Slots::ParameterName,
    .parameterDisplay = Vst3Slots::ParameterDisplay,
    .plainToNormalized = Vst3Slots::PlainToNormalized,
    .setParameter = Vst3Slots::SetParameter,
    .getParameter = Vst3Slots::GetParameter,
    .programCount = Vst3Slots::ProgramCount,
    .setProgram = Vst3Slots::SetProgram,
    .currentProgram = Vst3Slots::CurrentProgram,
    .programName = Vst3Slots::ProgramName,
    .parameterRange = AccessSlots::UnitParameterRange,
    .parameterProperties = Vst3Slots::ParameterProperties,
    .hasEditor = Vst3Slots::HasEditor,
    .openEditor = Vst3Slots::OpenEditor,
    .closeEditor = Vst3Slots::CloseEditor,
    .editorRect = Vst3Slots::EditorRect,
    .nativeHandle = AccessSlots::InstanceItself,
};

} // namespace Qivx::SprockQt
