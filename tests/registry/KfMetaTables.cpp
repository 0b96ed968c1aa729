#include "tests/registry/KfMetaTables.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "framework/utilities/TextAttribute.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEditRange.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfFieldEditorAttribute.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/XmlRoundTrip.h"

namespace QivTest {

using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using Qivx::Attribute;
using Qivx::Reflection::Field;
using Qivx::SprockQt::Attributes::LocalizeTextAttribute;

namespace {

// Whole numbers as such, others in the shortest text that reads back as the
// same double: 0.001f shows as its widened value 0.0010000000474974513.
std::string Number(double value)
{
    char text[32];
    if (value == static_cast<double>(static_cast<long long>(value)))
        return std::to_string(static_cast<long long>(value));
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::stod(text) == value)
            break;
    }
    return text;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string Quoted(const QString& text)
{
    return Quoted(text.toStdString());
}

// The text quoted; a text built from a list of locale texts, whose English
// text is then empty, is marked as such.
std::string DescribeText(const LocalizeTextAttribute& text)
{
    const std::size_t locales = text.GetTexts().size();
    return Quoted(text.GetDefaultText()) + (locales ? " of " + std::to_string(locales) + " locale texts" : "");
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

std::string Join(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text;
}

std::string JoinNumbers(const std::vector<int>& numbers)
{
    std::vector<std::string> texts;
    for (int number : numbers)
        texts.push_back(std::to_string(number));
    return Join(texts, " ");
}

std::string DescribeEditor(const KfFieldEditorAttribute& editor)
{
    std::string text = "Editor " + std::to_string(editor.EditorKind) + " " + Quoted(editor.DisplayFormat) + " " +
                       Flag(editor.EditorOption);
    if (editor.HasRange)
        text += " " + Number(editor.Maximum) + ".." + Number(editor.Minimum) + " " + Number(editor.Step) + " " +
                std::to_string(editor.Decimals);
    if (editor.HasSecondRange)
        text += " [" + Number(editor.SecondMaximum) + ".." + Number(editor.SecondMinimum) + " " +
                Number(editor.SecondValue) + "]";
    return text + (editor.ReadOnly ? " read-only" : " rw");
}

std::string DescribeFieldAttribute(const Attribute* attribute)
{
    if (const auto* category = AttributeAs<Qivx::CategoryAttribute>(attribute))
        return "Category " + Quoted(category->Category());
    if (const auto* display = AttributeAs<KfFieldDisplayAttribute>(attribute))
        return "Display " + Quoted(display->DisplayName);
    if (const auto* editor = AttributeAs<KfFieldEditorAttribute>(attribute))
        return DescribeEditor(*editor);
    if (const auto* shown = AttributeAs<KfEnumDisplayAttribute>(attribute))
        return "EnumDisplay " + std::to_string(shown->DisplayKind) + " [" + JoinNumbers(shown->Values) + "]";
    return "an attribute of another class";
}

std::string DescribeClassAttribute(const Attribute* attribute)
{
    if (const auto* text = AttributeAs<LocalizeTextAttribute>(attribute))
        return "LocalizeText " + DescribeText(*text);
    if (const auto* display = AttributeAs<KfObjectDisplayAttribute>(attribute))
        return "ObjectDisplay " + std::to_string(display->DisplayOrder) + " " + std::to_string(display->DisplayValue) +
               " " + Quoted(display->DisplayName) + " " + Quoted(display->Description);
    if (const auto* dragDrop = AttributeAs<KfDragDropAttribute>(attribute))
        return "DragDrop " + std::to_string(dragDrop->DragDropKind);
    if (const auto* list = AttributeAs<KfListDisplayAttribute>(attribute))
        return "ListDisplay " + Join(ShortClassNames(list->ListedTypes), " ");
    if (const auto* create = AttributeAs<KfCreateAttribute>(attribute)) {
        std::string text = "Create " + ShortClassName(create->CreateType) + " " + DescribeText(*create) +
                           " kind=" + std::to_string(create->InitialKind) +
                           " group=" + std::to_string(create->GroupNumber) + " limit=" + std::to_string(create->Limit) +
                           " " + Flag(create->FlagA) + " " + Flag(create->FlagB);
        if (!create->GroupText.empty() || !create->ObjectName.empty() || !create->TypeList.empty() ||
            !create->ExtraText1.empty() || !create->ExtraText2.empty() || !create->FixedFlag)
            text += " (and more)";
        return text;
    }
    if (const auto* link = AttributeAs<KfLinkedFieldAttribute>(attribute))
        return "LinkedField " + std::to_string(link->LinkKind) + " " + ShortClassName(link->LinkedType) + " " +
               Flag(link->LinkFlag) + " [" + Join(link->FieldNames, " ") + "] " + std::to_string(link->LinkNumber1) +
               " " + std::to_string(link->LinkNumber2);
    if (const auto* category = AttributeAs<KfCategoryDisplayAttribute>(attribute))
        return "CategoryDisplay " + std::to_string(category->CategoryId);
    if (const auto* create = AttributeAs<KfPreviewUpdateObjectCreateProcessingAttribute>(attribute))
        return "PreviewCreate " + std::to_string(create->ProcessingBits);
    if (const auto* remove = AttributeAs<KfPreviewUpdateObjectDeleteProcessingAttribute>(attribute))
        return "PreviewDelete " + std::to_string(remove->ProcessingBits);
    if (const auto* move = AttributeAs<KfPreviewUpdateObjectMoveProcessingAttribute>(attribute))
        return "PreviewMove " + std::to_string(move->ProcessingBits);
    if (const auto* change = AttributeAs<KfPreviewUpdateObjectParameChangeProcessingAttribute>(attribute))
        return "PreviewParamChange " + std::to_string(change->ProcessingBits);
    return "an attribute of another class";
}

std::string DescribeRange(const Qivx::ClassTypeInfo& classInfo, const Field& field)
{
    const KfFieldEditorAttribute* editor = GetFieldEditorAttribute(classInfo, field.GetKey());
    if (!editor)
        return "-";
    std::string text = "-";
    if (editor->HasRange) {
        if (const std::optional<KfEditRange> range = KfEditRange::ForField(field, *editor)) {
            text = range->MinimumText() + " .. " + range->MaximumText();
            // Bounds the range has moved (rounded to its decimals, or inwards
            // to whole numbers) follow as the editor states them.
            if (std::stod(range->MinimumText()) != editor->Minimum ||
                std::stod(range->MaximumText()) != editor->Maximum)
                text += " from " + Number(editor->Minimum) + ".." + Number(editor->Maximum);
        }
    }
    return editor->ReadOnly ? text + " read-only" : text;
}

FieldRow RowOf(const Qivx::ClassTypeInfo& classInfo, const std::string& key, const Field& field)
{
    FieldRow row{key, field.GetTypeInfo(), {field.IsSerialized(), field.IsOmitIfDefault(), field.HasSetter()}};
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
    row.range = DescribeRange(classInfo, field);
    return row;
}

std::string TypeName(const Qivx::TypeInfo& type)
{
    return type.GetType().name();
}

void ExpectSameRow(const FieldRow& actual, const FieldRow& expected)
{
    EXPECT_TRUE(actual.type == expected.type)
        << "type " << TypeName(actual.type) << " where " << TypeName(expected.type) << " is expected";
    EXPECT_EQ(actual.flags.saved, expected.flags.saved) << "saved";
    EXPECT_EQ(actual.flags.omitIfDefault, expected.flags.omitIfDefault) << "omitted at its default";
    EXPECT_EQ(actual.flags.settable, expected.flags.settable) << "settable";
    EXPECT_EQ(actual.category, expected.category);
    EXPECT_EQ(actual.display, expected.display) << "display order, width and value type";
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.description, expected.description);
    EXPECT_EQ(actual.range, expected.range);
    EXPECT_EQ(actual.other, expected.other);
}

std::string TopElement(const std::string& file)
{
    const std::size_t start = file.find("<Selka ");
    return start == std::string::npos ? std::string() : file.substr(start, file.find('>', start) - start);
}

// The class's own field map holds exactly the keys of the rows.
template <class Row>
void ExpectOwnKeySet(const Qivx::ClassTypeInfo& classInfo, const std::vector<Row>& expected)
{
    std::vector<std::string> actualKeys;
    std::vector<std::string> expectedKeys;
    for (const auto& entry : classInfo.GetRecord().fields)
        actualKeys.push_back(entry.first);
    for (const Row& row : expected)
        expectedKeys.push_back(row.key);
    std::sort(actualKeys.begin(), actualKeys.end());
    std::sort(expectedKeys.begin(), expectedKeys.end());
    ASSERT_EQ(actualKeys, expectedKeys) << "own fields of " << classInfo.GetName();
}

} // namespace

