#include <gtest/gtest.h>

#include <memory>

#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/Field.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfFieldEditorAttribute.h"
#include "registry/KfMidiEventAssignAttribute.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/KfTavenGraphTypeAttribute.h"

using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using Qivx::Attribute;
using Qivx::TypeInfo;
using Qivx::TypeInfoOf;
using Qivx::Graphics::QivColor;

namespace {

struct Owner {};
struct Created {};

// Every attribute class answers its own record, with the class flag, and the
// record is the one TypeInfoOf gives for the class.
template <class A>
void ExpectOwnRecord(const Attribute& attribute)
{
    const TypeInfo& record = attribute.GetTypeInfo();
    EXPECT_EQ(record, TypeInfoOf<A>());
    EXPECT_EQ(record.Hash(), TypeInfoOf<A>().Hash());
    EXPECT_TRUE(record.IsClass());
    EXPECT_FALSE(record.IsPointer() || record.IsEnum());
}

} // namespace

TEST(KfAttributesTest, EachAttributeClassAnswersItsOwnRecord)
{
    ExpectOwnRecord<KfFieldDisplayAttribute>(KfFieldDisplayAttribute(1, 200, 1, "Name", "Name", false));
    ExpectOwnRecord<KfObjectDisplayAttribute>(KfObjectDisplayAttribute(0, 100, "Root", ""));
    ExpectOwnRecord<KfCategoryDisplayAttribute>(KfCategoryDisplayAttribute(98));
    ExpectOwnRecord<KfFieldEditorAttribute>(KfFieldEditorAttribute(1, "", false));
    ExpectOwnRecord<KfEnumDisplayAttribute>(KfEnumDisplayAttribute(0));
    std::unique_ptr<KfCreateAttribute> create(KfCreateAttribute::New(TypeInfoOf<Owner>(), "Create", 1, true, true));
    ExpectOwnRecord<KfCreateAttribute>(*create);
    ExpectOwnRecord<KfLinkedFieldAttribute>(KfLinkedFieldAttribute(8, TypeInfoOf<Owner>(), false, {"A"}, 2, 1));
    ExpectOwnRecord<KfListDisplayAttribute>(KfListDisplayAttribute({}));
    ExpectOwnRecord<KfDragDropAttribute>(KfDragDropAttribute(17));
    ExpectOwnRecord<KfMidiEventAssignAttribute>(KfMidiEventAssignAttribute(0, 0, 0, 176, 1, 0, 2, 0));
    ExpectOwnRecord<KfTavenGraphTypeAttribute>(KfTavenGraphTypeAttribute());
    ExpectOwnRecord<KfPreviewUpdateAttribute>(KfPreviewUpdateAttribute(1));
    ExpectOwnRecord<KfPreviewUpdateObjectCreateProcessingAttribute>(KfPreviewUpdateObjectCreateProcessingAttribute(1));
    ExpectOwnRecord<KfPreviewUpdateObjectDeleteProcessingAttribute>(KfPreviewUpdateObjectDeleteProcessingAttribute(1));
    ExpectOwnRecord<KfPreviewUpdateObjectMoveProcessingAttribute>(KfPreviewUpdateObjectMoveProcessingAttribute(1));
    ExpectOwnRecord<KfPreviewUpdateObjectParameChangeProcessingAttribute>(
        KfPreviewUpdateObjectParameChangeProcessingAttribute(6));
}

TEST(KfAttributesTest, AttributesAreFoundAgainByTheirExactClassOnFieldsAndEnumMembers)
{
    auto* display = new KfFieldDisplayAttribute(10, 100, KfAttributeFieldType::EnumReadOnly, "Action Type",
                                                "Type of action", false);
    auto* change = new KfPreviewUpdateObjectParameChangeProcessingAttribute(6);
    Qivx::Reflection::Field field(Qivx::TypeInfoOfInt(), {}, {}, "ActionType", false, {display, change});

    EXPECT_EQ(field.GetAttribute(TypeInfoOf<KfFieldDisplayAttribute>()), display);
    EXPECT_EQ(field.GetAttribute(TypeInfoOf<KfPreviewUpdateObjectParameChangeProcessingAttribute>()), change);
    // The common base of the preview attributes does not match its subclasses.
    EXPECT_EQ(field.GetAttribute(TypeInfoOf<KfPreviewUpdateAttribute>()), nullptr);
    EXPECT_EQ(AttributeAs<KfPreviewUpdateAttribute>(change), nullptr);
    EXPECT_EQ(AttributeAs<KfFieldDisplayAttribute>(display)->ValueType, 8);

    Qivx::EnumTypeInfo table(Qivx::EnumEntries{{3, Qivx::EnumEntry(3, "Hidden", {new KfEnumDisplayAttribute(0)})}});
    Attribute* mark = table.GetValueAttribute(3, TypeInfoOf<KfEnumDisplayAttribute>());
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(AttributeAs<KfEnumDisplayAttribute>(mark)->DisplayKind);
    EXPECT_EQ(table.GetValueAttribute(3, TypeInfoOf<KfFieldEditorAttribute>()), nullptr);

    delete mark;
    delete display;
    delete change;
}

