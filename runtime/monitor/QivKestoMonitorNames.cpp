#include "runtime/monitor/QivKestoMonitorNames.h"

#include <cstddef>

namespace {

constexpr std::uint32_t kAnyVariant = 0xFFFFFFFFu;

struct RendererRow {
    std::uint32_t type;
    std::uint32_t variant;
    const char* name;
};

constexpr RendererRow kRenderers[] = {
    {0, kAnyVariant, "QIVKESTO_SOUND_RENDERER_DEFAULT"},
    {1, 0, "QIVKESTO_SOUND_RENDERER_NATIVE"},
    {1, 1, "QIVKESTO_SOUND_RENDERER_HW2"},
    {1, 2, "QIVKESTO_SOUND_RENDERER_HW3"},
    {1, 3, "QIVKESTO_SOUND_RENDERER_HW4"},
    {1, 15, "QIVKESTO_SOUND_RENDERER_FORCED_NATIVE"},
    {2, kAnyVariant, "QIVKESTO_SOUND_RENDERER_KSR"},
    {3, 0, "QIVKESTO_SOUND_RENDERER_HAPTIC"},
    {3, 1, "QIVKESTO_SOUND_RENDERER_PSEUDO"},
    {4, 0, "QIVKESTO_SOUND_RENDERER_SPATIAL_CHANNELS"},
    {4, 1, "QIVKESTO_SOUND_RENDERER_AMBISONCS"},
    {4, 2, "QIVKESTO_SOUND_RENDERER_PASSTROUGH"},
    {4, 3, "QIVKESTO_SOUND_RENDERER_OBJECT"},
};

constexpr const char* kThreadModels[] = {
    "QIVKESTOEX_THREAD_MODEL_MULTI",
    "QIVKESTOEX_THREAD_MODEL_USER_MULTI",
    "QIVKESTOEX_THREAD_MODEL_SINGLE",
};

constexpr const char* kCoordinateSystems[] = {
    "QIVKESTOEX_COORDINATE_SYSTEM_LEFT_HANDED",
    "QIVKESTOEX_COORDINATE_SYSTEM_RIGHT_HANDED",
};

constexpr const char* kPlayerSettings[] = {
    "QIVKESTOEXPLAYER_ALLOCATE_VOICE_ONCE",
    "QIVKESTOEXPLAYER_RETRY_VOICE_ALLOCATION",
    "QIVKESTOEX_PARAMETER_TYPE_BASIC",
    "QIVKESTOEX_PARAMETER_TYPE_TAVEN",
    "QIVKESTOEX_RESUME_ALL_PLAYBACK",
    "QIVKESTOEX_RESUME_PAUSED_PLAYBACK",
    "QIVKESTOEX_RESUME_PREPARED_PLAYBACK",
    "QIVKESTOEX_RESUME_MODE_RESERVED",
};

template <std::size_t N>
const char* Entry(const char* const (&table)[N], std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : "";
}

} // namespace

const char* qivKestoMonitor_GetSoundRendererName(std::uint32_t code)
{
    const std::uint32_t type = code & 0xFFFFu;
    const std::uint32_t variant = code >> 16;
    for (const RendererRow& row : kRenderers)
        if (row.type == type && (row.variant == kAnyVariant || row.variant == variant))
            return row.name;
    return "Unknown renderer";
}

const char* qivKestoMonitor_GetThreadModelName(std::int32_t model) { return Entry(kThreadModels, model); }

const char* qivKestoMonitor_GetCoordinateSystemName(std::int32_t system) { return Entry(kCoordinateSystems, system); }

const char* qivKestoMonitor_GetPlayerSettingName(std::int32_t index) { return Entry(kPlayerSettings, index); }

const char* qivKestoMonitor_GetAllocationMethodName(std::int32_t method)
{
    return method == 0 || method == 1 ? kPlayerSettings[method] : "";
}
