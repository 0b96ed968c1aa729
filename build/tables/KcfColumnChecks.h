#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "build/tables/MakeBinaryTableBase.h"

// Values that the configuration's tables store in narrow columns. A value
// that does not fit is an error naming the object and the column, so that a
// binary never carries a silently cut value; the converter reports the text
// and writes no binary.
namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

class ColumnRangeError : public UtfTableError {
public:
    using UtfTableError::UtfTableError;
};

// "<list>/<name>", or "<list>/<position>" for an object without a name.
std::string KcfObjectPath(std::string_view list, std::string_view name, std::size_t position);

// The value when it lies within [0, 255] or [0, 65535]; throws
// ColumnRangeError otherwise.
std::uint8_t FitU8(const std::string& path, std::string_view column, std::int64_t value);
std::uint16_t FitU16(const std::string& path, std::string_view column, std::int64_t value);

// A strength of 1.0 = 100 percent as a byte: the integer part of
// strength x 100 + 0.5, which must fit.
std::uint8_t StrengthPercent(const std::string& path, std::string_view column, float strength);

// The bits of each value, most significant byte first.
void AppendU32BE(Bytes& bytes, std::uint32_t value);
void AppendFloatBE(Bytes& bytes, float value);

// The smallest position in `list` of the elements of `sub` (pointer
// identity); kNoRow for an empty sub-list or when an element is not listed.
template <class List, class Sub>
std::uint16_t FirstIndexOf(const List& list, const Sub& sub)
{
    if (sub.empty())
        return kNoRow;
    std::size_t first = kNoRow;
    for (const auto* element : sub) {
        std::size_t found = kNoRow;
        for (std::size_t i = 0; i < list.size() && i < kNoRow; ++i) {
            if (list[i] == element) {
                found = i;
                break;
            }
        }
        if (found == kNoRow)
            return kNoRow;
        if (found < first)
            first = found;
    }
    return static_cast<std::uint16_t>(first);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

// Position of the first entry identical to the pointer, a null pointer
// matching the first null entry; kNoRow when there is none.
template <class List, class Object>
std::uint16_t PositionOf(const List& list, const Object* object)
{
    for (std::size_t i = 0; i < list.size() && i < kNoRow; ++i) {
        if (list[i] == object)
            return static_cast<std::uint16_t>(i);
    }
    return kNoRow;
}

// A preview-update row: its kind, id and name bytes (as held), 16 zero
// bytes of identity unless one is given, and its data.
void SetUpdateRow(QivUtfDefScript& update, std::uint32_t row, std::uint8_t type, std::uint32_t id,
                  const std::string& strings, const Bytes& data, const Bytes& guid = Bytes(16, 0));

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
