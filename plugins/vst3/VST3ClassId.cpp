#include "plugins/vst3/VST3ClassId.h"

#include <cstddef>

namespace Qivx::SprockQt {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of the group's leading hexadecimal digits.
std::uint32_t ReadHexGroup(std::string_view group)
{
    std::uint32_t value = 0;
    for (char c : group) {
        const int digit = HexDigit(c);
        if (digit < 0)
            break;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

void AppendHex(std::string& text, std::uint32_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text += kDigits[value >> shift & 0xF];
}

std::uint32_t LittleEndian(const VST3ClassId& id, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | id[at + static_cast<std::size_t>(i)];
    return value;
}

} // namespace

ConvertedClassId ConvertClassIdText(std::string_view text, bool comCompatible)
{
    ConvertedClassId result;
    if (text.size() != 32)
        return result;
    std::size_t first = 0;
    if (comCompatible) {
        const std::uint32_t data1 = ReadHexGroup(text.substr(0, 8));
        const std::uint32_t data2 = ReadHexGroup(text.substr(8, 4));
        const std::uint32_t data3 = ReadHexGroup(text.substr(12, 4));
        for (int i = 0; i < 4; ++i)
            result.id[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(data1 >> (8 * i));
        for (int i = 0; i < 2; ++i) {
            result.id[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(data2 >> (8 * i));
            result.id[6 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(data3 >> (8 * i));
        }
        first = 8;
    }
    for (std::size_t i = first; i < 16; ++i)
        result.id[i] = static_cast<std::uint8_t>(ReadHexGroup(text.substr(2 * i, 2)));
    result.valid = true;
    return result;
}

std::string ClassIdToText(const VST3ClassId& id, bool comCompatible)
{
    std::string text;
    text.reserve(32);
    std::size_t first = 0;
    if (comCompatible) {
        AppendHex(text, LittleEndian(id, 0, 4), 8);
        AppendHex(text, LittleEndian(id, 4, 2), 4);
        AppendHex(text, LittleEndian(id, 6, 2), 4);
        first = 8;
    }
    for (std::size_t i = first; i < 16; ++i)
        AppendHex(text, id[i], 2);
    return text;
}

} // namespace Qivx::SprockQt