void ExpectOwnFields(const Qivx::TypeInfo& type, const std::vector<FieldRow>& expected)
{
    const Qivx::ClassTypeInfo& classInfo = Qivx::GetClassTypeInfo(type);
    const Qivx::Reflection::FieldMap& own = classInfo.GetRecord().fields;
    ASSERT_NO_FATAL_FAILURE(ExpectOwnKeySet(classInfo, expected));

    for (const FieldRow& row : expected) {
        SCOPED_TRACE(classInfo.GetName() + " " + row.key);
        const Field& field = own.at(row.key);
        EXPECT_EQ(field.GetKey(), row.key);
        EXPECT_EQ(&classInfo.GetField(row.key), &field) << "a base's field answers the key";
        EXPECT_TRUE(field.HasGetter());
        ExpectSameRow(RowOf(classInfo, row.key, field), row);
    }
}

void ExpectOwnKeys(const Qivx::TypeInfo& type, const std::vector<KeyRow>& expected)
{
    const Qivx::ClassTypeInfo& classInfo = Qivx::GetClassTypeInfo(type);
    ASSERT_NO_FATAL_FAILURE(ExpectOwnKeySet(classInfo, expected));
    for (const KeyRow& row : expected) {
        SCOPED_TRACE(classInfo.GetName() + " " + row.key);
        const Field& field = classInfo.GetField(row.key);
        const FieldRow actual = RowOf(classInfo, row.key, field);
        // The columns the compact row leaves out are taken as they are.
        FieldRow wanted = actual;
        wanted.type = row.type;
        wanted.flags = row.flags;
        wanted.range = row.range;
        ExpectSameRow(actual, wanted);
    }
}

