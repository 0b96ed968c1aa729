#include "script/KfApiJson.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace Qivx::Zel2::QivKestoForge::KfApi {

namespace {

using Tree = KfApiJsonTree;
using Kind = KfApiJsonTree::Kind;

// Bytes a string takes as they are: printable ASCII but the quotation mark
// and the backslash.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
    std::array<bool, 256> plain{};
    for (std::size_t byte = 0x20; byte < 0x80; ++byte)
        plain[byte] = byte != '"' && byte != '\\';
    return plain;
}();
// Members and elements of a request, with room to spare.
constexpr std::size_t kUsualItems = 16;

// Collects the members and elements of the containers being read; a
// container's own run is appended when it is complete, after those of the
// containers inside it.
class TreeBuilder {
public:
    explicit TreeBuilder(Tree& tree) : tree_(tree) { pendingMembers_.reserve(kUsualItems); }

    std::size_t BeginObject() const { return pendingMembers_.size(); }
    void AddMember(const Tree::Member& member) { pendingMembers_.push_back(member); }
    // False when two members have one key.
    bool EndObjectSorted(std::size_t begin, Tree::Value& object)
    {
        const auto first = pendingMembers_.begin() + static_cast<std::ptrdiff_t>(begin);
        std::sort(first, pendingMembers_.end(), [this](const Tree::Member& a, const Tree::Member& b) {
            return Key(a) < Key(b);
        });
        const auto repeated = std::adjacent_find(first, pendingMembers_.end(),
                                                 [this](const Tree::Member& a, const Tree::Member& b) {
                                                     return Key(a) == Key(b);
                                                 });
        if (repeated != pendingMembers_.end())
            return false;
        EndObject(begin, object);
        return true;
    }
    void EndObject(std::size_t begin, Tree::Value& object)
    {
        object = Close(Kind::Object, pendingMembers_, begin, tree_.members);
    }

    std::size_t BeginArray() const { return pendingElements_.size(); }
    void AddElement(const Tree::Value& element) { pendingElements_.push_back(element); }
    void EndArray(std::size_t begin, Tree::Value& array)
    {
        array = Close(Kind::Array, pendingElements_, begin, tree_.elements);
    }

    // Appends the text; its place in the tree.
    Tree::Value AddText(std::string_view text)
    {
        const auto first = static_cast<std::uint32_t>(tree_.text.size());
        tree_.text.append(text);
        return {Kind::String, first, static_cast<std::uint32_t>(text.size())};
    }

private:
    std::string_view Key(const Tree::Member& member) const { return tree_.Text(member.keyFirst, member.keyCount); }

    template <class Item>
    static Tree::Value Close(Kind kind, std::vector<Item>& pending, std::size_t begin, std::vector<Item>& run)
    {
        const Tree::Value value{kind, static_cast<std::uint32_t>(run.size()),
                                static_cast<std::uint32_t>(pending.size() - begin)};
        run.insert(run.end(), pending.begin() + static_cast<std::ptrdiff_t>(begin), pending.end());
        pending.resize(begin);
        return value;
    }

    Tree& tree_;
    std::vector<Tree::Member> pendingMembers_;
    std::vector<Tree::Value> pendingElements_;
};

// What QJsonDocument gives, made into a tree: each text as its toString()
// in UTF-8, the members in the object's own order.
class QtTreeReader {
public:
    explicit QtTreeReader(Tree& tree) : builder_(tree) {}

    Tree::Value Object(const QJsonObject& object)
    {
        const std::size_t begin = builder_.BeginObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString key = it.key();
            const Tree::Value keyText = builder_.AddText(key.toStdString());
            Tree::Member member{keyText.first, keyText.count, key.isValidUtf16(), Value(it.value())};
            builder_.AddMember(member);
        }
        Tree::Value value;
        builder_.EndObject(begin, value);
        return value;
    }

private:
    Tree::Value Value(const QJsonValue& value)
    {
        if (value.isString())
            return builder_.AddText(value.toString().toStdString());
        if (value.isObject())
            return Object(value.toObject());
        if (!value.isArray())
            return {};
        const std::size_t begin = builder_.BeginArray();
        for (const QJsonValue& element : value.toArray())
            builder_.AddElement(Value(element));
        Tree::Value array;
        builder_.EndArray(begin, array);
        return array;
    }

    TreeBuilder builder_;
};

