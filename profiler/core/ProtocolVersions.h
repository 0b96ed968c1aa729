#pragma once

#include <cstdint>
#include <map>

namespace Qivx::Zel2::Profiler {

// Version code of a connection target to the protocol version the handshake
// sends, per target kind: the application's SDK, the authoring tool that
// built its data, the monitor library. A code is the kind times 65536 plus
// its index; the highest code of each kind is the newest version.
struct ProtocolVersionTables {
    std::map<std::uint32_t, std::uint32_t> sdk;
    std::map<std::uint32_t, std::uint32_t> tool;
    std::map<std::uint32_t, std::uint32_t> monitor;
};
const ProtocolVersionTables& ProtocolVersions();

// The protocol version used when no target is given.
inline constexpr std::uint32_t kLatestProtocolVersion = 0x1000000;

} // namespace Qivx::Zel2::Profiler
