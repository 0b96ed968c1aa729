// Every command class of the table against records written here: its slot,
// its fields' parameters, kinds, occurrences and defaults.
#include "profiler/objects/CommandFactory.h"
#include "profiler/objects/ParameterTable.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "tests/profiler/objects/generated/CommandTableCases.h"
#include "tests/support/NumberedName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

using namespace Qivx::Zel2::Profiler::Objects;
using QivProfilerTest::ClassCase;
using QivProfilerTest::FieldCase;
using QivProfilerTest::FieldKind;
using QivProfilerTest::FieldValue;
using QivProfilerTest::Integer;
using QivProfilerTest::Occurrence;
using QivProfilerTest::RecordBuilder;

constexpr std::uint64_t kLogIdValue = 0xABCDEF;

// A value sent for occurrence k of parameter p, distinct for each (p, k).
struct Sent {
    std::uint64_t integer = 0;
    float real = 0.0F;
    std::string text;
    Block16 block{};
    Vector3 vector;
    Array32 items;
    Vector3Array vectors;
};

Sent SentValue(int p, int k)
{
    Sent s;
    switch (ParameterType(p)) {
    case QIVKESTO_MONITOR_TYPE_U8: s.integer = 1 + (p * 3 + k * 7) % 250; break;
    case QIVKESTO_MONITOR_TYPE_S16: s.integer = 1000 + p * 13 + k * 7; break;
    case QIVKESTO_MONITOR_TYPE_S32: s.integer = 100000 + p * 1000 + k; break;
    case QIVKESTO_MONITOR_TYPE_S64: s.integer = 0x0102030400000000 + std::uint64_t(p) * 0x10000 + k; break;
    case QIVKESTO_MONITOR_TYPE_HANDLE: s.integer = 0x7F00000000000000 + std::uint64_t(p) * 0x100 + k; break;
    case QIVKESTO_MONITOR_TYPE_FLOAT: s.real = float(p) + 0.25F + float(k); break;
    case QIVKESTO_MONITOR_TYPE_STRING: s.text = QivTest::Numbered("p", p).append(QivTest::Numbered("k", k)); break;
    case QIVKESTO_MONITOR_TYPE_BYTES16:
    case QIVKESTO_MONITOR_TYPE_BLOCK128:
        for (int i = 0; i < 16; ++i)
            s.block[std::size_t(i)] = std::uint8_t(p + i + 16 * k);
        break;
    case QIVKESTO_MONITOR_TYPE_VECTOR: s.vector = {float(p), float(p) + 0.5F, -1.0F - float(k)}; break;
    case QIVKESTO_MONITOR_TYPE_INT_ARRAY:
    case QIVKESTO_MONITOR_TYPE_FLOAT_ARRAY:
        for (int j = 0; j < k + 2; ++j)
            s.items.push_back(std::uint32_t(p * 10 + j));
        break;
    case QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY:
        for (int j = 0; j <= k; ++j)
            s.vectors.push_back({float(p), float(j), float(k)});
        break;
    default: break;
    }
    return s;
}

void Write(RecordBuilder& builder, int p, const Sent& s)
{
    const auto id = static_cast<std::uint16_t>(p);
    switch (ParameterType(p)) {
    case QIVKESTO_MONITOR_TYPE_U8: builder.U8(id, std::uint8_t(s.integer)); break;
    case QIVKESTO_MONITOR_TYPE_S16: builder.U16(id, std::uint16_t(s.integer)); break;
    case QIVKESTO_MONITOR_TYPE_S32: builder.U32(id, std::uint32_t(s.integer)); break;
    case QIVKESTO_MONITOR_TYPE_S64: builder.U64(id, s.integer); break;
    case QIVKESTO_MONITOR_TYPE_HANDLE: builder.Handle(id, s.integer); break;
    case QIVKESTO_MONITOR_TYPE_FLOAT: builder.Float(id, s.real); break;
    case QIVKESTO_MONITOR_TYPE_STRING: builder.Text(id, s.text); break;
    case QIVKESTO_MONITOR_TYPE_BYTES16:
    case QIVKESTO_MONITOR_TYPE_BLOCK128: builder.Block(id, s.block); break;
    case QIVKESTO_MONITOR_TYPE_VECTOR: builder.Vector(id, s.vector.x, s.vector.y, s.vector.z); break;
    case QIVKESTO_MONITOR_TYPE_INT_ARRAY:
    case QIVKESTO_MONITOR_TYPE_FLOAT_ARRAY: builder.Array(id, s.items); break;
    case QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY: {
        std::vector<std::array<float, 3>> items;
        for (const Vector3& v : s.vectors)
            items.push_back({v.x, v.y, v.z});
        builder.VectorArray(id, items);
        break;
    }
    default: break;
    }
}

