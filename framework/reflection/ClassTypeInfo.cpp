#include "framework/reflection/ClassTypeInfo.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "framework/reflection/FrameworkError.h"

namespace Qivx {

namespace {

struct ClassRegistry {
    std::unordered_map<TypeInfo, std::unique_ptr<ClassTypeRecord>, TypeInfoHash> classes;
    std::unordered_map<std::string, TypeInfo> names;
    std::unordered_map<TypeInfo, Selka::Selka2Object*, TypeInfoHash> prototypes;
    std::unordered_map<TypeInfo, ClassTypeInfo, TypeInfoHash> handles;
    // Guards the lazy filling of `handles` until start-up has built them all.
    std::mutex handleMutex;
    std::atomic<bool> handlesComplete{false};
};

// Never destroyed: what it holds lives as long as the process, and an exit
// need not take it apart.
ClassRegistry& Registry()
{
    static ClassRegistry* const registry = new ClassRegistry;
    return *registry;
}

const ClassTypeRecord& EmptyRecord()
{
    static const ClassTypeRecord empty{TypeInfoOfVoid(), {}, {}, false, {}, {}};
    return empty;
}

const ClassTypeInfo& EmptyHandle()
{
    static const ClassTypeInfo empty(&EmptyRecord(), {});
    return empty;
}

// Attributes may be shared between copies of one field; free each once.
void CollectAttributes(const ClassTypeRecord& record, std::vector<Attribute*>& out)
{
    out.insert(out.end(), record.attributes.begin(), record.attributes.end());
    for (const auto& entry : record.fields)
        entry.second.GetAttributes(out);
}

void DeleteAttributesOnce(std::vector<Attribute*>& attributes, std::unordered_set<Attribute*>& freed)
{
    for (Attribute* attribute : attributes) {
        if (attribute && freed.insert(attribute).second)
            delete attribute;
    }
    attributes.clear();
}

const ClassTypeInfo* BuildHandle(ClassRegistry& registry, const TypeInfo& type)
{
    auto cached = registry.handles.find(type);
    if (cached != registry.handles.end())
        return &cached->second;
    auto record = registry.classes.find(type);
    if (record == registry.classes.end())
        return nullptr;
    std::vector<const ClassTypeRecord*> bases;
    bases.reserve(record->second->baseTypes.size());
    for (const TypeInfo& base : record->second->baseTypes) {
        auto baseRecord = registry.classes.find(base);
        if (baseRecord == registry.classes.end())
            throw FrameworkError("unknown type~!!!! ClassTypeInfo::constracor");
        bases.push_back(baseRecord->second.get());
    }
    auto inserted = registry.handles.emplace(std::piecewise_construct, std::forward_as_tuple(type),
                                             std::forward_as_tuple(record->second.get(), std::move(bases)));
    return &inserted.first->second;
}

// Serialises the first working-out of each class's tables.
std::mutex& TablesMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

} // namespace

ClassTypeInfo::ClassTypeInfo(const ClassTypeRecord* record, std::vector<const ClassTypeRecord*> bases)
    : record_(record), bases_(std::move(bases))
{
}

ClassTypeInfo::~ClassTypeInfo() { ForgetTables(); }

const ClassTypeInfo::Tables& ClassTypeInfo::GetTables() const
{
    if (const Tables* tables = tables_.load(std::memory_order_acquire))
        return *tables;
    std::lock_guard<std::mutex> lock(TablesMutex());
    Tables* tables = tables_.load(std::memory_order_relaxed);
    if (!tables) {
        tables = BuildTables().release();
        tables_.store(tables, std::memory_order_release);
    }
    return *tables;
}

void ClassTypeInfo::ForgetTables() { delete tables_.exchange(nullptr, std::memory_order_acq_rel); }

std::unique_ptr<ClassTypeInfo::Tables> ClassTypeInfo::BuildTables() const
{
    auto tables = std::make_unique<Tables>();
    // Every record's fields, the own record's first and then the bases' in
    // their order: of the fields sharing a key, the first is the one lookups
    // find.
    std::size_t count = record_->fields.size();
    for (const ClassTypeRecord* base : bases_)
        count += base->fields.size();
    using Entry = std::pair<const std::string*, const Reflection::Field*>;
    std::vector<Entry> entries;
    entries.reserve(count);
    for (const auto& entry : record_->fields)
        entries.emplace_back(&entry.first, &entry.second);
    const auto byKey = [](const Entry& a, const Entry& b) { return *a.first < *b.first; };
    // A record's keys are its map's, so each appears once.
    std::sort(entries.begin(), entries.end(), byKey);
    tables->ownFieldNames.reserve(entries.size());
    for (const Entry& entry : entries)
        tables->ownFieldNames.push_back(*entry.first);

    for (const ClassTypeRecord* base : bases_) {
        for (const auto& entry : base->fields)
            entries.emplace_back(&entry.first, &entry.second);
    }
    // Stable: the own record's field stays first among those of its key.
    std::stable_sort(entries.begin(), entries.end(), byKey);
    tables->allFieldNames.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && *entries[i].first == *entries[i - 1].first)
            continue;
        tables->allFieldNames.push_back(*entries[i].first);
        const Reflection::Field& field = *entries[i].second;
        if (field.GetTypeInfo().IsPointer() && field.HasGetter() && field.HasSetter())
            tables->referenceFields.push_back(&field);
    }
    return tables;
}

