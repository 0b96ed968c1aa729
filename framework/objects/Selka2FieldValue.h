#pragma once

#include <string>
#include <type_traits>
#include <vector>

namespace Qivx::Selka {

// One named value of a list field: a key and a value of type float, double,
// unsigned short or bool.
template <class T>
struct Selka2FieldValue {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, unsigned short> ||
                      std::is_same_v<T, bool>,
                  "named values hold float, double, unsigned short or bool");

    Selka2FieldValue() = default;
    // Leading commas are removed from the key: a comma separates the pairs of
    // a list text.
    Selka2FieldValue(std::string key, T value);

    // "\"key\"=value", a quote inside the key doubled; floats with 7 and
    // doubles with 15 significant digits, booleans as True or False.
    std::string ToString() const;

    std::string key;
    T value{};
};

// Equal keys and values; float and double values also count as equal when
// both are NaN or when they differ by no more than the type's epsilon.
template <class T>
bool operator==(const Selka2FieldValue<T>& a, const Selka2FieldValue<T>& b);
template <class T>
bool operator!=(const Selka2FieldValue<T>& a, const Selka2FieldValue<T>& b)
{
    return !(a == b);
}

// The pairs' texts joined by ","; an empty list gives an empty text.
template <class T>
std::string FieldValueListToString(const std::vector<Selka2FieldValue<T>>& values);

// Splits a list text at the commas outside double quotes. Empty items between
// commas are kept; a trailing comma adds no item.
void SplitFieldValueList(const std::string& text, std::vector<std::string>& items);
// Reads one item, with or without braces, into its key (quotes removed) and
// its value text. A quoted key may hold doubled quotes, "=" and ",". Other
// items are read as older files wrote them: an item without "=" is a value
// without key; an item with more than one "=" gives an empty key and value.
void ParseFieldValue(const std::string& item, std::string& key, std::string& value);

} // namespace Qivx::Selka
