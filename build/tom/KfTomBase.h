#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
// A cue sheet holds about seventy of these a cue, so a command keeps a few
// parameters inside itself and whatever few commands use (more parameters,
// a target, long parameters, nested commands) in a part of its own.
class KfTomCommand : public KfTomBase {
public:
    using List = std::vector<KfTomCommand*>;
    // Microseconds; -1 (or anything from 2^63 up) is a command without time.
    static constexpr std::int64_t kNoTime = -1;

    KfTomCommand() = default;
    KfTomCommand(const KfTomCommand&) = delete;
    KfTomCommand& operator=(const KfTomCommand&) = delete;
    ~KfTomCommand() override;

    std::int64_t GetTime() const { return mTime; }
    void SetTime(std::int64_t value) { mTime = value; }
    std::int32_t GetCode() const { return mCode; }
    void SetCode(std::int32_t value) { mCode = value; }
    std::uint8_t GetSkip() const { return mSkip; }
    void SetSkip(std::uint8_t value) { mSkip = value; }
    float GetValue1() const { return mValue1; }
    void SetValue1(float value) { mValue1 = value; }
    float GetValue2() const { return mValue2; }
    void SetValue2(float value) { mValue2 = value; }
    std::uint8_t GetVariant() const { return mVariant; }
    void SetVariant(std::uint8_t value) { mVariant = value; }
    KfTomBase* GetTarget() const { return mRare != nullptr ? mRare->target : nullptr; }
    void SetTarget(KfTomBase* value);

    // Copies of the parameters; the counts and the single reads below
    // without one.
    std::vector<std::int32_t> GetIntParams() const;
    void SetIntParams(std::vector<std::int32_t> value);
    std::vector<float> GetFloatParams() const;
    void SetFloatParams(std::vector<float> value);
    void SetParams(std::vector<std::int32_t> ints, std::vector<float> floats);
    std::size_t IntParamCount() const;
    std::int32_t IntParam(std::size_t index) const;
    std::size_t FloatParamCount() const;
    float FloatParam(std::size_t index) const;

    const std::vector<std::int64_t>& GetLongParams() const;
    void SetLongParams(std::vector<std::int64_t> value);
    const List& GetSubCommands() const;
    void SetSubCommands(List value);

private:
    struct Rare {
        KfTomBase* target = nullptr;
        // Set when the parameters do not fit inside the command.
        bool spilled = false;
        std::vector<std::int32_t> ints;
        std::vector<float> floats;
        std::vector<std::int64_t> longs;
        List subCommands;
    };
    static constexpr std::size_t kInlineWords = 4;

    Rare& MakeRare();
    bool Spilled() const { return mRare != nullptr && mRare->spilled; }

    std::int64_t mTime = kNoTime;
    std::int32_t mCode = 0;
    float mValue1 = 0.0f;
    float mValue2 = 0.0f;
    std::uint8_t mSkip = 0;
    std::uint8_t mVariant = 1;
    // Ints first, then floats as their bits, while both fit.
    std::uint8_t mIntCount = 0;
    std::uint8_t mFloatCount = 0;
    std::uint32_t mWords[kInlineWords] = {};
    std::unique_ptr<Rare> mRare;
};

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