// What a field of the kind holds after taking the value, by the conversion
// table (the values sent are small enough that no float leaves its range).
FieldValue Expected(FieldKind kind, int p, const Sent& s)
{
    const int type = ParameterType(p);
    // The decrypter's key is never kept, only whether one was given.
    if (p == kSecretKeyParameter)
        return Integer(s.integer != 0 ? ~std::uint64_t(0) : 0);
    const bool isFloat = type == QIVKESTO_MONITOR_TYPE_FLOAT;
    const auto bits = isFloat ? static_cast<std::uint64_t>(static_cast<std::int64_t>(std::trunc(s.real))) : s.integer;
    switch (kind) {
    case FieldKind::Uint8: return Integer(std::uint8_t(bits));
    case FieldKind::Int16: return Integer(std::int16_t(bits));
    case FieldKind::Uint16: return Integer(std::uint16_t(bits));
    case FieldKind::Int32:
    case FieldKind::Enum32: return Integer(std::int32_t(bits));
    case FieldKind::Uint32: return Integer(std::uint32_t(bits));
    case FieldKind::Uint64: return Integer(bits);
    case FieldKind::Float: return isFloat ? s.real : static_cast<float>(s.integer);
    case FieldKind::Bool: return std::uint64_t(isFloat ? s.real != 0.0F : s.integer != 0);
    case FieldKind::TextView:
    case FieldKind::Text: return s.text;
    case FieldKind::Block16: return s.block;
    case FieldKind::Vector3: return s.vector;
    case FieldKind::Array32: return s.items;
    case FieldKind::Vector3Array: return s.vectors;
    }
    return {};
}

std::string Show(const FieldValue& v)
{
    if (const auto* i = std::get_if<std::uint64_t>(&v))
        return std::to_string(*i);
    if (const auto* f = std::get_if<float>(&v))
        return std::to_string(*f);
    if (const auto* t = std::get_if<std::string>(&v))
        return '"' + *t + '"';
    return "(a value of another kind)";
}

CommandBaseObjectPtr Make(const std::vector<std::uint8_t>& bytes)
{
    return CommandFactory::Create(bytes.data(), bytes.size());
}

const std::type_info& TypeOf(const CommandBaseObjectPtr& object)
{
    const CommandBaseObject& o = *object;
    return typeid(o);
}

const ClassCase* CaseOf(std::uint32_t index)
{
    for (const ClassCase& c : QivProfilerTest::TableClassCases())
        if (c.index == index)
            return &c;
    return nullptr;
}

// The indices that no class stands for.
constexpr std::uint32_t kEmptySlots[] = {
    0,   1,   2,   9,   10,  13,  18,  19,  20,  21,  22,  23,  37,  61,  62,  63,  64,  65,  66,  67,  68,
    69,  70,  79,  87,  88,  89,  91,  94,  99,  100, 101, 102, 103, 104, 108, 115, 116, 120, 121, 122, 127,
    128, 129, 130, 132, 133, 134, 135, 136, 137, 139, 140, 142, 147, 148, 154, 158, 159, 160, 161, 162, 165,
    166, 167, 170, 171, 172, 173, 174, 175, 182, 183, 184, 185, 186, 187, 188, 189, 190, 196, 206, 224, 290,
    387, 388, 410, 411, 412, 413, 464, 465, 522, 530, 531, 532, 533, 534, 535, 538, 539, 540};

} // namespace

