#include "build/tables/MakeCommandTable.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "build/tables/KcbRowHelpers.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {

constexpr std::uint64_t kNoTime = 0x7FFFFFFFFFFFFFFFull;
constexpr std::size_t kMaxParameterBytes = 255;

std::uint64_t TimeOf(const KfTomCommand& command)
{
    return static_cast<std::uint64_t>(command.GetTime());
}

std::int32_t IntAt(const KfTomCommand& command, std::size_t index)
{
    return index < command.IntParamCount() ? command.IntParam(index) : 0;
}

float FloatAt(const KfTomCommand& command, std::size_t index)
{
    return index < command.FloatParamCount() ? command.FloatParam(index) : 0.0f;
}

// Big-endian parameter bytes.
struct Params {
    Bytes bytes;
    void U8(std::uint32_t value) { bytes.push_back(static_cast<std::uint8_t>(value)); }
    void U16(std::uint32_t value)
    {
        U8(value >> 8);
        U8(value);
    }
    void U32(std::uint32_t value)
    {
        U16(value >> 16);
        U16(value);
    }
    void U64(std::uint64_t value)
    {
        U32(static_cast<std::uint32_t>(value >> 32));
        U32(static_cast<std::uint32_t>(value));
    }
    void Float(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        U32(bits);
    }
    // The float scaled in single precision and truncated (saturating).
    void Scaled16(float value, float scale) { U16(static_cast<std::uint32_t>(TruncateToInt32(value * scale))); }
    void Scaled8(float value, float scale) { U8(static_cast<std::uint32_t>(TruncateToInt32(value * scale))); }
    void Zeros(std::size_t count) { bytes.insert(bytes.end(), count, 0); }
};

// Value, range and both codes of a level command, its default and its scale
// (0 for a truncated u16, -1 for a float).
struct LevelGroup {
    std::uint32_t value, range, both;
    float defaultValue;
    float scale;
};

constexpr LevelGroup kLevelGroups[] = {
    {5, 8, 60, 0.0f, 0.0f},        {9, 10, 71, 0.0f, 0.0f},       {11, 12, 61, 0.0f, 10.0f},
    {14, 62, 63, 1.0f, 10000.0f},  {154, 155, 156, 0.0f, 10.0f}, {146, 147, 148, 1.0f, -1.0f},
};

const LevelGroup* FindLevelGroup(std::uint32_t code)
{
    for (const LevelGroup& group : kLevelGroups) {
        if (code == group.value || code == group.range || code == group.both)
            return &group;
    }
    return nullptr;
}

void LevelValue(Params& params, const LevelGroup& group, float value)
{
    if (group.scale < 0.0f)
        params.Float(value);
    else if (group.scale == 0.0f)
        params.U16(static_cast<std::uint32_t>(TruncateToInt32(value)));
    else
        params.Scaled16(value, group.scale);
}

