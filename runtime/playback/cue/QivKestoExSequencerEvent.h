#pragma once

// The application's callback for the sequencer's event commands.
using QivKestoExSequencerEventCbFunc = void (*)(void* user, const void* event);

// Stored under the library's API lock, so a running event command sees
// either the old or the new pair.
void qivKestoExSequencer_SetEventCallback(QivKestoExSequencerEventCbFunc callback, void* user);
// Hands an event record to the callback, when one is set.
void qivKestoExSequencer_CallEventCallback(const void* event);