// Plain JSON in one pass: objects with ASCII keys, each once; strings of
// valid UTF-8 without U+FEFF, with the short escapes and \u escapes of
// characters other than NUL and surrogates; numbers without exponents of at most 17 digits
// before and after the point; true, false and null; at most 64 levels; space,
// tab, line feed and carriage return between them. Anything else makes it
// give up, and QJsonDocument reads the text instead.
class PlainJsonReader {
public:
    PlainJsonReader(std::string_view text, Tree& tree)
        : at_(text.data()), end_(text.data() + text.size()), tree_(tree), builder_(tree)
    {
        // Texts never grow when read: the text's room is what they take.
        tree_.text.resize(text.size());
        out_ = tree_.text.data();
        tree_.members.reserve(kUsualItems);
    }

    bool ReadDocument(Tree::Value& object)
    {
        SkipSpace();
        const bool read = ReadObject(object, 0);
        tree_.text.resize(static_cast<std::size_t>(out_ - tree_.text.data()));
        if (!read)
            return false;
        SkipSpace();
        return at_ == end_;
    }

private:
    static constexpr int kDeepest = 64;
    static constexpr int kLongestDigits = 17;

    void SkipSpace()
    {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r'))
            ++at_;
    }
    bool Take(char c)
    {
        if (at_ == end_ || *at_ != c)
            return false;
        ++at_;
        return true;
    }

    bool ReadValue(Tree::Value& value, int depth)
    {
        if (at_ == end_)
            return false;
        switch (*at_) {
        case '{':
            return ReadObject(value, depth + 1);
        case '[':
            return ReadArray(value, depth + 1);
        case '"': {
            bool ascii = true;
            return ReadString(value, ascii);
        }
        case 't':
            return ReadWord("true", value);
        case 'f':
            return ReadWord("false", value);
        case 'n':
            return ReadWord("null", value);
        default:
            return ReadNumber(value);
        }
    }

    // The items between a container's brackets, separated by commas; the
    // opening bracket is taken.
    template <class ReadItem>
    bool ReadItems(char close, ReadItem readItem)
    {
        SkipSpace();
        if (Take(close))
            return true;
        while (true) {
            if (!readItem())
                return false;
            SkipSpace();
            if (Take(close))
                return true;
            if (!Take(','))
                return false;
            SkipSpace();
        }
    }

    bool ReadObject(Tree::Value& object, int depth)
    {
        if (depth > kDeepest || !Take('{'))
            return false;
        const std::size_t begin = builder_.BeginObject();
        const bool read = ReadItems('}', [&] {
            Tree::Value key;
            bool ascii = true;
            if (!ReadString(key, ascii) || !ascii)
                return false;
            SkipSpace();
            if (!Take(':'))
                return false;
            SkipSpace();
            Tree::Member member{key.first, key.count, true, {}};
            if (!ReadValue(member.value, depth))
                return false;
            builder_.AddMember(member);
            return true;
        });
        return read && builder_.EndObjectSorted(begin, object);
    }

    bool ReadArray(Tree::Value& array, int depth)
    {
        if (depth > kDeepest || !Take('['))
            return false;
        const std::size_t begin = builder_.BeginArray();
        const bool read = ReadItems(']', [&] {
            Tree::Value element;
            if (!ReadValue(element, depth))
                return false;
            builder_.AddElement(element);
            return true;
        });
        if (read)
            builder_.EndArray(begin, array);
        return read;
    }

    bool ReadWord(const char* word, Tree::Value& value)
    {
        const std::size_t size = std::strlen(word);
        if (static_cast<std::size_t>(end_ - at_) < size || std::memcmp(at_, word, size) != 0)
            return false;
        at_ += size;
        value = {};
        return true;
    }

    std::size_t TakeDigits()
    {
        const char* begin = at_;
        while (at_ < end_ && *at_ >= '0' && *at_ <= '9')
            ++at_;
        return static_cast<std::size_t>(at_ - begin);
    }

    bool ReadNumber(Tree::Value& value)
    {
        Take('-');
        if (at_ == end_ || *at_ < '0' || *at_ > '9')
            return false;
        const bool zero = *at_ == '0';
        const std::size_t digits = TakeDigits();
        if ((zero && digits != 1) || digits > kLongestDigits)
            return false;
        if (Take('.')) {
            const std::size_t decimals = TakeDigits();
            if (decimals == 0 || decimals > kLongestDigits)
                return false;
        }
        if (at_ < end_ && (*at_ == 'e' || *at_ == 'E'))
            return false;
        value = {};
        return true;
    }