template <class Visit>
bool ClassTypeInfo::ForEachRecord(Visit&& visit) const
{
    if (visit(*record_))
        return true;
    for (const ClassTypeRecord* base : bases_) {
        if (visit(*base))
            return true;
    }
    return false;
}

const Reflection::Field& ClassTypeInfo::FindField(const std::string& key, bool& found) const
{
    const Reflection::Field* hit = nullptr;
    ForEachRecord([&](const ClassTypeRecord& record) {
        auto it = record.fields.find(key);
        if (it == record.fields.end())
            return false;
        hit = &it->second;
        return true;
    });
    found = hit != nullptr;
    return hit ? *hit : Reflection::EmptyField();
}

const Reflection::Field& ClassTypeInfo::GetField(const std::string& key) const
{
    bool found = false;
    const Reflection::Field& field = FindField(key, found);
    if (!found)
        throw FrameworkError("ClassTypeInfo::GetField: unknown Field!!!");
    return field;
}

bool ClassTypeInfo::HasField(const std::string& key) const
{
    bool found = false;
    FindField(key, found);
    return found;
}

const std::vector<std::string>& ClassTypeInfo::GetFieldNames(bool includeBases) const
{
    const Tables& tables = GetTables();
    return includeBases ? tables.allFieldNames : tables.ownFieldNames;
}

Attribute* ClassTypeInfo::GetAttribute(const TypeInfo& attributeType, bool includeBases) const
{
    auto scan = [&](const ClassTypeRecord& record) -> Attribute* {
        for (Attribute* attribute : record.attributes) {
            if (attribute->GetTypeInfo() == attributeType)
                return attribute;
        }
        return nullptr;
    };
    if (Attribute* own = scan(*record_))
        return own;
    if (includeBases) {
        for (const ClassTypeRecord* base : bases_) {
            if (Attribute* hit = scan(*base))
                return hit;
        }
    }
    return nullptr;
}

std::vector<Attribute*> ClassTypeInfo::GetAttributes(const TypeInfo& attributeType, bool includeBases) const
{
    std::vector<Attribute*> result;
    auto scan = [&](const ClassTypeRecord& record) {
        for (Attribute* attribute : record.attributes) {
            if (attribute->GetTypeInfo() == attributeType)
                result.push_back(attribute);
        }
    };
    scan(*record_);
    if (includeBases) {
        for (const ClassTypeRecord* base : bases_)
            scan(*base);
    }
    return result;
}

Attribute* ClassTypeInfo::GetFieldAttribute(const std::string& key, const TypeInfo& attributeType) const
{
    Attribute* hit = nullptr;
    ForEachRecord([&](const ClassTypeRecord& record) {
        auto it = record.fields.find(key);
        if (it != record.fields.end())
            hit = it->second.GetAttribute(attributeType);
        return hit != nullptr;
    });
    return hit;
}

std::vector<Attribute*> ClassTypeInfo::GetFieldAttributes(const std::string& key, const TypeInfo& attributeType) const
{
    std::vector<Attribute*> result;
    ForEachRecord([&](const ClassTypeRecord& record) {
        auto it = record.fields.find(key);
        if (it != record.fields.end()) {
            for (Attribute* attribute : it->second.Attributes()) {
                if (attribute->GetTypeInfo() == attributeType)
                    result.push_back(attribute);
            }
        }
        return false;
    });
    return result;
}

Selka::Selka2Object* ClassTypeInfo::GetPrototype(const TypeInfo& type) const
{
    return Qivx::GetPrototype(type);
}

void RegisterClassTypeInfo(const TypeInfo& type, const char* name, Reflection::FieldMap& fields,
                           std::vector<TypeInfo>& baseTypes, std::vector<Attribute*>& attributes,
                           bool isInterface)
{
    auto record = std::make_unique<ClassTypeRecord>(
        ClassTypeRecord{type, std::move(baseTypes), name ? name : "", isInterface, std::move(fields), std::move(attributes)});
    fields.clear();
    baseTypes.clear();
    attributes.clear();

    NoteRegistryChange();
    ClassRegistry& registry = Registry();
    registry.names.emplace(record->name, type);
    if (registry.classes.count(type)) {
        // The first registration stays; nothing else will ever read these.
        std::vector<Attribute*> discarded;
        std::unordered_set<Attribute*> freed;
        CollectAttributes(*record, discarded);
        DeleteAttributesOnce(discarded, freed);
        return;
    }
    registry.classes.emplace(type, std::move(record));
}

