#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Reading the log folder's JSON files, which may hold anything: every
// member is checked for its kind before it is read. Parsing and writing stay
// in this file's source: the library's stack computes an offset on a null
// pointer on first use, which the sanitizer build refuses, so that one
// source is built without that check.
namespace Qivx::Zel2::Profiler::Json {

// Writes one JSON text.
class Writer {
public:
    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void StartObject();
    void EndObject();
    void StartArray();
    void EndArray();
    void Key(const char* name);
    void Uint(std::uint32_t value);
    void Uint64(std::uint64_t value);
    void Bool(bool value);
    void String(std::string_view text);
    std::string Text() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Parses without recursion (a hostile file nests deeply); false with a
// reason when the text is not JSON or its root is not an object.
bool ParseObject(std::string_view text, rapidjson::Document& document, std::string& reason);

// A book's file: an object of the given version with an array member of
// the given name, which is returned; null with a reason otherwise.
const rapidjson::Value* ParseVersionedList(std::string_view text, std::uint32_t version, const char* list,
                                           rapidjson::Document& document, std::string& reason);

// A member of `object` of the kind asked for; false (and `out` unchanged)
// when it is missing or of another kind.
bool Uint64(const rapidjson::Value& object, const char* name, std::uint64_t& out);
bool Uint32(const rapidjson::Value& object, const char* name, std::uint32_t& out);
bool Bool(const rapidjson::Value& object, const char* name, bool& out);
bool String(const rapidjson::Value& object, const char* name, std::string& out);
// The array member, or null.
const rapidjson::Value* Array(const rapidjson::Value& object, const char* name);

} // namespace Qivx::Zel2::Profiler::Json