    // The bytes of one UTF-8 character that starts at `at_`, when it is a
    // valid one of more than a byte other than U+FEFF; 0 otherwise. Qt drops
    // a U+FEFF that begins a run of a string's bytes, so that one is left to it.
    std::size_t MultiByteCharacter() const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(at_);
        const std::size_t left = static_cast<std::size_t>(end_ - at_);
        const auto follows = [&](std::size_t i, unsigned char low, unsigned char high) {
            return i < left && bytes[i] >= low && bytes[i] <= high;
        };
        const unsigned char lead = bytes[0];
        if (lead >= 0xC2 && lead <= 0xDF)
            return follows(1, 0x80, 0xBF) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            const bool byteOrderMark = lead == 0xEF && left >= 3 && bytes[1] == 0xBB && bytes[2] == 0xBF;
            return follows(1, low, high) && follows(2, 0x80, 0xBF) && !byteOrderMark ? 3 : 0;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            return follows(1, low, high) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    bool ReadEscape(bool& ascii)
    {
        if (at_ == end_)
            return false;
        const char c = *at_++;
        const char* shortForms = "\"\"\\\\//b\bf\fn\nr\rt\t";
        for (const char* form = shortForms; *form; form += 2)
            if (c == form[0]) {
                *out_++ = form[1];
                return true;
            }
        if (c != 'u' || end_ - at_ < 4)
            return false;
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char digit = *at_++;
            code <<= 4;
            if (digit >= '0' && digit <= '9')
                code |= static_cast<unsigned>(digit - '0');
            else if (digit >= 'a' && digit <= 'f')
                code |= static_cast<unsigned>(digit - 'a' + 10);
            else if (digit >= 'A' && digit <= 'F')
                code |= static_cast<unsigned>(digit - 'A' + 10);
            else
                return false;
        }
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (code < 0x80) {
            *out_++ = static_cast<char>(code);
            return true;
        }
        ascii = false;
        if (code < 0x800) {
            *out_++ = static_cast<char>(0xC0 | (code >> 6));
        } else {
            *out_++ = static_cast<char>(0xE0 | (code >> 12));
            *out_++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        *out_++ = static_cast<char>(0x80 | (code & 0x3F));
        return true;
    }

    bool ReadString(Tree::Value& value, bool& ascii)
    {
        if (!Take('"'))
            return false;
        char* const begin = out_;
        while (true) {
            const char* at = at_;
            char* out = out_;
            while (at < end_ && kPlainStringBytes[static_cast<unsigned char>(*at)])
                *out++ = *at++;
            at_ = at;
            out_ = out;
            if (at_ == end_)
                return false;
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                ++at_;
                break;
            }
            if (c == '\\') {
                ++at_;
                if (!ReadEscape(ascii))
                    return false;
                continue;
            }
            const std::size_t size = c >= 0x80 ? MultiByteCharacter() : 0;
            if (size == 0)
                return false;
            std::memcpy(out_, at_, size);
            out_ += size;
            at_ += size;
            ascii = false;
        }
        value = {Kind::String, static_cast<std::uint32_t>(begin - tree_.text.data()),
                 static_cast<std::uint32_t>(out_ - begin)};
        return true;
    }

    const char* at_;
    const char* end_;
    Tree& tree_;
    TreeBuilder builder_;
    // Where the next byte of a text goes in the tree's text.
    char* out_ = nullptr;
};

// A tree to read a text into: the last one read on this thread once nothing
// holds it any more, so that a request's text takes no allocation.
std::shared_ptr<Tree> FreshTree()
{
    // A large text's tree is let go rather than kept.
    constexpr std::size_t kKeptBytes = 64 * 1024;
    thread_local std::shared_ptr<Tree> last;
    if (last && last.use_count() == 1 && last->text.capacity() <= kKeptBytes &&
        (last->members.capacity() + last->elements.capacity()) * sizeof(Tree::Member) <= kKeptBytes) {
        last->text.clear();
        last->members.clear();
        last->elements.clear();
        return last;
    }
    last = std::make_shared<Tree>();
    return last;
}

} // namespace

KfApiJsonObject::KfApiJsonObject(const QJsonObject& object)
{
    auto tree = std::make_shared<Tree>();
    const Tree::Value value = QtTreeReader(*tree).Object(object);
    *this = KfApiJsonObject(std::move(tree), value);
}

