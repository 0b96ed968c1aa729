#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FieldBuilder.h"
#include "framework/reflection/FrameworkError.h"
#include "tests/support/FixtureClasses.h"

using namespace Qivx;
using QivTest::FixtureDerived;
using QivTest::FixtureObject;
using QivTest::LabelAttribute;
using QivTest::SubLabelAttribute;

namespace {

class TypeRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { QivTest::RegisterFixtureClasses(); }

    template <class T>
    void ExpectRoundTrip(const char* key, const T& value)
    {
        FixtureObject object;
        const Reflection::Field& field = GetClassTypeInfo(TypeInfoOf<FixtureObject>()).GetField(key);
        EXPECT_EQ(field.GetTypeInfo(), TypeInfoOf<T>()) << key;
        field.SetValue<T>(&object, value);
        EXPECT_EQ(field.GetValue<T>(&object), value) << key;
    }
};

std::string ThrownText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FrameworkError& error) {
        return error.what();
    }
    return "<nothing thrown>";
}

// A mix-in interface whose field accessors must be reached through the
// interface part of the object, which does not start at the object's address.
class IHue {
public:
    virtual ~IHue() = default;
    const int& GetHue() const { return hue_; }
    void SetHue(int hue) { hue_ = hue; }

private:
    int hue_ = 5;
};

class WithMixin : public Selka::Selka2Object, public IHue {
    QIV_SELKA_OBJECT(WithMixin, "QivTest.WithMixin")
};

struct UnregisteredBase {};
struct Orphan : Selka::Selka2Object {};
struct Twice : Selka::Selka2Object {
    const int& GetA() const { return a; }
    void SetA(int v) { a = v; }
    int a = 0;
};
struct Extended : Twice {};
struct NeverRegistered : Twice {};
struct AskedAtOnce : Twice {};

} // namespace

TEST_F(TypeRegistryTest, ReadsAndWritesEveryValueKindByKey)
{
    ExpectRoundTrip<bool>("Bool", false);
    ExpectRoundTrip<short>("Short", static_cast<short>(-32768));
    ExpectRoundTrip<unsigned short>("UShort", static_cast<unsigned short>(65535));
    ExpectRoundTrip<int>("Int", -2147483647 - 1);
    ExpectRoundTrip<unsigned int>("UInt", 4294967295u);
    ExpectRoundTrip<long>("Long", -5L);
    ExpectRoundTrip<unsigned long>("ULong", 4294967295ul);
    ExpectRoundTrip<long long>("Int64", -9223372036854775807LL - 1);
    ExpectRoundTrip<unsigned long long>("UInt64", 18446744073709551615ull);
    ExpectRoundTrip<unsigned char>("UChar", static_cast<unsigned char>(255));
    ExpectRoundTrip<float>("Float", 1.5f);
    ExpectRoundTrip<double>("Double", -2.75);
    ExpectRoundTrip<long double>("LongDouble", 3.5L);
    ExpectRoundTrip<std::string>("Text", std::string("\xe6\x97\xa5\xe6\x9c\xac"));
    ExpectRoundTrip<std::vector<int>>("IntList", {1, -2, 3});
    ExpectRoundTrip<std::vector<float>>("FloatList", {0.5f, 2.0f});
    ExpectRoundTrip<std::vector<std::string>>("TextList", {"a", "", "c"});
    FixtureObject target;
    ExpectRoundTrip<FixtureObject*>("Reference", &target);
}

TEST_F(TypeRegistryTest, TypedAccessChecksTheValueType)
{
    FixtureObject object;
    const Reflection::Field& field = TypeInfoOf<FixtureObject>().GetField("Float");
    float value = 2.0f;
    EXPECT_EQ(ThrownText([&] { field.SetTypedValue(&object, &value, TypeInfoOfInt()); }), "type error");
    EXPECT_EQ(ThrownText([&] { field.GetTypedValue(&object, TypeInfoOfDouble()); }), "type error");
    // long and int are distinct types even where they share a width.
    const Reflection::Field& longField = TypeInfoOf<FixtureObject>().GetField("Long");
    EXPECT_EQ(ThrownText([&] { longField.GetTypedValue(&object, TypeInfoOfInt()); }), "type error");
    EXPECT_EQ(object.mFloat, 0.5f);
}

