#include "registry/metadata/MetaKfOoBase.h"

#include <gtest/gtest.h>

#include "tests/registry/KfMetaTables.h"

#include <QTemporaryDir>

#include <string>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/TextAttribute.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "model/KfOoBase.h"
#include "model/KfOoCueSheet.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfFieldEditorAttribute.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using Qivx::ClassTypeInfo;
using Qivx::TypeInfoOf;
using Qivx::Reflection::Field;
using QivTest::OwnedTree;

namespace {

class MetaKfOoBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QivTest::InitializeMetaOnce(); }

    static const ClassTypeInfo& Base() { return Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBase>()); }
    static const ClassTypeInfo& Folder() { return Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBaseFolder>()); }

    static OwnedTree Create(const char* typeName, const std::string& name)
    {
        OwnedTree object(Qivx::Selka::CreateObjectByTypeName(typeName));
        if (object)
            object->SetName(name);
        return object;
    }

    static std::string CategoryOf(const Field& field)
    {
        auto* category =
            static_cast<Qivx::CategoryAttribute*>(field.GetAttribute(TypeInfoOf<Qivx::CategoryAttribute>()));
        return category ? category->Category() : std::string("-");
    }

    static const KfFieldDisplayAttribute* DisplayOf(const Field& field)
    {
        return static_cast<KfFieldDisplayAttribute*>(field.GetAttribute(TypeInfoOf<KfFieldDisplayAttribute>()));
    }
};

TEST_F(MetaKfOoBaseTest, FieldsCarryTheFlagsAndAttributesOfTheirRows)
{
    struct Row {
        const char* key;
        Qivx::TypeInfo type;
        bool saved;
        bool omitIfDefault;
        bool settable;
        const char* category;
        const char* displayName;
    };
    const Row rows[] = {
        {"SelkaName", Qivx::TypeInfoOfStdString(), true, false, true, "-", ""},
        {"OoUniqId", TypeInfoOf<qiv_uuid>(), false, false, true, "-", ""},
        {"Comment", Qivx::TypeInfoOfStdString(), true, true, true, "Comments", "Comments"},
        {"DisplayName", Qivx::TypeInfoOfStdString(), false, false, true, "Name", "Name"},
        {"Expand", Qivx::TypeInfoOfBool(), false, true, true, "-", ""},
        {"ExpandMulti", TypeInfoOf<BoolFieldValues>(), false, true, true, "-", ""},
        {"ToolObjectPath", Qivx::TypeInfoOfStdString(), false, false, false, "-", ""},
        {"DisplayToolObjectPath", Qivx::TypeInfoOfStdString(), false, false, false, "Information", "Path on Tool"},
    };
    EXPECT_EQ(Base().GetRecord().fields.size(), std::size(rows));
    EXPECT_TRUE(Base().GetRecord().baseTypes.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const Field& field = Base().GetField(row.key);
        EXPECT_EQ(field.GetKey(), row.key);
        EXPECT_EQ(field.GetTypeInfo(), row.type);
        EXPECT_EQ(field.IsSerialized(), row.saved);
        EXPECT_EQ(field.IsOmitIfDefault(), row.omitIfDefault);
        EXPECT_EQ(field.HasSetter(), row.settable);
        EXPECT_EQ(CategoryOf(field), row.category);
        const KfFieldDisplayAttribute* display = DisplayOf(field);
        EXPECT_EQ(display ? display->DisplayName.toStdString() : std::string(), row.displayName);
        if (display) {
            EXPECT_EQ(display->Description.toStdString(), row.displayName);
        }
    }

    const KfFieldDisplayAttribute* comment = DisplayOf(Base().GetField("Comment"));
    EXPECT_EQ((std::vector<int>{comment->DisplayOrder, comment->DisplayWidth, comment->ValueType}),
              (std::vector<int>{2, 600, 1}));
    const KfFieldDisplayAttribute* path = DisplayOf(Base().GetField("DisplayToolObjectPath"));
    EXPECT_EQ((std::vector<int>{path->DisplayOrder, path->DisplayWidth, path->ValueType}),
              (std::vector<int>{9800, 600, 5}));
    const Field& displayName = Base().GetField("DisplayName");
    EXPECT_EQ(DisplayOf(displayName)->ValueType, 2);
    ASSERT_EQ(displayName.Attributes().size(), 3u);
    const auto* editor = dynamic_cast<KfFieldEditorAttribute*>(displayName.Attributes()[2]);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->EditorKind, 1);
    EXPECT_EQ(editor->DisplayFormat, "");
    EXPECT_FALSE(editor->ReadOnly);
}

