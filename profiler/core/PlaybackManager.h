#pragma once

#include "profiler/core/LogTypes.h"
#include "profiler/objects/CommandBaseObject.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Qivx::Zel2::Profiler {

inline constexpr std::uint16_t kPlaybackKindCue = 1;
inline constexpr std::uint16_t kPlaybackKindVoice = 2;

// One cue playback or voice as the log tells it: opened by its playback-id
// or voice-allocation record, closed by its free record. The default record
// (kind 0) stands for one that is not known; its ids are all ones.
struct PlaybackInfo {
    std::uint16_t kind = 0;
    std::uint8_t isChild = 0;
    // Set by the window's item filter.
    std::uint8_t filteredOut = 0;
    // The 32-bit playback id (a voice: its playback's).
    std::uint32_t id = 0xFFFFFFFFU;
    // The 64-bit unique playback id (a voice: its playback's).
    std::uint64_t playbackId = kNoValue;
    // What it is filed under: a playback's 64-bit id, a voice's unique id.
    std::uint64_t key = kNoValue;
    // The log id of the record that opened it.
    std::uint64_t logIndex = kNoValue;
    // The log id of the playback-id record whose cue it shows.
    std::uint64_t relatedLogId = kNoValue;
    // The key of the playback that started it (a voice: its playback).
    std::uint64_t parentId = kNoValue;
    // Absolute microseconds; all ones while unknown or still open.
    std::uint64_t startTime = kNoValue;
    std::uint64_t endTime = kNoValue;
    // The player that plays it.
    std::uint64_t ownerHandle = 0;
    // A voice's 3D source.
    std::uint64_t sourceHandle = 0;
    // Texts held by the manager for its whole life; never null.
    const char* cueName = "";
    const char* cueSheetName = "";
};
static_assert(sizeof(PlaybackInfo) == 96);

// The log's bookkeeping of cue playbacks and voices. Every operation takes
// the manager's mutex; lookups give copies.
class PlaybackManager {
public:
    PlaybackManager();
    PlaybackManager(const PlaybackManager&) = delete;
    PlaybackManager& operator=(const PlaybackManager&) = delete;

    // Files what the record tells of playbacks and voices (the logging
    // thread's, and a stored log's replay).
    void Apply(const Objects::CommandBaseObject& object);

    std::size_t GetPlaybackCount() const;
    std::size_t GetVoiceCount() const;
    // The playbacks in their opening order, then the voices.
    std::vector<PlaybackInfo> GetPlaybackRecords() const;
    // The stored record of a 64-bit playback id, or the shared default; the
    // address stays valid as long as the manager.
    const PlaybackInfo* FindPlaybackRecord(std::uint64_t playbackId) const;
    void SetFilteredOut(std::uint64_t playbackId, bool filteredOut);

    // The playback that the record of log id `key` refers to, else the one
    // filed under the 64-bit playback id `key`; a child playback gives the
    // playback that started it. Key 0 gives the default.
    PlaybackInfo GetPlaybackInfo(std::uint64_t key) const;
    // The playback filed under exactly this 64-bit playback id, else the
    // default.
    PlaybackInfo GetPlaybackInfoLocked(std::uint64_t key) const;
    // The latest playback that had this 32-bit playback id (records that
    // carry no 64-bit id name their playback so), else the default.
    PlaybackInfo GetPlaybackInfoById(std::uint32_t id) const;
    // The two halves of GetPlaybackInfo, for callers that know which key
    // they hold (log ids and playback ids share their small numbers).
    PlaybackInfo GetPlaybackInfoByLogId(std::uint64_t logId) const;
    PlaybackInfo GetPlaybackInfoByPlaybackId(std::uint64_t playbackId) const;
    // The voice filed under its unique voice id; key 0 gives the default.
    PlaybackInfo GetPlaybackInfoBySource(std::uint64_t voiceKey) const;
    PlaybackInfo GetVoiceInfo(std::uint64_t voiceKey) const { return GetPlaybackInfoBySource(voiceKey); }

    // The playback file's text, and the manager it describes; a text that is
    // not one gives nothing and a reason.
    std::string ToJson() const;
    static std::unique_ptr<PlaybackManager> FromJson(std::string_view text, std::string& reason);

private:
    struct Entry {
        PlaybackInfo info;
        // Log ids of the records that refer to it, in log order.
        std::vector<std::uint64_t> logIds;
    };

    const char* Intern(std::string_view text);
    Entry* PlaybackByKey(std::uint64_t key);
    const Entry* PlaybackByKey(std::uint64_t key) const;
    Entry* PlaybackOf(std::uint64_t unique, std::uint32_t id);
    void FileLogId(Entry* entry, std::uint64_t logId);
    const PlaybackInfo& Top(const Entry& entry) const;
    void Add(std::deque<Entry>& table, Entry entry);

    mutable std::mutex mutex_;
    std::deque<Entry> playbacks_;
    std::deque<Entry> voices_;
    std::unordered_map<std::uint64_t, std::size_t> byKey_;
    std::unordered_map<std::uint32_t, std::size_t> byId_;
    std::unordered_map<std::uint64_t, std::size_t> byLogId_;
    std::unordered_map<std::uint64_t, std::size_t> voicesByKey_;
    std::unordered_set<std::string> names_;
};

} // namespace Qivx::Zel2::Profiler
