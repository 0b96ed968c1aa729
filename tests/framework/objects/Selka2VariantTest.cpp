#include "framework/objects/Selka2Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectPointer.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FieldBuilder.h"
#include "framework/reflection/ObjectFactory.h"
#include "tests/support/FixtureClasses.h"
#include "tests/support/TimeZoneGuard.h"
#include "tests/support/TreeBuilder.h"

namespace {

using Qivx::TypeInfoOf;
using Qivx::Graphics::QivColor;
using Qivx::Selka::Selka2FieldValue;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;
using QivTest::FixtureObject;

// A polymorphic first base puts the Selka2Object part away from the start of
// the object, so a pointer to this class and its Selka2Object pointer differ.
class Tagged {
public:
    virtual ~Tagged() = default;
    int tag = 7;
};

// Registered with its own pointer field; its only registered base is
// Selka2Object, so that the fixture's class list stays as other tests expect.
class MixinFirst : public Tagged, public Selka2Object {
    QIV_SELKA_OBJECT(MixinFirst, "QivTest.MixinFirst")
public:
    using PartnerPtr = MixinFirst*;
    const PartnerPtr& GetPartner() const { return partner; }
    void SetPartner(PartnerPtr value) { partner = value; }
    PartnerPtr partner = nullptr;
};

// The mix-in after the Selka2Object part: its distance from that part has
// the other sign than in MixinFirst.
class MixinSecond : public Selka2Object, public Tagged {
};

// Not registered: held through the fixture's FixtureObject* field.
class MixinFixture : public Tagged, public FixtureObject {
    QIV_SELKA_OBJECT(MixinFixture, "QivTest.MixinFixture")
};

void RegisterMixinFirst()
{
    static const bool registered = [] {
        static MixinFirst prototype;
        Qivx::Selka::RegisterObjectCreator(MixinFirst::kTypeName, &MixinFirst::Create);
        MixinFirst::GetStaticTypeInfo().RegisterPrototype(&prototype);
        Qivx::Reflection::FieldMap fields;
        fields.emplace("Partner", Qivx::Reflection::make_accessor_field<MixinFirst>(
                                      "Partner", &MixinFirst::GetPartner, &MixinFirst::SetPartner, true, {}));
        std::vector<Qivx::TypeInfo> bases = {TypeInfoOf<Selka2Object>()};
        std::vector<Qivx::Attribute*> attributes;
        Qivx::RegisterClassTypeInfo(TypeInfoOf<MixinFirst>(), MixinFirst::kTypeName, fields, bases, attributes, false);
        return true;
    }();
    (void)registered;
}

class Selka2VariantTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QivTest::RegisterFixtureClasses();
        RegisterMixinFirst();
    }

    static const Qivx::Reflection::Field& FieldOf(const Selka2Object& object, const std::string& key)
    {
        return Qivx::GetClassTypeInfo(object.GetTypeInfo()).GetField(key);
    }
    static Selka2Variant Read(const Selka2Object& object, const std::string& key)
    {
        const auto& field = FieldOf(object, key);
        return Selka2Variant(field.GetTypeInfo(), field.GetTypedValue(&object, field.GetTypeInfo()));
    }
    static bool Write(Selka2Object& object, const std::string& key, const Selka2Variant& variant)
    {
        return Selka2Variant::SetFieldValueFromVariant(&object, FieldOf(object, key), variant);
    }
};

template <class T>
const T& As(const Selka2Variant& variant)
{
    return *static_cast<const T*>(variant.ValuePtr());
}

TEST_F(Selka2VariantTest, TheEmptyVariantHoldsNothingAndEqualsNothing)
{
    Selka2Variant empty;
    EXPECT_EQ(empty.GetKind(), 0);
    EXPECT_EQ(empty.ToString(), "");
    EXPECT_EQ(empty.ValuePtr(), nullptr);
    EXPECT_FALSE(empty == Selka2Variant());
    EXPECT_FALSE(empty == empty);
}