bool In(std::uint32_t code, std::initializer_list<std::uint32_t> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool Between(std::uint32_t code, std::uint32_t first, std::uint32_t last)
{
    return code >= first && code <= last;
}

bool IsEvenLevel10000(std::uint32_t code)
{
    return In(code, {16, 39, 66, 83, 85}) || (Between(code, 44, 58) && code % 2 == 0);
}

bool IsOddLevel10000(std::uint32_t code)
{
    return In(code, {84, 86}) || (Between(code, 45, 57) && code % 2 == 1);
}

bool IsByteFlag(std::uint32_t code)
{
    return In(code, {33, 81, 82, 93, 103, 110, 114, 116, 117, 118, 122, 124, 129});
}

// The encoder shared by the size pass (which measures) and the writer.
struct Encoder {
    const MakeBinaryTableBase& settings;
    const KfTomCueSheet* owner;
    // Reports of unresolved references come from the writer only.
    bool reportReferences;

    struct Result {
        std::uint32_t code = 0;
        Params params;
        bool known = true;
    };

    bool Kcf(int major, int minor, int patch, int build) const
    {
        return VersionAtLeast(settings.kcfVersion, BinaryVersion{static_cast<std::int16_t>(major),
                                                                  static_cast<std::int16_t>(minor),
                                                                  static_cast<std::int16_t>(patch),
                                                                  static_cast<std::int16_t>(build)});
    }
    bool Kcb(int major, int minor, int patch, int build) const
    {
        return VersionAtLeast(settings.kcbVersion, BinaryVersion{static_cast<std::int16_t>(major),
                                                                  static_cast<std::int16_t>(minor),
                                                                  static_cast<std::int16_t>(patch),
                                                                  static_cast<std::int16_t>(build)});
    }

    template <class List>
    static int IdentityOrGuid(const List& list, const void* object, const Guid* guid)
    {
        // Indexed while the cue sheet's tables are made: a command per cue
        // names an item of a list as long as the sheet.
        if (const std::uint16_t row = RowOf(list, object); row != kNoRow)
            return row;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == object)
                return static_cast<int>(i);
        }
        if constexpr (requires { list[0]->GetGuid(); }) {
            if (guid == nullptr)
                return -1;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (list[i] != nullptr && list[i]->GetGuid() == *guid)
                    return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Kind and row of the object a command plays. The object itself is looked
    // for first: several waveforms of one material share a GUID.
    void TargetReference(Params& params, const KfTomCommand& command) const
    {
        KfTomBase* target = command.GetTarget();
        std::uint32_t kind = 0;
        int index = -1;
        bool knownKind = true;
        if (auto* waveform = dynamic_cast<KfTomWaveform*>(target)) {
            kind = 1;
            if (owner != nullptr)
                index = IdentityOrGuid(owner->GetWaveforms(), waveform, &waveform->GetGuid());
        } else if (auto* synth = dynamic_cast<KfTomSynth*>(target)) {
            kind = 2;
            if (owner != nullptr)
                index = IdentityOrGuid(owner->GetSynths(), synth, &synth->GetGuid());
        } else if (auto* sequence = dynamic_cast<KfTomSequence*>(target)) {
            kind = 3;
            if (owner != nullptr)
                index = IdentityOrGuid(owner->GetSequences(), sequence, &sequence->GetGuid());
        } else if (auto* link = dynamic_cast<KfTomOutsideLink*>(target)) {
            kind = 5;
            if (owner != nullptr)
                index = IdentityOrGuid(owner->GetOutsideLinks(), link, nullptr);
        } else if (auto* blocks = dynamic_cast<KfTomBlockSequence*>(target)) {
            kind = 8;
            if (owner != nullptr)
                index = IdentityOrGuid(owner->GetBlockSequences(), blocks, &blocks->GetGuid());
        } else {
            knownKind = false;
        }
        if (reportReferences) {
            if (!knownKind)
                settings.ReportError("このタイプのCueは未実装です！");
            else if (index < 0 || index >= kNoRow)
                settings.ReportError("Uuidが見つかりません!");
        }
        params.U16(kind);
        params.U16(index < 0 || index >= kNoRow ? kNoRow : static_cast<std::uint32_t>(index));
    }

    // Count of a list command, bounded so that a wild count cannot make the
    // encoder loop far past what a length byte can hold.
    static std::size_t Count(std::int64_t count) { return static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, 256)); }

    Bytes Nested(const KfTomCommand& command) const;

    Result Encode(const KfTomCommand& command, std::uint32_t code) const
    {
        Result result;
        result.code = code;
        Params& p = result.params;
        const float f0 = FloatAt(command, 0);
        const auto i = [&](std::size_t k) { return static_cast<std::uint32_t>(IntAt(command, k)); };
        const std::size_t n = command.IntParamCount();

        if (const LevelGroup* group = FindLevelGroup(code)) {
            if (code != group->range)
                LevelValue(p, *group, f0);
            if (code != group->value)
                LevelValue(p, *group, command.GetValue1());
        } else if (IsEvenLevel10000(code) || IsOddLevel10000(code)) {
            p.Scaled16(f0, 10000.0f);
        } else if (code == 90 || Between(code, 23, 30) || code == 74) {
            p.Scaled16(f0, 100.0f);
        } else if (code == 121) {
            p.U16(static_cast<std::uint32_t>(TruncateToInt32(f0)));
        } else if (code == 68 || code == 69 || code == 132) {
            p.Float(f0);
        } else if (code == 43) {
            p.Scaled8(f0, 100.0f);
        } else if (In(code, {34, 75, 78, 108, 127, 128, 91, 92, 99, 126, 135, 1000, 1252, 7113, 7115, 8003, 8005, 9222,
                             138})) {
            p.U16(i(0));
        } else if (IsByteFlag(code) || In(code, {70, 130, 131, 139, 140, 142, 143, 9220, 151, 152, 153}) ||
                   Between(code, 9472, 9599) || In(code, {105, 107, 109, 123})) {
            p.U8(i(0));
        } else if (code == 72) {
            p.U8(i(1));
        } else if (In(code, {36, 38, 40, 7110, 7111, 7112})) {
            p.U16(i(0));
            p.U8(i(1));
            p.Scaled8(f0, 100.0f);
        } else if (In(code, {101, 102, 37, 73, 100, 113, 125, 1201, 7104})) {
            p.U16(i(0));
            p.U16(i(1));
        } else if (code == 67 || code == 32) {
            p.Scaled16(f0, 10000.0f);
            p.Scaled16(FloatAt(command, 1), 10000.0f);
        } else if (code == 120) {
            p.U16(i(0));
            p.Zeros(8);
        } else if (code == 80) {
            p.U8(i(0));
            p.U8(i(1));
        } else if (code == 64 || code == 31) {
            p.U8(i(0));
            p.Scaled16(f0, 10000.0f);
            if (code == 64)
                p.Scaled16(command.GetValue1(), 10000.0f);
            p.Scaled16(FloatAt(command, 1), 100.0f);
            if (code == 64)
                p.Scaled16(command.GetValue2(), 100.0f);
            p.Scaled16(FloatAt(command, 2), 100.0f);
        } else if (In(code, {95, 96, 97})) {
            p.Scaled16(f0, 100.0f);
        } else if (code == 111) {
            p.U16(i(0));
            p.U16(static_cast<std::uint32_t>(TruncateToInt32(f0 * 10000.0f + 0.5f)));
        } else if (code == 104) {
            p.Zeros(2);
        } else if (code == 106) {
            p.Zeros(1);
        } else if (code == 112) {
            p.Zeros(4);
        } else if (In(code, {0, 3999, 4000, 4050, 4051, 4052, 7100, 7101, 7108, 7109, 8000, 9000, 9001, 144, 1250,
                             996, 998, 999, 1200})) {
            // No parameters.
        } else if (In(code, {137, 141, 1251, 9809})) {
            p.U32(i(0));
        } else if (In(code, {9216, 9217}) || Between(code, 9264, 9279)) {
            p.U8(i(0));
            p.U8(i(1));
        } else if (code == 9816) {
            for (std::size_t k = 0; k < 4; ++k)
                p.U8(i(k));
        } else if (code == 133) {
            p.Float(f0);
            p.Float(FloatAt(command, 1));
        } else if (code == 134) {
            p.Float(f0);
            p.Float(FloatAt(command, 1));
            p.Float(FloatAt(command, 2));
        } else if (In(code, {79, 7102, 7106})) {
            p.U16(i(0));
            p.U16(i(1));
            p.U8(i(2));
        } else if (In(code, {1253, 1990, 1991})) {
            p.U32(i(0));
            p.U16(i(1));
        } else if (code == 1989) {
            p.U32(i(0));
            p.U16(i(1));
            p.U16(i(2));
        } else if (code == 7103) {
            p.U16(i(0));
            p.U32(i(1));
            p.U16(i(2));
        } else if (In(code, {8004, 8006})) {
            p.U16(i(0));
            p.U8(i(1));
            p.U8(i(2));
        } else if (code == 7107 || code == 7116) {
            p.U8(i(2));
            p.Scaled8(FloatAt(command, 1), 100.0f);
            p.U16(i(0));
            p.U32(i(1));
            p.Float(f0);
            if (code == 7116)
                p.U16(i(3));
        } else if (code == 94) {
            p.U32(i(0));
            p.U16(i(1));
            p.Zeros(8);
        } else if (code == 98) {
            p.Float(f0);
            p.U8(i(0));
            p.U8(i(1));
            p.U32(i(2));
        } else if (code == 115) {
            p.Float(f0);
            p.U32(i(0));
            p.U32(i(1));
        } else if (code == 2000 || code == 2003) {
            TargetReference(p, command);
            if (code == 2003)
                p.U16(i(0));
        } else if (code == 65) {
            const std::size_t count = Count(IntAt(command, 0));
            for (std::size_t k = 1; k <= count; ++k)
                p.U32(i(k));
        } else if (code == 149) {
            const std::size_t count = Count(IntAt(command, 0));
            p.U16(i(0));
            for (std::size_t k = 0; k < count; ++k) {
                p.U16(i(1 + 2 * k));
                p.U16(i(2 + 2 * k));
            }
        } else if (code == 150) {
            if (n > 0 && IntAt(command, 0) == static_cast<std::int64_t>(n) - 1) {
                for (std::size_t k = 0; k < n; ++k)
                    p.U8(i(k));
            }
        } else if (code == 994) {
            p.U16(static_cast<std::uint32_t>(n / 3));
            p.U16(0xFFFF);
            for (std::size_t k = 0; k < n / 3; ++k) {
                p.U16(i(3 * k));
                p.U32(i(3 * k + 1));
                p.U16(i(3 * k + 2));
            }
        } else if (code == 995) {
            if (Kcf(1, 31, 3, 0) && Kcb(1, 42, 0, 0)) {
                p.U16(static_cast<std::uint32_t>(n / 2));
                p.U16(0xFFFF);
                for (std::size_t k = 0; k < n / 2; ++k) {
                    p.U32(i(2 * k));
                    p.U16(i(2 * k + 1));
                }
            } else {
                result.code = Kcf(1, 23, 0, 0) && Kcb(1, 35, 0, 0) ? 996 : 998;
                p.U16(static_cast<std::uint32_t>(n));
                p.U16(0xFFFF);
                for (std::size_t k = 0; k < n; ++k)
                    p.U32(i(k));
            }
        } else if (code == 997) {
            p.U32(i(0));
            if (Kcf(1, 23, 0, 0) && Kcb(1, 35, 0, 0))
                p.U16(i(1));
            else
                result.code = 999;
        } else if (code == 1199) {
            p.U16(i(0));
            p.U32(i(1));
            if (Kcf(1, 23, 0, 0) && Kcb(1, 35, 0, 0))
                p.U16(i(2));
            else
                result.code = 1200;
        } else if (code == 7117) {
            if (Kcb(1, 44, 0, 0)) {
                p.U16(i(0));
                p.U32(i(1));
            }
        } else if (code == 136) {
            p.Float(f0);
            if (Kcb(1, 40, 0, 0)) {
                const auto& longs = command.GetLongParams();
                p.U64(static_cast<std::uint64_t>(longs.empty() ? 0 : longs[0]));
            } else {
                result.code = 115;
                p.U32(i(0));
                p.U32(i(1));
            }
        } else if (code == 7099) {
            if (Kcf(1, 20, 1, 0) && Kcb(1, 31, 0, 0))
                p.bytes = Nested(command);
            else
                result.code = 7100;
        } else if (code == 9856) {
            p.U8(i(0));
            const Bytes nested = Nested(command);
            p.bytes.insert(p.bytes.end(), nested.begin(), nested.end());
        } else if (code == 119) {
            // Exactly as many bytes as the length announces: the 16-bit value,
            // then the low bytes of the following integers.
            const std::size_t length = static_cast<std::size_t>(std::clamp<std::int32_t>(IntAt(command, 0), 2, 255));
            p.U16(i(1));
            for (std::size_t k = 2; k < length; ++k)
                p.U8(i(k));
        } else {
            result.known = false;
        }
        return result;
    }
};

