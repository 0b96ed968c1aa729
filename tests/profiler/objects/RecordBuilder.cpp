#include "tests/profiler/objects/RecordBuilder.h"

#include <cstring>

namespace QivProfilerTest {

namespace {

void PutBig(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[at + std::size_t(i)] = static_cast<std::uint8_t>(value);
}

} // namespace

RecordBuilder::RecordBuilder(std::uint16_t code, std::uint8_t pointerWidth) : header_(32, 0)
{
    header_[5] = 31;
    header_[6] = pointerWidth;
    PutBig(header_, 16, code, 2);
}

void RecordBuilder::Big(std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        items_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

RecordBuilder& RecordBuilder::U8(std::uint16_t id, std::uint8_t value)
{
    Id(id);
    Big(value, 1);
    return *this;
}

RecordBuilder& RecordBuilder::U16(std::uint16_t id, std::uint16_t value)
{
    Id(id);
    Big(value, 2);
    return *this;
}

RecordBuilder& RecordBuilder::U32(std::uint16_t id, std::uint32_t value)
{
    Id(id);
    Big(value, 4);
    return *this;
}

RecordBuilder& RecordBuilder::U64(std::uint16_t id, std::uint64_t value)
{
    Id(id);
    Big(value, 8);
    return *this;
}

RecordBuilder& RecordBuilder::Float(std::uint16_t id, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return U32(id, bits);
}

RecordBuilder& RecordBuilder::Handle(std::uint16_t id, std::uint64_t value)
{
    Id(id);
    Big(value, header_[6] == 4 ? 4 : 8);
    return *this;
}

RecordBuilder& RecordBuilder::Text(std::uint16_t id, const std::string& text)
{
    return TextBytes(id, static_cast<std::uint16_t>(text.size() + 1), text + std::string(1, '\0'));
}

RecordBuilder& RecordBuilder::TextBytes(std::uint16_t id, std::uint16_t length, const std::string& bytes)
{
    Id(id);
    Big(length, 2);
    items_.insert(items_.end(), bytes.begin(), bytes.end());
    return *this;
}

RecordBuilder& RecordBuilder::Block(std::uint16_t id, const std::array<std::uint8_t, 16>& bytes)
{
    Id(id);
    items_.insert(items_.end(), bytes.begin(), bytes.end());
    return *this;
}

RecordBuilder& RecordBuilder::Vector(std::uint16_t id, float x, float y, float z)
{
    Id(id);
    for (float v : {x, y, z}) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        Big(bits, 4);
    }
    return *this;
}

RecordBuilder& RecordBuilder::Array(std::uint16_t id, const std::vector<std::uint32_t>& items)
{
    Id(id);
    Big(items.size(), 2);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(items.data());
    items_.insert(items_.end(), bytes, bytes + 4 * items.size());
    return *this;
}

RecordBuilder& RecordBuilder::VectorArray(std::uint16_t id, const std::vector<std::array<float, 3>>& items)
{
    Id(id);
    Big(items.size(), 2);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(items.data());
    items_.insert(items_.end(), bytes, bytes + 12 * items.size());
    return *this;
}

RecordBuilder& RecordBuilder::Raw(const std::vector<std::uint8_t>& bytes)
{
    items_.insert(items_.end(), bytes.begin(), bytes.end());
    return *this;
}

RecordBuilder& RecordBuilder::TimeStamp(std::uint64_t value)
{
    PutBig(header_, 8, value, 8);
    return *this;
}

RecordBuilder& RecordBuilder::ThreadId(std::uint64_t value)
{
    PutBig(header_, 24, value, 8);
    return *this;
}

RecordBuilder& RecordBuilder::Padding(std::size_t bytes, std::uint8_t fill)
{
    padding_ = bytes;
    fill_ = fill;
    return *this;
}

RecordBuilder& RecordBuilder::PaddingCount(std::uint16_t count)
{
    paddingCount_ = count;
    return *this;
}

RecordBuilder& RecordBuilder::Length(std::uint32_t length)
{
    length_ = length;
    return *this;
}

std::vector<std::uint8_t> RecordBuilder::Bytes() const
{
    std::vector<std::uint8_t> out = header_;
    out.insert(out.end(), items_.begin(), items_.end());
    const std::size_t padding = padding_ ? *padding_ : (8 - out.size() % 8) % 8;
    out.insert(out.end(), padding, padding_ ? fill_ : 0);
    PutBig(out, 0, length_ ? *length_ : out.size(), 4);
    PutBig(out, 18, paddingCount_ ? *paddingCount_ : padding, 2);
    return out;
}

std::vector<std::uint8_t> Join(const std::vector<std::vector<std::uint8_t>>& records)
{
    std::vector<std::uint8_t> out;
    for (const auto& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

} // namespace QivProfilerTest