TEST_F(Selka2VariantTest, ValueConstructorsSetKindAndText)
{
    QivTest::TimeZoneGuard zone(QivTest::TimeZoneGuard::kUtc);
    QivTest::OwnedTree root(QivTest::AddNode(nullptr, "Root"));
    Selka2Object* child = QivTest::AddNode(root.get(), "Child");
    struct Case {
        Selka2Variant variant;
        int kind;
        const char* text;
    } cases[] = {
        {Selka2Variant(true), 1, "True"},
        {Selka2Variant(false), 1, "False"},
        {Selka2Variant(-5), 2, "-5"},
        {Selka2Variant(5u), 4, "5"},
        {Selka2Variant(-5L), 8, "-5"},
        // `long` carries 32-bit values.
        {Selka2Variant(static_cast<long>(0x100000005LL)), 8, "5"},
        {Selka2Variant(4294967295UL), 9, "4294967295"},
        {Selka2Variant(-5LL), 10, "-5"},
        {Selka2Variant(static_cast<unsigned long long>(-5LL)), 11, "18446744073709551611"},
        {Selka2Variant(0.5f), 12, "0.5"},
        {Selka2Variant(123456789.0f), 12, "1.2345679e+08"},
        {Selka2Variant(1.0 / 3.0), 17, "0.3333333333333333"},
        {Selka2Variant(std::string("text")), 23, "text"},
        {Selka2Variant(std::vector<int>{1, -2, 3}), 3, "1,-2,3"},
        {Selka2Variant(std::vector<Selka2FieldValue<float>>{{"Level", 1.5f}, {"Pan", -0.25f}}), 14,
         "\"Level\"=1.5,\"Pan\"=-0.25"},
        {Selka2Variant(qiv_time(1704445503)), 27, "2024/01/05 9:05:03"},
        {Selka2Variant(QivColor(255, 65, 105, 225)), 31, "RoyalBlue"},
        {Selka2Variant(child), 33, "/Root/Child"},
        {Selka2Variant(static_cast<Selka2Object*>(nullptr)), 33, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.variant.GetKind(), c.kind) << c.text;
        EXPECT_EQ(c.variant.ToString(), c.text);
    }
}

TEST_F(Selka2VariantTest, ReadsEveryFieldKindOfTheFixture)
{
    FixtureObject object;
    const std::map<std::string, int> kinds = {
        {"Bool", 1},         {"Short", 6},       {"UShort", 7},       {"Int", 2},          {"UInt", 4},
        {"Long", 8},         {"ULong", 9},       {"Int64", 10},       {"UInt64", 11},      {"UChar", 5},
        {"Float", 12},       {"Double", 17},     {"LongDouble", 19},  {"Text", 23},        {"IntList", 3},
        {"FloatList", 13},   {"TextList", 24},   {"Reference", 33},   {"Mode", 2},         {"Time", 27},
        {"Uuid", 32},        {"Color", 31},      {"FloatPairs", 14},  {"DoublePairs", 18}, {"UShortPairs", 15},
        {"BoolPairs", 16},   {"SelkaName", 23},  {"ChildCount", 2},
    };
    for (const std::string& key : Qivx::GetClassTypeInfo(TypeInfoOf<FixtureObject>()).GetFieldNames(true)) {
        ASSERT_EQ(kinds.count(key), 1u) << "no expected kind for " << key;
        EXPECT_EQ(Read(object, key).GetKind(), kinds.at(key)) << key;
    }
    // 64-bit fields carry their values.
    object.SetInt64(-(1LL << 40));
    object.SetUInt64(1ULL << 63);
    EXPECT_EQ(As<long long>(Read(object, "Int64")), -(1LL << 40));
    EXPECT_EQ(Read(object, "UInt64").ToString(), "9223372036854775808");
    object.SetUChar(65);
    EXPECT_EQ(Read(object, "UChar").ToString(), "65");
    object.SetMode(QivTest::FixtureModeLast);
    EXPECT_EQ(As<int>(Read(object, "Mode")), -1);
    object.SetLongDouble(0.1L);
    EXPECT_EQ(Read(object, "LongDouble").ToString(), "0.1");
}

