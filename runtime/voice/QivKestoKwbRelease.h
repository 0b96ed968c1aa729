#pragma once

#include "runtime/voice/QivKestoKwb.h"

#include <cstdint>

// Releasing a wave bank or a streaming cache while low-level players may
// still read from it: the active players that use it are asked to stop,
// and the caller polls, letting the server run, until none is left.

// What the player walk looks for: a wave bank or a streaming cache.
struct QivKestoPlayerCheckRequest {
    std::int32_t found;
    std::int32_t stop;
    QivKestoKwbHn bank;
    std::int64_t cacheId;
};

// 1 when an active player (preparing or playing) uses the bank; with stop
// set each such player is asked to stop first (its release stage off,
// reason 7).
std::int32_t qivKestoKwb_CheckPlayersInUse(QivKestoKwbHn bank, std::int32_t stop);
// The same for players of a streaming cache (reason 8).
std::int32_t qivKestoStreamingCache_CheckPlayersInUse(std::int64_t cacheId, std::int32_t stop);
// Reports every active player of the bank with "E2011080599" and forces it
// to stop.
void qivKestoKwb_ReportStuckPlayers(QivKestoKwbHn bank);
// The bank's status; 2 for a null bank.
std::int32_t qivKestoKwb_GetStatus(QivKestoKwbHn bank);
// Polls every 10 ms until no player uses the bank ("E2009102004" for null);
// every 30 s the players still on it are reported and forced to stop.
void qivKestoKwb_WaitForPlayersToStop(QivKestoKwbHn bank);
// Waits for the bank's players, then destroys the bank ("E2011051801" for
// null).
void qivKestoKwb_Release(QivKestoKwbHn bank);
// 1 when no player uses the bank (asking the users to stop otherwise); 1
// with "E2010092401" for null. Called under the API lock and polled.
std::int32_t qivKestoKwb_IsReleasable(QivKestoKwbHn bank);
