#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/reflection/QivUuid.h"

// A member of a build object: its storage with the default, a reference
// accessor and a setter that moves the new value in. The access after it is
// private. Types with commas go through an alias first.
#define QIV_TOM_FIELD(Type, Name, Default)                      \
public:                                                         \
    Type& Get##Name() { return m##Name; }                       \
    const std::type_identity_t<Type>& Get##Name() const        \
    {                                                           \
        return m##Name;                                         \
    }                                                           \
    void Set##Name(Type value) { m##Name = std::move(value); }  \
                                                                \
private:                                                        \
    Type m##Name = Default;

// The build objects: plain data that a conversion fills and the table
// writer reads, one row per object. Lists hold pointers the objects do not
// own; every object belongs to the root it was registered under and is freed
// with it, so pointers between objects of one root stay valid that long.
namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

using Guid = qiv_uuid;
using ByteVector = std::vector<std::uint8_t>;

// Index written for an absent entry of a 16-bit index column.
inline constexpr std::uint16_t kNoIndex16 = 0xFFFF;

class KfTomBase {
public:
    KfTomBase() = default;
    KfTomBase(const KfTomBase&) = default;
    KfTomBase& operator=(const KfTomBase&) = default;
    virtual ~KfTomBase();
};

class KfTomStringValue;

// What a cue can play or a sequence can hold.
class KfTomObjectBase : public KfTomBase {
public:
    using List = std::vector<KfTomObjectBase*>;

    // Milliseconds for the targets of cues, microseconds for blocks; -1 is
    // endless.
    QIV_TOM_FIELD(std::int64_t, Length, 0)
    QIV_TOM_FIELD(std::uint8_t, IsCueLevel, 0)
    QIV_TOM_FIELD(List, Children, {})
    // A fraction for switch ranges, a percentage for random weights.
    QIV_TOM_FIELD(float, Weight, 0.0f)
    // Selector label of the object as a track of its parent.
    QIV_TOM_FIELD(KfTomStringValue*, Label, nullptr)
};

// One string that other rows refer to by its position in a string list.
class KfTomStringValue : public KfTomBase {
    QIV_TOM_FIELD(std::string, StringValue, {})
};

// A timed command of a command stream; nested commands for code 7099.
class KfTomCommand : public KfTomBase {
public:
    using List = std::vector<KfTomCommand*>;
    // Microseconds; -1 (or anything from 2^63 up) is a command without time.
    static constexpr std::int64_t kNoTime = -1;

    QIV_TOM_FIELD(std::int64_t, Time, kNoTime)
    QIV_TOM_FIELD(std::int32_t, Code, 0)
    QIV_TOM_FIELD(std::uint8_t, Skip, 0)
    QIV_TOM_FIELD(std::vector<std::int32_t>, IntParams, {})
    QIV_TOM_FIELD(std::vector<std::int64_t>, LongParams, {})
    QIV_TOM_FIELD(std::vector<float>, FloatParams, {})
    QIV_TOM_FIELD(float, Value1, 0.0f)
    QIV_TOM_FIELD(float, Value2, 0.0f)
    QIV_TOM_FIELD(KfTomBase*, Target, nullptr)
    QIV_TOM_FIELD(std::uint8_t, Variant, 1)
    QIV_TOM_FIELD(List, SubCommands, {})
};

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
