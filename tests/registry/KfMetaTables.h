#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx::Selka {
class Selka2Object;
}

// A class's registration read back from the registry in the columns of its
// field table, so that a test states the expected table row by row.
namespace QivTest {

struct FieldFlags {
    bool saved;
    bool omitIfDefault;
    bool settable;
};
inline constexpr FieldFlags kSaved{true, false, true};
inline constexpr FieldFlags kSavedOmit{true, true, true};
inline constexpr FieldFlags kNotSaved{false, false, true};
inline constexpr FieldFlags kOmitOnly{false, true, true};
inline constexpr FieldFlags kGetterOnly{false, false, false};

struct FieldRow {
    std::string key;
    Qivx::TypeInfo type;
    FieldFlags flags;
    // The category's display text; "-" for none.
    std::string category;
    // Order, width and value type of the display attribute; empty for none.
    std::vector<int> display;
    std::string name;
    std::string description;
    // "minimum .. maximum" of the field's effective editor; "-" without a range.
    std::string range;
    // Further attributes after the category and the display, described in
    // order ("Editor:...", "EnumDisplay:..."); a misplaced category or
    // display attribute shows here too.
    std::vector<std::string> other;

    bool operator==(const FieldRow& other) const;
};
void PrintTo(const FieldRow& row, std::ostream* out);

// The fields the class registers itself, by key.
std::vector<FieldRow> OwnFieldRows(const Qivx::ClassTypeInfo& classInfo);

// Compares the class's own fields with the expected table, row by row.
void ExpectFieldTable(const Qivx::ClassTypeInfo& classInfo, std::vector<FieldRow> expected);

// The class attributes in registration order: "Text:BusMap",
// "ObjectDisplay:88,100,BusMap,", "DragDrop:66", "List:KfOoCueSynthCue",
// "Link:2,KfOoCueSheet,false,BusMap,1,0", "Category:20", "Create:KfOoBusMap,Create BusMap,1,true,true",
// "PreviewCreate:0" (and PreviewDelete, PreviewMove, PreviewChange).
std::vector<std::string> DescribeClassAttributes(const Qivx::ClassTypeInfo& classInfo);

// The element of the top object in an object-tree file, up to its '>'.
std::string TopElement(const std::string& file);
bool WritesAttribute(const std::string& element, const std::string& key);

// The object's element as the project-file writer writes it.
std::string WrittenElement(Qivx::Selka::Selka2Object* object);

// One class as its registration must leave it.
struct MetaClassCase {
    // The test's name.
    const char* label;
    Qivx::TypeInfo type;
    // The serialized type name that creates the class.
    const char* typeName;
    std::vector<Qivx::TypeInfo> bases;
    std::vector<std::string> classAttributes;
    std::vector<FieldRow> fields;
    // Gives every saved field of the class a value other than the prototype's,
    // but those in `leftUnset`. `root` holds the object and whatever its
    // references point to.
    std::function<void(Qivx::Selka::Selka2Object* object, Qivx::Selka::Selka2Object* root)> fill;
    std::vector<std::string> leftUnset = {};
};
std::string CaseName(const ::testing::TestParamInfo<MetaClassCase>& info);
void PrintTo(const MetaClassCase& c, std::ostream* out);

// Name, creation by type name, interface flag, base types, class attributes
// in order and the table of the class's own fields.
void ExpectRegistrationMatches(const MetaClassCase& c);
// Each own field with a range accepts its bounds and refuses a value beyond
// either of them.
void ExpectRangesRefuseValuesOutside(const MetaClassCase& c);
// A filled object reads back equal; its own saved fields are in the file and
// no unsaved or getter-only field is.
void ExpectSavedFieldsReadBack(const MetaClassCase& c);

// The shared enum tables are the start-up enum lists' to register. Where this
// build has no table for E yet, registers the members a test needs; a table
// that exists stays as it is.
template <class E>
void EnsureEnumTable(const std::vector<std::pair<int, const char*>>& members)
{
    try {
        Qivx::EnumTypeInfo::GetEnumTypeInfo(Qivx::TypeInfoOf<E>());
        return;
    } catch (const Qivx::FrameworkError&) {
    }
    Qivx::EnumEntries entries;
    for (const auto& [value, name] : members)
        entries.emplace(value, Qivx::EnumEntry(value, name));
    Qivx::RegisterEnumTypeInfo(Qivx::TypeInfoOf<E>(), std::move(entries));
}

} // namespace QivTest