Bytes Encoder::Nested(const KfTomCommand& command) const
{
    MakeCommandTable::CalculateTableSize sizer(settings, owner);
    const std::uint32_t size = sizer.Calculate(command.GetSubCommands(), false);
    MakeCommandTable::MakeBinary writer(settings, owner, size);
    Bytes nested;
    writer.Make(nested, command.GetSubCommands(), false);
    return nested;
}

// The form the size pass keeps, or nothing when the command is elided.
// Optimized builds elide defaults and pick short forms; other builds keep the
// full form.
std::optional<std::uint32_t> ChooseForm(const KfTomCommand& command, std::uint32_t code, bool optimize)
{
    const float f0 = FloatAt(command, 0);
    const std::int32_t i0 = IntAt(command, 0);
    const std::int32_t i1 = IntAt(command, 1);
    const auto keepUnless = [&](bool elided) -> std::optional<std::uint32_t> {
        if (optimize && elided)
            return std::nullopt;
        return code;
    };

    if (const LevelGroup* group = FindLevelGroup(code)) {
        if (!optimize)
            return group->both;
        const bool isDefault = f0 == group->defaultValue;
        const bool noRange = command.GetValue1() == 0.0f;
        if (isDefault && noRange)
            return std::nullopt;
        if (isDefault)
            return group->range;
        if (noRange)
            return group->value;
        return group->both;
    }
    if (IsEvenLevel10000(code) || code == 90)
        return keepUnless(f0 == 1.0f);
    if (IsOddLevel10000(code) || Between(code, 23, 30) || In(code, {74, 121, 68, 69}))
        return keepUnless(f0 == 0.0f);
    if (code == 43)
        return keepUnless(f0 >= 1.0f);
    if (code == 34)
        return keepUnless(i0 == 0);
    if (In(code, {75, 78, 108, 127, 128}))
        return keepUnless(i0 == -1);
    if (IsByteFlag(code))
        return keepUnless(i0 == 0);
    if (code == 70) {
        const std::size_t n = command.IntParamCount();
        return keepUnless(!(n != 0 && command.IntParam(n - 1) == 1) && i0 == 0);
    }
    if (code == 72)
        return keepUnless(i0 == 0);
    if (In(code, {36, 38, 40, 101, 102}))
        return keepUnless(i0 == 0 && i1 == 0);
    if (code == 37)
        return keepUnless(i1 == 0);
    if (code == 67)
        return keepUnless(f0 == 1.0f && FloatAt(command, 1) == 1.0f);
    if (code == 32)
        return keepUnless((f0 == 0.0f && FloatAt(command, 1) == 1.0f) || f0 < 0.0f);
    if (code == 120)
        return keepUnless(i0 == 0);
    if (code == 80) {
        if (!optimize)
            return code;
        if (i0 == 0 && i1 == 0)
            return std::nullopt;
        if (i0 == 0)
            return 72;
        if (i1 == 0)
            return 81;
        return 80;
    }
    if (code == 31 || code == 64) {
        if (!optimize)
            return 64;
        if (i0 == 0 || i0 == -1)
            return std::nullopt;
        return command.GetValue1() == 0.0f && command.GetValue2() == 0.0f ? 31 : 64;
    }
    const bool enabled = command.GetVariant() != 0;
    if (In(code, {95, 96, 97, 105, 107, 109, 123, 111}) && !enabled) {
        if (optimize)
            return std::nullopt;
        return In(code, {95, 96, 97}) ? 104u : code == 111 ? 112u : 106u;
    }
    if ((code == 8004 || code == 8006) && i0 == 0 && i1 == 0)
        return code - 1;
    return code;
}

} // namespace

