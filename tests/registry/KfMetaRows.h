#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/TypeInfo.h"
#include "tests/support/TreeBuilder.h"

namespace Qivx::Selka {
class Selka2Object;
}

// Reads a class's registration back from the registry as rows and texts, so
// that a test states the class's field table and class attributes row by row.
namespace QivTest::MetaRows {

enum class Storage {
    NotSaved,
    Saved,
    SavedOmitDefault,
    OmitDefault,
    // A computed field: no setter, never saved.
    GetterOnly,
};

struct FieldRow {
    const char* key;
    Qivx::TypeInfo type;
    Storage storage;
    // The category's display text; null for a field without attributes.
    const char* category = nullptr;
    // Order, width and value type of the display attribute.
    std::array<int, 3> display{};
    const char* name = "";
    const char* description = "";
    bool displayFlag = false;
    // The field's own editor as DescribeEditor words it; null for none.
    const char* editor = nullptr;
    // The effective editor (the field's own, else its value type's) as
    // DescribeRange words it.
    const char* range = "-";
};

// The class's own field map holds exactly the rows' keys, and each key finds
// the class's own field with the row's type, flags and attributes, in the
// order category, display, editor.
void ExpectOwnFields(const Qivx::TypeInfo& type, const std::vector<FieldRow>& rows);

// "kind \"format\" option max..min step decimals [second max..min value] rw|read-only".
std::string DescribeEditor(const Qivx::Attribute& editor);

// The bounds of the field's effective editor, "min..max" (or "-" without a
// range), followed by " read-only" when edits are refused.
std::string DescribeRange(const Qivx::TypeInfo& type, const std::string& key);

// One text per class attribute, in order: "DragDrop 31", "CategoryDisplay 18",
// "Create KfOoTavenGraph \"\" kind=-1 group=0 limit=-1 true false", ...
std::vector<std::string> DescribeClassAttributes(const Qivx::TypeInfo& type);

// One text per member, ascending by value: "0 Manual \"Off\"" (no text part
// for a member without display text).
std::vector<std::string> DescribeEnum(const Qivx::TypeInfo& enumType);

// The short class names of the types: the type name without its namespace.
std::vector<std::string> ShortClassNames(const std::vector<Qivx::TypeInfo>& types);

// The shared enum tables have a start-up step of their own. Until it lists
// E, an empty table lets E's fields be written and read as numbers; a table
// registered at start-up stays, since the first table of a type wins.
template <class E>
void EnsureEnumTable()
{
    Qivx::RegisterEnumTypeInfo(Qivx::TypeInfoOf<E>(), {});
}

// Tests of registered classes: the start-up registration once, and the
// shared enumerations that the TAVEN classes' fields use.
class KfMetaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
};

// A project file holding the object elements inside one object tree.
std::string ProjectFile(const std::string& elements);

// A project file read by the project-file reader. Frees the tree and the
// reference placeholders its fields hold.
class ReadFile {
public:
    explicit ReadFile(const std::string& fileText);
    ~ReadFile();
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    // The first object of the tree; null when the file was not read.
    Qivx::Selka::Selka2Object* Top() const;
    // What the reader reported on the error stream.
    const std::string& Reports() const { return reports_; }

private:
    OwnedTree root_;
    std::string reports_;
};

// The object and its subtree as the project-file writer writes them.
std::string WrittenFile(Qivx::Selka::Selka2Object* object);

// The attributes of the object's own element as the project-file writer
// writes it, from "<Selka " to the end of its start tag.
std::string WrittenElement(Qivx::Selka::Selka2Object* object);

} // namespace QivTest::MetaRows
