#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/pkx/QivPkxServer.h"

namespace Qivx::Zel2::QivKestoForge::KfScript {

// A frame of the script server, both ways, as the runtime's packet server
// frames it.
constexpr std::size_t kScriptServerHeaderSize = QIV_PKX_HEADER_SIZE;
// The largest request body and reply the server takes.
constexpr int kScriptServerBufferSize = 4194304;

// The frame being received on one connection; all 0 when none is.
using ScriptServerFrameState = ::QivPkxServerFrameState;
using ::qivPkxServer_ParseHeader;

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