TEST_F(TypeRegistryTest, GetterOnlyFieldReadsButRefusesEverySet)
{
    FixtureObject parent;
    Selka::Selka2Object* child = new Selka::Selka2Object();
    Selka::AppendChild(&parent, child);
    const Reflection::Field& field = TypeInfoOf<FixtureObject>().GetField("ChildCount");
    EXPECT_FALSE(field.HasSetter());
    EXPECT_FALSE(field.IsSerialized());
    EXPECT_EQ(field.GetValue<int>(&parent), 1);
    EXPECT_EQ(ThrownText([&] { field.SetValue<int>(&parent, 3); }), "ERROR! Filed setter is undefined");
    EXPECT_EQ(ThrownText([&] { Reflection::EmptyField().GetTypedValue(&parent, TypeInfoOfVoid()); }),
              "ERROR! Filed getter is undefined");
    parent.ReleaseChildren();
}

TEST_F(TypeRegistryTest, DerivedFieldHidesTheBaseDefinition)
{
    FixtureDerived object;
    const ClassTypeInfo& derived = GetClassTypeInfo(TypeInfoOf<FixtureDerived>());
    derived.GetField("Int").SetValue<int>(&object, 42);
    EXPECT_EQ(object.mOwnInt, 42);
    EXPECT_EQ(object.mInt, -7);
    // Fields only the base defines are found through it.
    derived.GetField("Text").SetValue<std::string>(&object, "x");
    EXPECT_EQ(object.mText, "x");

    std::vector<Attribute*> labels = derived.GetFieldAttributes("Int", TypeInfoOf<LabelAttribute>());
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(static_cast<LabelAttribute*>(labels[0])->text, "Own int");
    EXPECT_EQ(static_cast<LabelAttribute*>(labels[1])->text, "Base int");
    EXPECT_EQ(static_cast<LabelAttribute*>(derived.GetFieldAttribute("Int", TypeInfoOf<LabelAttribute>()))->text,
              "Own int");
}

TEST_F(TypeRegistryTest, FieldNamesAreSortedByteWiseAndUnique)
{
    std::vector<std::string> names = GetClassTypeInfo(TypeInfoOf<FixtureDerived>()).GetFieldNames(true);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Int"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "SelkaName"), 1);
    // Upper-case keys sort before lower-case ones.
    EXPECT_LT(std::string("Zeta"), std::string("alpha"));
    EXPECT_EQ(GetClassTypeInfo(TypeInfoOf<FixtureDerived>()).GetFieldNames(false), std::vector<std::string>{"Int"});
}

// A base's settable pointer field is a reference of the derived class too,
// and the list names the very field a lookup by key finds.
TEST_F(TypeRegistryTest, ReferenceFieldsAreTheSettablePointerFieldsWithTheBases)
{
    for (const TypeInfo& type : {TypeInfoOf<FixtureObject>(), TypeInfoOf<FixtureDerived>()}) {
        const ClassTypeInfo& handle = GetClassTypeInfo(type);
        ASSERT_EQ(handle.GetReferenceFields().size(), 1u) << handle.GetName();
        EXPECT_EQ(handle.GetReferenceFields()[0], &handle.GetField("Reference"));
    }
    EXPECT_TRUE(GetClassTypeInfo(TypeInfoOf<Selka::Selka2Object>()).GetReferenceFields().empty());
}

