#pragma once

#include "runtime/base/QivCs.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/voice/QivKestoExApiLock.h"

#include <cstdint>

// The renderer's locks as scopes, taken in this order where several are
// needed: the high-level API lock, the server lock, a rack's lock, then its
// mixer's lock.

class QivKsrApiLock {
public:
    QivKsrApiLock() { qivKestoEx_EnterLock(); }
    ~QivKsrApiLock() { qivKestoEx_LeaveLock(); }
    QivKsrApiLock(const QivKsrApiLock&) = delete;
    QivKsrApiLock& operator=(const QivKsrApiLock&) = delete;
};

class QivKsrServerLock {
public:
    QivKsrServerLock() { qivKestoKsr_LockServer(); }
    ~QivKsrServerLock() { qivKestoKsr_UnlockServer(); }
    QivKsrServerLock(const QivKsrServerLock&) = delete;
    QivKsrServerLock& operator=(const QivKsrServerLock&) = delete;
};

class QivKsrRackLock {
public:
    explicit QivKsrRackLock(QivKsrRack* rack) : cs_(rack->lock) { qivCs_Enter(cs_); }
    ~QivKsrRackLock() { qivCs_Leave(cs_); }
    QivKsrRackLock(const QivKsrRackLock&) = delete;
    QivKsrRackLock& operator=(const QivKsrRackLock&) = delete;

private:
    QivCs* cs_;
};

class QivKsrMixerLock {
public:
    explicit QivKsrMixerLock(QivKsrBusMixer* mixer) : mixer_(mixer) { qivKsrBusMixer_Lock(mixer_); }
    ~QivKsrMixerLock() { qivKsrBusMixer_Unlock(mixer_); }
    QivKsrMixerLock(const QivKsrMixerLock&) = delete;
    QivKsrMixerLock& operator=(const QivKsrMixerLock&) = delete;

private:
    QivKsrBusMixer* mixer_;
};

// A text argument of an error report ("%s"); the empty text for none.
inline std::int64_t qivKsr_TextArgument(const char* text)
{
    return reinterpret_cast<std::intptr_t>(text != nullptr ? text : "");
}
