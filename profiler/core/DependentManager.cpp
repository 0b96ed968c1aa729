#include "profiler/core/DependentManager.h"

#include "profiler/core/JsonFields.h"
#include "profiler/core/LogTypes.h"
#include "profiler/objects/generated/Commands.h"

namespace Qivx::Zel2::Profiler {

void DependentManager::AddLocked(const Dependency& relation)
{
    relations_.push_back(relation);
    children_[{relation.kind, relation.parent}].push_back(relation.child);
    parents_[{relation.kind, relation.child}].push_back(relation.parent);
}

void DependentManager::Add(const Dependency& relation)
{
    std::lock_guard<std::mutex> guard(mutex_);
    AddLocked(relation);
}

void DependentManager::Apply(const Objects::CommandBaseObject& object)
{
    const std::uint64_t logId = object.GetLogId();
    if (logId == kNoValue)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    switch (object.GetCommandId()) {
    case 86: {
        const auto& record = static_cast<const Objects::ExPlaybackId&>(object);
        std::uint64_t parent = kNoValue;
        if (IsUniqueId(record.parentPlaybackIdUnique64)) {
            if (const auto found = playbackRecords_.find(record.parentPlaybackIdUnique64); found != playbackRecords_.end())
                parent = found->second;
        } else if (const auto found = playbackRecordsById_.find(record.parentPlaybackId);
                   found != playbackRecordsById_.end()) {
            parent = found->second;
        }
        // A playback the state dump repeats keeps its first record.
        if (IsUniqueId(record.playbackIdUnique64))
            playbackRecords_.try_emplace(record.playbackIdUnique64, logId);
        if (record.playbackId != kNoPlaybackId)
            playbackRecordsById_[record.playbackId] = logId;
        if (parent != kNoValue && parent != logId)
            AddLocked({kDependencyPlayback, parent, logId});
        return;
    }
    case 143:
        sourceUpdates_[static_cast<const Objects::Ex3dSourceUpdate&>(object).sourceHn] = logId;
        return;
    case 32:
    case 84:
        // A handle is the source's work area: a source made there again is
        // another source, with none of the updates of the one destroyed.
        sourceUpdates_.erase(static_cast<const Objects::Ex3dSourceObject&>(object).sourceHn);
        return;
    case 131: {
        const auto& record = static_cast<const Objects::SoundVoice_Allocate&>(object);
        if (const auto found = playbackRecords_.find(record.playbackIdUnique64); found != playbackRecords_.end())
            AddLocked({kDependencyVoice, found->second, logId});
        if (record.sourceHn != 0)
            if (const auto found = sourceUpdates_.find(record.sourceHn); found != sourceUpdates_.end())
                AddLocked({kDependencyVoice, found->second, logId});
        return;
    }
    default: return;
    }
}

std::vector<std::uint64_t> DependentManager::GetChildren(std::uint16_t kind, std::uint64_t logId) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = children_.find({kind, logId});
    return found == children_.end() ? std::vector<std::uint64_t>{} : found->second;
}

std::vector<std::uint64_t> DependentManager::GetParents(std::uint16_t kind, std::uint64_t logId) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = parents_.find({kind, logId});
    return found == parents_.end() ? std::vector<std::uint64_t>{} : found->second;
}

std::vector<Dependency> DependentManager::GetRelations() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return relations_;
}

std::string DependentManager::ToJson() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    Json::Writer writer;
    writer.StartObject();
    writer.Key("version");
    writer.Uint(1);
    writer.Key("relations");
    writer.StartArray();
    for (const Dependency& relation : relations_) {
        writer.StartObject();
        writer.Key("kind");
        writer.Uint(relation.kind);
        writer.Key("parent");
        writer.Uint64(relation.parent);
        writer.Key("child");
        writer.Uint64(relation.child);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return writer.Text();
}

std::unique_ptr<DependentManager> DependentManager::FromJson(std::string_view text, std::string& reason)
{
    rapidjson::Document document;
    const rapidjson::Value* relations = Json::ParseVersionedList(text, 1, "relations", document, reason);
    if (relations == nullptr)
        return nullptr;
    auto manager = std::make_unique<DependentManager>();
    for (rapidjson::SizeType i = 0; i < relations->Size(); ++i) {
        const rapidjson::Value& item = (*relations)[i];
        std::uint32_t kind = 0;
        Dependency relation;
        if (!Json::Uint32(item, "kind", kind) || kind > 0xFFFF || !Json::Uint64(item, "parent", relation.parent) ||
            !Json::Uint64(item, "child", relation.child)) {
            reason = "relation " + std::to_string(i) + " is incomplete";
            return nullptr;
        }
        relation.kind = static_cast<std::uint16_t>(kind);
        manager->AddLocked(relation);
    }
    return manager;
}

} // namespace Qivx::Zel2::Profiler
