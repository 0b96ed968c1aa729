#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QJsonObject;

// Readers of a request's arguments. Every value a command reads is a JSON
// string: a number, boolean, array or object where a text is read reads as
// the empty text, which commands treat as a missing argument.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// The values of one JSON text, read once: texts as UTF-8, objects and
// arrays as runs of their members and elements.
struct KfApiJsonTree {
    enum class Kind : std::uint8_t { Other, String, Object, Array };
    // A string's bytes in `text`, an object's run of `members` or an
    // array's run of `elements`.
    struct Value {
        Kind kind = Kind::Other;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    struct Member {
        std::uint32_t keyFirst = 0;
        std::uint32_t keyCount = 0;
        // False for a key that no text names (one with a broken UTF-16
        // surrogate, which only an object made with Qt can hold).
        bool matchable = true;
        Value value;
    };

    std::string_view Text(std::uint32_t first, std::uint32_t count) const
    {
        return std::string_view(text).substr(first, count);
    }

    std::string text;
    std::vector<Member> members;
    std::vector<Value> elements;
};

// A JSON object as the commands read it. Its members come in the order of
// QJsonObject's keys (sorted); copies share the tree, so passing one on costs
// no more than a pointer.
class KfApiJsonObject {
public:
    KfApiJsonObject() = default;
    // The same object, for callers that build theirs with Qt.
    KfApiJsonObject(const QJsonObject& object); // NOLINT(google-explicit-constructor)
    KfApiJsonObject(std::shared_ptr<const KfApiJsonTree> tree, const KfApiJsonTree::Value& object);

    bool IsEmpty() const { return count_ == 0; }
    std::size_t GetSize() const { return count_; }
    std::string_view GetKey(std::size_t index) const;
    const KfApiJsonTree::Value& GetValue(std::size_t index) const;
    // The member's value; null when there is none.
    const KfApiJsonTree::Value* Find(std::string_view key) const;
    // A string's text; empty for any other value.
    std::string TextOf(const KfApiJsonTree::Value& value) const;
    // An object value as an object; empty for any other value.
    KfApiJsonObject ObjectOf(const KfApiJsonTree::Value& value) const;
    const KfApiJsonTree* GetTree() const { return tree_.get(); }

private:
    std::shared_ptr<const KfApiJsonTree> tree_;
    std::uint32_t first_ = 0;
    std::uint32_t count_ = 0;
};

// The member's text as UTF-8; empty when absent or not a string.
std::string GetJsonString(const KfApiJsonObject& object, std::string_view key);
// Each element's text (non-strings kept in place as empty texts) when the
// member is an array, else an empty list.
std::vector<std::string> GetJsonStringList(const KfApiJsonObject& object, std::string_view key);
// One (key, text) pair per member, sorted by key, when the member is an
// object, else an empty list.
std::vector<std::pair<std::string, std::string>> GetJsonStringMap(const KfApiJsonObject& object,
                                                                  std::string_view key);
// The member when it is an object, else an empty object.
KfApiJsonObject GetJsonObject(const KfApiJsonObject& object, std::string_view key);
// The object of a JSON text; empty when the text is not a JSON object. The
// text is read as QJsonDocument reads it: plain JSON, the kind requests are
// made of, is read here in one pass; whatever else (a byte order mark,
// numbers with exponents, escaped surrogates, repeated keys, broken
// UTF-8, other escapes) is left to QJsonDocument, so that the result is
// always what it gives.
KfApiJsonObject ParseJsonObject(const char* text);
// The whole object as a text: each member's key, its value's kind and text,
// containers opened in place. Two objects read alike exactly when their
// texts are equal.
std::string DescribeJsonObject(const KfApiJsonObject& object);

} // namespace Qivx::Zel2::QivKestoForge::KfApi
