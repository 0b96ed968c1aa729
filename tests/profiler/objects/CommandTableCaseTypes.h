#pragma once

#include "profiler/objects/CommandBaseObject.h"
#include "profiler/objects/ParameterValue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

// What the generated case table holds of each class and field, and the one
// form in which a test compares field values.
namespace QivProfilerTest {

enum class FieldKind {
    Uint8, Int16, Uint16, Int32, Uint32, Uint64, Float, Bool, Enum32,
    Block16, Vector3, TextView, Text, Array32, Vector3Array
};
enum class Occurrence { Last, First, Nth };

// Integers widened to 64 bits (signed ones with their sign), bools as 0 or 1.
using FieldValue = std::variant<std::uint64_t, float, std::string, Qivx::Zel2::Profiler::Objects::Block16,
                                Qivx::Zel2::Profiler::Objects::Vector3, Qivx::Zel2::Profiler::Objects::Array32,
                                Qivx::Zel2::Profiler::Objects::Vector3Array>;

template <typename T>
FieldValue Integer(T value)
{
    if constexpr (std::is_signed_v<T>)
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    else
        return static_cast<std::uint64_t>(value);
}

template <typename T>
FieldValue ToFieldValue(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return std::uint64_t(value ? 1 : 0);
    else if constexpr (std::is_integral_v<T>)
        return Integer(value);
    else if constexpr (std::is_same_v<T, std::string_view>)
        return std::string(value);
    else
        return value;
}

template <auto Member>
struct MemberOf;
template <typename C, typename T, T C::*M>
struct MemberOf<M> {
    using Class = C;
};

template <auto Member>
FieldValue ReadField(const Qivx::Zel2::Profiler::Objects::CommandBaseObject& object)
{
    using Class = typename MemberOf<Member>::Class;
    return ToFieldValue(static_cast<const Class&>(object).*Member);
}

struct FieldCase {
    const char* name;
    FieldKind kind;
    std::vector<int> params;
    Occurrence occurrence;
    int nth;
    // Taken from a parameter by its kind alone: no hook touches it.
    bool plain;
    FieldValue defaultValue;
    FieldValue (*read)(const Qivx::Zel2::Profiler::Objects::CommandBaseObject&);
};

struct ClassCase {
    std::uint32_t index;
    const char* name;
    const std::type_info* type;
    bool releasesParameters;
    std::vector<FieldCase> fields;
};

} // namespace QivProfilerTest
