#include "framework/xml/Selka2XmlSerializer.h"

#include <algorithm>
#include <iostream>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/xml/XmlDocument.h"

namespace Qivx::Selka {

namespace {

constexpr const char* kNameKey = "SelkaName";
constexpr const char* kTypeKey = "SelkaType";
constexpr const char* kRightsNotice = " Copyright QivKestoForge contributors. All rights reserved. ";

// Whether an empty text of a field that is not left out at its default must
// still be written: when the class's default is not empty, leaving the
// attribute out would bring the default back on reading.
bool HasNonEmptyDefault(const ClassTypeInfo& classRecord, const Reflection::Field& field)
{
    try {
        const Selka2Object* prototype = classRecord.GetPrototype(classRecord.GetTypeInfo());
        return prototype && !field.GetValue<std::string>(prototype).empty();
    } catch (const FrameworkError&) {
        return false;
    }
}

} // namespace

Selka2XmlSerializer::Selka2XmlSerializer(Selka2Manager* manager) : manager_(manager) {}

Selka2XmlSerializer::~Selka2XmlSerializer() = default;

void Selka2XmlSerializer::Release()
{
    manager_ = nullptr;
    delete this;
}

void Selka2XmlSerializer::SetProgressHandler(Selka2ProgressHandler handler)
{
    progress_ = std::move(handler);
}

bool Selka2XmlSerializer::Serialize(const std::string& path, Selka2Object* top)
{
    cancel_ = false;
    fieldErrors_.clear();
    if (!top)
        return false;
    done_ = 1;
    total_ = CountDescendants(top) + 1;

    XmlDocument document("1.0");
    // The format comment goes first so that it stands before the root element.
    document.AddTopLevelNode(XmlNode::kComment, " Selka XML File Format ");
    XmlNode* root = document.AddTopLevelNode(XmlNode::kElement, "SelkaTrees");
    root->SetAttribute("ObjectTypeExpression", "Full");
    root->SetAttribute("BinaryEncodingType", "Base64");
    root->SetAttribute("FileVersion", "3");
    root->SetAttribute("FileRevision", "0");
    XmlNode* tree = root->AddChildElement("SelkaTree");
    tree->SetAttribute(kNameKey, "(no name)");
    WriteObject(tree, top);
    document.AddTopLevelNode(XmlNode::kComment, kRightsNotice);
    document.AddTopLevelNode(XmlNode::kComment, " end of document ");

    if (cancel_)
        return false;
    return document.Save(path) == 0;
}

void Selka2XmlSerializer::WriteObject(XmlNode* parent, Selka2Object* object)
{
    XmlNode* element = parent->AddChildElement("Selka");
    element->SetAttribute(kNameKey, object->GetName());
    WriteFields(element, object);
    if (cancel_)
        return;
    element->SetAttribute(kTypeKey, object->GetTypeName());
    if (object->HasChildren())
        WriteChildren(element, object->GetFirstChild());
}

void Selka2XmlSerializer::WriteChildren(XmlNode* element, Selka2Object* first)
{
    for (Selka2Object* child = first; child && !cancel_; child = child->GetNextSibling()) {
        WriteObject(element, child);
        if (cancel_)
            return;
        ++done_;
        if (progress_)
            progress_(done_, total_, cancel_);
    }
}

const std::vector<std::string>& Selka2XmlSerializer::GetFieldKeys(const ClassTypeInfo& classRecord)
{
    auto entry = fieldKeys_.find(classRecord.GetTypeInfo());
    if (entry == fieldKeys_.end())
        entry = fieldKeys_.emplace(classRecord.GetTypeInfo(), classRecord.GetFieldNames(true)).first;
    return entry->second;
}

void Selka2XmlSerializer::WriteFields(XmlNode* element, Selka2Object* object)
{
    const ClassTypeInfo& classRecord = GetClassTypeInfo(object->GetTypeInfo());
    const std::vector<std::string>& keys = GetFieldKeys(classRecord);
    const Selka2Object::ExtraAttributes& extras = object->GetExtraAttributes();
    std::vector<std::string> merged;
    if (!extras.empty()) {
        merged = keys;
        for (const auto& extra : extras)
            merged.push_back(extra.first);
        // A name met twice would be written twice with the same value.
        std::sort(merged.begin(), merged.end());
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    }
    for (const std::string& key : extras.empty() ? keys : merged) {
        if (key == kNameKey || key == kTypeKey)
            continue;
        try {
            bool found = false;
            const Reflection::Field& field = classRecord.FindField(key, found);
            if (found) {
                WriteField(element, object, classRecord, field);
            } else {
                auto extra = std::find_if(extras.begin(), extras.end(),
                                          [&](const auto& attribute) { return attribute.first == key; });
                if (extra != extras.end())
                    element->SetAttribute(key, extra->second);
            }
        } catch (const FrameworkError& error) {
            const std::string message = std::string("EXCEPTION:QivNodeXmlDeserializer::SetProperty ") + error.what();
            std::cerr << message << std::endl;
            fieldErrors_.push_back({object->GetPath(), key, message});
        }
        if (cancel_)
            return;
    }
}

void Selka2XmlSerializer::WriteField(XmlNode* element, Selka2Object* object, const ClassTypeInfo& classRecord,
                                     const Reflection::Field& field)
{
    if (!field.IsSerialized() || !field.HasSetter())
        return;
    if (field.IsOmitIfDefault() && Selka2Converter::IsDefaultValue(object, classRecord, field))
        return;
    const TypeInfo& type = field.GetTypeInfo();
    const std::string text = Selka2Converter::ToString(object, field);
    // An empty reference is not written; nor is an empty text that its
    // prototype would not bring back as something else.
    if (text.empty() && (type.IsPointer() || (!field.IsOmitIfDefault() && GetValueType(type) == ValueType::String &&
                                              !HasNonEmptyDefault(classRecord, field))))
        return;
    element->SetAttribute(field.GetKey(), text);
}

} // namespace Qivx::Selka
