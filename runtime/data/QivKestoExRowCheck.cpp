#include "runtime/data/QivKestoExRowCheck.h"

#include "runtime/base/QivMem.h"
#include "runtime/codec/QivKestoCodecBytes.h"

namespace {

constexpr std::int64_t kNone16 = 0xFFFF;

} // namespace

QivKestoExRowCheck::QivKestoExRowCheck(QivUtfHn const* tables, const char* const* names, std::int32_t count,
                                       char* text, std::size_t room)
    : tables_(tables), names_(names), count_(count), text_(text), room_(room)
{
}

QivUtfHn QivKestoExRowCheck::Table(std::int32_t table) const
{
    return table >= 0 && table < count_ ? tables_[table] : nullptr;
}

std::int32_t QivKestoExRowCheck::Rows(std::int32_t table) const
{
    QivUtfHn handle = Table(table);
    return handle != nullptr ? qivUtf_GetNumRows(handle) : 0;
}

const char* QivKestoExRowCheck::Fault(std::int32_t table, std::int32_t row, const char* column, const char* what)
{
    qivStr_Format(text_, room_, "row %d of \"%s\": \"%s\" %s", row, names_[table], column, what);
    return text_;
}

bool QivKestoExRowCheck::Names(std::int32_t target, std::int64_t value) const
{
    return value == kNone16 || (value >= 0 && value < Rows(target));
}

const char* QivKestoExRowCheck::Index(std::int32_t table, const char* column, std::int32_t target)
{
    QivUtfHn handle = Table(table);
    const std::int32_t rows = qivUtf_GetNumRows(handle);
    const std::int32_t at = qivUtf_FindColumn(handle, column);
    for (std::int32_t r = 0; at >= 0 && r < rows; ++r) {
        std::int64_t value = kNone16;
        qivUtf_GetInteger(handle, r, at, &value);
        if (!Names(target, value))
            return Fault(table, r, column, "names a row its table does not have");
    }
    return nullptr;
}

const char* QivKestoExRowCheck::Range(std::int32_t table, const char* start, const char* count, std::int32_t target)
{
    QivUtfHn handle = Table(table);
    const std::int32_t rows = qivUtf_GetNumRows(handle);
    const std::int64_t limit = Rows(target);
    const std::int32_t countColumn = qivUtf_FindColumn(handle, count);
    const std::int32_t startColumn = qivUtf_FindColumn(handle, start);
    for (std::int32_t r = 0; countColumn >= 0 && r < rows; ++r) {
        std::int64_t number = 0;
        std::int64_t first = 0;
        qivUtf_GetInteger(handle, r, countColumn, &number);
        qivUtf_GetInteger(handle, r, startColumn, &first);
        if (number > 0 && (first < 0 || first + number > limit)) {
            char what[96];
            qivStr_Format(what, sizeof what, "and \"%s\" run past the rows of its table", count);
            return Fault(table, r, start, what);
        }
    }
    return nullptr;
}

const char* QivKestoExRowCheck::List(std::int32_t table, const char* column, std::int32_t target, const char* what,
                                     const char* count)
{
    QivUtfHn handle = Table(table);
    const std::int32_t rows = qivUtf_GetNumRows(handle);
    const std::int32_t at = qivUtf_FindColumn(handle, column);
    const std::int32_t countColumn = count != nullptr ? qivUtf_FindColumn(handle, count) : -1;
    const auto limit = static_cast<std::uint32_t>(Rows(target));
    for (std::int32_t r = 0; at >= 0 && r < rows; ++r) {
        std::uint32_t size = 0;
        const std::uint8_t* list = qivUtf_GetData(handle, r, at, &size);
        if (size % 2 != 0)
            return Fault(table, r, column, "has an odd length");
        std::uint32_t entries = size / 2;
        if (countColumn >= 0) {
            // The readers take no more entries than the count says.
            std::int64_t counted = 0;
            qivUtf_GetInteger(handle, r, countColumn, &counted);
            if (counted >= 0 && counted < entries)
                entries = static_cast<std::uint32_t>(counted);
        }
        for (std::uint32_t i = 0; list != nullptr && i < entries; ++i) {
            if (QivKestoCodecBytes::Be16(list + 2 * i) >= limit)
                return Fault(table, r, column, what);
        }
    }
    return nullptr;
}