TEST_F(Selka2VariantTest, EveryFieldWritesBackThroughAVariant)
{
    QivTest::OwnedTree root(QivTest::AddNode<FixtureObject>(nullptr, "Root"));
    auto* source = QivTest::AddNode<FixtureObject>(root.get(), "Source");
    auto* other = QivTest::AddNode<FixtureObject>(root.get(), "Other");
    QivTest::SetOtherValues(*source, other);
    const qiv_uuid id = source->GetUuid();

    FixtureObject target;
    const auto& handle = Qivx::GetClassTypeInfo(TypeInfoOf<FixtureObject>());
    for (const std::string& key : handle.GetFieldNames(true)) {
        if (!handle.GetField(key).HasSetter())
            continue;
        Selka2Variant value = Read(*source, key);
        EXPECT_TRUE(Write(target, key, value)) << key;
        if (key == "Uuid")
            EXPECT_TRUE(target.GetUuid() == id);
        else
            EXPECT_TRUE(Read(target, key) == value) << key << ": " << Read(target, key).ToString();
    }
    EXPECT_EQ(target.GetReference(), other);
}

TEST_F(Selka2VariantTest, ComparesByKind)
{
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Selka2Variant(nanf) == Selka2Variant(nanf));
    EXPECT_TRUE(Selka2Variant(std::vector<Selka2FieldValue<float>>{{"a", nanf}}) ==
                Selka2Variant(std::vector<Selka2FieldValue<float>>{{"a", nanf}}));
    EXPECT_TRUE(Selka2Variant(qiv_time(100)) == Selka2Variant(qiv_time(100)));
    EXPECT_FALSE(Selka2Variant(qiv_time(100)) == Selka2Variant(qiv_time(101)));
    EXPECT_FALSE(Selka2Variant(1) == Selka2Variant(1u));
    EXPECT_TRUE(Selka2Variant(-1LL) == Selka2Variant(-1LL));
    EXPECT_FALSE(Selka2Variant(-1LL) == Selka2Variant(-2LL));
    EXPECT_TRUE(Selka2Variant(std::string("a")) == Selka2Variant(std::string("a")));
    EXPECT_TRUE(Selka2Variant(QivColor(1, 2, 3)) == Selka2Variant(QivColor(1, 2, 3)));
    EXPECT_FALSE(Selka2Variant(QivColor(1, 2, 3)) == Selka2Variant(QivColor(254, 1, 2, 3)));

    qiv_uuid id;
    qiv_uuid::Create(id);
    Selka2Variant a(Qivx::TypeInfoOfUuid(), &id);
    Selka2Variant b(Qivx::TypeInfoOfUuid(), &id);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.ToString().size(), 36u);
}

TEST_F(Selka2VariantTest, RefusesKindsThatDoNotSuitTheField)
{
    FixtureObject object;
    struct Case {
        const char* key;
        Selka2Variant variant;
    } refused[] = {
        {"Int", Selka2Variant()},
        {"Int", Selka2Variant(std::string("5"))},
        {"Int", Selka2Variant(2.5)},
        {"Float", Selka2Variant(3)},
        {"Text", Selka2Variant(3)},
        {"Time", Selka2Variant(1704445503LL)},
        {"Color", Selka2Variant(0xFF000000u)},
        {"IntList", Selka2Variant(std::vector<Selka2FieldValue<float>>{})},
        {"FloatPairs", Selka2Variant(std::vector<int>{})},
        {"Reference", Selka2Variant(7)},
        {"ChildCount", Selka2Variant(3)},  // no setter
    };
    const std::string before = Read(object, "Int").ToString() + Read(object, "Float").ToString() +
                               Read(object, "Text").ToString() + Read(object, "Color").ToString();
    for (const Case& c : refused)
        EXPECT_FALSE(Write(object, c.key, c.variant)) << c.key << " <- kind " << c.variant.GetKind();
    EXPECT_EQ(Read(object, "Int").ToString() + Read(object, "Float").ToString() + Read(object, "Text").ToString() +
                  Read(object, "Color").ToString(),
              before);
    EXPECT_TRUE(object.GetIntList().empty());
    EXPECT_TRUE(object.GetTime().IsEmpty());
}