TEST_F(MetaKfOoBaseTest, ClassAttributesLinkBookmarksAndNameTheCategories)
{
    const std::vector<Qivx::Attribute*>& attributes = Base().GetRecord().attributes;
    ASSERT_EQ(attributes.size(), 4u);
    const auto* link = dynamic_cast<KfLinkedFieldAttribute*>(attributes[0]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->LinkKind, 8);
    EXPECT_EQ(link->LinkedType, TypeInfoOf<KfOoBookMark>());
    EXPECT_FALSE(link->LinkFlag);
    EXPECT_EQ(link->FieldNames, std::vector<std::string>{"BookMarkObject"});
    EXPECT_EQ(link->LinkNumber1, 2);
    EXPECT_EQ(link->LinkNumber2, 1);
    const int categories[] = {0, 1, 98};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* category = dynamic_cast<KfCategoryDisplayAttribute*>(attributes[i + 1]);
        ASSERT_NE(category, nullptr);
        EXPECT_EQ(category->CategoryId, categories[i]);
    }
    EXPECT_FALSE(Base().IsInterface());
    EXPECT_EQ(Base().GetName(), "Qivx.QivKestoForge.KfCore.KfOoBase");
}

TEST_F(MetaKfOoBaseTest, FieldsAreReadAndWrittenByKey)
{
    OwnedTree object = Create(KfOoBase::kTypeName, "Cue");
    ASSERT_NE(object, nullptr);
    auto& base = static_cast<KfOoBase&>(*object);

    Base().GetField("Comment").SetValue<std::string>(object.get(), "loud");
    EXPECT_EQ(base.GetComment(), "loud");
    EXPECT_EQ(Base().GetField("Comment").GetValue<std::string>(object.get()), "loud");

    Base().GetField("DisplayName").SetValue<std::string>(object.get(), "Renamed");
    EXPECT_EQ(Base().GetField("SelkaName").GetValue<std::string>(object.get()), "Renamed");
    EXPECT_EQ(Base().GetField("ToolObjectPath").GetValue<std::string>(object.get()), "/Renamed");
    EXPECT_EQ(Base().GetField("DisplayToolObjectPath").GetValue<std::string>(object.get()), "/Renamed");

    Base().GetField("Expand").SetValue(object.get(), true);
    EXPECT_TRUE(base.GetExpand());
    EXPECT_EQ(Base().GetField("OoUniqId").GetValue<qiv_uuid>(object.get()), base.GetOoUniqId());
    EXPECT_TRUE(QivTest::XmlRoundTrip(object.get()));
}

TEST_F(MetaKfOoBaseTest, GetterOnlyFieldsRefuseEverySetAndAreNeverWritten)
{
    OwnedTree object = Create(KfOoBase::kTypeName, "Cue");
    for (const char* key : {"ToolObjectPath", "DisplayToolObjectPath"}) {
        SCOPED_TRACE(key);
        try {
            Base().GetField(key).SetValue<std::string>(object.get(), "/Elsewhere");
            ADD_FAILURE() << "a getter-only field was set";
        } catch (const Qivx::FrameworkError& error) {
            EXPECT_STREQ(error.what(), "ERROR! Filed setter is undefined");
        }
        EXPECT_EQ(Base().GetField(key).GetValue<std::string>(object.get()), "/Cue");
    }

    static_cast<KfOoBase&>(*object).SetExpand(true);
    const std::string written = QivTest::WrittenElement(object.get());
    EXPECT_NE(written.find("SelkaName=\"Cue\""), std::string::npos) << written;
    for (const char* key : {"ToolObjectPath", "DisplayToolObjectPath", "OoUniqId", "DisplayName", "Expand",
                            "ExpandMulti", "Comment"})
        EXPECT_EQ(written.find(std::string(" ") + key + "="), std::string::npos) << key << " in " << written;

    static_cast<KfOoBase&>(*object).SetComment("loud");
    EXPECT_NE(QivTest::WrittenElement(object.get()).find("Comment=\"loud\""), std::string::npos);
}