std::vector<std::string> CreateEntries(const Qivx::TypeInfo& type)
{
    std::vector<std::string> names;
    for (const Attribute* attribute : Qivx::GetClassTypeInfo(type).GetRecord().attributes) {
        if (const auto* create = AttributeAs<KfCreateAttribute>(attribute))
            names.push_back(ShortClassName(create->CreateType));
    }
    return names;
}

void KfMetaTest::SetUpTestSuite()
{
    InitializeMetaOnce();
}

std::vector<std::string> DescribeClassAttributes(const Qivx::TypeInfo& type)
{
    std::vector<std::string> texts;
    for (const Attribute* attribute : Qivx::GetClassTypeInfo(type).GetRecord().attributes)
        texts.push_back(DescribeClassAttribute(attribute));
    return texts;
}

std::vector<std::string> DescribeEnum(const Qivx::TypeInfo& enumType)
{
    std::vector<std::string> texts;
    for (const auto& [value, entry] : Qivx::EnumTypeInfo::GetEnumTypeInfo(enumType).GetEntries()) {
        std::string text = std::to_string(value) + " " + entry.name;
        for (const Attribute* attribute : entry.attributes) {
            const auto* display = AttributeAs<LocalizeTextAttribute>(attribute);
            text.append(" ").append(display ? DescribeText(*display) : "(another attribute)");
        }
        texts.push_back(text);
    }
    return texts;
}

std::vector<std::string> ShortClassNames(const std::vector<Qivx::TypeInfo>& types)
{
    std::vector<std::string> names;
    for (const Qivx::TypeInfo& type : types)
        names.push_back(ShortClassName(type));
    return names;
}

std::string ProjectFile(const std::string& elements)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SelkaTrees>\n<SelkaTree SelkaName=\"(no name)\">\n" +
           elements + "\n</SelkaTree>\n</SelkaTrees>\n";
}

ReadFile::ReadFile(const std::string& fileText)
{
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/read.xml";
    std::ofstream(path, std::ios::binary) << fileText;
    Qivx::Selka::Selka2XmlDeSerializer reader(nullptr);
    ::testing::internal::CaptureStderr();
    root_.reset(reader.Deserialize(path));
    reports_ = ::testing::internal::GetCapturedStderr();
}

ReadFile::~ReadFile()
{
    DeletePlaceholders(root_.get());
}

Qivx::Selka::Selka2Object* ReadFile::Top() const
{
    Qivx::Selka::Selka2Object* tree = root_ ? root_->GetFirstChild() : nullptr;
    return tree ? tree->GetFirstChild() : nullptr;
}

std::string WrittenFile(Qivx::Selka::Selka2Object* object)
{
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/written.xml";
    Qivx::Selka::Selka2XmlSerializer writer(nullptr);
    EXPECT_TRUE(writer.Serialize(path, object));
    EXPECT_TRUE(writer.GetFieldErrors().empty());
    return ReadFileBytes(path);
}

bool WritesAttribute(const std::string& element, const std::string& key)
{
    return element.find(" " + key + "=\"") != std::string::npos;
}

std::string WrittenElement(Qivx::Selka::Selka2Object* object)
{
    return TopElement(WrittenFile(object));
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
    EXPECT_EQ(classInfo.GetRecord().baseTypes, c.bases)
        << "bases " << Join(ShortClassNames(classInfo.GetRecord().baseTypes), " ") << " where "
        << Join(ShortClassNames(c.bases), " ") << " are expected";
    EXPECT_EQ(DescribeClassAttributes(c.type), c.classAttributes);
    ExpectOwnFields(c.type, c.fields);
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
        const Field& field = classInfo.GetField(key);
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