TEST_F(Selka2VariantTest, ConvertsBetweenIntegerAndBetweenFloatingKinds)
{
    FixtureObject object;
    EXPECT_TRUE(Write(object, "Short", Selka2Variant(70000)));
    EXPECT_EQ(object.GetShort(), 4464);
    EXPECT_TRUE(Write(object, "ULong", Selka2Variant(-1)));
    EXPECT_EQ(object.GetULong(), 4294967295UL);
    EXPECT_TRUE(Write(object, "Long", Selka2Variant(-1LL)));
    EXPECT_EQ(object.GetLong(), -1L);
    EXPECT_TRUE(Write(object, "Int64", Selka2Variant(-3)));
    EXPECT_EQ(object.GetInt64(), -3);
    EXPECT_TRUE(Write(object, "Bool", Selka2Variant(0)));
    EXPECT_FALSE(object.GetBool());
    EXPECT_TRUE(Write(object, "Mode", Selka2Variant(QivTest::FixtureModeAuto)));
    EXPECT_EQ(object.GetMode(), QivTest::FixtureModeAuto);
    EXPECT_TRUE(Write(object, "Float", Selka2Variant(0.25)));
    EXPECT_EQ(object.GetFloat(), 0.25f);
    EXPECT_TRUE(Write(object, "LongDouble", Selka2Variant(1.5f)));
    EXPECT_EQ(object.GetLongDouble(), 1.5L);
}

TEST_F(Selka2VariantTest, ObjectPointersAreAdjustedToTheFieldsClass)
{
    QivTest::OwnedTree root(QivTest::AddNode(nullptr, "Root"));
    auto* mixin = QivTest::AddNode<MixinFirst>(root.get(), "Mixin");
    auto* holder = QivTest::AddNode<MixinFirst>(root.get(), "Holder");
    auto* fixtureMixin = QivTest::AddNode<MixinFixture>(root.get(), "FixtureMixin");
    auto* fixtureHolder = QivTest::AddNode<FixtureObject>(root.get(), "FixtureHolder");
    Selka2Object* mixinAsObject = mixin;
    Selka2Object* fixtureMixinAsObject = fixtureMixin;
    ASSERT_NE(static_cast<void*>(mixinAsObject), static_cast<void*>(mixin));
    ASSERT_NE(static_cast<void*>(fixtureMixinAsObject), static_cast<void*>(fixtureMixin));

    // Reading a Derived* field gives the object's Selka2Object part.
    holder->SetPartner(mixin);
    fixtureHolder->SetReference(fixtureMixin);
    EXPECT_EQ(As<Selka2Object*>(Read(*holder, "Partner")), mixinAsObject);
    EXPECT_EQ(As<Selka2Object*>(Read(*fixtureHolder, "Reference")), fixtureMixinAsObject);
    EXPECT_EQ(Read(*holder, "Partner").ToString(), "/Root/Mixin");

    // Writing stores the pointer of the field's own class.
    holder->SetPartner(nullptr);
    fixtureHolder->SetReference(nullptr);
    EXPECT_TRUE(Write(*holder, "Partner", Selka2Variant(mixinAsObject)));
    EXPECT_EQ(holder->GetPartner(), mixin);
    EXPECT_EQ(holder->partner->tag, 7);
    EXPECT_TRUE(Write(*fixtureHolder, "Reference", Selka2Variant(fixtureMixinAsObject)));
    EXPECT_EQ(fixtureHolder->GetReference(), static_cast<FixtureObject*>(fixtureMixin));

    // An object of another class is refused; null is accepted.
    EXPECT_FALSE(Write(*holder, "Partner", Selka2Variant(fixtureMixin)));
    EXPECT_EQ(holder->GetPartner(), mixin);
    EXPECT_FALSE(Write(*fixtureHolder, "Reference", Selka2Variant(mixin)));
    EXPECT_EQ(fixtureHolder->GetReference(), static_cast<FixtureObject*>(fixtureMixin));
    EXPECT_TRUE(Write(*holder, "Partner", Selka2Variant(static_cast<Selka2Object*>(nullptr))));
    EXPECT_EQ(holder->GetPartner(), nullptr);
}