MakeCommandTable::CalculateTableSize::CalculateTableSize(const MakeBinaryTableBase& parent,
                                                         const KfTomCueSheet* owner)
    : MakeBinaryTableBase(parent), optimize(parent.IsOptimized()), owner_(owner)
{
}

MakeCommandTable::CalculateTableSize::~CalculateTableSize() = default;

std::uint32_t MakeCommandTable::CalculateTableSize::Calculate(const KfTomCommand::List& list, bool countWaits)
{
    shareable = true;
    size = 0;
    std::uint64_t previous = 0;
    const Encoder encoder{*this, owner_, false};
    for (KfTomCommand* command : list) {
        if (command == nullptr)
            continue;
        if (countWaits) {
            const std::uint64_t time = TimeOf(*command);
            if (time > previous) {
                if (time < kNoTime) {
                    size += 12;
                    previous = time;
                }
            } else if (time == previous && !optimize) {
                size += 12;
            }
        }
        size += 3;
        command->SetSkip(0);
        const std::uint32_t code = static_cast<std::uint32_t>(command->GetCode());
        const std::optional<std::uint32_t> form = ChooseForm(*command, code, optimize);
        if (!form) {
            size -= 3;
            command->SetSkip(1);
            continue;
        }
        command->SetCode(static_cast<std::int32_t>(*form));
        if (*form == 94 || *form == 120)
            shareable = false;
        const Encoder::Result encoded = encoder.Encode(*command, *form);
        if (!encoded.known) {
            // Written without parameters; said once per code and binary.
            const bool first = propertys == nullptr || propertys->reportedUnknownCodes.insert(*form).second;
            if (first) {
                const std::string text = "このコマンドは未実装ですよ！！ " + std::to_string(*form);
                ReportInformation(text);
                ReportWarning(text);
            }
            continue;
        }
        size += static_cast<std::uint32_t>(std::min(encoded.params.bytes.size(), kMaxParameterBytes));
    }
    return size;
}

