#include "profiler/objects/CommandRecord.h"

#include "profiler/objects/ParameterTable.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace Qivx::Zel2::Profiler::Objects {

namespace {

std::atomic<RecordReportFunc> gReport{nullptr};

// The bytes of the item's value at `at` (just after its id) when they lie
// within the area ending at `end`. An array whose count claims more items
// than the area holds keeps the whole items that are there: `items` gives
// how many, and the item takes the rest of the area.
bool ValueBytes(const std::uint8_t* record, std::size_t at, std::size_t end, std::int32_t type, bool narrowHandles,
                std::size_t* bytes, std::size_t* items = nullptr)
{
    std::size_t n = 0;
    switch (type) {
    case QIVKESTO_MONITOR_TYPE_U8: n = 1; break;
    case QIVKESTO_MONITOR_TYPE_S16: n = 2; break;
    case QIVKESTO_MONITOR_TYPE_S32:
    case QIVKESTO_MONITOR_TYPE_FLOAT: n = 4; break;
    case QIVKESTO_MONITOR_TYPE_S64: n = 8; break;
    case QIVKESTO_MONITOR_TYPE_HANDLE: n = narrowHandles ? 4 : 8; break;
    // Both 16-byte kinds; the monitor's own table sizes the second at 128,
    // which no record handed to the profiler carries.
    case QIVKESTO_MONITOR_TYPE_BYTES16:
    case QIVKESTO_MONITOR_TYPE_BLOCK128: n = 16; break;
    case QIVKESTO_MONITOR_TYPE_VECTOR: n = 12; break;
    case QIVKESTO_MONITOR_TYPE_STRING:
    case QIVKESTO_MONITOR_TYPE_INT_ARRAY:
    case QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY:
    case QIVKESTO_MONITOR_TYPE_FLOAT_ARRAY: {
        if (at + 2 > end)
            return false;
        const std::size_t count = ReadBigEndian(record + at, 2);
        const std::size_t unit = type == QIVKESTO_MONITOR_TYPE_STRING ? 1 : type == QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY ? 12 : 4;
        n = 2 + count * unit;
        if (items != nullptr)
            *items = count;
        if (type != QIVKESTO_MONITOR_TYPE_STRING && n > end - at) {
            const std::size_t present = (end - at - 2) / unit;
            if (items != nullptr)
                *items = present;
            n = end - at;
        }
        break;
    }
    default: return false;
    }
    if (n > end - at)
        return false;
    *bytes = n;
    return true;
}

void ReportUnknownParameter(const std::uint8_t* record)
{
    const std::int32_t index = std::int32_t(RecordCode(record)) - kCommandCodeBase;
    // One piece, so that lines of other threads do not cut into it.
    char line[192];
    if (index >= 0 && index <= kParameterIdLimit)
        std::snprintf(line, sizeof line, "%s(%x)で未知のログ内容が検出されました。コンバートを中止します\n",
                      CommandName(index), static_cast<unsigned>(index));
    else
        std::snprintf(line, sizeof line, "未知のログ内容を検出しました。コンバートを中止します\n");
    ReportRecordProblem(line);
}

// A padding count beyond the record's items leaves none to read: said, since
// the record's values would otherwise go missing from every view silently.
void ReportPaddingBeyondItems(const std::uint8_t* record, std::size_t padding, std::size_t length)
{
    const std::int32_t index = std::int32_t(RecordCode(record)) - kCommandCodeBase;
    const char* name = index >= 0 && index <= kParameterIdLimit ? CommandName(index) : "?";
    char line[256];
    std::snprintf(line, sizeof line,
                  "Profiler records: a record of \"%s\" (%zu bytes) gives %zu bytes of padding, more than its items "
                  "take; none of its items is read.\n",
                  name, length, padding);
    ReportRecordProblem(line);
}

} // namespace

void SetRecordReport(RecordReportFunc report) { gReport = report; }

