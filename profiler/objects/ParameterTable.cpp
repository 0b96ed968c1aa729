#include "profiler/objects/ParameterTable.h"

namespace Qivx::Zel2::Profiler::Objects {

// The runtime's table is constant-initialised, so it is whole before this
// runs.
const std::array<std::int8_t, QIVKESTO_MONITOR_NUM_PARAMETERS> kParameterTypeColumn = [] {
    std::array<std::int8_t, QIVKESTO_MONITOR_NUM_PARAMETERS> types{};
    for (std::int32_t id = 0; id < QIVKESTO_MONITOR_NUM_PARAMETERS; ++id)
        types[static_cast<std::size_t>(id)] = static_cast<std::int8_t>(qivKestoMonitor_GetParameterType(id));
    return types;
}();

const char* CommandName(std::int32_t index) { return qivKestoMonitor_GetApiName(index); }
const char* ParameterName(std::int32_t id) { return qivKestoMonitor_GetParameterName(id); }
std::int32_t ParameterSize(std::int32_t id) { return qivKestoMonitor_GetParameterSize(id); }

} // namespace Qivx::Zel2::Profiler::Objects
