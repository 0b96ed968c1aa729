#include "framework/objects/Selka2FieldValue.h"

#include <cmath>
#include <limits>

#include "framework/objects/Selka2NumberText.h"
#include "framework/objects/Selka2Text.h"
#include "framework/utilities/SplitString.h"

namespace Qivx::Selka {

namespace {

std::string ValueText(float value)
{
    return FloatToString(value, 7);
}
std::string ValueText(double value)
{
    return DoubleToString(value, 15);
}
std::string ValueText(unsigned short value)
{
    return std::to_string(value);
}
std::string ValueText(bool value)
{
    return value ? "True" : "False";
}

template <class T>
bool ValuesEqual(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(a) || std::isnan(b))
            return std::isnan(a) && std::isnan(b);
        return std::fabs(a - b) <= std::numeric_limits<T>::epsilon();
    } else {
        return a == b;
    }
}

// A quote inside a key is written twice, so that the list splits where it
// should and the key reads back whole.
std::string QuotedKey(const std::string& key)
{
    std::string text = "\"";
    for (char c : key) {
        text += c;
        if (c == '"')
            text += '"';
    }
    return text + "\"";
}

// `"key"=value` with doubled quotes inside the key; false for any other form.
bool ParseQuotedItem(const std::string& text, std::string& key, std::string& value)
{
    if (text.empty() || text.front() != '"')
        return false;
    std::string quoted;
    std::size_t i = 1;
    for (; i < text.size(); ++i) {
        if (text[i] != '"') {
            quoted += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            quoted += '"';
            ++i;
        } else {
            break;
        }
    }
    if (i >= text.size())
        return false;
    std::size_t equals = text.find_first_not_of(' ', i + 1);
    if (equals == std::string::npos || text[equals] != '=')
        return false;
    key = quoted;
    value = text.substr(equals + 1);
    TrimToken(&value, " ");
    return true;
}

} // namespace

template <class T>
Selka2FieldValue<T>::Selka2FieldValue(std::string key, T value) : key(std::move(key)), value(value)
{
    StripLeadingCommas(&this->key);
}

template <class T>
std::string Selka2FieldValue<T>::ToString() const
{
    return QuotedKey(key) + "=" + ValueText(value);
}

template <class T>
bool operator==(const Selka2FieldValue<T>& a, const Selka2FieldValue<T>& b)
{
    return a.key == b.key && ValuesEqual(a.value, b.value);
}

template <class T>
std::string FieldValueListToString(const std::vector<Selka2FieldValue<T>>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += values[i].ToString();
    }
    return text;
}

void SplitFieldValueList(const std::string& text, std::vector<std::string>& items)
{
    items.clear();
    std::string current;
    bool inQuotes = false;
    for (char c : text) {
        if (c == '"')
            inQuotes = !inQuotes;
        if (c == ',' && !inQuotes) {
            items.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        items.push_back(std::move(current));
}

void ParseFieldValue(const std::string& item, std::string& key, std::string& value)
{
    std::string text = item;
    TrimToken(&text, " ");
    if (!text.empty() && text.front() == '{') {
        text.erase(0, 1);
        if (!text.empty() && text.back() == '}')
            text.pop_back();
    }
    if (ParseQuotedItem(text, key, value))
        return;
    // Older files wrote keys unescaped.
    std::vector<std::string> parts;
    SplitString(text, "=", parts, true);
    key.clear();
    value.clear();
    if (parts.size() == 2) {
        key = parts[0];
        value = parts[1];
    } else if (parts.size() == 1) {
        value = parts[0];
    }
    TrimToken(&key, " ");
    TrimToken(&key, "\"");
    TrimToken(&value, " ");
}

#define QIV_FIELD_VALUE_INSTANCE(T)                                                              \
    template struct Selka2FieldValue<T>;                                                         \
    template bool operator==(const Selka2FieldValue<T>& a, const Selka2FieldValue<T>& b);        \
    template std::string FieldValueListToString(const std::vector<Selka2FieldValue<T>>& values);
QIV_FIELD_VALUE_INSTANCE(float)
QIV_FIELD_VALUE_INSTANCE(double)
QIV_FIELD_VALUE_INSTANCE(unsigned short)
QIV_FIELD_VALUE_INSTANCE(bool)
#undef QIV_FIELD_VALUE_INSTANCE

} // namespace Qivx::Selka
