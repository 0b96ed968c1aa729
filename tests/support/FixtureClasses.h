#pragma once

#include <string>
#include <vector>

#include "framework/objects/Selka2FieldValue.h"
#include "framework/objects/Selka2Object.h"
#include "framework/reflection/Attribute.h"
#include "framework/reflection/QivColor.h"
#include "framework/reflection/QivTime.h"
#include "framework/reflection/QivUuid.h"

// Classes registered with fields of every value kind, shared by the tests of
// every library instead of being copied.
namespace QivTest {

class LabelAttribute : public Qivx::Attribute {
public:
    explicit LabelAttribute(std::string text) : text(std::move(text)) {}
    QIV_ATTRIBUTE_TYPE(LabelAttribute)
    std::string text;
};

// Derives from LabelAttribute: a lookup of LabelAttribute must not find it.
class SubLabelAttribute : public LabelAttribute {
public:
    using LabelAttribute::LabelAttribute;
    QIV_ATTRIBUTE_TYPE(SubLabelAttribute)
};

// Registered with names for every value but FixtureModeUnnamed; each named
// value carries a LabelAttribute display text ("Last Mode" and so on).
enum FixtureMode {
    FixtureModeLast = -1,
    FixtureModeOff = 0,
    FixtureModeOn = 1,
    FixtureModeAuto = 2,
    FixtureModeUnnamed = 7,
};

class FixtureObject : public Qivx::Selka::Selka2Object {
    QIV_SELKA_OBJECT(FixtureObject, "QivTest.FixtureObject")
public:
    using ReferencePtr = FixtureObject*;
    using FloatPairs = std::vector<Qivx::Selka::Selka2FieldValue<float>>;
    using DoublePairs = std::vector<Qivx::Selka::Selka2FieldValue<double>>;
    using UShortPairs = std::vector<Qivx::Selka::Selka2FieldValue<unsigned short>>;
    using BoolPairs = std::vector<Qivx::Selka::Selka2FieldValue<bool>>;
#define QIV_FIXTURE_VALUE(Type, Name, Default)                 \
    const Type& Get##Name() const { return m##Name; }          \
    void Set##Name(Type value) { m##Name = std::move(value); } \
    Type m##Name = Default;
    QIV_FIXTURE_VALUE(bool, Bool, true)
    QIV_FIXTURE_VALUE(short, Short, -3)
    QIV_FIXTURE_VALUE(unsigned short, UShort, 3)
    QIV_FIXTURE_VALUE(int, Int, -7)
    QIV_FIXTURE_VALUE(unsigned int, UInt, 7)
    QIV_FIXTURE_VALUE(long, Long, -11)
    QIV_FIXTURE_VALUE(unsigned long, ULong, 11)
    QIV_FIXTURE_VALUE(long long, Int64, -13)
    QIV_FIXTURE_VALUE(unsigned long long, UInt64, 13)
    QIV_FIXTURE_VALUE(unsigned char, UChar, 17)
    QIV_FIXTURE_VALUE(float, Float, 0.5f)
    QIV_FIXTURE_VALUE(double, Double, 0.25)
    QIV_FIXTURE_VALUE(long double, LongDouble, 0.125L)
    QIV_FIXTURE_VALUE(std::string, Text, "default text")
    QIV_FIXTURE_VALUE(std::vector<int>, IntList, {})
    QIV_FIXTURE_VALUE(std::vector<float>, FloatList, {})
    QIV_FIXTURE_VALUE(std::vector<std::string>, TextList, {})
    QIV_FIXTURE_VALUE(ReferencePtr, Reference, nullptr)
    QIV_FIXTURE_VALUE(FixtureMode, Mode, FixtureModeOn)
    QIV_FIXTURE_VALUE(qiv_time, Time, qiv_time())
    QIV_FIXTURE_VALUE(qiv_uuid, Uuid, qiv_uuid())
    QIV_FIXTURE_VALUE(Qivx::Graphics::QivColor, Color, Qivx::Graphics::QivColor(255, 65, 105, 225))
    QIV_FIXTURE_VALUE(FloatPairs, FloatPairs, {})
    QIV_FIXTURE_VALUE(DoublePairs, DoublePairs, {})
    QIV_FIXTURE_VALUE(UShortPairs, UShortPairs, {})
    QIV_FIXTURE_VALUE(BoolPairs, BoolPairs, {})
#undef QIV_FIXTURE_VALUE

    // Computed, read-only: never saved, refuses a set.
    const int& GetChildCount() const;

private:
    mutable int mChildCount = 0;
};

class FixtureDerived : public FixtureObject {
    QIV_SELKA_OBJECT(FixtureDerived, "QivTest.FixtureDerived")
public:
    // Registered under the base's key "Int": the derived definition hides it.
    const int& GetOwnInt() const { return mOwnInt; }
    void SetOwnInt(const int& value) { mOwnInt = value; }
    int mOwnInt = 100;
};

// Gives every field that has a setter a value other than its default, each
// one that its text form carries exactly; `reference` goes into Reference.
void SetOtherValues(FixtureObject& object, FixtureObject* reference);

// Registers "Selka2Object" and the fixture classes once per test program.
void RegisterFixtureClasses();

} // namespace QivTest
