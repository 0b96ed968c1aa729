#include "profiler/core/LogFolder.h"

#include "platform/file/ReadingFile.h"
#include "platform/file/ReplacingFile.h"
#include "profiler/core/JsonFields.h"
#include "profiler/core/MemoryMapException.h"
#include "profiler/objects/CommandFactory.h"
#include "profiler/objects/CommandRecord.h"
#include "profiler/objects/ParameterValue.h"
#include "profiler/objects/generated/Commands.h"

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace Qivx::Zel2::Profiler {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kHeaderVersion = 4;
// "Format": the voice pool's format bit as this runtime writes it.
constexpr std::int32_t kFormatParameter = 241;

std::uint64_t FileSize(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// Far more than the header and the books of any log hold.
constexpr std::uint64_t kMostBookBytes = std::uint64_t{256} << 20;

constexpr const char* kUnreadable = "missing or cannot be read";

// Only a regular file, and no more than its size: a folder, a FIFO or a
// device at the name is refused, `why` saying what stands there.
bool ReadFile(const std::string& path, std::string& text, std::string& why)
{
    Platform::ReadingFile file;
    if (file.Open(path, kMostBookBytes) && file.ReadAll(text))
        return true;
    why = file.Failure() == Platform::ReadFailure::Missing ? kUnreadable : file.GetReason();
    return false;
}

bool WriteFile(const std::string& path, const std::string& text, std::string& error)
{
    Platform::ReplacingFile file(path);
    if (file.Open() && file.Write(text.data(), text.size()) && file.Commit())
        return true;
    error = "cannot write " + path + ": " + file.GetError();
    return false;
}

// Bytes of the plain files in the folder.
std::uint64_t FolderBytes(const std::string& folder)
{
    std::uint64_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->is_regular_file(kind))
            total += FileSize(it->path().string());
    }
    return total;
}

bool HasOldPageFile(const std::string& folder)
{
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == kOldPageFileExtension)
            return true;
    return false;
}

// "log ids A to B and times C to D" of a page.
std::string Ranges(const LogPageInfo& page)
{
    const auto range = [](std::uint64_t first, std::uint64_t last) {
        return first == kNoValue ? std::string("none") : std::to_string(first) + " to " + std::to_string(last);
    };
    return "log ids " + range(page.firstLogId, page.lastLogId) + " and times " + range(page.firstTime, page.lastTime);
}

// A record's log id and time as its object gives them, read without making
// one: the open reads every record.
std::uint64_t RecordLogId(const std::uint8_t* record, std::size_t size)
{
    std::uint64_t logId = kNoValue;
    for (const Objects::ParameterEntry& entry : Objects::ParseParameters(record, size))
        if (entry.id == Objects::kLogIdParameter) {
            Objects::GetParameterValue(entry, logId);
            break;
        }
    return logId;
}

std::uint64_t RecordTime(const std::uint8_t* record, std::size_t size)
{
    return Objects::WholeRecordLength(record, size) ? Objects::ReadBigEndian(record + Objects::kRecordTimeStampOffset, 8)
                                                    : 0;
}

std::uint32_t VoicePoolType(const Objects::ExVoicePoolHn& pool)
{
    if (pool.soundFormat != 0)
        return static_cast<std::uint32_t>(pool.soundFormat);
    for (const Objects::ParameterEntry& entry : pool.GetParameters())
        if (entry.id == kFormatParameter)
            return static_cast<std::uint32_t>(entry.integer);
    return 0;
}

} // namespace

std::uint32_t Utility::MemoryMapException::CodeOf(int error)
{
    return error == ENOSPC || error == EDQUOT ? kDiskFull : static_cast<std::uint32_t>(error);
}

LogFolder::LogFolder(std::string folder)
    : folder_(std::move(folder)), playbacks_(std::make_shared<PlaybackManager>()),
      dependents_(std::make_shared<DependentManager>())
{
}

LogFolder::~LogFolder() = default;

