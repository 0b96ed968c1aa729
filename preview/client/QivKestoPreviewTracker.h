#pragma once

#include "preview/transport/HostConnector.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the targets report of their playbacks, kept per connection: the
// connector's playback, track-mute and wave-bank reports land here (on the
// slot's thread), and the preview reads them through the queries.

struct QivKestoPreviewInterface;

struct QivKestoPreviewTrackMute {
    std::uint16_t track = 0;
    std::int32_t state = 0; // the reported mute + 1
};

struct QivKestoPreviewLoop {
    std::int16_t loopId = 0;
    std::int64_t position = 0;
    std::int32_t remaining = 0;
};

struct QivKestoPreviewPlayback {
    std::int32_t playbackId = 0;
    std::int32_t status = 0;
    std::int64_t time = 0;
    std::uint8_t guid[16] = {};
    std::int32_t playerId = 0;
    std::vector<QivKestoPreviewTrackMute> trackMutes;
    std::vector<QivKestoPreviewLoop> loops;
    std::vector<std::int16_t> playingTracks;
};

struct QivKestoPreviewTracker {
    std::int32_t connectionId = 0;
    std::vector<std::unique_ptr<QivKestoPreviewPlayback>> playbacks;
};

// Appends an empty tracker; removes the first one with the id and frees it.
void AddTracker(QivKestoPreviewInterface* iface, std::int32_t connectionId);
void RemoveTracker(QivKestoPreviewInterface* iface, std::int32_t connectionId);
// The interface the tracking callbacks report into (they carry no user
// pointer): the one initialised last.
void SetTrackingInterface(QivKestoPreviewInterface* iface);
// Stops the tracking callbacks reporting into the interface, when they do.
void ForgetTrackingInterface(QivKestoPreviewInterface* iface);

// The tracking callbacks; false (0) when the connection has no tracker.
bool OnPlaybackEvent(const PlaybackEventRecord& event);
std::int32_t OnTrackMute(std::uint32_t connectionId, std::uint16_t track, std::uint8_t mute, const std::uint8_t* guid);
std::int32_t OnWaveBankInfo(std::uint32_t connectionId, std::int32_t flag, const char* name, const std::uint8_t* md5);

// The queries; a connection without a tracker gives the empty list, -1, -1
// and 3.
void qivKestoPreview_GetPlaybackIds(QivKestoPreviewInterface* iface, std::vector<std::int32_t>* ids,
                                    std::int32_t connectionId, const std::uint8_t* guid, std::int32_t playerId);
void qivKestoPreview_GetPlaybacks(QivKestoPreviewInterface* iface, std::vector<QivKestoPreviewPlayback>* playbacks,
                                  std::int32_t connectionId);
std::int32_t qivKestoPreview_GetPlaybackTime(QivKestoPreviewInterface* iface, std::int32_t connectionId,
                                             std::int32_t playerId, const std::uint8_t* guid);
std::int32_t qivKestoPreview_GetPlaybackTimeByGuid(QivKestoPreviewInterface* iface, std::int32_t connectionId,
                                                   const std::uint8_t* guid);
std::int32_t qivKestoPreview_GetPlaybackStatus(QivKestoPreviewInterface* iface, std::int32_t connectionId,
                                               std::int32_t playerId, const std::uint8_t* guid);