TEST(KfAttributesTest, EditorShapesFixTheMembersTheyDoNotTake)
{
    const KfFieldEditorAttribute numeric("{0:F2}", true, 1.0, 0.0, 0.01, 2, false);
    EXPECT_EQ(numeric.EditorKind, 6);
    EXPECT_TRUE(numeric.HasRange);
    EXPECT_FALSE(numeric.HasSecondRange);
    EXPECT_EQ(numeric.Maximum, 1.0);
    EXPECT_EQ(numeric.Minimum, 0.0);
    EXPECT_EQ(numeric.SecondMaximum, 0.0);

    const KfFieldEditorAttribute twoRanges("{0} Hz", false, 96000, 1000, 100, 0, 48000, 1000, 1, true);
    EXPECT_EQ(twoRanges.EditorKind, 6);
    EXPECT_TRUE(twoRanges.HasRange && twoRanges.HasSecondRange && twoRanges.ReadOnly);
    EXPECT_EQ(twoRanges.SecondMaximum, 48000);
    EXPECT_EQ(twoRanges.SecondMinimum, 1000);
    EXPECT_EQ(twoRanges.SecondValue, 1);

    const KfFieldEditorAttribute withOption(7, "", true, false);
    EXPECT_EQ(withOption.EditorKind, 7);
    EXPECT_TRUE(withOption.EditorOption);
    EXPECT_FALSE(withOption.HasRange);
    EXPECT_EQ(withOption.Maximum, 0.0);

    // The base object's display name editor.
    const KfFieldEditorAttribute kindOnly(1, "", false);
    EXPECT_EQ(kindOnly.EditorKind, 1);
    EXPECT_FALSE(kindOnly.EditorOption || kindOnly.HasRange || kindOnly.ReadOnly);
}

