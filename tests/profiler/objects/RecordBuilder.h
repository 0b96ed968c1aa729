#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes monitor records byte by byte, independently of the decoder: a
// header, items in the order given, and padding to a multiple of 8 bytes as
// the monitor sends them. Lengths and padding counts can be set to anything
// for records that lie about themselves.
namespace QivProfilerTest {

class RecordBuilder {
public:
    explicit RecordBuilder(std::uint16_t code, std::uint8_t pointerWidth = 8);

    RecordBuilder& U8(std::uint16_t id, std::uint8_t value);
    RecordBuilder& U16(std::uint16_t id, std::uint16_t value);
    RecordBuilder& U32(std::uint16_t id, std::uint32_t value);
    RecordBuilder& U64(std::uint16_t id, std::uint64_t value);
    RecordBuilder& Float(std::uint16_t id, float value);
    // In the record's pointer width.
    RecordBuilder& Handle(std::uint16_t id, std::uint64_t value);
    // The text and its NUL, counted in the length as the monitor sends it.
    RecordBuilder& Text(std::uint16_t id, const std::string& text);
    // A length field and exactly these bytes.
    RecordBuilder& TextBytes(std::uint16_t id, std::uint16_t length, const std::string& bytes);
    RecordBuilder& Block(std::uint16_t id, const std::array<std::uint8_t, 16>& bytes);
    RecordBuilder& Vector(std::uint16_t id, float x, float y, float z);
    // Items in this machine's byte order, as the sender's.
    RecordBuilder& Array(std::uint16_t id, const std::vector<std::uint32_t>& items);
    RecordBuilder& VectorArray(std::uint16_t id, const std::vector<std::array<float, 3>>& items);
    RecordBuilder& Raw(const std::vector<std::uint8_t>& bytes);
    // Parameter 274, the record's log id.
    RecordBuilder& LogId(std::uint64_t value) { return U64(274, value); }

    RecordBuilder& TimeStamp(std::uint64_t value);
    RecordBuilder& ThreadId(std::uint64_t value);
    // Padding bytes after the items (each 0xEE unless given) and the count
    // the header gives; by default the padding rounds up to 8 bytes.
    RecordBuilder& Padding(std::size_t bytes, std::uint8_t fill = 0xEE);
    RecordBuilder& PaddingCount(std::uint16_t count);
    RecordBuilder& Length(std::uint32_t length);

    std::vector<std::uint8_t> Bytes() const;

private:
    void Big(std::uint64_t value, int bytes);
    void Id(std::uint16_t id) { Big(id, 2); }

    std::vector<std::uint8_t> header_;
    std::vector<std::uint8_t> items_;
    std::optional<std::size_t> padding_;
    std::uint8_t fill_ = 0;
    std::optional<std::uint16_t> paddingCount_;
    std::optional<std::uint32_t> length_;
};

// Records laid end to end.
std::vector<std::uint8_t> Join(const std::vector<std::vector<std::uint8_t>>& records);

} // namespace QivProfilerTest
