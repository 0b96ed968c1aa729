#include "profiler/objects/ParameterTable.h"

#include "runtime/monitor/QivKestoMonitorNames.h"

namespace Qivx::Zel2::Profiler::Objects {

const char* CommandName(std::int32_t index) { return qivKestoMonitor_GetApiName(index); }
const char* ParameterName(std::int32_t id) { return qivKestoMonitor_GetParameterName(id); }
std::int32_t ParameterType(std::int32_t id) { return qivKestoMonitor_GetParameterType(id); }
std::int32_t ParameterSize(std::int32_t id) { return qivKestoMonitor_GetParameterSize(id); }

} // namespace Qivx::Zel2::Profiler::Objects
