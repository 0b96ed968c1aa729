#include <gtest/gtest.h>

#include "tests/support/TreeBuilder.h"

#include "model/KfOoProject.h"

#include "model/KfOoTaven.h"

#include <memory>
#include <utility>

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/utilities/TextAttribute.h"
#include "model/KfOoDspFxBuiltin.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfEnumRegistration.h"
#include "registry/KfValueTypes.h"

using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using Qivx::Attribute;
using Qivx::ClassTypeInfo;
using Qivx::TypeInfo;
using Qivx::TypeInfoOf;
using Qivx::Reflection::Field;
using Qivx::Selka::Selka2Object;

namespace {

enum class Shade : int { Red = 0, Green = 1, Blue = 2, Grey = 3, Black = 4 };

class EditedBase : public Selka2Object {
    QIV_SELKA_OBJECT(EditedBase, "RegistryTest.EditedBase")
};

class EditedDerived : public EditedBase {
    QIV_SELKA_OBJECT(EditedDerived, "RegistryTest.EditedDerived")
};

class Unregistered : public Selka2Object {
    QIV_SELKA_OBJECT(Unregistered, "RegistryTest.Unregistered")
};

using FieldRows = std::vector<std::pair<std::string, std::vector<Attribute*>>>;

void Register(const TypeInfo& type, const char* name, const FieldRows& rows, std::vector<TypeInfo> bases,
              std::vector<Attribute*> classAttributes)
{
    Qivx::Reflection::FieldMap fields;
    for (const auto& [key, attributes] : rows) {
        const TypeInfo& valueType = key == "Shade" ? TypeInfoOf<Shade>() : Qivx::TypeInfoOfInt();
        fields.emplace(key, Field(valueType, {}, {}, key, true, attributes));
    }
    Qivx::RegisterClassTypeInfo(type, name, fields, bases, classAttributes, false);
}

KfFieldDisplayAttribute* Display(int valueType)
{
    return new KfFieldDisplayAttribute(10, 100, valueType, "Shown", "Shown", false);
}

KfFieldDisplayAttribute* Display(KfAttributeFieldType valueType)
{
    return Display(static_cast<int>(valueType));
}

// Both classes registered once per program: class views are kept from their
// first request.
class AttributeLookupsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        RegisterAttributeFieldTypes();
        RegisterEnumTypeOf<Shade>(BuildEnumMap({
            MakeEnumPair(0, "Red"),
            MakeEnumPair(1, "Green"),
            MakeEnumPair(2, "Blue", {new KfEnumDisplayAttribute(0)}),
            MakeEnumPair(3, "Grey"),
            MakeEnumPair(4, "Black", {new KfEnumDisplayAttribute(0)}),
        }));

        Register(TypeInfoOf<EditedBase>(), EditedBase::kTypeName,
                 {
                     {"CategoryOnly", {new Qivx::CategoryAttribute("Name")}},
                     {"Typed", {new Qivx::CategoryAttribute("Volume"), Display(KfAttributeFieldType::Int_0_100)}},
                     {"OwnReadOnly",
                      {Display(KfAttributeFieldType::Int_0_100), new KfFieldEditorAttribute("", true, 5, 1, 1, 0, true)}},
                     {"OwnWithoutDisplay", {new KfFieldEditorAttribute(2, "", false)}},
                     {"FloatWithoutEditor", {Display(KfAttributeFieldType::Float)}},
                     {"Unregistered16", {Display(16)}},
                     {"Unregistered16Own", {Display(16), new KfFieldEditorAttribute("{0:F2}", true, 2, 0, 0.1, 2, false)}},
                     {"Shade", {Display(KfAttributeFieldType::Enum), new KfEnumDisplayAttribute(0, {3}),
                                new KfEnumDisplayAttribute(1, {2, 3})}},
                 },
                 {},
                 {new KfDragDropAttribute(17),
                  new KfLinkedFieldAttribute(8, TypeInfoOf<EditedDerived>(), false, {"Typed"}, 2, 1),
                  KfCreateAttribute::New(TypeInfoOf<EditedDerived>(), "Create", 1, true, true),
                  KfCreateAttribute::NewWithLimit(TypeInfoOf<EditedBase>(), "Create base", 2, 4, true, false)});
        Register(TypeInfoOf<EditedDerived>(), EditedDerived::kTypeName,
                 {
                     {"Typed", {Display(KfAttributeFieldType::PopOnly)}},
                     {"Shade", {new KfEnumDisplayAttribute(0, {1})}},
                 },
                 {TypeInfoOf<EditedBase>()},
                 {new KfLinkedFieldAttribute(2, TypeInfoOf<EditedBase>(), true, {"OwnReadOnly", "Typed"}, 3, 0)});
    }

    static const ClassTypeInfo& Base() { return Qivx::GetClassTypeInfo(TypeInfoOf<EditedBase>()); }
    static const ClassTypeInfo& Derived() { return Qivx::GetClassTypeInfo(TypeInfoOf<EditedDerived>()); }
};

TEST_F(AttributeLookupsTest, CreateCommandsAreTheClassesOwnInRegistrationOrder)
{
    const std::vector<const KfCreateAttribute*> own = CollectFieldsWithCreateAttribute(TypeInfoOf<EditedBase>());
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0]->CreateType, TypeInfoOf<EditedDerived>());
    EXPECT_EQ(own[1]->Limit, 4);
    // The derived class declares none of its own.
    EXPECT_TRUE(CollectFieldsWithCreateAttribute(TypeInfoOf<EditedDerived>()).empty());
}