MakeCommandTable::MakeBinary::MakeBinary(const MakeBinaryTableBase& parent, const KfTomCueSheet* owner,
                                         std::uint32_t expected)
    : MakeBinaryTableBase(parent), optimize(parent.IsOptimized()), expectedSize(expected), owner_(owner)
{
}

MakeCommandTable::MakeBinary::~MakeBinary() = default;

bool MakeCommandTable::MakeBinary::IsSupported(std::uint32_t code) const
{
    struct Gate {
        std::uint32_t first, last;
        BinaryVersion kcf, kcb;
    };
    static const Gate kGates[] = {
        {125, 126, {1, 20, 1, 0}, {1, 30, 0, 0}},   {7108, 7112, {1, 20, 1, 0}, {1, 31, 0, 0}},
        {127, 129, {1, 23, 0, 0}, {1, 35, 0, 0}},   {9000, 9001, {1, 23, 0, 0}, {1, 35, 0, 0}},
        {9216, 9856, {1, 23, 0, 0}, {1, 35, 0, 0}}, {130, 134, {1, 26, 0, 0}, {1, 37, 0, 0}},
        {7113, 7114, {1, 26, 0, 0}, {1, 37, 0, 0}}, {135, 135, {1, 28, 0, 0}, {1, 40, 0, 0}},
        {7115, 7115, {1, 28, 0, 0}, {1, 40, 0, 0}}, {137, 145, {1, 31, 3, 0}, {1, 42, 0, 0}},
        {149, 150, {1, 31, 3, 0}, {1, 42, 0, 0}},   {151, 153, {1, 31, 4, 0}, {1, 42, 1, 0}},
        {154, 156, {1, 33, 0, 0}, {1, 44, 1, 0}},
    };
    for (const Gate& gate : kGates) {
        if (code >= gate.first && code <= gate.last)
            return VersionAtLeast(kcfVersion, gate.kcf) && VersionAtLeast(kcbVersion, gate.kcb);
    }
    return true;
}

