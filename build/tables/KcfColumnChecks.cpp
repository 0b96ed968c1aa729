#include "build/tables/KcfColumnChecks.h"

#include <cmath>
#include <cstring>

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

namespace {

std::int64_t Fit(const std::string& path, std::string_view column, std::int64_t value, std::int64_t max)
{
    if (value < 0 || value > max) {
        throw ColumnRangeError(path + ": \"" + std::string(column) + "\" is " + std::to_string(value) +
                               ", which does not fit its column (0 to " + std::to_string(max) + ")");
    }
    return value;
}

} // namespace

std::string KcfObjectPath(std::string_view list, std::string_view name, std::size_t position)
{
    return std::string(list) + "/" + (name.empty() ? std::to_string(position) : std::string(name));
}

std::uint8_t FitU8(const std::string& path, std::string_view column, std::int64_t value)
{
    return static_cast<std::uint8_t>(Fit(path, column, value, 0xFF));
}

std::uint16_t FitU16(const std::string& path, std::string_view column, std::int64_t value)
{
    return static_cast<std::uint16_t>(Fit(path, column, value, 0xFFFF));
}

std::uint8_t StrengthPercent(const std::string& path, std::string_view column, float strength)
{
    const double percent = static_cast<double>(strength) * 100.0 + 0.5;
    if (std::isnan(percent) || percent < 0.0 || percent >= 256.0) {
        throw ColumnRangeError(path + ": \"" + std::string(column) + "\" is a strength of " +
                               std::to_string(strength) + ", which does not fit its column (0 to 2.55)");
    }
    return static_cast<std::uint8_t>(static_cast<int>(percent));
}

void AppendU32BE(Bytes& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendFloatBE(Bytes& bytes, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    AppendU32BE(bytes, bits);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

void SetUpdateRow(QivUtfDefScript& update, std::uint32_t row, std::uint8_t type, std::uint32_t id,
                  const std::string& strings, const Bytes& data, const Bytes& guid)
{
    SetValueByName(update, row, "Type", type);
    SetValueByName(update, row, "Id", id);
    SetStringCellByName(update, row, "Strings", strings);
    SetBytesCellByName(update, row, "Guid", guid);
    SetBytesCellByName(update, row, "Data", data);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
