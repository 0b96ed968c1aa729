#include "profiler/core/JsonFields.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Qivx::Zel2::Profiler::Json {

namespace {

const rapidjson::Value* Member(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

} // namespace

bool ParseObject(std::string_view text, rapidjson::Document& document, std::string& reason)
{
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(text.data(), text.size());
    if (document.HasParseError()) {
        reason = std::string("not JSON (") + rapidjson::GetParseError_En(document.GetParseError()) + " at byte " +
                 std::to_string(document.GetErrorOffset()) + ")";
        return false;
    }
    if (!document.IsObject()) {
        reason = "not a JSON object";
        return false;
    }
    return true;
}

const rapidjson::Value* ParseVersionedList(std::string_view text, std::uint32_t version, const char* list,
                                           rapidjson::Document& document, std::string& reason)
{
    if (!ParseObject(text, document, reason))
        return nullptr;
    std::uint32_t found = 0;
    if (!Uint32(document, "version", found) || found != version) {
        reason = "no version " + std::to_string(version);
        return nullptr;
    }
    const rapidjson::Value* items = Array(document, list);
    if (items == nullptr)
        reason = std::string("no list of ") + list;
    return items;
}

bool Uint64(const rapidjson::Value& object, const char* name, std::uint64_t& out)
{
    const rapidjson::Value* value = Member(object, name);
    if (value == nullptr || !value->IsUint64())
        return false;
    out = value->GetUint64();
    return true;
}

bool Uint32(const rapidjson::Value& object, const char* name, std::uint32_t& out)
{
    const rapidjson::Value* value = Member(object, name);
    if (value == nullptr || !value->IsUint())
        return false;
    out = value->GetUint();
    return true;
}

bool Bool(const rapidjson::Value& object, const char* name, bool& out)
{
    const rapidjson::Value* value = Member(object, name);
    if (value == nullptr || !value->IsBool())
        return false;
    out = value->GetBool();
    return true;
}

bool String(const rapidjson::Value& object, const char* name, std::string& out)
{
    const rapidjson::Value* value = Member(object, name);
    if (value == nullptr || !value->IsString())
        return false;
    out.assign(value->GetString(), value->GetStringLength());
    return true;
}

const rapidjson::Value* Array(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value* value = Member(object, name);
    return value != nullptr && value->IsArray() ? value : nullptr;
}

struct Writer::State {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer{buffer};
};

Writer::Writer() : state_(std::make_unique<State>()) {}
Writer::~Writer() = default;
void Writer::StartObject() { state_->writer.StartObject(); }
void Writer::EndObject() { state_->writer.EndObject(); }
void Writer::StartArray() { state_->writer.StartArray(); }
void Writer::EndArray() { state_->writer.EndArray(); }
void Writer::Key(const char* name) { state_->writer.Key(name); }
void Writer::Uint(std::uint32_t value) { state_->writer.Uint(value); }
void Writer::Uint64(std::uint64_t value) { state_->writer.Uint64(value); }
void Writer::Bool(bool value) { state_->writer.Bool(value); }
void Writer::String(std::string_view text)
{
    state_->writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}
std::string Writer::Text() const { return {state_->buffer.GetString(), state_->buffer.GetSize()}; }

} // namespace Qivx::Zel2::Profiler::Json
