#include "profiler/core/PlaybackManager.h"

#include "profiler/core/JsonFields.h"
#include "profiler/objects/generated/Commands.h"

namespace Qivx::Zel2::Profiler {

namespace {

const PlaybackInfo kUnknownPlayback{};

// A parent chain longer than this is a loop in a damaged file.
constexpr int kMaxPlaybackDepth = 64;

} // namespace

PlaybackManager::PlaybackManager() = default;

const char* PlaybackManager::Intern(std::string_view text)
{
    if (text.empty())
        return "";
    return names_.emplace(text).first->c_str();
}

PlaybackManager::Entry* PlaybackManager::PlaybackByKey(std::uint64_t key)
{
    const auto found = byKey_.find(key);
    return found == byKey_.end() ? nullptr : &playbacks_[found->second];
}

const PlaybackManager::Entry* PlaybackManager::PlaybackByKey(std::uint64_t key) const
{
    const auto found = byKey_.find(key);
    return found == byKey_.end() ? nullptr : &playbacks_[found->second];
}

// A record names its playback by the 64-bit id when it carries one, else by
// the 32-bit id of the latest playback that had it.
PlaybackManager::Entry* PlaybackManager::PlaybackOf(std::uint64_t unique, std::uint32_t id)
{
    if (IsUniqueId(unique))
        return PlaybackByKey(unique);
    if (id == kNoPlaybackId)
        return nullptr;
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : &playbacks_[found->second];
}

void PlaybackManager::FileLogId(Entry* entry, std::uint64_t logId)
{
    if (entry == nullptr || logId == kNoValue)
        return;
    byLogId_[logId] = byKey_.at(entry->info.key);
    entry->logIds.push_back(logId);
}

void PlaybackManager::Add(std::deque<Entry>& table, Entry entry)
{
    auto& index = &table == &playbacks_ ? byKey_ : voicesByKey_;
    index[entry.info.key] = table.size();
    if (&table == &playbacks_ && entry.info.id != kNoPlaybackId)
        byId_[entry.info.id] = table.size();
    table.push_back(std::move(entry));
}

void PlaybackManager::Apply(const Objects::CommandBaseObject& object)
{
    const std::uint64_t logId = object.GetLogId();
    const std::uint64_t time = object.GetTimeStamp();
    std::lock_guard<std::mutex> guard(mutex_);
    switch (object.GetCommandId()) {
    case 86: {
        const auto& record = static_cast<const Objects::ExPlaybackId&>(object);
        const std::uint64_t key = IsUniqueId(record.playbackIdUnique64) ? record.playbackIdUnique64 : record.playbackId;
        if (key == kNoPlaybackId || PlaybackByKey(key) != nullptr) {
            // The session's state dump repeats a playback that is known.
            FileLogId(PlaybackByKey(key), logId);
            return;
        }
        Entry entry;
        PlaybackInfo& info = entry.info;
        info.kind = kPlaybackKindCue;
        info.id = record.playbackId;
        info.playbackId = key;
        info.key = key;
        info.logIndex = logId;
        info.relatedLogId = logId;
        info.startTime = time;
        info.ownerHandle = record.playerHn;
        info.cueName = Intern(record.cueName);
        info.cueSheetName = Intern(record.kcbName);
        if (IsUniqueId(record.parentPlaybackIdUnique64)) {
            info.parentId = record.parentPlaybackIdUnique64;
        } else if (const Entry* parent = PlaybackOf(kNoValue, record.parentPlaybackId)) {
            info.parentId = parent->info.key;
        }
        info.isChild = info.parentId != kNoValue ? 1 : 0;
        Add(playbacks_, std::move(entry));
        FileLogId(&playbacks_.back(), logId);
        return;
    }
    case 59: {
        const auto& record = static_cast<const Objects::ExPlaybackInfo_FreeInfo&>(object);
        Entry* entry = PlaybackOf(record.playbackIdUnique64, record.playbackId);
        if (entry != nullptr && entry->info.endTime == kNoValue)
            entry->info.endTime = time;
        FileLogId(entry, logId);
        return;
    }
    case 52:
    case 53:
    case 56:
    case 57:
    case 205: {
        const auto& record = static_cast<const Objects::ExPlaybackIdObject&>(object);
        FileLogId(PlaybackOf(record.playbackIdUnique64, record.playbackId), logId);
        return;
    }
    case 117: FileLogId(PlaybackOf(kNoValue, static_cast<const Objects::ExCategory_CancelCuePlayback&>(object).playbackId), logId); return;
    case 118: FileLogId(PlaybackOf(kNoValue, static_cast<const Objects::ExCue_StopByLimit&>(object).playbackId), logId); return;
    case 119: FileLogId(PlaybackOf(kNoValue, static_cast<const Objects::ExCue_CancelCuePlayback&>(object).playbackId), logId); return;
    case 131: {
        const auto& record = static_cast<const Objects::SoundVoice_Allocate&>(object);
        if (voicesByKey_.contains(record.soundVoiceIdUnique64))
            return;
        Entry* playback = PlaybackOf(record.playbackIdUnique64, kNoPlaybackId);
        Entry entry;
        PlaybackInfo& info = entry.info;
        info.kind = kPlaybackKindVoice;
        info.key = record.soundVoiceIdUnique64;
        info.playbackId = record.playbackIdUnique64;
        info.parentId = record.playbackIdUnique64;
        info.logIndex = logId;
        info.startTime = time;
        info.sourceHandle = record.sourceHn;
        if (playback != nullptr) {
            info.id = playback->info.id;
            info.relatedLogId = playback->info.logIndex;
            info.ownerHandle = playback->info.ownerHandle;
            info.cueName = playback->info.cueName;
            info.cueSheetName = playback->info.cueSheetName;
        }
        entry.logIds.push_back(logId);
        Add(voices_, std::move(entry));
        FileLogId(playback, logId);
        return;
    }
    case 126: {
        const auto& record = static_cast<const Objects::SoundVoice_FreeVoice&>(object);
        if (const auto found = voicesByKey_.find(record.soundVoiceIdUnique64); found != voicesByKey_.end()) {
            Entry& voice = voices_[found->second];
            if (voice.info.endTime == kNoValue)
                voice.info.endTime = time;
            voice.logIds.push_back(logId);
        }
        FileLogId(PlaybackOf(record.playbackIdUnique64, kNoPlaybackId), logId);
        return;
    }
    case 125: FileLogId(PlaybackOf(static_cast<const Objects::SoundVoice_Volume&>(object).playbackIdUnique64, kNoPlaybackId), logId); return;
    case 151: FileLogId(PlaybackOf(static_cast<const Objects::SoundVoice_KillByLimit&>(object).playbackIdUnique64, kNoPlaybackId), logId); return;
    case 152: FileLogId(PlaybackOf(static_cast<const Objects::SoundVoice_Virtualize&>(object).playbackIdUnique64, kNoPlaybackId), logId); return;
    case 153: FileLogId(PlaybackOf(static_cast<const Objects::SoundVoice_UnVirtualize&>(object).playbackIdUnique64, kNoPlaybackId), logId); return;
    default: return;
    }
}

std::size_t PlaybackManager::GetPlaybackCount() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return playbacks_.size();
}

