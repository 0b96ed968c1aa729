#include "app/KfScriptServerFrame.h"

#include <algorithm>
#include <cstring>

namespace Qivx::Zel2::QivKestoForge::KfScript {

namespace {

// The bytes before the length: magic, version, 0 and "size".
constexpr char kFixedPart[12] = {'Q', 'i', 'v', 'P', 'k', 'x', 1, 0, 's', 'i', 'z', 'e'};

} // namespace

bool qivPkxServer_ParseHeader(const void* data, std::size_t size, ScriptServerFrameState& state)
{
    state.headerValid = 0;
    if (!data || size < kScriptServerHeaderSize)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (std::memcmp(bytes, kFixedPart, sizeof kFixedPart) != 0)
        return false;
    const std::uint32_t length = static_cast<std::uint32_t>(bytes[12]) | static_cast<std::uint32_t>(bytes[13]) << 8 |
                                 static_cast<std::uint32_t>(bytes[14]) << 16 | static_cast<std::uint32_t>(bytes[15]) << 24;
    if (length > 0x7FFFFFFFu)
        return false;
    state.version = 1;
    state.headerSize = static_cast<std::int32_t>(kScriptServerHeaderSize);
    state.expected = static_cast<std::int32_t>(length);
    state.headerValid = 1;
    return true;
}

bool CanBeginFrameHeader(const void* data, std::size_t size)
{
    const std::size_t compared = std::min(size, sizeof kFixedPart);
    return compared == 0 || std::memcmp(data, kFixedPart, compared) == 0;
}

FrameStep TakeNextFrame(const char* data, std::size_t size, ScriptServerFrameState& state, std::size_t& used,
                        std::size_t& bodySize)
{
    used = 0;
    bodySize = 0;
    if (!state.headerValid) {
        if (size < kScriptServerHeaderSize)
            return CanBeginFrameHeader(data, size) ? FrameStep::NeedMore : FrameStep::Broken;
        if (!qivPkxServer_ParseHeader(data, size, state))
            return FrameStep::Broken;
        if (state.expected > kScriptServerBufferSize) {
            state = ScriptServerFrameState{};
            return FrameStep::TooLarge;
        }
        used = kScriptServerHeaderSize;
    }
    const std::size_t expected = static_cast<std::size_t>(state.expected);
    if (size - used < expected)
        return FrameStep::NeedMore;
    bodySize = expected;
    used += expected;
    state = ScriptServerFrameState{};
    return FrameStep::Request;
}

std::array<char, kScriptServerHeaderSize> MakeFrameHeader(std::uint32_t length)
{
    std::array<char, kScriptServerHeaderSize> header{};
    std::memcpy(header.data(), kFixedPart, sizeof kFixedPart);
    for (int i = 0; i < 4; ++i)
        header[12 + i] = static_cast<char>((length >> (8 * i)) & 0xFFu);
    return header;
}

bool IsDottedIPv4Address(const std::string& text)
{
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (i == text.size())
            return parts == 4;
        if (text[i] != '.' || parts == 4)
            return false;
        ++i;
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfScript
