#include "profiler/objects/ParameterValue.h"

#include "profiler/objects/ParameterTable.h"

#include <cstring>
#include <limits>

namespace Qivx::Zel2::Profiler::Objects {

namespace {

bool IsNumber(std::int32_t type)
{
    return (type >= QIVKESTO_MONITOR_TYPE_U8 && type <= QIVKESTO_MONITOR_TYPE_FLOAT) || type == QIVKESTO_MONITOR_TYPE_HANDLE;
}

std::int32_t TruncateToInt32(float v)
{
    if (v >= -2147483648.0F && v < 2147483648.0F)
        return static_cast<std::int32_t>(v);
    return std::numeric_limits<std::int32_t>::min();
}

std::int64_t TruncateToInt64(float v)
{
    if (v >= -9223372036854775808.0F && v < 9223372036854775808.0F)
        return static_cast<std::int64_t>(v);
    return std::numeric_limits<std::int64_t>::min();
}

std::uint64_t TruncateToUint64(float v)
{
    constexpr float kTopBit = 9223372036854775808.0F;
    if (v >= kTopBit && v < 2.0F * kTopBit)
        return static_cast<std::uint64_t>(TruncateToInt64(v - kTopBit)) | (std::uint64_t(1) << 63);
    return static_cast<std::uint64_t>(TruncateToInt64(v));
}

// The entry's integer in the width its truncation takes: a float is first
// made a 32-bit (or, for uint32 and uint64, a 64-bit) signed integer.
std::uint64_t IntegerBits(const ParameterEntry& entry, std::int32_t type, bool wideFloat)
{
    if (type == QIVKESTO_MONITOR_TYPE_FLOAT)
        return wideFloat ? static_cast<std::uint64_t>(TruncateToInt64(entry.real))
                         : static_cast<std::uint64_t>(static_cast<std::int64_t>(TruncateToInt32(entry.real)));
    return entry.integer;
}

template <typename T>
void TakeInteger(const ParameterEntry& entry, T& field, bool wideFloat)
{
    const std::int32_t type = ParameterType(entry.id);
    if (IsNumber(type))
        field = static_cast<T>(IntegerBits(entry, type, wideFloat));
}

} // namespace

void GetParameterValue(const ParameterEntry& entry, std::uint8_t& field) { TakeInteger(entry, field, false); }
void GetParameterValue(const ParameterEntry& entry, std::int16_t& field) { TakeInteger(entry, field, false); }
void GetParameterValue(const ParameterEntry& entry, std::uint16_t& field) { TakeInteger(entry, field, false); }
void GetParameterValue(const ParameterEntry& entry, std::int32_t& field) { TakeInteger(entry, field, false); }
void GetParameterValue(const ParameterEntry& entry, std::uint32_t& field) { TakeInteger(entry, field, true); }

void GetParameterValue(const ParameterEntry& entry, std::uint64_t& field)
{
    const std::int32_t type = ParameterType(entry.id);
    if (type == QIVKESTO_MONITOR_TYPE_FLOAT)
        field = TruncateToUint64(entry.real);
    else if (IsNumber(type))
        field = entry.integer;
}

void GetParameterValue(const ParameterEntry& entry, float& field)
{
    const std::int32_t type = ParameterType(entry.id);
    if (type == QIVKESTO_MONITOR_TYPE_FLOAT)
        field = entry.real;
    else if (IsNumber(type))
        field = static_cast<float>(entry.integer);
}

void GetParameterValue(const ParameterEntry& entry, bool& field)
{
    const std::int32_t type = ParameterType(entry.id);
    if (type == QIVKESTO_MONITOR_TYPE_FLOAT)
        field = entry.real != 0.0F; // NaN counts as set
    else if (IsNumber(type))
        field = entry.integer != 0;
}

void GetParameterValue(const ParameterEntry& entry, Block16& field)
{
    const std::int32_t type = ParameterType(entry.id);
    if (type == QIVKESTO_MONITOR_TYPE_BYTES16 || type == QIVKESTO_MONITOR_TYPE_BLOCK128)
        std::memcpy(field.data(), entry.block, field.size());
}

void GetParameterValue(const ParameterEntry& entry, Vector3& field)
{
    if (ParameterType(entry.id) != QIVKESTO_MONITOR_TYPE_VECTOR)
        return;
    std::memcpy(&field.x, &entry.vector[0], 4);
    std::memcpy(&field.y, &entry.vector[1], 4);
    std::memcpy(&field.z, &entry.vector[2], 4);
}

std::string_view TextOf(const ParameterEntry& entry)
{
    if (ParameterType(entry.id) != QIVKESTO_MONITOR_TYPE_STRING || entry.count == 0)
        return {};
    const auto* text = reinterpret_cast<const char*>(entry.data);
    const void* nul = std::memchr(text, 0, entry.count);
    return {text, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : entry.count};
}

void GetParameterValue(const ParameterEntry& entry, std::string_view& field)
{
    if (ParameterType(entry.id) == QIVKESTO_MONITOR_TYPE_STRING)
        field = TextOf(entry);
}

void GetParameterValue(const ParameterEntry& entry, std::string& field)
{
    if (ParameterType(entry.id) == QIVKESTO_MONITOR_TYPE_STRING)
        field.assign(TextOf(entry));
}

namespace {

void CopyArray(const ParameterEntry& entry, Array32& field)
{
    field.resize(entry.count);
    if (entry.count > 0)
        std::memcpy(field.data(), entry.data, 4 * std::size_t(entry.count));
}

} // namespace

void GetParameterValue(const ParameterEntry& entry, Array32& field)
{
    const std::int32_t type = ParameterType(entry.id);
    if (type == QIVKESTO_MONITOR_TYPE_INT_ARRAY || type == QIVKESTO_MONITOR_TYPE_FLOAT_ARRAY)
        CopyArray(entry, field);
}

void GetParameterValue(const ParameterEntry& entry, Vector3Array& field)
{
    if (ParameterType(entry.id) != QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY)
        return;
    field.resize(entry.count);
    if (entry.count > 0)
        std::memcpy(field.data(), entry.data, 12 * std::size_t(entry.count));
}

void TakeParameterArray(const ParameterEntry& entry, Array32& field)
{
    if (ParameterType(entry.id) == QIVKESTO_MONITOR_TYPE_FLOAT_ARRAY)
        CopyArray(entry, field);
}

void TakeIntegerValue(const ParameterEntry& entry, std::int32_t& field)
{
    const std::int32_t type = ParameterType(entry.id);
    if (type >= QIVKESTO_MONITOR_TYPE_U8 && type <= QIVKESTO_MONITOR_TYPE_S64)
        field = static_cast<std::int32_t>(entry.integer);
}

} // namespace Qivx::Zel2::Profiler::Objects
