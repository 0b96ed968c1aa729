#include "plugins/PluginAccessTable.h"

#include "plugins/PluginAccessSlots.h"
#include "plugins/PluginText.h"
#include "plugins/ownformat/OwnFormatPlugin.h"

namespace Qivx::SprockQt {

// Named apart from the other types' slots, which share unity batches. The
// own format keeps no live effect, so the library's tables stand in the
// handle's place.
namespace OwnFormatSlots {

Fx::AudioEffectPluginInterface* Of(void* instance) { return static_cast<Fx::AudioEffectPluginInterface*>(instance); }

// The table as the first argument of its own functions.
void* TableArgument(const Fx::AudioEffectInterface* table) { return const_cast<Fx::AudioEffectInterface*>(table); }

std::string NameText(void* instance)
{
    const Fx::AudioEffectInterface* table = EffectTableOf(Of(instance));
    const char* name = table && table->GetName ? table->GetName() : nullptr;
    return name ? name : "";
}

std::int32_t EffectName(void* instance, char* buffer)
{
    WritePluginText(SplitOwnFormatName(NameText(instance)).second, buffer);
    return 0;
}

std::int32_t VendorString(void* instance, char* buffer)
{
    WritePluginText(SplitOwnFormatName(NameText(instance)).first, buffer);
    return 0;
}

std::int32_t WritesNothing(void*, char*) { return 0; }

std::int32_t NoVersion(void*) { return -1; }

std::int32_t NoCategory(void*) { return 0; }

std::int32_t ParameterCount(void* instance)
{
    Fx::AudioEffectPluginInterface* plugin = Of(instance);
    return plugin && plugin->getParameterCount ? plugin->getParameterCount(plugin) : 0;
}

// Slots 6 and 7 both give the description's name.
std::int32_t ParameterName(void* instance, std::int32_t index, char* buffer)
{
    Fx::AudioEffectPluginInterface* plugin = Of(instance);
    const Fx::AudioEffectInterface* table = EffectTableOf(plugin);
    if (!table || !plugin->getParameterCount || !plugin->getParameterDescriptions || index < 0)
        return 0;
    const std::int32_t count = plugin->getParameterCount(TableArgument(table));
    if (index >= count)
        return 0;
    std::vector<Fx::AudioEffectParameterDesc> descriptions(static_cast<std::size_t>(count));
    plugin->getParameterDescriptions(TableArgument(table), descriptions.data());
    const char* name = descriptions[static_cast<std::size_t>(index)].name;
    WritePluginText(name ? name : "", buffer);
    return 0;
}

float ReadParameter(void* instance, std::int32_t index)
{
    const Fx::AudioEffectInterface* table = EffectTableOf(Of(instance));
    return table && table->GetParameter && index >= 0
               ? table->GetParameter(TableArgument(table), static_cast<std::uint32_t>(index))
               : 0.0f;
}

void PlainToNormalized(void* instance, std::int32_t index, float, float* value)
{
    *value = ReadParameter(instance, index);
}

// Indices come from stored parameter lists; one past the effect's count
// would reach past its parameters.
void SetParameter(void* instance, std::int32_t index, float value)
{
    const Fx::AudioEffectInterface* table = EffectTableOf(Of(instance));
    if (table && table->SetParameter && index >= 0 && index < ParameterCount(instance))
        table->SetParameter(TableArgument(table), static_cast<std::uint32_t>(index), value);
}

void GetParameter(void* instance, std::int32_t index, float* value)
{
    *value = 0.0f;
    if (index >= 0 && index < ParameterCount(instance))
        *value = ReadParameter(instance, index);
}

std::int32_t NoPrograms(void*) { return 0; }

void SetsNoProgram(void*, std::int32_t) {}

std::int32_t NoCurrentProgram(void*) { return -1; }

std::int32_t NamesNoProgram(void*, std::int32_t, char*) { return 0; }

void DescribesNoProperties(void*, std::int32_t, PluginParameterProperties*) {}

bool HasNoEditor(void*) { return false; }

std::int32_t OpensNoEditor(void*, NativeWindowHandle) { return 0; }

void DoesNothing(void*) {}

void GivesNoRect(void*, NativeWindowHandle, std::int16_t*, std::int16_t*, std::int16_t*, std::int16_t*) {}

std::int32_t ConfigParameterCount(void* instance)
{
    Fx::AudioEffectPluginInterface* plugin = Of(instance);
    return plugin && plugin->getConfigParameterCount ? plugin->getConfigParameterCount(nullptr) : 0;
}

// The bytes at the instance value, taken as a text; never more than the
// caller's buffer holds.
std::int32_t CopyText(void* instance, std::int32_t, char* buffer)
{
    const char* text = static_cast<const char*>(instance);
    WritePluginText(text ? FixedText(text, kPluginTextBufferSize - 1) : std::string(), buffer);
    return 0;
}

} // namespace OwnFormatSlots

const PluginAccessTable kOwnFormatAccessTable = {
    .effectName = OwnFormatSlots::EffectName,
    .vendorString = OwnFormatSlots::VendorString,
    .productString = OwnFormatSlots::WritesNothing,
    .vendorVersion = OwnFormatSlots::NoVersion,
    .category = OwnFormatSlots::NoCategory,
    .parameterCount = OwnFormatSlots::ParameterCount,
    .parameterName = OwnFormatSlots::ParameterName,
    .parameterDisplay = OwnFormatSlots::ParameterName,
    .plainToNormalized = OwnFormatSlots::PlainToNormalized,
    .setParameter = OwnFormatSlots::SetParameter,
    .getParameter = OwnFormatSlots::GetParameter,
    .programCount = OwnFormatSlots::NoPrograms,
    .setProgram = OwnFormatSlots::SetsNoProgram,
    .currentProgram = OwnFormatSlots::NoCurrentProgram,
    .programName = OwnFormatSlots::NamesNoProgram,
    .parameterRange = AccessSlots::UnitParameterRange,
    .parameterProperties = OwnFormatSlots::DescribesNoProperties,
    .hasEditor = OwnFormatSlots::HasNoEditor,
    .openEditor = OwnFormatSlots::OpensNoEditor,
    .closeEditor = OwnFormatSlots::DoesNothing,
    .editorRect = OwnFormatSlots::GivesNoRect,
    .nativeHandle = AccessSlots::InstanceItself,
    .reserved22 = OwnFormatSlots::DoesNothing,
    .reserved23 = OwnFormatSlots::DoesNothing,
    .configParameterCount = OwnFormatSlots::ConfigParameterCount,
    .copyText = OwnFormatSlots::CopyText,
};

} // namespace Qivx::SprockQt