KfApiJsonObject::KfApiJsonObject(std::shared_ptr<const KfApiJsonTree> tree, const KfApiJsonTree::Value& object)
{
    if (!tree || object.kind != Kind::Object || object.count == 0)
        return;
    tree_ = std::move(tree);
    first_ = object.first;
    count_ = object.count;
}

std::string_view KfApiJsonObject::GetKey(std::size_t index) const
{
    const Tree::Member& member = tree_->members[first_ + index];
    return tree_->Text(member.keyFirst, member.keyCount);
}

const KfApiJsonTree::Value& KfApiJsonObject::GetValue(std::size_t index) const
{
    return tree_->members[first_ + index].value;
}

const KfApiJsonTree::Value* KfApiJsonObject::Find(std::string_view key) const
{
    for (std::uint32_t i = 0; i < count_; ++i) {
        const Tree::Member& member = tree_->members[first_ + i];
        if (member.matchable && tree_->Text(member.keyFirst, member.keyCount) == key)
            return &member.value;
    }
    return nullptr;
}

std::string KfApiJsonObject::TextOf(const KfApiJsonTree::Value& value) const
{
    return value.kind == Kind::String ? std::string(tree_->Text(value.first, value.count)) : std::string();
}

KfApiJsonObject KfApiJsonObject::ObjectOf(const KfApiJsonTree::Value& value) const
{
    return KfApiJsonObject(tree_, value);
}

std::string GetJsonString(const KfApiJsonObject& object, std::string_view key)
{
    const KfApiJsonTree::Value* value = object.Find(key);
    return value ? object.TextOf(*value) : std::string();
}

std::vector<std::string> GetJsonStringList(const KfApiJsonObject& object, std::string_view key)
{
    std::vector<std::string> list;
    const KfApiJsonTree::Value* value = object.Find(key);
    if (!value || value->kind != Kind::Array)
        return list;
    list.reserve(value->count);
    for (std::uint32_t i = 0; i < value->count; ++i)
        list.push_back(object.TextOf(object.GetTree()->elements[value->first + i]));
    return list;
}

std::vector<std::pair<std::string, std::string>> GetJsonStringMap(const KfApiJsonObject& object,
                                                                  std::string_view key)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    const KfApiJsonTree::Value* value = object.Find(key);
    if (!value || value->kind != Kind::Object)
        return pairs;
    const KfApiJsonObject members = object.ObjectOf(*value);
    for (std::size_t i = 0; i < members.GetSize(); ++i)
        pairs.emplace_back(std::string(members.GetKey(i)), members.TextOf(members.GetValue(i)));
    return pairs;
}

KfApiJsonObject GetJsonObject(const KfApiJsonObject& object, std::string_view key)
{
    const KfApiJsonTree::Value* value = object.Find(key);
    return value ? object.ObjectOf(*value) : KfApiJsonObject();
}

namespace {

void DescribeObject(const KfApiJsonObject& object, std::string& out);

// A text behind its length, so that no text can pass for the marks around it.
void AppendCounted(std::string_view text, std::string& out)
{
    out += '"';
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

void Describe(const KfApiJsonObject& owner, const KfApiJsonTree::Value& value, std::string& out)
{
    switch (value.kind) {
    case Kind::String:
        AppendCounted(owner.TextOf(value), out);
        break;
    case Kind::Object:
        DescribeObject(owner.ObjectOf(value), out);
        break;
    case Kind::Array:
        out += '[';
        for (std::uint32_t i = 0; i < value.count; ++i) {
            Describe(owner, owner.GetTree()->elements[value.first + i], out);
        }
        out += ']';
        break;
    case Kind::Other:
        out += '#';
        break;
    }
}

void DescribeObject(const KfApiJsonObject& object, std::string& out)
{
    out += '{';
    for (std::size_t i = 0; i < object.GetSize(); ++i) {
        AppendCounted(object.GetKey(i), out);
        Describe(object, object.GetValue(i), out);
    }
    out += '}';
}

} // namespace

std::string DescribeJsonObject(const KfApiJsonObject& object)
{
    std::string text;
    DescribeObject(object, text);
    return text;
}

KfApiJsonObject ParseJsonObject(const char* text)
{
    if (!text)
        return {};
    const std::string_view bytes(text, std::strlen(text));
    std::shared_ptr<Tree> tree = FreshTree();
    Tree::Value object;
    if (PlainJsonReader(bytes, *tree).ReadDocument(object))
        return KfApiJsonObject(std::move(tree), object);
    return KfApiJsonObject(
        QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()))).object());
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
