#pragma once

#include "runtime/monitor/QivKestoMonitorNames.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The monitor's command-name and parameter tables as the command objects
// read them: thin views of the runtime's own tables, of which the repository
// holds one. Callers pass indices and ids inside the tables.
namespace Qivx::Zel2::Profiler::Objects {

// Type codes are the monitor's own (QIVKESTO_MONITOR_TYPE_*); type 8 is
// sized 128 there but read as a 16-byte block here.

// A monitor command index (0 to 544) to its name, "Non" to "MAX".
const char* CommandName(std::int32_t index);
// A parameter id (0 to 478) to its name, type code and size column.
const char* ParameterName(std::int32_t id);
std::int32_t ParameterSize(std::int32_t id);

// The type column, read from the monitor's table once at start-up: the
// decoder looks a type up for every item it reads.
extern const std::array<std::int8_t, QIVKESTO_MONITOR_NUM_PARAMETERS> kParameterTypeColumn;
inline std::int32_t ParameterType(std::int32_t id)
{
    return id >= 0 && id < QIVKESTO_MONITOR_NUM_PARAMETERS ? kParameterTypeColumn[static_cast<std::size_t>(id)] : -1;
}

} // namespace Qivx::Zel2::Profiler::Objects
