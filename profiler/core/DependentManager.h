#pragma once

#include "profiler/objects/CommandBaseObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Qivx::Zel2::Profiler {

// Kind 0: a voice allocation is a child of its playback's playback-id record
// and of the latest update of its 3D source. Kind 2: a child playback's
// playback-id record is a child of its parent's.
inline constexpr std::uint16_t kDependencyVoice = 0;
inline constexpr std::uint16_t kDependencyPlayback = 2;

struct Dependency {
    std::uint16_t kind = 0;
    std::uint64_t parent = 0;
    std::uint64_t child = 0;
    bool operator==(const Dependency&) const = default;
};

// Relations between log records, by log id. Every operation takes the
// manager's mutex.
class DependentManager {
public:
    // Files the relations the record opens (the logging thread's, and a
    // stored log's replay).
    void Apply(const Objects::CommandBaseObject& object);
    void Add(const Dependency& relation);

    std::vector<std::uint64_t> GetChildren(std::uint16_t kind, std::uint64_t logId) const;
    std::vector<std::uint64_t> GetParents(std::uint16_t kind, std::uint64_t logId) const;
    std::vector<Dependency> GetRelations() const;

    std::string ToJson() const;
    static std::unique_ptr<DependentManager> FromJson(std::string_view text, std::string& reason);

private:
    void AddLocked(const Dependency& relation);

    mutable std::mutex mutex_;
    std::vector<Dependency> relations_;
    std::map<std::pair<std::uint16_t, std::uint64_t>, std::vector<std::uint64_t>> children_;
    std::map<std::pair<std::uint16_t, std::uint64_t>, std::vector<std::uint64_t>> parents_;
    // What later records are related to: playback-id records by the
    // playback's 64-bit and 32-bit ids, source updates by source handle.
    std::unordered_map<std::uint64_t, std::uint64_t> playbackRecords_;
    std::unordered_map<std::uint32_t, std::uint64_t> playbackRecordsById_;
    std::unordered_map<std::uint64_t, std::uint64_t> sourceUpdates_;
};

} // namespace Qivx::Zel2::Profiler
