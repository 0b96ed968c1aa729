#pragma once

#include <cstdint>

// The runtime's API log: a time stamp per call, binary records in the
// monitor's send buffer while logging is on, and text lines for the
// application's log callbacks.

// One parameter of a record: a parameter-table id and the address of its
// value (for text, the text itself; for array types a QivKestoLogArray).
// Id 0 is an empty slot.
struct QivKestoLogParam {
    std::uint16_t id;
    const void* value;
};

struct QivKestoLogArray {
    std::int32_t count;
    const void* elements;
};

using QivKestoLogTimerFunc = std::uint64_t (*)(void* user); // microseconds
using QivKestoLogCallbackFunc = void (*)(void* user, const char* line);

inline constexpr std::int32_t QIVKESTO_LOG_MAX_CALLBACKS = 4;
inline constexpr std::uint16_t QIVKESTO_LOG_CODE_BASE = 2000;

// Installs the clock the time stamp reads (null: the high-resolution
// counter). Offline runs install one so that their logs repeat exactly.
void qivKestoLog_SetTimerCallback(QivKestoLogTimerFunc function, void* user);
void qivKestoLog_UpdateTimeStamp();
// The same value for every record of one call, until the next update.
std::uint64_t qivKestoLog_GetTimeStamp();
// Microseconds between the last two updates, capped by the largest step.
std::uint64_t qivKestoLog_GetElapsedTime();
void qivKestoLog_SetServerPeriod(std::uint64_t microseconds);
std::uint64_t qivKestoLog_GetServerPeriod();
void qivKestoLog_ResetFrameCount();
std::int64_t qivKestoLog_GetFrameCount();

// Writes a parameter packet into the monitor's send buffer; false (with
// "E2023091301") when it does not fit. Does not look at the logging state.
bool qivKestoLog_WritePacket(std::uint16_t kind, std::uint8_t category, std::uint64_t timeStamp, std::uint16_t code,
                             std::uint32_t targetId, std::uint64_t threadId, const QivKestoLogParam* params,
                             std::int32_t count);
// A log record of an API call (code 2000 + apiId), closed by "LogId";
// nothing unless the monitor logs the category (errors, category 2, always).
void qivKestoLog_WriteRecord(std::uint16_t kind, std::uint8_t category, std::int32_t reserved, std::uint64_t threadId,
                             std::uint64_t timeStamp, std::int32_t apiId, std::int32_t count,
                             const QivKestoLogParam* params);
// The same with the record id and its (id, value) pairs given one by one.
void qivKestoLog_WriteVarRecord(std::uint16_t kind, std::uint8_t category, std::uint64_t timeStamp,
                                std::uint64_t threadId, std::int32_t recordId, std::int32_t count, ...);

// Up to four callbacks, each with the categories (bit c - 1) it receives.
bool qivKestoLog_AddLogCallback(QivKestoLogCallbackFunc function, void* user, std::uint32_t categoryMask);
void qivKestoLog_RemoveLogCallbacks();
// Formats the line (at most 512 characters) for every callback whose mask
// meets `categoryMask`.
void qivKestoLog_Print(std::uint32_t categoryMask, const char* format, ...);

// The logging session restarts the record numbering.
void qivKestoLog_ResetLogId();
