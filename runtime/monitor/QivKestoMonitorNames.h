#pragma once

#include <cstdint>

// The names the monitor and its log records use: API names by log id,
// the parameter table (name, value type and size by parameter id), and the
// enumeration names of the text state dumps.

inline constexpr std::int32_t QIVKESTO_MONITOR_NUM_API_NAMES = 545;
inline constexpr std::int32_t QIVKESTO_MONITOR_NUM_PARAMETERS = 479;
// Packets carry ids up to this one; the row above it closes the table.
inline constexpr std::int32_t QIVKESTO_MONITOR_MAX_PARAMETER_ID = 477;

// Value types of parameter items.
enum : std::int32_t {
    QIVKESTO_MONITOR_TYPE_U8 = 0,
    QIVKESTO_MONITOR_TYPE_S16 = 1,
    QIVKESTO_MONITOR_TYPE_S32 = 2,
    QIVKESTO_MONITOR_TYPE_S64 = 3,
    QIVKESTO_MONITOR_TYPE_FLOAT = 4,
    QIVKESTO_MONITOR_TYPE_STRING = 5,
    QIVKESTO_MONITOR_TYPE_HANDLE = 6,
    QIVKESTO_MONITOR_TYPE_BYTES16 = 7,
    QIVKESTO_MONITOR_TYPE_BLOCK128 = 8,
    QIVKESTO_MONITOR_TYPE_VECTOR = 9,
    QIVKESTO_MONITOR_TYPE_INT_ARRAY = 10,
    QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY = 11,
    QIVKESTO_MONITOR_TYPE_FLOAT_ARRAY = 12,
};

// Ids outside the tables give entry 0 ("Non"), "" , -1 and 0.
const char* qivKestoMonitor_GetApiName(std::int32_t id);
const char* qivKestoMonitor_GetParameterName(std::int32_t id);
std::int32_t qivKestoMonitor_GetParameterType(std::int32_t id);
std::int32_t qivKestoMonitor_GetParameterSize(std::int32_t id);
// The first id of a name (first match in id order): a parameter, -1 when
// unknown; an API name, 0 ("Non") when unknown.
std::int32_t qivKestoMonitor_FindParameterId(const char* name);
std::int32_t qivKestoMonitor_FindApiId(const char* name);

// Low 16 bits the renderer type, high 16 bits its variant.
const char* qivKestoMonitor_GetSoundRendererName(std::uint32_t code);
// The enumeration names of the state dumps; a value outside its table
// gives "".
const char* qivKestoMonitor_GetThreadModelName(std::int32_t model);
const char* qivKestoMonitor_GetCoordinateSystemName(std::int32_t system);
// 0 and 1 the voice allocation methods, 2 and 3 the parameter types, 4 to 7
// the resume modes.
const char* qivKestoMonitor_GetPlayerSettingName(std::int32_t index);
// The player settings' first two entries: 0 allocates once, 1 retries.
const char* qivKestoMonitor_GetAllocationMethodName(std::int32_t method);
