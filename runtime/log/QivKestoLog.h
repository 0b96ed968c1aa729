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
// Records written since the last reset (the server resets it every frame).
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

// The runtime's version text, sent when a logging session opens.
inline constexpr const char* QIVKESTO_LOG_VERSION_STRING = "2.28.296";
inline constexpr std::uint64_t QIVKESTO_LOG_PACKET_VERSION = 0x01000100;
// Code of the record that opens a logging session ("MakeLoggingStartTimePacket").
inline constexpr std::uint16_t QIVKESTO_LOG_SESSION_CODE = 2141;
inline constexpr std::uint8_t QIVKESTO_LOG_SESSION_CATEGORY = 9;

// Opens a logging session: the record with the packet version, the category
// mask and the version text. False when it does not fit.
bool qivKestoLog_WriteSessionRecord(std::uint32_t categoryMask);

// A module keeps its initialisation for the log: the time stamp and thread of
// the call, its configuration (parameter id and address), work and work size.
// A later save under the same API-name id replaces the earlier one.
void qivKestoLog_SaveInitRecord(std::int32_t apiId, std::uint8_t category, std::uint16_t configParameterId,
                                const void* config, const void* work, std::int32_t workSize);
// Forgets the module's record (at its finalisation).
void qivKestoLog_ClearInitRecord(std::int32_t apiId);
// The saved record as a log record, or as the text line
// "#QIVKESTO, <time stamp>, <thread id>, <API name>, <config>, <work>, <work size>";
// nothing when the module saved none.
void qivKestoLog_WriteInitRecord(std::int32_t apiId);
void qivKestoLog_PrintInitRecord(std::int32_t apiId);

// Results of a game-variable record.
inline constexpr std::int32_t QIVKESTO_LOG_GAME_VARIABLE_UNCHANGED = 1;
inline constexpr std::int32_t QIVKESTO_LOG_GAME_VARIABLE_NO_KCF = 2;
// A "SetGameVariable" record: the variable by name when `name` is not null,
// else by id, its value and the result.
void qivKestoLog_WriteGameVariableRecord(std::int32_t id, const char* name, float value, std::int32_t result);

// The state dump when logging starts: the saved initialisation records, then
// every dump function the modules registered, in registration order.
using QivKestoLogDumpFunc = void (*)(void* user);
bool qivKestoLog_AddStateDumper(QivKestoLogDumpFunc function, void* user);
void qivKestoLog_RemoveStateDumper(QivKestoLogDumpFunc function, void* user);
void qivKestoLog_DumpState();
