#include "framework/xml/Selka2XmlDeSerializer.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2UndoSuspension.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/reflection/Field.h"
#include "framework/xml/XmlDocument.h"
#include "framework/xml/XmlElementTree.h"

namespace Qivx::Selka {

namespace {

constexpr std::string_view kNameKey = "SelkaName";
constexpr std::string_view kTypeKey = "SelkaType";

void Report(const std::string& message)
{
    std::cerr << message << std::endl;
}

std::string_view ValueOf(const std::vector<std::pair<std::string_view, std::string_view>>& attributes,
                         std::string_view key)
{
    for (const auto& attribute : attributes) {
        if (attribute.first == key)
            return attribute.second;
    }
    return std::string_view();
}

// Names mostly differ in their first character: that decides without a
// call to compare the rest.
int CompareNames(std::string_view a, std::string_view b)
{
    if (!a.empty() && !b.empty() && a.front() != b.front())
        return static_cast<unsigned char>(a.front()) < static_cast<unsigned char>(b.front()) ? -1 : 1;
    return a.compare(b);
}

// Sorted by name as a map would keep them, the first of a repeated name
// winning. Lists are short and mostly in order already, which suits an
// insertion sort; a list without a repeated name needs no second pass.
void SortAttributes(std::vector<std::pair<std::string_view, std::string_view>>& attributes)
{
    bool repeated = false;
    for (std::size_t i = 1; i < attributes.size(); ++i) {
        std::size_t j = i;
        for (; j > 0; --j) {
            const int order = CompareNames(attributes[j].first, attributes[j - 1].first);
            if (order > 0)
                break;
            if (order == 0) {
                repeated = true;
                break;
            }
            std::swap(attributes[j], attributes[j - 1]);
        }
    }
    if (repeated)
        attributes.erase(std::unique(attributes.begin(), attributes.end(),
                                     [](const auto& a, const auto& b) { return a.first == b.first; }),
                         attributes.end());
}

// The walk over a library document, through its wrappers.
struct DocumentWalk {
    using Node = XmlNode*;
    static constexpr Node kNone = nullptr;

    Node FirstChild(Node node) { return node->GetFirstChild(); }
    Node Next(Node node) { return node->GetNextSibling(); }
    void Prefetch(Node) {}
    std::string_view Name(Node node)
    {
        name = node->GetName();
        return name;
    }
    void ReadAttributes(Node node, std::vector<std::pair<std::string_view, std::string_view>>& out)
    {
        values.clear();
        for (XmlAttribute* attribute = node->GetFirstAttribute(); attribute; attribute = attribute->GetNextAttribute())
            values.emplace(attribute->GetName(), attribute->GetValue());
        out.clear();
        for (const auto& [key, value] : values)
            out.emplace_back(key, value);
    }

    std::string name;
    std::map<std::string, std::string> values;
};

// The walk over the compact tree of a plain file.
struct CompactWalk {
    using Node = int;
    static constexpr Node kNone = XmlElementTree::kNone;

    Node FirstChild(Node node) const { return tree.GetFirstChild(node); }
    Node Next(Node node) const { return tree.GetNextSibling(node); }
    std::string_view Name(Node node) const { return tree.GetName(node); }
    // The element's text, where its attributes' names and values lie: a
    // level's elements lie apart in the file, each after the subtree of the
    // one before, and would each be a miss while its object is made.
    void Prefetch(Node node) const
    {
        if (node == kNone)
            return;
        const char* text = tree.GetName(node).data();
        for (int line = 0; line < 4; ++line)
            __builtin_prefetch(text + 64 * line);
    }
    void ReadAttributes(Node node, std::vector<std::pair<std::string_view, std::string_view>>& out) const
    {
        out.clear();
        const std::size_t count = tree.GetAttributeCount(node);
        for (std::size_t i = 0; i < count; ++i) {
            const XmlElementTree::Attribute attribute = tree.GetAttribute(node, i);
            out.emplace_back(attribute.name, attribute.value);
        }
        SortAttributes(out);
    }