TEST_F(TypeRegistryTest, AttributesMatchOnlyTheirOwnClass)
{
    const ClassTypeInfo& base = GetClassTypeInfo(TypeInfoOf<FixtureObject>());
    const Reflection::Field& field = base.GetField("Int");
    EXPECT_EQ(static_cast<LabelAttribute*>(field.GetAttribute(TypeInfoOf<LabelAttribute>()))->text, "Base int");
    EXPECT_EQ(static_cast<LabelAttribute*>(field.GetAttribute(TypeInfoOf<SubLabelAttribute>()))->text, "Sub");
    EXPECT_EQ(field.GetAttribute(TypeInfoOf<Attribute>()), nullptr);

    const ClassTypeInfo& derived = GetClassTypeInfo(TypeInfoOf<FixtureDerived>());
    EXPECT_EQ(static_cast<LabelAttribute*>(derived.GetAttribute(TypeInfoOf<LabelAttribute>(), false))->text,
              "Derived");
    std::vector<Attribute*> all = derived.GetAttributes(TypeInfoOf<LabelAttribute>(), true);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(static_cast<LabelAttribute*>(all[1])->text, "Fixture");
    EXPECT_EQ(derived.GetAttribute(TypeInfoOf<SubLabelAttribute>(), true), nullptr);
}

TEST_F(TypeRegistryTest, MisuseThrowsTheRegistryTexts)
{
    EXPECT_EQ(ThrownText([] { GetClassTypeInfo(TypeInfoOf<UnregisteredBase>()); }),
              "unknown type~!!!! GetClassTypeInfo");
    EXPECT_EQ(ThrownText([] { TypeInfoOf<UnregisteredBase>().GetField("x"); }), "unknown type~!!!! GetClassTypeInfo");
    EXPECT_EQ(ThrownText([] { GetClassTypeInfo(TypeInfoOf<FixtureObject>()).GetField("NoSuchKey"); }),
              "ClassTypeInfo::GetField: unknown Field!!!");
    EXPECT_EQ(ThrownText([] { GetPrototype(TypeInfoOf<UnregisteredBase>()); }), "unknown Default Value Objet ");

    // A class listing an unregistered base fails at every lookup, not only the first.
    Reflection::FieldMap fields;
    std::vector<TypeInfo> bases{TypeInfoOf<UnregisteredBase>()};
    std::vector<Attribute*> attributes;
    RegisterClassTypeInfo(TypeInfoOf<Orphan>(), "QivTest.Orphan", fields, bases, attributes, false);
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool found = true;
        EXPECT_EQ(ThrownText([&] { GetClassTypeInfo(TypeInfoOf<Orphan>(), found); }),
                  "unknown type~!!!! ClassTypeInfo::constracor");
    }
}

TEST_F(TypeRegistryTest, UnknownClassGivesTheEmptyHandleWithoutCaching)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool found = true;
        const ClassTypeInfo& handle = GetClassTypeInfo(TypeInfoOf<UnregisteredBase>(), found);
        EXPECT_FALSE(found);
        EXPECT_TRUE(handle.GetName().empty());
        EXPECT_EQ(handle.GetTypeInfo(), TypeInfoOfVoid());
        EXPECT_TRUE(handle.GetFieldNames(true).empty());
    }
    EXPECT_EQ(GetTypeInfoByName("QivTest.NoSuchClass"), TypeInfoOfVoid());
    EXPECT_EQ(GetClassName(GetTypeInfoByName("QivTest.NoSuchClass")), "");
    EXPECT_EQ(GetClassName(TypeInfoOf<UnregisteredBase>()), "");
    EXPECT_EQ(GetTypeInfoByName("QivTest.FixtureDerived"), TypeInfoOf<FixtureDerived>());
    EXPECT_EQ(GetClassName(TypeInfoOf<FixtureDerived>()), "QivTest.FixtureDerived");
}

TEST_F(TypeRegistryTest, SecondRegistrationOfAClassIsIgnored)
{
    auto registerTwice = [](const char* key) {
        Reflection::FieldMap fields;
        fields.emplace(key, Reflection::make_accessor_field<Twice>(key, &Twice::GetA, &Twice::SetA, true,
                                                                   {new LabelAttribute(key)}));
        std::vector<TypeInfo> bases{TypeInfoOf<Selka::Selka2Object>()};
        std::vector<Attribute*> attributes{new LabelAttribute(key)};
        RegisterClassTypeInfo(TypeInfoOf<Twice>(), "QivTest.Twice", fields, bases, attributes, false);
        EXPECT_TRUE(fields.empty());
        EXPECT_TRUE(attributes.empty());
    };
    registerTwice("First");
    registerTwice("Second");
    const ClassTypeInfo& handle = GetClassTypeInfo(TypeInfoOf<Twice>());
    EXPECT_TRUE(handle.HasField("First"));
    EXPECT_FALSE(handle.HasField("Second"));
    EXPECT_TRUE(handle.HasField("SelkaName"));
}