TEST_F(AttributeLookupsTest, EffectiveEditorIsTheFieldsOwnThenItsValueTypesThenNone)
{
    const KfFieldEditorAttribute* table = GetValueTypeEditor(static_cast<int>(KfAttributeFieldType::Int_0_100));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(GetFieldEditorAttribute(Base(), "Typed"), table);

    const KfFieldEditorAttribute* own = GetFieldEditorAttribute(Base(), "OwnReadOnly");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, table);
    EXPECT_TRUE(own->ReadOnly);
    EXPECT_EQ(own->Maximum, 5);

    ASSERT_NE(GetFieldEditorAttribute(Base(), "OwnWithoutDisplay"), nullptr);
    EXPECT_EQ(GetFieldEditorAttribute(Base(), "OwnWithoutDisplay")->EditorKind, 2);
    EXPECT_EQ(GetFieldEditorAttribute(Base(), "Unregistered16Own")->Decimals, 2);

    for (const char* key : {"CategoryOnly", "FloatWithoutEditor", "Unregistered16", "NoSuchKey"}) {
        EXPECT_EQ(GetFieldEditorAttribute(Base(), key), nullptr) << key;
    }
    EXPECT_EQ(GetFieldDisplayAttribute(Base(), "CategoryOnly"), nullptr);
    EXPECT_EQ(ResolveFieldEditorAttribute(Base(), "CategoryOnly", nullptr), nullptr);
    std::unique_ptr<KfFieldDisplayAttribute> given(Display(KfAttributeFieldType::Int_0_100));
    EXPECT_EQ(ResolveFieldEditorAttribute(Base(), "CategoryOnly", given.get()), table);
}

TEST_F(AttributeLookupsTest, ADerivedClassOwnFieldDecidesItsDisplayAndEditor)
{
    ASSERT_NE(GetFieldDisplayAttribute(Derived(), "Typed"), nullptr);
    EXPECT_EQ(GetFieldDisplayAttribute(Derived(), "Typed")->ValueType, 3);
    ASSERT_NE(GetFieldEditorAttribute(Derived(), "Typed"), nullptr);
    EXPECT_TRUE(GetFieldEditorAttribute(Derived(), "Typed")->ReadOnly);
    // A key only the base registers is found through it.
    EXPECT_TRUE(GetFieldEditorAttribute(Derived(), "OwnReadOnly")->ReadOnly);
}

TEST_F(AttributeLookupsTest, ShownEnumValuesFollowTheHideRule)
{
    const auto& shades = Qivx::EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<Shade>());
    // Blue is hidden by its member mark but listed as shown by the field;
    // Grey is listed both ways and so hidden; Black's member mark hides it.
    EXPECT_EQ(GetShownEnumValues(shades, Base(), "Shade"), (std::vector<int>{0, 1, 2}));
    EditedBase object;
    EXPECT_EQ(GetShownEnumValues(shades, Base(), "Shade", &object), (std::vector<int>{0, 1, 2}));
    // The derived class's own hiding list adds to its base's lists.
    EXPECT_EQ(GetShownEnumValues(shades, Derived(), "Shade"), (std::vector<int>{0, 2}));
    // A field without marks offers every member not hidden by its own mark.
    EXPECT_EQ(GetShownEnumValues(shades, Base(), "Typed"), (std::vector<int>{0, 1, 3}));
}

TEST_F(AttributeLookupsTest, LinkedFieldAttributesComeOwnFirst)
{
    const auto own = GetLinkedFieldAttributes(Derived(), false);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]->LinkKind, 2);
    EXPECT_EQ(own[0]->FieldNames, (std::vector<std::string>{"OwnReadOnly", "Typed"}));

    const auto all = GetLinkedFieldAttributes(Derived(), true);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], own[0]);
    EXPECT_EQ(all[1]->LinkKind, 8);
    EXPECT_EQ(all[1]->LinkedType, TypeInfoOf<EditedDerived>());
    EXPECT_EQ(all[1]->LinkNumber1, 2);
    EXPECT_EQ(all[1]->LinkNumber2, 1);
}

TEST_F(AttributeLookupsTest, DragDropKindComesFromTheClassItselfOrTheDefault)
{
    EditedBase base;
    EditedDerived derived;
    Unregistered unregistered;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoDspFxEcho echo;
    EXPECT_EQ(GetDragDropKind(&base), 17);
    // The base's kind is not inherited.
    EXPECT_EQ(GetDragDropKind(&derived), 89);
    EXPECT_EQ(GetDragDropKind(&unregistered), 89);
    EXPECT_EQ(GetDragDropKind(nullptr), 89);
    EXPECT_EQ(GetDragDropKind(&echo), 58);

}

TEST_F(AttributeLookupsTest, ATavensKindFollowsWhereItLies)
{
    using namespace Qivx::Zel2::QivKestoForge::KfCore;
    EXPECT_EQ(GetTavenDragDropKind(1), 33);
    EXPECT_EQ(GetTavenDragDropKind(2), 49);
    EXPECT_EQ(GetTavenDragDropKind(0), 0);

    QivTest::OwnedTree global(QivTest::AddNode<KfOoGlobalTavenFolder>(nullptr, "Global"));
    QivTest::OwnedTree reference(QivTest::AddNode<KfOoReferenceTavenFolder>(nullptr, "Reference"));
    EXPECT_EQ(GetDragDropKind(QivTest::AddNode<KfOoTaven>(global.get(), "G")), 33);
    EXPECT_EQ(GetDragDropKind(QivTest::AddNode<KfOoTaven>(reference.get(), "R")), 49);
}

}  // namespace