    const XmlElementTree& tree;
};

// The objects of one level belong to the reader until they are linked.
template <class Node>
struct PendingObjects {
    std::vector<std::pair<Node, Selka2Object*>> items;
    bool linked = false;
    ~PendingObjects()
    {
        if (!linked) {
            for (auto& item : items)
                DeleteTree(item.second);
        }
    }
};

} // namespace

class Selka2XmlDeSerializer::ClassKeys {
public:
    std::unordered_map<TypeInfo, std::shared_ptr<const KeyTable>, TypeInfoHash> keyTables;
    TextKeyTable<TypeName*> typeNames;
    std::deque<TypeName> typeNameEntries;

    // The tables that the readers of the process worked out while the
    // registries stayed as they are: a tool that reads file after file, each
    // with a reader of its own, finds a class's fields once. A table made
    // is never changed, so readers on several threads share it.
    struct Shared {
        std::mutex lock;
        unsigned long long generation = 0;
        std::unordered_map<TypeInfo, std::shared_ptr<const KeyTable>, TypeInfoHash> tables;
    };
    // Never destroyed: a reader may still run while the program's statics go.
    static Shared& Tables()
    {
        static auto* shared = new Shared();
        return *shared;
    }
};

Selka2XmlDeSerializer::Selka2XmlDeSerializer(Selka2Manager* manager)
    : manager_(manager), classKeys_(std::make_shared<ClassKeys>())
{
}

void Selka2XmlDeSerializer::SetClassKeys(std::shared_ptr<ClassKeys> keys)
{
    if (keys)
        classKeys_ = std::move(keys);
}

Selka2XmlDeSerializer::~Selka2XmlDeSerializer() = default;

void Selka2XmlDeSerializer::SetFieldRenames(Selka2FieldRenames renames)
{
    renames_ = std::move(renames);
}

void Selka2XmlDeSerializer::SetProgressHandler(Selka2ProgressHandler handler)
{
    progress_ = std::move(handler);
}

void Selka2XmlDeSerializer::SetIgnoredTypeNames(std::vector<std::string> names)
{
    ignoredTypeNames_ = std::move(names);
}

bool Selka2XmlDeSerializer::IsIgnoredType(std::string_view typeName) const
{
    return std::find(ignoredTypeNames_.begin(), ignoredTypeNames_.end(), typeName) != ignoredTypeNames_.end();
}

Selka2Object* Selka2XmlDeSerializer::Deserialize(const std::string& path)
{
    cancel_ = false;
    error_.clear();
    // Placeholders of an earlier read belong to the tree it returned.
    placeholders_.HandOver();
    placeholders_.ForgetKeys();
    made_.clear();
    listing_ = listMade_;
    // The list goes with a read that gives nothing or not the whole tree.
    struct ListEnd {
        Selka2XmlDeSerializer& reader;
        ~ListEnd()
        {
            if (!reader.listing_)
                reader.made_.clear();
            reader.listing_ = false;
        }
    } listEnd{*this};
    // A plain file is read without the library's document; any other, and
    // any fault, takes the document's way, which also names what is wrong.
    {
        XmlElementTree compact;
        if (compact.Read(path)) {
            CompactWalk walk{compact};
            const int root = compact.GetRootElement();
            Selka2Object* tree =
                ReadTree(walk, root != XmlElementTree::kNone ? compact.GetFirstChild(root) : CompactWalk::kNone);
            listing_ = listing_ && tree;
            return tree;
        }
    }
    XmlDocument document;
    if (document.Parse(path) != 0) {
        error_ = document.GetError();
        Report("Failed to load the XML file. path: " + path);
        Report(path + ": " + error_);
        return nullptr;
    }
    // The header of the root element is not read: any root with a content
    // element will do.
    XmlNode* rootElement = document.GetRootElement();
    DocumentWalk walk;
    Selka2Object* tree = ReadTree(walk, rootElement ? rootElement->GetFirstChild() : nullptr);
    listing_ = listing_ && tree;
    return tree;
}

template <class Walk>
Selka2Object* Selka2XmlDeSerializer::ReadTree(Walk& walk, typename Walk::Node first)
{
    if (first == Walk::kNone) {
        error_ = "no content element below the root element";
        Report("Not found XML root node.");
        return nullptr;
    }
    if constexpr (std::is_same_v<Walk, CompactWalk>)
        total_ = walk.tree.CountNodes(first) + 1;
    else
        total_ = first->CountNodes(true) + 1;
    done_ = 1;

    Selka2UndoSuspension suspension(manager_);
    // Whatever this read made is discarded unless the read completes.
    Selka2ReadGuard read(placeholders_, CreateObjectByTypeName(Selka2Object::kTypeName));
    if (!read.GetRoot())
        return nullptr;
    read.GetRoot()->SetName("Root");
    if (!ReadLevel(walk, read.GetRoot(), first, kNoParent)) {
        error_ = "the read was cancelled";
        return nullptr;
    }
    return read.Keep();
}

bool Selka2XmlDeSerializer::ReadXmlNode(Selka2Object* parent, XmlNode* first)
{
    DocumentWalk walk;
    const bool listing = listing_;
    listing_ = false;
    const bool read = ReadLevel(walk, parent, first, kNoParent);
    listing_ = listing;
    return read;
}

template <class Walk>
bool Selka2XmlDeSerializer::ReadLevel(Walk& walk, Selka2Object* parent, typename Walk::Node first,
                                      std::uint32_t parentPlace)
{
    PendingObjects<typename Walk::Node> level;
    const std::size_t firstPlace = made_.size();
    for (auto element = first; element != Walk::kNone; element = walk.Next(element)) {
        walk.Prefetch(walk.Next(element));
        walk.ReadAttributes(element, attributes_);
        const KeyTable* keys = nullptr;
        if (Selka2Object* object = MakeObject(walk.Name(element), attributes_, keys)) {
            level.items.emplace_back(element, object);
            ApplyAttributes(parent, object, attributes_, keys);
            if (listing_) {
                made_.push_back({object, &typeid(*object), parentPlace});
                listing_ = object->GetFirstChild() == nullptr && made_.size() < kNoParent;
            }
        }
        ++done_;
        if (progress_) {
            progress_(done_, total_, cancel_);
            if (cancel_)
                return false;
        }
    }
    if (level.items.empty())
        return true;
    std::vector<Selka2Object*> objects;
    objects.reserve(level.items.size());
    for (auto& item : level.items)
        objects.push_back(item.second);
    // The listed objects of a parent are its children only when it had none.
    listing_ = listing_ && parent->GetFirstChild() == nullptr;
    AppendChildren(parent, objects);
    level.linked = true;
    // Each level is complete before any of its children is read.
    for (std::size_t i = 0; i < level.items.size(); ++i) {
        auto child = walk.FirstChild(level.items[i].first);
        if (child != Walk::kNone &&
            !ReadLevel(walk, level.items[i].second, child, static_cast<std::uint32_t>(firstPlace + i)))
            return false;
    }
    return true;
}

Selka2Object* Selka2XmlDeSerializer::MakeObject(std::string_view elementName, const Attributes& attributes,
                                               const KeyTable*& keys)
{
    // Values are followed by a NUL character.
    const std::string_view type = ValueOf(attributes, kTypeKey);
    const std::string_view name = ValueOf(attributes, kNameKey);
    if (!type.empty()) {
        // A file names few classes many times: each name's creator is found
        // once per reader.
        TypeName* const* known = classKeys_->typeNames.Find(type);
        if (!known) {
            classKeys_->typeNameEntries.push_back(TypeName{FindObjectCreator(type), nullptr});
            known = &classKeys_->typeNames.Insert(type, &classKeys_->typeNameEntries.back());
        }
        TypeName& entry = **known;
        Selka2Object* object = entry.creator ? entry.creator() : nullptr;
        if (object) {
            object->SetName(std::string(name));
            if (!entry.keys)
                entry.keys = GetKeyTable(object);
            keys = entry.keys;
        } else if (!IsIgnoredType(type)) {
            Report("Deserialize::ReadXmlNode : Failed to generate the object." + std::string(type));
        }
        return object;
    }
    if (elementName != "SelkaTree")
        Report("Detected unidentifiable type information. Read the type as SelkaObject.");
    auto* object = new Selka2Object();
    object->SetName(std::string(name.empty() ? elementName : name));
    keys = GetKeyTable(object);
    return object;
}

const Selka2XmlDeSerializer::KeyTable* Selka2XmlDeSerializer::GetKeyTable(const Selka2Object* object)
{
    auto entry = classKeys_->keyTables.find(object->GetTypeInfo());
    if (entry != classKeys_->keyTables.end())
        return entry->second.get();
    ClassKeys::Shared& shared = ClassKeys::Tables();
    const unsigned long long generation = GetRegistryGeneration();
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        if (shared.generation != generation) {
            shared.tables.clear();
            shared.generation = generation;
        }
        auto known = shared.tables.find(object->GetTypeInfo());
        if (known != shared.tables.end())
            return classKeys_->keyTables.emplace(object->GetTypeInfo(), known->second).first->second.get();
    }
    const ClassTypeInfo* classRecord = nullptr;
    try {
        classRecord = &GetClassTypeInfo(object->GetTypeInfo());
    } catch (const FrameworkError& error) {
        Report(std::string("EXCEPTION: ") + error.what());
        return nullptr;
    }
    auto table = std::make_shared<KeyTable>();
    table->classRecord = classRecord;
    for (const std::string& key : classRecord->GetFieldNames(true)) {
        bool found = false;
        const Reflection::Field& field = classRecord->FindField(key, found);
        if (!found)
            continue;
        FieldKey entry{&field, GetValueType(field.GetTypeInfo()), {}};
        if (entry.type == ValueType::ObjectPointer && field.HasGetter())
            entry.reference = Selka2ReferenceClass::Of(field);
        table->fields.Insert(field.GetKey(), entry);
    }
    {
        // Shared only when no registration came in between.
        std::lock_guard<std::mutex> lock(shared.lock);
        if (shared.generation == generation && GetRegistryGeneration() == generation)
            shared.tables.emplace(object->GetTypeInfo(), table);
    }
    return classKeys_->keyTables.emplace(object->GetTypeInfo(), std::move(table)).first->second.get();
}