void ReportRecordProblem(const char* line)
{
    if (const RecordReportFunc report = gReport.load()) {
        report(line);
        return;
    }
    std::fputs(line, stderr);
    std::fflush(stderr);
}

std::optional<std::uint32_t> WholeRecordLength(const std::uint8_t* record, std::size_t size)
{
    if (record == nullptr || size < kRecordHeaderSize)
        return std::nullopt;
    const std::uint32_t length = RecordLength(record);
    if (length < kRecordHeaderSize || length > size)
        return std::nullopt;
    return length;
}

std::string DescribeBrokenRecord(const std::uint8_t* buffer, std::size_t size, std::size_t offset)
{
    const std::size_t remaining = offset < size ? size - offset : 0;
    const std::uint8_t* at = buffer + offset;
    char line[256];
    if (remaining < 4) {
        bool zero = true;
        for (std::size_t i = 0; i < remaining; ++i)
            zero = zero && at[i] == 0;
        if (zero)
            return {};
        std::snprintf(line, sizeof line,
                      "Profiler records: the record at offset %zu is cut off after %zu bytes of its 32-byte header; "
                      "reading stops there.",
                      offset, remaining);
        return line;
    }
    const std::uint32_t length = RecordLength(at);
    if (length == 0)
        return {};
    if (length < kRecordHeaderSize)
        std::snprintf(line, sizeof line,
                      "Profiler records: the record at offset %zu gives a length of %u bytes, shorter than its "
                      "32-byte header; reading stops there.",
                      offset, length);
    else if (remaining < kRecordHeaderSize || length > remaining)
        std::snprintf(line, sizeof line,
                      "Profiler records: the record at offset %zu gives a length of %u bytes, but only %zu bytes "
                      "remain; reading stops there.",
                      offset, length, remaining);
    else
        return {};
    return line;
}

namespace {

ParameterList Decode(const std::uint8_t* record, std::size_t size, std::uint8_t* owned)
{
    const std::optional<std::uint32_t> length = WholeRecordLength(record, size);
    if (!length)
        return {};
    // A padding count beyond the parameter area leaves no area at all.
    const std::size_t padding = ReadBigEndian(record + kRecordPaddingOffset, 2);
    if (padding > *length - kRecordHeaderSize)
        ReportPaddingBeyondItems(record, padding, *length);
    const std::size_t end = padding > *length - kRecordHeaderSize ? kRecordHeaderSize : *length - padding;
    if (end <= kRecordHeaderSize)
        return {};
    const bool narrowHandles = record[kRecordPointerWidthOffset] == 4;

    std::size_t count = 0;
    for (std::size_t at = kRecordHeaderSize; at + 2 <= end; ++count) {
        const auto id = static_cast<std::int32_t>(ReadBigEndian(record + at, 2));
        if (id >= kParameterIdLimit) {
            ReportUnknownParameter(record);
            return {};
        }
        std::size_t bytes = 0;
        if (!ValueBytes(record, at + 2, end, ParameterType(id), narrowHandles, &bytes))
            break;
        at += 2 + bytes;
    }

    ParameterList list(count);
    std::size_t at = kRecordHeaderSize;
    for (ParameterEntry& entry : list) {
        entry.id = static_cast<std::int32_t>(ReadBigEndian(record + at, 2));
        const std::int32_t type = ParameterType(entry.id);
        const std::uint8_t* value = record + at + 2;
        std::size_t bytes = 0;
        std::size_t items = 0;
        ValueBytes(record, at + 2, end, type, narrowHandles, &bytes, &items);
        switch (type) {
        case QIVKESTO_MONITOR_TYPE_U8: entry.integer = value[0]; break;
        case QIVKESTO_MONITOR_TYPE_S16: entry.integer = ReadBigEndian(value, 2); break;
        case QIVKESTO_MONITOR_TYPE_S32: entry.integer = ReadBigEndian(value, 4); break;
        case QIVKESTO_MONITOR_TYPE_S64:
            entry.integer = ReadBigEndian(value, 8);
            if (entry.id == kSecretKeyParameter && entry.integer != 0) {
                entry.integer = ~std::uint64_t(0);
                if (owned != nullptr)
                    std::memset(owned + (value - record), 0xFF, 8);
            }
            break;
        case QIVKESTO_MONITOR_TYPE_FLOAT: {
            const auto bits = static_cast<std::uint32_t>(ReadBigEndian(value, 4));
            std::memcpy(&entry.real, &bits, sizeof bits);
            break;
        }
        case QIVKESTO_MONITOR_TYPE_HANDLE:
            entry.integer = narrowHandles ? static_cast<std::uint64_t>(static_cast<std::int64_t>(
                                                static_cast<std::int32_t>(ReadBigEndian(value, 4))))
                                          : ReadBigEndian(value, 8);
            break;
        case QIVKESTO_MONITOR_TYPE_BYTES16:
        case QIVKESTO_MONITOR_TYPE_BLOCK128: std::memcpy(entry.block, value, 16); break;
        case QIVKESTO_MONITOR_TYPE_VECTOR:
            for (int i = 0; i < 3; ++i)
                entry.vector[i] = static_cast<std::uint32_t>(ReadBigEndian(value + 4 * i, 4));
            break;
        default:
            entry.count = static_cast<std::uint16_t>(items);
            entry.data = value + 2;
            break;
        }
        at += 2 + bytes;
    }
    return list;
}

} // namespace