TEST_F(TypeRegistryTest, FieldsAddedToARegisteredClassJoinItsMapButNeverReplaceAKey)
{
    auto fieldsNamed = [](std::initializer_list<const char*> keys) {
        Reflection::FieldMap fields;
        for (const char* key : keys)
            fields.emplace(key, Reflection::make_accessor_field<Twice>(key, &Twice::GetA, &Twice::SetA, true,
                                                                       {new LabelAttribute(key)}));
        return fields;
    };
    Reflection::FieldMap own = fieldsNamed({"Own"});
    std::vector<TypeInfo> bases;
    std::vector<Attribute*> attributes{new LabelAttribute("Class")};
    RegisterClassTypeInfo(TypeInfoOf<Extended>(), "QivTest.Extended", own, bases, attributes, false);
    // A handle made, and its names listed, before the addition sees the
    // added field too.
    const ClassTypeInfo& handle = GetClassTypeInfo(TypeInfoOf<Extended>());
    const Reflection::Field* ownField = &handle.GetField("Own");
    EXPECT_EQ(handle.GetFieldNames(false), std::vector<std::string>{"Own"});

    Reflection::FieldMap added = fieldsNamed({"Own", "Added"});
    EXPECT_TRUE(AddClassFields(TypeInfoOf<Extended>(), added));
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(handle.GetFieldNames(false), (std::vector<std::string>{"Added", "Own"}));
    EXPECT_EQ(&handle.GetField("Own"), ownField);
    EXPECT_EQ(handle.GetRecord().attributes.size(), 1u);
    Extended object;
    handle.GetField("Added").SetValue<int>(&object, 9);
    EXPECT_EQ(object.a, 9);

    Reflection::FieldMap stray = fieldsNamed({"Stray"});
    EXPECT_FALSE(AddClassFields(TypeInfoOf<NeverRegistered>(), stray));
    EXPECT_TRUE(stray.empty());
    EXPECT_FALSE(TypeInfoOf<NeverRegistered>().IsClassRegistered());
}

// A class's name lists and reference fields are worked out when first asked
// for, whichever of the threads asking at once gets there first: every
// thread is given the same lists.
TEST_F(TypeRegistryTest, ClassTablesAskedForFromManyThreadsAtOnceAreMadeOnce)
{
    Reflection::FieldMap fields;
    for (const char* key : {"B", "A", "C"})
        fields.emplace(key, Reflection::make_accessor_field<Twice>(key, &Twice::GetA, &Twice::SetA, true, {}));
    std::vector<TypeInfo> bases{TypeInfoOf<Selka::Selka2Object>()};
    std::vector<Attribute*> attributes;
    RegisterClassTypeInfo(TypeInfoOf<AskedAtOnce>(), "QivTest.AskedAtOnce", fields, bases, attributes, false);
    const ClassTypeInfo& handle = GetClassTypeInfo(TypeInfoOf<AskedAtOnce>());

    constexpr int kThreads = 8;
    std::vector<const std::vector<std::string>*> names(kThreads);
    std::vector<const std::vector<const Reflection::Field*>*> references(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            names[i] = &handle.GetFieldNames(true);
            references[i] = &handle.GetReferenceFields();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 1; i < kThreads; ++i) {
        EXPECT_EQ(names[i], names[0]);
        EXPECT_EQ(references[i], references[0]);
    }
    EXPECT_EQ(*names[0], (std::vector<std::string>{"A", "B", "C", "SelkaName"}));
    EXPECT_TRUE(references[0]->empty());
}

