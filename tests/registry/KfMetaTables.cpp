#include "tests/registry/KfMetaTables.h"

#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <sstream>

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "framework/utilities/TextAttribute.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEditRange.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfFieldEditorAttribute.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

namespace QivTest {

using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using Qivx::Attribute;
using Qivx::Reflection::Field;

namespace {

std::string Number(double value)
{
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}

std::string Flag(bool value)
{
    return value ? "true" : "false";
}

std::string ShortClassName(const Qivx::TypeInfo& type)
{
    const std::string name = Qivx::GetClassName(type);
    return name.substr(name.rfind('.') + 1);
}

std::string Join(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

std::string DescribeFieldAttribute(const Attribute* attribute)
{
    if (const auto* category = AttributeAs<Qivx::CategoryAttribute>(attribute))
        return "Category:" + category->Category();
    if (const auto* display = AttributeAs<KfFieldDisplayAttribute>(attribute))
        return "Display:" + display->DisplayName.toStdString();
    if (const auto* editor = AttributeAs<KfFieldEditorAttribute>(attribute)) {
        std::string text = "Editor:" + std::to_string(editor->EditorKind) + "," + editor->DisplayFormat + "," +
                           Flag(editor->EditorOption);
        if (editor->HasRange)
            text += "," + Number(editor->Maximum) + "," + Number(editor->Minimum) + "," + Number(editor->Step) + "," +
                    std::to_string(editor->Decimals);
        return text + "," + Flag(editor->ReadOnly);
    }
    if (const auto* shown = AttributeAs<KfEnumDisplayAttribute>(attribute)) {
        std::string values;
        for (int value : shown->Values)
            values += (values.empty() ? "" : " ") + std::to_string(value);
        return "EnumDisplay:" + std::to_string(shown->DisplayKind) + "," + values;
    }
    return "Unknown";
}

FieldRow RowOf(const Qivx::ClassTypeInfo& classInfo, const Field& field)
{
    FieldRow row{field.GetKey(),
                 field.GetTypeInfo(),
                 {field.IsSerialized(), field.IsOmitIfDefault(), field.HasSetter()},
                 "-",
                 {},
                 "",
                 "",
                 "-",
                 {}};
    // The category comes first and the display second; anything else is
    // listed as it stands.
    const std::vector<Attribute*>& attributes = field.Attributes();
    std::size_t next = 0;
    if (next < attributes.size()) {
        if (const auto* category = AttributeAs<Qivx::CategoryAttribute>(attributes[next])) {
            row.category = category->Category();
            ++next;
        }
    }
    if (next < attributes.size()) {
        if (const auto* display = AttributeAs<KfFieldDisplayAttribute>(attributes[next])) {
            row.display = {display->DisplayOrder, display->DisplayWidth, display->ValueType};
            row.name = display->DisplayName.toStdString();
            row.description = display->Description.toStdString();
            if (display->DisplayFlag)
                row.other.push_back("DisplayFlag");
            ++next;
        }
    }
    for (; next < attributes.size(); ++next)
        row.other.push_back(DescribeFieldAttribute(attributes[next]));

    const KfFieldEditorAttribute* editor = GetFieldEditorAttribute(classInfo, field.GetKey());
    if (editor && editor->HasRange) {
        if (const auto range = KfEditRange::ForField(field, *editor))
            row.range = range->MinimumText() + " .. " + range->MaximumText();
    }
    return row;
}

bool ByKey(const FieldRow& a, const FieldRow& b)
{
    return a.key < b.key;
}

} // namespace

bool FieldRow::operator==(const FieldRow& o) const
{
    return key == o.key && type == o.type && flags.saved == o.flags.saved &&
           flags.omitIfDefault == o.flags.omitIfDefault && flags.settable == o.flags.settable &&
           category == o.category && display == o.display && name == o.name && description == o.description &&
           range == o.range && other == o.other;
}

void PrintTo(const FieldRow& row, std::ostream* out)
{
    *out << row.key << " [" << row.type.GetType().name() << "] saved " << row.flags.saved << " omit "
         << row.flags.omitIfDefault << " settable " << row.flags.settable << " category \"" << row.category
         << "\" display {";
    for (int number : row.display)
        *out << " " << number;
    *out << " } \"" << row.name << "\" \"" << row.description << "\" range " << row.range << " other {"
         << Join(row.other) << "}";
}

std::vector<FieldRow> OwnFieldRows(const Qivx::ClassTypeInfo& classInfo)
{
    std::vector<FieldRow> rows;
    for (const auto& [key, field] : classInfo.GetRecord().fields)
        rows.push_back(RowOf(classInfo, field));
    std::sort(rows.begin(), rows.end(), ByKey);
    return rows;
}

void ExpectFieldTable(const Qivx::ClassTypeInfo& classInfo, std::vector<FieldRow> expected)
{
    std::sort(expected.begin(), expected.end(), ByKey);
    const std::vector<FieldRow> actual = OwnFieldRows(classInfo);
    std::vector<std::string> expectedKeys;
    std::vector<std::string> actualKeys;
    for (const FieldRow& row : expected)
        expectedKeys.push_back(row.key);
    for (const FieldRow& row : actual)
        actualKeys.push_back(row.key);
    ASSERT_EQ(actualKeys, expectedKeys) << classInfo.GetName();
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << classInfo.GetName();
}

std::vector<std::string> DescribeClassAttributes(const Qivx::ClassTypeInfo& classInfo)
{
    std::vector<std::string> described;
    for (const Attribute* attribute : classInfo.GetRecord().attributes) {
        if (const auto* text = AttributeAs<Qivx::SprockQt::Attributes::LocalizeTextAttribute>(attribute)) {
            described.push_back("Text:" + text->Text());
        } else if (const auto* object = AttributeAs<KfObjectDisplayAttribute>(attribute)) {
            described.push_back("ObjectDisplay:" + std::to_string(object->DisplayOrder) + "," +
                                std::to_string(object->DisplayValue) + "," + object->DisplayName.toStdString() +
                                "," + object->Description.toStdString());
        } else if (const auto* drag = AttributeAs<KfDragDropAttribute>(attribute)) {
            described.push_back("DragDrop:" + std::to_string(drag->DragDropKind));
        } else if (const auto* list = AttributeAs<KfListDisplayAttribute>(attribute)) {
            std::vector<std::string> names;
            for (const Qivx::TypeInfo& type : list->ListedTypes)
                names.push_back(ShortClassName(type));
            described.push_back("List:" + Join(names));
        } else if (const auto* link = AttributeAs<KfLinkedFieldAttribute>(attribute)) {
            described.push_back("Link:" + std::to_string(link->LinkKind) + "," + ShortClassName(link->LinkedType) +
                                "," + Flag(link->LinkFlag) + "," + Join(link->FieldNames) + "," +
                                std::to_string(link->LinkNumber1) + "," + std::to_string(link->LinkNumber2));
        } else if (const auto* category = AttributeAs<KfCategoryDisplayAttribute>(attribute)) {
            described.push_back("Category:" + std::to_string(category->CategoryId));
        } else if (const auto* create = AttributeAs<KfCreateAttribute>(attribute)) {
            described.push_back("Create:" + ShortClassName(create->CreateType) + "," + create->Text() + "," +
                                std::to_string(create->GroupNumber) + "," + Flag(create->FlagA) + "," +
                                Flag(create->FlagB));
        } else if (const auto* created = AttributeAs<KfPreviewUpdateObjectCreateProcessingAttribute>(attribute)) {
            described.push_back("PreviewCreate:" + std::to_string(created->ProcessingBits));
        } else if (const auto* deleted = AttributeAs<KfPreviewUpdateObjectDeleteProcessingAttribute>(attribute)) {
            described.push_back("PreviewDelete:" + std::to_string(deleted->ProcessingBits));
        } else if (const auto* moved = AttributeAs<KfPreviewUpdateObjectMoveProcessingAttribute>(attribute)) {
            described.push_back("PreviewMove:" + std::to_string(moved->ProcessingBits));
        } else if (const auto* changed =
                       AttributeAs<KfPreviewUpdateObjectParameChangeProcessingAttribute>(attribute)) {
            described.push_back("PreviewChange:" + std::to_string(changed->ProcessingBits));
        } else {
            described.push_back("Unknown");
        }
    }
    return described;
}

std::string TopElement(const std::string& file)
{
    const std::size_t start = file.find("<Selka ");
    return start == std::string::npos ? std::string() : file.substr(start, file.find('>', start) - start);
}

bool WritesAttribute(const std::string& element, const std::string& key)
{
    return element.find(" " + key + "=\"") != std::string::npos;
}

std::string WrittenElement(Qivx::Selka::Selka2Object* object)
{
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/written.xml";
    Qivx::Selka::Selka2XmlSerializer writer(nullptr);
    EXPECT_TRUE(writer.Serialize(path, object));
    EXPECT_TRUE(writer.GetFieldErrors().empty());
    return TopElement(ReadFileBytes(path));
}

std::string CaseName(const ::testing::TestParamInfo<MetaClassCase>& info)
{
    return info.param.label;
}

void PrintTo(const MetaClassCase& c, std::ostream* out)
{
    *out << c.label;
}

void ExpectRegistrationMatches(const MetaClassCase& c)
{
    const Qivx::ClassTypeInfo& classInfo = Qivx::GetClassTypeInfo(c.type);
    EXPECT_EQ(classInfo.GetName(), c.typeName);
    EXPECT_EQ(Qivx::GetTypeInfoByName(c.typeName), c.type);
    EXPECT_FALSE(classInfo.IsInterface());
    OwnedTree created(Qivx::Selka::CreateObjectByTypeName(c.typeName));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetTypeInfo(), c.type);
    EXPECT_EQ(classInfo.GetRecord().baseTypes, c.bases);
    EXPECT_EQ(DescribeClassAttributes(classInfo), c.classAttributes);
    ExpectFieldTable(classInfo, c.fields);
}

void ExpectRangesRefuseValuesOutside(const MetaClassCase& c)
{
    const Qivx::ClassTypeInfo& classInfo = Qivx::GetClassTypeInfo(c.type);
    for (const auto& [key, field] : classInfo.GetRecord().fields) {
        const KfFieldEditorAttribute* editor = GetFieldEditorAttribute(classInfo, key);
        if (!editor || !editor->HasRange)
            continue;
        SCOPED_TRACE(key);
        const std::optional<KfEditRange> range = KfEditRange::ForField(field, *editor);
        ASSERT_TRUE(range.has_value());
        if (range->IsFloatingPoint()) {
            const double minimum = std::stod(range->MinimumText());
            const double maximum = std::stod(range->MaximumText());
            EXPECT_TRUE(range->Contains(minimum));
            EXPECT_TRUE(range->Contains(maximum));
            EXPECT_FALSE(range->Contains(minimum - range->Step()));
            EXPECT_FALSE(range->Contains(maximum + range->Step()));
        } else {
            const long long minimum = std::stoll(range->MinimumText());
            const long long maximum = std::stoll(range->MaximumText());
            EXPECT_TRUE(range->Contains(minimum));
            EXPECT_TRUE(range->Contains(maximum));
            EXPECT_FALSE(range->Contains(minimum - 1));
            EXPECT_FALSE(range->Contains(maximum + 1));
        }
    }
}

void ExpectSavedFieldsReadBack(const MetaClassCase& c)
{
    OwnedTree root(Qivx::Selka::CreateObjectByTypeName(Qivx::Selka::Selka2Object::kTypeName));
    ASSERT_NE(root, nullptr);
    root->SetName("Root");
    Qivx::Selka::Selka2Object* object = Qivx::Selka::CreateObjectByTypeName(c.typeName);
    ASSERT_NE(object, nullptr);
    object->SetName("Object");
    Qivx::Selka::AppendChild(root.get(), object);
    if (c.fill)
        c.fill(object, root.get());

    std::string file;
    EXPECT_TRUE(XmlRoundTrip(object, &file));
    const std::string element = TopElement(file);
    const Qivx::ClassTypeInfo& classInfo = Qivx::GetClassTypeInfo(c.type);
    for (const std::string& key : classInfo.GetFieldNames(true)) {
        const Qivx::Reflection::Field& field = classInfo.GetField(key);
        if (!field.IsSerialized() || !field.HasSetter()) {
            EXPECT_FALSE(WritesAttribute(element, key)) << key << " in " << element;
        }
    }
    for (const FieldRow& row : c.fields) {
        const bool unset = std::find(c.leftUnset.begin(), c.leftUnset.end(), row.key) != c.leftUnset.end();
        if (row.flags.saved && row.flags.settable && !unset) {
            EXPECT_TRUE(WritesAttribute(element, row.key)) << row.key << " not in " << element;
        }
    }
}

} // namespace QivTest