std::size_t PlaybackManager::GetVoiceCount() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return voices_.size();
}

std::vector<PlaybackInfo> PlaybackManager::GetPlaybackRecords() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<PlaybackInfo> records;
    records.reserve(playbacks_.size() + voices_.size());
    for (const Entry& entry : playbacks_)
        records.push_back(entry.info);
    for (const Entry& entry : voices_)
        records.push_back(entry.info);
    return records;
}

const PlaybackInfo* PlaybackManager::FindPlaybackRecord(std::uint64_t playbackId) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    const Entry* entry = PlaybackByKey(playbackId);
    return entry != nullptr ? &entry->info : &kUnknownPlayback;
}

void PlaybackManager::SetFilteredOut(std::uint64_t playbackId, bool filteredOut)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (Entry* entry = PlaybackByKey(playbackId))
        entry->info.filteredOut = filteredOut ? 1 : 0;
}

const PlaybackInfo& PlaybackManager::Top(const Entry& entry) const
{
    const Entry* at = &entry;
    for (int depth = 0; depth < kMaxPlaybackDepth && at->info.isChild != 0; ++depth) {
        const Entry* parent = PlaybackByKey(at->info.parentId);
        if (parent == nullptr || parent == at)
            break;
        at = parent;
    }
    return at->info;
}

PlaybackInfo PlaybackManager::GetPlaybackInfoByLogId(std::uint64_t logId) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = byLogId_.find(logId);
    return found == byLogId_.end() ? kUnknownPlayback : Top(playbacks_[found->second]);
}

PlaybackInfo PlaybackManager::GetPlaybackInfoByPlaybackId(std::uint64_t playbackId) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    const Entry* entry = PlaybackByKey(playbackId);
    return entry == nullptr ? kUnknownPlayback : Top(*entry);
}

PlaybackInfo PlaybackManager::GetPlaybackInfo(std::uint64_t key) const
{
    if (key == 0)
        return kUnknownPlayback;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (const auto found = byLogId_.find(key); found != byLogId_.end())
            return Top(playbacks_[found->second]);
    }
    return GetPlaybackInfoByPlaybackId(key);
}

PlaybackInfo PlaybackManager::GetPlaybackInfoLocked(std::uint64_t key) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    const Entry* entry = PlaybackByKey(key);
    return entry != nullptr && entry->info.key == key ? entry->info : kUnknownPlayback;
}

PlaybackInfo PlaybackManager::GetPlaybackInfoById(std::uint32_t id) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = byId_.find(id);
    return id == kNoPlaybackId || found == byId_.end() ? kUnknownPlayback : playbacks_[found->second].info;
}