TEST_F(MetaKfOoBaseTest, OmittedFieldComparesWithThePrototypeOfTheObjectsOwnClass)
{
    auto* folderPrototype = dynamic_cast<KfOoBase*>(Qivx::GetPrototype(TypeInfoOf<KfOoBaseFolder>()));
    ASSERT_NE(folderPrototype, nullptr);
    ASSERT_NE(folderPrototype, Qivx::GetPrototype(TypeInfoOf<KfOoBase>()));
    EXPECT_EQ(folderPrototype->GetTypeInfo(), TypeInfoOf<KfOoBaseFolder>());
    // A folder whose default comment is not empty: the base's default no longer
    // counts for folders.
    struct Restore {
        KfOoBase* prototype;
        ~Restore() { prototype->SetComment(""); }
    } restore{folderPrototype};
    folderPrototype->SetComment("preset");

    OwnedTree base = Create(KfOoBase::kTypeName, "Base");
    OwnedTree folder = Create(KfOoBaseFolder::kTypeName, "Folder");
    EXPECT_EQ(QivTest::WrittenElement(base.get()).find("Comment="), std::string::npos);
    EXPECT_NE(QivTest::WrittenElement(folder.get()).find("Comment=\"\""), std::string::npos);
    static_cast<KfOoBase&>(*folder).SetComment("preset");
    EXPECT_EQ(QivTest::WrittenElement(folder.get()).find("Comment="), std::string::npos);
}

TEST_F(MetaKfOoBaseTest, FolderRegistersNoFieldAndAnswersEveryKeyThroughTheBase)
{
    EXPECT_TRUE(Folder().GetRecord().fields.empty());
    EXPECT_TRUE(Folder().GetRecord().attributes.empty());
    EXPECT_EQ(Folder().GetRecord().baseTypes, std::vector<Qivx::TypeInfo>{TypeInfoOf<KfOoBase>()});
    for (const std::string& key : Base().GetFieldNames(false))
        EXPECT_EQ(&Folder().GetField(key), &Base().GetField(key)) << key;

    OwnedTree folder = Create(KfOoBaseFolder::kTypeName, "Folder");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetTypeInfo(), TypeInfoOf<KfOoBaseFolder>());
    Folder().GetField("DisplayName").SetValue<std::string>(folder.get(), "Renamed");
    EXPECT_EQ(folder->GetName(), "Renamed");
}

TEST_F(MetaKfOoBaseTest, RegisteringAgainLeavesEveryRegistryAsItWas)
{
    const Qivx::ClassTypeRecord* record = &Base().GetRecord();
    const Qivx::Attribute* display = DisplayOf(Base().GetField("Comment"));
    const Qivx::Selka::Selka2Object* prototype = Qivx::GetPrototype(TypeInfoOf<KfOoBase>());
    const Qivx::Selka::Selka2Object* folderPrototype = Qivx::GetPrototype(TypeInfoOf<KfOoBaseFolder>());
    const Qivx::ClassTypeRecord* folderRecord = &Folder().GetRecord();

    Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBase_Register();
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBaseFolder_Register();

    EXPECT_EQ(&Base().GetRecord(), record);
    EXPECT_EQ(DisplayOf(Base().GetField("Comment")), display);
    EXPECT_EQ(Qivx::GetPrototype(TypeInfoOf<KfOoBase>()), prototype);
    EXPECT_EQ(Qivx::GetPrototype(TypeInfoOf<KfOoBaseFolder>()), folderPrototype);
    EXPECT_EQ(&Folder().GetRecord(), folderRecord);
    EXPECT_EQ(Qivx::GetTypeInfoByName(KfOoBase::kTypeName), TypeInfoOf<KfOoBase>());
    OwnedTree object = Create(KfOoBase::kTypeName, "Cue");
    EXPECT_EQ(object->GetTypeInfo(), TypeInfoOf<KfOoBase>());
}

}  // namespace
