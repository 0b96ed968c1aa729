#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One monitor record as the profiler reads it: a 32-byte big-endian header,
// then parameter items (a 16-bit id and a value laid out by the id's type
// code), then up to 7 padding bytes.
namespace Qivx::Zel2::Profiler::Objects {

inline constexpr std::size_t kRecordHeaderSize = 32;
inline constexpr std::uint16_t kCommandCodeBase = 2000;
// Ids at or above this one end a record's decoding.
inline constexpr std::int32_t kParameterIdLimit = 478;
inline constexpr std::int32_t kLogIdParameter = 274;

// Header offsets.
inline constexpr std::size_t kRecordLengthOffset = 0;
inline constexpr std::size_t kRecordKindOffset = 4;
inline constexpr std::size_t kRecordPointerWidthOffset = 6;
inline constexpr std::size_t kRecordCategoryOffset = 7;
inline constexpr std::size_t kRecordTimeStampOffset = 8;
inline constexpr std::size_t kRecordCodeOffset = 16;
inline constexpr std::size_t kRecordPaddingOffset = 18;
inline constexpr std::size_t kRecordSenderWordOffset = 20;
inline constexpr std::size_t kRecordThreadIdOffset = 24;

// One decoded item, in record order. Texts and arrays are not copied: `data`
// points at the bytes after their 16-bit count inside the record they were
// decoded from. The type code is not kept; readers look it up by id.
struct ParameterEntry {
    std::int32_t id = 0;
    // Bytes of a text (its NUL counted as sent), or items of an array.
    std::uint16_t count = 0;
    union {
        std::uint64_t integer = 0;
        float real;
        std::uint8_t block[16];
        std::uint32_t vector[3];
        const std::uint8_t* data;
    };
};
using ParameterList = std::vector<ParameterEntry>;

inline std::uint64_t ReadBigEndian(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

inline std::uint32_t RecordLength(const std::uint8_t* record)
{
    return static_cast<std::uint32_t>(ReadBigEndian(record + kRecordLengthOffset, 4));
}
inline std::uint16_t RecordCode(const std::uint8_t* record)
{
    return static_cast<std::uint16_t>(ReadBigEndian(record + kRecordCodeOffset, 2));
}

// The length of the record at `record` when it is whole within the `size`
// bytes given: at least a header and no longer than what is there.
std::optional<std::uint32_t> WholeRecordLength(const std::uint8_t* record, std::size_t size);

// Why the record at `offset` of a buffer of `size` bytes cannot be read, as
// one line for the user; empty when it can, or when its length is 0 (the end
// of a buffer's records).
std::string DescribeBrokenRecord(const std::uint8_t* buffer, std::size_t size, std::size_t offset);

// The length of the record at `record` as its items measure it, for a
// record whose length field cannot be trusted: its header, its items up to
// and including its LogId item (the last one the monitor writes), rounded up
// to 8 bytes as the monitor pads. Nothing when no LogId item is reached
// within the `size` bytes given, or an item is not one of the table's.
std::optional<std::uint32_t> MeasureRecordLength(const std::uint8_t* record, std::size_t size);

// Decodes the parameter area of a whole record of `size` bytes. A record
// that is not whole, an id at or above the limit (reported on the standard
// error stream) or an empty area gives an empty list; an item that would
// reach past the area ends the list before it.
ParameterList ParseParameters(const std::uint8_t* record, std::size_t size);
// As ParseParameters, on a record the caller owns: a secret value (the
// decrypter's key, parameter 45) is hidden in the record's bytes as in its
// entry. Only whether one was given stays: 0 stays 0, any other value
// becomes all ones.
ParameterList ParseOwnParameters(std::uint8_t* record, std::size_t size);
inline constexpr std::int32_t kSecretKeyParameter = 45;

// Lines about records that cannot be read (one line each, ending in a
// newline) go to the standard error stream, flushed, unless a program that
// reports them its own way sets another function; null restores the stream.
using RecordReportFunc = void (*)(const char* line);
void SetRecordReport(RecordReportFunc report);
void ReportRecordProblem(const char* line);

// Bytes the entry takes in a record, its id included, counting every handle
// as 8 bytes.
std::size_t GetEncodedSize(const ParameterEntry& entry);

} // namespace Qivx::Zel2::Profiler::Objects