std::unique_ptr<LogFolder> LogFolder::Create(const std::string& folder)
{
    std::unique_ptr<LogFolder> log(new LogFolder(folder));
    log->writable_ = true;
    if (!log->pages_.Create(log->FilePath(kPageFileName)))
        throw Utility::MemoryMapException(log->pages_.ErrorText(), Utility::MemoryMapException::CodeOf(log->pages_.Error()));
    // The folder is a log from its first moment, even when logging ends
    // without a stop.
    std::string error;
    if (!log->WriteHeader(false, error))
        throw Utility::MemoryMapException(error, Utility::MemoryMapException::CodeOf(errno));
    return log;
}

void LogFolder::Append(const std::uint8_t* record, std::uint32_t length, const Objects::CommandBaseObject& object)
{
    const std::uint64_t time = object.GetTimeStamp();
    // The object's copy, where a secret the game sent (a decrypter's key) is
    // hidden: the log keeps only whether one was given.
    const std::uint8_t* kept = object.GetRecord();
    if (kept == nullptr || Objects::RecordLength(kept) != length)
        kept = record;
    if (!pages_.Append(kept, length, object.GetLogId(), time))
        throw Utility::MemoryMapException(pages_.ErrorText(), Utility::MemoryMapException::CodeOf(pages_.Error()));
    File(object, time);
}

void LogFolder::File(const Objects::CommandBaseObject& object, std::uint64_t time)
{
    playbacks_->Apply(object);
    dependents_->Apply(object);
    std::lock_guard<std::mutex> guard(summaryMutex_);
    ++recordCount_;
    firstTime_ = time < firstTime_ ? time : firstTime_;
    endTime_ = time > endTime_ ? time : endTime_;
    switch (object.GetCommandId()) {
    case 141:
        if (startTime_ == kNoValue)
            startTime_ = time;
        break;
    case 150: {
        const auto& config = static_cast<const Objects::ExCategoryConfig&>(object);
        CategoryEntry entry{config.id, config.index, std::string(config.categoryName)};
        bool known = false;
        for (CategoryEntry& category : categories_)
            if (category.id == entry.id) {
                category = entry;
                known = true;
            }
        if (!known)
            categories_.push_back(std::move(entry));
        break;
    }
    case 80: {
        const auto& pool = static_cast<const Objects::ExVoicePoolHn&>(object);
        voicePools_[pool.voicePoolHn] = VoicePoolType(pool);
        break;
    }
    default: break;
    }
}

std::vector<LogPageFile::Record> LogFolder::PageRecords(std::size_t page) const
{
    std::vector<LogPageFile::Record> records;
    const std::vector<LogPageInfo>& pages = pages_.Pages();
    if (page >= pages.size())
        return records;
    records.reserve(pages[page].count);
    const std::uint64_t end = pages[page].offset + pages[page].bytes;
    pages_.WalkPage(pages[page].offset, [&](const LogPageFile::Record& record) {
        if (record.offset + record.length > end)
            return false;
        records.push_back(record);
        return true;
    });
    return records;
}

LogHeaderRecord LogFolder::Header() const
{
    std::lock_guard<std::mutex> guard(summaryMutex_);
    return {recordCount_, folderSize_};
}

LogDirectoryInfo LogFolder::DirectoryInfo() const
{
    std::lock_guard<std::mutex> guard(summaryMutex_);
    return {folder_, firstTime_ == kNoValue ? 0 : firstTime_, endTime_, recordCount_};
}

CategoryTable LogFolder::Categories() const
{
    std::lock_guard<std::mutex> guard(summaryMutex_);
    return categories_;
}

VoicePoolTypes LogFolder::VoicePools() const
{
    std::lock_guard<std::mutex> guard(summaryMutex_);
    return voicePools_;
}

std::uint64_t LogFolder::LatestTime() const
{
    std::lock_guard<std::mutex> guard(summaryMutex_);
    return endTime_;
}

std::uint64_t LogFolder::StartTime() const
{
    std::lock_guard<std::mutex> guard(summaryMutex_);
    return startTime_ != kNoValue ? startTime_ : firstTime_;
}

