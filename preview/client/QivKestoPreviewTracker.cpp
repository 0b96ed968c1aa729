#include "preview/client/QivKestoPreviewTracker.h"

#include "preview/client/QivKestoPreviewInterface.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<QivKestoPreviewInterface*> gTracking{nullptr};

struct InterfaceGuard {
    explicit InterfaceGuard(QivKestoPreviewInterface* iface) : lock(iface != nullptr ? iface->lock : nullptr)
    {
        if (lock != nullptr)
            qivCs_Enter(lock);
    }
    ~InterfaceGuard()
    {
        if (lock != nullptr)
            qivCs_Leave(lock);
    }
    InterfaceGuard(const InterfaceGuard&) = delete;
    InterfaceGuard& operator=(const InterfaceGuard&) = delete;
    QivCs* lock;
};

QivKestoPreviewTracker* Find(QivKestoPreviewInterface* iface, std::int32_t connectionId)
{
    for (QivKestoPreviewTracker* tracker : iface->trackers)
        if (tracker->connectionId == connectionId)
            return tracker;
    return nullptr;
}

QivKestoPreviewPlayback* FirstWithId(QivKestoPreviewTracker* tracker, std::int32_t playbackId)
{
    for (auto& playback : tracker->playbacks)
        if (playback->playbackId == playbackId)
            return playback.get();
    return nullptr;
}

bool SameGuid(const std::uint8_t* a, const std::uint8_t* b)
{
    return a != nullptr && b != nullptr && std::memcmp(a, b, 16) == 0;
}

// The last record of the connection with the GUID (and the player, when
// one is named).
const QivKestoPreviewPlayback* LastMatch(QivKestoPreviewInterface* iface, std::int32_t connectionId,
                                         const std::int32_t* playerId, const std::uint8_t* guid)
{
    QivKestoPreviewTracker* tracker = Find(iface, connectionId);
    if (tracker == nullptr)
        return nullptr;
    const QivKestoPreviewPlayback* last = nullptr;
    for (const auto& playback : tracker->playbacks)
        if (SameGuid(playback->guid, guid) && (playerId == nullptr || playback->playerId == *playerId))
            last = playback.get();
    return last;
}

bool Usable(QivKestoPreviewInterface* iface) { return iface != nullptr && iface->lock != nullptr; }

} // namespace

void SetTrackingInterface(QivKestoPreviewInterface* iface) { gTracking.store(iface); }

void ForgetTrackingInterface(QivKestoPreviewInterface* iface) { gTracking.compare_exchange_strong(iface, nullptr); }

void AddTracker(QivKestoPreviewInterface* iface, std::int32_t connectionId)
{
    if (!Usable(iface))
        return;
    auto* tracker = new QivKestoPreviewTracker;
    tracker->connectionId = connectionId;
    InterfaceGuard guard(iface);
    iface->trackers.push_back(tracker);
}

void RemoveTracker(QivKestoPreviewInterface* iface, std::int32_t connectionId)
{
    if (!Usable(iface))
        return;
    QivKestoPreviewTracker* removed = nullptr;
    {
        InterfaceGuard guard(iface);
        const auto at = std::find_if(iface->trackers.begin(), iface->trackers.end(),
                                     [&](const QivKestoPreviewTracker* t) { return t->connectionId == connectionId; });
        if (at != iface->trackers.end()) {
            removed = *at;
            iface->trackers.erase(at);
        }
    }
    delete removed;
}

bool OnPlaybackEvent(const PlaybackEventRecord& event)
{
    QivKestoPreviewInterface* iface = gTracking.load();
    if (!Usable(iface))
        return false;
    InterfaceGuard guard(iface);
    QivKestoPreviewTracker* tracker = Find(iface, static_cast<std::int32_t>(event.connectionId));
    if (tracker == nullptr)
        return false;
    const auto id = static_cast<std::int32_t>(event.playbackId);
    QivKestoPreviewPlayback* playback = FirstWithId(tracker, id);
    switch (event.event) {
    case 0: {
        auto added = std::make_unique<QivKestoPreviewPlayback>();
        added->playbackId = id;
        tracker->playbacks.push_back(std::move(added));
        break;
    }
    case 1:
        if (playback == nullptr) {
            tracker->playbacks.push_back(std::make_unique<QivKestoPreviewPlayback>());
            playback = tracker->playbacks.back().get();
            playback->playbackId = id;
        }
        if (event.guid != nullptr)
            std::memcpy(playback->guid, event.guid, 16);
        playback->time = static_cast<std::int64_t>(event.position);
        playback->status = static_cast<std::int32_t>(event.status);
        playback->playerId = static_cast<std::int32_t>(event.context);
        break;
    case 2: {
        const auto at = std::find_if(tracker->playbacks.begin(), tracker->playbacks.end(),
                                     [&](const auto& p) { return p->playbackId == id; });
        if (at != tracker->playbacks.end())
            tracker->playbacks.erase(at);
        break;
    }
    case 3: {
        if (playback == nullptr)
            break;
        const auto loopId = static_cast<std::int16_t>(event.context & 0xFFFF);
        const auto at = std::find_if(playback->loops.begin(), playback->loops.end(),
                                     [&](const QivKestoPreviewLoop& l) { return l.loopId == loopId; });
        if (at == playback->loops.end())
            playback->loops.push_back({loopId, static_cast<std::int64_t>(event.position),
                                       static_cast<std::int32_t>(event.status)});
        else
            at->remaining = static_cast<std::int32_t>(event.status);
        break;
    }
    case 4:
        if (playback != nullptr)
            playback->playingTracks.push_back(static_cast<std::int16_t>(event.trackNumber));
        break;
    case 5:
        if (playback != nullptr) {
            const auto at = std::find(playback->playingTracks.begin(), playback->playingTracks.end(),
                                      static_cast<std::int16_t>(event.trackNumber));
            if (at != playback->playingTracks.end())
                playback->playingTracks.erase(at);
        }
        break;
    default: break;
    }
    return true;
}