PlaybackInfo PlaybackManager::GetPlaybackInfoBySource(std::uint64_t voiceKey) const
{
    if (voiceKey == 0)
        return kUnknownPlayback;
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = voicesByKey_.find(voiceKey);
    return found == voicesByKey_.end() ? kUnknownPlayback : voices_[found->second].info;
}

std::string PlaybackManager::ToJson() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    Json::Writer writer;
    writer.StartObject();
    writer.Key("version");
    writer.Uint(1);
    writer.Key("entries");
    writer.StartArray();
    for (const std::deque<Entry>* table : {&playbacks_, &voices_}) {
        for (const Entry& entry : *table) {
            const PlaybackInfo& info = entry.info;
            writer.StartObject();
            writer.Key("kind");
            writer.Uint(info.kind);
            writer.Key("key");
            writer.Uint64(info.key);
            writer.Key("id");
            writer.Uint(info.id);
            writer.Key("playbackId");
            writer.Uint64(info.playbackId);
            writer.Key("logIndex");
            writer.Uint64(info.logIndex);
            writer.Key("relatedLogId");
            writer.Uint64(info.relatedLogId);
            writer.Key("parent");
            writer.Uint64(info.parentId);
            writer.Key("child");
            writer.Bool(info.isChild != 0);
            writer.Key("start");
            writer.Uint64(info.startTime);
            writer.Key("end");
            writer.Uint64(info.endTime);
            writer.Key("owner");
            writer.Uint64(info.ownerHandle);
            writer.Key("source");
            writer.Uint64(info.sourceHandle);
            writer.Key("cue");
            writer.String(info.cueName);
            writer.Key("cueSheet");
            writer.String(info.cueSheetName);
            writer.Key("logIds");
            writer.StartArray();
            for (const std::uint64_t logId : entry.logIds)
                writer.Uint64(logId);
            writer.EndArray();
            writer.EndObject();
        }
    }
    writer.EndArray();
    writer.EndObject();
    return writer.Text();
}

std::unique_ptr<PlaybackManager> PlaybackManager::FromJson(std::string_view text, std::string& reason)
{
    rapidjson::Document document;
    const rapidjson::Value* entries = Json::ParseVersionedList(text, 1, "entries", document, reason);
    if (entries == nullptr)
        return nullptr;
    auto manager = std::make_unique<PlaybackManager>();
    for (rapidjson::SizeType i = 0; i < entries->Size(); ++i) {
        const rapidjson::Value& item = (*entries)[i];
        Entry entry;
        PlaybackInfo& info = entry.info;
        std::uint32_t kind = 0;
        bool child = false;
        std::string cue;
        std::string cueSheet;
        const rapidjson::Value* logIds = Json::Array(item, "logIds");
        if (!Json::Uint32(item, "kind", kind) || (kind != kPlaybackKindCue && kind != kPlaybackKindVoice) ||
            !Json::Uint64(item, "key", info.key) || !Json::Uint32(item, "id", info.id) ||
            !Json::Uint64(item, "playbackId", info.playbackId) || !Json::Uint64(item, "logIndex", info.logIndex) ||
            !Json::Uint64(item, "relatedLogId", info.relatedLogId) || !Json::Uint64(item, "parent", info.parentId) ||
            !Json::Bool(item, "child", child) || !Json::Uint64(item, "start", info.startTime) ||
            !Json::Uint64(item, "end", info.endTime) || !Json::Uint64(item, "owner", info.ownerHandle) ||
            !Json::Uint64(item, "source", info.sourceHandle) || !Json::String(item, "cue", cue) ||
            !Json::String(item, "cueSheet", cueSheet) || logIds == nullptr) {
            reason = "entry " + std::to_string(i) + " is incomplete";
            return nullptr;
        }
        info.kind = static_cast<std::uint16_t>(kind);
        info.isChild = child ? 1 : 0;
        info.cueName = manager->Intern(cue);
        info.cueSheetName = manager->Intern(cueSheet);
        for (rapidjson::SizeType j = 0; j < logIds->Size(); ++j) {
            if (!(*logIds)[j].IsUint64()) {
                reason = "entry " + std::to_string(i) + " has a log id that is not a number";
                return nullptr;
            }
            entry.logIds.push_back((*logIds)[j].GetUint64());
        }
        const bool voice = kind == kPlaybackKindVoice;
        if ((voice ? manager->voicesByKey_ : manager->byKey_).contains(info.key)) {
            reason = "entry " + std::to_string(i) + " repeats the key " + std::to_string(info.key);
            return nullptr;
        }
        std::deque<Entry>& table = voice ? manager->voices_ : manager->playbacks_;
        const std::vector<std::uint64_t> ids = voice ? std::vector<std::uint64_t>{} : entry.logIds;
        manager->Add(table, std::move(entry));
        for (const std::uint64_t logId : ids)
            manager->byLogId_[logId] = manager->playbacks_.size() - 1;
    }
    return manager;
}

} // namespace Qivx::Zel2::Profiler
