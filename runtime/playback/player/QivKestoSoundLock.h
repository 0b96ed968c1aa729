#pragma once

#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/voice/QivKestoCore.h"

// Locks of the calls that reach sound voices from an application thread:
// the API lock, then the core's server lock, because the voice pools give
// voices back from the core's own step, which holds only the latter.
class KestoSoundApiLock {
public:
    KestoSoundApiLock()
    {
        qivKestoEx_EnterLock();
        qivKesto_EnterServerLock();
    }
    ~KestoSoundApiLock()
    {
        qivKesto_LeaveServerLock();
        qivKestoEx_LeaveLock();
    }
    KestoSoundApiLock(const KestoSoundApiLock&) = delete;
    KestoSoundApiLock& operator=(const KestoSoundApiLock&) = delete;
};

// The same with the player registry's lock between the two: the server
// step reads a player's status under the registry lock alone when it moves
// players between its lists.
class KestoSoundPlayerLock {
public:
    KestoSoundPlayerLock()
    {
        qivKestoEx_EnterLock();
        qivKestoExPlayer_LockRegistry();
        qivKesto_EnterServerLock();
    }
    ~KestoSoundPlayerLock()
    {
        qivKesto_LeaveServerLock();
        qivKestoExPlayer_UnlockRegistry();
        qivKestoEx_LeaveLock();
    }
    KestoSoundPlayerLock(const KestoSoundPlayerLock&) = delete;
    KestoSoundPlayerLock& operator=(const KestoSoundPlayerLock&) = delete;
};
