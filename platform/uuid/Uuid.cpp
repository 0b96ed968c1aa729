#include "platform/uuid/Uuid.h"

#include <cstring>

namespace Qivx::Platform {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at `at`; false on any other character.
bool ReadHex(const std::string& text, std::size_t at, int digits, std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int digit = HexValue(text[at + i]);
        if (digit < 0)
            return false;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
}

void AppendHex(std::string& text, std::uint32_t value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text += kHexDigits[(value >> shift) & 0xF];
}

template <class T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int UuidCreate(Guid& uuid)
{
    Guid created;
    if (!FillFastRandomBytes(&created, sizeof created))
        return UuidNoRandomSource;
    created.data3 = static_cast<std::uint16_t>((created.data3 & 0x0FFF) | 0x4000);
    created.data4[0] = static_cast<std::uint8_t>((created.data4[0] & 0x3F) | 0x80);
    uuid = created;
    return UuidOk;
}

void UuidCreateNil(Guid& uuid)
{
    uuid = Guid();
}

bool UuidIsNil(const Guid& uuid)
{
    return UuidCompare(uuid, Guid()) == 0;
}

int UuidCompare(const Guid& a, const Guid& b)
{
    if (int order = Order(a.data1, b.data1))
        return order;
    if (int order = Order(a.data2, b.data2))
        return order;
    if (int order = Order(a.data3, b.data3))
        return order;
    for (int i = 0; i < 8; ++i) {
        if (int order = Order(a.data4[i], b.data4[i]))
            return order;
    }
    return 0;
}

int UuidToString(const Guid& uuid, std::string& text)
{
    std::string out;
    out.reserve(36);
    AppendHex(out, uuid.data1, 8);
    out += '-';
    AppendHex(out, uuid.data2, 4);
    out += '-';
    AppendHex(out, uuid.data3, 4);
    out += '-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            out += '-';
        AppendHex(out, uuid.data4[i], 2);
    }
    text = std::move(out);
    return UuidOk;
}

int UuidFromString(const std::string& text, Guid& uuid)
{
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return UuidInvalidText;
    Guid parsed;
    std::uint32_t value = 0;
    if (!ReadHex(text, 0, 8, value))
        return UuidInvalidText;
    parsed.data1 = value;
    if (!ReadHex(text, 9, 4, value))
        return UuidInvalidText;
    parsed.data2 = static_cast<std::uint16_t>(value);
    if (!ReadHex(text, 14, 4, value))
        return UuidInvalidText;
    parsed.data3 = static_cast<std::uint16_t>(value);
    static constexpr std::size_t kByteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, kByteAt[i], 2, value))
            return UuidInvalidText;
        parsed.data4[i] = static_cast<std::uint8_t>(value);
    }
    uuid = parsed;
    return UuidOk;
}

} // namespace Qivx::Platform
