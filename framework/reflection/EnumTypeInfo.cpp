#include "framework/reflection/EnumTypeInfo.h"

#include <unordered_map>
#include <unordered_set>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"

namespace Qivx {

namespace {

// Filled at start-up and read-only afterwards; lookups return references into
// it, so nothing needs copying into a cache on first use. Never destroyed,
// like the class registry.
std::unordered_map<TypeInfo, EnumTypeInfo, TypeInfoHash>& EnumRegistry()
{
    static auto* const registry = new std::unordered_map<TypeInfo, EnumTypeInfo, TypeInfoHash>;
    return *registry;
}

const EnumTypeInfo* Find(const TypeInfo& type)
{
    auto it = EnumRegistry().find(type);
    return it == EnumRegistry().end() ? nullptr : &it->second;
}

// Attributes may be shared between entries; free each once.
void DeleteAttributes(EnumEntries& entries, std::unordered_set<Attribute*>& freed)
{
    for (auto& [value, entry] : entries) {
        for (Attribute* attribute : entry.attributes) {
            if (attribute && freed.insert(attribute).second)
                delete attribute;
        }
        entry.attributes.clear();
    }
}

} // namespace

EnumEntry::EnumEntry(int value, std::string name) : value(value), name(std::move(name)) {}

EnumEntry::EnumEntry(int value, std::string name, std::vector<Attribute*> attributes)
    : value(value), name(std::move(name)), attributes(std::move(attributes))
{
}

const EnumTypeInfo* EnumTypeInfo::FindEnumTypeInfo(const TypeInfo& type)
{
    return Find(type);
}

const EnumTypeInfo& EnumTypeInfo::GetEnumTypeInfo(const TypeInfo& type)
{
    const EnumTypeInfo* record = Find(type);
    if (!record)
        throw FrameworkError("unknown type~!!!! EnumTypeInfo::GetEnumTypeInfo");
    return *record;
}

const std::string& EnumTypeInfo::GetName(int value) const
{
    auto it = entries_.find(value);
    if (it == entries_.end())
        throw FrameworkError("unknown type~!!!!  EnumTypeInfo::GetName");
    return it->second.name;
}

std::vector<int> EnumTypeInfo::GetValues() const
{
    std::vector<int> values;
    values.reserve(entries_.size());
    for (const auto& entry : entries_)
        values.push_back(entry.first);
    return values;
}

Attribute* EnumTypeInfo::GetValueAttribute(int value, const TypeInfo& attributeType) const
{
    auto it = entries_.find(value);
    if (it == entries_.end())
        return nullptr;
    for (Attribute* attribute : it->second.attributes) {
        if (attribute && attribute->GetTypeInfo() == attributeType)
            return attribute;
    }
    return nullptr;
}

const EnumEntry* EnumTypeInfo::FindByName(const std::string& name) const
{
    for (const auto& entry : entries_) {
        if (entry.second.name == name)
            return &entry.second;
    }
    return nullptr;
}

std::string EnumTypeInfo::GetString(const TypeInfo& type, int value)
{
    const EnumTypeInfo* record = Find(type);
    if (!record)
        throw FrameworkError("unknown type~!!!!  EnumTypeInfo::GetString");
    auto it = record->entries_.find(value);
    return it == record->entries_.end() ? std::string() : it->second.name;
}

bool EnumTypeInfo::TryGetValue(const TypeInfo& type, const std::string& name, int& value)
{
    const EnumTypeInfo* record = Find(type);
    const EnumEntry* entry = record ? record->FindByName(name) : nullptr;
    if (!entry)
        return false;
    value = entry->value;
    return true;
}

int EnumTypeInfo::GetValue(const TypeInfo& type, const std::string& name)
{
    int value = 0;
    if (!TryGetValue(type, name, value))
        throw FrameworkError("unknown type~!!!!  EnumTypeInfo::GetValue");
    return value;
}

bool EnumTypeInfo::HasName(const TypeInfo& type, const std::string& name)
{
    const EnumTypeInfo* record = Find(type);
    return record && record->FindByName(name);
}

void RegisterEnumTypeInfo(TypeInfo type, EnumEntries entries)
{
    NoteRegistryChange();
    auto& registry = EnumRegistry();
    auto registered = registry.find(type);
    if (registered != registry.end()) {
        // The first registration stays. Free the discarded attributes, but
        // none that the kept entries hold as well.
        std::unordered_set<Attribute*> kept;
        for (const auto& entry : registered->second.entries_)
            kept.insert(entry.second.attributes.begin(), entry.second.attributes.end());
        DeleteAttributes(entries, kept);
        return;
    }
    registry.emplace(type, EnumTypeInfo(std::move(entries)));
}

void ClearEnumTypeInfos()
{
    NoteRegistryChange();
    std::unordered_set<Attribute*> freed;
    for (auto& [type, record] : EnumRegistry())
        DeleteAttributes(record.entries_, freed);
    EnumRegistry().clear();
}

} // namespace Qivx
