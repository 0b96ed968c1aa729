#pragma once

#include <string>
#include <vector>

#include "framework/objects/Selka2FieldValue.h"
#include "framework/reflection/QivColor.h"
#include "framework/reflection/QivTime.h"
#include "framework/reflection/QivUuid.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx::Reflection {
class Field;
}

namespace Qivx::Selka {

class Selka2Object;

// One value of any type that a field can hold, tagged with its kind. Field
// values travel in it between the component manager, the editing operations,
// undo and preview: read from a field, compared, shown as text and written
// back.
//
// Every storage member exists in every variant; only the one that the kind
// names carries the value. Scalars sit at the start of an 8-byte word as
// their own type: `long` and `unsigned long` hold 32-bit values (as in
// project files), `long double` is kept as a double.
class Selka2Variant {
public:
    enum Kind : int {
        KindEmpty = 0,
        KindBool = 1,
        KindInt = 2,
        KindIntList = 3,
        KindUInt = 4,
        KindUChar = 5,
        KindShort = 6,
        KindUShort = 7,
        KindLong = 8,
        KindULong = 9,
        KindInt64 = 10,
        KindUInt64 = 11,
        KindFloat = 12,
        KindFloatList = 13,
        KindFloatPairs = 14,
        KindUShortPairs = 15,
        KindBoolPairs = 16,
        KindDouble = 17,
        KindDoublePairs = 18,
        KindLongDouble = 19,
        KindString = 23,
        KindStringList = 24,
        KindTime = 27,
        KindColor = 31,
        KindUuid = 32,
        KindObject = 33,
    };

    Selka2Variant() = default;
    // Copies are deep. A move takes the text and the lists over; the scalar,
    // the kind, the time, colour and uuid stay in the source as well.
    Selka2Variant(const Selka2Variant&) = default;
    Selka2Variant(Selka2Variant&&) noexcept = default;
    Selka2Variant& operator=(const Selka2Variant&) = default;
    // Moving a variant into itself leaves it as it was.
    Selka2Variant& operator=(Selka2Variant&& other) noexcept;
    Selka2Variant(bool value);
    Selka2Variant(int value);
    Selka2Variant(unsigned int value);
    Selka2Variant(long value);
    Selka2Variant(unsigned long value);
    Selka2Variant(long long value);
    Selka2Variant(unsigned long long value);
    Selka2Variant(float value);
    Selka2Variant(double value);
    Selka2Variant(std::string value);
    // A literal would otherwise become a bool.
    Selka2Variant(const char* value) = delete;
    Selka2Variant(std::vector<int> value);
    Selka2Variant(std::vector<Selka2FieldValue<float>> value);
    Selka2Variant(const qiv_time& value);
    Selka2Variant(const Graphics::QivColor& value);
    Selka2Variant(Selka2Object* value);
    // Reads a value of `type` at `value`: with a field's value type and the
    // pointer its getter returns, the field's current value. 64-bit integers
    // give kinds 10 and 11, enumerations kind 2, pointers to registered
    // classes kind 33; a type that no kind holds gives kind 2 with 0, and a
    // null `value` the empty variant (kind 33 with null for pointers).
    Selka2Variant(const TypeInfo& type, const void* value);

    int GetKind() const { return kind_; }
    // The storage of the value: the 8-byte word for the scalar and object
    // kinds, the list, text, time, colour or uuid member for the others; null
    // for the empty kind and the reserved numbers.
    void* ValuePtr();
    const void* ValuePtr() const;

    // Same kind and equal values. An empty variant and a uuid variant equal
    // nothing, NaN equals nothing.
    bool operator==(const Selka2Variant& other) const;
    bool operator!=(const Selka2Variant& other) const { return !(*this == other); }

    // The value as text: True or False, decimal numbers, floats with 7 and
    // doubles with 15 significant digits where those read back as the value
    // (else its shortest exact text), lists joined by ",", the text forms of
    // time, colour and uuid, and an object's path.
    std::string ToString() const;

    // Stores the variant into the field through its setter. False, with the
    // setter not called, when the field has no setter, the variant is empty,
    // or its kind does not suit the field's type: integer kinds suit integer,
    // bool and enum fields (converted to the field's width), floating kinds
    // suit floating fields, an object suits a pointer field of its class or a
    // base of it, every other kind only its own type.
    static bool SetFieldValueFromVariant(Selka2Object* object, const Reflection::Field& field,
                                         const Selka2Variant& variant);

private:
    template <class T>
    void Store(Kind kind, T value);
    template <class T>
    T Load() const;
    bool IsIntegerKind() const;
    unsigned long long IntegerBits() const;
    bool IsFloatingKind() const;
    double FloatingValue() const;

    alignas(8) unsigned char word_[8] = {};
    int kind_ = KindEmpty;
    std::string text_;
    Graphics::QivColor color_;
    qiv_uuid uuid_;
    qiv_time time_;
    std::vector<int> intList_;
    std::vector<float> floatList_;
    std::vector<std::string> textList_;
    std::vector<Selka2FieldValue<float>> floatPairs_;
    std::vector<Selka2FieldValue<double>> doublePairs_;
    std::vector<Selka2FieldValue<unsigned short>> ushortPairs_;
    std::vector<Selka2FieldValue<bool>> boolPairs_;
};

} // namespace Qivx::Selka
