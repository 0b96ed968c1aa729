#include "tests/registry/KfMetaRows.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "framework/utilities/TextAttribute.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "model/KfOoBase.h"
#include "model/KfOoTaven.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfFieldEditorAttribute.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/XmlRoundTrip.h"

namespace QivTest::MetaRows {

using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using Qivx::Attribute;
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

std::string DescribeClassAttribute(const Attribute* attribute)
{
    if (const auto* text = AttributeAs<LocalizeTextAttribute>(attribute))
        return "LocalizeText " + Quoted(text->GetDefaultText());
    if (const auto* display = AttributeAs<KfObjectDisplayAttribute>(attribute))
        return "ObjectDisplay " + std::to_string(display->DisplayOrder) + " " + std::to_string(display->DisplayValue) +
               " " + Quoted(display->DisplayName) + " " + Quoted(display->Description);
    if (const auto* dragDrop = AttributeAs<KfDragDropAttribute>(attribute))
        return "DragDrop " + std::to_string(dragDrop->DragDropKind);
    if (const auto* list = AttributeAs<KfListDisplayAttribute>(attribute))
        return "ListDisplay " + Join(ShortClassNames(list->ListedTypes), " ");
    if (const auto* create = AttributeAs<KfCreateAttribute>(attribute)) {
        std::string text = "Create " + ShortClassName(create->CreateType) + " " + Quoted(create->GetDefaultText()) +
                           " kind=" + std::to_string(create->InitialKind) +
                           " group=" + std::to_string(create->GroupNumber) + " limit=" + std::to_string(create->Limit) +
                           (create->FlagA ? " true" : " false") + (create->FlagB ? " true" : " false");
        if (!create->GroupText.empty() || !create->ObjectName.empty() || !create->TypeList.empty() ||
            !create->ExtraText1.empty() || !create->ExtraText2.empty() || !create->FixedFlag)
            text += " (and more)";
        return text;
    }
    if (const auto* link = AttributeAs<KfLinkedFieldAttribute>(attribute))
        return "LinkedField " + std::to_string(link->LinkKind) + " " + ShortClassName(link->LinkedType) +
               (link->LinkFlag ? " true [" : " false [") + Join(link->FieldNames, " ") + "] " +
               std::to_string(link->LinkNumber1) + " " + std::to_string(link->LinkNumber2);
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

} // namespace

void KfMetaTest::SetUpTestSuite()
{
    InitializeMetaOnce();
    using namespace Qivx::Zel2::QivKestoForge::KfCore;
    EnsureEnumTable<TavenType>();
    EnsureEnumTable<CurveType>();
    EnsureEnumTable<TavenControlGraphType>();
}

std::string DescribeEditor(const Attribute& attribute)
{
    const auto* editor = AttributeAs<KfFieldEditorAttribute>(&attribute);
    if (!editor)
        return "no editor";
    std::string text = std::to_string(editor->EditorKind) + " " + Quoted(editor->DisplayFormat) +
                       (editor->EditorOption ? " true" : " false");
    if (editor->HasRange)
        text += " " + Number(editor->Maximum) + ".." + Number(editor->Minimum) + " " + Number(editor->Step) + " " +
                std::to_string(editor->Decimals);
    if (editor->HasSecondRange)
        text += " [" + Number(editor->SecondMaximum) + ".." + Number(editor->SecondMinimum) + " " +
                Number(editor->SecondValue) + "]";
    return text + (editor->ReadOnly ? " read-only" : " rw");
}

std::string DescribeRange(const Qivx::TypeInfo& type, const std::string& key)
{
    const KfFieldEditorAttribute* editor = GetFieldEditorAttribute(Qivx::GetClassTypeInfo(type), key);
    if (!editor)
        return "-";
    std::string text = editor->HasRange ? Number(editor->Minimum) + ".." + Number(editor->Maximum) : "-";
    return editor->ReadOnly ? text + " read-only" : text;
}

void ExpectOwnFields(const Qivx::TypeInfo& type, const std::vector<FieldRow>& rows)
{
    const Qivx::ClassTypeInfo& view = Qivx::GetClassTypeInfo(type);
    const Qivx::Reflection::FieldMap& own = view.GetRecord().fields;
    EXPECT_EQ(own.size(), rows.size()) << view.GetName();
    for (const FieldRow& row : rows) {
        SCOPED_TRACE(row.key);
        auto entry = own.find(row.key);
        if (entry == own.end()) {
            ADD_FAILURE() << "no field of its own";
            continue;
        }
        const Qivx::Reflection::Field& field = view.GetField(row.key);
        EXPECT_EQ(&field, &entry->second) << "a base's field answers the key";
        EXPECT_EQ(field.GetKey(), row.key);
        EXPECT_EQ(field.GetTypeInfo(), row.type);
        EXPECT_TRUE(field.HasGetter());
        const bool saved = row.storage == Storage::Saved || row.storage == Storage::SavedOmitDefault;
        const bool omit = row.storage == Storage::SavedOmitDefault || row.storage == Storage::OmitDefault;
        EXPECT_EQ(field.IsSerialized(), saved);
        EXPECT_EQ(field.IsOmitIfDefault(), omit);
        EXPECT_EQ(field.HasSetter(), row.storage != Storage::GetterOnly);

        const std::vector<Attribute*>& attributes = field.Attributes();
        if (!row.category) {
            EXPECT_TRUE(attributes.empty());
            EXPECT_EQ(DescribeRange(type, row.key), "-");
            continue;
        }
        ASSERT_EQ(attributes.size(), row.editor ? 3u : 2u);
        const auto* category = AttributeAs<Qivx::CategoryAttribute>(attributes[0]);
        ASSERT_NE(category, nullptr);
        EXPECT_EQ(category->Category(), row.category);
        const auto* display = AttributeAs<KfFieldDisplayAttribute>(attributes[1]);
        ASSERT_NE(display, nullptr);
        EXPECT_EQ((std::array<int, 3>{display->DisplayOrder, display->DisplayWidth, display->ValueType}),
                  row.display);
        EXPECT_EQ(display->DisplayName.toStdString(), row.name);
        EXPECT_EQ(display->Description.toStdString(), row.description);
        EXPECT_EQ(display->DisplayFlag, row.displayFlag);
        if (row.editor) {
            EXPECT_EQ(DescribeEditor(*attributes[2]), row.editor);
        }
        EXPECT_EQ(DescribeRange(type, row.key), row.range);
    }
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
            text += display ? " " + Quoted(display->GetDefaultText()) : " (another attribute)";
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

std::string WrittenElement(Qivx::Selka::Selka2Object* object)
{
    const std::string file = WrittenFile(object);
    const std::size_t start = file.find("<Selka ");
    return start == std::string::npos ? std::string() : file.substr(start, file.find('>', start) - start);
}

} // namespace QivTest::MetaRows
