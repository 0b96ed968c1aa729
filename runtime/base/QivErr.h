#pragma once

#include <cstdint>

// Error and warning reports of the runtime. Every message begins with "E"
// (error) or "W" (warning), an id and a colon; the application sees them
// through one callback.

// The message and the two values and address that came with it.
using QivErrCallbackFunc = void (*)(const char* message, std::int64_t value1, std::int64_t value2,
                                    const void* address);

inline constexpr int QIV_ERR_LEVEL_ERROR = 0;
inline constexpr int QIV_ERR_LEVEL_WARNING = 1;

// Installs the callback; a null callback removes it. Installing one
// callback over another reports two warnings to the one installed before.
void qivErr_SetCallback(QivErrCallbackFunc callback);
bool qivErr_IsCallbackSet();
// The monitor's own slot beside the application's: it sees every message
// after the application's callback (null removes it).
void qivErr_SetMonitorCallback(QivErrCallbackFunc callback);

// Counts the message by its level and hands it to the callback.
void qivErr_NotifyCore(int level, const char* message, std::int64_t value1, std::int64_t value2,
                       const void* address);
void qivErr_Notify(int level, const char* message);
// The format takes one or two values ("%d", "%s", "0x%08X" and the like).
void qivErr_Notify1(int level, const char* format, std::int64_t value1);
void qivErr_Notify2(int level, const char* format, std::int64_t value1, std::int64_t value2);
// Reports "<id>:<standard text of the result code>".
void qivErr_NotifyCode(int level, const char* id, int code);

// The standard text of a result code (0 to -6, "Unknown Error." otherwise).
const char* qivErr_GetCodeText(int code);

// Formats the message with its (at most two) values into a buffer of the
// calling thread, valid until that thread formats the next message. A value
// matched with "%s" is the address of a text.
const char* qivErr_FormatMessage(const char* format, std::int64_t value1, std::int64_t value2);

// Messages reported so far, by level.
std::int64_t qivErr_GetNumErrors();
std::int64_t qivErr_GetNumWarnings();