bool AddClassFields(const TypeInfo& type, Reflection::FieldMap& fields)
{
    NoteRegistryChange();
    ClassRegistry& registry = Registry();
    auto record = registry.classes.find(type);
    std::vector<Attribute*> refused;
    for (auto& entry : fields) {
        if (record != registry.classes.end() && !record->second->fields.count(entry.first))
            record->second->fields.emplace(entry.first, std::move(entry.second));
        else
            entry.second.GetAttributes(refused);
    }
    fields.clear();
    std::unordered_set<Attribute*> freed;
    DeleteAttributesOnce(refused, freed);
    // Any handle may see the class as a base: each works its tables out
    // again when next asked.
    {
        std::lock_guard<std::mutex> lock(registry.handleMutex);
        for (auto& handle : registry.handles)
            handle.second.ForgetTables();
    }
    return record != registry.classes.end();
}

void TypeInfo::RegisterPrototype(Selka::Selka2Object* prototype) const
{
    NoteRegistryChange();
    Registry().prototypes.emplace(*this, prototype);
}

const ClassTypeInfo& GetClassTypeInfo(const TypeInfo& type, bool& found)
{
    ClassRegistry& registry = Registry();
    const ClassTypeInfo* handle = nullptr;
    if (registry.handlesComplete.load(std::memory_order_acquire)) {
        // After start-up every handle exists: a plain read, safe from any thread.
        auto it = registry.handles.find(type);
        if (it != registry.handles.end())
            handle = &it->second;
    }
    if (!handle) {
        std::lock_guard<std::mutex> lock(registry.handleMutex);
        handle = BuildHandle(registry, type);
    }
    found = handle != nullptr;
    return handle ? *handle : EmptyHandle();
}

const ClassTypeInfo& GetClassTypeInfo(const TypeInfo& type)
{
    bool found = false;
    const ClassTypeInfo& handle = GetClassTypeInfo(type, found);
    if (!found)
        throw FrameworkError("unknown type~!!!! GetClassTypeInfo");
    return handle;
}

void BuildClassTypeInfoCache()
{
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.handleMutex);
    for (const auto& entry : registry.classes) {
        try {
            BuildHandle(registry, entry.first);
        } catch (const FrameworkError&) {
            // A class with an unregistered base keeps failing at each lookup;
            // it must not stop the other classes from being cached.
        }
    }
    registry.handlesComplete.store(true, std::memory_order_release);
}

const TypeInfo& GetTypeInfoByName(const char* name)
{
    if (!name)
        return TypeInfoOfVoid();
    const ClassRegistry& registry = Registry();
    auto it = registry.names.find(name);
    return it == registry.names.end() ? TypeInfoOfVoid() : it->second;
}

std::string GetClassName(const TypeInfo& type)
{
    if (type == TypeInfoOfVoid())
        return {};
    const ClassRegistry& registry = Registry();
    auto it = registry.classes.find(type);
    return it == registry.classes.end() ? std::string() : it->second->name;
}

std::vector<TypeInfo> GetDerivedTypeInfos(const TypeInfo& base)
{
    std::vector<TypeInfo> derived;
    for (const auto& entry : Registry().classes) {
        const auto& bases = entry.second->baseTypes;
        if (std::find(bases.begin(), bases.end(), base) != bases.end())
            derived.push_back(entry.first);
    }
    return derived;
}

bool TypeInfo::IsDerivedFrom(const TypeInfo& base) const
{
    const ClassRegistry& registry = Registry();
    auto it = registry.classes.find(*this);
    if (it == registry.classes.end())
        return false;
    const auto& bases = it->second->baseTypes;
    return std::find(bases.begin(), bases.end(), base) != bases.end();
}

bool TypeInfo::IsClassRegistered() const
{
    return Registry().classes.count(*this) != 0;
}

const Reflection::Field& TypeInfo::GetField(const std::string& key) const
{
    return GetClassTypeInfo(*this).GetField(key);
}

Selka::Selka2Object* GetPrototype(const TypeInfo& type)
{
    const ClassRegistry& registry = Registry();
    auto it = registry.prototypes.find(type);
    if (it == registry.prototypes.end())
        throw FrameworkError("unknown Default Value Objet ");
    return it->second;
}

void ClearClassTypeInfos()
{
    NoteRegistryChange();
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.handleMutex);
    std::unordered_set<Attribute*> freed;
    for (auto& entry : registry.classes) {
        ClassTypeRecord& record = *entry.second;
        DeleteAttributesOnce(record.attributes, freed);
        std::vector<Attribute*> fieldAttributes;
        for (const auto& field : record.fields)
            field.second.GetAttributes(fieldAttributes);
        DeleteAttributesOnce(fieldAttributes, freed);
    }
    registry.handles.clear();
    registry.classes.clear();
    registry.prototypes.clear();
    registry.names.clear();
    registry.handlesComplete.store(false, std::memory_order_release);
}

namespace {
std::atomic<unsigned long long> registryGeneration{0};
}

unsigned long long GetRegistryGeneration()
{
    return registryGeneration.load(std::memory_order_acquire);
}

void NoteRegistryChange()
{
    registryGeneration.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace Qivx
