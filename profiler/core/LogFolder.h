#pragma once

#include "profiler/core/DependentManager.h"
#include "profiler/core/LogPageFile.h"
#include "profiler/core/LogTypes.h"
#include "profiler/core/PlaybackManager.h"
#include "profiler/objects/CommandBaseObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {

inline constexpr const char* kHeaderFileName = "header.profhd";
inline constexpr const char* kPlaybackFileName = "playback.profpb";
inline constexpr const char* kDependentFileName = "dependent.profdp";

// What a look at a stored log folder finds.
struct LogFolderState {
    // The folder holds a page file of the current format.
    bool isLog = false;
    // It holds a page file of the older format only.
    bool isOldFormat = false;
    // Its side files are missing, broken or disagree with its pages.
    bool needsRepair = false;
    // Bytes of its files.
    std::uint64_t totalSize = 0;
    // One line per problem, each naming the file.
    std::vector<std::string> messages;
};

// Progress of a repair: (page done, pages, text); false stops it.
using RepairProgress = std::function<bool(std::uint64_t, std::uint64_t, std::string)>;

// One log folder: its page file, its header, its playback and dependency
// books. A folder made by Create is written by one thread (the logging
// thread) while others read its pages; the caller serialises the page file
// (ProfilerManager's page lock). The summary and the books have locks of
// their own.
class LogFolder {
public:
    // A new log in an existing, empty folder. Throws
    // Utility::MemoryMapException when its page file cannot be made.
    static std::unique_ptr<LogFolder> Create(const std::string& folder);
    // A stored log, read as far as it is sound; null when the folder holds
    // no page file of this format. `state` says what was found.
    static std::unique_ptr<LogFolder> Open(const std::string& folder, LogFolderState& state);
    // Looks at a stored log without reading its records: a damaged one is
    // not read on to see how far it is sound.
    static LogFolderState Inspect(const std::string& folder);
    // Rebuilds the side files of a stored log from its pages, correcting
    // record lengths that cannot be right. Progress after every page; false
    // from it stops the repair with nothing written. False when the folder
    // holds no log or a file cannot be written (`messages` says why).
    static bool Repair(const std::string& folder, const RepairProgress& progress, std::vector<std::string>& messages);

    ~LogFolder();

    const std::string& Path() const { return folder_; }
    bool IsWritable() const { return writable_; }

    // Stores a record and files what it tells (books, categories, voice
    // pools, times). Throws Utility::MemoryMapException when the page file
    // cannot grow; what was stored stays readable.
    void Append(const std::uint8_t* record, std::uint32_t length, const Objects::CommandBaseObject& object);
    // Writes the header (marked as not complete while logging goes on).
    bool WriteHeader(bool complete, std::string& error);
    // Puts the stored records on the disk (readers may go on meanwhile).
    bool SyncPages(std::string& error);
    // Ends a log being written: cuts and syncs the page file, writes the
    // books and the complete header. No reader may be in the pages.
    bool Finish(std::string& error);

    const LogPageFile& PageFile() const { return pages_; }
    // The records of a page, up to the first one that is not sound.
    std::vector<LogPageFile::Record> PageRecords(std::size_t page) const;

    LogHeaderRecord Header() const;
    LogDirectoryInfo DirectoryInfo() const;
    CategoryTable Categories() const;
    VoicePoolTypes VoicePools() const;
    std::uint64_t LatestTime() const;
    // The time stamp of the log's first start-of-logging record, else of its
    // first record; all ones in an empty log.
    std::uint64_t StartTime() const;
    std::shared_ptr<PlaybackManager> Playbacks() const { return playbacks_; }
    std::shared_ptr<DependentManager> Dependents() const { return dependents_; }

private:
    explicit LogFolder(std::string folder);
    static std::unique_ptr<LogFolder> Load(const std::string& folder, LogFolderState& state, bool readDamaged);
    void File(const Objects::CommandBaseObject& object, std::uint64_t time);
    bool ReadHeader(const std::string& text, std::string& reason);
    std::string HeaderJson(bool complete, std::uint64_t folderSize) const;
    bool WriteSideFiles(std::string& error) const;
    std::string FilePath(const char* name) const { return folder_ + "/" + name; }
    // Walks every page (repairing when `fixes` is given): the page list and
    // what the records tell. False when `progress` stopped it.
    bool Scan(const RepairProgress* progress, std::uint64_t* fixes, std::vector<std::string>& messages);

    std::string folder_;
    bool writable_ = false;
    LogPageFile pages_;
    std::shared_ptr<PlaybackManager> playbacks_;
    std::shared_ptr<DependentManager> dependents_;

    mutable std::mutex summaryMutex_;
    std::uint64_t recordCount_ = 0;
    std::uint64_t firstTime_ = kNoValue;
    std::uint64_t endTime_ = 0;
    std::uint64_t startTime_ = kNoValue;
    std::uint64_t folderSize_ = 0;
    CategoryTable categories_;
    VoicePoolTypes voicePools_;
};

} // namespace Qivx::Zel2::Profiler
