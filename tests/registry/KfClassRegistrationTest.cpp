#include "registry/KfClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "framework/utilities/TextAttribute.h"
#include "model/KfOoBase.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/registry/ScopedTranslator.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas;
using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using Qivx::Attribute;
using Qivx::TypeInfoOf;
using Qivx::Reflection::Field;
using Qivx::SprockQt::Attributes::LocalizeTextAttribute;
using Qivx::Zel2::QivKestoForge::KfCore::KfOoBase;

namespace {

enum class ProbeShade : int { Dark = 0, Light = 1, Hidden = 2 };

// A mix-in interface: no tree class of its own.
class IProbeLevel {
public:
    static constexpr const char* kTypeName = "RegistryTest.IProbeLevel";
    virtual ~IProbeLevel() = default;
    virtual const int& GetLevel() const { return level_; }
    virtual void SetLevel(int level) { level_ = level; }

protected:
    int level_ = 3;
};

class MetaProbe : public KfOoBase, public IProbeLevel {
    QIV_SELKA_OBJECT(MetaProbe, "RegistryTest.MetaProbe")
public:
    const ProbeShade& GetShade() const { return shade_; }
    void SetShade(ProbeShade shade) { shade_ = shade; }
    // Reached only through the virtual table.
    void SetLevel(int level) override { level_ = std::min(level, 10); }

private:
    ProbeShade shade_ = ProbeShade::Light;
};

class TranslatedProbe : public KfOoBase {
    QIV_SELKA_OBJECT(TranslatedProbe, "RegistryTest.TranslatedProbe")
};

// Extended after its registration; the second never gets one.
class ExtendedProbe : public MetaProbe {
    QIV_SELKA_OBJECT(ExtendedProbe, "RegistryTest.ExtendedProbe")
};
class UnregisteredProbe : public KfOoBase {
    QIV_SELKA_OBJECT(UnregisteredProbe, "RegistryTest.UnregisteredProbe")
};

constexpr const char* kProbeContext = "RegistryTest::MetaProbe";

class ClassRegistrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const bool registered = [] {
            QivTest::InitializeMetaOnce();
            KfClassRegistration<IProbeLevel> mixin("RegistryTest::MetaIProbeLevel");
            mixin.Field("Level", &IProbeLevel::GetLevel, &IProbeLevel::SetLevel, SavedOmitDefault,
                        Category(3), Display(4, 70, FieldType::Int_0_100, "Level", "How loud"));
            mixin.Register();

            KfClassRegistration<MetaProbe> meta(kProbeContext);
            meta.Enum<ProbeShade>({{0, "Dark", "Dark shade"},
                                   {1, "Light"},
                                   {2, "Hidden", {}, {new KfEnumDisplayAttribute(0)}}});
            meta.Field("Shade", &MetaProbe::GetShade, &MetaProbe::SetShade, SavedOmitDefault,
                       Category(28), Display(3, 100, FieldType::Enum, "Shade", ""),
                       new KfEnumDisplayAttribute(1, {0, 1}));
            meta.Field("Shade", &MetaProbe::GetShade, &MetaProbe::SetShade, NotSaved,
                       Display(9, 9, FieldType::Enum, "Second", "Dropped"));
            meta.Field("Comment", &KfOoBase::GetComment, &KfOoBase::SetComment, Saved, Category(100));
            meta.Field("Level", &IProbeLevel::GetLevel, &IProbeLevel::SetLevel, Saved);
            meta.Bases<KfOoBase, IProbeLevel>();
            meta.ClassAttributes(LocalizeText("Probe"), ObjectDisplay(7, 100, "Probe", "A probe"),
                                 new KfDragDropAttribute(17));
            meta.Register();
            return true;
        }();
        (void)registered;
    }

    static const Qivx::ClassTypeInfo& Probe() { return Qivx::GetClassTypeInfo(TypeInfoOf<MetaProbe>()); }
};

} // namespace

TEST_F(ClassRegistrationTest, ClassesGetCreatorAndPrototypeInterfacesNeither)
{
    QivTest::OwnedTree probe(Qivx::Selka::CreateObjectByTypeName(MetaProbe::kTypeName));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->GetTypeInfo(), TypeInfoOf<MetaProbe>());
    const auto* prototype = dynamic_cast<const MetaProbe*>(Qivx::GetPrototype(TypeInfoOf<MetaProbe>()));
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->GetShade(), ProbeShade::Light);
    EXPECT_EQ(prototype->GetParent(), nullptr);
    EXPECT_FALSE(Probe().IsInterface());

    EXPECT_FALSE(Qivx::Selka::IsObjectCreatable(IProbeLevel::kTypeName));
    EXPECT_TRUE(Qivx::GetClassTypeInfo(TypeInfoOf<IProbeLevel>()).IsInterface());
    try {
        Qivx::GetPrototype(TypeInfoOf<IProbeLevel>());
        ADD_FAILURE() << "an interface has no prototype";
    } catch (const Qivx::FrameworkError& error) {
        EXPECT_STREQ(error.what(), "unknown Default Value Objet ");
    }
}