TEST(CommandTableTest, EverySlotMakesItsTableClassOrAPlainObject)
{
    static_assert(std::size(kEmptySlots) == 102);
    for (std::uint32_t index = 0; index < CommandFactory::kNumSlots; ++index) {
        const CommandBaseObjectPtr object = Make(RecordBuilder(std::uint16_t(2000 + index)).LogId(1).Bytes());
        ASSERT_NE(object, nullptr);
        const ClassCase* c = CaseOf(index);
        if (c != nullptr) {
            EXPECT_EQ(TypeOf(object), *c->type) << index;
            EXPECT_EQ(object->GetCommandId(), index) << c->name;
        } else {
            EXPECT_EQ(TypeOf(object), typeid(CommandBaseObject)) << index;
            EXPECT_EQ(object->GetCommandId(), 0U) << index;
        }
        EXPECT_EQ(object->GetLogId(), 1U);
    }
    // Every other slot makes a class of its own.
    for (std::uint32_t index = 0; index < CommandFactory::kNumSlots; ++index) {
        const bool empty = std::find(std::begin(kEmptySlots), std::end(kEmptySlots), index) != std::end(kEmptySlots);
        EXPECT_EQ(CaseOf(index) == nullptr, empty) << index;
    }
    EXPECT_EQ(QivProfilerTest::TableClassCases().size(), 442U);
    for (const std::uint16_t code : {std::uint16_t(1999), std::uint16_t(2544), std::uint16_t(0xFFFF)})
        EXPECT_EQ(TypeOf(Make(RecordBuilder(code).Bytes())), typeid(CommandBaseObject)) << code;
}

TEST(CommandTableTest, EachFieldTakesItsParameterByItsKindAndOccurrence)
{
    for (const ClassCase& c : QivProfilerTest::TableClassCases()) {
        SCOPED_TRACE(c.name);
        // Every parameter twice (or as often as an n-th occurrence needs),
        // so that first, last and n-th occurrences each get their own value.
        std::map<int, int> occurrences;
        for (const FieldCase& f : c.fields)
            if (f.plain)
                occurrences[f.params[0]] = std::max({occurrences[f.params[0]], 2, f.nth + 1});
        RecordBuilder builder(std::uint16_t(2000 + c.index));
        builder.LogId(kLogIdValue);
        std::size_t items = 1;
        for (int k = 0; k < 3; ++k)
            for (const auto& [p, count] : occurrences)
                if (k < count) {
                    Write(builder, p, SentValue(p, k));
                    ++items;
                }
        const CommandBaseObjectPtr object = Make(builder.Bytes());
        ASSERT_EQ(TypeOf(object), *c.type);
        EXPECT_EQ(object->GetLogId(), kLogIdValue);
        EXPECT_EQ(object->GetParameters().size(), c.releasesParameters ? 0U : items);
        for (const FieldCase& f : c.fields) {
            if (!f.plain)
                continue;
            const int p = f.params[0];
            const int k = f.occurrence == Occurrence::First ? 0
                          : f.occurrence == Occurrence::Nth ? f.nth
                                                            : occurrences[p] - 1;
            const FieldValue expected = Expected(f.kind, p, SentValue(p, k));
            EXPECT_TRUE(f.read(*object) == expected) << f.name << ": " << Show(f.read(*object)) << " instead of "
                                                     << Show(expected) << " from parameter " << p;
        }
    }
}

TEST(CommandTableTest, ARecordWithoutParametersLeavesEveryFieldAtItsDefault)
{
    for (const ClassCase& c : QivProfilerTest::TableClassCases()) {
        SCOPED_TRACE(c.name);
        const CommandBaseObjectPtr object = Make(RecordBuilder(std::uint16_t(2000 + c.index)).Bytes());
        ASSERT_EQ(TypeOf(object), *c.type);
        for (const FieldCase& f : c.fields)
            EXPECT_TRUE(f.read(*object) == f.defaultValue)
                << f.name << ": " << Show(f.read(*object)) << " instead of " << Show(f.defaultValue);
    }
}