TEST_F(TypeRegistryTest, DerivationFollowsTheRegisteredBaseList)
{
    EXPECT_TRUE(TypeInfoOf<FixtureDerived>().IsDerivedFrom(TypeInfoOf<FixtureObject>()));
    EXPECT_TRUE(TypeInfoOf<FixtureDerived>().IsDerivedFrom(TypeInfoOf<Selka::Selka2Object>()));
    EXPECT_FALSE(TypeInfoOf<FixtureObject>().IsDerivedFrom(TypeInfoOf<FixtureObject>()));
    EXPECT_FALSE(TypeInfoOf<UnregisteredBase>().IsDerivedFrom(TypeInfoOf<Selka::Selka2Object>()));
    std::vector<TypeInfo> derived = GetDerivedTypeInfos(TypeInfoOf<FixtureObject>());
    EXPECT_EQ(derived, std::vector<TypeInfo>{TypeInfoOf<FixtureDerived>()});
}

TEST_F(TypeRegistryTest, TypeInfoKindsAndPointerRemoval)
{
    const TypeInfo& pointer = TypeInfoOf<FixtureObject*>();
    EXPECT_TRUE(pointer.IsPointer());
    EXPECT_FALSE(pointer.IsClass());
    TypeInfo bare = pointer.RemovePointer();
    EXPECT_EQ(bare, TypeInfoOf<FixtureObject>());
    EXPECT_FALSE(bare.IsClass());
    EXPECT_FALSE(bare.IsPointer());

    TypeInfo copy = TypeInfoOfStdString().RemovePointer();
    EXPECT_EQ(copy, TypeInfoOfStdString());
    EXPECT_TRUE(copy.IsClass());

    enum class Mode { A };
    EXPECT_TRUE(TypeInfoOf<Mode>().IsEnum());
    EXPECT_FALSE(TypeInfoOfInt().IsClass());
    EXPECT_NE(TypeInfoOfLong(), TypeInfoOfInt());
    EXPECT_NE(TypeInfoOfLong(), TypeInfoOfInt64());
    EXPECT_NE(TypeInfoOfLongDouble(), TypeInfoOfDouble());
}

TEST_F(TypeRegistryTest, MixinFieldsAreReachedThroughTheInterfacePart)
{
    static const bool registered = [] {
        Reflection::FieldMap fields;
        fields.emplace("Hue", Reflection::make_accessor_field<IHue>("Hue", &IHue::GetHue, &IHue::SetHue, true, {}));
        std::vector<TypeInfo> none;
        std::vector<Attribute*> attributes;
        RegisterClassTypeInfo(TypeInfoOf<IHue>(), "QivTest.IHue", fields, none, attributes, true);
        Reflection::FieldMap own;
        std::vector<TypeInfo> bases{TypeInfoOf<Selka::Selka2Object>(), TypeInfoOf<IHue>()};
        RegisterClassTypeInfo(TypeInfoOf<WithMixin>(), WithMixin::kTypeName, own, bases, attributes, false);
        return true;
    }();
    (void)registered;

    WithMixin object;
    const ClassTypeInfo& handle = GetClassTypeInfo(TypeInfoOf<WithMixin>());
    EXPECT_TRUE(GetClassTypeInfo(TypeInfoOf<IHue>()).IsInterface());
    const Reflection::Field& hue = handle.GetField("Hue");
    EXPECT_EQ(hue.GetValue<int>(&object), 5);
    hue.SetValue<int>(&object, 9);
    EXPECT_EQ(object.GetHue(), 9);
    // An object without the interface is refused, not misread.
    Selka::Selka2Object plain;
    EXPECT_EQ(ThrownText([&] { hue.GetValue<int>(&plain); }), "type error");
    // The direct getter reads the same member through the interface part,
    // and finds no part in an object without the interface.
    const Reflection::DirectGetter& direct = hue.GetDirectGetter();
    ASSERT_TRUE(direct.IsSet());
    EXPECT_EQ(direct.Get(direct.PartOf(&object)), &hue.GetValue<int>(&object));
    EXPECT_EQ(direct.PartOf(&plain), nullptr);
}

TEST_F(TypeRegistryTest, PrototypeHoldsTheDefaults)
{
    const ClassTypeInfo& handle = GetClassTypeInfo(TypeInfoOf<FixtureObject>());
    Selka::Selka2Object* prototype = handle.GetPrototype(handle.GetTypeInfo());
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(handle.GetField("Text").GetValue<std::string>(prototype), "default text");
}