std::int32_t OnTrackMute(std::uint32_t connectionId, std::uint16_t track, std::uint8_t mute, const std::uint8_t* guid)
{
    QivKestoPreviewInterface* iface = gTracking.load();
    if (!Usable(iface))
        return 1;
    InterfaceGuard guard(iface);
    QivKestoPreviewTracker* tracker = Find(iface, static_cast<std::int32_t>(connectionId));
    if (tracker == nullptr)
        return 1;
    for (auto& playback : tracker->playbacks) {
        if (!SameGuid(playback->guid, guid))
            continue;
        const auto at = std::find_if(playback->trackMutes.begin(), playback->trackMutes.end(),
                                     [&](const QivKestoPreviewTrackMute& m) { return m.track == track; });
        if (at != playback->trackMutes.end())
            at->state = mute + 1;
        else
            playback->trackMutes.push_back({track, mute + 1});
        break;
    }
    return 1;
}

std::int32_t OnWaveBankInfo(std::uint32_t, std::int32_t, const char*, const std::uint8_t*) { return 1; }

namespace {

// Calls f with each record of the connection, in order, under the lock.
template <typename F>
void ForEachRecord(QivKestoPreviewInterface* iface, std::int32_t connectionId, F&& f)
{
    if (!Usable(iface))
        return;
    InterfaceGuard guard(iface);
    if (QivKestoPreviewTracker* tracker = Find(iface, connectionId))
        for (const auto& playback : tracker->playbacks)
            f(*playback);
}

} // namespace

void qivKestoPreview_GetPlaybackIds(QivKestoPreviewInterface* iface, std::vector<std::int32_t>* ids,
                                    std::int32_t connectionId, const std::uint8_t* guid, std::int32_t playerId)
{
    if (ids == nullptr)
        return;
    ids->clear();
    ForEachRecord(iface, connectionId, [&](const QivKestoPreviewPlayback& playback) {
        if (playback.playerId == playerId && SameGuid(playback.guid, guid))
            ids->push_back(playback.playbackId);
    });
}

void qivKestoPreview_GetPlaybacks(QivKestoPreviewInterface* iface, std::vector<QivKestoPreviewPlayback>* playbacks,
                                  std::int32_t connectionId)
{
    if (playbacks == nullptr)
        return;
    playbacks->clear();
    ForEachRecord(iface, connectionId, [&](const QivKestoPreviewPlayback& playback) { playbacks->push_back(playback); });
}

namespace {

// The low 32 bits of the time of the last match, -1 for none.
std::int32_t LastTime(QivKestoPreviewInterface* iface, std::int32_t connectionId, const std::int32_t* playerId,
                      const std::uint8_t* guid)
{
    if (!Usable(iface))
        return -1;
    InterfaceGuard guard(iface);
    const QivKestoPreviewPlayback* last = LastMatch(iface, connectionId, playerId, guid);
    return last != nullptr ? static_cast<std::int32_t>(last->time & 0xFFFFFFFF) : -1;
}

} // namespace

std::int32_t qivKestoPreview_GetPlaybackTime(QivKestoPreviewInterface* iface, std::int32_t connectionId,
                                             std::int32_t playerId, const std::uint8_t* guid)
{
    return LastTime(iface, connectionId, &playerId, guid);
}

std::int32_t qivKestoPreview_GetPlaybackTimeByGuid(QivKestoPreviewInterface* iface, std::int32_t connectionId,
                                                   const std::uint8_t* guid)
{
    return LastTime(iface, connectionId, nullptr, guid);
}

std::int32_t qivKestoPreview_GetPlaybackStatus(QivKestoPreviewInterface* iface, std::int32_t connectionId,
                                               std::int32_t playerId, const std::uint8_t* guid)
{
    if (!Usable(iface))
        return 3;
    InterfaceGuard guard(iface);
    const QivKestoPreviewPlayback* last = LastMatch(iface, connectionId, &playerId, guid);
    return last != nullptr ? last->status : 3;
}
