#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/reflection/Attribute.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx {

// One enumerator: its value, the name that files and scripts use, and its
// metadata (typically a translated display text). The enum registry owns the
// attributes.
struct EnumEntry {
    EnumEntry(int value, std::string name);
    EnumEntry(int value, std::string name, std::vector<Attribute*> attributes);

    int value;
    std::string name;
    std::vector<Attribute*> attributes;
};

// Entries keyed by their value, in ascending signed order.
using EnumEntries = std::map<int, EnumEntry>;

// The record of one registered enumeration. Enumerations stored in fields are
// read and written as `int`, so their underlying type must be int-sized.
class EnumTypeInfo {
public:
    EnumTypeInfo() = default;
    explicit EnumTypeInfo(EnumEntries entries) : entries_(std::move(entries)) {}

    // Throws "unknown type~!!!! EnumTypeInfo::GetEnumTypeInfo" for a type that
    // is not a registered enumeration. The record stays valid until
    // ClearEnumTypeInfos.
    static const EnumTypeInfo& GetEnumTypeInfo(const TypeInfo& type);
    // The record of a registered enumeration; null for any other type.
    static const EnumTypeInfo* FindEnumTypeInfo(const TypeInfo& type);

    // Throws "unknown type~!!!!  EnumTypeInfo::GetName" when the value has no entry.
    const std::string& GetName(int value) const;
    std::vector<int> GetValues() const;
    // The first attribute of the value whose own class is `attributeType`;
    // null when the value has no entry or no such attribute.
    Attribute* GetValueAttribute(int value, const TypeInfo& attributeType) const;
    const EnumEntries& GetEntries() const { return entries_; }

    // The name of the value, or an empty text when the value has no entry.
    // Throws "unknown type~!!!!  EnumTypeInfo::GetString" for an unregistered type.
    static std::string GetString(const TypeInfo& type, int value);
    // Names match exactly (case and blanks count); when two entries share a
    // name, the smaller value wins. Throws "unknown type~!!!!  EnumTypeInfo::GetValue"
    // for an unregistered type or an unknown name.
    static int GetValue(const TypeInfo& type, const std::string& name);
    static bool TryGetValue(const TypeInfo& type, const std::string& name, int& value);
    static bool HasName(const TypeInfo& type, const std::string& name);

private:
    friend void RegisterEnumTypeInfo(TypeInfo type, EnumEntries entries);
    friend void ClearEnumTypeInfos();

    const EnumEntry* FindByName(const std::string& name) const;

    EnumEntries entries_;
};

// The first registration of an enumeration stays; later ones are discarded
// with their entries (and their attributes).
void RegisterEnumTypeInfo(TypeInfo type, EnumEntries entries);

// Shutdown: frees every entry's attributes and empties the enum registry.
void ClearEnumTypeInfos();

} // namespace Qivx