// A value that fails is reported and only that field keeps its value: the
// element's other attributes are still applied, so one bad value in a file
// does not reset the rest of the object on the next save.
void Selka2XmlDeSerializer::ApplyAttributes(Selka2Object* parent, Selka2Object* object, const Attributes& attributes,
                                            const KeyTable* table)
{
    if (!table)
        return;
    Selka2Object::ExtraAttributes extras;
    // Said where: by path, since objects of one file often share their names.
    auto pathOf = [&] { return (parent != nullptr ? parent->GetPath() : std::string()) + "/" + object->GetName(); };
    // A text that the field did not take: the caller learns of it, since a
    // save would write the default in place of what the file holds. An
    // empty text holds no value to lose.
    auto unread = [&](std::string_view key, std::string_view value) {
        if (!value.empty())
            warnings_.push_back("The value \"" + std::string(value) + "\" of \"" + std::string(key) + "\" of \"" +
                                pathOf() + "\" cannot be read; it keeps its default value");
    };
    for (const auto& [key, value] : attributes) {
        if (key == kNameKey || key == kTypeKey)
            continue;
        try {
            if (const FieldKey* known = table->fields.Find(key)) {
                if (known->type == ValueType::ObjectPointer && known->field->HasGetter()) {
                    placeholders_.Convert(object, *known->field, known->reference, value);
                } else if (!Selka2Converter::ConvertText(object, *known->field, known->type, value, valueText_) &&
                           known->type != ValueType::Other) {
                    unread(key, value);
                }
                continue;
            }
            // A former key of the class.
            keyText_.assign(key);
            bool found = false;
            const Reflection::Field& renamed =
                FindFieldWithRenames(*table->classRecord, object->GetTypeInfo(), keyText_, renames_, found);
            if (found) {
                valueText_.assign(value);
                if (!placeholders_.Convert(object, renamed, valueText_) &&
                    GetValueType(renamed.GetTypeInfo()) != ValueType::Other)
                    unread(key, value);
            } else {
                extras.emplace_back(std::string(key), std::string(value));
            }
        } catch (const FrameworkError& error) {
            Report(std::string("EXCEPTION: ") + error.what());
            unread(key, value);
        } catch (const std::out_of_range&) {
            // Kept as it was rather than read as 0.
            warnings_.push_back("The number of \"" + std::string(key) + "\" of \"" + pathOf() +
                                "\" is out of range; it keeps its default value");
        } catch (const std::logic_error& error) {
            // A list element that is no number.
            Report(std::string("EXCEPTION: ") + error.what());
            unread(key, value);
        }
    }
    if (!extras.empty())
        object->GetExtraAttributes() = std::move(extras);
}

} // namespace Qivx::Selka
