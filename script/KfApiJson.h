#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QJsonObject>

// Readers of a request's arguments. Every value a command reads is a JSON
// string: a number, boolean, array or object where a text is read reads as
// the empty text, which commands treat as a missing argument.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// The member's text as UTF-8; empty when absent or not a string.
std::string GetJsonString(const QJsonObject& object, std::string_view key);
// Each element's text (non-strings kept in place as empty texts) when the
// member is an array, else an empty list.
std::vector<std::string> GetJsonStringList(const QJsonObject& object, std::string_view key);
// One (key, text) pair per member, sorted by key, when the member is an
// object, else an empty list.
std::vector<std::pair<std::string, std::string>> GetJsonStringMap(const QJsonObject& object, std::string_view key);
// The member when it is an object, else an empty object.
QJsonObject GetJsonObject(const QJsonObject& object, std::string_view key);
// The object of a JSON text; empty when the text is not a JSON object.
QJsonObject ParseJsonObject(const char* text);

} // namespace Qivx::Zel2::QivKestoForge::KfApi
