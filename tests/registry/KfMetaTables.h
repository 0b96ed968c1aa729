#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/reflection/TypeInfo.h"
#include "tests/support/TreeBuilder.h"

namespace Qivx::Selka {
class Selka2Object;
}

// A class's registration read back from the registry as rows and texts, so
// that a test states the class's field table, class attributes and enum
// members row by row.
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
// A computed field: no setter, never saved.
inline constexpr FieldFlags kGetterOnly{false, false, false};

// One field as its class registers it. A row of only key, type and flags is
// a field without attributes.
struct FieldRow {
    std::string key;
    Qivx::TypeInfo type;
    FieldFlags flags;
    // The category's display text; "-" for none.
    std::string category = "-";
    // Order, width and value type of the display attribute; empty for none.
    std::vector<int> display = {};
    std::string name = "";
    std::string description = "";
    // The bounds of the field's effective editor (its own, else its value
    // type's) as an edit must respect them, "minimum .. maximum", or "-"
    // without a range; then " from minimum..maximum" as the editor states
    // them where the range has moved a bound, and " read-only" when edits
    // are refused.
    std::string range = "-";
    // What the field carries besides the category and the display that lead
    // its attributes, in order: "DisplayFlag" for a set display flag, then
    // each further attribute in words, such as
    // "Editor 6 \"{0:F3}\" true 1..0 0.01 3 [1..0 0] rw" (kind, format, option,
    // maximum..minimum, step, decimals, the second range where there is one,
    // rw or read-only) or "EnumDisplay 0 [0 3 4]". A misplaced category or
    // display shows here too, as "Category \"Fade\"" or "Display \"Fade Time\"".
    std::vector<std::string> other = {};
};

// The class's own field map holds exactly the expected keys, each key finds
// the class's own field, and each field matches its row column by column.
void ExpectOwnFields(const Qivx::TypeInfo& type, const std::vector<FieldRow>& expected);

// One field in the compact form: key, value type, flags, and the edit range
// as in FieldRow::range. Display names and descriptions are data a test need
// not copy; ExpectOwnFields checks them where a test wants them all.
struct KeyRow {
    std::string key;
    Qivx::TypeInfo type;
    FieldFlags flags;
    std::string range = "-";
};

// The class's own field map holds exactly the expected keys, each with its
// value type, flags and edit range.
void ExpectOwnKeys(const Qivx::TypeInfo& type, const std::vector<KeyRow>& expected);

// The classes the class's create entries offer, in order, by short name.
std::vector<std::string> CreateEntries(const Qivx::TypeInfo& type);

// One text per class attribute, in order: "LocalizeText \"BusMap\"",
// "ObjectDisplay 88 100 \"BusMap\" \"\"", "DragDrop 66", "ListDisplay KfOoBusMap",
// "LinkedField 2 KfOoCueSheet false [BusMap] 1 0", "CategoryDisplay 20",
// "Create KfOoBusMap \"Create BusMap\" kind=-1 group=1 limit=-1 true true",
// "PreviewCreate 0" (and PreviewDelete, PreviewMove, PreviewParamChange).
// A create command with members beyond these ends in " (and more)"; a text
// built from a list of locale texts is followed by " of N locale texts".
std::vector<std::string> DescribeClassAttributes(const Qivx::TypeInfo& type);

// One text per member, ascending by value: "0 Manual \"Off\"" (no text part
// for a member without display text).
std::vector<std::string> DescribeEnum(const Qivx::TypeInfo& enumType);

// The short class names of the types: the type name without its namespace.
std::vector<std::string> ShortClassNames(const std::vector<Qivx::TypeInfo>& types);

// Tests of registered classes: the start-up registration once per program.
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

// Whether the element written has an attribute of that key.
bool WritesAttribute(const std::string& element, const std::string& key);

// The attributes of the object's own element as the project-file writer
// writes it, from "<Selka " to the end of its start tag.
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

// Tests that run over a table of classes.
class KfMetaClassTest : public KfMetaTest, public ::testing::WithParamInterface<MetaClassCase> {};

// Name, creation by type name, interface flag, base types, class attributes
// in order and the table of the class's own fields.
void ExpectRegistrationMatches(const MetaClassCase& c);
// Each own field with a range accepts its bounds and refuses a value beyond
// either of them.
void ExpectRangesRefuseValuesOutside(const MetaClassCase& c);
// A filled object reads back equal; its own saved fields are in the file and
// no unsaved or getter-only field is.
void ExpectSavedFieldsReadBack(const MetaClassCase& c);

} // namespace QivTest
