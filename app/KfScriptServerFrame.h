#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Qivx::Zel2::QivKestoForge::KfScript {

// A frame of the script server, both ways: "QivPkx", version byte 1, byte 0,
// "size", the body length as 32-bit little-endian, then the body.
constexpr std::size_t kScriptServerHeaderSize = 16;
// The largest request body and reply the server takes.
constexpr int kScriptServerBufferSize = 4194304;

// The frame being received on one connection; all 0 when none is.
struct ScriptServerFrameState {
    std::int32_t headerValid = 0;
    std::int32_t version = 0;
    std::int32_t headerSize = 0;
    std::int32_t expected = 0;
};

// Reads a frame header from the first `size` bytes: false (valid flag
// cleared) unless there are at least 16 bytes, the fixed parts match and
// the length is not negative as a signed 32-bit number. Never reads past
// `size`.
bool qivPkxServer_ParseHeader(const void* data, std::size_t size, ScriptServerFrameState& state);

// Whether fewer than 16 received bytes can still begin a valid header, so
// that a client that sends anything else is answered at once instead of
// waiting for bytes that never come.
bool CanBeginFrameHeader(const void* data, std::size_t size);

// What the bytes held for one connection give next.
enum class FrameStep {
    NeedMore,  // wait for more bytes
    Request,   // a whole request body
    Broken,    // the bytes break the frame rules
    TooLarge,  // the body is larger than the server's buffer
};

// Cuts the next frame from `size` bytes, with `state` carrying a header
// already taken. `used` is how many bytes were consumed (a header taken
// while its body is incomplete counts); for a request the body is the last
// `bodySize` of them and the state is cleared for the next frame.
FrameStep TakeNextFrame(const char* data, std::size_t size, ScriptServerFrameState& state, std::size_t& used,
                        std::size_t& bodySize);

// The header in front of a body of `length` bytes.
std::array<char, kScriptServerHeaderSize> MakeFrameHeader(std::uint32_t length);

// A dotted IPv4 address: four decimal numbers of 0 to 255, no other text.
bool IsDottedIPv4Address(const std::string& text);

} // namespace Qivx::Zel2::QivKestoForge::KfScript