TEST_F(Selka2VariantTest, ObjectsConvertToAndFromTheirMixInInterfaces)
{
    Qivx::Selka::RegisterObjectPointerCasts<Tagged>();
    MixinFirst mixin;
    Selka2Object* asObject = &mixin;
    Tagged* asTagged = &mixin;
    EXPECT_EQ(Qivx::Selka::AsSelka2Object(typeid(Tagged), asTagged), asObject);
    EXPECT_EQ(Qivx::Selka::FromSelka2Object(typeid(Tagged), asObject), static_cast<void*>(asTagged));
    Selka2Object plain;
    EXPECT_EQ(Qivx::Selka::FromSelka2Object(typeid(Tagged), &plain), nullptr);
    EXPECT_EQ(Qivx::Selka::FromSelka2Object(typeid(MixinFirst), &plain), nullptr);

    // Objects of classes whose parts lie apart differently, met in turn and
    // again: each converts by its own class's distance.
    MixinSecond second;
    for (int round = 0; round < 3; ++round) {
        for (int repeat = 0; repeat < 2; ++repeat) {
            EXPECT_EQ(Qivx::Selka::FromSelka2Object(typeid(Tagged), &second),
                      static_cast<void*>(static_cast<Tagged*>(&second)));
            EXPECT_EQ(Qivx::Selka::AsSelka2Object(typeid(Tagged), static_cast<Tagged*>(&second)),
                      static_cast<Selka2Object*>(&second));
        }
        EXPECT_EQ(Qivx::Selka::FromSelka2Object(typeid(Tagged), &plain), nullptr);
        EXPECT_EQ(Qivx::Selka::FromSelka2Object(typeid(Tagged), asObject), static_cast<void*>(asTagged));
        EXPECT_EQ(Qivx::Selka::AsSelka2Object(typeid(Tagged), asTagged), asObject);
    }
}

TEST_F(Selka2VariantTest, ValuePtrGivesTheStorageOfTheKind)
{
    Selka2Variant text(std::string("abc"));
    EXPECT_EQ(As<std::string>(text), "abc");
    EXPECT_EQ(As<double>(Selka2Variant(0.75)), 0.75);
    EXPECT_EQ(As<long>(Selka2Variant(-9L)), -9L);
    EXPECT_EQ(As<std::vector<int>>(Selka2Variant(std::vector<int>{4})), std::vector<int>{4});

    qiv_uuid id;
    qiv_uuid::Create(id);
    Selka2Variant uuid(Qivx::TypeInfoOfUuid(), &id);
    testing::internal::CaptureStderr();
    const void* storage = uuid.ValuePtr();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Selka2Variant::ValuePtr() Uuid is not implemented.\n");
    EXPECT_TRUE(*static_cast<const qiv_uuid*>(storage) == id);

    Selka2Variant moved = std::move(text);
    EXPECT_EQ(moved.ToString(), "abc");
}

TEST_F(Selka2VariantTest, CopiesAreDeepAndMovesHandOverOnlyTheTextAndLists)
{
    Selka2Variant text(std::string("abc"));
    Selka2Variant list(std::vector<int>{1, 2, 3});
    const Selka2Variant copy = list;
    EXPECT_EQ(copy, list);
    Selka2Variant moved(std::move(list));
    EXPECT_EQ(moved, copy);
    // The source keeps its kind; its list is empty.
    EXPECT_EQ(list.GetKind(), Selka2Variant::KindIntList);
    EXPECT_TRUE(static_cast<const std::vector<int>*>(list.ValuePtr())->empty());
    // Into itself: nothing changes.
    Selka2Variant& same = moved;
    moved = std::move(same);
    EXPECT_EQ(moved, copy);
    Selka2Variant& alias = text;
    text = std::move(alias);
    EXPECT_EQ(text.ToString(), "abc");
    // An empty variant moves to an empty one.
    Selka2Variant empty;
    Selka2Variant target(std::move(empty));
    EXPECT_EQ(target.GetKind(), Selka2Variant::KindEmpty);
}

}  // namespace
