#pragma once

#include "runtime/base/QivCs.h"

#include <cstdint>

// The high-level library's API lock and its running flag. They sit below the
// voices so that the voice pools, the mixer and the KCB reader take the lock
// and ask whether the library runs without reaching up to it; the library
// creates the lock in its start and sets the flag.

std::int32_t qivKestoEx_IsInitialized();
void qivKestoEx_EnterLock();
void qivKestoEx_LeaveLock();
// The server frame's own entries between its steps: they leave the change
// count below as it is.
void qivKestoEx_EnterFrameLock();
// Takes the API lock only when no other thread holds it (true also before
// the lock exists), for a server step: it holds the server lock, which is
// taken inside the API lock, so it may not wait for the API lock.
bool qivKestoEx_TryEnterLock();
// Whether the calling thread holds the API lock (1 also before the lock
// exists), for checks of the lock order.
std::int32_t qivKestoEx_IsLockHeldByCurrentThread();
// For a wait on the server: the calling thread leaves every level of the
// API lock it holds (a server step waiting for the lock would never end),
// and takes them again afterwards with the count the first call returned.
std::int32_t qivKestoEx_LeaveLockForWait();
void qivKestoEx_ReenterLockAfterWait(std::int32_t held);

// A count that moves whenever something a settled playback's step reads may
// have changed: every entry of the API lock (but the frame's own), and what
// the voices and the sound players change without it (a voice's status or
// rack, a voice taken from its owner, a step that was not idle). A step that
// finds the count where it was when it last found nothing to do may skip the
// same walk. Read and moved from any thread.
std::uint64_t qivKestoEx_GetChangeCount();
void qivKestoEx_NoteChange();

// For the library's start and stop. The flag is read from any thread.
void qivKestoExApiLock_Create();
// Destroys the lock unless it is still entered (counting `callerHolds`
// entries the finalising caller let go); false when it stays alive.
bool qivKestoExApiLock_Destroy(std::int32_t callerHolds);
// The section itself, null while none exists.
QivCs* qivKestoExApiLock_Section();
void qivKestoExApiLock_SetRunning(bool running);