TEST(KfAttributesTest, CreateShapesKeepTheirNumbersInTheirOwnPlaces)
{
    const TypeInfo created = TypeInfoOf<Created>();
    const std::vector<TypeInfo> targets = {TypeInfoOf<Owner>()};
    struct Case {
        const char* shape;
        std::unique_ptr<KfCreateAttribute> attribute;
        int initialKind, groupNumber, limit;
        bool flagA, flagB;
        const char* groupText;
        const char* objectName;
        std::size_t types;
    };
    Case cases[] = {
        {"grouped, named", std::unique_ptr<KfCreateAttribute>(KfCreateAttribute::NewGrouped(
                               created, "Create", "Renderer", "QIVTONE/Echo", 64, targets)),
         -1, 64, -1, true, true, "Renderer", "QIVTONE/Echo", 1},
        {"grouped", std::unique_ptr<KfCreateAttribute>(KfCreateAttribute::NewGrouped(created, "Create", "G", 24, {})),
         -1, 24, -1, true, true, "G", "", 0},
        {"kind and limit", std::unique_ptr<KfCreateAttribute>(
                               KfCreateAttribute::NewWithKindAndLimit(created, "Create", 3, 1, 256, false, true)),
         3, 1, 256, false, true, "", "", 0},
        {"kind, types and limit", std::unique_ptr<KfCreateAttribute>(KfCreateAttribute::NewWithKindTypesAndLimit(
                                      created, "Create", 2, 10, targets, 5, true, false)),
         2, 10, 5, true, false, "", "", 1},
        {"kind", std::unique_ptr<KfCreateAttribute>(KfCreateAttribute::NewWithKind(created, "Create", 1, 1, true, true)),
         1, 1, -1, true, true, "", "", 0},
        {"limit", std::unique_ptr<KfCreateAttribute>(KfCreateAttribute::NewWithLimit(created, "Create", 1, 1, true, true)),
         -1, 1, 1, true, true, "", "", 0},
        {"named", std::unique_ptr<KfCreateAttribute>(
                      KfCreateAttribute::NewNamed(created, "Create", 26, "Master", false, false)),
         -1, 26, -1, false, false, "", "Master", 0},
        {"plain", std::unique_ptr<KfCreateAttribute>(KfCreateAttribute::New(created, "Create", 0, true, true)), -1, 0,
         -1, true, true, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const KfCreateAttribute& a = *c.attribute;
        EXPECT_EQ(a.CreateType, created);
        EXPECT_EQ(a.Text(), "Create");
        EXPECT_EQ(a.InitialKind, c.initialKind);
        EXPECT_EQ(a.GroupNumber, c.groupNumber);
        EXPECT_EQ(a.Limit, c.limit);
        EXPECT_EQ(a.FlagA, c.flagA);
        EXPECT_EQ(a.FlagB, c.flagB);
        EXPECT_EQ(a.GroupText, c.groupText);
        EXPECT_EQ(a.ObjectName, c.objectName);
        EXPECT_EQ(a.TypeList.size(), c.types);
        EXPECT_TRUE(a.ExtraText1.empty() && a.ExtraText2.empty());
        EXPECT_TRUE(a.FixedFlag);
    }
}

TEST(KfAttributesTest, MidiAssignmentsBoundEachMessageByItsStatus)
{
    const KfMidiEventAssignAttribute full(3, 7, 0, 144, 60, 127, 0, 144, 60, 0, 0, 224, 1, 0, 9);
    EXPECT_EQ(full.AssignGroup, 3);
    EXPECT_EQ(full.AssignIndex, 7);
    EXPECT_EQ(full.AssignMode, 0);
    EXPECT_EQ(full.FirstSlot.data2, 127);
    EXPECT_EQ(full.SecondSlot.data2, 0);
    EXPECT_EQ(full.FirstSlot.maximum, 127);
    EXPECT_EQ(full.ThirdSlot.status, 224);
    EXPECT_EQ(full.ThirdSlot.maximum, 16383);
    EXPECT_EQ(full.ThirdSlot.mode, 1);
    EXPECT_EQ(full.TrailingValue, 9);

    const KfMidiEventAssignAttribute third(1, 2, 0, 176, 7, 0, 2, 4);
    EXPECT_EQ(third.AssignMode, 2);
    EXPECT_EQ(third.FirstSlot.status, 176);
    EXPECT_EQ(third.FirstSlot.mode, 1);
    EXPECT_EQ(third.FirstSlot.maximum, 0);
    EXPECT_EQ(third.ThirdSlot.data1, 7);
    EXPECT_EQ(third.ThirdSlot.mode, 2);
    EXPECT_EQ(third.ThirdSlot.maximum, 127);
    EXPECT_EQ(third.ThirdSlot.minimum, 0);

    EXPECT_EQ(KfMidiEventAssignAttribute(1, 2, 0, 224, 0, 0, 1, 0).AssignMode, 0);
}

TEST(KfAttributesTest, GraphTypesAreUsableOnlyWhenCheckedAndGranted)
{
    const KfTavenGraphTypeAttribute unchecked;
    EXPECT_FALSE(unchecked.IsUsableFor(0));
    EXPECT_FALSE(unchecked.IsUsableFor(1));
    EXPECT_EQ(unchecked.UsageMask, 31);
    EXPECT_EQ(unchecked.GraphColour, QivColor(0, 0, 0, 0));

    const KfTavenGraphTypeAttribute defaults("Volume", "", QivColor(255, 10, 20, 30));
    EXPECT_EQ(defaults.GraphName, "Volume");
    EXPECT_EQ(defaults.PointMaximum, 1.0f);
    EXPECT_EQ(defaults.PointMinimum, 0.0f);
    EXPECT_EQ(defaults.PointDecimals, 2);
    EXPECT_EQ(defaults.PointStep, 0.01f);
    EXPECT_EQ(defaults.PointDefault, 1.0f);
    EXPECT_TRUE(defaults.IsUsableFor(0));
    EXPECT_TRUE(defaults.IsUsableFor(1 | 16));

    const KfTavenGraphTypeAttribute masked("Pitch", "Pitch Group", QivColor(), 1200, -1200, 0, 1, 0, true, 1 | 4);
    EXPECT_EQ(masked.GraphGroup, "Pitch Group");
    EXPECT_TRUE(masked.IsUsableFor(4));
    EXPECT_FALSE(masked.IsUsableFor(1 | 2));
}

TEST(KfAttributesTest, EnumMarksShowForTheirOwnerOnly)
{
    const KfEnumDisplayAttribute hidden(0);
    const KfEnumDisplayAttribute shown(1, {2, 3});
    EXPECT_EQ(hidden.OwnerType, GetDefaultEnumTypeInfo());
    EXPECT_TRUE(GetDefaultEnumTypeInfo().IsEnum());
    EXPECT_FALSE(hidden.IsShownFor(TypeInfoOf<Owner>()));
    EXPECT_TRUE(shown.IsShownFor(TypeInfoOf<Owner>()));
    EXPECT_TRUE(shown.IsShownFor(GetDefaultEnumTypeInfo()));
    EXPECT_EQ(shown.Values, (std::vector<int>{2, 3}));
}

TEST(KfAttributesTest, DisplayAttributesKeepTheirTextsAndNumbers)
{
    const KfFieldDisplayAttribute field(9800, 600, KfAttributeFieldType::PopOnly, "Tool Path", "Path", true);
    EXPECT_EQ(field.DisplayOrder, 9800);
    EXPECT_EQ(field.DisplayWidth, 600);
    EXPECT_EQ(field.ValueType, 3);
    EXPECT_EQ(field.DisplayName, "Tool Path");
    EXPECT_EQ(field.Description, "Path");
    EXPECT_TRUE(field.DisplayFlag);
    // Without translators a text is its own translation.
    EXPECT_EQ(KfCategoryDisplayAttribute::tr("Timing Control"), "Timing Control");
    EXPECT_STREQ(KfCategoryDisplayAttribute::kTranslationContext,
                 "Qivx::Zel2::QivKestoForge::KfAttributes::KfCategoryDisplayAttribute");
}