ParameterList ParseParameters(const std::uint8_t* record, std::size_t size)
{
    return Decode(record, size, nullptr);
}

ParameterList ParseOwnParameters(std::uint8_t* record, std::size_t size)
{
    return Decode(record, size, record);
}

std::optional<std::uint32_t> MeasureRecordLength(const std::uint8_t* record, std::size_t size)
{
    if (record == nullptr || size < kRecordHeaderSize)
        return std::nullopt;
    const bool narrowHandles = record[kRecordPointerWidthOffset] == 4;
    for (std::size_t at = kRecordHeaderSize; at + 2 <= size;) {
        const auto id = static_cast<std::int32_t>(ReadBigEndian(record + at, 2));
        std::size_t bytes = 0;
        if (id >= kParameterIdLimit || !ValueBytes(record, at + 2, size, ParameterType(id), narrowHandles, &bytes))
            return std::nullopt;
        at += 2 + bytes;
        if (id == kLogIdParameter) {
            const std::size_t padded = (at + 7) / 8 * 8;
            if (padded > size || padded > UINT32_MAX)
                return std::nullopt;
            return static_cast<std::uint32_t>(padded);
        }
    }
    return std::nullopt;
}

std::size_t GetEncodedSize(const ParameterEntry& entry)
{
    switch (ParameterType(entry.id)) {
    case QIVKESTO_MONITOR_TYPE_U8: return 3;
    case QIVKESTO_MONITOR_TYPE_S16: return 4;
    case QIVKESTO_MONITOR_TYPE_S32:
    case QIVKESTO_MONITOR_TYPE_FLOAT: return 6;
    case QIVKESTO_MONITOR_TYPE_S64:
    case QIVKESTO_MONITOR_TYPE_HANDLE: return 10;
    case QIVKESTO_MONITOR_TYPE_STRING: return std::size_t(entry.count) + 4;
    case QIVKESTO_MONITOR_TYPE_BYTES16:
    case QIVKESTO_MONITOR_TYPE_BLOCK128: return 18;
    case QIVKESTO_MONITOR_TYPE_VECTOR: return 14;
    case QIVKESTO_MONITOR_TYPE_INT_ARRAY:
    case QIVKESTO_MONITOR_TYPE_FLOAT_ARRAY: return 4 * std::size_t(entry.count) + 4;
    case QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY: return 12 * std::size_t(entry.count) + 4;
    default: return 2;
    }
}

} // namespace Qivx::Zel2::Profiler::Objects
