#include "plugins/PluginAccessTable.h"

#include "plugins/PluginAccessSlots.h"

namespace Qivx::SprockQt {

namespace AccessSlots {

void UnitParameterRange(void*, std::int32_t, float* minimum, float* maximum)
{
    *minimum = 0.0f;
    *maximum = 1.0f;
}

void* InstanceItself(void* instance) { return instance; }

} // namespace AccessSlots

const PluginAccessTable* GetPluginAccessTable(std::int32_t pluginType)
{
    switch (pluginType) {
    case kPluginTypeVst2: return &kVst2AccessTable;
    case kPluginTypeVst3: return &kVst3AccessTable;
    case kPluginTypeOwnFormat: return &kOwnFormatAccessTable;
    default: return nullptr;
    }
}

} // namespace Qivx::SprockQt