TEST_F(ClassRegistrationTest, AddedFieldsJoinTheRegisteredRecordAndRegisterNoClass)
{
    {
        KfClassRegistration<ExtendedProbe> meta(kProbeContext);
        meta.Field("Shade", &MetaProbe::GetShade, &MetaProbe::SetShade, SavedOmitDefault);
        meta.ClassAttributes(LocalizeText("Extended"));
        meta.Register();
    }
    {
        KfClassRegistration<ExtendedProbe> more(kProbeContext, AddingFields);
        more.Field("Shade", &MetaProbe::GetShade, &MetaProbe::SetShade, NotSaved);
        more.IgnoredSet("DerivedShade", &MetaProbe::GetShade, Display(5, 70, FieldType::Enum, "Derived", ""));
        more.ClassAttributes(LocalizeText("Ignored"));
        more.AddFields();
    }
    const Qivx::ClassTypeInfo& extended = Qivx::GetClassTypeInfo(TypeInfoOf<ExtendedProbe>());
    EXPECT_TRUE(extended.GetField("Shade").IsSerialized());
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<ExtendedProbe>()),
              std::vector<std::string>{"LocalizeText \"Extended\""});
    // A derived value: readable, never saved, and a set is accepted and ignored.
    const Qivx::Reflection::Field& derived = extended.GetField("DerivedShade");
    EXPECT_FALSE(derived.IsSerialized());
    ExtendedProbe probe;
    derived.SetValue(&probe, ProbeShade::Dark);
    EXPECT_EQ(derived.GetValue<ProbeShade>(&probe), ProbeShade::Light);

    {
        KfClassRegistration<UnregisteredProbe> stray(kProbeContext, AddingFields);
        stray.Field("Comment", &KfOoBase::GetComment, &KfOoBase::SetComment, Saved);
        stray.AddFields();
    }
    EXPECT_FALSE(TypeInfoOf<UnregisteredProbe>().IsClassRegistered());
    EXPECT_FALSE(Qivx::Selka::IsObjectCreatable(UnregisteredProbe::kTypeName));
}

TEST_F(ClassRegistrationTest, RowsKeepTheirFlagsAndAttributesInOrderAndTheFirstOfAKey)
{
    const Field& shade = Probe().GetField("Shade");
    EXPECT_EQ(shade.GetTypeInfo(), TypeInfoOf<ProbeShade>());
    EXPECT_TRUE(shade.IsSerialized());
    EXPECT_TRUE(shade.IsOmitIfDefault());
    ASSERT_EQ(shade.Attributes().size(), 3u);
    EXPECT_EQ(static_cast<Qivx::CategoryAttribute*>(shade.Attributes()[0])->Category(), "Timing Control");
    const auto* display = dynamic_cast<KfFieldDisplayAttribute*>(shade.Attributes()[1]);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->DisplayOrder, 3);
    EXPECT_EQ(display->DisplayWidth, 100);
    EXPECT_EQ(display->ValueType, static_cast<int>(FieldType::Enum));
    EXPECT_EQ(display->DisplayName, "Shade");
    EXPECT_TRUE(display->Description.isEmpty());
    EXPECT_FALSE(display->DisplayFlag);
    EXPECT_EQ(shade.Attributes()[2]->GetTypeInfo(), TypeInfoOf<KfEnumDisplayAttribute>());

    // The class's own row decides for its objects; the base keeps its own.
    const Field& comment = Probe().GetField("Comment");
    EXPECT_TRUE(comment.IsSerialized());
    EXPECT_FALSE(comment.IsOmitIfDefault());
    ASSERT_EQ(comment.Attributes().size(), 1u);
    EXPECT_EQ(static_cast<Qivx::CategoryAttribute*>(comment.Attributes()[0])->Category(), "");
    EXPECT_TRUE(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBase>()).GetField("Comment").IsOmitIfDefault());
    EXPECT_EQ(&Probe().GetField("SelkaName"), &Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBase>()).GetField("SelkaName"));
}

TEST_F(ClassRegistrationTest, FieldsReachOverridesThroughTheClassAndThroughItsInterface)
{
    MetaProbe probe;
    Probe().GetField("Level").SetValue(&probe, 50);
    EXPECT_EQ(probe.GetLevel(), 10);
    const Field& mixinLevel = Qivx::GetClassTypeInfo(TypeInfoOf<IProbeLevel>()).GetField("Level");
    mixinLevel.SetValue(&probe, 40);
    EXPECT_EQ(mixinLevel.GetValue<int>(&probe), 10);
    mixinLevel.SetValue(&probe, 7);
    EXPECT_EQ(Probe().GetField("Level").GetValue<int>(&probe), 7);
    EXPECT_TRUE(mixinLevel.IsOmitIfDefault());
    EXPECT_FALSE(Probe().GetField("Level").IsOmitIfDefault());
}