void MakeCommandTable::MakeBinary::Make(Bytes& out, const KfTomCommand::List& list, bool writeWaits)
{
    out.clear();
    out.reserve(expectedSize);
    std::uint64_t previous = 0;
    const Encoder encoder{*this, owner_, true};
    const auto append = [&out](std::uint32_t code, const Bytes& params) {
        out.push_back(static_cast<std::uint8_t>(code >> 8));
        out.push_back(static_cast<std::uint8_t>(code));
        out.push_back(static_cast<std::uint8_t>(params.size()));
        out.insert(out.end(), params.begin(), params.end());
    };
    const auto wait = [&](std::uint64_t difference) {
        Params ms;
        ms.U32(static_cast<std::uint32_t>(difference / 1000));
        append(2001, ms.bytes);
        Params us;
        us.U16(static_cast<std::uint32_t>(difference % 1000));
        append(2005, us.bytes);
    };
    for (KfTomCommand* command : list) {
        if (command == nullptr || command->GetSkip() != 0)
            continue;
        const std::uint32_t code = static_cast<std::uint32_t>(command->GetCode());
        if (!IsSupported(code))
            continue;
        if (writeWaits) {
            const std::uint64_t time = TimeOf(*command);
            if (time > previous && time < kNoTime) {
                wait(time - previous);
                previous = time;
            } else if (time == previous && !optimize) {
                wait(0);
            }
        }
        Encoder::Result encoded = encoder.Encode(*command, code);
        if (encoded.params.bytes.size() > kMaxParameterBytes) {
            // A length byte cannot announce more; writing them anyway would
            // shift every later command of the stream.
            ReportError("Command " + std::to_string(encoded.code) + " has " +
                        std::to_string(encoded.params.bytes.size()) +
                        " parameter bytes, more than a command can hold (255); written without parameters");
            encoded.params.bytes.clear();
        }
        append(encoded.code & 0xFFFFu, encoded.params.bytes);
    }
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
