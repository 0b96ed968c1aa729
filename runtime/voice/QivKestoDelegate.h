#pragma once

// The delegate thread "QIV Kesto Delegate" on which the platform start and
// stop run.

// Counted: the first initialisation starts the thread, the last
// finalisation stops it.
void qivKestoDelegate_Initialize();
void qivKestoDelegate_Finalize();
void qivKestoDelegate_SetThreadPriority(int priority);

// Runs function(user) on the delegate thread, polling every millisecond
// until it has run; runs it directly when there is no delegate thread or
// the caller is the delegate thread or the server manager's thread.
void qivKesto_ExecuteOnDelegateThread(void (*function)(void* user), void* user);