TEST_F(ClassRegistrationTest, EnumMembersCarryTheirTextsAndFurtherAttributes)
{
    const Qivx::EnumTypeInfo& shades = Qivx::EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<ProbeShade>());
    EXPECT_EQ(shades.GetValues(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(shades.GetName(2), "Hidden");
    const auto* dark = static_cast<LocalizeTextAttribute*>(
        shades.GetValueAttribute(0, TypeInfoOf<LocalizeTextAttribute>()));
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->GetDefaultText(), "Dark shade");
    EXPECT_TRUE(shades.GetEntries().at(1).attributes.empty());
    EXPECT_EQ(shades.GetValueAttribute(2, TypeInfoOf<LocalizeTextAttribute>()), nullptr);
    EXPECT_NE(shades.GetValueAttribute(2, TypeInfoOf<KfEnumDisplayAttribute>()), nullptr);
}

TEST_F(ClassRegistrationTest, BaseTypesAndClassAttributesKeepTheirOrder)
{
    EXPECT_EQ(Probe().GetRecord().baseTypes,
              (std::vector<Qivx::TypeInfo>{TypeInfoOf<KfOoBase>(), TypeInfoOf<IProbeLevel>()}));
    const std::vector<Attribute*>& attributes = Probe().GetRecord().attributes;
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(static_cast<LocalizeTextAttribute*>(attributes[0])->GetDefaultText(), "Probe");
    const auto* objectDisplay = dynamic_cast<KfObjectDisplayAttribute*>(attributes[1]);
    ASSERT_NE(objectDisplay, nullptr);
    EXPECT_EQ(objectDisplay->DisplayOrder, 7);
    EXPECT_EQ(objectDisplay->DisplayValue, 100);
    EXPECT_EQ(objectDisplay->DisplayName, "Probe");
    EXPECT_EQ(objectDisplay->Description, "A probe");
    EXPECT_EQ(static_cast<KfDragDropAttribute*>(attributes[2])->DragDropKind, 17);
}

TEST_F(ClassRegistrationTest, TextsAreTranslatedOnceInTheRegistrationsContext)
{
    {
        // Translates every text of one context, so that a text translated in
        // another context shows.
        QivTest::ScopedTranslator translator([](const char* context, const char* sourceText) {
            if (std::strcmp(context, "RegistryTest::Shared") == 0)
                return QStringLiteral("[%1]").arg(QString::fromUtf8(sourceText));
            if (std::strcmp(context, "RegistryTest::MetaTranslatedProbe") != 0)
                return QString();
            return QStringLiteral("<%1>").arg(QString::fromUtf8(sourceText));
        });
        KfClassRegistration<TranslatedProbe> meta("RegistryTest::MetaTranslatedProbe");
        meta.Field("Comment", &KfOoBase::GetComment, &KfOoBase::SetComment, Saved,
                   Display(1, 100, FieldType::String, "Note", KfText::Verbatim("As written")));
        meta.Field("DisplayName", &KfOoBase::GetDisplayName, &KfOoBase::SetDisplayName, NotSaved,
                   Display(2, 100, FieldType::String, "", ""));
        // A list made for this registration joins the attributes in place.
        meta.ClassAttributes(LocalizeText("Translated"),
                             std::vector<Attribute*>{new KfDragDropAttribute(1), new KfDragDropAttribute(2)},
                             new KfDragDropAttribute(3));
        EXPECT_EQ(meta.Tr("Menu"), "<Menu>");
        EXPECT_EQ(meta.Tr(KfText::InContext("RegistryTest::Shared", "Menu")), "[Menu]");
        meta.Register();
    }

    const Qivx::ClassTypeInfo& view = Qivx::GetClassTypeInfo(TypeInfoOf<TranslatedProbe>());
    const auto* note = static_cast<KfFieldDisplayAttribute*>(view.GetField("Comment").Attributes()[0]);
    EXPECT_EQ(note->DisplayName, "<Note>");
    EXPECT_EQ(note->Description, "As written");
    const auto* empty = static_cast<KfFieldDisplayAttribute*>(view.GetField("DisplayName").Attributes()[0]);
    EXPECT_TRUE(empty->DisplayName.isEmpty());
    const std::vector<Attribute*>& attributes = view.GetRecord().attributes;
    ASSERT_EQ(attributes.size(), 4u);
    EXPECT_EQ(static_cast<LocalizeTextAttribute*>(attributes[0])->GetDefaultText(), "<Translated>");
    for (int kind = 1; kind <= 3; ++kind)
        EXPECT_EQ(static_cast<KfDragDropAttribute*>(attributes[kind])->DragDropKind, kind);
}
