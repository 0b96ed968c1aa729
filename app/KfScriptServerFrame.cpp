#include "app/KfScriptServerFrame.h"

#include <algorithm>
#include <cstring>

namespace Qivx::Zel2::QivKestoForge::KfScript {

bool CanBeginFrameHeader(const void* data, std::size_t size)
{
    // Only the bytes before the length are fixed.
    const auto header = MakeFrameHeader(0);
    const std::size_t compared = std::min<std::size_t>(size, 12);
    return compared == 0 || std::memcmp(data, header.data(), compared) == 0;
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
    unsigned char bytes[kScriptServerHeaderSize];
    qivPkxServer_MakeHeader(length, bytes);
    std::array<char, kScriptServerHeaderSize> header{};
    std::memcpy(header.data(), bytes, sizeof bytes);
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
