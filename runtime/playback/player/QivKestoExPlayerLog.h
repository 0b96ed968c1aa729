#pragma once

#include <cstdint>
#include <initializer_list>

// API log records and text lines of the player functions. Records name
// their API and parameters as the monitor's tables do; a value is converted
// to the type the table gives its parameter.

// Log category of the player API's records and text mask of its lines.
inline constexpr std::uint8_t QIVKESTOEX_PLAYER_LOG_CATEGORY = 1;
inline constexpr std::uint32_t QIVKESTOEX_PLAYER_TEXT_CATEGORY = 1;

struct QivKestoExPlayerLogValue {
    enum Kind : std::int8_t { Int, Float, Handle, Text };
    const char* name;
    Kind kind;
    std::int64_t integer;
    float real;
    const void* pointer;

    QivKestoExPlayerLogValue(const char* n, std::int64_t v) : name(n), kind(Int), integer(v), real(0), pointer(nullptr) {}
    QivKestoExPlayerLogValue(const char* n, std::int32_t v) : QivKestoExPlayerLogValue(n, std::int64_t{v}) {}
    QivKestoExPlayerLogValue(const char* n, std::uint32_t v) : QivKestoExPlayerLogValue(n, std::int64_t{v}) {}
    QivKestoExPlayerLogValue(const char* n, float v) : name(n), kind(Float), integer(0), real(v), pointer(nullptr) {}
    QivKestoExPlayerLogValue(const char* n, const void* v) : name(n), kind(Handle), integer(0), real(0), pointer(v) {}
    QivKestoExPlayerLogValue(const char* n, const char* v) : name(n), kind(Text), integer(0), real(0), pointer(v) {}
};

// Nothing unless the monitor logs. Unknown parameter names are left out.
void qivKestoExPlayer_WriteLogRecord(std::uint8_t category, const char* api, const QivKestoExPlayerLogValue* values,
                                     std::int32_t count);
inline void qivKestoExPlayer_WriteLogRecord(std::uint8_t category, const char* api,
                                            std::initializer_list<QivKestoExPlayerLogValue> values)
{
    qivKestoExPlayer_WriteLogRecord(category, api, values.begin(), static_cast<std::int32_t>(values.size()));
}
// "#QIVKESTO, <time stamp>, <thread>, <api>" followed by ", " and `rest`
// (already formatted; may be null).
void qivKestoExPlayer_PrintLogLine(std::uint32_t categoryMask, const char* api, const char* rest);
// The low 32 bits of a handle, as the text lines show handles.
unsigned qivKestoExPlayer_LogHandle(const void* handle);
