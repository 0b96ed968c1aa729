#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "framework/reflection/Field.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx {

// What one class registration leaves in the registry.
struct ClassTypeRecord {
    TypeInfo type;
    // Every ancestor, classes nearest first, then mix-in interfaces.
    std::vector<TypeInfo> baseTypes;
    std::string name;
    bool isInterface = false;
    Reflection::FieldMap fields;
    std::vector<Attribute*> attributes;
};

// A class as lookups see it: its own record and the records of its bases, in
// base-list order. Handles live until the registry is cleared.
class ClassTypeInfo {
public:
    ClassTypeInfo(const ClassTypeRecord* record, std::vector<const ClassTypeRecord*> bases);
    ~ClassTypeInfo();
    ClassTypeInfo(const ClassTypeInfo&) = delete;
    ClassTypeInfo& operator=(const ClassTypeInfo&) = delete;

    const std::string& GetName() const { return record_->name; }
    const TypeInfo& GetTypeInfo() const { return record_->type; }
    bool IsInterface() const { return record_->isInterface; }
    const ClassTypeRecord& GetRecord() const { return *record_; }
    const std::vector<const ClassTypeRecord*>& GetBaseRecords() const { return bases_; }

    // The own record's field first, then each base's: a derived definition
    // hides the base's. Throws "ClassTypeInfo::GetField: unknown Field!!!".
    const Reflection::Field& GetField(const std::string& key) const;
    const Reflection::Field& FindField(const std::string& key, bool& found) const;
    bool HasField(const std::string& key) const;
    // Sorted byte-wise and without duplicates.
    const std::vector<std::string>& GetFieldNames(bool includeBases) const;
    // The pointer fields with a getter and a setter (the references an object
    // of the class can hold), in the order of their names.
    const std::vector<const Reflection::Field*>& GetReferenceFields() const { return GetTables().referenceFields; }

    Attribute* GetAttribute(const TypeInfo& attributeType, bool includeBases) const;
    std::vector<Attribute*> GetAttributes(const TypeInfo& attributeType, bool includeBases) const;
    Attribute* GetFieldAttribute(const std::string& key, const TypeInfo& attributeType) const;
    std::vector<Attribute*> GetFieldAttributes(const std::string& key, const TypeInfo& attributeType) const;

    // The default object registered for `type`; throws "unknown Default Value Objet ".
    Selka::Selka2Object* GetPrototype(const TypeInfo& type) const;

private:
    friend bool AddClassFields(const TypeInfo& type, Reflection::FieldMap& fields);

    // What the loads and saves ask of a class once per object, worked out
    // at the class's first such question, once, whichever thread asks: most
    // runs meet a few of the classes only.
    struct Tables {
        std::vector<std::string> ownFieldNames;
        std::vector<std::string> allFieldNames;
        std::vector<const Reflection::Field*> referenceFields;
    };

    template <class Visit>
    bool ForEachRecord(Visit&& visit) const;
    const Tables& GetTables() const;
    std::unique_ptr<Tables> BuildTables() const;
    // Start-up only, when a class gains fields: no other thread reads then.
    void ForgetTables();

    const ClassTypeRecord* record_;
    std::vector<const ClassTypeRecord*> bases_;
    mutable std::atomic<Tables*> tables_{nullptr};
};

// Registers a class; the containers are taken over. A second registration of
// the same type or name is ignored and its record discarded.
void RegisterClassTypeInfo(const TypeInfo& type, const char* name, Reflection::FieldMap& fields,
                           std::vector<TypeInfo>& baseTypes, std::vector<Attribute*>& attributes,
                           bool isInterface);

// Adds fields to a class registered before: the one way a registration made
// elsewhere extends a class's field map, since a second registration is
// ignored. A key the class has already keeps its field; the fields taken
// over are emptied from `fields`, the refused ones freed. Answers false, and
// adds nothing, for a class that is not registered. Start-up only, like
// every registration: lookups read the records without a lock afterwards.
bool AddClassFields(const TypeInfo& type, Reflection::FieldMap& fields);

// Throws "unknown type~!!!! GetClassTypeInfo" for an unregistered class and
// "unknown type~!!!! ClassTypeInfo::constracor" when a listed base is not
// registered.
const ClassTypeInfo& GetClassTypeInfo(const TypeInfo& type);
// Never throws for an unknown class: found is false and the empty handle is
// returned. A missing base still throws.
const ClassTypeInfo& GetClassTypeInfo(const TypeInfo& type, bool& found);

// The registered class of that full type name, or the void type.
const TypeInfo& GetTypeInfoByName(const char* name);
inline const TypeInfo& GetTypeInfoByName(const std::string& name) { return GetTypeInfoByName(name.c_str()); }
std::string GetClassName(const TypeInfo& type);
std::vector<TypeInfo> GetDerivedTypeInfos(const TypeInfo& base);

// Throws "unknown Default Value Objet " when no prototype is registered.
Selka::Selka2Object* GetPrototype(const TypeInfo& type);

// Builds every class handle at once. Start-up calls it after the last
// registration; lookups from worker threads are read-only afterwards.
void BuildClassTypeInfoCache();

// Shutdown: frees every attribute of every class and field once and empties
// the class, name, prototype and handle registries.
void ClearClassTypeInfos();

// Grows with every registration of a class, field, prototype, enumeration,
// object creator or pointer casts and every emptying of those registries:
// what was worked out from them under another number may be stale.
unsigned long long GetRegistryGeneration();
void NoteRegistryChange();

} // namespace Qivx
