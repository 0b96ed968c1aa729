#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/objects/Selka2ValueType.h"

namespace Qivx {
class ClassTypeInfo;
namespace Reflection {
class Field;
}
namespace Selka {
class Selka2Object;
}
} // namespace Qivx

// The text form of every value that a field can hold: what project files,
// CSV imports and scripts read and write.
namespace Qivx::Selka::Selka2Converter {

// Reads the text as the field's value and stores it through the field's
// setter; true without a change when the field has no setter. Numbers that
// cannot be read store 0, a colour that cannot be read the empty colour. A
// uuid, time or enum text that cannot be read writes a line to the standard
// error stream and returns false, the field unchanged; so does a field of a
// type without a text form. A list element that is not a number throws
// std::invalid_argument or std::out_of_range, the field unchanged. An object
// reference becomes a new, unlinked placeholder object of the referenced
// class named by the text (the caller owns it); a placeholder that the field
// does not keep (its getter answers another object) is freed at once. An empty text stores null
// for a reference, no time for a time and an empty named-value list, as
// ToString writes them; a named-value text without a single item changes
// nothing.
bool Convert(Selka2Object* object, const Reflection::Field& field, const std::string& text);
// Convert for a field whose value type the caller knows (GetValueType of the
// field's type): plain decimal numbers, floating values, flags and texts are
// read straight from the view, every other text through a copy in `scratch`.
// The value stored is the one Convert stores, but for a number that does not
// fit the field's type: std::out_of_range is thrown and the field unchanged,
// where Convert would store 0.
bool ConvertText(Selka2Object* object, const Reflection::Field& field, ValueType type, std::string_view text,
                 std::string& scratch);
// The text of the field's current value, which Convert reads back.
std::string ToString(const Selka2Object* object, const Reflection::Field& field);
// The text that a reference to `target` is written with: its unique path,
// so that it leads back to it past same-named siblings, and never beginning
// with "//". Resolve it with FindObjectByUniquePath.
std::string GetReferencePathText(Selka2Object* target);
// The same text appended to `out`.
void AppendReferencePathText(Selka2Object* target, std::string& out);
// ToString of the class's field of that key; throws
// "ClassTypeInfo::GetField: unknown Field!!!" for a key the class lacks.
std::string FieldToString(const Selka2Object* object, const ClassTypeInfo& classRecord, const std::string& key);
// True when the object's value equals the value in the class's prototype
// object (which must exist: "unknown Default Value Objet " otherwise). A uuid
// field never counts as default, a time field whenever it holds no time, a
// floating field only with the very same number (-0 is not 0, NaN never).
bool IsDefaultValue(const Selka2Object* object, const ClassTypeInfo& classRecord, const Reflection::Field& field);

// Number texts with a fallback of 0 for a text without a number or with one
// out of range. Only "True", "true" and "TRUE" are true. `long` values are
// 32 bits wide; ParseUInt reads 32 bits, ParseUChar keeps the low 8.
bool ParseBool(const std::string& text);
int ParseInt(const std::string& text);
long ParseLong(const std::string& text);
unsigned int ParseUInt(const std::string& text);
unsigned char ParseUChar(const std::string& text);
long long ParseInt64(const std::string& text);
unsigned long long ParseUInt64(const std::string& text);
float ParseFloat(const std::string& text);
double ParseDouble(const std::string& text);

// List texts: the elements joined by "," without blanks or quoting (floats
// with 7 significant digits).
std::string JoinInts(const std::vector<int>& values);
std::string JoinFloats(const std::vector<float>& values);
std::string JoinStrings(const std::vector<std::string>& values);
// Split at every ","; empty pieces are skipped. A number that cannot be read
// throws std::invalid_argument or std::out_of_range and leaves `values`
// unchanged. False only when `values` is null.
bool SplitInts(const std::string& text, std::vector<int>* values);
bool SplitFloats(const std::string& text, std::vector<float>* values);
bool SplitStrings(const std::string& text, std::vector<std::string>* values);

} // namespace Qivx::Selka::Selka2Converter