std::string LogFolder::HeaderJson(bool complete, std::uint64_t folderSize) const
{
    Json::Writer writer;
    writer.StartObject();
    writer.Key("version");
    writer.Uint(kHeaderVersion);
    writer.Key("complete");
    writer.Bool(complete);
    {
        std::lock_guard<std::mutex> guard(summaryMutex_);
        writer.Key("recordCount");
        writer.Uint64(recordCount_);
        writer.Key("folderSize");
        writer.Uint64(folderSize);
        writer.Key("firstTime");
        writer.Uint64(firstTime_);
        writer.Key("endTime");
        writer.Uint64(endTime_);
        writer.Key("startTime");
        writer.Uint64(startTime_);
        writer.Key("categories");
        writer.StartArray();
        for (const CategoryEntry& category : categories_) {
            writer.StartObject();
            writer.Key("id");
            writer.Uint(category.id);
            writer.Key("index");
            writer.Uint(category.index);
            writer.Key("name");
            writer.String(category.name);
            writer.EndObject();
        }
        writer.EndArray();
        writer.Key("voicePools");
        writer.StartArray();
        for (const auto& [handle, type] : voicePools_) {
            writer.StartObject();
            writer.Key("handle");
            writer.Uint64(handle);
            writer.Key("type");
            writer.Uint(type);
            writer.EndObject();
        }
        writer.EndArray();
    }
    writer.Key("pages");
    writer.StartArray();
    for (const LogPageInfo& page : pages_.Pages()) {
        writer.StartObject();
        writer.Key("offset");
        writer.Uint64(page.offset);
        writer.Key("bytes");
        writer.Uint64(page.bytes);
        writer.Key("count");
        writer.Uint64(page.count);
        writer.Key("firstLogId");
        writer.Uint64(page.firstLogId);
        writer.Key("lastLogId");
        writer.Uint64(page.lastLogId);
        writer.Key("firstTime");
        writer.Uint64(page.firstTime);
        writer.Key("lastTime");
        writer.Uint64(page.lastTime);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return writer.Text();
}

bool LogFolder::WriteHeader(bool complete, std::string& error)
{
    // The folder's size counts the header itself, whose text holds it.
    // A page file being written is counted up to its last record, not its
    // reserved end.
    const std::uint64_t pageBytes = writable_ ? pages_.UsedBytes() : FileSize(FilePath(kPageFileName));
    const std::uint64_t others =
        pageBytes + FileSize(FilePath(kPlaybackFileName)) + FileSize(FilePath(kDependentFileName));
    std::uint64_t size = others;
    std::string text = HeaderJson(complete, size);
    for (int i = 0; i < 4 && others + text.size() != size; ++i) {
        size = others + text.size();
        text = HeaderJson(complete, size);
    }
    if (!WriteFile(FilePath(kHeaderFileName), text, error))
        return false;
    std::lock_guard<std::mutex> guard(summaryMutex_);
    folderSize_ = size;
    return true;
}

bool LogFolder::WriteSideFiles(std::string& error) const
{
    return WriteFile(FilePath(kPlaybackFileName), playbacks_->ToJson(), error) &&
           WriteFile(FilePath(kDependentFileName), dependents_->ToJson(), error);
}

bool LogFolder::SyncPages(std::string& error)
{
    if (pages_.Sync())
        return true;
    error = pages_.ErrorText();
    return false;
}

bool LogFolder::Finish(std::string& error)
{
    if (!pages_.Finish()) {
        error = pages_.ErrorText();
        return false;
    }
    return WriteSideFiles(error) && WriteHeader(true, error);
}

bool LogFolder::ReadHeader(const std::string& text, std::string& reason)
{
    rapidjson::Document document;
    if (!Json::ParseObject(text, document, reason))
        return false;
    std::uint32_t version = 0;
    bool complete = false;
    std::uint64_t count = 0;
    std::uint64_t size = 0;
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::uint64_t start = 0;
    const rapidjson::Value* pages = Json::Array(document, "pages");
    const rapidjson::Value* categories = Json::Array(document, "categories");
    const rapidjson::Value* pools = Json::Array(document, "voicePools");
    if (!Json::Uint32(document, "version", version) || version != kHeaderVersion) {
        reason = "not a header of version 4";
        return false;
    }
    if (!Json::Bool(document, "complete", complete) || !Json::Uint64(document, "recordCount", count) ||
        !Json::Uint64(document, "folderSize", size) || !Json::Uint64(document, "firstTime", first) ||
        !Json::Uint64(document, "endTime", end) || !Json::Uint64(document, "startTime", start) || pages == nullptr ||
        categories == nullptr || pools == nullptr) {
        reason = "a field of the header is missing or of the wrong kind";
        return false;
    }
    if (!complete) {
        reason = "the log was not closed: its logging ended before a stop";
        return false;
    }
    std::vector<LogPageInfo> list;
    for (rapidjson::SizeType i = 0; i < pages->Size(); ++i) {
        const rapidjson::Value& item = (*pages)[i];
        LogPageInfo page;
        if (!Json::Uint64(item, "offset", page.offset) || !Json::Uint64(item, "bytes", page.bytes) ||
            !Json::Uint64(item, "count", page.count) || !Json::Uint64(item, "firstLogId", page.firstLogId) ||
            !Json::Uint64(item, "lastLogId", page.lastLogId) || !Json::Uint64(item, "firstTime", page.firstTime) ||
            !Json::Uint64(item, "lastTime", page.lastTime)) {
            reason = "page " + std::to_string(i) + " of the page list is incomplete";
            return false;
        }
        list.push_back(page);
    }
    CategoryTable table;
    for (rapidjson::SizeType i = 0; i < categories->Size(); ++i) {
        CategoryEntry entry;
        if (!Json::Uint32((*categories)[i], "id", entry.id) || !Json::Uint32((*categories)[i], "index", entry.index) ||
            !Json::String((*categories)[i], "name", entry.name)) {
            reason = "category " + std::to_string(i) + " is incomplete";
            return false;
        }
        table.push_back(std::move(entry));
    }
    VoicePoolTypes types;
    for (rapidjson::SizeType i = 0; i < pools->Size(); ++i) {
        std::uint64_t handle = 0;
        std::uint32_t type = 0;
        if (!Json::Uint64((*pools)[i], "handle", handle) || !Json::Uint32((*pools)[i], "type", type)) {
            reason = "voice pool " + std::to_string(i) + " is incomplete";
            return false;
        }
        types[handle] = type;
    }
    pages_.SetPages(std::move(list));
    std::lock_guard<std::mutex> guard(summaryMutex_);
    recordCount_ = count;
    firstTime_ = first;
    endTime_ = end;
    startTime_ = start;
    categories_ = std::move(table);
    voicePools_ = std::move(types);
    return true;
}

bool LogFolder::Scan(const RepairProgress* progress, std::uint64_t* fixes, std::vector<std::string>& messages)
{
    playbacks_ = std::make_shared<PlaybackManager>();
    dependents_ = std::make_shared<DependentManager>();
    {
        std::lock_guard<std::mutex> guard(summaryMutex_);
        recordCount_ = 0;
        firstTime_ = kNoValue;
        endTime_ = 0;
        startTime_ = kNoValue;
        categories_.clear();
        voicePools_.clear();
    }
    std::vector<LogPageInfo> list;
    const std::uint64_t total = (pages_.Size() + LogPageFile::kPageBytes - 1) / LogPageFile::kPageBytes;
    for (std::uint64_t index = 0; index < total; ++index) {
        LogPageInfo page;
        page.offset = index * LogPageFile::kPageBytes;
        const auto visit = [&](const LogPageFile::Record& record) {
            const Objects::CommandBaseObjectPtr object = Objects::CommandFactory::Create(pages_.At(record.offset), record.length);
            const std::uint64_t time = object->GetTimeStamp();
            page.Include(object->GetLogId(), time);
            File(*object, time);
            return true;
        };
        const LogPageFile::Walk walk =
            fixes != nullptr ? pages_.RepairPage(page.offset, visit, *fixes) : pages_.WalkPage(page.offset, visit);
        if (!walk.problem.empty())
            messages.push_back(walk.problem);
        page.bytes = walk.end - page.offset;
        page.count = walk.count;
        if (page.count > 0)
            list.push_back(page);
        // The zero tail of the last reserved step, or of a cut log.
        const bool last = walk.empty || index + 1 == total;
        if (progress != nullptr &&
            !(*progress)(last ? total : index + 1, total,
                         "Reading page " + std::to_string(index + 1) + " of " + std::to_string(total)))
            return false;
        if (walk.empty)
            break;
    }
    pages_.SetPages(std::move(list));
    return true;
}

LogFolderState LogFolder::Inspect(const std::string& folder)
{
    LogFolderState state;
    Load(folder, state, false);
    return state;
}

std::unique_ptr<LogFolder> LogFolder::Open(const std::string& folder, LogFolderState& state)
{
    return Load(folder, state, true);
}

std::unique_ptr<LogFolder> LogFolder::Load(const std::string& folder, LogFolderState& state, bool readDamaged)
{
    state = {};
    std::unique_ptr<LogFolder> log(new LogFolder(folder));
    state.totalSize = FolderBytes(folder);
    const std::string pagePath = log->FilePath(kPageFileName);
    std::error_code error;
    if (!fs::is_regular_file(pagePath, error)) {
        state.isOldFormat = HasOldPageFile(folder);
        if (state.isOldFormat)
            state.messages.push_back(folder + " holds a log of the older format (" + kOldPageFileExtension +
                                     "), which this profiler does not read");
        else if (!fs::exists(folder, error))
            state.messages.push_back(folder + " does not exist");
        else if (!fs::is_directory(folder, error))
            state.messages.push_back(folder + " is not a folder");
        else
            state.messages.push_back(folder + " holds no " + kPageFileName + ": it is not a profiler log");
        return nullptr;
    }
    if (!log->pages_.Open(pagePath, false)) {
        state.messages.push_back(log->pages_.ErrorText());
        return nullptr;
    }
    state.isLog = true;
    log->folderSize_ = state.totalSize;

    std::string text;
    std::string reason;
    bool sound = true;
    if (!ReadFile(log->FilePath(kHeaderFileName), text, reason)) {
        state.messages.push_back(log->FilePath(kHeaderFileName) +
                                 (reason == kUnreadable ? " is " + reason : ": " + reason));
        sound = false;
    } else if (!log->ReadHeader(text, reason)) {
        state.messages.push_back(log->FilePath(kHeaderFileName) + ": " + reason);
        sound = false;
    }
    if (sound) {
        // The page list must be what the page file holds.
        std::uint64_t previous = 0;
        std::uint64_t records = 0;
        for (const LogPageInfo& page : log->pages_.Pages()) {
            const bool placed = page.offset % LogPageFile::kPageBytes == 0 && (records == 0 || page.offset > previous) &&
                                page.bytes <= LogPageFile::kPageBytes;
            if (!placed || page.offset > log->pages_.Size() || page.bytes > log->pages_.Size() - page.offset) {
                state.messages.push_back(pagePath + " is shorter (" + std::to_string(log->pages_.Size()) +
                                         " bytes) than " + kHeaderFileName + " says: its page at offset " +
                                         std::to_string(page.offset) + " would end at " +
                                         std::to_string(page.offset + page.bytes));
                sound = false;
                break;
            }
            // The ids and times too: look-ups read only the pages whose
            // ranges hold what they seek.
            LogPageInfo held;
            const LogPageFile::Walk walk = log->pages_.WalkPage(page.offset, [&](const LogPageFile::Record& record) {
                held.Include(RecordLogId(log->pages_.At(record.offset), record.length),
                             RecordTime(log->pages_.At(record.offset), record.length));
                return true;
            });
            if (walk.end != page.offset + page.bytes || walk.count != page.count) {
                state.messages.push_back(log->FilePath(kHeaderFileName) + " lists " + std::to_string(page.count) +
                                         " records in " + std::to_string(page.bytes) + " bytes at offset " +
                                         std::to_string(page.offset) + ", but " + kPageFileName + " holds " +
                                         std::to_string(walk.count) + " records in " +
                                         std::to_string(walk.end - page.offset) + " bytes there" +
                                         (walk.problem.empty() ? "" : " (" + walk.problem + ")"));
                sound = false;
                break;
            }
            if (!held.SameRanges(page)) {
                state.messages.push_back(log->FilePath(kHeaderFileName) + " gives the page at offset " +
                                         std::to_string(page.offset) + " " + Ranges(page) + ", but " + kPageFileName +
                                         " holds " + Ranges(held) + " there");
                sound = false;
                break;
            }
            previous = page.offset;
            records += page.count;
        }
        const std::uint64_t next = log->pages_.Pages().empty() ? 0 : previous + LogPageFile::kPageBytes;
        if (sound && next + 4 <= log->pages_.Size() && Objects::RecordLength(log->pages_.At(next)) != 0) {
            state.messages.push_back(pagePath + " holds records after the last page that " + kHeaderFileName + " lists");
            sound = false;
        }
        // The log's first and last times are its pages' own.
        LogPageInfo whole;
        for (const LogPageInfo& page : log->pages_.Pages()) {
            whole.Include(kNoValue, page.firstTime);
            whole.Include(kNoValue, page.lastTime);
        }
        if (sound && (whole.firstTime != log->firstTime_ || whole.lastTime != log->endTime_)) {
            state.messages.push_back(log->FilePath(kHeaderFileName) + " gives the log the times " +
                                     std::to_string(log->firstTime_) + " to " + std::to_string(log->endTime_) +
                                     ", but its pages hold the times " + std::to_string(whole.firstTime) + " to " +
                                     std::to_string(whole.lastTime));
            sound = false;
        }
        if (sound && records != log->Header().recordCount) {
            state.messages.push_back(log->FilePath(kHeaderFileName) + " counts " +
                                     std::to_string(log->Header().recordCount) + " records, its pages " +
                                     std::to_string(records));
            sound = false;
        }
    }
    if (sound) {
        for (const char* name : {kPlaybackFileName, kDependentFileName}) {
            const std::string path = log->FilePath(name);
            bool read = ReadFile(path, text, reason);
            if (read && name == kPlaybackFileName) {
                std::unique_ptr<PlaybackManager> books = PlaybackManager::FromJson(text, reason);
                read = books != nullptr;
                if (read)
                    log->playbacks_ = std::move(books);
            } else if (read) {
                std::unique_ptr<DependentManager> books = DependentManager::FromJson(text, reason);
                read = books != nullptr;
                if (read)
                    log->dependents_ = std::move(books);
            }
            if (!read) {
                state.messages.push_back(path + ": " + reason);
                sound = false;
            }
        }
    }
    if (!sound) {
        state.needsRepair = true;
        if (!readDamaged)
            return log;
        // What the pages hold, up to the first record that is not sound.
        log->Scan(nullptr, nullptr, state.messages);
        log->folderSize_ = state.totalSize;
    }
    return log;
}

bool LogFolder::Repair(const std::string& folder, const RepairProgress& progress, std::vector<std::string>& messages)
{
    std::unique_ptr<LogFolder> log(new LogFolder(folder));
    const std::string pagePath = log->FilePath(kPageFileName);
    std::error_code error;
    if (!fs::is_regular_file(pagePath, error)) {
        messages.push_back(folder + " holds no " + kPageFileName + " to repair");
        return false;
    }
    if (!log->pages_.Open(pagePath, true)) {
        messages.push_back(log->pages_.ErrorText());
        return false;
    }
    std::uint64_t fixes = 0;
    if (!log->Scan(progress ? &progress : nullptr, &fixes, messages))
        return false;
    if (fixes > 0 && !log->pages_.Sync()) {
        messages.push_back(log->pages_.ErrorText());
        return false;
    }
    std::string failure;
    if (!log->WriteSideFiles(failure) || !log->WriteHeader(true, failure)) {
        messages.push_back(failure);
        return false;
    }
    return true;
}

} // namespace Qivx::Zel2::Profiler
