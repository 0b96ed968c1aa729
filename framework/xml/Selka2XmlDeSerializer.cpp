#include "framework/xml/Selka2XmlDeSerializer.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2UndoSuspension.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/xml/XmlDocument.h"

namespace Qivx::Selka {

namespace {

constexpr const char* kNameKey = "SelkaName";
constexpr const char* kTypeKey = "SelkaType";

void Report(const std::string& message)
{
    std::cerr << message << std::endl;
}

std::string ValueOf(const std::map<std::string, std::string>& attributes, const char* key)
{
    auto entry = attributes.find(key);
    return entry != attributes.end() ? entry->second : std::string();
}

// The objects of one level belong to the reader until they are linked.
struct PendingObjects {
    std::vector<std::pair<XmlNode*, Selka2Object*>> items;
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

Selka2XmlDeSerializer::Selka2XmlDeSerializer(Selka2Manager* manager) : manager_(manager) {}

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

bool Selka2XmlDeSerializer::IsIgnoredType(const std::string& typeName) const
{
    return std::find(ignoredTypeNames_.begin(), ignoredTypeNames_.end(), typeName) != ignoredTypeNames_.end();
}

Selka2Object* Selka2XmlDeSerializer::Deserialize(const std::string& path)
{
    cancel_ = false;
    // Placeholders of an earlier read belong to the tree it returned.
    placeholders_.HandOver();
    XmlDocument document;
    if (document.Parse(path) != 0) {
        Report("Failed to load the XML file. path: " + path);
        Report(path + ": " + document.GetError());
        return nullptr;
    }
    // The header of the root element is not read: any root with a content
    // element will do.
    XmlNode* rootElement = document.GetRootElement();
    XmlNode* first = rootElement ? rootElement->GetFirstChild() : nullptr;
    if (!first) {
        Report("Not found XML root node.");
        return nullptr;
    }
    total_ = first->CountNodes(true) + 1;
    done_ = 1;

    Selka2UndoSuspension suspension(manager_);
    // Whatever this read made is discarded unless the read completes.
    Selka2ReadGuard read(placeholders_, CreateObjectByTypeName(Selka2Object::kTypeName));
    if (!read.GetRoot())
        return nullptr;
    read.GetRoot()->SetName("Root");
    if (!ReadXmlNode(read.GetRoot(), first))
        return nullptr;
    return read.Keep();
}

bool Selka2XmlDeSerializer::ReadXmlNode(Selka2Object* parent, XmlNode* first)
{
    PendingObjects level;
    for (XmlNode* element = first; element; element = element->GetNextSibling()) {
        std::map<std::string, std::string> attributes;
        for (XmlAttribute* attribute = element->GetFirstAttribute(); attribute;
             attribute = attribute->GetNextAttribute())
            attributes.emplace(attribute->GetName(), attribute->GetValue());
        if (Selka2Object* object = MakeObject(element, attributes)) {
            level.items.emplace_back(element, object);
            ApplyAttributes(object, attributes);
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
    AppendChildren(parent, objects);
    level.linked = true;
    // Each level is complete before any of its children is read.
    for (auto& item : level.items) {
        if (XmlNode* child = item.first->GetFirstChild()) {
            if (!ReadXmlNode(item.second, child))
                return false;
        }
    }
    return true;
}

Selka2Object* Selka2XmlDeSerializer::MakeObject(XmlNode* element, const std::map<std::string, std::string>& attributes)
{
    const std::string type = ValueOf(attributes, kTypeKey);
    std::string name = ValueOf(attributes, kNameKey);
    if (!type.empty()) {
        Selka2Object* object = CreateObjectByTypeName(type);
        if (object)
            object->SetName(name);
        else if (!IsIgnoredType(type))
            Report("Deserialize::ReadXmlNode : Failed to generate the object." + type);
        return object;
    }
    const std::string elementName = element->GetName();
    if (elementName != "SelkaTree")
        Report("Detected unidentifiable type information. Read the type as SelkaObject.");
    auto* object = new Selka2Object();
    object->SetName(name.empty() ? elementName : name);
    return object;
}

// A value that fails is reported and only that field keeps its value: the
// element's other attributes are still applied, so one bad value in a file
// does not reset the rest of the object on the next save.
void Selka2XmlDeSerializer::ApplyAttributes(Selka2Object* object, const std::map<std::string, std::string>& attributes)
{
    const ClassTypeInfo* classRecord = nullptr;
    try {
        classRecord = &GetClassTypeInfo(object->GetTypeInfo());
    } catch (const FrameworkError& error) {
        Report(std::string("EXCEPTION: ") + error.what());
        return;
    }
    Selka2Object::ExtraAttributes extras;
    for (const auto& [key, value] : attributes) {
        if (key == kNameKey || key == kTypeKey)
            continue;
        try {
            bool found = false;
            const Reflection::Field& field =
                FindFieldWithRenames(*classRecord, object->GetTypeInfo(), key, renames_, found);
            if (found)
                placeholders_.Convert(object, field, value);
            else
                extras.emplace_back(key, value);
        } catch (const FrameworkError& error) {
            Report(std::string("EXCEPTION: ") + error.what());
        } catch (const std::logic_error& error) {
            // A list element that is no number, or one out of range.
            Report(std::string("EXCEPTION: ") + error.what());
        }
    }
    if (!extras.empty())
        object->GetExtraAttributes() = std::move(extras);
}

} // namespace Qivx::Selka
