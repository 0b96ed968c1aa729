#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The texts the log core makes of record values, shared by the CSV export,
// the text log and the detail pane.
namespace Qivx::Zel2::Profiler {

// Hours (not wrapped), minutes, seconds and milliseconds of a time in
// microseconds, rounded to the millisecond: 3,723,456,789 gives
// "01:02:03.457".
std::string FormatClockTime(std::uint64_t microseconds);
// The name in double quotes, a blank and "(0x<handle>)".
std::string FormatCueSheet(std::string_view name, std::uint64_t handle);
std::string FormatPlayer(std::uint64_t handle);
std::string FormatVoice(std::uint32_t handle);
// "Basic", "Taven" or "Unknown" by the kind, a blank and the id.
std::string FormatTweenParameter(std::uint32_t kind, std::uint32_t id);
// The 16 bytes in stored order as 8-4-4-4-12 upper-case hexadecimal digits.
std::string FormatGuid(const std::uint8_t* bytes);
std::string FormatFloatFixed(double value, int precision);
// Octal for base 8, lower-case hexadecimal for base 16, else decimal.
std::string FormatUnsigned(std::uint64_t value, int base);
// Labels of the handles and ids records carry, as the log's rows name them.
std::string FormatListener(std::uint64_t handle);
std::string FormatSource(std::uint64_t handle);
std::string FormatTween(std::uint64_t handle);
std::string FormatVoicePool(std::uint64_t handle);
std::string FormatVoiceId(std::uint64_t voiceId);
std::string FormatPlaybackId(std::uint64_t playbackId);
// A float in the shorter of fixed and exponent notation, 6 significant digits.
std::string FormatFloat(double value);
// Three floats separated by blanks.
std::string FormatVector(float x, float y, float z);
// True when the path names an existing file or folder.
bool FileExists(const char* path);

} // namespace Qivx::Zel2::Profiler
