#include "profiler/core/LogFormatters.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Qivx::Zel2::Profiler {

std::string FormatClockTime(std::uint64_t microseconds)
{
    const std::uint64_t rounded = microseconds > UINT64_MAX - 500 ? UINT64_MAX / 1000 : (microseconds + 500) / 1000;
    const auto ms = static_cast<long long>(rounded % 1000);
    const auto seconds = static_cast<long long>(rounded / 1000 % 60);
    const auto minutes = static_cast<long long>(rounded / 60000 % 60);
    const auto hours = static_cast<long long>(rounded / 3600000);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", hours, minutes, seconds, ms);
    return text;
}

std::string FormatCueSheet(std::string_view name, std::uint64_t handle)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " (0x%llx)", static_cast<unsigned long long>(handle));
    // Appended in order: a quote inserted in front of the name would be a
    // false overlap (-Wrestrict) for g++ 12.
    std::string text;
    text.reserve(name.size() + sizeof suffix + 2);
    text.append(1, '"').append(name).append(1, '"').append(suffix);
    return text;
}

std::string FormatVoice(std::uint32_t handle)
{
    char text[32];
    std::snprintf(text, sizeof text, "Voice: 0x%x", handle);
    return text;
}

std::string FormatTweenParameter(std::uint32_t kind, std::uint32_t id)
{
    const char* word = kind == 0 ? "Basic" : kind == 1 ? "Taven" : "Unknown";
    return std::string(word) + " " + std::to_string(id);
}

std::string FormatGuid(const std::uint8_t* b)
{
    char text[40];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string FormatFloatFixed(double value, int precision)
{
    char text[352];
    std::snprintf(text, sizeof text, "%.*f", precision < 0 ? 0 : precision > 20 ? 20 : precision, value);
    return text;
}

std::string FormatUnsigned(std::uint64_t value, int base)
{
    char text[32];
    std::snprintf(text, sizeof text, base == 8 ? "%llo" : base == 16 ? "%llx" : "%llu",
                  static_cast<unsigned long long>(value));
    return text;
}

namespace {

std::string Label(const char* kind, std::uint64_t handle)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s: 0x%llx", kind, static_cast<unsigned long long>(handle));
    return text;
}

} // namespace

std::string FormatPlayer(std::uint64_t handle) { return Label("Player", handle); }
std::string FormatListener(std::uint64_t handle) { return Label("Listener", handle); }
std::string FormatSource(std::uint64_t handle) { return Label("3D Source", handle); }
std::string FormatTween(std::uint64_t handle) { return Label("Tween", handle); }
std::string FormatVoicePool(std::uint64_t handle) { return Label("Voice Pool", handle); }
// The labels the window's text log shows for the same voice and playback,
// so the export's rows read as the pane's.
std::string FormatVoiceId(std::uint64_t voiceId) { return FormatVoice(static_cast<std::uint32_t>(voiceId)); }
std::string FormatPlaybackId(std::uint64_t playbackId)
{
    return "Playback ID: 0x" + FormatUnsigned(static_cast<std::uint32_t>(playbackId), 16);
}

std::string FormatFloat(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string FormatVector(float x, float y, float z)
{
    return FormatFloat(x) + " " + FormatFloat(y) + " " + FormatFloat(z);
}

bool FileExists(const char* path)
{
    std::error_code error;
    return path != nullptr && std::filesystem::exists(path, error);
}

} // namespace Qivx::Zel2::Profiler
