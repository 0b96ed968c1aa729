#pragma once

#include <array>
#include <cstdint>

// The monitor's command-name and parameter tables as the command objects
// read them: thin views of the runtime's own tables, of which the repository
// holds one. Callers pass indices and ids inside the tables.
namespace Qivx::Zel2::Profiler::Objects {

// Parameter type codes.
enum ParameterTypeCode : std::int32_t {
    kTypeU8 = 0,
    kTypeU16 = 1,
    kTypeU32 = 2,
    kTypeU64 = 3,
    kTypeFloat = 4,
    kTypeText = 5,
    kTypeHandle = 6,
    kTypeBlock16 = 7,
    kTypeBlock16b = 8,
    kTypeVector = 9,
    kTypeArray32 = 10,
    kTypeVectorArray = 11,
    kTypeFloatArray = 12,
};

// A monitor command index (0 to 544) to its name, "Non" to "MAX".
const char* CommandName(std::int32_t index);
// A parameter id (0 to 478) to its name, type code and size column.
const char* ParameterName(std::int32_t id);
std::int32_t ParameterSize(std::int32_t id);

inline constexpr std::int32_t kNumParameterRows = 479;
// The type column, read from the monitor's table once at start-up: the
// decoder looks a type up for every item it reads.
extern const std::array<std::int8_t, kNumParameterRows> kParameterTypeColumn;
inline std::int32_t ParameterType(std::int32_t id)
{
    return id >= 0 && id < kNumParameterRows ? kParameterTypeColumn[static_cast<std::size_t>(id)] : -1;
}

} // namespace Qivx::Zel2::Profiler::Objects
