#pragma once

#include <cstddef>
#include <cstdint>

// A manual-reset event built inside a caller work area: it stays set until
// a wait resets it.
struct QivEvent;

inline constexpr std::size_t QIV_EVENT_WORK_SIZE = 72;

// Initially not set; null with "E2008070324" when the area cannot hold it.
QivEvent* qivEvent_Create(void* work, std::size_t workSize);
void qivEvent_Destroy(QivEvent* event);
void qivEvent_Set(QivEvent* event);
// Waits without time-out until the event is set, then resets it.
void qivEvent_WaitAndReset(QivEvent* event);
void qivEvent_Wait(QivEvent* event);
// Waits at most `timeoutMicroseconds`: 1 when the event was set (it is then
// reset), 0 on time-out; a negative time-out reports "E20231204402".
int qivEvent_Wait(QivEvent* event, std::int64_t timeoutMicroseconds);
