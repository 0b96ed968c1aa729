#include "tests/support/FixtureClasses.h"

#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/FieldBuilder.h"
#include "framework/reflection/ObjectFactory.h"

namespace QivTest {

using Qivx::Reflection::make_accessor_field;

const int& FixtureObject::GetChildCount() const
{
    mChildCount = Qivx::Selka::CountChildren(this, false);
    return mChildCount;
}

namespace {

template <class C>
void Register(Qivx::Reflection::FieldMap& fields, std::vector<Qivx::TypeInfo> bases,
              std::vector<Qivx::Attribute*> attributes)
{
    static C prototype;
    Qivx::Selka::RegisterObjectCreator(C::kTypeName, &C::Create);
    C::GetStaticTypeInfo().RegisterPrototype(&prototype);
    Qivx::RegisterClassTypeInfo(Qivx::TypeInfoOf<C>(), C::kTypeName, fields, bases, attributes, false);
}

void Add(Qivx::Reflection::FieldMap& fields, Qivx::Reflection::Field field)
{
    std::string key = field.GetKey();
    fields.emplace(std::move(key), std::move(field));
}

void RegisterFixtureMode()
{
    Qivx::EnumEntries entries;
    auto add = [&](FixtureMode value, const char* name, const char* label) {
        entries.emplace(value, Qivx::EnumEntry(value, name, {new LabelAttribute(label)}));
    };
    add(FixtureModeOn, "On", "On Mode");
    add(FixtureModeAuto, "Auto", "Auto Mode");
    add(FixtureModeLast, "Last", "Last Mode");
    add(FixtureModeOff, "Off", "Off Mode");
    Qivx::RegisterEnumTypeInfo(Qivx::TypeInfoOf<FixtureMode>(), std::move(entries));
}

void RegisterFixtureObject()
{
    using F = FixtureObject;
    Qivx::Reflection::FieldMap fields;
    Add(fields, make_accessor_field<F>("Bool", &F::GetBool, &F::SetBool, true, true, {new LabelAttribute("A bool")}));
    Add(fields, make_accessor_field<F>("Short", &F::GetShort, &F::SetShort, true, {}));
    Add(fields, make_accessor_field<F>("UShort", &F::GetUShort, &F::SetUShort, true, {}));
    Add(fields, make_accessor_field<F>("Int", &F::GetInt, &F::SetInt, true, true,
                                       {new LabelAttribute("Base int"), new SubLabelAttribute("Sub")}));
    Add(fields, make_accessor_field<F>("UInt", &F::GetUInt, &F::SetUInt, true, {}));
    Add(fields, make_accessor_field<F>("Long", &F::GetLong, &F::SetLong, true, {}));
    Add(fields, make_accessor_field<F>("ULong", &F::GetULong, &F::SetULong, true, {}));
    Add(fields, make_accessor_field<F>("Int64", &F::GetInt64, &F::SetInt64, true, {}));
    Add(fields, make_accessor_field<F>("UInt64", &F::GetUInt64, &F::SetUInt64, true, {}));
    Add(fields, make_accessor_field<F>("UChar", &F::GetUChar, &F::SetUChar, true, {}));
    Add(fields, make_accessor_field<F>("Float", &F::GetFloat, &F::SetFloat, true, {}));
    Add(fields, make_accessor_field<F>("Double", &F::GetDouble, &F::SetDouble, true, {}));
    Add(fields, make_accessor_field<F>("LongDouble", &F::GetLongDouble, &F::SetLongDouble, true, {}));
    Add(fields, make_accessor_field<F>("Text", &F::GetText, &F::SetText, true, true, {}));
    Add(fields, make_accessor_field<F>("IntList", &F::GetIntList, &F::SetIntList, true, {}));
    Add(fields, make_accessor_field<F>("FloatList", &F::GetFloatList, &F::SetFloatList, true, {}));
    Add(fields, make_accessor_field<F>("TextList", &F::GetTextList, &F::SetTextList, true, {}));
    Add(fields, make_accessor_field<F>("Reference", &F::GetReference, &F::SetReference, true, {}));
    Add(fields, make_accessor_field<F>("Mode", &F::GetMode, &F::SetMode, true, true, {}));
    Add(fields, make_accessor_field<F>("Time", &F::GetTime, &F::SetTime, true, true, {}));
    Add(fields, make_accessor_field<F>("Uuid", &F::GetUuid, &F::SetUuid, true, true, {}));
    Add(fields, make_accessor_field<F>("Color", &F::GetColor, &F::SetColor, true, true, {}));
    Add(fields, make_accessor_field<F>("FloatPairs", &F::GetFloatPairs, &F::SetFloatPairs, true, {}));
    Add(fields, make_accessor_field<F>("DoublePairs", &F::GetDoublePairs, &F::SetDoublePairs, true, {}));
    Add(fields, make_accessor_field<F>("UShortPairs", &F::GetUShortPairs, &F::SetUShortPairs, true, {}));
    Add(fields, make_accessor_field<F>("BoolPairs", &F::GetBoolPairs, &F::SetBoolPairs, true, {}));
    Add(fields, Qivx::Reflection::make_accessor_field_getter<F>("ChildCount", &F::GetChildCount));
    Register<F>(fields, {Qivx::TypeInfoOf<Qivx::Selka::Selka2Object>()}, {new LabelAttribute("Fixture")});
}

void RegisterFixtureDerived()
{
    using D = FixtureDerived;
    Qivx::Reflection::FieldMap fields;
    Add(fields, make_accessor_field<D>("Int", &D::GetOwnInt, &D::SetOwnInt, true, {new LabelAttribute("Own int")}));
    Register<D>(fields, {Qivx::TypeInfoOf<FixtureObject>(), Qivx::TypeInfoOf<Qivx::Selka::Selka2Object>()},
                {new LabelAttribute("Derived")});
}

} // namespace

void SetOtherValues(FixtureObject& object, FixtureObject* reference)
{
    object.SetName("Other values");
    object.SetBool(false);
    object.SetShort(-30000);
    object.SetUShort(60000);
    object.SetInt(-123456);
    object.SetUInt(4000000000u);
    object.SetLong(-2000000000L);
    object.SetULong(4000000000UL);
    object.SetInt64(-(1LL << 50));
    object.SetUInt64(~0ULL);
    object.SetUChar(200);
    object.SetFloat(-2.5f);
    object.SetDouble(1e-300);
    object.SetLongDouble(-7.25L);
    object.SetText("some, text");
    object.SetIntList({1, -2, 3});
    object.SetFloatList({0.5f, -1e-05f});
    object.SetTextList({"a", " b c"});
    object.SetReference(reference);
    object.SetMode(FixtureModeLast);
    object.SetTime(qiv_time(1704445503));
    qiv_uuid id;
    qiv_uuid::Create(id);
    object.SetUuid(id);
    object.SetColor(Qivx::Graphics::QivColor(10, 20, 30, 40));
    object.SetFloatPairs({{"Level", 0.5f}, {"Pan", -0.25f}});
    object.SetDoublePairs({{"Pan", -0.125}});
    object.SetUShortPairs({{"Bus", 65535}});
    object.SetBoolPairs({{"Mute", true}, {"Solo", false}});
}

void RegisterFixtureClasses()
{
    static const bool registered = [] {
        Qivx::Selka::RegisterSelka2ObjectClass();
        RegisterFixtureMode();
        RegisterFixtureObject();
        RegisterFixtureDerived();
        return true;
    }();
    (void)registered;
}

} // namespace QivTest
